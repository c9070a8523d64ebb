#include "engine/Scan.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>

#include "engine/ContentCache.h"
#include "engine/FolderLister.h"
#include "engine/Hash.h"
#include "engine/Match.h"
#include "engine/ProgressText.h"
#include "engine/ScanTerms.h"
#include "platform/Pages.h"
#include "platform/Platform.h"
#include "platform/Utf8.h"

void BeginScan(const std::vector<std::string>& folders, TMatchCriteria criteria, bool subfolders,
               const TScanFilters& filters, const std::vector<platform::RealPath>& ownPaths) {
  MatchCriteria.SameName = criteria.SameName != 0 ? 1 : 0;
  MatchCriteria.SameSize = criteria.SameSize != 0 ? 1 : 0;
  MatchCriteria.SameContent = criteria.SameContent != 0 ? 1 : 0;
  ScanSubfolders = subfolders;
  ResultFilters = filters;
  FolderTable.assign(1, TFolderEntry{});
  FileTable.clear();
  EntryFacts.Clear();
  ClearLeftOut();
  FilesFilteredOut = 0;
  FoldersFilteredOut = 0;
  // Each folder by its own path where one is given.
  const auto pathOf = [&](std::size_t i) -> const std::string& {
    return i < ownPaths.size() && !ownPaths[i].Utf8.empty() ? ownPaths[i].Utf8 : folders[i];
  };
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::string& folder = pathOf(i);
    const bool own = i < ownPaths.size() && !ownPaths[i].Utf8.empty();
    // A path too long to hold would be held cut, and the cut path names
    // another folder, or none: such a folder is not scanned, but by its own
    // path.
    const bool tooLong = folder.size() > TNameField::kMaxLength + 1;
    if (tooLong && !own) continue;
    if (subfolders) {
      // A folder inside one listed before it is reached from that one.
      bool inside = false;
      for (std::size_t j = 0; j < i && !inside; ++j) {
        const std::string& before = pathOf(j);
        inside = before.size() < folder.size() && folder.compare(0, before.size(), before) == 0;
      }
      if (inside) continue;
    }
    const std::string_view path = std::string_view(folder).substr(0, folder.empty() ? 0 : folder.size() - 1);
    TFolderEntry root;
    root.ParentIndex = 0;
    if (tooLong) {
      root.Name.Assign(std::string(path.substr(0, TNameField::kMaxLength - 1)) + "?");
    } else {
      root.Name.Assign(own ? std::string_view(folders[i]).substr(0, folders[i].empty() ? 0 : folders[i].size() - 1)
                           : path);
    }
    FolderTable.push_back(root);
    if (own && (tooLong || root.Name.View() != path))
      EntryFacts.SetFolderOwnName(static_cast<std::int32_t>(FolderTable.size() - 1), std::string(path));
  }
}

namespace {

// The files the walk finds, in blocks of pages of their own; moved into
// FileTable when the walk ends, block by block, each given back to the
// system once copied. A table grown by doubling would hold its old block and
// the new one at once at each step, and the heap would keep the old blocks:
// the walk of a million files took 200 MB for 165 MB of rows. (Their facts
// go to EntryFacts as each row is appended, which keeps them on pages too.)
class TWalkFiles {
 public:
  TWalkFiles() = default;
  ~TWalkFiles() {
    for (TBlock*& block : blocks_) Release(block);
  }
  TWalkFiles(const TWalkFiles&) = delete;
  TWalkFiles& operator=(const TWalkFiles&) = delete;

  // file as it was listed; its facts go to EntryFacts, which gives the row
  // its reference. false, nothing appended, for a row that must have its
  // facts (a placeholder, which must never be read) and can get none.
  bool Append(const TFileEntry& file, const TFileFacts& facts) {
    if (facts.Placeholder && !EntryFacts.HasRoom()) return false;
    const std::size_t at = size_ % kPerBlock;
    if (at == 0) {
      void* pages = platform::AllocatePages(sizeof(TBlock));
      if (pages == nullptr) throw std::bad_alloc();
      blocks_.push_back(static_cast<TBlock*>(pages));
    }
    TFileEntry& row = *new (&blocks_.back()->Files[at]) TFileEntry(file);
    ++size_;
    last_ = &row;
    EntryFacts.Append(row, facts);
    return true;
  }
  // The row appended last.
  const TFileEntry& Last() const { return *last_; }

