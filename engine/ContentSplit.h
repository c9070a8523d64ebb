// Splits files of equal stored size into classes of files with equal bytes,
// reading every candidate at most once, block by block, with bounded memory
// and a bounded number of open files.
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
  // file's last block, before its length and time are asked again (a test
  // changes the file there).
  std::function<void(std::uint32_t file)> AfterLastBlock;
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

  // files: FileTable indices, ascending. Appends every class of two or more
  // files with equal real length and equal bytes to classMembers (members
  // ascending), each closed by its end offset in classEnds. A file that
  // can't be opened or read (or is not on a disk), or whose length or last
  // write time, asked of the open file after its last block is read, are no
  // longer those of its first read, joins no class.
  // Returns false, with the output incomplete, when a stop was requested.
  // No file stays open after the call.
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
  };
  const TStats& Stats() const { return stats_; }

 private:
  struct TMember;
  struct TRep;
  struct TSet {
    std::int64_t Offset;
    std::size_t Begin, End;  // in pool_
  };

  // false when a stop was requested before the round's end.
  bool Round(std::int64_t offset);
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
  void Fail(std::uint32_t member);
  void Release(std::uint32_t member);
  void ReleaseAll();
  void NoteBuffers();

  const std::size_t maxOpen_;
  const std::size_t arenaLimit_;
  const TSeams seams_;

  std::vector<TMember> members_;
  std::vector<std::uint32_t> pool_;     // members of the sets still to split
  std::vector<TSet> sets_;
  std::vector<std::uint32_t> current_;  // the set being split
  std::vector<std::uint32_t> repOf_;    // per position in current_
  std::vector<TRep> reps_;
  std::vector<std::uint32_t> table_;    // hash -> first rep with it
  std::vector<std::uint32_t> counts_;
  std::vector<std::uint32_t> grouped_;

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
