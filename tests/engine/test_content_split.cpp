// The content split on its own, with the program's limits and with tiny
// ones: the same classes as comparing whole files, each file read at most
// once (beyond confirming re-reads), the limits on open files and buffer
// memory kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

#include "engine/ContentSplit.h"
#include "engine/Scan.h"
#include "engine/ScanTerms.h"
#include "tests/support/ScanFixture.h"

namespace {

using TClasses = std::set<std::vector<std::uint32_t>>;

// Files named 0, 1, 2 … in one folder, entered in the tables directly.
class SplitTest : public ::testing::Test {
 protected:
  void Add(const std::string& bytes) {
    const std::string name = std::to_string(contents_.size());
    tree_.File(name, bytes);
    contents_.push_back(bytes);
  }
  void AddMissing(const std::string& bytes) {
    contents_.push_back(bytes);
    missing_.insert(static_cast<std::uint32_t>(contents_.size() - 1));
  }
  void Enter() {
    FolderTable.assign(2, TFolderEntry{});
    FolderTable[1].Name.Assign(tree_.RootName());
    FileTable.clear();
    for (std::size_t i = 0; i < contents_.size(); ++i) {
      TFileEntry f;
      f.FolderIndex = 1;
      f.Size = static_cast<std::int32_t>(contents_[i].size());
      f.Name.Assign(std::to_string(i));
      FileTable.push_back(f);
    }
  }
  // Classes of two or more readable files with equal bytes.
  TClasses Expected() const {
    std::vector<std::vector<std::uint32_t>> classes;
    for (std::uint32_t i = 0; i < contents_.size(); ++i) {
      if (missing_.count(i) != 0) continue;
      bool placed = false;
      for (auto& c : classes) {
        if (contents_[c[0]] == contents_[i]) {
          c.push_back(i);
          placed = true;
          break;
        }
      }
      if (!placed) classes.push_back({i});
    }
    TClasses result;
    for (auto& c : classes) {
      if (c.size() >= 2) result.insert(c);
    }
    return result;
  }
  TClasses Split(TContentSplitter& splitter) const {
    std::vector<std::uint32_t> files(contents_.size());
    for (std::uint32_t i = 0; i < files.size(); ++i) files[i] = i;
    std::vector<std::uint32_t> members;
    std::vector<std::size_t> ends;
    EXPECT_TRUE(splitter.Split(files.data(), files.size(), members, ends));
    TClasses result;
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
      result.insert(std::vector<std::uint32_t>(members.begin() + static_cast<std::ptrdiff_t>(begin),
                                               members.begin() + static_cast<std::ptrdiff_t>(end)));
      begin = end;
    }
    return result;
  }
  std::uint64_t TotalBytes() const {
    std::uint64_t total = 0;
    for (const std::string& c : contents_) total += c.size();
    return total;
  }

  TTempTree tree_;
  std::vector<std::string> contents_;
  std::set<std::uint32_t> missing_;
};

// The content cache keeps marks from scan to scan: a mark computed another
// way would tell files apart that are equal. A change here needs a new
// version of the cache file.
TEST(ContentMark, IsTheOneTheCacheKeeps) {
  std::string block(CompareBlockSize, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 300);
  EXPECT_EQ(ContentMark(block.data(), 0, 0), 4180654531u);
  EXPECT_EQ(ContentMark(block.data(), 700, 700), 4139123709u);
  EXPECT_EQ(ContentMark(block.data(), block.size(), 1 << 20), 740005371u);
  // Its stretches: a byte outside them changes nothing, one inside does.
  const std::uint32_t whole = ContentMark(block.data(), block.size(), 1 << 20);
  std::string other = block;
  other[1000] ^= 1;
  EXPECT_EQ(ContentMark(other.data(), other.size(), 1 << 20), whole);
  for (const std::size_t at : {std::size_t{0}, std::size_t{255}, block.size() / 2, block.size() - 1}) {
    other = block;
    other[at] ^= 1;
    EXPECT_NE(ContentMark(other.data(), other.size(), 1 << 20), whole) << at;
  }
  EXPECT_NE(ContentMark(block.data(), block.size(), (1 << 20) + 1), whole);
}

