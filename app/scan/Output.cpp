#include "app/scan/Output.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "engine/Plural.h"
#include "engine/Shared.h"

namespace {

// The full paths of the folders as output text (the folders' own names),
// each made once.
class TFolderTexts {
 public:
  TFolderTexts() : texts_(FolderTable.size()), made_(FolderTable.size(), false) {}
  const std::string& Of(std::int32_t index) {
    const auto i = static_cast<std::size_t>(index);
    if (!made_[i]) {
      texts_[i] = RealFolderPath(index).Utf8;
      made_[i] = true;
    }
    return texts_[i];
  }
  // The file's full path followed by end.
  const std::string& PathLine(const TFileEntry& file, char end) {
    line_ = Of(file.FolderIndex);
    line_ += FileEntryRealName(file);
    line_ += end;
    return line_;
  }

 private:
  std::string line_;
  std::vector<std::string> texts_;
  std::vector<bool> made_;
};

}  // namespace

std::string DosTimeText(std::int32_t time) {
  const auto t = static_cast<std::uint32_t>(time);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (t >> 25), (t >> 21) & 15,
                (t >> 16) & 31, (t >> 11) & 31, (t >> 5) & 63, (t & 31) * 2);
  return text;
}

void WriteGroups(IConsole& console, bool null) {
  const char end = null ? '\0' : '\n';
  std::unordered_map<std::uint32_t, std::size_t> slotOf;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < FileTable.size(); ++i) {
    const std::uint32_t group = FileTable[i].Group;
    if (group == 0) continue;
    const auto [it, added] = slotOf.try_emplace(group, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  TFolderTexts folders;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (g > 0) console.Out(std::string_view(&end, 1));
    for (const std::size_t i : groups[g]) console.Out(folders.PathLine(FileTable[i], end));
  }
}

void WritePaths(IConsole& console, const TRowSet& rows, bool null) {
  TFolderTexts folders;
  for (const std::uint32_t row : rows)
    if (row < FileTable.size()) console.Out(folders.PathLine(FileTable[row], null ? '\0' : '\n'));
}

std::string SummaryText(const TResultSummary& summary, const TRowSet* selected) {
  std::string text = "Групп: " + std::to_string(summary.Groups) + ", файлов: " + std::to_string(summary.Rows);
  // Files alike by name or size only need not be copies: nothing is said
  // to be freed.
  if (summary.ContentCompared)
    text += ", можно освободить: " + CountWith(summary.BytesToFree, kBytesWord) + "\n";
  else
    text += ", сверх одного файла в группе: " + CountWith(summary.BytesToFree, kBytesWord) +
            " (содержимое не сравнивалось: это не обязательно копии)\n";
  if (selected != nullptr)
    text += "Выбрано файлов: " + std::to_string(selected->size()) + ", " +
            CountWith(SelectedBytes(*selected), kBytesWord) + "\n";
  return text;
}

void WriteTable(IConsole& console, bool null) {
  const char between = null ? '\0' : '\t';
  const char end = null ? '\0' : '\n';
  std::string line;
  for (const std::string_view title : {"Группа", "Имя", "Размер", "Время"}) (line += title) += between;
  (line += "Папка") += end;
  console.Out(line);
  TFolderTexts folders;
  for (const TFileEntry& file : FileTable) {
    line = std::to_string(file.Group);
    line += between;
    line += FileEntryRealName(file);
    line += between;
    line += std::to_string(file.Size);
    line += between;
    line += DosTimeText(file.Time);
    line += between;
    line += folders.Of(file.FolderIndex);
    line += end;
    console.Out(line);
  }
}
