// Writing and reading result files on the real file system of each build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "engine/Scan.h"
#include "platform/FileIo.h"
#include "platform/PathRules.h"
#include "platform/Platform.h"
#include "resultfile/ResultFile.h"
#include "tests/resultfile/ResultImage.h"
#include "tests/support/NamedFiles.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/TempTree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace resultimage;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The number of files (not folders) in a folder.
std::size_t FilesIn(const std::string& folder) {
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files += e.is_regular_file();
  return files;
}

std::string CurrentImage() { return Image(MatchCriteria, FolderTable, FileTable); }

const std::string kLongName(128, 'N');

// Tables as a scan and some sorting could leave them, with bytes in the
// fillers and after the names that must not reach the file.
void SetSampleTables() {
  MatchCriteria = {1, 1, 0};
  FolderTable = {TFolderEntry{}, FolderEntry(0, "C:\\Data"), FolderEntry(1, "\xD4\xEE\xF2\xEE"),
                 FolderEntry(2, "May"), FolderEntry(0, "D:")};
  FileTable = {FileEntry(2, 1, 0x32210000, 10, "a.txt"),
               FileEntry(3, 1, 0x32210001, 10, "A.TXT"),
               FileEntry(4, 2, -1, -5, kLongName),
               FileEntry(1, 2, 0, -5, kLongName),
               FileEntry(1, 0, 0x7FFFFFFF, 0, "0")};
  for (TFolderEntry& f : FolderTable) {
    std::memset(f.Filler, 0xAA, sizeof f.Filler);
    if (f.Name.Length < 128) f.Name.Chars[f.Name.Length] = 'x';
  }
  for (TFileEntry& f : FileTable) {
    std::memset(reinterpret_cast<unsigned char*>(&f) + offsetof(TFileEntry, Facts), 0x55, sizeof f.Facts);
    if (f.Name.Length < 128) f.Name.Chars[127] = 'y';
  }
}

// Folder names joined as BuildFolderPath joins them.
std::string Join(std::initializer_list<std::string_view> names) {
  std::string path;
  for (std::string_view n : names) (path += n) += platform::kPathSeparator;
  return path;
}

std::size_t ExpectedLength(std::size_t nf, std::size_t nn) { return 15 + 136 * nf + 148 * nn; }

}  // namespace

TEST(ResultFile, SaveWritesTheExactImageAndLoadGivesTheTablesBack) {
  TTempTree tree;
  SetSampleTables();
  const std::string expected = CurrentImage();
  const std::string path = tree.Path("result.svk");
  ASSERT_TRUE(SaveResultFile(Real(path)).Ok());
  const std::string written = ReadAll(path);
  EXPECT_EQ(written.size(), ExpectedLength(5, 5));
  EXPECT_EQ(written, expected);
  EXPECT_EQ(written.substr(0, 4), "\x15\xCD\x5B\x07");

  FolderTable.clear();
  FileTable.clear();
  MatchCriteria = {};
  const TResultFileStatus status = LoadResultFile(Real(path));
  ASSERT_TRUE(status.Ok()) << status.Text();
  EXPECT_EQ(CurrentImage(), expected);
  EXPECT_EQ(FileTable[2].Name.View(), kLongName);
  EXPECT_EQ(BuildFolderPath(3), Join({"C:\\Data", "\xD4\xEE\xF2\xEE", "May"}));

  // Saved again, over the first file, the bytes return unchanged.
  ASSERT_TRUE(SaveResultFile(Real(path)).Ok());
  EXPECT_EQ(ReadAll(path), expected);
  EXPECT_EQ(FilesIn(tree.Root()), 1u) << "no temporary file is left behind";
}

// A result file's own path, at any depth and whatever the code page holds:
// saved (through its temporary file beside it) and loaded by that path.
TEST(ResultFile, SavedAndLoadedAtAnyDepthUnderAnyName) {
  TTempTree tree;
  std::string relative;  // "/" between names, as namedfiles takes it
  for (int depth = 0; depth < 7; ++depth) relative += std::string(40, 'd') + "/";
  relative += "Отчёты ü/Café 報告.svk";
  ASSERT_TRUE(namedfiles::WriteFile(tree.Root(), relative, "an older file"));
  std::string real = platform::AnsiToUtf8(tree.Root()) + relative;
  std::replace(real.begin(), real.end(), '/', platform::kPathSeparator);
  ASSERT_GT(real.size(), 300u);
  SetSampleTables();
  const std::string expected = CurrentImage();
  ASSERT_TRUE(SaveResultFile({real}).Ok());
  EXPECT_EQ(namedfiles::Read(tree.Root(), relative), expected);
  FolderTable.clear();
  FileTable.clear();
  ASSERT_TRUE(LoadResultFile({real}).Ok());
  EXPECT_EQ(CurrentImage(), expected);
}