TEST_F(SplitTest, ManyFilesUnderTheProgramsLimitsAndUnderTinyOnes) {
  std::mt19937 random(77);
  const std::size_t b = CompareBlockSize;
  // 80 files of the same stored size, 2.5 blocks long: 30 copies of one
  // content, clusters that differ in the first, second or last block, and
  // files that differ from all others.
  const std::string base(b * 5 / 2, 'q');
  for (int i = 0; i < 30; ++i) Add(base);
  for (const std::size_t at : {std::size_t{0}, b - 1, b, 2 * b + 3, base.size() - 1}) {
    std::string variant = base;
    variant[at] = 'v';
    for (int i = 0; i < 8; ++i) Add(variant);
  }
  for (int i = 0; i < 10; ++i) {
    std::string unique = base;
    unique[random() % unique.size()] = static_cast<char>('A' + i);
    Add(unique);
  }
  std::shuffle(contents_.begin(), contents_.end(), random);
  // Rewrite the files in their shuffled order.
  for (std::size_t i = 0; i < contents_.size(); ++i) tree_.File(std::to_string(i), contents_[i]);
  AddMissing(base);  // listed, then gone
  Enter();

  {
    TContentSplitter splitter;
    EXPECT_EQ(Split(splitter), Expected());
    EXPECT_LE(splitter.Stats().MostFilesOpen, TContentSplitter::kMaxOpenFiles);
    EXPECT_LE(splitter.Stats().BytesRead, TotalBytes());
    EXPECT_EQ(splitter.Stats().Rereads, 0u);
  }
  for (const std::size_t open : {1, 3, 64}) {
    for (const std::size_t buffers : {2 * b, 5 * b}) {
      SCOPED_TRACE(::testing::Message() << open << " files, " << buffers << " bytes");
      TContentSplitter splitter(open, buffers);
      EXPECT_EQ(Split(splitter), Expected());
      EXPECT_LE(splitter.Stats().MostFilesOpen, open);
      // At least its two block buffers, each with room for the byte past a block.
      EXPECT_LE(splitter.Stats().MostBufferBytes, std::max(buffers, 2 * (b + 1)));
      EXPECT_GT(splitter.Stats().Rereads, 0u);
      EXPECT_LE(splitter.Stats().BytesRead, TotalBytes() + splitter.Stats().Rereads * b);
    }
  }
}

TEST_F(SplitTest, SmallFilesOfManyKindsInOneRound) {
  // Equal stored sizes, real lengths equal too; many distinct contents in
  // one round make the hashed look-up and the arena's limit matter.
  std::mt19937 random(3);
  for (int i = 0; i < 300; ++i) {
    std::string bytes(1000, 'x');
    bytes[random() % 1000] = static_cast<char>('a' + random() % 20);
    Add(bytes);
  }
  Enter();
  for (const std::size_t buffers : {TContentSplitter::kMaxBufferBytes, 2 * CompareBlockSize + 64 * 1024}) {
    TContentSplitter splitter(TContentSplitter::kMaxOpenFiles, buffers);
    EXPECT_EQ(Split(splitter), Expected());
    EXPECT_LE(splitter.Stats().MostFilesOpen, TContentSplitter::kMaxOpenFiles);
  }
}

// Every block hashes alike: only the byte comparison tells blocks apart.
std::uint64_t CollidingHash(const void*, std::size_t, std::uint64_t) { return 42; }

