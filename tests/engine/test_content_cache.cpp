// The content cache: its file taken whole or not at all, and rescans that
// group exactly as the plainly written scan does, whatever changed since
// the scan before, reading nothing where nothing changed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/ContentCache.h"
#include "engine/ContentSplit.h"
#include "engine/ReadPlan.h"
#include "engine/ScanTerms.h"
#include "platform/FileIo.h"
#include "tests/support/Reference.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/ScopedSeam.h"

namespace {

// A sound file: two volumes (one keeping a journal), a set of two classes
// and a set of one, a class's mark unknown.
TCacheFile Sample() {
  TCacheFile f;
  f.Writes = 3;
  f.Volumes = {{7, false, 0}, {9, true, 1234}};
  f.Sets = {{100, 2, 2}, {5, 1, 3}};
  f.Marks = {0x5EED, 0, 0x1234'5678};
  f.Entries = {{11, {1, 2}, 0, 0, 0}, {12, {3, 4}, 0, 0, 0}, {13, {5, 6}, 0, 1, 0},
               {14, {7, 8}, 55, 2, 1}, {15, {9, 10}, 56, 2, 1}};
  return f;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

TEST(CacheFile, IsTakenWholeOrNotAtAll) {
  const TCacheFile sample = Sample();
  const std::string bytes = sample.Encode();
  EXPECT_EQ(bytes.size(), TCacheFile::kHeaderBytes + 2 * TCacheFile::kVolumeBytes + 2 * TCacheFile::kSetBytes +
                              3 * TCacheFile::kMarkBytes + 5 * TCacheFile::kEntryBytes);
  TCacheFile read;
  ASSERT_TRUE(read.Decode(bytes));
  EXPECT_EQ(read, sample);
  // Cut anywhere, one byte longer, any byte changed: nothing of it is kept.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    read = sample;
    EXPECT_FALSE(read.Decode(bytes.substr(0, n))) << "cut to " << n;
    EXPECT_EQ(read, TCacheFile{});
  }
  EXPECT_FALSE(read.Decode(bytes + '\0'));
  EXPECT_FALSE(read.Decode(sample.Encode(TCacheFile::kVersion + 1)));
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x04);
    read = sample;
    EXPECT_FALSE(read.Decode(damaged)) << "byte " << at;
    EXPECT_EQ(read, TCacheFile{});
  }
}

// Contents no writer of the program makes, checksummed as sound: refused
// all the same, since a later scan would take them for proofs.
TEST(CacheFile, ContentsThatProveNothingAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(TCacheFile&);
  } const cases[] = {
      {"a class with no file",
       [](TCacheFile& f) {
         f.Sets[0].Classes = 3;
         f.Marks.push_back(0);
       }},
      {"a class with no mark", [](TCacheFile& f) { f.Marks.pop_back(); }},
      {"a set of one file", [](TCacheFile& f) { f.Entries.pop_back(); }},
      {"a class past the sets'", [](TCacheFile& f) { f.Entries[0].Class = 3; }},
      {"a volume past the volumes", [](TCacheFile& f) { f.Entries[0].Volume = 2; }},
      {"a set written later than the file", [](TCacheFile& f) { f.Sets[1].Written = 4; }},
      {"a file with no index", [](TCacheFile& f) { f.Entries[2].Index = 0; }},
      {"a file with no change time", [](TCacheFile& f) { f.Entries[2].Stamp.Change = 0; }},
      {"one volume twice", [](TCacheFile& f) { f.Volumes[1].Id = 7; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCacheFile spoilt = Sample();
    c.spoil(spoilt);
    TCacheFile read;
    EXPECT_FALSE(read.Decode(spoilt.Encode()));
  }
}

// Files in folders a, b, c of one root; the content criterion (with names
// too in some runs). Each scan with the cache must give the reference
// scan's tables.
class CacheRescan : public ::testing::Test {
 protected:
  void SetUp() override {
    cacheFile_ = place_.Path("cache/content.cache");
    UseContentCache(Real(cacheFile_));
  }
  void TearDown() override { UseContentCache({}); }

  // The cached scan, then the reference of the tree as it is now.
  void ExpectAsReference(TMatchCriteria criteria = Criteria(4)) {
    StopRequested = false;
    RunScan({tree_.Root()}, criteria);
    const TTables cached = TTables::Take();
    stats_ = LastCacheStats;
    reads_ = LastReadStats.Opens;
    TRecorder expected;
    ReferenceScan({tree_.Root()}, criteria, true, expected);
    EXPECT_EQ(Difference(TTables::Take(), cached), "");
  }
  // Past the grain of the change time the file system keeps, and past the
  // time before a scan in which a change keeps a file out of the cache.
  static void Later() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20) +
                                std::chrono::nanoseconds(TCacheRun::kNearListing * 1'000'000'000 /
                                                         platform::kStampTicksPerSecond));
  }
  // Rewrites a file in place with bytes of its length, its last write time
  // put back.
  void Rewrite(const std::string& name, const std::string& bytes) {
    const std::string path = tree_.Path(name);
    const auto written = std::filesystem::last_write_time(path);
    Later();
    tree_.File(name, bytes);
    std::filesystem::last_write_time(path, written);
    Later();
  }

  TTempTree tree_, place_;
  std::string cacheFile_;
  TCacheRun::TStats stats_;
  std::uint64_t reads_ = 0;
};

