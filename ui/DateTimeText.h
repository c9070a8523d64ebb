// The date and time text of the result grid's time column: the user's short
// date, then, unless the time is exactly midnight, a space and the time with
// seconds in the user's time style.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace ui {

// The parts of the user's time style that the time text follows.
struct TTimeStyle {
  std::wstring Separator = L":";
  bool HourLeadingZero = false;
  bool TwelveHour = false;
  bool MarkerFirst = false;  // the AM/PM designator before the time
  std::wstring Am, Pm;
};

// The user's time style as the locale gives it now.
TTimeStyle UserTimeStyle();

// hour 0-23, minute and second 0-59: the hour (two digits only when the
// style asks), the minutes and the seconds, two digits each, joined by the
// separator; on a 12-hour style the designator before or after it,
// separated by a space.
std::wstring TimeText(int hour, int minute, int second, const TTimeStyle& style);

// Unpacks an MS-DOS date (high 16 bits) and time (low 16 bits); false when
// they name no real date and time (month 0 or 13, 31 February, hour 24,
// minute 60, second 60 …).
bool UnpackDosDateTime(std::int32_t packed, SYSTEMTIME& time);

// Formats packed MS-DOS date and times in the user's locale. Reads the
// locale once (and again on Refresh), so that a million rows don't each ask
// it.
class TDateTimeText {
 public:
  TDateTimeText() { Refresh(); }
  void Refresh() { style_ = UserTimeStyle(); }
  // The text of a packed date and time; empty when it is no valid one.
  std::wstring Format(std::int32_t packed) const;

 private:
  TTimeStyle style_;
};

}  // namespace ui
