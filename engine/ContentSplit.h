// Splits files of equal stored size into classes of files with equal bytes,
// reading every candidate at most once, block by block, with bounded memory
// and a bounded number of open files; classes known from earlier scans
// stand as one member each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Platform.h"

// Seams for tests: a block hash in place of the program's (a test makes
// every hash collide, so that only the byte comparison tells blocks apart)
// and a call before each file's block is taken in a round, with the file's
// FileTable index and the block's offset (a test changes files mid-split).
struct TContentSplitSeams {
  using THash = std::uint64_t (*)(const void* data, std::size_t size, std::uint64_t seed);
  THash BlockHash = nullptr;  // nullptr: the program's
  std::function<void(std::uint32_t file, std::int64_t offset)> BeforeBlock;
  // Called, with the file's FileTable index, right after the read of a
  // file's last block, before its length and times are asked again and its
  // path is asked for the file it names (a test changes the file there).
  std::function<void(std::uint32_t file)> AfterLastBlock;
};

// A file's mark: a hash of a few stretches of its first block (its first
// min(length, CompareBlockSize) bytes), its length mixed in; never 0. Files
// of unequal marks differ, which spares reading one of them; files of equal
// marks are only likely to be equal, and are compared byte for byte. The
// content cache keeps the marks of the classes it knows: a change here is
// a new version of its file.
std::uint32_t ContentMark(const char* block, std::size_t size, std::int64_t length);

// What is known of a split's files before any of them is read: what earlier
// scans proved of them (the content cache, engine/ContentCache.h). Every
// vector holds one value per file of the split, in its order.
struct TKnownClasses {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // The class of files proved byte for byte equal that the file belongs
  // to (kNone: a file to compare), and the set of the class: two classes of
  // one set were proved to differ, classes of two sets are not known to.
  std::vector<std::uint32_t> Class, Set;
  // The class a file to compare was in under an older key (kNone: none
  // known): it is compared with that class first.
  std::vector<std::uint32_t> Former;
  // The mark (ContentMark) of a known class's files; 0: none known. A class
  // whose mark no file to compare has (nor a class of another set) is
  // proved apart from them all, and its file is not read.
  std::vector<std::uint32_t> Mark;
  // Whether the open file is to be asked its update sequence number (its
  // volume keeps a change journal: the number is part of what tells the
  // file again), and the number: as asked, or as the cache knew it.
  std::vector<std::uint8_t> AskUsn;
  std::vector<std::int64_t> Usn;
  // Where each known class came from (the cache's entry of the file), for
  // whoever keeps what the split found; the split doesn't look at it.
  std::vector<std::uint32_t> Source;
  // Empty, for count files.
  void Reset(std::size_t count);
  // Whether every file is of a class of one set, with nothing left to ask:
  // no file is to be read.
  bool Whole() const;
};

// What a split found.
struct TSplitResult {
  // Every file that was compared and not left out, by class: each class of
  // files with equal real length and equal bytes (of one file too: one told
  // apart from all the others) in Members, members ascending, closed by its
  // end offset in Ends. Any two files of different classes differ.
  std::vector<std::uint32_t> Members;
  std::vector<std::size_t> Ends;
  // The files of Members that were not read as they were listed (their
  // length or times at their first read were not the listed ones, or their
  // journal's number couldn't be had): compared as they are, but what the
  // split found of them is not of the files the listing saw.
  std::vector<std::uint32_t> Unsure;
  // Per class (in the order of Ends), its files' mark, where the splitter
  // keeps marks (KeepMarks); 0 where none is known.
  std::vector<std::uint32_t> Marks;
  void Clear();
};

class TContentSplitter {
 public:
  using TSeams = TContentSplitSeams;
  static constexpr std::size_t kMaxOpenFiles = 64;
  static constexpr std::size_t kMaxBufferBytes = std::size_t{4} << 20;

  // maxOpenFiles >= 1; maxBufferBytes >= two blocks and two bytes
  // (smaller values are raised to that). The defaults are the program's; tests use small ones.
  explicit TContentSplitter(std::size_t maxOpenFiles = kMaxOpenFiles,
                            std::size_t maxBufferBytes = kMaxBufferBytes, TSeams seams = {});
  ~TContentSplitter();
  TContentSplitter(const TContentSplitter&) = delete;
  TContentSplitter& operator=(const TContentSplitter&) = delete;