// Three blocks each; x and y differ in the last byte only.
const std::string kX(2 * CompareBlockSize + 17, 'x'), kY = std::string(2 * CompareBlockSize + 16, 'x') + "y",
                  kZ = std::string(2 * CompareBlockSize + 17, 'z');

// A scan ends while its cache file is still being written: the writer,
// held here once its temporary file is made, lives on past the scan, with
// that file named for Ctrl+C to remove (then no cache file comes of it). A
// scan begun while the writer still writes waits for it before it reads
// the cache, and finds every file there.
TEST_F(CacheRescan, TheScanEndsBeforeItsCacheFileIsWritten) {
  tree_.Files({{"a/x1", kX}, {"b/x2", kX}, {"a/y1", kY}, {"b/y2", kY}});
  Later();
  static std::atomic<bool> held, release;
  static std::mutex named;
  static std::string temporary;
  const TScopedSeam seam(CacheWriterSeam, +[](const platform::RealPath& path) {
    {
      const std::lock_guard<std::mutex> lock(named);
      temporary = path.Utf8;
    }
    held = true;
    for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The next scan is under way meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  });
  const auto scanHeld = [&] {
    held = false;
    release = false;
    BeginScan({tree_.Root()}, Criteria(4), true);
    StopRequested = false;
    TRecorder reports;
    TProgressThread worker(reports);
    worker.Start();
    worker.WaitFor();  // returns with the writer still held
    EXPECT_EQ(reports.IdleCount(), 1);
    EXPECT_EQ(FileTable.size(), 4u);
    for (int i = 0; i < 1000 && !held; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(held) << "the cache is written";
    EXPECT_FALSE(std::filesystem::exists(cacheFile_));
    const std::lock_guard<std::mutex> lock(named);
    EXPECT_TRUE(std::filesystem::exists(temporary));
    return temporary;
  };
  const auto temporaries = [&] {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(place_.Path("cache")))
      n += e.path().extension() == ".tmp" ? 1 : 0;
    return n;
  };

  const std::string first = scanHeld();
  platform::RemoveTemporaryInWriting();  // as Ctrl+C does where it ends the program at once
  release = true;
  WaitForCacheWriter();
  EXPECT_FALSE(LastCacheStats.Written);
  EXPECT_FALSE(std::filesystem::exists(cacheFile_));
  EXPECT_EQ(temporaries(), 0u);

  scanHeld();
  release = true;
  ExpectAsReference();
  EXPECT_TRUE(stats_.Loaded) << "the scan read the cache before it was written";
  EXPECT_EQ(stats_.Hits, 4u);
  EXPECT_EQ(reads_, 0u);
  EXPECT_FALSE(stats_.Written);
  EXPECT_TRUE(std::filesystem::exists(cacheFile_));
  EXPECT_EQ(temporaries(), 0u);
}

