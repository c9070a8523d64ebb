#include "tests/support/Reference.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace {

// A folder's path as the disk spells it (UTF-8): its own names where kept.
std::string RefRealFolderPath(std::int32_t index) {
  std::string result;
  while (index != 0) {
    const TFolderEntry& folder = FolderTable[static_cast<std::size_t>(index)];
    const std::string* own = EntryFacts.FolderOwnName(index);
    result.insert(0, (own != nullptr ? *own : platform::AnsiToUtf8(folder.Name.View())) + platform::kPathSeparator);
    index = folder.ParentIndex;
  }
  return result;
}

const std::string* RefRealName(const TFileEntry& file) { return EntryFacts.OwnName(file); }

// The key that orders and equates names as CompareTextIgnoreCase does: of
// the own name where one is kept.
std::string RefNameKey(const TFileEntry& file) {
  const std::string* own = RefRealName(file);
  if (own == nullptr) return platform::IgnoreCaseKey(file.Name.View());
  std::string key;
  platform::AppendIgnoreCaseKeyUtf8(*own, key);
  return key;
}

std::string RefFolderKey(std::int32_t index) {
  std::string key;
  platform::AppendIgnoreCaseKeyUtf8(RefRealFolderPath(index), key);
  return key;
}

std::string RefBuildFolderPath(std::int32_t index) {
  std::string result;
  while (index != 0) {
    const TFolderEntry& folder = FolderTable[static_cast<std::size_t>(index)];
    result.insert(0, std::string(folder.Name.View()) + platform::kPathSeparator);
    index = folder.ParentIndex;
  }
  return result;
}

void RefDeleteFileEntry(std::uint32_t index) {
  if (FileTable.empty() || index > FileTable.size() - 1) return;
  for (std::size_t i = index; i + 1 < FileTable.size(); ++i) FileTable[i] = FileTable[i + 1];
  FileTable.pop_back();
}

std::optional<std::string> ReadWhole(const TFileEntry& file) {
  const std::string* own = RefRealName(file);
  const std::string path =
      RefRealFolderPath(file.FolderIndex) + (own != nullptr ? *own : platform::AnsiToUtf8(file.Name.View()));
#ifdef _WIN32
  std::FILE* f = _wfopen(platform::FromUtf8(path).c_str(), L"rb");
#else
  std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
  if (f == nullptr) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return bytes;
}

bool ContentsEqual(std::size_t j, std::size_t l) {
  const auto a = ReadWhole(FileTable[j]);
  const auto b = ReadWhole(FileTable[l]);
  return a && b && *a == *b;
}

bool FilesMatch(std::size_t j, std::size_t l) {
  const TFileEntry& a = FileTable[j];
  const TFileEntry& b = FileTable[l];
  if (MatchCriteria.SameSize && a.Size != b.Size) return false;
  if (MatchCriteria.SameName && RefNameKey(a) != RefNameKey(b)) {
    return false;
  }
  // A file whose content is not on the disk is never read.
  if (MatchCriteria.SameContent &&
      (a.Size != b.Size || EntryFacts.IsPlaceholder(a) || EntryFacts.IsPlaceholder(b) || !ContentsEqual(j, l)))
    return false;
  return true;
}

void Abort(IScanReports& reports) {
  FolderTable.clear();
  FileTable.clear();
  reports.SetScanIdle();
  reports.ShowOperation(scantext::kStopped);
}

std::string Numbered(std::size_t value, std::size_t total) {
  return std::to_string(value) + std::string(scantext::kOf) + std::to_string(total) +
         std::string(scantext::kAfterProgress);
}

}  // namespace