TEST(ResultFile, CriteriaBytesAreKeptAsHeld) {
  TTempTree tree;
  SetSampleTables();
  MatchCriteria = {2, 0, 0xFF};
  const std::string path = tree.Path("c.svk");
  ASSERT_TRUE(SaveResultFile(Real(path)).Ok());
  EXPECT_EQ(ReadAll(path).substr(4, 3), std::string("\x02\x00\xFF", 3));
  MatchCriteria = {};
  ASSERT_TRUE(LoadResultFile(Real(path)).Ok());
  EXPECT_EQ(MatchCriteria.SameName, 2);
  EXPECT_EQ(MatchCriteria.SameSize, 0);
  EXPECT_EQ(MatchCriteria.SameContent, 0xFF);
}

TEST(ResultFile, SavingAnEmptyFileTableWritesNothing) {
  TTempTree tree;
  SetSampleTables();
  FileTable.clear();
  EXPECT_TRUE(SaveResultFile(Real(tree.Path("new.svk"))).Ok());
  EXPECT_FALSE(std::filesystem::exists(tree.Path("new.svk")));
  const std::string old = tree.File("old.svk", "old bytes");
  EXPECT_TRUE(SaveResultFile(Real(old)).Ok());
  EXPECT_EQ(ReadAll(old), "old bytes");
}

// ---- the tables of real scans ------------------------------------------------

namespace {

// Saves the tables, loads them back into emptied tables, saves again:
// every step must give the same bytes.
void ExpectRoundTrip(const TTempTree& tree) {
  const std::string expected = CurrentImage();
  const std::string first = tree.Path("first.svk"), second = tree.Path("second.svk");
  ASSERT_TRUE(SaveResultFile(Real(first)).Ok());
  EXPECT_EQ(ReadAll(first), expected);
  EXPECT_EQ(ReadAll(first).size(), ExpectedLength(FolderTable.size(), FileTable.size()));
  FolderTable.clear();
  FileTable.clear();
  MatchCriteria = {};
  ASSERT_TRUE(LoadResultFile(Real(first)).Ok());
  EXPECT_EQ(CurrentImage(), expected);
  ASSERT_TRUE(SaveResultFile(Real(second)).Ok());
  EXPECT_EQ(ReadAll(second), ReadAll(first));
}
}  // namespace

TEST(ResultFile, OneFolderWithTwoEqualFilesSavesAs583Bytes) {
  TTempTree tree;
  tree.File("scan/one.bin", "same bytes");
  tree.File("scan/two.bin", "same bytes");
  RunScan({tree.FolderPath("scan")}, {0, 1, 1});
  ASSERT_EQ(FolderTable.size(), 2u);
  ASSERT_EQ(FileTable.size(), 2u);
  ExpectRoundTrip(tree);
  EXPECT_EQ(ReadAll(tree.Path("first.svk")).size(), 583u);
}