// Enough buckets that what the cache knows of them is asked on several
// threads: every one of them is known, none read, and the groups are the
// reference scan's.
TEST_F(CacheRescan, ManyBucketsAreAllKnown) {
  constexpr std::size_t kSizes = 2200;
  for (std::size_t size = 1; size <= kSizes; ++size) {
    const std::string bytes(size, static_cast<char>('a' + size % 26));
    tree_.File("a/" + std::to_string(size), bytes);
    tree_.File("b/" + std::to_string(size), size % 3 == 0 ? std::string(size, '-') : bytes);
  }
  Later();
  ExpectAsReference();
  EXPECT_TRUE(stats_.Written);
  // The share of the bytes compared ends at every candidate's bytes.
  struct TShares : TRecorder {
    void ShowShare(std::uint64_t done, std::uint64_t total) override { Last = {done, total}; }
    std::pair<std::uint64_t, std::uint64_t> Last;
  } shares;
  ASSERT_FALSE(RunScan({tree_.Root()}, Criteria(4), true, shares));
  EXPECT_EQ(shares.Last, std::make_pair(std::uint64_t{kSizes * (kSizes + 1)}, std::uint64_t{kSizes * (kSizes + 1)}));
  EXPECT_EQ(LastReadStats.Opens, 0u);
  ExpectAsReference();
  EXPECT_EQ(stats_.Hits, 2 * kSizes);
  EXPECT_EQ(reads_, 0u);
}

TEST_F(CacheRescan, EachChangeGroupsAsAScanWithoutTheCache) {
  tree_.Files({{"a/x1", kX}, {"a/x2", kX}, {"b/x3", kX}, {"a/y1", kY}, {"b/y2", kY}, {"c/z", kZ},
               {"c/w1", "ww"}, {"c/w2", "ww"}, {"c/v", "vv"}});
  Later();
  ExpectAsReference();
  EXPECT_FALSE(stats_.Loaded);
  EXPECT_TRUE(stats_.Written);
  EXPECT_LE(stats_.BytesWritten, TCacheFile::kHeaderBytes + 2 * TCacheFile::kVolumeBytes + 48 * 9);

  // Unchanged: every file known, none read, nothing written again.
  ExpectAsReference();
  EXPECT_TRUE(stats_.Loaded);
  EXPECT_EQ(stats_.Hits, 9u);
  EXPECT_EQ(reads_, 0u);
  EXPECT_FALSE(stats_.Written);

  const struct {
    const char* what;
    std::function<void()> change;
    // Files opened: a changed file and the file that stands for its class
    // first, then, should they differ, one of every class of its size
    // whose mark it has (x, y and z differ in their last byte only: none
    // of their marks tells them apart).
    std::uint64_t mostReads;
  } steps[] = {
      {"bytes changed, size and last write time put back", [&] { Rewrite("a/x2", kY); }, 6},
      {"changed back the same way", [&] { Rewrite("a/x2", kX); }, 6},
      {"rewritten with its own bytes", [&] { Rewrite("b/y2", kY); }, 2},
      {"replaced by another file of the same bytes",
       [&] {
         Later();
         std::filesystem::rename(tree_.File("new", kX), tree_.Path("a/x1"));
         Later();
       },
       4},
      {"moved into another folder",
       [&] {
         Later();
         std::filesystem::rename(tree_.Path("b/x3"), tree_.Path("c/x3"));
         Later();
       },
       4},
      {"a new twin",
       [&] {
         tree_.File("b/z2", kZ);
         Later();
       },
       5},
      {"a member deleted", [&] { tree_.Remove("b/y2"); }, 4},
      {"a folder renamed",
       [&] {
         Later();
         std::filesystem::rename(tree_.Path("a"), tree_.Path("d"));
         Later();
       },
       4},
      {"a lone file rewritten with its own bytes", [&] { Rewrite("c/v", "vv"); }, 1},
      // w1 and w2, then w1 again and v (the mark of w1's bytes).
      {"a class's member changed to the bytes of a lone file", [&] { Rewrite("c/w1", "vv"); }, 4},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    ExpectAsReference();
    EXPECT_TRUE(stats_.Loaded);
    EXPECT_LE(reads_, step.mostReads);
    // And the scan after it, the tree unchanged: all known again.
    ExpectAsReference();
    EXPECT_EQ(reads_, 0u);
  }
  // Names compared too: buckets of a name and a size, from the same cache.
  ExpectAsReference(Criteria(5));
  ExpectAsReference(Criteria(5));
  EXPECT_EQ(reads_, 0u);
}

