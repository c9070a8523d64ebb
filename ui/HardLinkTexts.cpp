/*
 * Builds the Russian texts shown before and after files are replaced with hard links. Both
 * functions read a plan or a report and return one wide string, changing nothing. Counts and sizes
 * are written in the number style passed in, and the noun after a count takes the plural form that
 * fits it. The report walks one table of reasons, so its lines come in table order and a reason
 * with no files gets no line.
 */
#include "ui/HardLinkTexts.h"

#include "engine/Plural.h"
#include "ui/layer/Text.h"

namespace ui {

namespace {
// "3 файла", its number grouped as the locale does.
std::wstring Files(std::uint64_t count, const TNumberStyle& style) {
  return CountText(count, style) + L" " + Widen(PluralForm(count, kFilesWord));
}

// Why rows were left as they are, in the order the message lists them.
struct TReason {
  TLinkOutcome Outcome;
  const wchar_t* Text;
};
constexpr TReason kReasons[] = {
    {TLinkOutcome::NoKeptFile, L"выделены все файлы группы, оставить нечего"},
    {TLinkOutcome::OtherVolume, L"на другом томе, чем оставленный файл"},
    {TLinkOutcome::NoHardLinks, L"на томе, где нет жёстких ссылок"},
    {TLinkOutcome::ReadOnly, L"только для чтения (сам или оставленный файл)"},
    {TLinkOutcome::NotPlain, L"ссылки или файлы, которых нет на диске (в облаке)"},
    {TLinkOutcome::TooManyLinks, L"у оставленного файла уже 1023 имени"},
    {TLinkOutcome::Changed, L"изменились или исчезли после поиска"},
    {TLinkOutcome::BytesDiffer, L"содержимое не совпало с оставленным файлом"},
    {TLinkOutcome::PathRefused, L"путь нельзя передать системе как есть"},
    {TLinkOutcome::Failed, L"система не дала прочесть, связать или переименовать (файл занят или нет доступа)"},
};
// Ten rows now, so kLinkOutcomes is 12; a new outcome without a row here stops the build.
static_assert(std::size(kReasons) == kLinkOutcomes - 2, "every outcome but Replaced and AlreadyOne");
}  // namespace

std::wstring HardLinkQuestion(const TLinkPlan& plan, const TNumberStyle& style) {
  std::wstring text = L"Заменить жёсткими ссылками " + Files(plan.Files, style) + L"? Освободится до " +
                      ByteSizeText(plan.Bytes, style) +
                      L".\n\nКаждый из них станет ещё одним именем файла, оставленного в его группе "
                      L"(первого невыделенного). Связанные ссылками копии — один файл: изменение "
                      L"одной из них — изменение всех.\n\nПеред заменой каждая пара ещё раз "
                      L"сравнивается побайтно; файл, который нельзя заменить без риска, останется как есть.";
  // The verb agrees with the count: 1 or 21 files take "останется", 2 or 5 take "останутся".
  if (plan.WithoutKept > 0)
    text += L"\n\nВ группах, где выделены все файлы, оставить нечего: " + Files(plan.WithoutKept, style) +
            (PluralOf(plan.WithoutKept) == TPlural::One ? L" останется" : L" останутся") + L" как есть.";
  return text;
}

std::wstring HardLinkReport(const TLinkReport& report, const TNumberStyle& style) {
  const std::uint64_t replaced = report.Of(TLinkOutcome::Replaced);
  // With nothing replaced there are no freed bytes to name, so a sentence of its own stands in;
  // the lines below are still added when their counts are above zero.
  std::wstring text = replaced == 0 ? std::wstring(L"Ни один файл не заменён жёсткой ссылкой.")
                                    : L"Заменено жёсткими ссылками: " + Files(replaced, style) +
                                          L", освобождено " + ByteSizeText(report.BytesFreed, style) + L".";
  if (const std::uint64_t one = report.Of(TLinkOutcome::AlreadyOne); one > 0)
    text += L"\nУже были одним файлом с оставленным: " + Files(one, style) + L" (убраны из списка).";
  // The heading, the reasons and the closing sentence stand or fall together: with no file left,
  // none of them appears.
  if (const std::uint64_t left = report.Left(); left > 0) {
    text += L"\n\nОставлено как есть: " + Files(left, style) + L":";
    for (const TReason& reason : kReasons)
      if (const std::uint64_t n = report.Of(reason.Outcome); n > 0)
        text += std::wstring(L"\n— ") + reason.Text + L": " + CountText(n, style);
    text += L"\n\nОни остались в списке.";
  }
  return text;
}

}  // namespace ui