  void MoveToTables() {
    FileTable.reserve(FileTable.size() + size_);
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      const std::size_t count = std::min(kPerBlock, size_ - b * kPerBlock);
      const TBlock& block = *blocks_[b];
      FileTable.insert(FileTable.end(), block.Files, block.Files + count);
      Release(blocks_[b]);
    }
    blocks_.clear();
    size_ = 0;
    last_ = nullptr;
  }

 private:
  static constexpr std::size_t kPerBlock = kWalkBlockRows;
  struct TBlock {
    TFileEntry Files[kPerBlock];
  };
  static_assert(std::is_trivially_copyable_v<TFileEntry> && std::is_trivially_destructible_v<TFileEntry>);
  static void Release(TBlock*& block) {
    platform::FreePages(block, sizeof(TBlock));
    block = nullptr;
  }

  std::vector<TBlock*> blocks_;
  std::size_t size_ = 0;
  const TFileEntry* last_ = nullptr;
};

class TScan {
 public:
  TScan(IScanReports& reports, bool& stopped) : reports_(reports), stopped_(stopped) {}

  void Run();
  // Ends a scan that failed on the way as a stopped one.
  void EndAfterFailure() {
    if (!idle_) AbortScan();
  }

 private:
  static bool Stopped() { return StopRequested.load(); }
  void Walk();
  void SetAsideLinked(TListedFolder& listed, std::int32_t folder,
                      std::vector<std::pair<std::int32_t, TListedFolder>>& linked);
  void KeepOneRowPerFile();
  void Prune();
  void SetScanIdle() {
    idle_ = true;
    reports_.SetScanIdle();
  }
  void AbortScan() {
    stopped_ = true;
    std::vector<TFolderEntry>().swap(FolderTable);
    std::vector<TFileEntry>().swap(FileTable);
    EntryFacts.Clear();
    SetScanIdle();
    reports_.ShowOperation(scantext::kStopped);
  }

  IScanReports& reports_;
  bool& stopped_;
  TProgressText progress_;
  bool idle_ = false;
  // Whether the walk listed a file that may have another path here (a
  // link, a file of several names, or one whose names the listing doesn't
  // count): with none, each file has one row already.
  bool filesMayRepeat_ = false;
};

