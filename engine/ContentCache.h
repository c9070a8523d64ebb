// What the content comparison proved, kept across scans: for each file it
// compared, the key that changes whenever the file's bytes can have changed,
// and which of the files compared with it it was found equal to and which
// it differs from; so that a later scan knows, without reading, the classes
// of the files whose keys are unchanged.
//
// The file (TCacheFile) holds sets: each the files of one bucket of one
// scan (one size, and one name too where names were compared), in classes
// of files proved byte for byte equal; two classes of one set were proved
// to differ, classes of two sets are not known to. A scan takes a file from
// the cache only while its key is unchanged (SameKey) and only within its
// bucket: the classes stand as one member each in the content split
// (TKnownClasses), and a new or changed file is compared as any other. No
// digest ever stands in for bytes: only what was compared byte for byte is
// kept. The cache never stands in for the checks before a delete.
//
// The file is read whole and trusted whole: one of another version, of a
// length its counts don't give, or whose checksum fails, is ignored. It is
// written whole to a temporary file beside it and renamed over it, so a
// reader sees the old file or the new one, never a mix; a writer merges
// what another program wrote since its own scan began (only the entries of
// a program that wrote in between the two, the last moment, can be lost: a
// later scan then reads those files again). Sets not met for kMaxAge
// writes are dropped, and the file never holds more than kMostEntries.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/ContentSplit.h"
#include "platform/Platform.h"

// The cache file the scans use: a path, or "" (the default) for none. Set
// between scans: the console scanner unless --no-cache, the window always.
void UseContentCache(platform::RealPath file);
const platform::RealPath& ContentCacheInUse();
// The cache file in the user's cache folder (platform::CacheFolder); ""
// where there is none.
platform::RealPath DefaultContentCacheFile();

// What tells a file again: the file (its volume and index there), and what
// changes whenever its bytes can have changed: its whole size, its exact
// last write and change times, and where the volume keeps a change journal
// the file's update sequence number and the journal's ID.
struct TCacheKey {
  std::uint64_t Volume = 0, Index = 0;
  std::uint64_t Size = 0;
  platform::FileStamp Stamp;
  std::int64_t Usn = 0;
  std::uint64_t Journal = 0;
};
// Whether a file whose key is now was the file cached under cached,
// unchanged since: every part of the key the same.
bool SameKey(const TCacheKey& cached, const TCacheKey& now);

// The content of a cache file.
struct TCacheFile {
  static constexpr std::uint32_t kVersion = 2;
  // Sets written longer ago than this many writes of the file are dropped.
  static constexpr std::uint32_t kMaxAge = 16;
  static constexpr std::size_t kMostEntries = std::size_t{1} << 22;
  static constexpr std::size_t kMostVolumes = 0xFFFF;
  // The file's layout, in bytes.
  static constexpr std::size_t kHeaderBytes = 40, kVolumeBytes = 24, kSetBytes = 16, kMarkBytes = 4,
                               kEntryBytes = 38;

  struct TVolume {
    std::uint64_t Id = 0;
    bool Journal = false;
    std::uint64_t JournalId = 0;
    bool operator==(const TVolume&) const = default;
  };
  // A set's classes follow the classes of the sets before it: set 0 has
  // classes 0 … Classes - 1, and so on. Every class has a file, every set
  // two or more.
  struct TSet {
    std::uint64_t Size = 0;     // of its files
    std::uint32_t Classes = 0;
    std::uint32_t Written = 0;  // Writes when it was written
    bool operator==(const TSet&) const = default;
  };
  // One file, in any order (a scan writes them in its table's order, which
  // the next scan of the same folders looks them up in).
  struct TEntry {
    std::uint64_t Index = 0;
    platform::FileStamp Stamp;
    std::int64_t Usn = 0;
    std::uint32_t Class = 0;
    std::uint16_t Volume = 0;  // in Volumes
    bool operator==(const TEntry&) const = default;
  };

  std::uint32_t Writes = 0;  // how many times the file was written
  std::vector<TVolume> Volumes;
  std::vector<TSet> Sets;
  // Per class, its files' mark (ContentMark), 0 where none is known: what
  // tells a new or changed file apart from the class without reading it.
  std::vector<std::uint32_t> Marks;
  std::vector<TEntry> Entries;