TEST_F(SplitTest, OnlyEqualBytesMakeAClassWhenEveryHashCollides) {
  const std::size_t b = CompareBlockSize;
  // Files of one length that differ in one byte of the first or the last
  // block, two copies of each kind, and one file of each kind alone.
  const std::string base(b + b / 2, 'h');
  for (const std::size_t count : {std::size_t{6}, std::size_t{40}}) {  // compared directly; hashed
    for (const std::size_t buffers : {TContentSplitter::kMaxBufferBytes, 2 * b}) {  // kept; re-read
      for (const TContentSplitSeams::THash hash : {TContentSplitSeams::THash{nullptr}, &CollidingHash}) {
        SCOPED_TRACE(::testing::Message() << count << " files, " << buffers << " bytes, "
                                          << (hash == nullptr ? "program's hash" : "colliding hash"));
        contents_.clear();
        for (std::size_t i = 0; i < count; ++i) {
          std::string bytes = base;
          const std::size_t kind = i % (count / 2 + 1);
          if (kind != 0) bytes[(kind % 2 == 0 ? 0 : b) + kind] = 'x';
          Add(bytes);
        }
        // A byte shorter (grown or cut since the listing, which gave the
        // split one size): equal to the others in every byte they have.
        for (int i = 0; i < 2; ++i) Add(base.substr(0, base.size() - 1));
        Enter();
        TContentSplitter splitter(TContentSplitter::kMaxOpenFiles, buffers, {hash, nullptr, nullptr});
        EXPECT_EQ(Split(splitter), Expected());
        if (buffers == 2 * b && hash != nullptr) {
          EXPECT_GT(splitter.Stats().Rereads, 0u);
        }
      }
    }
  }
}

// Files 0-2 alike and 3-4 alike; some of 0-2 change length after their
// first bytes were compared but before their last read. A changed file
// joins no class, every class holds files alike as they are now, and the
// files left alone still make theirs.
TEST_F(SplitTest, AFileWhoseLengthChangesMidSplitJoinsNoClass) {
  const std::size_t b = CompareBlockSize;
  struct Change {
    const char* name;
    std::size_t length;       // of every file at the start
    std::uint32_t beforeFile;  // the change is made before this file's block
    std::int64_t atOffset;     // at this offset is taken
    std::uint32_t changed;     // files 0 … changed - 1 change
    std::ptrdiff_t by;         // bytes added (or, negative, cut)
    bool rereadOnly;           // only a representative's re-read is left to notice it
  };
  const std::ptrdiff_t block = static_cast<std::ptrdiff_t>(b);
  const Change changes[] = {
      {"grow before the second round", 3 * b, 0, block, 3, 4, false},
      {"shrink by a block before the second round", 3 * b, 0, block, 3, -block, false},
      {"shrink below the next block before the second round", 3 * b, 0, block, 3, -5 * block / 2, false},
      {"the first file grows within the only round", b / 2, 2, 0, 1, 4, true},
      {"the first file shrinks within the only round", b / 2, 2, 0, 1, -1, true},
  };
  for (const Change& change : changes) {
    for (const std::size_t open : {1, 64}) {  // reopened for every block; kept open
      for (const std::size_t buffers : {TContentSplitter::kMaxBufferBytes, 2 * b}) {
        if (change.rereadOnly && buffers != 2 * b) continue;
        SCOPED_TRACE(::testing::Message() << change.name << ", " << open << " open files, "
                                          << buffers << " bytes");
        contents_.clear();
        for (int i = 0; i < 3; ++i) Add(std::string(change.length, 's'));
        for (int i = 0; i < 2; ++i) Add(std::string(change.length, 'o'));
        Enter();
        TContentSplitSeams seams;
        seams.BeforeBlock = [&](std::uint32_t file, std::int64_t offset) {
          if (file != change.beforeFile || offset != change.atOffset) return;
          for (std::uint32_t i = 0; i < change.changed; ++i) {
            contents_[i].resize(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(change.length) + change.by), 's');
            tree_.File(std::to_string(i), contents_[i]);
          }
        };
        TContentSplitter splitter(open, buffers, seams);
        const TClasses classes = Split(splitter);
        EXPECT_EQ(classes.count({3, 4}), 1u);
        for (const std::vector<std::uint32_t>& c : classes) {
          for (const std::uint32_t file : c) {
            EXPECT_GE(file, change.changed) << "a changed file in a class";
            EXPECT_EQ(contents_[file], contents_[c[0]]);
          }
        }
      }
    }
  }
}