// Own names travel in a block after the last record: the records are as
// without it, a reload gives the names back, and a block that is cut,
// damaged or names what the tables don't hold is ignored as a whole.
TEST(ResultFile, OwnNamesTravelInABlockAfterTheRecords) {
  TTempTree tree;
  SetSampleTables();
  EntryFacts.Adopt({{{3, "Май😀"}}, {{0, "Café.txt"}}});
  const std::string path = tree.Path("named.svk");
  ASSERT_TRUE(SaveResultFile(Real(path)).Ok());
  const std::string bytes = ReadAll(path);
  const std::string records = CurrentImage();
  ASSERT_GT(bytes.size(), records.size());
  EXPECT_EQ(bytes.substr(0, records.size()), records);

  auto load = [&](const std::string& image) {
    const std::string file = tree.Path("load.svk");
    std::ofstream(std::filesystem::path(file), std::ios::binary) << image;
    FileTable.clear();
    EntryFacts.Adopt({{{1, "stale"}}, {}});
    return LoadResultFile(Real(file)).Ok() && FileTable.size() == 5;
  };
  ASSERT_TRUE(load(bytes));
  EXPECT_EQ(FileEntryRealName(FileTable[0]), "Café.txt");
  EXPECT_EQ(EntryFacts.OwnName(FileTable[1]), nullptr);
  EXPECT_FALSE(EntryFacts.Listed(FileTable[0]));
  ASSERT_NE(EntryFacts.FolderOwnName(3), nullptr);
  EXPECT_EQ(*EntryFacts.FolderOwnName(3), "Май😀");
  EXPECT_EQ(EntryFacts.FolderOwnName(1), nullptr);

  const std::vector<TFolderEntry> folders = FolderTable;
  const std::vector<TFileEntry> files = FileTable;
  auto written = [&](const TOwnNames& names) {
    const std::string file = tree.Path("made.svk");
    EXPECT_TRUE(WriteResultFile(Real(file), MatchCriteria, folders, files, names).Ok());
    return ReadAll(file);
  };
  std::string flipped = bytes;
  flipped.back() = static_cast<char>(flipped.back() ^ 1);
  struct TDamage {
    const char* What;
    std::string Image;
  };
  const TDamage damages[] = {
      {"cut after the last record (a writer that knows no block)", records},
      {"cut inside the block", bytes.substr(0, bytes.size() - 1)},
      {"a byte changed", flipped},
      {"something else after the records", records + std::string(40, 'x')},
      {"a file past the table's end", written({{}, {{5, "x.txt"}}})},
      {"a root given a name, not a whole path", written({{{1, "x"}}, {}})},
      {"a name with a separator", written({{}, {{0, "a\\b"}}})},
      {"a name that is no UTF-8", written({{}, {{0, "a\xFF"}}})},
      {"one file named twice", written({{}, {{0, "a"}, {0, "b"}}})},
  };
  for (const TDamage& d : damages) {
    SCOPED_TRACE(d.What);
    ASSERT_TRUE(load(d.Image));
    EXPECT_FALSE(EntryFacts.HasOwnNames());
    EXPECT_FALSE(EntryFacts.HasFolderOwnNames());
    EXPECT_EQ(std::string(FileTable[0].Name.View()), "a.txt");
  }
  // A sound one is taken, a root's whole path too.
#ifdef _WIN32
  const std::string rootPath = "C:\\Данные ü";
#else
  const std::string rootPath = "/data/ü";
#endif
  EXPECT_TRUE(load(written({{{1, rootPath}, {3, "Ünter"}}, {{4, "ł.txt"}}})));
  EXPECT_EQ(FileEntryRealName(FileTable[4]), "ł.txt");
  EXPECT_EQ(RealFolderPath(3).Utf8,
            rootPath + platform::kPathSeparator + Join({platform::AnsiToUtf8("\xD4\xEE\xF2\xEE"), "Ünter"}));
  EntryFacts.Clear();
}

// The filters a result was made with travel in a block of their own after
// the records (and the own names): a file without filters is the records
// alone, a reload gives them back, and a block that is damaged, cut or
// holds filters that can't be gives none, the records loaded all the same.
TEST(ResultFile, TheFiltersTravelInABlockOfTheirOwn) {
  TTempTree tree;
  SetSampleTables();
  const std::string path = tree.Path("filtered.svk");
  ResultFilters = {};
  ASSERT_TRUE(SaveResultFile(Real(path)).Ok());
  const std::string records = CurrentImage();
  EXPECT_EQ(ReadAll(path), records) << "no filters: the records alone";

  TScanFilters filters;
  filters.MinSize = 1024;
  filters.MaxSize = 5u << 20;
  filters.TakeNames = "*.jpg; *.png";
  filters.SkipNames = "~*";
  filters.LeftOutFolders = {platform::RealPath{Real(tree.Root()).Utf8 + "Кэш"}};  // UTF-8, past the code page
  filters.SkipSystemFolders = true;
  const std::vector<TFolderEntry> folders = FolderTable;
  const std::vector<TFileEntry> files = FileTable;
  auto written = [&](const TOwnNames& names, const TScanFilters& with) {
    EXPECT_TRUE(WriteResultFile(Real(path), MatchCriteria, folders, files, names, with).Ok());
    return ReadAll(path);
  };
  const std::string bytes = written({}, filters);
  ASSERT_GT(bytes.size(), records.size());
  EXPECT_EQ(bytes.substr(0, records.size()), records);

  auto load = [&](const std::string& image) {
    const std::string file = tree.Path("load.svk");
    std::ofstream(std::filesystem::path(file), std::ios::binary) << image;
    FileTable.clear();
    ResultFilters = TScanFilters{};
    ResultFilters.MinSize = 7;  // stale: replaced by the file's
    return LoadResultFile(Real(file)).Ok() && FileTable.size() == 5;
  };
  ASSERT_TRUE(load(bytes));
  EXPECT_EQ(ResultFilters, filters);
  // With the own names before them.
  ASSERT_TRUE(load(written({{}, {{0, "Café.txt"}}}, filters)));
  EXPECT_EQ(ResultFilters, filters);
  EXPECT_EQ(FileEntryRealName(FileTable[0]), "Café.txt");

  std::string flipped = bytes;
  flipped.back() = static_cast<char>(flipped.back() ^ 1);
  TScanFilters impossible = filters;
  impossible.MaxSize = 10;  // below the minimum
  const std::pair<const char*, std::string> damages[] = {
      {"the records alone", records},
      {"cut inside the block", bytes.substr(0, bytes.size() - 3)},
      {"a byte changed", flipped},
      {"filters that can't be", written({}, impossible)},
  };
  for (const auto& [what, image] : damages) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(load(image));
    EXPECT_FALSE(ResultFilters.Any());
    EXPECT_EQ(std::string(FileTable[0].Name.View()), "a.txt");
  }
  ResultFilters = {};
  EntryFacts.Clear();
}