// A rescan that reads nothing takes each bucket the cache knows whole in its
// turn: files of one class, files that all differ, a class and a lone file,
// empty files. The groups and the share compared, bucket by bucket, are
// what the scan that read them found and showed.
TEST_F(CacheRescan, BucketsKnownWholeGroupAndCountAsWhenRead) {
  tree_.Files({{"a1", std::string(100, 'a')}, {"s/a2", std::string(100, 'a')},
               {"s/a3", std::string(99, 'a') + "x"}, {"b1", std::string(5000, 'b')},
               {"s/b1", std::string(5000, 'c')}, {"s/b2", std::string(5000, 'd')}, {"c1", kX}, {"s/c1", kX},
               {"s/c2", kX}, {"e1", ""}, {"s/e1", ""}, {"lone", "1234567"},
               // A group whose first file is listed after the files apart.
               {"s/t/d", std::string(300, 'd')}, {"s/t/u/d", std::string(300, 'd')}});
  Later();
  struct TShares : TRecorder {
    void ShowShare(std::uint64_t done, std::uint64_t total) override { Shares.push_back({done, total}); }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Shares;
  };
  for (const int criteria : {4, 5}) {
    SCOPED_TRACE(criteria);
    std::filesystem::remove(cacheFile_);
    TShares read, known;
    ASSERT_FALSE(RunScan({tree_.Root()}, Criteria(criteria), true, read));
    ASSERT_TRUE(LastCacheStats.Written);
    const TTables found = TTables::Take();
    ASSERT_FALSE(RunScan({tree_.Root()}, Criteria(criteria), true, known));
    EXPECT_EQ(LastReadStats.Opens, 0u);
    EXPECT_EQ(Difference(found, TTables::Take()), "");
    EXPECT_FALSE(read.Shares.empty());
    EXPECT_EQ(known.Shares, read.Shares);
  }
}

// The classes of two files or more of a split, by the files' names.
std::set<std::set<std::string>> NamedClasses(const TSplitResult& result) {
  std::set<std::set<std::string>> classes;
  std::size_t begin = 0;
  for (const std::size_t end : result.Ends) {
    std::set<std::string> names;
    for (std::size_t k = begin; k < end; ++k) names.insert(std::string(FileTable[result.Members[k]].Name.View()));
    if (names.size() >= 2) classes.insert(names);
    begin = end;
  }
  return classes;
}

// A file changed shortly before the scan began is compared, not kept: a
// write in the same tick of the file system's clock, the last write time
// put back, would leave its key as the scan listed it.
TEST_F(CacheRescan, AFileChangedRightBeforeTheScanIsNotKept) {
  tree_.Files({{"x1", kX}, {"x2", kX}, {"y1", kY}});
  Later();
  tree_.File("y2", kY);
  ExpectAsReference();
  Later();
  ExpectAsReference();
  EXPECT_EQ(reads_, 3u);  // y2, and one file of each class it may join
  ExpectAsReference();
  EXPECT_EQ(reads_, 0u);
}

// Classes proved by scans of other folders were never compared with each
// other: a scan of both compares one file of each, and keeps the finding.
TEST_F(CacheRescan, ClassesOfScansOfOtherFoldersAreComparedWithEachOther) {
  tree_.Files({{"p/x1", kX}, {"p/x2", kX}, {"p/y", kY}, {"q/x3", kX}, {"q/x4", kX}, {"q/y", kY}});
  Later();
  for (const char* folder : {"p", "q"}) {
    RunScan({tree_.FolderPath(folder)}, Criteria(4));
    EXPECT_EQ(LastReadStats.Opens, 3u);
  }
  ExpectAsReference();
  EXPECT_EQ(reads_, 4u);  // an x and a y of each folder
  EXPECT_TRUE(stats_.Written);
  ExpectAsReference();
  EXPECT_EQ(reads_, 0u);
}

