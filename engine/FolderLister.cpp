#include "engine/FolderLister.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "engine/ScanTerms.h"

bool TFolderLister::StopRequestedNow() { return StopRequested.load(std::memory_order_relaxed); }

TFolderLister::TFolderLister(unsigned threads, std::size_t maxHeldBytes, const TWalkFilter* filter)
    : slots_(kWindow), filter_(filter), maxHeld_(maxHeldBytes) {
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers_.emplace_back([this] { Help(); });
    } catch (const std::system_error&) {
      break;  // fewer helpers, or none: the walk lists what they would have
    }
  }
}

TFolderLister::~TFolderLister() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  work_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void TFolderLister::Add(platform::RealPath path, TListingKind kind) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.emplace_back(std::move(path), kind);
    ++added_;
  }
  if (!helpers_.empty()) work_.notify_one();
}

TFolderLister::TSlot& TFolderLister::ClaimLocked(std::size_t index) {
  TSlot& slot = slots_[index % kWindow];
  slot.Listed.Path = std::move(paths_.front().first);
  slot.Kind = paths_.front().second;
  paths_.pop_front();
  slot.State = TState::kListing;
  nextClaim_ = index + 1;
  return slot;
}

std::size_t TFolderLister::ListNextLocked(std::unique_lock<std::mutex>& lock,
                                          platform::DirectoryListing& listing,
                                          platform::DirEntry& entry) {
  const std::size_t index = nextClaim_;
  TSlot& slot = ClaimLocked(index);
  lock.unlock();
  List(slot.Listed, slot.Kind, static_cast<std::int32_t>(index), listing, entry);
  lock.lock();
  slot.State = TState::kDone;
  slot.Bytes = BytesOf(slot.Listed);
  held_ += slot.Bytes;
  mostHeld_ = std::max(mostHeld_, held_);
  return index;
}

std::size_t TFolderLister::BytesOf(const TListedFolder& listed) {
  return listed.Path.Utf8.capacity() + listed.Files.capacity() * sizeof(TFileEntry) +
         listed.Facts.capacity() * sizeof(TFileFacts) + listed.Folders.capacity() * sizeof(TNameField);
}

std::size_t TFolderLister::MostHeldBytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return mostHeld_;
}

TListedFolder& TFolderLister::Take(std::size_t index) {
  // The walk is done with the folder before: a big one's buffers go now,
  // not when its slot is listed again (on a tree of fewer folders than
  // slots, never). No helper lists into that slot before current_ passes it.
  if (index > 1) ReleaseBigBuffers(slots_[(index - 1) % kWindow].Listed);
  std::unique_lock<std::mutex> lock(mutex_);
  // The folders before this one are taken: their slots are free again, and
  // one more folder may be listed ahead.
  current_ = index;
  if (!helpers_.empty() && Claimable()) work_.notify_one();
  TSlot& slot = slots_[index % kWindow];
  // Until it is listed: list it here when no helper has claimed it (it is
  // then the next to claim), otherwise list folders further on rather than
  // wait for the helper.
  while (slot.State != TState::kDone) {
    if (Claimable())
      ListNextLocked(lock, listing_, entry_);
    else
      done_.wait(lock);
  }
  slot.State = TState::kFree;
  held_ -= slot.Bytes;
  slot.Bytes = 0;
  if (!helpers_.empty() && Claimable()) work_.notify_one();
  return slot.Listed;
}

bool TFolderLister::FirstWalk(const platform::FileIdentity& identity) {
  std::lock_guard<std::mutex> lock(mutex_);
  return walked_.insert(identity).second;
}

void TFolderLister::Help() {
  platform::DirectoryListing listing;
  platform::DirEntry entry;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return Ending() || Claimable(); });
    if (Ending()) return;
    if (ListNextLocked(lock, listing, entry) == current_) done_.notify_one();
  }
}

void TFolderLister::ReleaseBigBuffers(TListedFolder& listed) {
  constexpr std::size_t kKeepBytes = 16384;
  if (BytesOf(listed) <= kKeepBytes) return;
  std::vector<TFileEntry>().swap(listed.Files);
  std::vector<TFileFacts>().swap(listed.Facts);
  std::vector<TNameField>().swap(listed.Folders);
}

