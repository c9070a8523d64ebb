#include "engine/FolderLister.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "engine/ScanTerms.h"

bool TFolderLister::StopRequestedNow() { return StopRequested.load(std::memory_order_relaxed); }

TFolderLister::TFolderLister(unsigned threads, std::size_t maxHeldBytes)
    : slots_(kWindow), maxHeld_(maxHeldBytes) {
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

void TFolderLister::Add(platform::RealPath path) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.push_back(std::move(path));
    ++added_;
  }
  if (!helpers_.empty()) work_.notify_one();
}

TFolderLister::TSlot& TFolderLister::ClaimLocked(std::size_t index) {
  TSlot& slot = slots_[index % kWindow];
  slot.Listed.Path = std::move(paths_.front());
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
  List(slot.Listed, static_cast<std::int32_t>(index), listing, entry);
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

void TFolderLister::List(TListedFolder& listed, std::int32_t index,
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
  ReleaseBigBuffers(listed);
  try {
    if (Ending()) return;
    if (!listing.Open(listed.Path)) {
      FoldersLeftOut.fetch_add(1, std::memory_order_relaxed);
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
    while (!Ending() && listing.Next(entry)) {
      if (entry.Name == "." || entry.Name == "..") continue;
      // An entry whose name can't be held exactly, nor its short name,
      // gets a Name that names no file and keeps its own beside it; one
      // without its own name too is left out of the tables.
      if (!entry.Exact && entry.RealName.empty()) {
        (entry.IsDirectory ? FoldersLeftOut : FilesLeftOut).fetch_add(1, std::memory_order_relaxed);
        continue;
      }
      if (!entry.RealName.empty() && (!entry.IsDirectory || ScanSubfolders))
        (entry.IsDirectory ? listed.FolderRealNames : listed.FileRealNames)
            .emplace_back(entry.IsDirectory ? listed.Folders.size() : listed.Files.size(),
                          entry.RealName);
      if (!entry.IsDirectory) {
        listed.FilesMayRepeat = listed.FilesMayRepeat || entry.IsLink || entry.NameCount != 1;
        TFileFacts& facts = listed.Facts.emplace_back();
        facts.Placeholder = entry.IsPlaceholder;
        facts.Link = entry.IsLink;
        if (entry.IsLink) {
          // The file at the link's end decides which rows are one file, and
          // the row stands for it: its size and time (a listing gives a
          // link's own on Windows) and its identity, which the reads and
          // the delete's check compare; a link whose end can't be had has
          // none. A placeholder is not opened, not even for that.
          platform::FileFacts reached;
          platform::RealPath target{listed.Path.Utf8 +
                                    (entry.RealName.empty() ? platform::AnsiToUtf8(entry.Name) : entry.RealName)};
          if (!entry.IsPlaceholder && platform::GetFileFacts(target, reached)) {
            entry.Identity = reached.Identity;
            entry.SizeLow = static_cast<std::uint32_t>(reached.Size);
            entry.SizeHigh = static_cast<std::uint32_t>(reached.Size >> 32);
            entry.LastWrite = reached.LastWrite;
            entry.Stamp = reached.Stamp;
          } else {
            entry.Identity = platform::FileIdentity{};
          }
        }
        facts.Identity = entry.Identity;
        facts.Stamp = entry.Stamp;
        facts.SizeHigh = entry.SizeHigh;
        TFileEntry& file = listed.Files.emplace_back();
        file.FolderIndex = index;
        file.Group = 0;
        file.Time = platform::ToLocalDosDateTime(entry.LastWrite);
        file.Size = static_cast<std::int32_t>(entry.SizeLow);
        file.Name.Assign(entry.Name);
      } else if (ScanSubfolders) {
        if (entry.IsLink) listed.FolderLinks.push_back(listed.Folders.size());
        listed.Folders.emplace_back().Assign(entry.Name);
      }
    }
  } catch (const std::bad_alloc&) {
    listed.Failed = true;
  }
  listing.Close();
}