// The entries of files no scan meets go after a number of writes by other
// scans; those a scan meets unchanged are kept, even by scans that learn
// nothing new.
TEST_F(CacheRescan, EntriesNotMetForManyWritesAreDropped) {
  tree_.Files({{"a/x1", kX}, {"a/x2", kX}, {"b/y1", kY}, {"b/y2", kY}});
  Later();
  platform::FileIdentity a, b;
  ASSERT_TRUE(FileIdentityAt(Real(tree_.Path("a/x1")), a));
  ASSERT_TRUE(FileIdentityAt(Real(tree_.Path("b/y1")), b));
  const auto kept = [&](const platform::FileIdentity& id) {
    TCacheFile f;
    EXPECT_TRUE(f.Decode(ReadAll(cacheFile_)));
    for (const TCacheFile::TEntry& e : f.Entries)
      if (e.Index == id.Index) return true;
    return false;
  };
  for (const char* folder : {"a", "b"}) RunScan({tree_.FolderPath(folder)}, Criteria(4));
  TTempTree other;  // another tree's scans, each of which learns something
  for (std::uint32_t w = 1; w <= TCacheFile::kMaxAge; ++w) {
    other.File("o" + std::to_string(w), "oo");
    other.File("p" + std::to_string(w), "oo");
    Later();
    RunScan({other.Root()}, Criteria(4));
    ASSERT_TRUE(LastCacheStats.Written);
    if (w % (TCacheFile::kMaxAge / 2) == 0) {
      RunScan({tree_.FolderPath("a")}, Criteria(4));  // met, unchanged
      EXPECT_EQ(LastReadStats.Opens, 0u);
    }
  }
  EXPECT_TRUE(kept(a));
  EXPECT_FALSE(kept(b));
}

// Known classes stand as their first files. One that changes, before it is
// opened or between its blocks (told apart at that block, it is never read
// to its end), stands for nothing: every file is compared afresh.
TEST_F(CacheRescan, AKnownClassWhoseFirstFileChangesIsComparedAfresh) {
  const std::int64_t second = static_cast<std::int64_t>(CompareBlockSize);
  ASSERT_GT(static_cast<std::int64_t>(kX.size()), second);
  for (const std::int64_t at : {std::int64_t{0}, second}) {
    SCOPED_TRACE(::testing::Message() << "changed before its block at " << at);
    TTempTree tree;
    tree.Files({{"x1", kX}, {"x2", kX}, {"x3", kX}, {"y1", kY}, {"y2", kY}, {"n", kX}});
    UseContentCache({});
    RunScan({tree.Root()}, Criteria(4));  // for the rows and their facts
    ASSERT_EQ(FileTable.size(), 6u);
    // As the cache would give them: the x files one class, the y files
    // another of the same set, n to compare.
    std::vector<std::uint32_t> files;
    TKnownClasses known;
    known.Reset(6);
    std::uint32_t standIn = 6;
    for (std::uint32_t i = 0; i < 6; ++i) {
      files.push_back(i);
      const char kind = FileTable[i].Name.View()[0];
      if (kind == 'n') continue;
      known.Class[i] = kind == 'x' ? 0 : 1;
      known.Set[i] = 0;
      if (kind == 'x' && standIn == 6) standIn = i;
    }
    const std::string name(FileTable[standIn].Name.View());
    TContentSplitSeams seams;
    seams.BeforeBlock = [&](std::uint32_t file, std::int64_t offset) {
      if (file != standIn || offset != at) return;
      std::string bytes = kX;
      bytes[static_cast<std::size_t>(second) + 5] = 'Q';
      const std::string path = tree.Path(name);
      const auto written = std::filesystem::last_write_time(path);
      Later();
      tree.File(name, bytes);
      std::filesystem::last_write_time(path, written);
    };
    TContentSplitter splitter(TContentSplitter::kMaxOpenFiles, TContentSplitter::kMaxBufferBytes, seams);
    TSplitResult result;
    ASSERT_TRUE(splitter.Split(files.data(), files.size(), result, &known));
    std::set<std::string> xs = {"x1", "x2", "x3", "n"};
    xs.erase(name);
    EXPECT_EQ(NamedClasses(result), (std::set<std::set<std::string>>{xs, {"y1", "y2"}}));
  }
}

