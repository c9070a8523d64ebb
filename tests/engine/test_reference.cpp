// The engine against the plainly written scan on many random trees, for
// every combination of the criteria and the subfolder option: the same
// tables and the same reports, report for report.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "engine/ContentCache.h"
#include "engine/Match.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/Reference.h"
#include "tests/support/ScopedSeam.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Spellings of one name that compare equal ignoring case; a folder holds
// at most one of them (Windows folders can't hold two).
std::vector<std::vector<std::string>> nameFamilies = {
    {"a.txt", "A.TXT", "A.txt"},
    {"Report.TXT", "report.txt"},
    {"b"},
    {"B2", "b2"},
    {"co-op"},
    {"coop"},
    {"x y"},
    // Longer than 128 characters: stored cut, so both names are stored
    // alike and neither opens under its stored name.
    {std::string(129, 'L') + "1"},
    {std::string(129, 'L') + "2"},
};

// Cyrillic names, where the file system takes them (Wine without a Unix
// locale that can spell them refuses them).
const std::vector<std::vector<std::string>> kCyrillicFamilies = {
#ifdef _WIN32
    {"\xC0\xE1.txt", "\xE0\xC1.txt"},  // Аб, аБ in the ANSI code page 1251
    {"\xA8\xE6", "\xB8\xC6"},          // Ёж, ёЖ
#else
    {"Аб.txt", "аБ.txt"},
    {"Ёж", "ёЖ"},
#endif
};

void AddCyrillicWhereTheyCanBeMade() {
  static bool added = false;
  if (added) return;
  added = true;
  TTempTree probe;
  for (const auto& family : kCyrillicFamilies) {
    try {
      for (const std::string& name : family) {
        probe.File(name, "");
        probe.Remove(name);
      }
      nameFamilies.push_back(family);
    } catch (const std::exception&) {
      std::printf("note: the file system refuses the name %s; left out\n", family[0].c_str());
    }
  }
}

const std::vector<std::string> kFolders = {"", "d", "d2", "d/deep"};
const std::vector<std::string> kRoots = {"", "d", "d2", "d/deep", "missing"};

std::string RandomBytes(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() % 4);  // few values: long equal runs
  return bytes;
}

struct TTreeSpec {
  std::vector<std::string> Roots;
};

TTreeSpec MakeRandomTree(std::mt19937& random, TTempTree& tree) {
  tree.MakeFolder("d");
  tree.MakeFolder("d2");
  tree.MakeFolder("d/deep");
  // A few base contents; files are copies of them or copies with one byte
  // changed at the start, the middle, the end or either side of a block.
  const std::size_t small[] = {0, 0, 1, 2, 7, 100, 4096};
  const std::size_t large[] = {CompareBlockSize - 1, CompareBlockSize, CompareBlockSize + 1,
                               2 * CompareBlockSize + 5};
  std::vector<std::string> bases;
  const int baseCount = 2 + static_cast<int>(random() % 3);
  for (int b = 0; b < baseCount; ++b) {
    const std::size_t size = random() % 6 == 0 ? large[random() % 4] : small[random() % 7];
    bases.push_back(RandomBytes(random, size));
  }
  std::vector<std::vector<bool>> used(kFolders.size(), std::vector<bool>(nameFamilies.size()));
  const int files = 3 + static_cast<int>(random() % 10);
  std::vector<std::string> written;
  for (int i = 0; i < files; ++i) {
    const std::size_t folder = random() % kFolders.size();
    std::size_t family = random() % nameFamilies.size();
    for (int tries = 0; used[folder][family] && tries < 20; ++tries) {
      family = random() % nameFamilies.size();
    }
    if (used[folder][family]) continue;
    used[folder][family] = true;
    const auto& spellings = nameFamilies[family];
    const std::string name = spellings[random() % spellings.size()];
    std::string bytes = bases[random() % bases.size()];
    if (!bytes.empty() && random() % 2 == 0) {
      std::vector<std::size_t> at = {0, bytes.size() / 2, bytes.size() - 1};
      if (bytes.size() > CompareBlockSize) {
        at.push_back(CompareBlockSize - 1);
        at.push_back(CompareBlockSize);
      }
      bytes[at[random() % at.size()]] ^= 0x10;
    }
    const std::string rel = kFolders[folder].empty() ? name : kFolders[folder] + "/" + name;
    // Now and then a second name for a file already made: one file, two
    // paths, never its own duplicate.
    if (!written.empty() && random() % 5 == 0) {
      const std::string& existing = written[random() % written.size()];
      if (tree.HardLink(existing, rel)) continue;
    }
    tree.File(rel, bytes);
    written.push_back(rel);
  }
  TTreeSpec spec;
  const int roots = 1 + static_cast<int>(random() % 3);
  for (int r = 0; r < roots; ++r)
    spec.Roots.push_back(tree.FolderPath(kRoots[random() % kRoots.size()]));
  return spec;
}

#ifndef _WIN32
// A few links into the tree made: to folders (a loop to an ancestor among
// them) and to files, each met before or after what it leads to.
void AddRandomLinks(std::mt19937& random, TTempTree& tree) {
  std::vector<std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(tree.Root()))
    if (item.is_regular_file() && !item.is_symlink()) files.push_back(item.path().string());
  const int links = 1 + static_cast<int>(random() % 3);
  for (int l = 0; l < links; ++l) {
    const std::string& from = kFolders[random() % kFolders.size()];
    const std::string name = (from.empty() ? "" : from + "/") + (random() % 2 ? "a_link" : "z_link") + std::to_string(l);
    const std::string target = random() % 2 == 0 || files.empty()
                                   ? tree.Path(kFolders[random() % kFolders.size()])
                                   : files[random() % files.size()];
    EXPECT_EQ(symlink(target.c_str(), tree.Path(name).c_str()), 0) << name;
  }
}
#endif

