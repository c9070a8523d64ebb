#include "ui/SummaryText.h"

#include <windows.h>

#include "engine/Plural.h"
#include "ui/layer/Text.h"

namespace ui {

namespace {
std::wstring LocaleText(LCTYPE type, const wchar_t* fallback) {
  wchar_t text[8] = {};
  const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text, 8);
  return n > 1 ? std::wstring(text) : std::wstring(fallback);
}
}  // namespace

TNumberStyle UserNumberStyle() {
  return {LocaleText(LOCALE_SDECIMAL, L","), LocaleText(LOCALE_STHOUSAND, L"\u00A0")};
}

std::wstring CountText(std::uint64_t count, const TNumberStyle& style) {
  const std::wstring digits = std::to_wstring(count);
  std::wstring text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += style.Thousands;
    text += digits[i];
  }
  return text;
}

std::wstring ByteSizeText(std::uint64_t bytes, const TNumberStyle& style) {
  if (bytes < 1024) return CountText(bytes, style) + L" " + Widen(PluralForm(bytes, kBytesWord));
  static const wchar_t* const kUnits[] = {L"КБ", L"МБ", L"ГБ", L"ТБ"};
  // Tenths of the unit, rounded to the nearest; a unit up where it reaches
  // 1024 of this one.
  int unit = 0;
  std::uint64_t scale = 1024;
  while (unit < 3 && (bytes * 10 + scale / 2) / scale >= 10240) {
    ++unit;
    scale *= 1024;
  }
  const std::uint64_t tenths = (bytes / scale) * 10 + ((bytes % scale) * 10 + scale / 2) / scale;
  return CountText(tenths / 10, style) + style.Decimal + std::to_wstring(tenths % 10) + L" " +
         kUnits[unit];
}

std::wstring SummaryText(const TResultSummary& summary, std::uint64_t selectedRows,
                         std::uint64_t selectedBytes, const TNumberStyle& style) {
  std::wstring text = L"Групп: " + CountText(summary.Groups, style) + L", файлов: " + CountText(summary.Rows, style);
  // Files alike by name or size only need not be copies: their bytes are
  // not called spare. Short, as the line has the width the criteria leave.
  if (summary.ContentCompared)
    text += L", лишних: " + ByteSizeText(summary.BytesToFree, style);
  else
    text += L", не сравнено: " + ByteSizeText(summary.BytesToFree, style);
  if (selectedRows > 0)
    text += L"; выделено: " + CountText(selectedRows, style) + L" (" +
            ByteSizeText(selectedBytes, style) + L")";
  return text;
}

}  // namespace ui