// Breadth-first, in table order: folders appended on the way are walked in
// their turn. Helper threads list the folders ahead of the walk; the walk
// takes each listing in table order and appends what it holds, so the
// tables and the progress texts are those of listing one folder after the
// other. The folders reached through a link (a linked folder and all
// below it) come after all the others, in the same breadth-first order:
// a folder reached both ways is then walked under its path without a link,
// and skipped when the link leads to it again.
void TScan::Walk() {
  reports_.ShowOperation(scantext::kWalk);
  // The filters' form for the walk, where any is set: without, the walk
  // asks nothing of them.
  std::optional<TWalkFilter> filter;
  if (ResultFilters.Any()) filter.emplace(ResultFilters);
  const TWalkFilter* const filtering = filter ? &*filter : nullptr;
  TFolderLister lister(WalkThreads(), TFolderLister::kMaxHeldBytes, filtering);
  TWalkFiles files;
  platform::RealPath path;
  // The linked subfolders of the folders walked so far, by the folder
  // listing them, while folders reached without a link are left to walk.
  std::vector<std::pair<std::int32_t, TListedFolder>> linked;
  // The first folder reached through a link, once the walk is there.
  std::size_t firstLinked = static_cast<std::size_t>(-1);
  // Each subfolder is listed by its real path: its own name where one is
  // kept, its Name otherwise. links: all of them are links (the ones set
  // aside), else those listed.FolderLinks names.
  const auto addSubfolders = [&](TListedFolder& listed, const std::int32_t folder, bool links) {
    auto own = listed.FolderRealNames.begin();
    auto link = listed.FolderLinks.begin();
    for (std::size_t f = 0; f < listed.Folders.size(); ++f) {
      bool isLink = links;
      if (link != listed.FolderLinks.end() && *link == f) {
        isLink = true;
        ++link;
      }
      const TNameField& name = listed.Folders[f];
      TFolderEntry& sub = FolderTable.emplace_back();
      sub.ParentIndex = folder;
      sub.Name = name;
      path.Utf8.assign(listed.Path.Utf8);
      if (own != listed.FolderRealNames.end() && own->first == f) {
        path.Utf8 += own->second;
        EntryFacts.SetFolderOwnName(static_cast<std::int32_t>(FolderTable.size() - 1), std::move(own->second));
        ++own;
      } else {
        path.Utf8 += platform::AnsiToUtf8(name.View());
      }
      path.Utf8 += platform::kPathSeparator;
      lister.Add(path, isLink ? TListingKind::kMayBeVolumeRoot : TListingKind::kPlain);
    }
  };
  // A root the filters leave out (it is, or lies below, a folder left out)
  // keeps its entry and is not listed.
  for (std::size_t i = 1; i < FolderTable.size(); ++i) {
    platform::RealPath root = RealFolderPath(static_cast<std::int32_t>(i));
    const bool leftOut = filtering != nullptr && filtering->ChecksFolders() && filtering->LeavesOutReached(root);
    if (leftOut) FoldersFilteredOut.fetch_add(1, std::memory_order_relaxed);
    lister.Add(std::move(root), leftOut ? TListingKind::kLeftOut : TListingKind::kMayBeVolumeRoot);
  }
  for (std::size_t i = 1; !Stopped(); ++i) {
    if (i == FolderTable.size()) {
      if (linked.empty()) break;
      // Every folder reached without a link is walked: now the linked ones.
      firstLinked = i;
      EntryFacts.SetFirstLinkedFolder(static_cast<std::int32_t>(i));
      for (auto& [parent, subfolders] : linked) addSubfolders(subfolders, parent, true);
      std::vector<std::pair<std::int32_t, TListedFolder>>().swap(linked);
    }
    progress_.SetTotal(FolderTable.size() - 1);
    reports_.ShowProgress(progress_.Format(i));
    const auto folder = static_cast<std::int32_t>(i);
    TListedFolder& listed = lister.Take(i);
    if (listed.Failed) throw std::bad_alloc();
    if (!listed.Opened) continue;
    // A folder reached a second time (through a link or junction, or as a
    // root spelt in another letter case inside another root) is not listed
    // again: each of its files would be found twice and match itself, and
    // deleting "the other copy" would delete the only one.
    if (listed.HasIdentity && !lister.FirstWalk(listed.Identity)) continue;
    filesMayRepeat_ = filesMayRepeat_ || listed.FilesMayRepeat;
    if (listed.FilesFiltered != 0) FilesFilteredOut.fetch_add(listed.FilesFiltered, std::memory_order_relaxed);
    if (listed.FoldersFiltered != 0) FoldersFilteredOut.fetch_add(listed.FoldersFiltered, std::memory_order_relaxed);
    auto own = listed.FileRealNames.begin();
    for (std::size_t f = 0; f < listed.Files.size(); ++f) {
      std::string* ownName = nullptr;
      if (own != listed.FileRealNames.end() && own->first == f) ownName = &(own++)->second;
      // Past what the facts hold a placeholder can't be marked as one: it
      // is left out rather than read. Any other row there keeps its Name.
      if (!files.Append(listed.Files[f], listed.Facts[f])) {
        NoteFileLeftOut(listed.Path.Utf8 + (ownName != nullptr ? *ownName : platform::AnsiToUtf8(listed.Files[f].Name.View())));
        continue;
      }
      if (ownName != nullptr) EntryFacts.SetOwnName(files.Last(), std::move(*ownName));
    }
    if (!listed.FolderLinks.empty() && i < firstLinked) SetAsideLinked(listed, folder, linked);
    addSubfolders(listed, folder, false);
  }
  if (!Stopped()) files.MoveToTables();
}

// Moves the linked subfolders of listed into a listing of their own, kept
// in linked until the folders reached without a link are walked.
void TScan::SetAsideLinked(TListedFolder& listed, std::int32_t folder,
                           std::vector<std::pair<std::int32_t, TListedFolder>>& linked) {
  TListedFolder& aside = linked.emplace_back(folder, TListedFolder{}).second;
  aside.Path = listed.Path;
  std::vector<TNameField> kept;
  kept.reserve(listed.Folders.size() - listed.FolderLinks.size());
  // Each subfolder's index in the list it goes to, and which list.
  std::vector<std::pair<bool, std::size_t>> moved(listed.Folders.size());
  std::size_t link = 0;
  for (std::size_t f = 0; f < listed.Folders.size(); ++f) {
    const bool isLink = link < listed.FolderLinks.size() && listed.FolderLinks[link] == f;
    link += isLink ? 1 : 0;
    std::vector<TNameField>& to = isLink ? aside.Folders : kept;
    moved[f] = {isLink, to.size()};
    to.push_back(listed.Folders[f]);
  }
  std::vector<std::pair<std::size_t, std::string>> keptNames;
  for (auto& [f, name] : listed.FolderRealNames)
    (moved[f].first ? aside.FolderRealNames : keptNames).emplace_back(moved[f].second, std::move(name));
  listed.Folders.swap(kept);
  listed.FolderRealNames.swap(keptNames);
  listed.FolderLinks.clear();  // every link is set aside
}