// The engine against the reference on random trees, under every
// criterion (or only those that compare names); with links in the trees
// where the system lets the test make them.
void SameAsReferenceOnRandomTrees(int trees, std::uint32_t seed, bool namesOnly, bool links = false) {
  AddCyrillicWhereTheyCanBeMade();
  std::mt19937 random(seed);
  for (int t = 0; t < trees; ++t) {
    TTempTree tree;
    const TTreeSpec spec = MakeRandomTree(random, tree);
#ifndef _WIN32
    if (links) AddRandomLinks(random, tree);
#else
    (void)links;
#endif
    for (int bits = 0; bits < 8; ++bits) {
      if (namesOnly && (bits & 1) == 0) continue;
      for (const bool subfolders : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "tree " << t << ", " << Describe(Criteria(bits), subfolders));
        StopRequested = false;
        TRecorder expected;
        ReferenceScan(spec.Roots, Criteria(bits), subfolders, expected);
        const TTables expectedTables = TTables::Take();
        TRecorder actual;
        RunScan(spec.Roots, Criteria(bits), subfolders, actual);
        ASSERT_EQ(Difference(expectedTables, TTables::Take()), "");
        ASSERT_EQ(actual.Events, expected.Events);
      }
    }
  }
}

#ifdef _WIN32
const int kTrees = 120;  // every file operation costs more under Wine
#else
const int kTrees = 300;
#endif

TEST(ReferenceScan, SameTablesAndReportsOnRandomTrees) { SameAsReferenceOnRandomTrees(kTrees, 5, false); }

#ifndef _WIN32
TEST(ReferenceScan, SameTablesAndReportsOnRandomTreesOfLinks) {
  SameAsReferenceOnRandomTrees(kTrees / 2, 8, false, true);
}
#endif

// With the content cache: each random tree scanned, changed at random
// (bytes rewritten with the last write time put back, a file replaced by
// a copy of another, one deleted, a copy added), and scanned again, under
// each criterion with the content one, against the reference each time.
TEST(ReferenceScan, SameTablesWithTheContentCacheOnRandomTreesChangedBetweenScans) {
  AddCyrillicWhereTheyCanBeMade();
  std::mt19937 random(11);
  TTempTree place;
  UseContentCache(Real(place.Path("content.cache")));
  // Past the time before a scan in which a change keeps a file out.
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(120)); };
  for (int t = 0; t < kTrees / 15; ++t) {
    TTempTree tree;
    const TTreeSpec spec = MakeRandomTree(random, tree);
    settle();
    for (int round = 0; round < 4; ++round) {
      for (const int bits : {4, 5, 6, 7}) {
        SCOPED_TRACE(::testing::Message() << "tree " << t << ", round " << round << ", "
                                          << Describe(Criteria(bits), true));
        StopRequested = false;
        TRecorder expected;
        ReferenceScan(spec.Roots, Criteria(bits), true, expected);
        const TTables expectedTables = TTables::Take();
        TRecorder actual;
        RunScan(spec.Roots, Criteria(bits), true, actual);
        ASSERT_EQ(Difference(expectedTables, TTables::Take()), "");
        ASSERT_EQ(actual.Events, expected.Events);
      }
      std::vector<std::filesystem::path> files;
      for (const auto& item : std::filesystem::recursive_directory_iterator(tree.Root()))
        if (item.is_regular_file()) files.push_back(item.path());
      if (files.empty()) break;
      std::sort(files.begin(), files.end());
      // The change time has whatever grain the file system keeps: past it.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (int change = 0; change < 2; ++change) {
        const std::filesystem::path& file = files[random() % files.size()];
        if (!std::filesystem::exists(file)) continue;
        const std::filesystem::path& other = files[random() % files.size()];
        std::error_code error;
        switch (random() % 4) {
          case 0: {  // one byte rewritten, the time put back
            const auto written = std::filesystem::last_write_time(file);
            std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
            const auto size = std::filesystem::file_size(file);
            if (size == 0) break;
            const auto at = static_cast<std::streamoff>(random() % size);
            f.seekg(at);
            const char c = static_cast<char>(f.get());
            f.seekp(at);
            f.put(static_cast<char>(c ^ 1));
            f.close();
            std::filesystem::last_write_time(file, written);
            break;
          }
          case 1:  // replaced by a copy of another
            if (std::filesystem::exists(other) && other != file) {
              std::filesystem::path copy = file;
              copy += ".new";
              std::filesystem::copy_file(other, copy, error);
              if (!error) std::filesystem::rename(copy, file, error);
            }
            break;
          case 2:
            std::filesystem::remove(file, error);
            break;
          case 3: {  // a copy of it beside another
            std::filesystem::path copy = other.parent_path() / ("copy" + std::to_string(change));
            std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, error);
            break;
          }
        }
      }
      if (round == 0) settle();  // then some changed files are kept, some not
    }
  }
  UseContentCache({});
}

// Every name key hashes alike: only the comparison of the keys tells names
// apart.
std::uint64_t CollidingNameHash(const char*, std::size_t) { return 7; }

TEST(ReferenceScan, SameTablesWhenEveryNameKeyHashCollides) {
  const TScopedSeam colliding(NameKeyHashSeam, &CollidingNameHash);
  SameAsReferenceOnRandomTrees(kTrees / 5, 6, true);
}

}  // namespace
