#include "ui/DateTimeText.h"

namespace ui {

namespace {
std::wstring LocaleText(LCTYPE type) {
  wchar_t buffer[80];
  const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 80);
  return n > 0 ? std::wstring(buffer, static_cast<std::size_t>(n - 1)) : std::wstring();
}

void AppendTwoDigits(std::wstring& text, int value) {
  text += static_cast<wchar_t>(L'0' + value / 10);
  text += static_cast<wchar_t>(L'0' + value % 10);
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
}  // namespace

TTimeStyle UserTimeStyle() {
  TTimeStyle style;
  const std::wstring separator = LocaleText(LOCALE_STIME);
  if (!separator.empty()) style.Separator = separator;
  style.HourLeadingZero = LocaleText(LOCALE_ITLZERO) == L"1";
  style.TwelveHour = LocaleText(LOCALE_ITIME) == L"0";
  style.MarkerFirst = LocaleText(LOCALE_ITIMEMARKPOSN) == L"1";
  style.Am = LocaleText(LOCALE_S1159);
  style.Pm = LocaleText(LOCALE_S2359);
  return style;
}

std::wstring TimeText(int hour, int minute, int second, const TTimeStyle& style) {
  int shownHour = hour;
  if (style.TwelveHour) {
    shownHour = hour % 12;
    if (shownHour == 0) shownHour = 12;
  }
  std::wstring text;
  if (style.HourLeadingZero || shownHour >= 10)
    AppendTwoDigits(text, shownHour);
  else
    text += static_cast<wchar_t>(L'0' + shownHour);
  text += style.Separator;
  AppendTwoDigits(text, minute);
  text += style.Separator;
  AppendTwoDigits(text, second);
  if (style.TwelveHour) {
    const std::wstring& marker = hour < 12 ? style.Am : style.Pm;
    if (!marker.empty()) text = style.MarkerFirst ? marker + L' ' + text : text + L' ' + marker;
  }
  return text;
}

bool UnpackDosDateTime(std::int32_t packed, SYSTEMTIME& time) {
  const auto bits = static_cast<std::uint32_t>(packed);
  const int year = static_cast<int>(bits >> 25) + 1980;
  const int month = static_cast<int>(bits >> 21 & 0x0F);
  const int day = static_cast<int>(bits >> 16 & 0x1F);
  const int hour = static_cast<int>(bits >> 11 & 0x1F);
  const int minute = static_cast<int>(bits >> 5 & 0x3F);
  const int second = static_cast<int>(bits & 0x1F) * 2;
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return false;
  const int days = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  if (day < 1 || day > days || hour > 23 || minute > 59 || second > 59) return false;
  time = SYSTEMTIME{};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  time.wSecond = static_cast<WORD>(second);
  return true;
}

std::wstring TDateTimeText::Format(std::int32_t packed) const {
  SYSTEMTIME time;
  if (!UnpackDosDateTime(packed, time)) return {};
  wchar_t date[80];
  const int n = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, 80);
  if (n <= 0) return {};
  std::wstring text(date, static_cast<std::size_t>(n - 1));
  if (time.wHour != 0 || time.wMinute != 0 || time.wSecond != 0) {
    text += L' ';
    text += TimeText(time.wHour, time.wMinute, time.wSecond, style_);
  }
  return text;
}

}  // namespace ui
