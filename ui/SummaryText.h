// The result window's summary line: counts and sizes written as Windows
// writes them in the user's locale (1 157; 33,9 МБ).
#pragma once

#include <cstdint>
#include <string>

#include "engine/Selection.h"

namespace ui {

// The separators of numbers in the user's locale.
struct TNumberStyle {
  std::wstring Decimal = L",";
  std::wstring Thousands = L"\u00A0";
};
TNumberStyle UserNumberStyle();

// A count with its thousands grouped: 1 157.
std::wstring CountText(std::uint64_t count, const TNumberStyle& style);
// A size as the shell shows one: bytes below a kilobyte ("512 байт",
// "34 байта"),
// else КБ, МБ, ГБ or ТБ (of 1024) with one decimal ("33,9 МБ").
std::wstring ByteSizeText(std::uint64_t bytes, const TNumberStyle& style);
// "Групп: 360, файлов: 1 157, лишних: 33,9 МБ", and while rows are
// selected "; выделено: 797 (33,9 МБ)" after it. Where the content was
// not compared: "не сравнено: 33,9 МБ" in place of "лишних: 33,9 МБ".
std::wstring SummaryText(const TResultSummary& summary, std::uint64_t selectedRows,
                         std::uint64_t selectedBytes, const TNumberStyle& style);

}  // namespace ui
