// What the result window says around the command "Заменить жёсткими
// ссылками": its question before, its message after, and the wait cursor
// while it works.
#pragma once

#include <windows.h>

#include <string>

#include "engine/HardLinks.h"
#include "ui/SummaryText.h"

namespace ui {

// "Заменить жёсткими ссылками 3 файла? Освободится до 12,5 МБ." and what a
// link is: the replaced files become names of the kept ones, so a change
// to one is a change to all; the files left alone where a group has no
// kept file.
std::wstring HardLinkQuestion(const TLinkPlan& plan, const TNumberStyle& style);
// How many were replaced and the bytes freed, how many were the kept file
// already, and how many were left as they are, by reason.
std::wstring HardLinkReport(const TLinkReport& report, const TNumberStyle& style);

// The hourglass (IDC_WAIT, which the A form spells) while it lives: the
// command compares every pair's bytes.
class TWaitCursor {
 public:
  TWaitCursor() : before_(SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)))) {}
  ~TWaitCursor() { SetCursor(before_); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

 private:
  HCURSOR before_;
};

}  // namespace ui