// A file to compare is read at its first block first; a known class whose
// mark it hasn't (nor a class of another set, not proved apart from it)
// differs from it, and its file is not read. Marks only spare reads: files
// of equal marks are compared byte for byte.
TEST_F(CacheRescan, KnownClassesOfOtherMarksAreNotRead) {
  const std::string a(300, 'a'), b(300, 'b'), c(300, 'c'), nearA = std::string(299, 'a') + "z";
  const struct {
    const char* what;
    std::string n;        // the file to compare ("": none)
    std::string c1;       // c1's bytes
    bool marks;           // the classes' marks known
    bool cApart;          // c1's class of another set
    char alike;           // a class given the mark of n ('a') or c of b's ('c'); 0: none
    std::uint64_t opens;  // files opened
    std::set<std::set<std::string>> classes;
  } cases[] = {
      {"unlike any class", nearA, c, true, false, 0, 1, {{"a1", "a2"}}},
      {"like one", b, c, true, false, 0, 2, {{"a1", "a2"}, {"b1", "n"}}},
      {"a mark alike, the bytes not", nearA, c, true, false, 'a', 2, {{"a1", "a2"}}},
      {"marks unknown", nearA, c, false, false, 0, 4, {{"a1", "a2"}}},
      {"classes of two sets, marks apart", "", c, true, true, 0, 0, {{"a1", "a2"}}},
      {"classes of two sets, a mark alike", "", c, true, true, 'c', 2, {{"a1", "a2"}}},
      {"classes of two sets, equal", "", b, true, true, 0, 2, {{"a1", "a2"}, {"b1", "c1"}}},
  };
  UseContentCache({});
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TTempTree tree;
    tree.Files({{"a1", a}, {"a2", a}, {"b1", b}, {"c1", k.c1}});
    if (!k.n.empty()) tree.File("n", k.n);
    RunScan({tree.Root()}, Criteria(2));  // the rows, all of one size
    const std::size_t count = k.n.empty() ? 4 : 5;
    ASSERT_EQ(FileTable.size(), count);
    std::vector<std::uint32_t> files;
    TKnownClasses known;
    known.Reset(count);
    const auto markOf = [](const std::string& bytes) { return ContentMark(bytes.data(), bytes.size(), 300); };
    std::uint32_t c1 = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      files.push_back(i);
      const std::string name(FileTable[i].Name.View());
      if (name == "n") continue;
      const char kind = name[0];
      known.Class[i] = static_cast<std::uint32_t>(kind - 'a');
      known.Set[i] = kind == 'c' && k.cApart ? 1 : 0;
      if (k.marks) known.Mark[i] = markOf(kind == 'a' ? a : kind == 'b' ? b : k.c1);
      if (name == "c1") c1 = i;
    }
    if (k.alike == 'a')
      for (std::uint32_t i = 0; i < count; ++i)
        if (known.Class[i] == 0) known.Mark[i] = markOf(k.n);
    if (k.alike == 'c') known.Mark[c1] = markOf(b);
    TContentSplitter splitter;
    splitter.KeepMarks(true);
    TSplitResult result;
    ASSERT_TRUE(splitter.Split(files.data(), files.size(), result, &known));
    EXPECT_EQ(splitter.Stats().Opens, k.opens);
    EXPECT_EQ(NamedClasses(result), k.classes);
    // Every class with its files' mark, for the cache to keep.
    ASSERT_EQ(result.Marks.size(), result.Ends.size());
    for (std::size_t e = 0, begin = 0; e < result.Ends.size(); begin = result.Ends[e++]) {
      const std::string name(FileTable[result.Members[begin]].Name.View());
      const std::string bytes = name == "n" ? k.n : name == "c1" ? k.c1 : name[0] == 'a' ? a : b;
      if (k.alike == 0) EXPECT_EQ(result.Marks[e], markOf(bytes)) << name;
    }
  }
}

