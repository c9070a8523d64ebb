// The content phase's reads shaped by the device: the plan for each kind of
// storage, and the rotating disk's plan (one reader, buckets in disk order)
// giving the tables the plainly written scan gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "engine/ReadPlan.h"
#include "platform/Storage.h"
#include "tests/support/NamedFiles.h"
#include "tests/support/Reference.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/ScopedSeam.h"

namespace {

using platform::StorageKind;

TEST(ReadPlan, ChosenByTheKindsOfTheScannedFoldersStorage) {
  const StorageKind rotating = StorageKind::Rotating, solid = StorageKind::SolidState,
                    unknown = StorageKind::Unknown;
  const TReadPlan oneInDiskOrder{1, true};
  struct TCase {
    const char* Name;
    std::vector<StorageKind> Kinds;
    unsigned Threads;
    TReadPlan Plan;
  } cases[] = {
      // A rotating disk (Linux's rotational flag, Windows' seek penalty).
      {"rotating", {rotating}, 15, oneInDiskOrder},
      {"rotating, one thread", {rotating}, 1, oneInDiskOrder},
      {"one rotating among solid state", {solid, rotating, solid}, 15, oneInDiskOrder},
      {"one rotating among unknown", {unknown, rotating}, 15, oneInDiskOrder},
      // Solid state: the scan's thread and a helper per thread, within the bound.
      {"solid state", {solid}, 15, {kMostReaders, false}},
      {"solid state, one thread", {solid}, 1, {std::min<std::size_t>(2, kMostReaders), false}},
      {"solid state, four threads", {solid, solid}, 4, {std::min<std::size_t>(5, kMostReaders), false}},
      {"solid state, threads not known", {solid}, 0, {std::min<std::size_t>(2, kMostReaders), false}},
      // Not known: as many as on solid state.
      {"unknown", {unknown}, 15, {kMostReaders, false}},
      {"unknown, four threads", {unknown}, 4, {5, false}},
      {"solid state and unknown", {solid, unknown}, 15, {kMostReaders, false}},
      {"no folders", {}, 15, {kMostReaders, false}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TReadPlan plan = ChooseReadPlan(c.Kinds, c.Threads);
    EXPECT_EQ(plan.Readers, c.Plan.Readers);
    EXPECT_EQ(plan.DiskOrder, c.Plan.DiskOrder);
  }
}

std::string RandomBytes(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() % 4);
  return bytes;
}

// Places on the disk unrelated to the table order: a hash of the path.
std::uint64_t ScrambledLocation(const platform::RealPath& path) {
  std::uint64_t h = 14695981039346656037ULL;
  for (const char c : path.Utf8) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return h;
}

// Many buckets of equal sizes in four folders: copies, copies with one
// byte changed (at the start, the middle, the end, beside a block's
// boundary) and, where the file system has them, second names of a file.
class ReadPlanScan : public ::testing::Test {
 protected:
  static constexpr int kSizes = 48;

  void SetUp() override {
    std::mt19937 random(17);
    const char* folders[] = {"a", "b/c", "b", "d"};
    for (int s = 0; s < kSizes; ++s) {
      const std::size_t size = s % 8 == 0 ? CompareBlockSize + 1 + s : 1 + 97 * s;
      const std::string base = RandomBytes(random, size);
      const int count = 2 + static_cast<int>(random() % 3);
      for (int i = 0; i < count; ++i) {
        std::string bytes = base;
        if (random() % 3 == 0) {
          const std::size_t at[] = {0, size / 2, size - 1, std::min(size - 1, CompareBlockSize)};
          bytes[at[random() % 4]] ^= 0x20;
        }
        // One name in every folder, so that the buckets by name and size are those by size.
        const std::string name = std::string(folders[i]) + "/f" + std::to_string(s);
        tree_.File(name, bytes);
      }
      if (s % 5 == 0) tree_.HardLink("a/f" + std::to_string(s), "d/link" + std::to_string(s));
    }
  }

  void TearDown() override {
    SetReadDevice(TReadDevice::kAuto);
    StopRequested = false;  // the stop tests leave theirs; code after them reads it directly
  }