TEST(ResultFile, ScannedTreeSortedByTheUserRoundTrips) {
  TTempTree tree;
  const std::string name128(124, 'n');
  for (const char* folder : {"s/a", "s/a/deep/er", "s/b", "s/c"}) {
    tree.File(std::string(folder) + "/same.txt", "one");
    tree.File(std::string(folder) + "/" + name128 + ".txt", "two");
    tree.File(std::string(folder) + "/" + folder[2] + ".only", folder);
  }
  RunScan({tree.FolderPath("s")}, {0, 0, 1});
  ASSERT_EQ(FileTable.size(), 8u);
  SortFiles("Name");
  DeleteFileEntry(3);
  ExpectRoundTrip(tree);
  std::size_t longNames = 0;
  for (const TFileEntry& f : FileTable) longNames += f.Name.View() == name128 + ".txt";
  EXPECT_GE(longNames, 3u);
  EXPECT_EQ(MatchCriteria.SameContent, 1);
}

// ---- what a load accepts and refuses ---------------------------------------

namespace {

// A good file: placeholder, a root, a subfolder; two files.
std::string GoodImage() {
  std::string s;
  Le32(s, 123456789);
  s += std::string("\x01\x01\x00", 3);
  Le32(s, 3);
  s += FolderRecord(0, "") + FolderRecord(0, "/r") + FolderRecord(1, "sub");
  Le32(s, 2);
  s += FileRecord(1, 1, 0, 3, "a") + FileRecord(2, 1, 0, 3, "b");
  return s;
}

constexpr std::size_t kNfAt = 7;
constexpr std::size_t kFolder1 = 11 + 136;  // offset of folder record 1
constexpr std::size_t kFolder2 = 11 + 2 * 136;
constexpr std::size_t kNnAt = 11 + 3 * 136;
constexpr std::size_t kFile0 = kNnAt + 4;
constexpr std::size_t kFile1 = kFile0 + 148;

void Poke32(std::string& s, std::size_t at, std::uint32_t v) {
  std::string b;
  Le32(b, v);
  s.replace(at, 4, b);
}

struct DamageCase {
  const char* what;
  std::function<void(std::string&)> damage;
  const char* text;
};

// Writes a name field (length byte, then the characters) at offset at.
void PokeName(std::string& s, std::size_t at, const std::string& name) {
  s[at] = static_cast<char>(name.size());
  s.replace(at + 1, name.size(), name);
}

// A name field of 128 characters with a greater length, its filler bytes
// set too.
void PokeLongName(std::string& s, std::size_t at, std::uint8_t length) {
  PokeName(s, at, std::string(TNameField::kMaxLength, 'n'));
  s[at] = static_cast<char>(length);
  s.replace(at + 1 + TNameField::kMaxLength, 3, "fff");
}

const char* const kBeyond = "Read beyond end of file.";
const char* const kWrong = "Неверный тип файла";

}  // namespace

