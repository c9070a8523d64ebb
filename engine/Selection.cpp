#include "engine/Selection.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "platform/Platform.h"

TGroupSlots GroupSlots() {
  constexpr std::uint32_t kAlone = TGroupSlots::kAlone;
  TGroupSlots slots;
  const std::size_t n = FileTable.size();
  slots.OfRow.resize(n);
  std::uint32_t maxGroup = 0;
  for (const TFileEntry& e : FileTable) maxGroup = std::max(maxGroup, e.Group);
  // slotOf(group) is the group's slot, kAlone until its first row.
  const auto assign = [&](auto&& slotOf) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t group = FileTable[i].Group;
      if (group == 0) {
        slots.OfRow[i] = kAlone;
        continue;
      }
      std::uint32_t& slot = slotOf(group);
      if (slot == kAlone) slot = slots.Count++;
      slots.OfRow[i] = slot;
    }
  };
  // A scan numbers its groups 1, 2, 3 …, so an array by number is small; a
  // loaded result file may hold any numbers.
  if (maxGroup <= 2 * n + 1024) {
    std::vector<std::uint32_t> slotOfGroup(static_cast<std::size_t>(maxGroup) + 1, kAlone);
    assign([&](std::uint32_t group) -> std::uint32_t& { return slotOfGroup[group]; });
  } else {
    std::unordered_map<std::uint32_t, std::uint32_t> slotOfGroup;
    slotOfGroup.reserve(n);
    assign([&](std::uint32_t group) -> std::uint32_t& {
      return slotOfGroup.try_emplace(group, kAlone).first->second;
    });
  }
  return slots;
}

