#include "engine/ShellChecks.h"

#include <cstddef>
#include <unordered_map>
#include <unordered_set>

#include "platform/PathRules.h"
#include "platform/Platform.h"

bool FolderPathMayBeCut(const TFileEntry& entry) {
  if (EntryFacts.Listed(entry)) return false;
  for (std::int32_t i = entry.FolderIndex; i != 0; i = FolderTable[static_cast<std::size_t>(i)].ParentIndex) {
    if (FolderTable[static_cast<std::size_t>(i)].Name.Length == TNameField::kMaxLength) return true;
  }
  return false;
}

bool FileEntryPathMayBeCut(const TFileEntry& entry) {
  if (EntryFacts.Listed(entry)) return false;
  return entry.Name.Length == TNameField::kMaxLength || FolderPathMayBeCut(entry);
}

TPathFault FileEntryPathFault(const TFileEntry& entry, platform::RealPath& path) {
  path = RealFilePath(entry);
  const std::string& p = path.Utf8;
  // A "?" left in the real path is a loaded name that stands for letters
  // whoever wrote the file could not spell: it names no file.
  if (p.find_first_of("?*") != std::string::npos) return TPathFault::Pattern;
  if (FileEntryPathMayBeCut(entry)) return TPathFault::MayBeCut;
  if (p.empty() || p.back() == platform::kPathSeparator || !platform::IsShellPath(p))
    return TPathFault::NotAsItReads;
  return TPathFault::None;
}

TPathFault FolderPathFault(const TFileEntry& entry, platform::RealPath& path) {
  path = RealFolderPath(entry.FolderIndex);
  if (path.Utf8.find_first_of("?*") != std::string::npos) return TPathFault::Pattern;
  if (FolderPathMayBeCut(entry)) return TPathFault::MayBeCut;
  if (!platform::IsShellPath(path.Utf8)) return TPathFault::NotAsItReads;
  return TPathFault::None;
}

TDeleteCheck CheckBeforeDelete(const TFileEntry& entry, platform::RealPath& path) {
  switch (FileEntryPathFault(entry, path)) {
    case TPathFault::Pattern: return TDeleteCheck::NoFile;
    // Not even tested: the test would look at that other file.
    case TPathFault::NotAsItReads: return TDeleteCheck::Refuse;
    case TPathFault::MayBeCut:
      return platform::FileExists(path) ? TDeleteCheck::Refuse : TDeleteCheck::NoFile;
    case TPathFault::None: break;
  }
  if (!platform::FileExists(path)) return TDeleteCheck::NoFile;
  if (!EntryFacts.Listed(entry)) return TDeleteCheck::Delete;
  // The file the scan listed, unchanged since: its identity where known,
  // its whole size, its time as the walk put it in the table, and its
  // change time where the scan knew it (it moves with every write, whatever
  // the last write time is set back to).
  const platform::FileIdentity listed = EntryFacts.Identity(entry);
  platform::FileFacts now;
  if (!platform::GetFileFacts(path, now) || (listed.Known() && now.Identity != listed) ||
      now.Size != EntryFacts.Size(entry) || platform::ToLocalDosDateTime(now.LastWrite) != entry.Time ||
      (EntryFacts.Stamp(entry).Known() && now.Stamp.Change != EntryFacts.Stamp(entry).Change))
    return TDeleteCheck::Refuse;
  return TDeleteCheck::Delete;
}

namespace {
// Paths as chains of names, each name numbered once after the chain before
// it: two paths get the same number exactly when they are the same path (as
// the file system compares names). A folder's number follows from its
// parent's, so all folders take time linear in their count, however deep.
class TPathNumbers {
 public:
  // The number of the path made of the path numbered parent (0: none), the
  // separator and text (which may hold separators itself, as a root does):
  // an 8-bit name of the tables, or an own name (UTF-8) where real.
  std::uint32_t Of(std::uint32_t parent, std::string_view text, bool real = false) {
    for (;;) {
      const std::size_t end = text.find(platform::kPathSeparator);
      key_.assign(reinterpret_cast<const char*>(&parent), sizeof parent);
      const std::string_view name = text.substr(0, end);
      key_ += real ? platform::RealPathKey(name) : platform::PathKey(name);
      parent = numbers_.emplace(key_, static_cast<std::uint32_t>(numbers_.size() + 1)).first->second;
      if (end == std::string_view::npos) return parent;
      text.remove_prefix(end + 1);
    }
  }

 private:
  std::unordered_map<std::string, std::uint32_t> numbers_;
  std::string key_;
};

// The name a path of entry is spelt with: its own where kept.
std::string_view PathName(const TFileEntry& entry, bool& real) {
  const std::string* own = EntryFacts.OwnName(entry);
  real = own != nullptr;
  return real ? std::string_view(*own) : entry.Name.View();
}
}  // namespace

std::vector<bool> PathsNamedTwice(const TRowSet& rows) {
  std::vector<bool> twice(rows.size(), false);
  // Each folder's number (its parent comes before it in the table).
  TPathNumbers numbers;
  std::vector<std::uint32_t> folder(FolderTable.size(), 0);
  for (std::size_t f = 1; f < FolderTable.size(); ++f) {
    const TFolderEntry& e = FolderTable[f];
    const std::string* own = EntryFacts.FolderOwnName(static_cast<std::int32_t>(f));
    folder[f] = numbers.Of(folder[static_cast<std::size_t>(e.ParentIndex)],
                           own != nullptr ? std::string_view(*own) : e.Name.View(), own != nullptr);
  }
  // Two paths can be the same only when their folders' paths are and their
  // names have the same length (a letter and its other case take the same
  // room in the code page), so only entries of such folders and names are
  // numbered; entries with own names, the few exceptions, all are.
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> selected;  // path -> rows' places
  std::unordered_set<std::uint32_t> folders;
  std::unordered_set<std::size_t> lengths;
  bool real = false;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k] >= FileTable.size()) break;
    const TFileEntry& e = FileTable[rows[k]];
    const std::uint32_t in = folder[static_cast<std::size_t>(e.FolderIndex)];
    const std::string_view name = PathName(e, real);
    selected[numbers.Of(in, name, real)].push_back(k);
    folders.insert(in);
    lengths.insert(name.size());
  }
  if (selected.empty()) return twice;
  for (std::size_t j = 0; j < FileTable.size(); ++j) {
    const TFileEntry& e = FileTable[j];
    const std::uint32_t in = folder[static_cast<std::size_t>(e.FolderIndex)];
    if (folders.count(in) == 0) continue;
    const std::string_view name = PathName(e, real);
    if (!real && lengths.count(name.size()) == 0) continue;
    const auto found = selected.find(numbers.Of(in, name, real));
    if (found == selected.end()) continue;
    for (const std::size_t k : found->second)
      if (rows[k] != j) twice[k] = true;
  }
  return twice;
}