TEST(ResultFile, LoadRefusesDamagedFilesAndKeepsTheTables) {
  const DamageCase cases[] = {
      {"empty file", [](std::string& s) { s.clear(); }, kBeyond},
      {"three bytes", [](std::string& s) { s.resize(3); }, kBeyond},
      {"other magic", [](std::string& s) { s[0] = 0x16; }, kWrong},
      {"other magic, short", [](std::string& s) { s = std::string("MZ\x90\x00\x03", 5); }, kWrong},
      {"magic alone", [](std::string& s) { s.resize(4); }, kBeyond},
      {"no folder count", [](std::string& s) { s.resize(9); }, kBeyond},
      {"negative folder count", [](std::string& s) { Poke32(s, kNfAt, 0xFFFFFFFF); }, kBeyond},
      {"huge folder count", [](std::string& s) { Poke32(s, kNfAt, 0x7FFFFFFF); }, kBeyond},
      {"folder count one too many", [](std::string& s) { Poke32(s, kNfAt, 7); }, kBeyond},
      {"negative file count", [](std::string& s) { Poke32(s, kNnAt, 0x80000000); }, kBeyond},
      {"file count one too many", [](std::string& s) { Poke32(s, kNnAt, 3); }, kBeyond},
      {"last byte missing", [](std::string& s) { s.pop_back(); }, kBeyond},
      {"no file count", [](std::string& s) { s.resize(kNnAt + 2); }, kBeyond},
      {"FolderIndex 0", [](std::string& s) { Poke32(s, kFile0, 0); }, kWrong},
      {"FolderIndex Nf", [](std::string& s) { Poke32(s, kFile1, 3); }, kWrong},
      {"FolderIndex negative", [](std::string& s) { Poke32(s, kFile1, 0xFFFFFFFE); }, kWrong},
      {"ParentIndex its own", [](std::string& s) { Poke32(s, kFolder2, 2); }, kWrong},
      {"ParentIndex later", [](std::string& s) { Poke32(s, kFolder1, 2); }, kWrong},
      {"ParentIndex negative", [](std::string& s) { Poke32(s, kFolder1, 0xFFFFFFFF); }, kWrong},
      {"folder name 129", [](std::string& s) { s[kFolder2 + 4] = char(129); }, kWrong},
      {"file name 129", [](std::string& s) { s[kFile1 + 16] = char(129); }, kWrong},
      {"file name 255", [](std::string& s) { s[kFile0 + 16] = char(255); }, kWrong},
      // Lengths past a name whose every character, and every byte after it,
      // could pass for a name: only the length tells them apart.
      {"folder name 129 after 128 characters",
       [](std::string& s) { PokeLongName(s, kFolder2 + 4, 129); }, kWrong},
      {"file name 129 after 128 characters",
       [](std::string& s) { PokeLongName(s, kFile0 + 16, 129); }, kWrong},
      {"last file's name 255 after 128 characters",
       [](std::string& s) { PokeLongName(s, kFile1 + 16, 255); }, kWrong},
      // Names that would lead a path out of its folder or cut it short.
      {"file name ..", [](std::string& s) { PokeName(s, kFile0 + 16, ".."); }, kWrong},
      {"file name .", [](std::string& s) { PokeName(s, kFile1 + 16, "."); }, kWrong},
      // An empty name makes the path its folder's: "C:\\A\\" + "" names the folder.
      {"file name empty", [](std::string& s) { PokeName(s, kFile1 + 16, ""); }, kWrong},
      {"subfolder name empty", [](std::string& s) { PokeName(s, kFolder2 + 4, ""); }, kWrong},
      {"root name empty", [](std::string& s) { PokeName(s, kFolder1 + 4, ""); }, kWrong},
      {"file name with a slash", [](std::string& s) { PokeName(s, kFile0 + 16, "../x"); }, kWrong},
      {"file name with a NUL", [](std::string& s) { PokeName(s, kFile0 + 16, std::string("a\0b", 3)); }, kWrong},
      {"subfolder name ..", [](std::string& s) { PokeName(s, kFolder2 + 4, ".."); }, kWrong},
      {"subfolder name with a slash", [](std::string& s) { PokeName(s, kFolder2 + 4, "a/b"); }, kWrong},
      {"root name with a NUL", [](std::string& s) { PokeName(s, kFolder1 + 4, std::string("/r\0", 3)); }, kWrong},
#ifdef _WIN32
      {"file name with a backslash", [](std::string& s) { PokeName(s, kFile0 + 16, "..\\x"); }, kWrong},
      {"file name with a stream", [](std::string& s) { PokeName(s, kFile0 + 16, "a.txt:s"); }, kWrong},
      {"subfolder name with a backslash", [](std::string& s) { PokeName(s, kFolder2 + 4, "a\\b"); }, kWrong},
#endif
      {"no folders but files", [](std::string& s) {
         s = s.substr(0, 7);
         Le32(s, 0);
         Le32(s, 1);
         s += FileRecord(1, 1, 0, 0, "x");
       }, kWrong},
  };
  TTempTree tree;
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string image = GoodImage();
    c.damage(image);
    const std::string path = tree.File("damaged.svk", image);
    SetSampleTables();
    const std::string before = CurrentImage();
    const TResultFileStatus status = LoadResultFile(Real(path));
    EXPECT_FALSE(status.Ok());
    EXPECT_EQ(status.Text(), c.text);
    EXPECT_EQ(CurrentImage(), before) << "the tables stay as they were";
    // Tables read apart from the process-wide ones stay as they were too.
    TResultTables fromFile, fromBytes;
    fromFile.Files.resize(1);
    fromBytes.Files.resize(1);
    EXPECT_EQ(ReadResultFile(Real(path), fromFile).Text(), c.text);
    EXPECT_EQ(ReadResultBytes(image.data(), image.size(), fromBytes).Text(), c.text);
    EXPECT_EQ(fromFile.Files.size(), 1u);
    EXPECT_EQ(fromBytes.Files.size(), 1u);
  }
}