// A file changed between the walk and its read is compared as it is, and
// not kept: what was found of it is of no version the walk listed.
TEST_F(CacheRescan, AFileChangedSinceItWasListedIsNotKept) {
  tree_.Files({{"a/x1", kX}, {"a/x2", kX}, {"a/y1", kY}, {"b/y2", kY}, {"b/x3", kX}});
  Later();
  static std::function<void()> change;
  change = [&] { Rewrite("a/x2", kY); };
  {
    const TScopedSeam seam(BeforeMatchingSeam, +[] { change(); });
    ExpectAsReference();
  }
  platform::FileIdentity changed;
  ASSERT_TRUE(FileIdentityAt(Real(tree_.Path("a/x2")), changed));
  TCacheFile kept;
  ASSERT_TRUE(kept.Decode(ReadAll(cacheFile_)));
  EXPECT_EQ(kept.Entries.size(), 4u);
  for (const TCacheFile::TEntry& e : kept.Entries) EXPECT_NE(e.Index, changed.Index);
  ExpectAsReference();
  EXPECT_EQ(reads_, 3u);  // x2, and one file of each class it may join
  ExpectAsReference();
  EXPECT_EQ(reads_, 0u);
}

// A cache file damaged, cut short, of another version or foreign, put
// in place of a sound one: taken for none, and no group changes.
TEST_F(CacheRescan, AnUnsoundCacheFileChangesNoGroup) {
  tree_.Files({{"a/x1", kX}, {"a/x2", kX}, {"a/y1", kY}, {"b/x3", kX}, {"b/y2", kY}});
  Later();
  ExpectAsReference();
  const std::string sound = ReadAll(cacheFile_);
  ASSERT_EQ(sound.size(), TCacheFile::kHeaderBytes + TCacheFile::kVolumeBytes + 2 * TCacheFile::kSetBytes / 2 +
                              2 * TCacheFile::kMarkBytes + 5 * TCacheFile::kEntryBytes);
  // The place of the class of entry k, and two entries of other classes.
  const auto classAt = [&](std::string& b, std::size_t k) {
    return b.end() - static_cast<std::ptrdiff_t>((5 - k) * TCacheFile::kEntryBytes - 32);
  };
  TCacheFile decoded;
  ASSERT_TRUE(decoded.Decode(sound));
  std::size_t other = 1;
  while (other < 5 && decoded.Entries[other].Class == decoded.Entries[0].Class) ++other;
  ASSERT_LT(other, 5u);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      // Two files' classes swapped: taken, it would put an x with the y
      // files and a y with the x files.
      {"damaged",
       [&] {
         std::string b = sound;
         std::swap_ranges(classAt(b, 0), classAt(b, 0) + 4, classAt(b, other));
         return b;
       }()},
      {"cut short", sound.substr(0, sound.size() - TCacheFile::kEntryBytes)},
      {"of another version", decoded.Encode(TCacheFile::kVersion + 1)},
      {"empty", ""},
      {"foreign", std::string(4096, 'Q')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(cacheFile_, c.bytes);
    ExpectAsReference();
    EXPECT_FALSE(stats_.Loaded);
    EXPECT_TRUE(stats_.Written);
    ExpectAsReference();
    EXPECT_EQ(reads_, 0u);
  }
}

// Another program writes the cache while this one scans: what it wrote is
// kept beside what this scan found, and the result is the same.
TEST_F(CacheRescan, WhatAnotherProgramWroteMeanwhileIsKept) {
  tree_.Files({{"a/x1", kX}, {"a/x2", kX}, {"a/y1", kY}, {"b/y2", kY}});
  Later();
  std::filesystem::create_directories(place_.Path("cache"));
  static std::string otherPath;
  otherPath = cacheFile_;
  {
    // Written once the walk has ended, while this scan's read of the file
    // may still be under way: either way its writer finds it changed.
    const TScopedSeam seam(BeforeMatchingSeam, +[] { WriteAll(otherPath, Sample().Encode()); });
    ExpectAsReference();
  }
  EXPECT_TRUE(stats_.Written);
  TCacheFile merged;
  ASSERT_TRUE(merged.Decode(ReadAll(cacheFile_)));
  EXPECT_EQ(merged.Entries.size(), 4 + Sample().Entries.size());
  ExpectAsReference();
  EXPECT_EQ(reads_, 0u);
}

}  // namespace
