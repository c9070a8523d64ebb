#include "bench/LiteralScan.h"

#include <string>
#include <utility>

#include "platform/Platform.h"

namespace bench {

namespace {

std::string Of(std::size_t number, std::size_t total) {
  return std::to_string(number) + std::string(scantext::kOf) + std::to_string(total) +
         std::string(scantext::kAfterProgress);
}

bool FilesMatch(const TFileEntry& a, const TFileEntry& b) {
  if (MatchCriteria.SameSize && a.Size != b.Size) return false;
  if (MatchCriteria.SameName &&
      platform::CompareTextIgnoreCase(a.Name.View(), b.Name.View()) != 0)
    return false;
  return true;
}

}  // namespace

void LiteralWalk(IScanReports& reports) {
  reports.ShowOperation(scantext::kWalk);
  for (std::size_t i = 1; i < FolderTable.size() && !StopRequested; ++i) {
    reports.ShowProgress(Of(i, FolderTable.size() - 1));
    platform::DirectoryListing listing;
    if (listing.Open(BuildFolderPath(static_cast<std::int32_t>(i)) + "*")) {
      platform::DirEntry entry;
      while (!StopRequested && listing.Next(entry)) {
        if (entry.Name == "." || entry.Name == "..") continue;
        if (!entry.IsDirectory) {
          TFileEntry file;
          file.FolderIndex = static_cast<std::int32_t>(i);
          file.Group = 0;
          file.Time = platform::ToLocalDosDateTime(entry.LastWrite);
          file.Size = static_cast<std::int32_t>(entry.SizeLow);
          file.Name.Assign(entry.Name);
          FileTable.push_back(file);
        } else if (ScanSubfolders) {
          TFolderEntry folder;
          folder.ParentIndex = static_cast<std::int32_t>(i);
          folder.Name.Assign(entry.Name);
          FolderTable.push_back(folder);
        }
      }
      listing.Close();
    }
  }
}

void LiteralMatch(IScanReports& reports) {
  reports.ShowOperation(scantext::kMatch);
  std::uint32_t groupCounter = 0;
  const std::size_t n = FileTable.size();
  for (std::size_t j = 0; j < n; ++j) {
    if (StopRequested) break;
    reports.ShowProgress(Of(j, n - 1));
    if (FileTable[j].Group != 0) continue;
    for (std::size_t l = j + 1; l < n; ++l) {
      if (StopRequested) break;
      if (FileTable[l].Group != 0) continue;
      if (FilesMatch(FileTable[j], FileTable[l])) {
        if (FileTable[j].Group == 0) FileTable[j].Group = ++groupCounter;
        FileTable[l].Group = FileTable[j].Group;
      }
    }
  }
}

void LiteralPrune(IScanReports& reports) {
  reports.ShowOperation(scantext::kPrune);
  for (std::size_t idx = FileTable.size(); idx-- > 0 && !StopRequested;) {
    reports.ShowProgress(std::to_string(idx) + std::string(scantext::kAfterProgress));
    if (FileTable[idx].Group == 0) FileTable.erase(FileTable.begin() + static_cast<long>(idx));
  }
}

void LiteralSortByGroup() {
  if (FileTable.size() < 2) return;
  bool swapped;
  do {
    swapped = false;
    for (std::size_t i = 0; i + 1 < FileTable.size(); ++i) {
      if (FileTable[i].Group > FileTable[i + 1].Group) {
        std::swap(FileTable[i], FileTable[i + 1]);
        swapped = true;
      }
    }
  } while (swapped);
}

bool RunLiteralScan(IScanReports& reports) {
  if (MatchCriteria.SameContent) return false;
  const auto stopped = [&] {
    if (!StopRequested) return false;
    FolderTable.clear();
    FileTable.clear();
    reports.SetScanIdle();
    reports.ShowOperation(scantext::kStopped);
    return true;
  };
  LiteralWalk(reports);
  if (stopped()) return true;
  if (FileTable.size() < 2) {
    reports.ShowOperation(scantext::kTooFew);
    reports.SetScanIdle();
    return true;
  }
  LiteralMatch(reports);
  if (stopped()) return true;
  LiteralPrune(reports);
  if (stopped()) return true;
  reports.ShowOperation(scantext::kSort);
  LiteralSortByGroup();
  reports.ShowOperation(std::string(scantext::kFoundPrefix) + std::to_string(FileTable.size()) +
                        std::string(scantext::kFoundSuffix));
  reports.SetScanIdle();
  return true;
}

}  // namespace bench
