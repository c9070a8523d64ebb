// The scan's filters: sizes and masks as people write them, and the walk
// with filters against the plain scan of the same tree with what the
// filters leave out removed by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/Filters.h"
#include "tests/support/Reference.h"
#include "tests/support/ScanFixture.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

constexpr std::uint64_t kNone = TScanFilters::kNoMaximum;
constexpr std::uint64_t kK = 1024, kM = kK * 1024, kG = kM * 1024;

TEST(FilterSizes, AsPeopleWriteThemAndBack) {
  struct TCase {
    const char* Text;
    bool Taken;
    std::uint64_t Bytes;
  };
  const TCase cases[] = {
      {"0", true, 0},
      {"1500", true, 1500},
      {"1 500", true, 1500},
      {"1\xC2\xA0" "500 байт", true, 1500},  // a no-break space between groups
      {" 100 КБ ", true, 100 * kK},
      {"100кб", true, 100 * kK},
      {"1,5 МБ", true, 3 * kM / 2},
      {"0.5 gb", true, kG / 2},
      {"2 ГБ", true, 2 * kG},
      {"3 k", true, 3 * kK},
      {"7 b", true, 7},
      {"1,0005 КБ", true, 1025},  // to the nearest byte, halves up: 1024.512
      {"18446744073709551615", true, kNone},
      {"18446744073709551616", false, 0},  // past 64 bits
      {"17179869184 ГБ", false, 0},        // 2^64 bytes
      {"", false, 0},
      {"КБ", false, 0},
      {"-1", false, 0},
      {"1,5", false, 0},       // a fraction of a byte
      {"1,5 байт", false, 0},
      {"1 ТБ", false, 0},
      {"1 2", true, 12},       // groups of digits
      {"1,", false, 0},
      {"abc", false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    std::uint64_t bytes = 99;
    EXPECT_EQ(ParseSize(c.Text, bytes), c.Taken);
    EXPECT_EQ(bytes, c.Taken ? c.Bytes : 99);
  }
  const std::pair<std::uint64_t, const char*> texts[] = {
      {0, "0 байт"}, {1, "1 байт"}, {3, "3 байта"}, {1023, "1023 байта"}, {kK, "1 КБ"},
      {3 * kK / 2, "1,5 КБ"}, {kK + 1, "1025 байт"}, {5 * kM / 4, "1,25 МБ"}, {3 * kG, "3 ГБ"}};
  for (const auto& [bytes, text] : texts) {
    EXPECT_EQ(SizeText(bytes), text);
    std::uint64_t back = 0;
    EXPECT_TRUE(ParseSize(SizeText(bytes), back)) << text;
    EXPECT_EQ(back, bytes) << text;
  }
}

bool Matches(const TNameMasks& masks, std::string_view name) {
  std::u32string folded;
  platform::FoldName(name, false, folded);
  return masks.Match(folded);
}

TEST(FilterMasks, MatchTheOwnNameIgnoringCase) {
  struct TCase {
    const char* Masks;
    std::vector<const char*> Taken, Left;
  };
  const TCase cases[] = {
      {"*.jpg; *.png", {"a.jpg", "B.JPG", ".jpg", "x.y.png"}, {"a.jpeg", "jpg", "a.jpg.bak", "a_jpg"}},
      {"~*, *.tmp", {"~lock", "~", "Х.TMP"}, {"a~", "tmp", "a.tmp1"}},
      {"?.txt", {"a.txt", "Я.txt"}, {"ab.txt", ".txt"}},
      {"*", {"a", ".x", "ы"}, {}},
      {"*.*", {"a", "a.b", ".b"}, {}},        // as Windows takes it: every name
      {"data.*", {"data", "data.bin", "DATA.x"}, {"database", "data2.bin"}},
      {"Фото*", {"фото.jpg", "ФОТО", "Фотография"}, {"фот", "моё фото"}},
      {"a*b*c", {"abc", "aXbYc", "abbbc"}, {"ab", "acb", "abcd"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Masks);
    TNameMasks masks;
    ASSERT_EQ(masks.Parse(c.Masks), "");
    for (const char* name : c.Taken) EXPECT_TRUE(Matches(masks, name)) << name;
    for (const char* name : c.Left) EXPECT_FALSE(Matches(masks, name)) << name;
  }
  // A text with no mask in it, and a mask with what no name holds.
  for (const std::string bad : {";", " ; ,, ", "a/b", "a\tb"}) {
    TNameMasks masks;
    EXPECT_NE(masks.Parse(bad), "") << bad;
    EXPECT_TRUE(masks.Empty()) << bad;
  }
}

TEST(FilterChecks, TheFaultsOfFiltersAndTheirSummary) {
  TScanFilters f;
  EXPECT_EQ(CheckFilters(f), "");
  EXPECT_EQ(FiltersSummary(f), "");
  EXPECT_FALSE(f.Any());
  f.MinSize = 101;
  f.MaxSize = 100;
  EXPECT_NE(CheckFilters(f).find("меньше"), std::string::npos);
  f.MaxSize = 101;
  EXPECT_EQ(CheckFilters(f), "");
  f.TakeNames = ";";
  EXPECT_NE(CheckFilters(f).find("нет ни одной маски"), std::string::npos);
  f.TakeNames = "*.jpg";
  f.LeftOutFolders = {{"relative/folder"}};
  EXPECT_NE(CheckFilters(f).find("не полным путём"), std::string::npos);
  TTempTree tree;
  f.LeftOutFolders = {Real(tree.Root()), Real(tree.MakeFolder("b"))};
  f.SkipNames = "~*";
  f.SkipSystemFolders = true;
  EXPECT_EQ(CheckFilters(f), "");
  EXPECT_EQ(FiltersSummary(f), "от 101 байта до 101 байта, без 2 папок, только *.jpg, кроме ~*, без системных папок");

  // Kept as values and read back; a value that could not have been written
  // takes nothing.
  TScanFilters back;
  ASSERT_TRUE(FiltersFromValues(FilterValues(f), back));
  EXPECT_EQ(back, f);
  for (const TFilterValues& bad : {TFilterValues{{"min-size", "12x"}}, TFilterValues{{"skip-system", "yes"}},
                                   TFilterValues{{"min-size", "5"}, {"max-size", "4"}},
                                   TFilterValues{{"take-names", ";"}}}) {
    TScanFilters kept = f;
    EXPECT_FALSE(FiltersFromValues(bad, kept)) << bad[0].first;
    EXPECT_EQ(kept, f);
  }
  EXPECT_TRUE(FiltersFromValues({{"a-later-value", "x"}}, back));
  EXPECT_FALSE(back.Any());
}

// ---- the walk ----------------------------------------------------------------

bool RunFiltered(const std::vector<std::string>& roots, TMatchCriteria criteria, const TScanFilters& filters) {
  std::vector<platform::RealPath> none;
  BeginScan(roots, criteria, true, filters, none);
  StopRequested = false;
  TRecorder reports;
  TProgressThread worker(reports);
  worker.Start();
  worker.WaitFor();
  return worker.Stopped();
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The masks of the random trees, and which names each takes, written out
// by hand.
struct TMaskCase {
  const char* Masks;
  bool (*Takes)(const std::string& lower);
};
const TMaskCase kTakes[] = {
    {"", [](const std::string&) { return true; }},
    {"*.jpg; *.png", [](const std::string& n) { return n.ends_with(".jpg") || n.ends_with(".png"); }},
    {"*.JPG", [](const std::string& n) { return n.ends_with(".jpg"); }},
    {"photo.*", [](const std::string& n) { return n == "photo" || n.starts_with("photo."); }},
};
const TMaskCase kSkips[] = {
    {"", [](const std::string&) { return false; }},
    {"~*; *.tmp", [](const std::string& n) { return n.starts_with("~") || n.ends_with(".tmp"); }},
    {"*.bin", [](const std::string& n) { return n.ends_with(".bin"); }},
    {"?????", [](const std::string& n) { return n.size() == 5; }},
};
const char* const kNames[] = {"x.jpg", "Y.JPG", "notes.tmp", "~lock", "photo.png", "photo", "data.bin", "readme"};
const char* const kTreeFolders[] = {"", "a", "a/b", "a/b/c", "k", "k/sub", "Cache"};
// Sizes at the bounds the filters take.
const std::uint64_t kSizes[] = {0, 99, 100, 101, 1023, 1024, 1025};
const std::uint64_t kMins[] = {0, 100, 1024};
const std::uint64_t kMaxes[] = {kNone, 100, 1024, 1025};
const char* const kLeftOut[] = {"a/b", "a/b/c", "k", "Cache"};

struct TPlanned {
  std::string Folder, Name;
  std::uint64_t Size;
};

// The folder a test names in another spelling: with or without its final
// separator, and on Windows in another letter case.
std::string Respelled(const std::string& folder, std::mt19937& random) {
  std::string path = folder;
#ifdef _WIN32
  if (random() % 2) path = Lower(path);
  else std::transform(path.begin(), path.end(), path.begin(), [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
#endif
  if (random() % 2 && path.size() > 1) path.pop_back();
  return path;
}

TEST(FilteredWalk, FindsWhatThePlainScanFindsWithWhatItLeavesOutRemoved) {
#ifdef _WIN32
  const int trees = 25;
#else
  const int trees = 80;
#endif
  std::mt19937 random(28);
  for (int t = 0; t < trees; ++t) {
    TTempTree tree;
    std::vector<TPlanned> planned;
    std::vector<std::string> bases;
    for (int b = 0; b < 3; ++b) bases.push_back(std::string(1100, static_cast<char>('a' + b)));
    for (const char* folder : kTreeFolders) {
      tree.MakeFolder(folder);
      for (const char* name : kNames) {
        if (random() % 3 == 0) continue;
        const std::uint64_t size = kSizes[random() % std::size(kSizes)];
        const std::string rel = std::string(folder).empty() ? name : std::string(folder) + "/" + name;
        tree.File(rel, bases[random() % bases.size()].substr(0, size));
        planned.push_back({folder, name, size});
      }
    }
    TScanFilters filters;
    filters.MinSize = kMins[random() % std::size(kMins)];
    filters.MaxSize = kMaxes[random() % std::size(kMaxes)];
    if (filters.MaxSize < filters.MinSize) filters.MaxSize = kNone;
    const TMaskCase& take = kTakes[random() % std::size(kTakes)];
    const TMaskCase& skip = kSkips[random() % std::size(kSkips)];
    filters.TakeNames = take.Masks;
    filters.SkipNames = skip.Masks;
    std::vector<std::string> leftOut;
    for (const char* folder : kLeftOut)
      if (random() % 3 == 0) {
        leftOut.push_back(folder);
        filters.LeftOutFolders.push_back(Real(Respelled(tree.FolderPath(folder), random)));
      }
    SCOPED_TRACE(::testing::Message() << "tree " << t << ": " << FiltersSummary(filters));
    ASSERT_EQ(CheckFilters(filters), "");

    std::vector<TTables> filtered;
    for (int bits = 1; bits < 8; ++bits) {
      RunFiltered({tree.Root()}, Criteria(bits), filters);
      filtered.push_back(TTables::Take());
      // No folder left out is in the tables: none was listed.
      for (std::size_t i = 0; i < FolderTable.size(); ++i)
        for (const std::string& folder : leftOut)
          ASSERT_FALSE(BuildFolderPath(static_cast<std::int32_t>(i)).starts_with(tree.FolderPath(folder)))
              << BuildFolderPath(static_cast<std::int32_t>(i));
    }
    // What the filters leave out, removed by hand.
    for (const TPlanned& p : planned) {
      const std::string lower = Lower(p.Name);
      const bool kept = p.Size >= filters.MinSize && p.Size <= filters.MaxSize && take.Takes(lower) &&
                        !skip.Takes(lower);
      if (!kept) tree.Remove(p.Folder.empty() ? p.Name : p.Folder + "/" + p.Name);
    }
    for (const std::string& folder : leftOut) std::filesystem::remove_all(tree.Path(folder));
    for (int bits = 1; bits < 8; ++bits) {
      SCOPED_TRACE(Describe(Criteria(bits), true));
      TRecorder reports;
      ReferenceScan({tree.Root()}, Criteria(bits), true, reports);
      ASSERT_EQ(Difference(TTables::Take(), filtered[static_cast<std::size_t>(bits - 1)]), "");
    }
  }
}

TEST(FilteredWalk, AFolderLeftOutIsLeftOutAsARootAndWhereALinkLeadsToIt) {
  TTempTree tree;
  tree.File("keep/a.txt", "same");
  tree.File("keep/b.txt", "same");
  tree.File("out/a.txt", "same");
  tree.File("out/deeper/a.txt", "same");
  TScanFilters filters;
  filters.LeftOutFolders = {Real(tree.FolderPath("out"))};
  const auto paths = [] {
    std::vector<std::string> all;
    for (const TFileEntry& entry : FileTable) all.push_back(FileEntryPath(entry));
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<std::string> kept = {tree.Path("keep/a.txt"), tree.Path("keep/b.txt")};
  // A root that is a folder left out, or lies in one, gives nothing.
  RunFiltered({tree.FolderPath("keep"), tree.FolderPath("out"), tree.FolderPath("out/deeper")}, Criteria(2), filters);
  EXPECT_EQ(paths(), kept);
  // The root left out is a row of the folders, none below it.
  for (std::size_t i = 0; i < FolderTable.size(); ++i) {
    const std::string folder = BuildFolderPath(static_cast<std::int32_t>(i));
    EXPECT_FALSE(folder.starts_with(tree.FolderPath("out")) && folder != tree.FolderPath("out")) << "listed: " << folder;
  }
#ifndef _WIN32
  // A link to the folder left out, or to a folder in it, is not followed.
  ASSERT_EQ(symlink(tree.Path("out").c_str(), tree.Path("keep/via").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("out/deeper").c_str(), tree.Path("keep/deep-via").c_str()), 0);
  RunFiltered({tree.Root()}, Criteria(2), filters);
  EXPECT_EQ(paths(), kept);
  // The folder left out by the link's path: where it leads is left out.
  filters.LeftOutFolders = {Real(tree.Path("keep/via"))};
  RunFiltered({tree.FolderPath("keep")}, Criteria(2), filters);
  EXPECT_EQ(paths(), kept);
#endif
}

// The system's folders: by name at a volume's root wherever a scan meets
// one, and by their own paths.
TEST(FilteredWalk, TheSystemsFoldersAreLeftOutAtEveryVolumesRoot) {
  TTempTree tree;
  for (const char* name : {"Windows/a.dll", "PROGRAM FILES/a.dll", "ProgramData/a.dll", "$Recycle.Bin/a.dll",
                           "System Volume Information/a.dll", "users/a.dll", "users/windows/a.dll"})
    tree.File(name, "same");
  tree.File("elsewhere/a.dll", "same");
  static std::string volume, own;
  volume = tree.Root();
  own = tree.FolderPath("elsewhere");
  VolumeRootSeam = [](const platform::RealPath& folder) {
    std::string path = folder.Utf8;
    if (path.back() != platform::kPathSeparator) path += platform::kPathSeparator;
    return path == volume;
  };
  SystemFoldersSeam = [] { return std::vector<platform::RealPath>{Real(own)}; };
  TScanFilters filters;
  filters.SkipSystemFolders = true;
  RunFiltered({tree.Root()}, Criteria(1), filters);
  VolumeRootSeam = nullptr;
  SystemFoldersSeam = nullptr;
  std::vector<std::string> all;
  for (const TFileEntry& entry : FileTable) all.push_back(FileEntryPath(entry));
  std::sort(all.begin(), all.end());
  // Below the root a folder named Windows is the user's own.
  EXPECT_EQ(all, (std::vector<std::string>{tree.Path("users/a.dll"), tree.Path("users/windows/a.dll")}));
}

}  // namespace