void ReferenceScan(const std::vector<std::string>& folders, TMatchCriteria criteria,
                   bool subfolders, IScanReports& reports) {
  MatchCriteria = {static_cast<std::uint8_t>(criteria.SameName ? 1 : 0),
                   static_cast<std::uint8_t>(criteria.SameSize ? 1 : 0),
                   static_cast<std::uint8_t>(criteria.SameContent ? 1 : 0)};
  ScanSubfolders = subfolders;
  FolderTable.assign(1, TFolderEntry{});
  FileTable.clear();
  EntryFacts.Clear();
  for (std::size_t i = 0; i < folders.size(); ++i) {
    // Held cut, a longer path would name another folder.
    bool skip = folders[i].size() > TNameField::kMaxLength + 1;
    if (ScanSubfolders) {
      for (std::size_t j = 0; j < i; ++j) {
        if (folders[j].size() < folders[i].size() &&
            folders[i].substr(0, folders[j].size()) == folders[j]) {
          skip = true;
        }
      }
    }
    if (skip) continue;
    TFolderEntry root;
    root.ParentIndex = 0;
    root.Name.Assign(folders[i].substr(0, folders[i].size() - 1));
    FolderTable.push_back(root);
  }

  ReferenceRun(reports);
}

// A folder already walked (a repeated root, a link) is not listed again.
// The folders reached through a link (a linked folder and every folder
// below it) are walked after all the others: a linked subfolder waits
// until the folders reached without a link are walked, and is then
// appended. Then each file reached under several paths keeps one row: the
// first whose path holds no link, else the first.
void ReferenceWalk(IScanReports& reports) {
  reports.ShowOperation(scantext::kWalk);
  std::set<std::pair<std::uint64_t, std::uint64_t>> walked;  // volumes and indices
  struct TWaiting {
    std::int32_t Parent;
    std::string Name;
    std::string RealName;
  };
  std::vector<TWaiting> waiting;
  std::size_t firstLinked = SIZE_MAX;
  // Per file row: the identity of what it reaches, and whether its path
  // holds a link.
  std::vector<std::pair<platform::FileIdentity, bool>> reached;
  for (std::size_t i = 1; !StopRequested; ++i) {
    if (i == FolderTable.size()) {
      if (waiting.empty()) break;
      firstLinked = i;
      for (const TWaiting& w : waiting) {
        TFolderEntry folder;
        folder.Name.Assign(w.Name);
        folder.ParentIndex = w.Parent;
        if (!w.RealName.empty()) EntryFacts.SetFolderOwnName(static_cast<std::int32_t>(FolderTable.size()), w.RealName);
        FolderTable.push_back(folder);
      }
      waiting.clear();
    }
    reports.ShowProgress(Numbered(i, FolderTable.size() - 1));
    const bool linkedFolder = i >= firstLinked;
    platform::FileIdentity identity;
    const platform::RealPath here{RefRealFolderPath(static_cast<std::int32_t>(i))};
    platform::DirectoryListing listing;
    const bool opened = listing.Open(here);
    if (opened && listing.Identity(identity) && !walked.insert({identity.Volume, identity.Index}).second)
      continue;
    if (opened) {
      platform::DirEntry entry;
      while (!StopRequested && listing.Next(entry)) {
        if (entry.Name == "." || entry.Name == "..") continue;
        if (!entry.Exact && entry.RealName.empty()) continue;  // no name names it: no row
        const std::string own = entry.RealName.empty() ? platform::AnsiToUtf8(entry.Name) : entry.RealName;
        if (!entry.IsDirectory) {
          TFileEntry file;
          file.Group = 0;
          file.FolderIndex = static_cast<std::int32_t>(i);
          file.Time = platform::ToLocalDosDateTime(entry.LastWrite);
          file.Size = static_cast<std::int32_t>(entry.SizeLow);
          file.Name.Assign(entry.Name);
          EntryFacts.Append(file, {.Identity = entry.Identity, .Stamp = entry.Stamp, .SizeHigh = entry.SizeHigh,
                                   .Placeholder = entry.IsPlaceholder, .Link = entry.IsLink});
          if (!entry.RealName.empty()) EntryFacts.SetOwnName(file, entry.RealName);
          FileTable.push_back(file);
          platform::FileIdentity target = entry.Identity;
          platform::FileFacts reachedFacts;
          if (entry.IsLink) {
            const bool known = !entry.IsPlaceholder && platform::GetFileFacts({here.Utf8 + own}, reachedFacts);
            target = known ? reachedFacts.Identity : platform::FileIdentity{};
          }
          reached.push_back({target, linkedFolder || entry.IsLink});
        } else if (ScanSubfolders) {
          if (entry.IsLink && !linkedFolder) {
            waiting.push_back({static_cast<std::int32_t>(i), entry.Name, entry.RealName});
            continue;
          }
          TFolderEntry folder;
          folder.Name.Assign(entry.Name);
          folder.ParentIndex = static_cast<std::int32_t>(i);
          if (!entry.RealName.empty()) EntryFacts.SetFolderOwnName(static_cast<std::int32_t>(FolderTable.size()), entry.RealName);
          FolderTable.push_back(folder);
        }
      }
      listing.Close();
    }
  }
  if (StopRequested) return;
  // The row kept for each identity, by its index in FileTable.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> keptRow;
  std::vector<bool> dropped(FileTable.size(), false);
  for (std::size_t row = 0; row < FileTable.size(); ++row) {
    const auto& [id, linked] = reached[row];
    if (!id.Known()) continue;
    const auto [kept, first] = keptRow.insert({{id.Volume, id.Index}, row});
    if (first) continue;
    if (reached[kept->second].second && !linked) {
      dropped[kept->second] = true;
      kept->second = row;
    } else {
      dropped[row] = true;
    }
  }
  for (std::size_t row = FileTable.size(); row-- > 0;)
    if (dropped[row]) RefDeleteFileEntry(static_cast<std::uint32_t>(row));
}

