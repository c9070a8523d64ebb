// Lists the walk's folders on several threads ahead of the walk, which
// still takes them one by one in table order: the tables it builds are those
// of a walk that lists each folder itself, in turn.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "engine/Filters.h"
#include "engine/Shared.h"
#include "platform/Platform.h"

// What listing one folder gave: its files as FileTable will hold them (no
// facts reference yet) with what else the listing told of each, and its
// subfolders' names.
struct TListedFolder {
  platform::RealPath Path;  // ending in the path separator
  bool Opened = false;
  bool HasIdentity = false;
  platform::FileIdentity Identity;
  std::vector<TFileEntry> Files;
  std::vector<TFileFacts> Facts;  // one per file, for EntryFacts
  std::vector<TNameField> Folders;
  // The own names of the files and folders whose Name is not it: the
  // index in Files or Folders, and the name (UTF-8).
  std::vector<std::pair<std::size_t, std::string>> FileRealNames, FolderRealNames;
  // Only where there are any: the subfolders that are links (indices in
  // Folders, ascending).
  std::vector<std::size_t> FolderLinks;
  // Whether a file here may be reached under another path too: a link, or
  // a file of several names or of a count the listing doesn't tell.
  bool FilesMayRepeat = false;
  bool Failed = false;  // out of memory on the way
  // What the filters left out here: files, and subfolders (never listed).
  std::size_t FilesFiltered = 0, FoldersFiltered = 0;
};

// How a folder is to be listed: as a folder reached through no link (on
// Windows never the root of a volume), as one that may be a volume's root
// (a root of the scan, a folder reached through a link), or not at all (a
// root the filters leave out).
enum class TListingKind { kPlain, kMayBeVolumeRoot, kLeftOut };

class TFolderLister {
 public:
  // What the listings made ahead of the walk may hold together, besides
  // the ones under way: at most kWindow folders, and within this many bytes.
  static constexpr std::size_t kMaxHeldBytes = std::size_t{4} << 20;

  // threads: how many threads list, the walking one included (1: it alone).
  // filter: what the listings leave out (nullptr: nothing), living as long
  // as the lister.
  explicit TFolderLister(unsigned threads, std::size_t maxHeldBytes = kMaxHeldBytes,
                         const TWalkFilter* filter = nullptr);
  ~TFolderLister();  // ends and joins the helpers
  TFolderLister(const TFolderLister&) = delete;
  TFolderLister& operator=(const TFolderLister&) = delete;

  // Announces the next folder of the table (the first call folder 1, and so
  // on): its real path, ending in the path separator, and how it is listed.
  void Add(platform::RealPath path, TListingKind kind = TListingKind::kMayBeVolumeRoot);
  // The listing of folder index, the walk's next one (1, 2, 3 … in turn):
  // listed here when no helper has taken it yet, otherwise waited for.
  // Valid until the next call; the caller may move from its vectors.
  TListedFolder& Take(std::size_t index);
  // Records that the walk lists the folder of this identity; false when a
  // folder of it was listed before (the walk skips this one).
  bool FirstWalk(const platform::FileIdentity& identity);

  // The bytes a listing holds, as the bound counts them: its buffers'.
  static std::size_t BytesOf(const TListedFolder& listed);
  // The most bytes the listings listed and not yet taken held at once.
  std::size_t MostHeldBytes();

 private:
  enum class TState { kFree, kListing, kDone };
  struct TSlot {
    TListedFolder Listed;
    TListingKind Kind = TListingKind::kPlain;
    TState State = TState::kFree;
    std::size_t Bytes = 0;  // counted in held_ while listed and not taken
  };
  struct TIdentityHash {
    std::size_t operator()(const platform::FileIdentity& id) const {
      return static_cast<std::size_t>(id.Index * 0x9E3779B97F4A7C15ULL ^ id.Volume);
    }
  };

  void Help();
  // Whether a folder is there to be listed ahead, within the window and
  // the bytes (the walk's own folder always is).
  bool Claimable() const {
    return nextClaim_ <= added_ && nextClaim_ < current_ + kWindow &&
           (nextClaim_ == current_ || held_ < maxHeld_);
  }
  // Claims folder index (the next to claim) under the lock; returns its slot.
  TSlot& ClaimLocked(std::size_t index);
  // Claims the next folder, lists it with the lock let go, and marks it
  // listed; returns its index.
  std::size_t ListNextLocked(std::unique_lock<std::mutex>& lock, platform::DirectoryListing& listing,
                             platform::DirEntry& entry);
  void List(TListedFolder& listed, TListingKind kind, std::int32_t index,
            platform::DirectoryListing& listing, platform::DirEntry& entry);
  // A slot keeps its buffers for the next folder, but not a big folder's:
  // the window's slots would keep them all.
  static void ReleaseBigBuffers(TListedFolder& listed);
  bool Ending() const { return quit_.load(std::memory_order_relaxed) || StopRequestedNow(); }
  static bool StopRequestedNow();

  // How many folders past the walk's current one may be listed ahead.
  static constexpr std::size_t kWindow = 256;

  std::mutex mutex_;
  std::condition_variable work_;  // helpers wait here for a folder to list
  std::condition_variable done_;  // the walk waits here for its folder
  std::vector<TSlot> slots_;      // folder i in slots_[i % kWindow]
  // The folders added, not yet claimed.
  std::deque<std::pair<platform::RealPath, TListingKind>> paths_;
  const TWalkFilter* const filter_;
  std::size_t added_ = 0;         // the last folder added
  std::size_t nextClaim_ = 1;     // the next folder to be claimed
  std::size_t current_ = 1;       // the walk's folder: those before it are taken
  const std::size_t maxHeld_;
  std::size_t held_ = 0;          // the bytes of the listings listed and not yet taken
  std::size_t mostHeld_ = 0;
  std::unordered_set<platform::FileIdentity, TIdentityHash> walked_;
  std::atomic<bool> quit_{false};
  std::vector<std::thread> helpers_;
  // The walking thread's own listing, for the folders it lists itself.
  platform::DirectoryListing listing_;
  platform::DirEntry entry_;
};