// The walk may reach one file under several paths: hard links, a link and
// the file it points at, a folder reached again under another spelling.
// Each such file keeps one row: the first in table order whose path holds
// no link (its own entry a link, or a folder of its path reached through
// one), else the first. One pass, with the rows' indices hashed by the
// identity of the file each reaches (a link's row: the file at its end).
void TScan::KeepOneRowPerFile() {
  const std::size_t n = FileTable.size();
  if (n < 2 || !filesMayRepeat_) return;
  // Each slot: the identity's hash in the high half (compared before the
  // identities themselves are), the row + 1 in the low half; 0 is free.
  std::size_t size = 1;
  while (size < 2 * n) size <<= 1;
  std::vector<std::uint64_t> slots(size, 0);
  std::vector<bool> dropped;
  for (std::uint32_t row = 0; row < n; ++row) {
    const platform::FileIdentity id = EntryFacts.Identity(FileTable[row]);
    if (!id.Known()) continue;  // an unknown identity equals nothing
    const std::uint64_t hash = hashing::Mix(id.Index * 0x9E3779B97F4A7C15ULL ^ id.Volume);
    const std::uint64_t tag = hash & 0xFFFFFFFF00000000ULL;
    for (std::size_t s = hash & (size - 1);; s = (s + 1) & (size - 1)) {
      if (slots[s] == 0) {
        slots[s] = tag | (row + 1);
        break;
      }
      if ((slots[s] & 0xFFFFFFFF00000000ULL) != tag) continue;
      const auto kept = static_cast<std::uint32_t>(slots[s] - 1);
      if (!(EntryFacts.Identity(FileTable[kept]) == id)) continue;
      if (dropped.empty()) dropped.assign(n, false);
      // The row kept so far gives way only to the first without a link.
      if (EntryFacts.ThroughLink(FileTable[kept]) && !EntryFacts.ThroughLink(FileTable[row])) {
        dropped[kept] = true;
        slots[s] = tag | (row + 1);
      } else {
        dropped[row] = true;
      }
      break;
    }
  }
  if (dropped.empty()) return;
  std::size_t to = 0;
  for (std::size_t row = 0; row < n; ++row)
    if (!dropped[row]) FileTable[to++] = FileTable[row];
  FileTable.resize(to);
}

// Reports every step from the last index down, as deleting one entry at a
// time would, then drops the files without a group in one pass.
void TScan::Prune() {
  reports_.ShowOperation(scantext::kPrune);
  progress_.SetNoTotal();
  for (std::size_t idx = FileTable.size(); idx-- > 0;) {
    if (Stopped()) return;
    reports_.ShowProgress(progress_.Format(idx));
  }
  FileTable.erase(std::remove_if(FileTable.begin(), FileTable.end(),
                                 [](const TFileEntry& f) { return f.Group == 0; }),
                  FileTable.end());
  // Only the facts of the files left are kept.
  EntryFacts.Renumber();
}