// A file changed while its blocks are read joins no class, whether the
// change comes between its first and its last block or right after the
// last: written a moment later, rewritten in place with its time put back
// (only its change time tells), or replaced by another file renamed over
// it (the path no longer names the file read). After its last block the
// length and the times asked of the open file must be those of its first
// read, and its path must still name it.
TEST_F(SplitTest, AFileChangedWhileItIsReadJoinsNoClass) {
  const std::size_t b = CompareBlockSize;
  enum TWhen { kAfterItsFirstBlock, kAfterItsLastBlock };
  enum TChange { kFirstByte, kGrownPastItsEnd, kTouched, kTimePutBack, kReplacedByRename };
  struct Case {
    const char* name;
    TWhen when;
    TChange change;
  } const cases[] = {
      {"first byte, after its first block", kAfterItsFirstBlock, kFirstByte},
      {"first byte, after its last block", kAfterItsLastBlock, kFirstByte},
      {"grown past its last block, after it", kAfterItsLastBlock, kGrownPastItsEnd},
      {"written again as it was", kAfterItsLastBlock, kTouched},
      {"rewritten in place, its time put back, after its first block", kAfterItsFirstBlock, kTimePutBack},
      {"rewritten in place, its time put back, after its last block", kAfterItsLastBlock, kTimePutBack},
      {"replaced by a rename, after its first block", kAfterItsFirstBlock, kReplacedByRename},
      {"replaced by a rename, after its last block", kAfterItsLastBlock, kReplacedByRename},
  };
  for (const Case& c : cases) {
    for (const std::size_t length : {b / 2, 3 * b}) {
      if (c.when == kAfterItsFirstBlock && length <= b) continue;
      for (const std::size_t open : {1, 64}) {  // reopened for every block; kept open
        SCOPED_TRACE(::testing::Message() << c.name << ", " << length << " bytes, " << open
                                          << " open files");
        contents_.clear();
        for (int i = 0; i < 3; ++i) Add(std::string(length, 'q'));
        Enter();
        bool changed = false, renamed = false, protectedOpen = false;
        const auto change = [&] {
          if (changed) return;
          changed = true;
          const std::string path = tree_.Path("0");
          const auto before = std::filesystem::last_write_time(path);
          std::string bytes = contents_[0];
          if (c.change == kFirstByte || c.change == kTimePutBack || c.change == kReplacedByRename)
            bytes[bytes.size() / 2] = 'Q';
          if (c.change == kGrownPastItsEnd) bytes += "more";
          // The change time has whatever grain the file system keeps.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          if (c.change == kReplacedByRename) {
            const std::string other = tree_.File("new", bytes);
            std::filesystem::last_write_time(other, before);
            std::error_code error;
            std::filesystem::rename(other, path, error);
            // Windows keeps an open file where it is (Wine's own programs
            // too: only the host's can move it).
            if (error) {
              protectedOpen = true;
              return;
            }
            renamed = true;
            return;
          }
          tree_.File("0", bytes);
          std::filesystem::last_write_time(path, c.change == kTimePutBack ? before : before + std::chrono::seconds(1));
        };
        TContentSplitSeams seams;
        // Before file 1's second block: file 0's is read, its last not.
        seams.BeforeBlock = [&](std::uint32_t file, std::int64_t offset) {
          if (c.when == kAfterItsFirstBlock && file == 1 && offset == static_cast<std::int64_t>(b)) change();
        };
        seams.AfterLastBlock = [&](std::uint32_t file) {
          if (c.when == kAfterItsLastBlock && file == 0) change();
        };
        TContentSplitter splitter(open, TContentSplitter::kMaxBufferBytes, seams);
        const TClasses classes = Split(splitter);
        EXPECT_TRUE(changed);
#ifdef _WIN32
        if (protectedOpen) {
          EXPECT_EQ(classes, (TClasses{{0, 1, 2}}));
          continue;
        }
#else
        EXPECT_FALSE(protectedOpen);
#endif
        EXPECT_EQ(classes, (TClasses{{1, 2}}));
        EXPECT_EQ(renamed, c.change == kReplacedByRename);
      }
    }
  }
}