TEST(ResultFile, LoadAcceptsWhatTheFormatAllows) {
  TTempTree tree;
  {
    SCOPED_TRACE("no folders and no files: empty tables, file count read after the folder count");
    std::string s = GoodImage().substr(0, 7);
    Le32(s, 0);
    Le32(s, 0);
    SetSampleTables();
    ASSERT_TRUE(LoadResultFile(Real(tree.File("empty.svk", s))).Ok());
    EXPECT_TRUE(FolderTable.empty());
    EXPECT_TRUE(FileTable.empty());
    EXPECT_EQ(MatchCriteria.SameContent, 0);
  }
  {
    SCOPED_TRACE("bytes after the last record, meaningless bytes, a Time that is no date");
    std::string s = GoodImage();
    Poke32(s, 11, 0xDEADBEEF);        // placeholder's ParentIndex
    s[11 + 4] = char(200);            // placeholder's name length
    s[kFolder1 + 4 + 1 + 100] = 'z';  // after a name's characters
    s[kFolder1 + 133] = 7;            // filler
    s[kFile0 + 145] = 9;
    Poke32(s, kFile0 + 8, 0xFFFFFFFF);  // month 15, day 31, hour 31
    Poke32(s, kFile1 + 4, 0);           // no group
    s += "trailing";
    ASSERT_TRUE(LoadResultFile(Real(tree.File("odd.svk", s))).Ok());
    ASSERT_EQ(FolderTable.size(), 3u);
    ASSERT_EQ(FileTable.size(), 2u);
    EXPECT_EQ(FolderTable[0].ParentIndex, 0);
    EXPECT_EQ(FolderTable[0].Name.Length, 0);
    EXPECT_EQ(FileTable[0].Time, -1);
    EXPECT_EQ(FileTable[1].Group, 0u);
    EXPECT_EQ(BuildFolderPath(2), Join({"/r", "sub"}));
    // Saved again: the meaningless bytes are gone, all else is as read.
    const std::string again = tree.Path("again.svk");
    ASSERT_TRUE(SaveResultFile(Real(again)).Ok());
    std::string clean = GoodImage();
    Poke32(clean, kFile0 + 8, 0xFFFFFFFF);
    Poke32(clean, kFile1 + 4, 0);
    EXPECT_EQ(ReadAll(again), clean);
  }
}

// A folder chain whose deepest path is as long as a path can be loads; one
// folder deeper is refused, as no disk holds it.
TEST(ResultFile, FolderChainsNoLongerThanAPathCanBe) {
  for (const bool deeper : {false, true}) {
    SCOPED_TRACE(deeper ? "one folder deeper" : "the longest path");
    std::vector<TFolderEntry> folders(2);
    folders[1].Name.Assign("C:");  // path "C:\", then each folder 2 characters more
    std::size_t length = 3;
    while (length + 2 <= platform::kMaxPathLength) {
      TFolderEntry f;
      f.ParentIndex = static_cast<std::int32_t>(folders.size() - 1);
      f.Name.Assign("d");
      folders.push_back(f);
      length += 2;
    }
    if (deeper) {
      TFolderEntry f;
      f.ParentIndex = static_cast<std::int32_t>(folders.size() - 1);
      f.Name.Assign("d");
      folders.push_back(f);
    }
    TFileEntry file;
    file.FolderIndex = static_cast<std::int32_t>(folders.size() - 1);
    file.Name.Assign("f");
    const std::string image = Image(TMatchCriteria{}, folders, {file});
    TResultTables t;
    const TResultFileStatus status = ReadResultBytes(image.data(), image.size(), t);
    EXPECT_EQ(status.Text(), deeper ? kWrong : "");
    EXPECT_EQ(t.Folders.size(), deeper ? 0u : folders.size());
  }
}

