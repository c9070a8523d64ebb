// The content split on its own, with the program's limits and with tiny
// ones: the same classes as comparing whole files, each file read at most
// once (beyond confirming re-reads), the limits on open files and buffer
// memory kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "engine/ContentSplit.h"
#include "engine/Scan.h"
#include "tests/engine/ScanFixture.h"

namespace {

using TClasses = std::set<std::vector<std::uint32_t>>;

// Files named 0, 1, 2 … in one folder, entered in the tables directly.
class SplitTest : public ::testing::Test {
 protected:
  void Add(const std::string& bytes) {
    const std::string name = std::to_string(contents_.size());
    tree_.WriteFile(name, bytes);
    contents_.push_back(bytes);
  }
  void AddMissing(const std::string& bytes) {
    contents_.push_back(bytes);
    missing_.insert(static_cast<std::uint32_t>(contents_.size() - 1));
  }
  void Enter() {
    FolderTable.assign(2, TFolderEntry{});
    FolderTable[1].Name.Assign(tree_.Root().substr(0, tree_.Root().size() - 1));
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
  for (std::size_t i = 0; i < contents_.size(); ++i) tree_.WriteFile(std::to_string(i), contents_[i]);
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
      EXPECT_LE(splitter.Stats().MostBufferBytes, std::max(buffers, 2 * b));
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

}  // namespace
