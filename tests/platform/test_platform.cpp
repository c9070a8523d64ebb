// The platform services, on the real file system of each build.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "platform/DosTime.h"
#include "platform/Platform.h"
#include "platform/Thread.h"
#include "tests/support/TempTree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace platform;

namespace {

std::map<std::string, DirEntry> List(const std::string& folder) {
  std::map<std::string, DirEntry> entries;
  DirectoryListing listing;
  if (!listing.Open(Real(folder))) return entries;
  DirEntry e;
  while (listing.Next(e)) entries[e.Name] = e;
  return entries;
}

constexpr std::int64_t kDay = 86400 * kTicksPerSecond;
// 1980-01-01 00:00 in ticks since 1601.
constexpr FileTime k1980 = 119600064000000000LL;

std::int32_t Dos(int y, int mo, int d, int h, int mi, int s) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>((y - 1980) << 9 | mo << 5 | d) << 16 |
                                   (h << 11 | mi << 5 | s / 2));
}

}  // namespace

TEST(DirectoryListing, ListsEveryEntryWithItsKindSizeAndTime) {
  TTempTree tree;
  tree.File("small.txt", "12345");
  tree.File(".hidden", "x");
  tree.File("empty", "");
  tree.MakeFolder("sub");
  tree.MakeFolder(".hiddendir");
#ifdef _WIN32
  SetFileAttributesA(tree.Path(".hidden").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
#endif
  auto entries = List(tree.Root());
  for (const char* name : {".", "..", "small.txt", ".hidden", "empty", "sub", ".hiddendir"})
    EXPECT_TRUE(entries.count(name)) << name;
  EXPECT_EQ(entries.size(), 7u);
  EXPECT_TRUE(entries["sub"].IsDirectory);
  EXPECT_TRUE(entries[".hiddendir"].IsDirectory);
  EXPECT_FALSE(entries["small.txt"].IsDirectory);
  EXPECT_EQ(entries["small.txt"].SizeLow, 5u);
  EXPECT_EQ(entries["empty"].SizeLow, 0u);
  // Written just now: within a day of the clock.
  const auto now = std::chrono::system_clock::now();
  const std::int64_t nowTicks =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() *
          kTicksPerSecond + 116444736000000000LL;
  EXPECT_LT(std::llabs(entries["small.txt"].LastWrite - nowTicks), kDay);
}

TEST(DirectoryListing, FolderThatCantBeListedGivesNothing) {
  TTempTree tree;
  tree.File("file", "x");
  DirectoryListing listing;
  EXPECT_FALSE(listing.Open(Real(tree.Path("missing") + kPathSeparator)));
  DirEntry e;
  EXPECT_FALSE(listing.Next(e));
  // A file is no folder.
  EXPECT_TRUE(List(tree.Path("file") + kPathSeparator).empty());
}

TEST(DirectoryListing, SizeIsTheLow32BitsOfLargeFiles) {
  TTempTree tree;
  tree.SparseFile("four", 4ull << 30);
  tree.SparseFile("more", (4ull << 30) + 7);
  tree.SparseFile("two", 2ull << 30);
  auto entries = List(tree.Root());
  EXPECT_EQ(entries["four"].SizeLow, 0u);
  EXPECT_EQ(entries["more"].SizeLow, 7u);
  EXPECT_EQ(entries["two"].SizeLow, 0x80000000u);
}

TEST(DosTime, PacksAndClampsLocalMoments) {
  struct Case {
    FileTime local;
    std::int32_t dos;
  } cases[] = {
      {k1980, Dos(1980, 1, 1, 0, 0, 0)},
      {k1980 - 1, Dos(1980, 1, 1, 0, 0, 0)},  // before the range: its first moment
      {0, Dos(1980, 1, 1, 0, 0, 0)},
      {k1980 + kTicksPerSecond * 3 + 5, Dos(1980, 1, 1, 0, 0, 2)},  // odd seconds round down
      // 2005-01-01 00:00:00 is 9132 days after 1980-01-01.
      {k1980 + 9132 * kDay, Dos(2005, 1, 1, 0, 0, 0)},
      {k1980 + 9132 * kDay + (13 * 3600 + 45 * 60 + 59) * kTicksPerSecond, Dos(2005, 1, 1, 13, 45, 58)},
      // 2000-02-29 (a leap day) is 7364 days after 1980-01-01.
      {k1980 + 7364 * kDay + kTicksPerSecond * 3600 * 23, Dos(2000, 2, 29, 23, 0, 0)},
      // 2107-12-31 23:59:59 and anything later: the last moment the format holds.
      {k1980 + 46752 * kDay + 86399 * kTicksPerSecond, Dos(2107, 12, 31, 23, 59, 58)},
      {k1980 + 46753 * kDay, Dos(2107, 12, 31, 23, 59, 58)},
      {INT64_MAX, Dos(2107, 12, 31, 23, 59, 58)},
  };
  for (const Case& c : cases) EXPECT_EQ(PackDosDateTime(c.local), c.dos) << c.local;
  EXPECT_EQ(ToLocalDosDateTime(INT64_MAX), Dos(2107, 12, 31, 23, 59, 58));
  EXPECT_EQ(ToLocalDosDateTime(-5), Dos(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(ToLocalDosDateTime(0), Dos(1980, 1, 1, 0, 0, 0));
}

#ifdef _WIN32
TEST(Environment, TestsRunWithTheRussianAnsiCodePage) {
  // tools/wine-run.sh sets LC_ALL=ru_RU.UTF-8; every name test relies on it.
  EXPECT_EQ(GetACP(), 1251u);
}

TEST(DosTime, AgreesWithTheSystemsConversion) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::int64_t> moments(k1980 + kDay, k1980 + 46000 * kDay);
  for (int i = 0; i < 2000; ++i) {
    const FileTime t = moments(random);
    FILETIME utc{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}, local;
    WORD date = 0, time = 0;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    ASSERT_TRUE(FileTimeToDosDateTime(&local, &date, &time));
    EXPECT_EQ(ToLocalDosDateTime(t), static_cast<std::int32_t>(date << 16 | time)) << t;
  }
}
#endif

namespace {
// Names in the build's 8-bit encoding: code page 1251 on Windows, UTF-8 on
// Linux.
#ifdef _WIN32
const char* kUpperCyr = "\xD4\xC0\xC9\xCB.TXT";  // ФАЙЛ.TXT
const char* kLowerCyr = "\xF4\xE0\xE9\xEB.txt";  // файл.txt
const char* kOtherCyr = "\xF4\xE0\xE9\xEB\xFB.txt";  // файлы.txt
#else
const char* kUpperCyr = "ФАЙЛ.TXT";
const char* kLowerCyr = "файл.txt";
const char* kOtherCyr = "файлы.txt";
#endif
int Sign(int v) { return (v > 0) - (v < 0); }
}  // namespace

TEST(Names, CompareIgnoresCaseAndKeysAgreeWithIt) {
  EXPECT_EQ(CompareTextIgnoreCase("A.TXT", "a.txt"), 0);
  EXPECT_EQ(CompareTextIgnoreCase("Report.TXT", "report.txt"), 0);
  EXPECT_EQ(CompareTextIgnoreCase(kUpperCyr, kLowerCyr), 0);
  EXPECT_LT(CompareTextIgnoreCase("a.txt", "b.txt"), 0);
  EXPECT_GT(CompareTextIgnoreCase("b", "A"), 0);
  EXPECT_LT(CompareTextIgnoreCase("ab", "abc"), 0);
  EXPECT_NE(CompareTextIgnoreCase(kLowerCyr, kOtherCyr), 0);

  const std::vector<std::string> names = {
      "", "a", "A", "ab", "AB", "abc", "b", "B.txt", "b.TXT", "a-b", "ab-", "a'b", "a b",
      "a_b", "a.b", "a1", "a10", "a2", "A2", "Z", "z", "~x", "0", "9", "x.y.z", "dup (1).jpg",
      "DUP (1).JPG", "dup(1).jpg", kUpperCyr, kLowerCyr, kOtherCyr, "e\xe9", "E\xc9"};
  for (const auto& a : names) {
    for (const auto& b : names) {
      const int byCompare = Sign(CompareTextIgnoreCase(a, b));
      const int byKey = Sign(IgnoreCaseKey(a).compare(IgnoreCaseKey(b)));
      EXPECT_EQ(byCompare, byKey) << "'" << a << "' vs '" << b << "'";
    }
  }
}

TEST(DirectoryListing, CyrillicNamesComeBackAsTheyWereWritten) {
  TTempTree tree;
  const std::string path = tree.File(kLowerCyr, "data");
  auto entries = List(tree.Root());
  ASSERT_TRUE(entries.count(kLowerCyr));
  EXPECT_EQ(entries[kLowerCyr].SizeLow, 4u);
  ReadOnlyFile file;
  EXPECT_TRUE(file.Open(Real(path)));
  EXPECT_TRUE(FileExists(Real(path)));
}

TEST(FolderIdentity, SameForEveryWayToTheSameFolder) {
  TTempTree tree;
  tree.MakeFolder("Data/sub");
  tree.File("Data/file", "x");
#ifdef _WIN32
  const std::string other = tree.Root() + "DATA\\";  // another letter case
#else
  ASSERT_EQ(symlink(tree.Path("Data").c_str(), tree.Path("link").c_str()), 0);
  const std::string other = tree.Path("link") + "/";
#endif
  FileIdentity data, again, sub, root;
  ASSERT_TRUE(FolderIdentityAt(Real(tree.MakeFolder("Data")), data));
  ASSERT_TRUE(FolderIdentityAt(Real(other), again));
  ASSERT_TRUE(FolderIdentityAt(Real(tree.MakeFolder("Data/sub")), sub));
  ASSERT_TRUE(FolderIdentityAt(Real(tree.Root()), root));
  EXPECT_EQ(data, again);
  EXPECT_FALSE(data == sub);
  EXPECT_FALSE(data == root);
  FileIdentity none;
  EXPECT_FALSE(FolderIdentityAt(Real(tree.Path("Data/file")), none));  // a file is no folder
  EXPECT_FALSE(FolderIdentityAt(Real(tree.Path("missing") + kPathSeparator), none));
}

// The listing's identity of an entry, the identity of the file at its path
// and of the open file agree; hard links share one, other files don't.
TEST(FileIdentity, ListingPathAndOpenFileAgree) {
  TTempTree tree;
  tree.File("a.txt", "a");
  tree.File("b.txt", "a");
#ifdef _WIN32
  ASSERT_TRUE(CreateHardLinkA(tree.Path("h.txt").c_str(), tree.Path("a.txt").c_str(), nullptr));
#else
  ASSERT_EQ(link(tree.Path("a.txt").c_str(), tree.Path("h.txt").c_str()), 0);
#endif
  auto entries = List(tree.Root());
  FileIdentity a, b, h;
  ASSERT_TRUE(FileIdentityAt(Real(tree.Path("a.txt")), a));
  ASSERT_TRUE(FileIdentityAt(Real(tree.Path("b.txt")), b));
  ASSERT_TRUE(FileIdentityAt(Real(tree.Path("h.txt")), h));
  EXPECT_TRUE(a.Known());
  EXPECT_EQ(entries["a.txt"].Identity, a);
  EXPECT_EQ(entries["h.txt"].Identity, a);
  EXPECT_EQ(entries["b.txt"].Identity, b);
  EXPECT_FALSE(a == b);
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(Real(tree.Path("h.txt"))));
  EXPECT_TRUE(file.IsFile(a));
  EXPECT_FALSE(file.IsFile(b));
  EXPECT_TRUE(file.IsFile(FileIdentity{}));  // nothing known: nothing to refuse
  FileIdentity none;
  EXPECT_FALSE(FileIdentityAt(Real(tree.MakeFolder("sub")), none));  // a folder is no file
  EXPECT_FALSE(FileIdentityAt(Real(tree.Path("missing")), none));
  EXPECT_NE(PathKey(tree.Path("a.txt")), PathKey(tree.Path("b.txt")));
#ifdef _WIN32
  EXPECT_EQ(PathKey(tree.Path("a.txt")), PathKey(tree.Path("A.TXT")));
  EXPECT_EQ(PathKey("C:\\\xC4\xE0\xED\xED\xFB\xE5"), PathKey("c:\\\xE4\xE0\xED\xED\xFB\xE5"));  // Данные, данные
  EXPECT_FALSE(FileIdentityAt(Real(tree.Root() + "?.txt"), none));  // never a pattern
#endif
}

#ifdef _WIN32
// Names the code page holds only with a look-alike or a "?" are no names of
// ours; paths that can't be held are offered in their short form.
TEST(ExactNames, ConversionAndHoldablePaths) {
  const std::pair<const wchar_t*, const char*> names[] = {
      {L"Cafe.txt", "Cafe.txt"},
      {L"\u0414\u0430\u043d\u043d\u044b\u0435", "\xC4\xE0\xED\xED\xFB\xE5"},  // Данные: in 1251
      {L"Caf\u00e9.txt", nullptr},   // é: best fit would give "Cafe.txt"
      {L"\u0142.txt", nullptr},      // ł
      {L"\u6f22\u5b57", nullptr},   // 漢字
      {L"\U0001F600", nullptr},      // an emoji
      {L"", ""},
  };
  for (const auto& [wide, ansi] : names) {
    std::string got = "untouched";
    EXPECT_EQ(ToAnsiExact(wide, got), ansi != nullptr) << ansi;
    if (ansi != nullptr) {
      EXPECT_EQ(got, ansi);
      std::wstring back;
      EXPECT_TRUE(FromAnsi(got, back));
      EXPECT_EQ(back, wide);
    } else {
      // What can't be held reads with "?" where letters are missing, which
      // names no file; never a look-alike.
      EXPECT_NE(got.find('?'), std::string::npos) << got;
    }
  }
  {
    std::string got;
    EXPECT_FALSE(ToAnsiExact(L"Caf\u00e9.txt", got));
    EXPECT_EQ(got, "Caf?.txt");
    EXPECT_FALSE(ToAnsiExact(L"\u0414\u0142", got));  // Дł: the letter held, the other not
    EXPECT_EQ(got, "\xC4?");
  }

  TTempTree tree;
  const std::wstring root = std::filesystem::path(tree.Root()).wstring();
  ASSERT_TRUE(CreateDirectoryW((root + L"Caf\u00e9").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((root + L"plain").c_str(), nullptr));
  const auto held = [](const std::wstring& folder) { return StorableFolderPath(RealPath{ToUtf8(folder)}); };
  const std::string plain = held(root + L"plain");
  EXPECT_EQ(plain, tree.Root() + "plain");
  const std::string cafe = held(root + L"Caf\u00e9");
  ASSERT_FALSE(cafe.empty());
  EXPECT_EQ(cafe.substr(0, tree.Root().size()), tree.Root());  // the long names kept
  EXPECT_NE(cafe, tree.Root() + "Cafe");
  EXPECT_EQ(GetFileAttributesA(cafe.c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  FileIdentity viaShort, viaWide;
  ASSERT_TRUE(FolderIdentityAt(Real(cafe + "\\"), viaShort));
  const HANDLE h = CreateFileW((root + L"Caf\u00e9").c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(h, &info));
  CloseHandle(h);
  EXPECT_EQ(viaShort.Index, static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow);

  // A path of more than 128 characters: its short form where that fits.
  std::wstring deep = root;
  while (deep.size() <= 150) {
    deep += std::wstring(30, L'd') + L"\\";
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  }
  const std::string shortened = held(deep);
  ASSERT_FALSE(shortened.empty());
  EXPECT_LE(shortened.size() - 1, 128u);
  // Past the classic limit too, while the short form fits.
  while (deep.size() <= 300) {
    deep += std::wstring(30, L'e') + L"\\";
    ASSERT_TRUE(CreateDirectoryW(SystemPath(RealPath{ToUtf8(deep)}).c_str(), nullptr));
  }
  const std::string deeper = held(deep);
  if (deeper.empty()) {
    std::printf("note: no short form of 128 characters for a folder of %zu\n", deep.size());
  } else {
    EXPECT_LE(deeper.size() - 1, 128u);
    FileIdentity viaHeld, viaLong;
    ASSERT_TRUE(FolderIdentityAt(Real(deeper + "\\"), viaHeld));
    ASSERT_TRUE(FolderIdentityAt(RealPath{ToUtf8(deep)}, viaLong));
    EXPECT_EQ(viaHeld, viaLong);
  }
  EXPECT_EQ(held(root + L"missing"), "");
  EXPECT_EQ(held(L""), "");
}
#endif

#ifdef _WIN32
// Paths over the classic limit, and names that Windows's path parsing would
// rewrite, go to the system in their \\?\ form; the rest as they are.
TEST(LongPaths, SystemFormOnlyWhereThePathNeedsIt) {
  const std::wstring long300 = L"C:\\" + std::wstring(296, L'x');
  const struct {
    std::wstring given, expected;
  } cases[] = {
      {L"C:\\a\\b.txt", L"C:\\a\\b.txt"},
      {long300, L"\\\\?\\" + long300},
      {L"C:/" + std::wstring(296, L'x'), L"\\\\?\\" + long300},
      {L"\\\\srv\\share\\" + std::wstring(290, L'y'), L"\\\\?\\UNC\\srv\\share\\" + std::wstring(290, L'y')},
      {L"C:\\a\\name.", L"\\\\?\\C:\\a\\name."},     // a final dot: "name" otherwise
      {L"C:\\a\\CON\\b.txt", L"\\\\?\\C:\\a\\CON\\b.txt"},  // a device otherwise
      {L"a\\" + std::wstring(296, L'x'), L"a\\" + std::wstring(296, L'x')},  // relative: as given
      {L"C:\\a\\..\\" + std::wstring(296, L'x'), L"C:\\a\\..\\" + std::wstring(296, L'x')},
      {L"\\\\?\\C:\\a", L"\\\\?\\C:\\a"},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemPath(RealPath{ToUtf8(c.given)}), c.expected) << ToUtf8(c.given);
}

// A file at the end of a path of 600 characters is found, read and checked
// by the program's own calls, and the shell gets a form it takes.
TEST(LongPaths, FilesAtAnyDepthAreListedReadAndHandedOver) {
  TTempTree tree;
  std::wstring folder = std::filesystem::path(tree.Root()).wstring();
  while (folder.size() < 600) {
    folder += std::wstring(30, L'd') + L"\\";
    ASSERT_TRUE(CreateDirectoryW(SystemPath(RealPath{ToUtf8(folder)}).c_str(), nullptr));
  }
  const std::wstring file = folder + L"\u5831\u544a.txt";  // 報告.txt
  const HANDLE h = CreateFileW(SystemPath(RealPath{ToUtf8(file)}).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  ASSERT_TRUE(::WriteFile(h, "deep", 4, &put, nullptr));
  CloseHandle(h);

  const RealPath real{ToUtf8(file)}, realFolder{ToUtf8(folder)};
  EXPECT_TRUE(FileExists(real));
  FileFacts facts;
  ASSERT_TRUE(GetFileFacts(real, facts));
  EXPECT_EQ(facts.Size, 4u);
  FileIdentity folderId;
  EXPECT_TRUE(FolderIdentityAt(realFolder, folderId));
  DirectoryListing listing;
  ASSERT_TRUE(listing.Open(realFolder));
  DirEntry entry;
  bool listed = false;
  while (listing.Next(entry)) listed = listed || entry.RealName == ToUtf8(L"\u5831\u544a.txt");
  EXPECT_TRUE(listed);
  ReadOnlyFile read;
  ASSERT_TRUE(read.Open(real));
  char bytes[4];
  ASSERT_TRUE(read.ReadExact(bytes, 4));
  EXPECT_EQ(std::string(bytes, 4), "deep");
  EXPECT_TRUE(read.IsFile(facts.Identity));

  // The shell's form: short, and naming the same file; the path as it is
  // where it is short.
  const std::wstring shell = ShellPath(real);
  if (shell.empty()) {
    std::printf("note: the volume gives no short form; the shell can't be handed the file\n");
  } else {
    EXPECT_LT(shell.size(), kShellPathLimit);
    FileFacts again;
    ASSERT_TRUE(GetFileFacts(RealPath{ToUtf8(shell)}, again));
    EXPECT_EQ(again.Identity, facts.Identity);
  }
  const std::string nearby = tree.File("near.txt", "n");
  std::wstring nearbyWide;
  ASSERT_TRUE(FromAnsi(nearby, nearbyWide));
  EXPECT_EQ(ShellPath(RealPath{ToUtf8(nearbyWide)}), nearbyWide);
  EXPECT_EQ(ShellPath(RealPath{ToUtf8(nearbyWide) + "."}), L"");  // Windows would take nearby.txt
}
#endif

TEST(ReadOnlyFile, ReadsExactlyWhileOthersWrite) {
  TTempTree tree;
  const std::string path = tree.File("data.bin", "0123456789");
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(Real(path)));
  EXPECT_EQ(file.Length(), 10);
  char buf[8] = {};
  ASSERT_TRUE(file.ReadExact(buf, 4));
  EXPECT_EQ(std::string(buf, 4), "0123");
  ASSERT_TRUE(file.Seek(8));
  EXPECT_FALSE(file.ReadExact(buf, 4));  // only two bytes left: a short read fails
  // A read at an offset: what is there, short at the end, nothing past it.
  EXPECT_EQ(file.ReadAt(2, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "234");
  EXPECT_EQ(file.ReadAt(7, buf, 8), 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(file.ReadAt(10, buf, 8), 0);
  EXPECT_EQ(file.ReadAt(20, buf, 8), 0);
  file.Close();
  EXPECT_FALSE(file.IsOpen());

#ifdef _WIN32
  // Another program holding it open for writing doesn't keep us out.
  HANDLE writer = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(file.Open(Real(path)));
  file.Close();
  CloseHandle(writer);
  // One that shares nothing does.
  HANDLE locker = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locker, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(file.Open(Real(path)));
  CloseHandle(locker);
#endif
  EXPECT_FALSE(file.Open(Real(tree.Path("missing"))));
  EXPECT_FALSE(file.Open(Real(tree.MakeFolder("dir"))));
  EXPECT_FALSE(file.IsOpen());
}

// What tells an open file is still the one listed, as it was: its exact
// times and length asked of the open file (the change time moves with a
// write whatever the last write time is set back to), and its path asked
// for the file it names (another file renamed over it, or it renamed away).
TEST(ReadOnlyFile, TellsAChangeEvenWithItsTimePutBackAndAPathThatNamesAnother) {
  enum TChange { kNone, kRewrittenTimePutBack, kReplacedByRename, kRenamedAway };
  const struct {
    const char* what;
    TChange change;
    int stillIs;  // -1: either (an unlinked file's change time may move or not)
    bool stillAt;
  } cases[] = {
      {"unchanged", kNone, 1, true},
      {"rewritten in place, its time put back", kRewrittenTimePutBack, 0, true},
      {"another file renamed over it", kReplacedByRename, -1, false},
      {"renamed away", kRenamedAway, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTempTree tree;
    const std::string path = tree.File("data.bin", "0123456789");
    const auto written = std::filesystem::last_write_time(path) - std::chrono::hours(1);
    std::filesystem::last_write_time(path, written);
    ReadOnlyFile file;
    ASSERT_TRUE(file.Open(Real(path)));
    FileStamp stamp;
    ASSERT_TRUE(file.Stamp(stamp));
    EXPECT_TRUE(stamp.Known());
    FileFacts facts;
    ASSERT_TRUE(GetFileFacts(Real(path), facts));
    EXPECT_EQ(facts.Stamp, stamp);
    // The change time has whatever grain the file system keeps: past it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool changed = true;
    if (c.change == kRewrittenTimePutBack) {
      tree.File("data.bin", "0123456780");
      std::filesystem::last_write_time(path, written);
    }
    std::error_code error;
    if (c.change == kReplacedByRename) {
      const std::string other = tree.File("other.bin", "0123456789");
      std::filesystem::last_write_time(other, written);
      std::filesystem::rename(other, path, error);
    }
    if (c.change == kRenamedAway) std::filesystem::rename(path, tree.Path("away.bin"), error);
#ifdef _WIN32
    // Windows keeps a file open without leave to delete it where it is
    // (Wine's own programs too; the host's can move it).
    if (error) changed = false;
#else
    ASSERT_FALSE(error) << error.message();
#endif
    if (changed) {
      if (c.stillIs >= 0) {
        EXPECT_EQ(file.StillIs(10, stamp), c.stillIs == 1);
      }
      EXPECT_EQ(file.StillAt(Real(path)), c.stillAt);
    } else {
      EXPECT_TRUE(file.StillIs(10, stamp) && file.StillAt(Real(path)));
    }
    EXPECT_FALSE(file.StillIs(11, stamp));
  }
}

TEST(ReadOnlyFile, LengthIsTheReal64BitLength) {
  TTempTree tree;
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(Real(tree.SparseFile("big", (4ull << 30) + 3))));
  EXPECT_EQ(file.Length(), static_cast<std::int64_t>((4ull << 30) + 3));
  ASSERT_TRUE(file.Seek(static_cast<std::int64_t>(4ull << 30)));
  char buf[4];
  EXPECT_TRUE(file.ReadExact(buf, 3));
  EXPECT_EQ(file.ReadAt(static_cast<std::int64_t>((4ull << 30) + 1), buf, 4), 2);
}

TEST(FileExists, OnlyForFilesAndNeverByWildcard) {
  TTempTree tree;
  tree.File("file.txt", "x");
  tree.MakeFolder("folder");
  struct Case {
    std::string path;
    bool exists;
  } cases[] = {
      {tree.Path("file.txt"), true},
      {tree.Path("folder"), false},
      {tree.MakeFolder("folder"), false},
      {tree.Path("missing.txt"), false},
      {tree.Path("f?le.txt"), false},
      {tree.Path("*.txt"), false},
      {tree.Path("*"), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(Real(c.path)), c.exists) << c.path;
}

namespace {
class CountingThread : public TThread {
 public:
  std::atomic<int> runs{0};
  ~CountingThread() override { WaitFor(); }

 protected:
  void Execute() override { ++runs; }
};
}  // namespace

TEST(Thread, RunsExecuteOnceAndCanBeWaitedFor) {
  CountingThread thread;
  EXPECT_FALSE(thread.Finished());
  thread.Start();
  thread.WaitFor();
  EXPECT_TRUE(thread.Finished());
  EXPECT_EQ(thread.runs.load(), 1);
  thread.WaitFor();  // waiting again is harmless
}