  // files: FileTable indices, ascending. Splits them into the classes of
  // files with equal real length and equal bytes (TSplitResult). A file
  // joins no class (and is counted in FilesLeftOut) when it can't be opened
  // or read or is not on a disk, when its path names another file than the
  // one listed, or when after its last read its length or its exact times,
  // asked of the open file, are no longer those of its first read, or its
  // path no longer names the open file: any change while it is read.
  //
  // With known classes, the files of a class stand as one member, which
  // the first of them stands for: it alone is read, and only when the split
  // has a file to compare or classes of more than one set (no file at all is
  // read when every file is of a class of one set). Should a file that
  // stands for a class fail or change, every file is compared.
  //
  // Returns false, with the result incomplete, when a stop was requested.
  // No file stays open after the call.
  bool Split(const std::uint32_t* files, std::size_t count, TSplitResult& result,
             TKnownClasses* known = nullptr);
  // Whether each class's mark is given in the result (for the content
  // cache: it costs a hash of a few stretches of every file's first block).
  void KeepMarks(bool keep) { marks_ = keep; }

  // The same, keeping only the classes of two or more files.
  bool Split(const std::uint32_t* files, std::size_t count,
             std::vector<std::uint32_t>& classMembers, std::vector<std::size_t>& classEnds);

  // What the splitter has used so far, for tests and measurements.
  struct TStats {
    std::size_t MostFilesOpen = 0;
    std::size_t MostBufferBytes = 0;
    std::uint64_t BytesRead = 0;
    std::uint64_t Rereads = 0;  // representative blocks read again to confirm a hash hit
    // What the files cost the system: opens, questions for a length, reads.
    std::uint64_t Opens = 0;
    std::uint64_t LengthQueries = 0;
    std::uint64_t Reads = 0;
    // Files whose class was known and that were not read.
    std::uint64_t Known = 0;
  };
  const TStats& Stats() const { return stats_; }

 private:
  struct TMember;
  struct TRep;
  struct TSet {
    std::int64_t Offset;
    std::size_t Begin, End;  // in pool_
  };

  // Splits the members in pool_ (positions in members_, ascending) into
  // parts_; false when a stop was requested.
  bool Partition();
  // Reads the first block of a member that is not read yet and takes its
  // mark; false when it fails.
  bool MarkOf(std::uint32_t member);
  // Of the known classes' stand-ins in pool_ (with the files to compare),
  // takes out those whose marks prove them apart from every other member,
  // each a class of its own; false when a stop was requested.
  bool LeaveOutMarkedApart();
  void Start(const std::uint32_t* files, std::size_t count);
  // false when a stop was requested before the round's end.
  bool Round(std::int64_t offset);
  void Part(std::size_t begin, std::size_t end);  // grouped_[begin, end) is a class
  std::uint32_t FindRep(std::uint64_t hash, std::int64_t length, const char* block,
                        std::size_t size, std::int64_t offset);
  bool SameBytes(const TRep& rep, const char* block, std::size_t size, std::int64_t offset);
  char* ArenaSlot(std::size_t size);
  platform::ReadOnlyFile* Acquire(std::uint32_t member);
  // kAgain: the file is not of the length its listing gave; it now holds
  // the system's, and the block is to be read again.
  enum TReadResult { kRead, kFailed, kAgain };
  // buffer: room for size + 1 bytes.
  TReadResult Read(std::uint32_t member, std::int64_t offset, std::size_t size, char* buffer);
  // Whether a file read at offset for size bytes is still the file opened,
  // as it was: its length and times, and the file its path names.
  bool StillAsOpened(std::uint32_t member, platform::ReadOnlyFile& f);
  void Fail(std::uint32_t member);
  void Release(std::uint32_t member);
  void ReleaseAll();
  void NoteBuffers();
  // Puts the parts into result, each member of known class as its class.
  void Output(TSplitResult& result, const TKnownClasses* known, bool nothingRead);

  const std::size_t maxOpen_;
  const std::size_t arenaLimit_;
  const TSeams seams_;
  bool marks_ = false;

  std::vector<TMember> members_;
  TKnownClasses* known_ = nullptr;      // of the split under way
  std::vector<std::uint32_t> pool_;     // members of the sets still to split
  std::vector<TSet> sets_;
  std::vector<std::uint32_t> current_;  // the set being split
  std::vector<std::uint32_t> repOf_;    // per position in current_
  std::vector<TRep> reps_;
  std::vector<std::uint32_t> table_;    // hash -> first rep with it
  std::vector<std::uint32_t> counts_;
  std::vector<std::uint32_t> grouped_;
  std::vector<std::uint32_t> parts_;    // the classes found, as positions in members_
  std::vector<std::size_t> partEnds_;

  std::unique_ptr<platform::ReadOnlyFile[]> files_;
  std::vector<std::int64_t> slotOwner_;
  std::vector<std::uint64_t> slotUse_;
  std::uint64_t clock_ = 0;
  std::size_t open_ = 0;

  std::unique_ptr<char[]> arena_;
  std::size_t arenaCapacity_ = 0;
  std::size_t arenaUsed_ = 0;
  std::unique_ptr<char[]> scratch_;
  std::unique_ptr<char[]> reread_;

  TStats stats_;
};