// The pipeline, stage by stage (BeginScan has made the roots, on the
// user-interface thread, before the worker starts):
//  1. The walk (Walk): the folders breadth-first in table order, each listed
//     by its real path (RealFolderPath) ahead of the walk on WalkThreads()
//     threads (TFolderLister) and taken in turn; a folder already walked
//     (by its identity) is not listed again; the folders reached through a
//     link wait until every other folder is walked. Each file's row goes
//     to TWalkFiles and what the listing told of it (identity, whole size,
//     marks, own name) to EntryFacts.
//  2. One row per file (KeepOneRowPerFile): rows that reach one file (hard
//     links, a link and its target) keep one, the first without a link.
//     Fewer than two rows end the scan here.
//  3. Buckets (Match.cpp): by whole size, then by name key (AppendNameKey)
//     as the criteria ask; with the content criterion placeholders leave.
//  4. Content classes: each bucket split by its bytes (ContentSplit),
//     read ahead on helper threads (TSplitAhead, ReadAhead.cpp) as the read
//     plan for the roots' storage says (ReadPlan.cpp). With the content
//     cache in use (ContentCache.h), the files unchanged since a scan that
//     compared them stand in their known classes, and what the splits
//     found is written to the cache once the phase has ended, by a writer
//     that lives on past the scan (KeepWritingAfterScan).
//  5. Numbering: a class gets its group number when the matching loop
//     reaches its first member, in table order.
//  6. Pruning (Prune): the rows of no group go, and their facts
//     (EntryFacts.Renumber).
//  7. The sort by group (SortFiles("Double")), then the count of the rows
//     left and SetScanIdle.
// A stop before 7 ends the scan as stopped (AbortScan: the tables and
// their facts emptied); so does a fault on the way, which Execute then
// reports (IScanReports::ShowFailure).
// The content cache, read on a thread of its own while the walk lists the
// folders (it touches no table), once the last scan's writer has written
// it.
class TCacheLoad {
 public:
  TCacheLoad() {
    if (MatchCriteria.SameContent == 0 || ContentCacheInUse().Utf8.empty()) return;
    listing_ = platform::StampTime();  // before the walk lists a file
    try {
      thread_ = std::thread([this] { Load(); });
    } catch (const std::system_error&) {
      Load();
    }
  }
  ~TCacheLoad() { Wait(); }
  TCacheLoad(const TCacheLoad&) = delete;
  TCacheLoad& operator=(const TCacheLoad&) = delete;
  // The cache read, or nullptr (none in use, or no memory for it).
  TCacheRun* Take() {
    Wait();
    return cache_.get();
  }
  std::unique_ptr<TCacheRun> Release() {
    Wait();
    return std::move(cache_);
  }

 private:
  void Load() {
    try {
      WaitForCacheWriter();
      cache_ = std::make_unique<TCacheRun>(ContentCacheInUse(), listing_);
    } catch (...) {
      cache_.reset();  // out of memory: the scan goes on without it
    }
  }
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }
  std::unique_ptr<TCacheRun> cache_;
  std::int64_t listing_ = 0;
  std::thread thread_;
};

void TScan::Run() {
  ResetLastCacheStats();
  TCacheLoad cacheLoad;
  Walk();
  if (Stopped()) return AbortScan();
  KeepOneRowPerFile();
  if (FileTable.size() < 2) {
    reports_.ShowOperation(scantext::kTooFew);
    return SetScanIdle();
  }

  reports_.ShowOperation(scantext::kMatch);
  if (BeforeMatchingSeam != nullptr) BeforeMatchingSeam();
  TCacheRun* cache = cacheLoad.Take();
  MatchFiles(reports_, cache);
  if (Stopped()) return AbortScan();
  // Begun before the prune, which takes the facts of the rows it drops; the
  // scan ends without waiting for the file to be written.
  if (cache != nullptr) {
    cache->Save();
    KeepWritingAfterScan(cacheLoad.Release());
  }

  Prune();
  if (Stopped()) return AbortScan();

  // From here on a stop request changes nothing.
  reports_.ShowOperation(scantext::kSort);
  SortFiles("Double");
  std::string found(scantext::kFoundPrefix);
  found += std::to_string(FileTable.size());
  found += scantext::kFoundSuffix;
  reports_.ShowOperation(found);
  SetScanIdle();
}

}  // namespace

void (*BeforeMatchingSeam)() = nullptr;

namespace {
// An exception's text as UTF-8 (the runtime's may be in the code page);
// a text that is neither names no fault.
std::string FaultText(const char* what) {
  const std::string_view text(what != nullptr ? what : "");
  std::string utf8 = platform::IsUtf8(text) ? std::string(text) : platform::AnsiToUtf8(text);
  return utf8.empty() || !platform::IsUtf8(utf8) ? std::string(scantext::kUnknownFault) : utf8;
}
}  // namespace

void TProgressThread::Execute() {
  stopped_ = false;
  TScan scan(reports_, stopped_);
  std::string failure;
  try {
    scan.Run();
    return;
  } catch (const std::bad_alloc&) {
    // Out of memory on a huge tree: end as stopped rather than end the
    // program, so the window leaves its scanning state.
  } catch (const std::exception& e) {
    failure = FaultText(e.what());
  } catch (...) {
    failure = scantext::kUnknownFault;
  }
  // Any other fault ends the scan as a stop does, and says so: it must not
  // pass for the user's stop.
  try {
    scan.EndAfterFailure();
    if (!failure.empty()) reports_.ShowFailure(std::string(scantext::kFailedPrefix) + failure);
  } catch (...) {
  }
}