  TTempTree tree_;
};

TEST_F(ReadPlanScan, RotatingPlanReadsOnOneReaderInDiskOrderWithTheTablesOfEveryOther) {
  struct TPlanCase {
    const char* Name;
    TReadDevice Device;
    TLocationOf Location;
  } plans[] = {
      {"solid state", TReadDevice::kSolidState, nullptr},
      {"rotating, the file system's places", TReadDevice::kRotating, nullptr},
      {"rotating, places unrelated to the table", TReadDevice::kRotating, ScrambledLocation},
  };
  const std::vector<std::string> roots = {tree_.Root()};
  for (const int bits : {4, 6, 7}) {
    SCOPED_TRACE(Describe(Criteria(bits), true));
    StopRequested = false;  // a test before may have left a stop
    TRecorder expected;
    ReferenceScan(roots, Criteria(bits), true, expected);
    const TTables expectedTables = TTables::Take();
    // Where the first file of each size lies, by the walk's table.
    std::vector<std::uint64_t> firstFilesPlaces;
    {
      BeginScan(roots, Criteria(bits), true);
      TRecorder walk;
      ReferenceWalk(walk);
      std::map<std::int32_t, std::pair<std::uint32_t, platform::RealPath>> bySize;  // count, first path
      for (const TFileEntry& f : FileTable) {
        auto& entry = bySize[f.Size];
        if (entry.first++ == 0) entry.second = RealFilePath(f);
      }
      for (const auto& [size, entry] : bySize) {
        if (entry.first >= 2) firstFilesPlaces.push_back(ScrambledLocation(entry.second));
      }
      std::sort(firstFilesPlaces.begin(), firstFilesPlaces.end());
    }
    for (const TPlanCase& p : plans) {
      SCOPED_TRACE(p.Name);
      SetReadDevice(p.Device);
      const TScopedSeam location(LocationSeam, p.Location);
      TRecorder actual;
      ASSERT_FALSE(RunScan(roots, Criteria(bits), true, actual));
      ASSERT_EQ(Difference(expectedTables, TTables::Take()), "");
      ASSERT_EQ(actual.Events, expected.Events);
      const TReadStats& stats = LastReadStats;
      if (p.Device != TReadDevice::kRotating) {
        EXPECT_FALSE(stats.Plan.DiskOrder);
        continue;
      }
      EXPECT_EQ(stats.Plan, (TReadPlan{1, true}));
      EXPECT_EQ(stats.MostAtOnce, 1u);
      // Every bucket begun, in ascending places.
      ASSERT_EQ(stats.BegunAt.size(), static_cast<std::size_t>(kSizes));
      EXPECT_TRUE(std::is_sorted(stats.BegunAt.begin(), stats.BegunAt.end()));
      if (p.Location == ScrambledLocation && bits != 7) {
        // The places are those of each bucket's first file in the table.
        std::vector<std::uint64_t> places = stats.BegunAt;
        std::sort(places.begin(), places.end());
        EXPECT_EQ(places, firstFilesPlaces);
      }
    }
  }
}

// A stop in the middle of the matching, while the one reader works through
// the buckets in its own order: the scan ends stopped, nothing waits for a
// split that is never made.
TEST_F(ReadPlanScan, RotatingPlanStopsMidWay) {
  SetReadDevice(TReadDevice::kRotating);
  const TScopedSeam location(LocationSeam, &ScrambledLocation);
  for (const int file : {0, 1, 20, 60}) {
    SCOPED_TRACE(file);
    // Stops at the matching's progress text for that file.
    struct TStopAt : TRecorder {
      std::string Prefix;
      void ShowProgress(std::string_view text) override {
        TRecorder::ShowProgress(text);
        if (text.substr(0, Prefix.size()) == Prefix) StopRequested = true;
      }
    } stopAt;
    stopAt.Prefix = std::to_string(file) + std::string(scantext::kOf);
    EXPECT_TRUE(RunScan({tree_.Root()}, Criteria(4), true, stopAt));
    EXPECT_EQ(stopAt.IdleCount(), 1);
    EXPECT_EQ(stopAt.Phases().back(), Operation(scantext::kStopped));
  }
}

// A stop that comes while the scan's thread waits for the one reader (here
// from the reader's own thread, as it takes the places): the reader ends
// without the split, and the scan's thread must not wait for it forever.
TEST_F(ReadPlanScan, RotatingPlanStopsWhileTheScanWaitsForTheReader) {
  SetReadDevice(TReadDevice::kRotating);
  const TScopedSeam location(LocationSeam, [](const platform::RealPath&) -> std::uint64_t {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    StopRequested = true;
    return 0;
  });
  TRecorder recorder;
  EXPECT_TRUE(RunScan({tree_.Root()}, Criteria(4), true, recorder));
  EXPECT_EQ(recorder.IdleCount(), 1);
}

// Where a bucket's first file lies is asked of the path that reaches it,
// whatever its names and however deep: one past the classic 260
// characters, named as the tables can't hold (on Windows on a volume
// without short names, where its Name names no file; on Linux longer than
// 128 characters).
TEST(ReadPlanPlaces, AskedOfThePathThatReachesTheFile) {
  const namedfiles::TVolumeScope noShortNames(namedfiles::Volumes().back());
  TTempTree tree;
#ifdef _WIN32
  const std::string name = "Café 報告.bin";
#else
  const std::string name = std::string(130, 'n') + ".bin";
#endif
  std::string deep;
  for (int depth = 0; depth < 7; ++depth) deep += std::string(40, 'd') + "/";
  ASSERT_TRUE(namedfiles::WriteFile(tree.Root(), deep + name, "same"));
  ASSERT_TRUE(namedfiles::WriteFile(tree.Root(), deep + "below/copy.bin", "same"));  // walked after it
  ASSERT_TRUE(namedfiles::WriteFile(tree.Root(), "near.bin", "other"));
  ASSERT_TRUE(namedfiles::WriteFile(tree.Root(), "near2.bin", "other"));
  static std::vector<platform::RealPath> asked;  // by the one reader, read once it has ended
  asked.clear();
  SetReadDevice(TReadDevice::kRotating);
  {
    const TScopedSeam location(LocationSeam, [](const platform::RealPath& path) -> std::uint64_t {
      asked.push_back(path);
      return platform::FirstPhysicalLocation(path);
    });
    ASSERT_FALSE(RunScan({tree.Root()}, Criteria(4), true));
  }
  SetReadDevice(TReadDevice::kAuto);
  EXPECT_EQ(FileTable.size(), 4u);
  ASSERT_EQ(asked.size(), 2u);
  bool deepAsked = false;
  for (const platform::RealPath& path : asked) {
    platform::FileIdentity id;
    EXPECT_TRUE(FileIdentityAt(path, id)) << "the place is asked of no file: " << path;
    deepAsked = deepAsked || (path.Utf8.size() > 260 && path.Utf8.ends_with(name));
  }
  EXPECT_TRUE(deepAsked) << "the deep file is its bucket's first";
}

}  // namespace
