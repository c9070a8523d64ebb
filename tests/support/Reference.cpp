#include "tests/support/Reference.h"

#include <cstdio>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace {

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
  const std::string path = RefBuildFolderPath(file.FolderIndex) + std::string(file.Name.View());
  std::FILE* f = std::fopen(path.c_str(), "rb");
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
  if (MatchCriteria.SameName && platform::CompareTextIgnoreCase(a.Name.View(), b.Name.View()) != 0) {
    return false;
  }
  if (MatchCriteria.SameContent && (a.Size != b.Size || !ContentsEqual(j, l))) return false;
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
  FileIdentities.clear();
  FileSizesHigh.clear();
  for (std::size_t i = 0; i < folders.size(); ++i) {
    // Held cut, a longer path would name another folder.
    bool skip = folders[i].size() > TShortName::kMaxLength + 1;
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
void ReferenceWalk(IScanReports& reports) {
  reports.ShowOperation(scantext::kWalk);
  std::set<std::pair<std::uint64_t, std::uint64_t>> walked;  // volumes and indices
  for (std::size_t i = 1; i < FolderTable.size() && !StopRequested; ++i) {
    reports.ShowProgress(Numbered(i, FolderTable.size() - 1));
    platform::FileIdentity identity;
    if (platform::GetFolderIdentity(RefBuildFolderPath(static_cast<std::int32_t>(i)), identity)) {
      if (!walked.insert({identity.Volume, identity.Index}).second) continue;
    }
    platform::DirectoryListing listing;
    if (listing.Open(RefBuildFolderPath(static_cast<std::int32_t>(i)) + "*")) {
      platform::DirEntry entry;
      while (!StopRequested && listing.Next(entry)) {
        if (entry.Name == "." || entry.Name == "..") continue;
        if (!entry.Exact) continue;  // no name names it: no row
        if (!entry.IsDirectory) {
          TFileEntry file;
          file.Group = 0;
          file.FolderIndex = static_cast<std::int32_t>(i);
          file.Time = platform::ToLocalDosDateTime(entry.LastWrite);
          file.Size = static_cast<std::int32_t>(entry.SizeLow);
          file.Name.Assign(entry.Name);
          FileIdentities.push_back(entry.Identity);
          FileSizesHigh.push_back(entry.SizeHigh);
          SetIdentityRef(file, static_cast<std::uint32_t>(FileIdentities.size()));
          FileTable.push_back(file);
        } else if (ScanSubfolders) {
          TFolderEntry folder;
          folder.Name.Assign(entry.Name);
          folder.ParentIndex = static_cast<std::int32_t>(i);
          FolderTable.push_back(folder);
        }
      }
      listing.Close();
    }
  }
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
    // One file under two paths is not its own duplicate: no group holds
    // two entries of one identity.
    std::vector<platform::FileIdentity> inGroup = {FileIdentityOf(FileTable[j])};
    for (std::size_t l = j + 1; l < n; ++l) {
      if (StopRequested) break;
      if (FileTable[l].Group != 0) continue;
      bool same = false;
      const platform::FileIdentity other = FileIdentityOf(FileTable[l]);
      for (const platform::FileIdentity& id : inGroup) same = same || (id.Known() && id == other);
      if (!same && FilesMatch(j, l)) {
        if (FileTable[j].Group == 0) FileTable[j].Group = ++groupCounter;
        FileTable[l].Group = FileTable[j].Group;
        inGroup.push_back(other);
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
    if (key == "Name") return platform::CompareTextIgnoreCase(a.Name.View(), b.Name.View()) > 0;
    if (key == "Size") return a.Size > b.Size;
    if (key == "Time") return a.Time > b.Time;
    if (key == "Folder") {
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