// Random damage to a good file never gives tables that break the rules
// every later use relies on.
TEST(ResultFile, RandomDamageNeverGivesUnsoundTables) {
  std::mt19937 random(12345);
  const std::string good = GoodImage();
  int loaded = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string s = good;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % s.size();
      s[at] = static_cast<char>(random() % 4 == 0 ? random() % 256 : s[at] ^ (1 << (random() % 8)));
    }
    if (random() % 8 == 0) s.resize(random() % s.size());
    TResultTables t;
    if (!ReadResultBytes(s.data(), s.size(), t).Ok()) continue;
    ++loaded;
    for (std::size_t i = 1; i < t.Folders.size(); ++i) {
      ASSERT_GE(t.Folders[i].ParentIndex, 0);
      ASSERT_LT(static_cast<std::size_t>(t.Folders[i].ParentIndex), i);
      ASSERT_LE(t.Folders[i].Name.Length, 128);
    }
    for (const TFileEntry& f : t.Files) {
      ASSERT_GE(f.FolderIndex, 1);
      ASSERT_LT(static_cast<std::size_t>(f.FolderIndex), t.Folders.size());
      ASSERT_LE(f.Name.Length, 128);
    }
  }
  EXPECT_GT(loaded, 0);
}

// ---- input/output failures --------------------------------------------------

namespace {
// Makes a file read-only; false when the system lets this process write it
// all the same (a superuser, or Wine run by one).
bool MakeReadOnly(const std::string& path) {
#ifdef _WIN32
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
#else
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
#endif
  return !std::ofstream(std::filesystem::path(path), std::ios::binary | std::ios::app);
}
}  // namespace

TEST(ResultFile, FailuresGiveTheTextsOfTheirCodes) {
  TTempTree tree;
  SetSampleTables();
  const std::string good = tree.Path("good.svk");
  ASSERT_TRUE(SaveResultFile(Real(good)).Ok());
  const std::string missingFolder = tree.Path("nowhere/x.svk");
  const std::string longName = tree.Path(std::string(300, 'L') + ".svk");
  const std::string folder = tree.MakeFolder("folder");

  struct Case {
    const char* what;
    bool save;
    std::string path;
    const char* text;
  };
  std::vector<Case> cases = {
      {"load: no such file", false, tree.Path("missing.svk"), "File not found."},
      {"load: no such folder", false, missingFolder, "Invalid filename."},
      {"save: no such folder", true, missingFolder, "Invalid filename."},
      {"load: name too long", false, longName, "Invalid filename."},
      {"save: name too long", true, longName, "Invalid filename."},
      {"load: a folder", false, folder, "File access denied."},
      {"save: over a folder", true, folder.substr(0, folder.size() - 1), "File access denied."},
#ifdef _WIN32
      {"load: a name Windows can't hold", false, tree.Path("a?b.svk"), "Invalid filename."},
      {"save: a name Windows can't hold", true, tree.Path("a|b.svk"), "Invalid filename."},
#endif
  };
  const std::string readOnly = tree.File("readonly.svk", ReadAll(good));
  if (MakeReadOnly(readOnly))
    cases.push_back({"load: read-only file", false, readOnly, "File access denied."});
#ifndef _WIN32
  if (access(readOnly.c_str(), W_OK) != 0)
#endif
    cases.push_back({"save: over a read-only file", true, readOnly, "File access denied."});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetSampleTables();
    const std::string before = CurrentImage();
    const TResultFileStatus status = c.save ? SaveResultFile(Real(c.path)) : LoadResultFile(Real(c.path));
    EXPECT_EQ(status.Kind, TResultFileStatus::TKind::IoError);
    EXPECT_EQ(status.Text(), c.text);
    EXPECT_EQ(CurrentImage(), before);
  }
  // Only the two files made above are left, no temporary one.
  const std::size_t files = FilesIn(tree.Root());
  EXPECT_EQ(files, 2u);
  EXPECT_EQ(ReadAll(readOnly), ReadAll(good));
}