namespace {

constexpr std::uint32_t kAlone = TGroupSlots::kAlone;

// The characters of a real path's text (UTF-8: every byte but those that
// carry on a character).
std::uint32_t Characters(std::string_view utf8) {
  return static_cast<std::uint32_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A name's characters as its real path spells it: an own name's, else
// Name's (a byte a character in the code pages of the program's users).
std::uint32_t NameCharacters(const std::string* own, const TNameField& name) {
  return own != nullptr ? Characters(*own) : name.Length;
}

// Whether a name the tables hold without an own name may be a short 8.3
// name, whose long form is longer: a root's (held so where its path can't
// be held whole) or a loaded name with "~".
bool MayBeShort(const TNameField& name) { return name.View().find('~') != std::string_view::npos; }

// The length in characters of each folder's real path (RealFolderPath,
// every name in its long form), each found once from its parent's.
std::vector<std::uint32_t> FolderPathLengths() {
  constexpr std::uint32_t kUnknown = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> length(FolderTable.size(), kUnknown);
  if (!length.empty()) length[0] = 0;
  std::vector<std::size_t> chain;
  for (std::size_t f = 1; f < FolderTable.size(); ++f) {
    // Up to the first folder whose length is known, then down again.
    for (std::size_t i = f; length[i] == kUnknown; i = static_cast<std::size_t>(FolderTable[i].ParentIndex))
      chain.push_back(i);
    while (!chain.empty()) {
      const std::size_t i = chain.back();
      chain.pop_back();
      const TFolderEntry& folder = FolderTable[i];
      const std::string* own = EntryFacts.FolderOwnName(static_cast<std::int32_t>(i));
      if (own == nullptr && MayBeShort(folder.Name)) {
        length[i] = Characters(platform::LongPath(RealFolderPath(static_cast<std::int32_t>(i))).Utf8);
        continue;
      }
      length[i] = length[static_cast<std::size_t>(folder.ParentIndex)] + NameCharacters(own, folder.Name) + 1;
    }
  }
  return length;
}

// The length in characters of a row's real path, every name in its long
// form; folderLength: FolderPathLengths().
std::uint32_t FilePathLength(const TFileEntry& e, const std::vector<std::uint32_t>& folderLength) {
  const std::string* own = EntryFacts.OwnName(e);
  if (own == nullptr && !EntryFacts.Listed(e) && MayBeShort(e.Name))
    return Characters(platform::LongPath(RealFilePath(e)).Utf8);
  return folderLength[static_cast<std::size_t>(e.FolderIndex)] + NameCharacters(own, e.Name);
}

// Whether each folder that a row of FileTable names lies in folder or
// below it, comparing real paths as the file system compares names, each
// in its long form: a folder spelt with short 8.3 names (typed so, or a
// root the main window could hold only so) is the same folder as with its
// long names. Each folder's path is made once, from its parent's, and none
// where its parent already lies there.
std::vector<bool> FoldersUnder(const platform::RealPath& given) {
  std::vector<bool> under(FolderTable.size(), false);
  if (given.Utf8.empty() || FileTable.empty()) return under;
  // A folder's path ends in the separator, so that a folder whose name
  // only starts with the same letters (C:\AB\ for C:\A\) is not taken.
  platform::RealPath folder = platform::LongPath(given);
  if (folder.Utf8.back() != platform::kPathSeparator) folder.Utf8 += platform::kPathSeparator;
  const std::string key = platform::RealPathKey(folder.Utf8);
  std::vector<bool> known(FolderTable.size(), false);
  known[0] = true;  // the placeholder lies nowhere
  std::vector<std::string> path(FolderTable.size());  // the long real path, while needed
  std::vector<std::size_t> chain;
  for (const TFileEntry& e : FileTable) {
    for (std::size_t i = static_cast<std::size_t>(e.FolderIndex); !known[i];
         i = static_cast<std::size_t>(FolderTable[i].ParentIndex))
      chain.push_back(i);
    while (!chain.empty()) {
      const std::size_t i = chain.back();
      chain.pop_back();
      known[i] = true;
      const auto parent = static_cast<std::size_t>(FolderTable[i].ParentIndex);
      // A folder inside one that lies there lies there too.
      if (under[parent]) {
        under[i] = true;
        continue;
      }
      const std::string* own = EntryFacts.FolderOwnName(static_cast<std::int32_t>(i));
      const std::string name = own != nullptr ? *own : platform::AnsiToUtf8(FolderTable[i].Name.View());
      platform::RealPath here{path[parent] + name + platform::kPathSeparator};
      // A root may be held by its short form, and a name without an own
      // one (a loaded result's) may be a short name.
      if (parent == 0 || (own == nullptr && name.find('~') != std::string::npos)) here = platform::LongPath(here);
      under[i] = platform::RealPathKey(here.Utf8).starts_with(key);
      path[i] = std::move(here.Utf8);
    }
  }
  return under;
}

// Every row of FileTable for which pick(row) holds, in table order.
template <typename Pick>
TRowSet RowsWhere(Pick pick) {
  TRowSet rows;
  for (std::uint32_t i = 0; i < FileTable.size(); ++i)
    if (pick(i)) rows.push_back(i);
  return rows;
}

}  // namespace

TRowSet SelectAll() { return RowRun(0, static_cast<std::uint32_t>(FileTable.size())); }

TRowSet InvertSelection(const TRowSet& selected) {
  std::vector<bool> in(FileTable.size(), false);
  for (const std::uint32_t row : selected)
    if (row < in.size()) in[row] = true;
  return RowsWhere([&](std::uint32_t i) { return !in[i]; });
}

TRowSet SelectAllButOne(TKeepRule rule) {
  const TGroupSlots slots = GroupSlots();
  const std::vector<std::uint32_t> folderLength =
      rule == TKeepRule::Shortest ? FolderPathLengths() : std::vector<std::uint32_t>();
  // What the rule keeps a row by, the least first: a later row takes the
  // kept place only when its figure is strictly less, so ties go to the
  // first in table order.
  const auto figure = [&](const TFileEntry& e) -> std::int64_t {
    switch (rule) {
      case TKeepRule::First: return 0;
      case TKeepRule::Oldest: return e.Time;
      case TKeepRule::Newest: return -static_cast<std::int64_t>(e.Time);
      case TKeepRule::Shortest: return FilePathLength(e, folderLength);
    }
    return 0;
  };
  std::vector<std::uint32_t> kept(slots.Count, kAlone);
  std::vector<std::int64_t> keptFigure(slots.Count, 0);
  for (std::uint32_t i = 0; i < FileTable.size(); ++i) {
    const std::uint32_t slot = slots.OfRow[i];
    if (slot == kAlone) continue;
    const std::int64_t f = figure(FileTable[i]);
    if (kept[slot] == kAlone || f < keptFigure[slot]) {
      kept[slot] = i;
      keptFigure[slot] = f;
    }
  }
  // The only row of a group is the one it keeps.
  return RowsWhere([&](std::uint32_t i) {
    const std::uint32_t slot = slots.OfRow[i];
    return slot != kAlone && kept[slot] != i;
  });
}

TRowSet SelectUnderFolder(const platform::RealPath& folder) {
  const std::vector<bool> under = FoldersUnder(folder);
  const TGroupSlots slots = GroupSlots();
  std::vector<std::uint32_t> rows(slots.Count, 0), rowsUnder(slots.Count, 0), first(slots.Count, kAlone);
  for (std::uint32_t i = 0; i < FileTable.size(); ++i) {
    const std::uint32_t slot = slots.OfRow[i];
    if (slot == kAlone) continue;
    if (first[slot] == kAlone) first[slot] = i;
    ++rows[slot];
    if (under[static_cast<std::size_t>(FileTable[i].FolderIndex)]) ++rowsUnder[slot];
  }
  return RowsWhere([&](std::uint32_t i) {
    const std::uint32_t slot = slots.OfRow[i];
    if (slot == kAlone || !under[static_cast<std::size_t>(FileTable[i].FolderIndex)]) return false;
    // A group that lies there whole keeps its first row.
    return !(rowsUnder[slot] == rows[slot] && first[slot] == i);
  });
}

TRowSet RowsUnderFolder(const platform::RealPath& folder) {
  const std::vector<bool> under = FoldersUnder(folder);
  return RowsWhere([&](std::uint32_t i) { return under[static_cast<std::size_t>(FileTable[i].FolderIndex)]; });
}

TRowSet SelectKeepFolder(const platform::RealPath& folder) {
  const std::vector<bool> under = FoldersUnder(folder);
  const TGroupSlots slots = GroupSlots();
  std::vector<bool> hasRowThere(slots.Count, false);
  for (std::uint32_t i = 0; i < FileTable.size(); ++i) {
    const std::uint32_t slot = slots.OfRow[i];
    if (slot != kAlone && under[static_cast<std::size_t>(FileTable[i].FolderIndex)]) hasRowThere[slot] = true;
  }
  return RowsWhere([&](std::uint32_t i) {
    const std::uint32_t slot = slots.OfRow[i];
    return slot != kAlone && hasRowThere[slot] && !under[static_cast<std::size_t>(FileTable[i].FolderIndex)];
  });
}

std::uint32_t GroupsLeftWithoutCopy(const TRowSet& selected) {
  std::vector<bool> in(FileTable.size(), false);
  for (const std::uint32_t row : selected)
    if (row < in.size()) in[row] = true;
  const TGroupSlots slots = GroupSlots();
  std::vector<std::uint32_t> left(slots.Count, 0);  // rows of each group not selected
  std::uint32_t groups = 0;
  for (std::size_t i = 0; i < FileTable.size(); ++i) {
    const std::uint32_t slot = slots.OfRow[i];
    if (slot == kAlone) {
      if (in[i]) ++groups;
    } else if (!in[i]) {
      ++left[slot];
    }
  }
  // Every group has a row, so one with none left had them all selected.
  groups += static_cast<std::uint32_t>(std::count(left.begin(), left.end(), 0u));
  return groups;
}

TResultSummary SummarizeResult() {
  const TGroupSlots slots = GroupSlots();
  std::vector<std::uint64_t> bytes(slots.Count, 0), largest(slots.Count, 0);
  std::vector<std::uint32_t> rows(slots.Count, 0);
  for (std::size_t i = 0; i < FileTable.size(); ++i) {
    const std::uint32_t slot = slots.OfRow[i];
    if (slot == kAlone) continue;
    const std::uint64_t size = EntryFacts.Size(FileTable[i]);
    bytes[slot] += size;
    largest[slot] = std::max(largest[slot], size);
    ++rows[slot];
  }
  TResultSummary summary;
  summary.Rows = FileTable.size();
  summary.ContentCompared = MatchCriteria.SameContent != 0;
  for (std::uint32_t s = 0; s < slots.Count; ++s) {
    if (rows[s] >= 2) ++summary.Groups;
    summary.BytesToFree += bytes[s] - largest[s];  // nothing for a row alone
  }
  return summary;
}

std::uint64_t SelectedBytes(const TRowSet& selected) {
  std::uint64_t bytes = 0;
  for (const std::uint32_t row : selected)
    if (row < FileTable.size()) bytes += EntryFacts.Size(FileTable[row]);
  return bytes;
}

std::string_view AlikeByText(const TMatchCriteria& criteria) {
  if (criteria.SameContent) return "";
  if (criteria.SameName && criteria.SameSize) return "по имени и размеру";
  if (criteria.SameName) return "по имени";
  if (criteria.SameSize) return "по размеру";
  return "";
}

std::string ContentNotComparedText(const TMatchCriteria& criteria) {
  if (criteria.SameContent) return "";
  const std::string_view alike = AlikeByText(criteria);
  if (alike.empty()) return "содержимое файлов не сравнивалось: группы найдены без признаков, это не копии";
  return "содержимое файлов не сравнивалось: файлы групп совпадают только " + std::string(alike) +
         " и могут быть не копиями, а разными файлами";
}