  // The file's bytes (of another version: for the tests of what reads it).
  std::string Encode(std::uint32_t version = kVersion) const;
  // The content of bytes; false, and the content empty, for bytes that are
  // no whole and sound cache file of this version.
  bool Decode(std::string_view bytes);
  // Per class, its set (of a sound content).
  std::vector<std::uint32_t> SetsOfClasses() const;
  bool operator==(const TCacheFile&) const = default;
};

// One set of a scan's findings to keep: files by class.
struct TFoundSet {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  struct TMember {
    std::uint32_t File = 0;      // in FileTable
    std::uint32_t Entry = kNone; // the cache's entry it was taken from (its key that one's), or kNone
    std::int64_t Usn = 0;        // where its volume keeps a journal
    bool StartsClass = false;
    // Not taken from the cache: its identity and times as listed, kept
    // here so that the new file is made without the tables (which the
    // prune changes meanwhile).
    platform::FileIdentity Identity;
    platform::FileStamp Stamp;
  };
  std::uint64_t Size = 0;
  std::vector<TMember> Members;
  std::vector<std::uint32_t> Marks;  // per class, in the order of the members
};

// A volume of the scan, and its facts (Known: they could be had).
struct TScanVolume {
  std::uint64_t Id = 0;
  platform::VolumeFacts Facts;
  bool Known = false;
};

// Files by volume and index.
struct TFileKey {
  std::uint64_t Volume = 0, Index = 0;
  auto operator<=>(const TFileKey&) const = default;
};
// A set of them: added to, then sealed, then asked.
class TFileKeys {
 public:
  void Add(const TFileKey& key) { keys_.push_back(key); }
  void Seal();
  bool Has(const TFileKey& key) const;

 private:
  std::vector<TFileKey> keys_;
};

// The new file: the sets found now (the keys of the files taken from read,
// the cache as the scan read it, from there, the others' from their
// members and the volumes' facts from volumes), then those of base less
// the files found again: the files met (taken unchanged from the cache without a
// split) as young as the sets found now, the others as old as they were,
// and only while younger than kMaxAge; newest first, within kMostEntries.
TCacheFile MergedCache(const TCacheFile& base, const TCacheFile& read, const std::vector<TFoundSet>& found,
                       const std::vector<TScanVolume>& volumes, const TFileKeys& met);

// One scan's use of the cache: what it takes from it, what it found to keep
// there, and the writing of the new file. The scan's worker makes it,
// prepares it, and keeps what each bucket's split found; the read-ahead's
// helpers look files up meanwhile. Files changed less than kNearListing
// before the scan began to list its folders are compared, not kept.
class TCacheRun {
 public:
  // In stamp ticks: past any file system clock's grain.
  static constexpr std::int64_t kNearListing = platform::kStampTicksPerSecond / 10;
  // Reads the cache file (missing or ignored: an empty cache); listing:
  // when the scan began to list its folders.
  explicit TCacheRun(platform::RealPath file, std::int64_t listing = platform::StampTime());

  // Before the content phase: the volumes of the table's files, each asked
  // once for its facts, and each file looked up, the rows in parts on a few
  // threads, each part in table order (a file on a volume with a change
  // journal is asked for its number by Lookup).
  void Prepare();
  // What the cache knows of a bucket's files (FileTable indices, ascending):
  // the class and set of each file whose key is unchanged, and which files'
  // journal numbers are to be asked; false, known left empty, when the
  // cache knows none of them and none is to be asked. Safe on several
  // threads at once.
  bool Lookup(const std::uint32_t* files, std::size_t count, TKnownClasses& known) const;
  // Whether Lookup would find every file of a bucket in a class of one set
  // without asking any file: its split reads nothing; and shape: how its
  // classes lie, where that is quickly told.
  enum class TShape { kMixed, kOneClass, kApart };  // kApart: each file a class of its own
  bool Whole(const std::uint32_t* files, std::size_t count, TShape& shape) const;
  // Puts such a bucket's files in the order of their classes, each class's
  // files ascending, and marks each class's first file in starts: the
  // classes a split would give. Safe on several threads at once, each on
  // buckets of its own.
  void WholeOrder(std::uint32_t* files, std::size_t count, std::uint8_t* starts) const;
  // What a bucket's split found (its files as given to Lookup, which gave
  // known, or nullptr where none was asked). Not for a bucket taken whole:
  // its files are met as they were.
  void Keep(const std::uint32_t* files, std::size_t count, const TSplitResult& result,
            const TKnownClasses* known);
  // Writes the new file, when the scan found something the cache did not
  // hold; a failure leaves the old file (and is no failure of the scan).
  // Called at most once, after a content phase that ended, before the rows'
  // facts go (the prune). The file is made and written on a thread of its
  // own, touching no table, which may run on after the scan has ended
  // (KeepWritingAfterScan): Finish waits for it, and so does the
  // destructor. Once written, what the run held for it is let go.
  void Save();
  void Finish();
  ~TCacheRun();
  TCacheRun(const TCacheRun&) = delete;
  TCacheRun& operator=(const TCacheRun&) = delete;