TEST(ResultFile, EveryCodeHasItsText) {
  const std::pair<int, const char*> texts[] = {
      {2, "File not found."},     {3, "Invalid filename."},        {4, "Too many open files."},
      {5, "File access denied."}, {100, "Read beyond end of file."}, {101, "Disk full."},
      {32, "I/O error 32."},      {27, "I/O error 27."},
  };
  for (const auto& [code, text] : texts) EXPECT_EQ(IoErrorText(code), text);
  EXPECT_EQ(TResultFileStatus::WrongType().Text(), "Неверный тип файла");
  EXPECT_EQ(TResultFileStatus{}.Text(), "");
}

#ifndef _WIN32
// The system's error numbers shown with the texts the Windows build shows
// for the same failure; a number that is not mapped must not pass for one
// of the codes that have texts of their own (EIO is 5, ENETDOWN 100).
TEST(ResultFile, SystemErrorNumbersGiveTheirOwnTexts) {
  const std::pair<int, const char*> texts[] = {
      {ENOENT, "File not found."},     {ENOTDIR, "Invalid filename."},
      {EMFILE, "Too many open files."}, {EACCES, "File access denied."},
      {ENOSPC, "Disk full."},          {EIO, "I/O error 1117."},
      {ENETDOWN, "I/O error 59."},     {ENETUNREACH, "I/O error 59."},
      {EBUSY, "I/O error 16."},
  };
  for (const auto& [error, text] : texts) {
    EXPECT_EQ(IoErrorText(platform::IoCodeOfErrno(error)), text) << std::strerror(error);
  }
}
#endif

#ifdef _WIN32

TEST(ResultFile, LoadSharesTheFileAndALockedFileIsError32) {
  TTempTree tree;
  SetSampleTables();
  const std::string path = tree.Path("shared.svk");
  ASSERT_TRUE(SaveResultFile(Real(path)).Ok());
  const std::string expected = CurrentImage();
  {
    // Another program has it open for reading and writing, sharing both.
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    FileTable.clear();
    EXPECT_TRUE(LoadResultFile(Real(path)).Ok());
    EXPECT_EQ(CurrentImage(), expected);
    CloseHandle(other);
  }
  {
    // Another program reads it and lets nobody write: the load can't open
    // it for writing.
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(LoadResultFile(Real(path)).Text(), "I/O error 32.");
    // Nor can a save replace it, and the file stays as it was.
    SetSampleTables();
    FileTable.pop_back();
    const TResultFileStatus saved = SaveResultFile(Real(path));
    EXPECT_FALSE(saved.Ok());
    CloseHandle(other);
    EXPECT_EQ(ReadAll(path), expected);
  }
  const std::size_t files = FilesIn(tree.Root());
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

#else

namespace {
// Lowers one resource limit for the life of the object.
class LimitFor {
 public:
  LimitFor(int resource, rlim_t limit) : resource_(resource) {
    getrlimit(resource_, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    setrlimit(resource_, &lowered);
  }
  ~LimitFor() { setrlimit(resource_, &saved_); }

 private:
  int resource_;
  rlimit saved_{};
};
}  // namespace

TEST(ResultFile, SaveThatFailsWhileWritingKeepsTheOldFile) {
  TTempTree tree;
  SetSampleTables();
  const std::string path = tree.Path("kept.svk");
  ASSERT_TRUE(SaveResultFile(Real(path)).Ok());
  const std::string old = ReadAll(path);
  for (int i = 0; i < 40; ++i) FileTable.push_back(FileEntry(1, 3, 0, 1, "more"));
  TResultFileStatus status;
  {
    // Files may grow to 4 KiB only: the write fails part-way.
    std::signal(SIGXFSZ, SIG_IGN);
    LimitFor limit(RLIMIT_FSIZE, 4096);
    status = SaveResultFile(Real(path));
  }
  EXPECT_EQ(status.Text(), "I/O error " + std::to_string(EFBIG) + ".");
  EXPECT_EQ(ReadAll(path), old);
  const std::size_t files = FilesIn(tree.Root());
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

TEST(ResultFile, TooManyOpenFiles) {
  TTempTree tree;
  SetSampleTables();
  const std::string path = tree.Path("r.svk");
  ASSERT_TRUE(SaveResultFile(Real(path)).Ok());
  const int next = dup(0);
  close(next);
  TResultFileStatus loaded, saved;
  {
    LimitFor limit(RLIMIT_NOFILE, static_cast<rlim_t>(next));
    loaded = LoadResultFile(Real(path));
    saved = SaveResultFile(Real(path));
  }
  EXPECT_EQ(loaded.Text(), "Too many open files.");
  EXPECT_EQ(saved.Text(), "Too many open files.");
}

#endif