void TFolderLister::List(TListedFolder& listed, TListingKind kind, std::int32_t index,
                         platform::DirectoryListing& listing, platform::DirEntry& entry) {
  listed.Opened = false;
  listed.HasIdentity = false;
  listed.Failed = false;
  listed.Files.clear();
  listed.Facts.clear();
  listed.Folders.clear();
  listed.FileRealNames.clear();
  listed.FolderRealNames.clear();
  listed.FolderLinks.clear();
  listed.FilesMayRepeat = false;
  listed.FilesFiltered = 0;
  listed.FoldersFiltered = 0;
  ReleaseBigBuffers(listed);
  if (kind == TListingKind::kLeftOut) return;
  // Only with a filter that asks for it: whether this folder is a volume's
  // root, where the system's folders lie (and mount points are links, only
  // a root or a linked folder can be one).
  const bool volumeRoots = filter_ != nullptr && filter_->NeedsVolumeRoots() &&
                           (kind == TListingKind::kMayBeVolumeRoot || !platform::kMountPointsAreLinks);
  const bool foldersFiltered = filter_ != nullptr && filter_->ChecksFolders();
  const bool namesFiltered = filter_ != nullptr && filter_->ChecksNames();
  const bool sizesFiltered = filter_ != nullptr && filter_->ChecksSizes();
  try {
    if (Ending()) return;
    if (!listing.Open(listed.Path)) {
      NoteFolderLeftOut(listed.Path.Utf8);
      return;
    }
    listed.Opened = true;
    listed.HasIdentity = listing.Identity(listed.Identity);
    if (listed.HasIdentity) {
      // A folder already walked under another path is skipped by the walk
      // whatever it holds: no need to list it.
      std::lock_guard<std::mutex> lock(mutex_);
      if (walked_.count(listed.Identity) != 0) {
        listing.Close();
        return;
      }
    }
    const bool atVolumeRoot = volumeRoots && filter_->ListingAtVolumeRoot(listing, listed.Path);
    while (!Ending() && listing.Next(entry)) {
      if (entry.Name == "." || entry.Name == "..") continue;
      // An entry whose name can't be held exactly, nor its short name,
      // gets a Name that names no file and keeps its own beside it; one
      // without its own name too is left out of the tables (and named).
      if (!entry.Exact && entry.RealName.empty()) {
        std::string path = listed.Path.Utf8 + platform::AnsiToUtf8(entry.Name);
        if (entry.IsDirectory) {
          NoteFolderLeftOut(path += platform::kPathSeparator);
        } else {
          NoteFileLeftOut(path);
        }
        continue;
      }
      if (entry.IsDirectory) {
        if (!ScanSubfolders) continue;
        // A folder the filters leave out is never listed.
        if (foldersFiltered && filter_->LeavesOutSubfolder(entry, listed.Path.Utf8, atVolumeRoot)) {
          ++listed.FoldersFiltered;
          continue;
        }
        if (!entry.RealName.empty()) listed.FolderRealNames.emplace_back(listed.Folders.size(), entry.RealName);
        if (entry.IsLink) listed.FolderLinks.push_back(listed.Folders.size());
        listed.Folders.emplace_back().Assign(entry.Name);
        continue;
      }
      // A file the filters leave out is never looked at again: by its name
      // before anything else, by its size once that is known.
      if (namesFiltered && !filter_->TakesName(entry.RealName.empty() ? entry.Name : entry.RealName,
                                               entry.RealName.empty())) {
        ++listed.FilesFiltered;
        continue;
      }
      if (entry.IsLink) {
        // The file at the link's end decides which rows are one file, and
        // the row stands for it: its size and time (a listing gives a
        // link's own on Windows) and its identity, which the reads and the
        // delete's check compare. A link whose end is no file (it leads
        // nowhere, to itself, to a pipe or a device) is no row. A
        // placeholder is not opened, not even for that: it keeps no
        // identity.
        platform::FileFacts reached;
        platform::RealPath target{listed.Path.Utf8 +
                                  (entry.RealName.empty() ? platform::AnsiToUtf8(entry.Name) : entry.RealName)};
        if (entry.IsPlaceholder) {
          entry.Identity = platform::FileIdentity{};
        } else if (platform::GetFileFacts(target, reached)) {
          entry.Identity = reached.Identity;
          entry.SizeLow = static_cast<std::uint32_t>(reached.Size);
          entry.SizeHigh = static_cast<std::uint32_t>(reached.Size >> 32);
          entry.LastWrite = reached.LastWrite;
          entry.Stamp = reached.Stamp;
        } else {
          continue;
        }
      }
      if (sizesFiltered &&
          !filter_->TakesSize(static_cast<std::uint64_t>(entry.SizeHigh) << 32 | entry.SizeLow)) {
        ++listed.FilesFiltered;
        continue;
      }
      if (!entry.RealName.empty()) listed.FileRealNames.emplace_back(listed.Files.size(), entry.RealName);
      listed.FilesMayRepeat = listed.FilesMayRepeat || entry.IsLink || entry.NameCount != 1;
      TFileFacts& facts = listed.Facts.emplace_back();
      facts.Placeholder = entry.IsPlaceholder;
      facts.Link = entry.IsLink;
      facts.Identity = entry.Identity;
      facts.Stamp = entry.Stamp;
      facts.SizeHigh = entry.SizeHigh;
      TFileEntry& file = listed.Files.emplace_back();
      file.FolderIndex = index;
      file.Group = 0;
      file.Time = platform::ToLocalDosDateTime(entry.LastWrite);
      file.Size = static_cast<std::int32_t>(entry.SizeLow);
      file.Name.Assign(entry.Name);
    }
    // A listing that ended early, or a folder that could be read but not
    // entered, is named as a folder not read.
    if (!Ending() && !listing.Whole()) NoteFolderLeftOut(listed.Path.Utf8);
  } catch (const std::bad_alloc&) {
    listed.Failed = true;
  }
  listing.Close();
}