void ReferenceRun(IScanReports& reports) {
  ReferenceWalk(reports);
  if (StopRequested) return Abort(reports);
  if (FileTable.size() < 2) {
    reports.ShowOperation(scantext::kTooFew);
    reports.SetScanIdle();
    return;
  }

  // Matching.
  reports.ShowOperation(scantext::kMatch);
  std::uint32_t groupCounter = 0;
  const std::size_t n = FileTable.size();
  for (std::size_t j = 0; j < n; ++j) {
    if (StopRequested) break;
    reports.ShowProgress(Numbered(j, n - 1));
    if (FileTable[j].Group != 0) continue;
    for (std::size_t l = j + 1; l < n; ++l) {
      if (StopRequested) break;
      if (FileTable[l].Group != 0) continue;
      if (FilesMatch(j, l)) {
        if (FileTable[j].Group == 0) FileTable[j].Group = ++groupCounter;
        FileTable[l].Group = FileTable[j].Group;
      }
    }
  }
  if (StopRequested) return Abort(reports);

  // Pruning.
  reports.ShowOperation(scantext::kPrune);
  for (std::int64_t idx = static_cast<std::int64_t>(FileTable.size()) - 1;
       idx >= 0 && !StopRequested; --idx) {
    reports.ShowProgress(std::to_string(idx) + std::string(scantext::kAfterProgress));
    if (FileTable[static_cast<std::size_t>(idx)].Group == 0) {
      RefDeleteFileEntry(static_cast<std::uint32_t>(idx));
    }
  }
  if (StopRequested) return Abort(reports);

  // Sorting and the end.
  reports.ShowOperation(scantext::kSort);
  ReferenceSortFiles("Double");
  reports.ShowOperation(std::string(scantext::kFoundPrefix) + std::to_string(FileTable.size()) +
                        std::string(scantext::kFoundSuffix));
  reports.SetScanIdle();
}

void ReferenceSortFiles(std::string_view key) {
  if (FileTable.size() < 2) return;
  auto outOfOrder = [key](const TFileEntry& a, const TFileEntry& b) {
    if (key == "Double") return a.Group > b.Group;
    if (key == "Name") return RefNameKey(a) > RefNameKey(b);
    if (key == "Size") return a.Size > b.Size;
    if (key == "Time") return a.Time > b.Time;
    if (key == "Folder") {
      if (EntryFacts.HasFolderOwnNames()) return RefFolderKey(a.FolderIndex) > RefFolderKey(b.FolderIndex);
      return platform::CompareTextIgnoreCase(RefBuildFolderPath(a.FolderIndex),
                                             RefBuildFolderPath(b.FolderIndex)) > 0;
    }
    return false;
  };
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (std::size_t i = 0; i + 1 < FileTable.size(); ++i) {
      if (outOfOrder(FileTable[i], FileTable[i + 1])) {
        std::swap(FileTable[i], FileTable[i + 1]);
        swapped = true;
      }
    }
  }
}