// What a file costs the system, by its length: one open each; a length
// asked of the system only for files longer than one block (the listing's
// stands for the others, and the read of their block confirms it); one
// read a block, the byte past the last block asked for in the same read.
TEST_F(SplitTest, EachFileIsOpenedOnceAndReadOnceABlock) {
  const std::size_t b = CompareBlockSize;
  struct Case {
    std::size_t length;
    std::uint64_t queries, reads;  // per file
  } const cases[] = {{0, 0, 1}, {1000, 0, 1}, {b, 0, 1}, {b + 1, 1, 2}, {3 * b, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.length << " bytes");
    contents_.clear();
    for (int i = 0; i < 4; ++i) Add(std::string(c.length, 'e'));
    Enter();
    TContentSplitter splitter;
    EXPECT_EQ(Split(splitter), Expected());
    EXPECT_EQ(splitter.Stats().Opens, 4u);
    EXPECT_EQ(splitter.Stats().LengthQueries, 4 * c.queries);
    EXPECT_EQ(splitter.Stats().Reads, 4 * c.reads);
  }
}

// Files whose length is not the one listed (changed since the walk, or of
// 4 GiB more than the 32 bits the listing holds) are compared by the length
// they have: two files grown alike match each other, never a file of the
// listed length, nor one that is longer still.
TEST_F(SplitTest, FilesNotOfTheirListedLengthAreComparedByTheirRealOne) {
  const std::size_t b = CompareBlockSize;
  struct Case {
    const char* name;
    std::size_t listed, real;
  } const cases[] = {
      {"grown", 1000, 1500}, {"shrunk", 1000, 500}, {"emptied", 1000, 0},
      {"grown past a block", 1000, b + 7}, {"grown to one block", b - 1, b},
      {"longer than its block listed", b + 5, b + 9}, {"shrunk to one block", 2 * b, b - 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    contents_.clear();
    Add(std::string(c.real, 'r'));  // 0, 1: changed alike
    Add(std::string(c.real, 'r'));
    Add(std::string(c.listed, 'r'));  // 2, 3: as listed
    Add(std::string(c.listed, 'r'));
    Add(std::string(c.real + 1, 'r'));  // 4: longer still
    Enter();
    for (TFileEntry& f : FileTable) f.Size = static_cast<std::int32_t>(c.listed);
    TContentSplitter splitter;
    EXPECT_EQ(Split(splitter), (TClasses{{0, 1}, {2, 3}}));
  }
}

TEST_F(SplitTest, AStopRequestEndsTheSplitWithNoFileOpen) {
  const std::string base(CompareBlockSize * 3, 'z');
  Add(base);
  Add(base);
  Enter();
  StopRequested = true;
  TContentSplitter splitter;
  std::uint32_t files[] = {0, 1};
  std::vector<std::uint32_t> members;
  std::vector<std::size_t> ends;
  EXPECT_FALSE(splitter.Split(files, 2, members, ends));
  StopRequested = false;
  EXPECT_TRUE(splitter.Split(files, 2, members, ends));
  EXPECT_EQ(members, (std::vector<std::uint32_t>{0, 1}));
}

// A stop asked in the middle of a round of many files ends the split before
// the next file of the round is read.
TEST_F(SplitTest, AStopEndsARoundOfManyFilesAtOnce) {
  for (int i = 0; i < 40; ++i) Add("same");
  Enter();
  std::vector<std::uint32_t> seen;
  TContentSplitSeams seams;
  seams.BeforeBlock = [&](std::uint32_t file, std::int64_t) {
    seen.push_back(file);
    if (file == 3) StopRequested = true;
  };
  TContentSplitter splitter(TContentSplitter::kMaxOpenFiles, TContentSplitter::kMaxBufferBytes, seams);
  std::vector<std::uint32_t> files(40), members;
  for (std::uint32_t i = 0; i < 40; ++i) files[i] = i;
  std::vector<std::size_t> ends;
  EXPECT_FALSE(splitter.Split(files.data(), files.size(), members, ends));
  StopRequested = false;
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(splitter.Stats().MostFilesOpen, 4u);
}

}  // namespace