  struct TStats {
    bool Loaded = false;          // a cache file was read and taken
    std::size_t Entries = 0;      // in it
    std::uint64_t Hits = 0;       // files found in it unchanged
    bool Written = false;         // Save wrote the file
    std::uint64_t BytesWritten = 0;
  };
  const TStats& Stats() const { return stats_; }

 private:
  // A row's state after Prepare: not to be kept (0), kept when compared
  // (kFresh), to be asked (kAsk: its volume keeps a journal), or its entry
  // + 1, unchanged.
  static constexpr std::uint32_t kFresh = 0xFFFFFFFEu, kAsk = 0xFFFFFFFFu;
  const TScanVolume* VolumeOf(std::uint64_t id) const;
  // The entry of the file of this identity; -1 for none. near: an entry to
  // try first (the one after the last found: a scan of the folders the
  // file was written by meets its entries in their order).
  std::int64_t Find(std::uint64_t volume, std::uint64_t index, std::size_t near) const;
  // Whether the entry is the file's of this key (the volume's journal as
  // now).
  bool Matches(std::size_t entry, const TCacheKey& now) const;
  // Save's work off the scan's thread: merges, writes, renames; temporary
  // names the temporary file while it is there to be removed.
  void Write();
  void WriteMerged(platform::RealPath& temporary);

  platform::RealPath file_;
  // Change times from this moment on are too near the scan's listing to
  // tell a later change apart: a write in the same tick of the file
  // system's clock, its last write time put back, would leave the key as
  // it was. Such files are compared, not kept.
  std::int64_t nearListing_ = 0;
  platform::FileFacts loadedFacts_;  // of the file read, to tell whether another program wrote it since
  bool loadedFactsKnown_ = false;
  TCacheFile cache_;
  std::vector<std::uint32_t> setOf_;    // per class
  std::vector<std::uint32_t> index_;    // hash of (volume, index) -> entry + 1
  std::vector<TScanVolume> volumes_;
  std::vector<std::uint32_t> stateOf_;  // per row of FileTable
  std::vector<std::uint32_t> classOfRow_;  // per row: its class where unchanged, else TKnownClasses::kNone
  std::vector<TFoundSet> found_;
  bool learnt_ = false;  // found something the cache did not hold
  std::uint64_t hits_ = 0;
  mutable std::atomic<std::uint64_t> askedHits_{0};
  TStats stats_;
  std::thread writer_;
};

// What the last scan's use of the cache did, for tests and measurements.
extern TCacheRun::TStats LastCacheStats;

// A scan ends without waiting for its cache file: once Save has begun, the
// scan hands its run over here, and the run's writer lives on past it. The
// next scan's load of the cache, the program's end, and whatever reads or
// removes the file wait for it first (WaitForCacheWriter).
void KeepWritingAfterScan(std::unique_ptr<TCacheRun> run);
// Waits for the writer still running, if any. What it wrote goes into
// LastCacheStats unless a scan has begun since.
void WaitForCacheWriter();
// At a scan's start: LastCacheStats emptied, and no earlier writer's
// figures to come into it.
void ResetLastCacheStats();
// For tests: called on the writer's thread once the temporary file is made
// and named (nullptr: nothing).
extern void (*CacheWriterSeam)(const platform::RealPath& temporary);
