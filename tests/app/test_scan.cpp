// The console scanner: its options, its folder list, its output formats and
// reports on a small tree, in-process; and the built program in a few runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "app/scan/Console.h"
#include "app/scan/Options.h"
#include "app/scan/Output.h"
#include "app/scan/Reports.h"
#include "app/scan/Scanner.h"
#include "platform/FileIo.h"
#include "platform/Platform.h"
#include "engine/ContentCache.h"
#include "engine/ReadPlan.h"
#include "engine/Scan.h"
#include "engine/TableEdit.h"
#include "engine/Verdicts.h"
#include "platform/Links.h"
#include "resultfile/ResultFile.h"
#include "tests/resultfile/ResultImage.h"
#include "tests/support/NamedFiles.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/ScopedSeam.h"
#include "tests/support/TempTree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#endif

namespace {

// ---- helpers ----------------------------------------------------------------

#ifdef _WIN32
// An existing folder's short form (8-bit), its final backslash kept.
std::string ShortForm(const std::string& folder) {
  char shortPath[4096] = {};
  const DWORD got = GetShortPathNameA(folder.c_str(), shortPath, sizeof shortPath);
  return got == 0 || got >= sizeof shortPath ? folder : std::string(shortPath, got);
}
#endif

class TCapture : public IConsole {
 public:
  explicit TCapture(bool terminal = false) : terminal_(terminal) {}
  void Out(std::string_view s) override { out += s; }
  void Err(std::string_view s) override {
    std::lock_guard lock(mutex_);
    err += s;
    if (onErr) onErr(s);
  }
  bool ErrIsTerminal() const override { return terminal_; }

  std::string out, err;
  std::function<void(std::string_view)> onErr;

 private:
  bool terminal_;
  std::mutex mutex_;
};

struct TRun {
  int code = -1;
  std::string out, err;
};

TRun Scan(std::vector<std::string> args, bool terminal = false) {
  TCapture console(terminal);
  TRun run;
  run.code = RunScanner(args, console);
  WaitForCacheWriter();  // as the program's end does
  run.out = console.out;
  run.err = console.err;
  return run;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Groups = std::set<std::set<std::string>>;

// The groups of the line format, checking the format on the way: every
// line ends in a newline, blank lines only between groups.
Groups ParseGroups(const std::string& out) {
  Groups groups;
  if (out.empty()) return groups;
  EXPECT_EQ(out.back(), '\n');
  EXPECT_NE(out.front(), '\n');
  EXPECT_EQ(out.find("\n\n\n"), std::string::npos);
  EXPECT_NE(out.substr(out.size() >= 2 ? out.size() - 2 : 0), "\n\n");
  std::set<std::string> group;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    at = end == std::string::npos ? out.size() : end + 1;
    if (line.empty()) {
      groups.insert(group);
      group.clear();
    } else {
      group.insert(line);
    }
  }
  if (!group.empty()) groups.insert(group);
  return groups;
}

// "Отчёт.txt" as the file system's 8-bit name: Windows-1251 in the Windows
// build (whose tests run with that ANSI code page), UTF-8 elsewhere.
#ifdef _WIN32
const std::string kReportName = "\xCE\xF2\xF7\xB8\xF2.txt";
#else
const std::string kReportName = "Отчёт.txt";
#endif
const std::string kReportUtf8 = "Отчёт.txt";

// Makes a file; false when the file system can't hold its name.
bool MakeNamedFile(const std::string& folder, const std::string& name, std::string_view bytes) {
  const std::string path = folder + name;
#ifdef _WIN32
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(h);
  return true;
#else
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
#endif
}

// root: a/x.txt, a/b/X.TXT, c/y.txt hold "hello"; c/x.txt "other" (same
// size); c/ and d/ hold Отчёт.txt, equal; d/lonely.bin.
struct TFixture {
  TTempTree tree;
  std::string root = tree.Root();
  std::string report = kReportUtf8;  // the report's name as shown
  TFixture() {
    tree.File("a/x.txt", "hello");
    tree.File("a/b/X.TXT", "hello");
    tree.File("c/y.txt", "hello");
    tree.File("c/x.txt", "other");
    tree.File("d/lonely.bin", "z");
    if (!MakeNamedFile(tree.MakeFolder("c"), kReportName, "report!") ||
        !MakeNamedFile(tree.MakeFolder("d"), kReportName, "report!")) {
      // Wine without the glibc locale of its ANSI code page can't make such
      // names on the Linux file system; the conversion has its own test.
      std::filesystem::remove(tree.Path("c/") + kReportName);
      report = "Report.txt";
      tree.File("c/Report.txt", "report!");
      tree.File("d/Report.txt", "report!");
    }
  }
  // A path as the output shows it (UTF-8).
  std::string Shown(std::string_view relative) const {
    std::string path = tree.Path(relative);
    const std::size_t at = path.find("REPORT");
    if (at != std::string::npos) path.replace(at, 6, report);
    return path;
  }
  Groups Expect(std::initializer_list<std::initializer_list<const char*>> groups) const {
    Groups result;
    for (const auto& g : groups) {
      std::set<std::string> set;
      for (const char* p : g) set.insert(Shown(p));
      result.insert(set);
    }
    return result;
  }
};

const std::string kPhases =
    "Сканирование папок\nСравнение файлов\nОбработка результата\nСортировка\n";

}  // namespace

// ---- options ------------------------------------------------------------------

TEST(ScanOptions, ParseLikeGnuTools) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // "" for success, else the start of the error text
    std::function<void(const TScanOptions&)> check = nullptr;
  };
  auto criteria = [](int n, int s, int c) {
    return [=](const TScanOptions& o) {
      const TMatchCriteria m = o.Criteria();
      EXPECT_EQ(m.SameName, n);
      EXPECT_EQ(m.SameSize, s);
      EXPECT_EQ(m.SameContent, c);
    };
  };
  auto folders = [](std::vector<std::string> f) {
    return [=](const TScanOptions& o) { EXPECT_EQ(o.Folders, f); };
  };
  auto output = [](std::string f) { return [=](const TScanOptions& o) { EXPECT_EQ(o.Output, f); }; };
  auto rule = [](bool keepFolder, TKeepRule keep, std::string folder) {
    return [=](const TScanOptions& o) {
      EXPECT_EQ(o.Rule.KeepFolder, keepFolder);
      EXPECT_EQ(o.Rule.Keep, keep);
      EXPECT_EQ(o.Rule.Folder, folder);
    };
  };
#ifdef _WIN32
  const std::string kFull = "C:\\Data\\Фото";
#else
  const std::string kFull = "/data/Фото";
#endif
  const Case cases[] = {
      {{"d"}, "", criteria(1, 1, 0)},
      {{"-c", "d"}, "", criteria(0, 0, 1)},
      {{"-nsc", "d"}, "", criteria(1, 1, 1)},
      {{"--size", "--cont", "d"}, "", criteria(0, 1, 1)},
      {{"--no-criteria", "d"}, "", criteria(0, 0, 0)},
      {{"--no-s", "d", "e"}, "",
       [](const TScanOptions& o) {
         EXPECT_FALSE(o.Subfolders);
         EXPECT_EQ(o.Folders, (std::vector<std::string>{"d", "e"}));
       }},
      {{"-oout.svk", "d"}, "", output("out.svk")},
      {{"-co", "out.svk", "d"}, "", output("out.svk")},
      {{"--output=out.svk", "d"}, "", output("out.svk")},
      {{"--out", "out.svk", "d"}, "", output("out.svk")},
      {{"--", "-n", "--help"}, "", folders({"-n", "--help"})},
      {{"-", "d"}, "", folders({"-", "d"})},
      {{"-tqp", "r.svk"}, "",
       [](const TScanOptions& o) {
         EXPECT_TRUE(o.Table && o.Quiet);
         EXPECT_EQ(o.Print, "r.svk");
       }},
      {{"-0t", "d"}, "", [](const TScanOptions& o) { EXPECT_TRUE(o.Null && o.Table); }},
      {{"--nu", "-p", "r.svk"}, "", [](const TScanOptions& o) { EXPECT_TRUE(o.Null); }},
      {{"d"}, "", [](const TScanOptions& o) { EXPECT_FALSE(o.Null); }},
      {{"--select", "first", "d"}, "", rule(false, TKeepRule::First, "")},
      {{"--select=oldest", "d"}, "", rule(false, TKeepRule::Oldest, "")},
      {{"--sel", "newest", "d"}, "", rule(false, TKeepRule::Newest, "")},
      {{"--select=shortest", "-p", "r.svk"}, "", rule(false, TKeepRule::Shortest, "")},
      {{"--select=keep:" + kFull, "-0", "d"}, "", rule(true, TKeepRule::First, kFull)},
      {{"--summary", "d"}, "", [](const TScanOptions& o) { EXPECT_TRUE(o.Summary && o.Select.empty()); }},
      {{"--sum", "-tp", "r.svk"}, "", [](const TScanOptions& o) { EXPECT_TRUE(o.Summary && o.Table); }},
      {{"d"}, "", [](const TScanOptions& o) { EXPECT_FALSE(o.Summary || !o.Select.empty()); }},
      {{"--select=last", "d"}, "неизвестное правило «last» параметра «--select»"},
      {{"--select=First", "d"}, "неизвестное правило «First»"},
      {{"--select=keep", "d"}, "неизвестное правило «keep»"},
      {{"--select=keep:", "d"}, "в правиле «keep:» параметра «--select» не указана папка"},
      {{"--select=keep:rel", "d"}, "папка правила «keep:rel» параметра «--select» должна быть указана полным путём"},
      {{"--select=keep:./x", "d"}, "папка правила «keep:./x»"},
#ifdef _WIN32
      {{"--select=keep:C:x", "d"}, "папка правила «keep:C:x»"},
      {{"--select=keep:\\x", "d"}, "папка правила «keep:\\x»"},
      {{"--select=keep:\\\\server\\share", "d"}, "", rule(true, TKeepRule::First, "\\\\server\\share")},
      {{"--select=keep:d:/x", "d"}, "", rule(true, TKeepRule::First, "d:/x")},
#else
      {{"--select=keep:~/x", "d"}, "папка правила «keep:~/x»"},
#endif
      {{"--select"}, "параметр «--select» требует аргумент"},
      {{"--select=", "d"}, "параметр «--select» требует аргумент"},
      {{"--select=first", "-t", "d"}, "параметр «--select» несовместим с «--table»"},
      {{"--s", "d"}, "неоднозначный параметр «--s»"},
      {{"--help", "--bogus-later-is-still-parsed"}, "неизвестный параметр «--bogus-later"},
      {{"-h"}, "", [](const TScanOptions& o) { EXPECT_TRUE(o.Help); }},
      {{"--vers"}, "", [](const TScanOptions& o) { EXPECT_TRUE(o.Version); }},
      {{}, "не указаны папки"},
      {{"-n"}, "не указаны папки"},
      {{"--bogus", "d"}, "неизвестный параметр «--bogus»"},
      {{"-x", "d"}, "неизвестный параметр «-x»"},
      {{"--no", "d"}, "неоднозначный параметр «--no»"},
      {{"--name=yes", "d"}, "параметр «--name» не допускает аргументов"},
      {{"d", "--output"}, "параметр «--output» требует аргумент"},
      {{"d", "--output="}, "параметр «--output» требует аргумент"},
      {{"d", "-o"}, "параметр «-o» требует аргумент"},
      {{"--no-criteria", "-n", "d"}, "параметр «--no-criteria» несовместим"},
      {{"-p", "r.svk", "d"}, "параметр «--print» несовместим"},
      {{"-p", "r.svk", "-c"}, "параметр «--print» несовместим"},
      {{"-p", "r.svk", "-o", "s.svk"}, "параметр «--print» несовместим"},
      // The filters.
      {{"--min-size=10K", "--max-size", "1,5 МБ", "--include-name=*.jpg", "--include-name", "*.png",
        "--exclude-name=~*", "--skip-system", "d"},
       "",
       [](const TScanOptions& o) {
         EXPECT_EQ(o.Filters.MinSize, 10240u);
         EXPECT_EQ(o.Filters.MaxSize, 1536u * 1024);
         EXPECT_EQ(o.Filters.TakeNames, "*.jpg; *.png");
         EXPECT_EQ(o.Filters.SkipNames, "~*");
         EXPECT_TRUE(o.Filters.SkipSystemFolders);
       }},
      {{"--min-size=100", "--max-size=100", "d"}, ""},
      {{"--min-size=101", "--max-size=100", "d"}, "размер параметра «--max-size» (100 байт) меньше размера «--min-size» (101 байт)"},
      {{"--min-size=ten", "d"}, "размер «ten» параметра «--min-size» не понят"},
      {{"--max-size=", "d"}, "параметр «--max-size» требует аргумент"},
      {{"--include-name=;", "d"}, "параметр «--include-name»: нет ни одной маски"},
      {{"--exclude-name=a/b", "d"}, "параметр «--exclude-name»: в маске «a/b»"},
      {{"--exclude=", "d"}, "параметр «--exclude» требует аргумент"},
      {{"-p", "r.svk", "--min-size=1"}, "параметр «--print» несовместим"},
      {{"-p", "r.svk", "--no-cache"}, "параметр «--print» несовместим"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    TScanOptions o;
    const std::string error = ParseScanOptions(c.args, o);
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      if (c.check) c.check(o);
    } else {
      EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
  }
}

TEST(ScanOptions, FoldersBecomeAbsoluteAndEndInTheSeparator) {
  const auto absolute = [](const std::string& given) { return AbsoluteFolder(RealPath{given}).Utf8; };
  const std::string cwd = absolute(".");
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd.back(), platform::kPathSeparator);
#ifdef _WIN32
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Data", "C:\\Data\\"},         {"C:\\Data\\", "C:\\Data\\"},
      {"C:/Data/Sub", "C:\\Data\\Sub\\"}, {"C:\\Data\\.\\x\\..\\Sub", "C:\\Data\\Sub\\"},
      {"C:\\", "C:\\"},                   {"D:\\..", "D:\\"},
  };
#else
  const std::pair<const char*, const char*> cases[] = {
      {"/data", "/data/"},         {"/data/", "/data/"},   {"//data///sub", "/data/sub/"},
      {"/data/./x/../sub", "/data/sub/"}, {"/", "/"},      {"/..", "/"},
  };
#endif
  for (const auto& [given, expected] : cases) EXPECT_EQ(absolute(given), expected) << given;
  EXPECT_EQ(absolute("sub"), cwd + "sub" + platform::kPathSeparator);
  EXPECT_EQ(absolute(""), "");
}

TEST(ScanOutput, TimesShowEveryPackedField) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "1980-00-00 00:00:00"},
      {(25u << 25 | 1u << 21 | 1u << 16), "2005-01-01 00:00:00"},
      {(64u << 25 | 12u << 21 | 31u << 16 | 23u << 11 | 59u << 5 | 29u), "2044-12-31 23:59:58"},
      {0xFFFFFFFFu, "2107-15-31 31:63:62"},
  };
  for (const auto& [packed, text] : cases)
    EXPECT_EQ(DosTimeText(static_cast<std::int32_t>(packed)), text);
}

// Names and paths from the tables go out as UTF-8: converted from the ANSI
// code page on Windows, as held elsewhere.
TEST(ScanOutput, NamesAreShownAsUtf8) {
#ifdef _WIN32
  const std::string root = "C:\\\xC4\xE0\xED\xED\xFB\xE5";  // C:\Данные
  const std::string rootShown = "C:\\Данные\\";
#else
  const std::string root = "/\xFF\xD0";  // bytes that are no UTF-8 stay as they are
  const std::string rootShown = root + "/";
#endif
  MatchCriteria = {1, 1, 0};
  FolderTable = {TFolderEntry{}, FolderEntry(0, root)};
  FileTable = {FileEntry(1, 1, 0, 7, kReportName), FileEntry(1, 1, 0, 7, "b")};
  TCapture groups;
  WriteGroups(groups);
  EXPECT_EQ(groups.out, rootShown + kReportUtf8 + "\n" + rootShown + "b\n");
  TCapture table;
  WriteTable(table);
  EXPECT_EQ(table.out, "Группа\tИмя\tРазмер\tВремя\tПапка\n"
                       "1\t" + kReportUtf8 + "\t7\t1980-00-00 00:00:00\t" + rootShown + "\n"
                       "1\tb\t7\t1980-00-00 00:00:00\t" + rootShown + "\n");
}

// With -0 a name may hold a newline or a tab: every path (or, in the table,
// every field) ends in a NUL, and groups are parted by a NUL alone.
TEST(ScanOutput, NullEndsEveryPathOrField) {
#ifdef _WIN32
  const std::string root = "C:\\r";
  const std::string rootShown = "C:\\r\\";
  const std::string odd = "a\tb";  // a newline can't be in a Windows name
#else
  const std::string root = "/r";
  const std::string rootShown = "/r/";
  const std::string odd = "a\nb\tc";
#endif
  MatchCriteria = {1, 1, 0};
  FolderTable = {TFolderEntry{}, FolderEntry(0, root)};
  FileTable = {FileEntry(1, 1, 0, 7, odd), FileEntry(1, 1, 0, 7, odd + "2"),
               FileEntry(1, 2, 0, 0, "x"), FileEntry(1, 2, 0, 0, "y")};
  const std::string nul(1, '\0');
  TCapture groups;
  WriteGroups(groups, true);
  EXPECT_EQ(groups.out, rootShown + odd + nul + rootShown + odd + "2" + nul + nul + rootShown + "x" +
                            nul + rootShown + "y" + nul);
  TCapture table;
  FileTable.resize(1);
  WriteTable(table, true);
  EXPECT_EQ(table.out, "Группа" + nul + "Имя" + nul + "Размер" + nul + "Время" + nul + "Папка" + nul +
                           "1" + nul + odd + nul + "7" + nul + "1980-00-00 00:00:00" + nul + rootShown + nul);
}

// ---- scanning -------------------------------------------------------------------

TEST(Scanner, CriteriaOptionsChooseTheGroups) {
  TFixture f;
  struct Case {
    std::vector<std::string> options;
    Groups groups;
  };
  const Case cases[] = {
      {{}, f.Expect({{"a/x.txt", "a/b/X.TXT", "c/x.txt"}, {"c/REPORT", "d/REPORT"}})},
      {{"-n"}, f.Expect({{"a/x.txt", "a/b/X.TXT", "c/x.txt"}, {"c/REPORT", "d/REPORT"}})},
      {{"-c"}, f.Expect({{"a/x.txt", "a/b/X.TXT", "c/y.txt"}, {"c/REPORT", "d/REPORT"}})},
      {{"-s"}, f.Expect({{"a/x.txt", "a/b/X.TXT", "c/y.txt", "c/x.txt"}, {"c/REPORT", "d/REPORT"}})},
      {{"-nsc"}, f.Expect({{"a/x.txt", "a/b/X.TXT"}, {"c/REPORT", "d/REPORT"}})},
      {{"--no-criteria"},
       f.Expect({{"a/x.txt", "a/b/X.TXT", "c/y.txt", "c/x.txt", "c/REPORT", "d/REPORT",
                  "d/lonely.bin"}})},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back(f.root);
    SCOPED_TRACE(args.front());
    const TRun run = Scan(args);
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(ParseGroups(run.out), c.groups);
  }
}

// A content scan keeps what it proved in the user's cache, and a rescan
// reads no file; --no-cache neither reads nor writes it. The groups are the
// same every time.
TEST(Scanner, ContentScansUseTheCacheUnlessToldNot) {
  TTempTree tree;
  tree.Files({{"a.txt", "hello"}, {"b/a.txt", "hello"}, {"c.txt", "hallo"}});
  // Files changed right before a scan are not kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const platform::RealPath cache = DefaultContentCacheFile();
  ASSERT_FALSE(cache.Utf8.empty());
  platform::FileFacts before, after;
  const bool existed = platform::GetFileFacts(cache, before);
  const Groups groups = {{tree.Path("a.txt"), tree.Path("b/a.txt")}};
  const struct {
    std::vector<std::string> options;
    std::uint64_t reads;
    bool cacheInUse;
  } runs[] = {
      {{"-c", "--no-cache"}, 3, false},
      {{"-c", "--no-cache"}, 3, false},
      {{"-c"}, 3, true},
      {{"-c"}, 0, true},
      {{"-c", "--no-cache"}, 3, false},
  };
  for (const auto& r : runs) {
    std::vector<std::string> args = r.options;
    args.push_back(tree.Root());
    const TRun run = Scan(args);
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(ParseGroups(run.out), groups);
    EXPECT_EQ(LastReadStats.Opens, r.reads);
    EXPECT_EQ(ContentCacheInUse().Utf8, r.cacheInUse ? cache.Utf8 : "");
    if (&r == &runs[1]) {
      // Not written either.
      EXPECT_EQ(platform::GetFileFacts(cache, after), existed);
      if (existed) {
        EXPECT_EQ(after.Stamp, before.Stamp);
      }
    }
  }
  ASSERT_TRUE(platform::GetFileFacts(cache, before));
  Scan({"-c", "--no-cache", tree.Root()});
  ASSERT_TRUE(platform::GetFileFacts(cache, after));
  EXPECT_EQ(after.Stamp, before.Stamp);
}

TEST(Scanner, FolderListIsAbsoluteSortedAndEachOnce) {
  TFixture f;
  const std::string sep(1, platform::kPathSeparator);
  {
    SCOPED_TRACE("nested and repeated folders: every file once");
    const TRun run = Scan({"-c", f.tree.Path("a"), f.root, f.root + "a" + sep + ".." + sep + "c",
                          f.root + "." + sep, f.tree.Path("a") + sep});
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_EQ(ParseGroups(run.out),
              f.Expect({{"a/x.txt", "a/b/X.TXT", "c/y.txt"}, {"c/REPORT", "d/REPORT"}}));
    EXPECT_EQ(FolderTable.size(), 6u) << "placeholder, the root, a, a/b, c, d";
  }
  {
    SCOPED_TRACE("without subfolders each listed folder alone, none descended");
    const TRun run = Scan({"--no-subfolders", f.tree.Path("c"), f.tree.Path("a"), f.tree.Path("a")});
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_EQ(ParseGroups(run.out), f.Expect({{"a/x.txt", "c/x.txt"}}));
    ASSERT_EQ(FolderTable.size(), 3u);
    EXPECT_EQ(BuildFolderPath(1), f.tree.Path("a") + sep) << "sorted";
    EXPECT_EQ(BuildFolderPath(2), f.tree.Path("c") + sep);
  }
}

#ifdef _WIN32
// The same folder spelled in other letter case is
// the same folder on Windows: scanned twice it would pair every file with
// itself, and a user who deletes all but one file of a group would delete
// the only copy.
TEST(Scanner, OneFolderInOtherSpellingsIsScannedOnce) {
  TFixture f;
  std::string flipped = f.root;
  for (char& c : flipped) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string sep(1, platform::kPathSeparator);
  const Groups expected = f.Expect({{"a/x.txt", "a/b/X.TXT", "c/y.txt"}, {"c/REPORT", "d/REPORT"}});
  struct TCase {
    const char* What;
    std::vector<std::string> Folders;
  };
  const std::vector<TCase> cases = {
      {"the root twice", {f.root, flipped}},
      {"a subfolder in other case", {f.root, flipped + "A" + sep + "b"}},
      {"only other spellings, shown as the disk spells them",
       {flipped + "a", flipped + "C", f.tree.Path("D")}},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = {"-c"};
    args.insert(args.end(), c.Folders.begin(), c.Folders.end());
    const TRun run = Scan(args);
    EXPECT_EQ(run.code, kExitOk) << c.What;
    EXPECT_EQ(ParseGroups(run.out), expected) << c.What << "\n" << run.out;
  }
}
#endif

// A scan that fails on the way is no stop: the scanner says why on standard
// error, prints no groups and ends with a code of its own.
TEST(Scanner, AFailedScanSaysWhyAndEndsWithItsOwnCode) {
  TFixture f;
  const TScopedSeam seam(BeforeMatchingSeam, +[] { throw std::runtime_error("disk on fire"); });
  const TRun run = Scan({"-q", "-c", f.root});
  EXPECT_EQ(run.code, kExitScanFailed);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "sverkol-scan: " + std::string(scantext::kFailedPrefix) + "disk on fire\n");
}

TEST(Scanner, FoldersThatDoNotExistAreNamedAndNothingIsScanned) {
  TFixture f;
  FileTable.assign(3, TFileEntry{});
  const TRun run = Scan({f.root, f.tree.Path("nowhere"), f.tree.Path("a/x.txt")});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "sverkol-scan: «" + f.tree.Path("nowhere") + "»: нет такой папки\n" +
                         "sverkol-scan: «" + f.tree.Path("a/x.txt") + "»: нет такой папки\n");
  EXPECT_EQ(FileTable.size(), 3u) << "no scan was begun";

  // A path the tables would hold cut would name another folder: it is
  // scanned under its short form where it has one, refused where not.
  const std::string deepName = std::string(60, 'd') + "/" + std::string(60, 'e');
  const std::string deep = f.tree.MakeFolder(deepName);
  ASSERT_GT(deep.size(), 129u);
  f.tree.File(deepName + "/one", "same");
  f.tree.File(deepName + "/two", "same");
  const TRun cut = Scan({"-q", "-c", deep});
#ifdef _WIN32
  ASSERT_EQ(cut.code, kExitOk) << cut.err;
  EXPECT_EQ(cut.err, "");
  const std::string shortDeep = ShortForm(deep);
  ASSERT_LE(shortDeep.size(), 129u);
  EXPECT_EQ(cut.out, shortDeep + "one\n" + shortDeep + "two\n");
#else
  // No short forms here: the root is held by its own path, whatever its
  // length, as the Windows build holds one by its short form, and a saved
  // result keeps it.
  ASSERT_EQ(cut.code, kExitOk) << cut.err;
  EXPECT_EQ(cut.err, "");
  EXPECT_EQ(cut.out, deep + "one\n" + deep + "two\n");
  const std::string saved = f.tree.Path("deep.svk");
  ASSERT_EQ(Scan({"-q", "-c", "-o", saved, deep}).code, kExitOk);
  FileTable.clear();
  const TRun printed = Scan({"-p", saved});
  EXPECT_EQ(printed.code, kExitOk) << printed.err;
  EXPECT_EQ(printed.out, cut.out);
  EXPECT_EQ(Scan({"-p", saved, "--select=keep:" + deep}).code, kExitOk);
#endif

  const TRun usage = Scan({"--bogus", f.root});
  EXPECT_EQ(usage.code, kExitUsage);
  EXPECT_EQ(usage.err.substr(0, usage.err.find('\n')),
            "sverkol-scan: неизвестный параметр «--bogus»");
}

TEST(Scanner, TableHasTheResultWindowsColumns) {
  TFixture f;
  const TRun run = Scan({"-t", "-c", f.root});
  ASSERT_EQ(run.code, kExitOk);
  std::vector<std::vector<std::string>> rows;
  std::size_t at = 0;
  while (at < run.out.size()) {
    const std::size_t end = run.out.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    std::vector<std::string> fields;
    std::size_t f0 = at;
    for (;;) {
      const std::size_t tab = run.out.find('\t', f0);
      if (tab == std::string::npos || tab > end) {
        fields.push_back(run.out.substr(f0, end - f0));
        break;
      }
      fields.push_back(run.out.substr(f0, tab - f0));
      f0 = tab + 1;
    }
    rows.push_back(fields);
    at = end + 1;
  }
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Группа", "Имя", "Размер", "Время", "Папка"}));
  std::map<std::string, int> groups;
  std::set<std::string> paths;
  const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
  for (std::size_t r = 1; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 5u);
    ++groups[rows[r][0]];
    EXPECT_EQ(rows[r][2], rows[r][1] == f.report ? "7" : "5");
    EXPECT_TRUE(std::regex_match(rows[r][3], time)) << rows[r][3];
    EXPECT_EQ(rows[r][4].back(), platform::kPathSeparator);
    paths.insert(rows[r][4] + rows[r][1]);
  }
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups["1"] + groups["2"], 5);
  EXPECT_EQ(groups["1"] * groups["2"], 6) << "a group of three and one of two";
  EXPECT_EQ(paths, (std::set<std::string>{f.Shown("a/x.txt"), f.Shown("a/b/X.TXT"), f.Shown("c/y.txt"),
                                          f.Shown("c/REPORT"), f.Shown("d/REPORT")}));
}

namespace {

// The groups of the line format in their order, each file in its order.
std::vector<std::vector<std::string>> GroupLists(const std::string& out) {
  std::vector<std::vector<std::string>> groups(1);
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    at = end == std::string::npos ? out.size() : end + 1;
    if (line.empty()) {
      groups.emplace_back();
    } else {
      groups.back().push_back(line);
    }
  }
  if (groups.back().empty()) groups.pop_back();
  return groups;
}

// The paths of --select's output, checking its form: each ends in end, and
// none is empty (no group separators).
std::set<std::string> SelectedPaths(const std::string& out, char end) {
  std::set<std::string> paths;
  if (!out.empty()) EXPECT_EQ(out.back(), end);
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t stop = out.find(end, at);
    const std::string path = out.substr(at, stop - at);
    EXPECT_FALSE(path.empty()) << "an empty entry";
    EXPECT_EQ(path.find(end == '\n' ? '\0' : '\n'), std::string::npos);
    paths.insert(path);
    at = stop == std::string::npos ? out.size() : stop + 1;
  }
  return paths;
}

// The rules' tree, with the same content criterion: groups split over
// nested folders, A and AB beside each other, times and path lengths that
// tie. Each file is "letter.txt" (the letters as in the engine's tests).
//   group  file           time  bytes
//   1      B/b.txt        T2    4
//          A/d.txt        T1    4
//          AB/g.txt       T3    4
//          A/Sub/j.txt    T3    4     newest: a tie with g
//   2      A/Sub/a.txt    T3    5
//          A/Sub/Deep/f.txt T4  5
//          B/m.txt        T0    5
//   4      A/h.txt        T2    5     the whole group under A
//          A/Sub/i.txt    T1    5
//   5      AB/k.txt       T2    6     time a tie
//          B/l.txt        T2    6
//   none   A/e.txt, AB/c.txt
struct TRulesTree {
  TTempTree tree;
  std::string root = tree.Root();
  TRulesTree() {
    using namespace std::chrono_literals;
    const auto now = std::filesystem::file_time_type::clock::now();
    const std::filesystem::file_time_type t[] = {now - 8000 * 24h, now - 4000 * 24h, now - 2000 * 24h,
                                                 now - 1000 * 24h, now - 10 * 24h};
    const struct {
      const char* Path;
      const char* Bytes;
      int Time;
    } files[] = {
        {"B/b.txt", "one!", 2},      {"A/d.txt", "one!", 1},        {"AB/g.txt", "one!", 3},
        {"A/Sub/j.txt", "one!", 3},  {"A/Sub/a.txt", "two!!", 3},   {"A/Sub/Deep/f.txt", "two!!", 4},
        {"B/m.txt", "two!!", 0},     {"A/h.txt", "four4", 2},       {"A/Sub/i.txt", "four4", 1},
        {"AB/k.txt", "five55", 2},   {"B/l.txt", "five55", 2},      {"A/e.txt", "alone", 1},
        {"AB/c.txt", "solo", 1},
    };
    for (const auto& f : files)
      std::filesystem::last_write_time(std::filesystem::path(tree.File(f.Path, f.Bytes)), t[f.Time]);
  }
  std::string Path(char letter) const {
    const std::map<char, const char*> where = {{'a', "A/Sub"}, {'b', "B"}, {'d', "A"},  {'f', "A/Sub/Deep"},
                                               {'g', "AB"},    {'h', "A"}, {'i', "A/Sub"}, {'j', "A/Sub"},
                                               {'k', "AB"},    {'l', "B"}, {'m', "B"}};
    return tree.Path(std::string(where.at(letter)) + "/" + letter + ".txt");
  }
  std::set<std::string> Paths(std::string_view letters) const {
    std::set<std::string> paths;
    for (const char c : letters)
      if (c != ' ') paths.insert(Path(c));
    return paths;
  }
};

}  // namespace

TEST(Scanner, SelectPrintsOnlyTheRulesPathsAndNeverAWholeGroup) {
  TRulesTree t;
  const TRun plain = Scan({"-q", "-c", t.root});
  ASSERT_EQ(plain.code, kExitOk) << plain.err;
  const std::vector<std::vector<std::string>> groups = GroupLists(plain.out);
  ASSERT_EQ(groups.size(), 4u) << plain.out;
  // Of two tied files, the one the table lists first stays.
  const auto later = [&](char x, char y) {
    for (const auto& group : groups)
      for (const std::string& path : group) {
        if (path == t.Path(x)) return y;
        if (path == t.Path(y)) return x;
      }
    ADD_FAILURE() << x << " and " << y << " are in no group";
    return x;
  };
  std::set<std::string> allButFirst;
  for (const auto& group : groups) allButFirst.insert(group.begin() + 1, group.end());
  const std::string sep(1, platform::kPathSeparator);

  struct Case {
    std::string Rule;
    std::set<std::string> Expected;
    // A keep: folder that is not there, or that holds no row: an error.
    std::string Error = "";
  };
  const std::string noFolder = " правила «keep:» нет";
  const Case cases[] = {
      {"first", allButFirst},
      {"oldest", t.Paths(std::string("b g j a f h ") + later('k', 'l'))},
      {"newest", t.Paths(std::string("b d a m i ") + later('g', 'j') + later('k', 'l'))},
      {"shortest", t.Paths(std::string("g j a f i k ") + later('b', 'd'))},
      // Groups 1, 2 and 4 have files under A (4 only there); AB is another folder.
      {"keep:" + t.tree.Path("A"), t.Paths("b g m")},
      {"keep:" + t.tree.Path("A") + sep, t.Paths("b g m")},
      {"keep:" + t.tree.Path("A/Sub"), t.Paths("b d g m h")},
      {"keep:" + t.tree.Path("AB"), t.Paths("b d j l")},
      {"keep:" + t.tree.Path("A/Sub/..") + sep + "." + sep + ".." + sep + "B", t.Paths("d g j a f k")},
      {"keep:" + t.tree.Path("Z"), {}, "папки «" + t.tree.Path("Z") + "»" + noFolder},
      {"keep:" + t.tree.Path("A/Su"), {}, "папки «" + t.tree.Path("A/Su") + "»" + noFolder},
      {"keep:" + t.tree.Path("Empty"), {}, "в папке «" + t.tree.Path("Empty") + "» правила «keep:» нет ни одного файла результата"},
      {"keep:" + t.root, {}},  // every group lies there whole: none selected
#ifdef _WIN32
      {"keep:" + t.tree.Path("a/sUB"), t.Paths("b d g m h")},
#else
      {"keep:" + t.tree.Path("a/sUB"), {}, "папки «" + t.tree.Path("a/sUB") + "»" + noFolder},
#endif
  };
  t.tree.MakeFolder("Empty");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Rule);
    const TRun run = Scan({"-q", "-c", "--select", c.Rule, t.root});
    if (!c.Error.empty()) {
      EXPECT_EQ(run.code, kExitUsage);
      EXPECT_EQ(run.err, "sverkol-scan: " + c.Error + "\n");
      EXPECT_EQ(run.out, "");
      continue;
    }
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    const std::set<std::string> paths = SelectedPaths(run.out, '\n');
    EXPECT_EQ(paths, c.Expected);
    EXPECT_EQ(run.out.size(), [&] {
      std::size_t bytes = 0;
      for (const std::string& p : paths) bytes += p.size() + 1;
      return bytes;
    }()) << "each path once";
    for (const auto& group : groups)
      EXPECT_FALSE(std::all_of(group.begin(), group.end(), [&](const std::string& p) { return paths.count(p); }))
          << "a whole group: " << group.front();
    // With -0 the same paths, each NUL-ended, nothing between groups.
    const TRun nul = Scan({"-q", "-c", "-0", "--select=" + c.Rule, t.root});
    EXPECT_EQ(SelectedPaths(nul.out, '\0'), c.Expected);
    EXPECT_EQ(nul.out.size(), run.out.size());
  }
  EXPECT_EQ(t.tree.Path("B/b.txt"), t.Path('b')) << "the files are all there";
  for (const char c : std::string_view("abdfghijklm")) EXPECT_TRUE(std::filesystem::exists(t.Path(c))) << c;
}

// A folder whose path is longer than the tables hold a root (128
// characters), scanned from a root above it, so its rows hold its long
// names: "keep:" takes it however it is typed, as the file system compares
// paths (on Windows its short form too, and any letter case), with or
// without its final separator.
TEST(Scanner, KeepTakesAFolderInEverySpellingOfItsPath) {
  TTempTree tree;
  const std::string deep = MakeFolderPastARoot(tree);
  const std::string folder = tree.Path(deep), sep(1, platform::kPathSeparator);
  ASSERT_GT(folder.size(), 128u);
  std::vector<std::string> spellings = {folder, folder + sep};
#ifdef _WIN32
  const std::string shortForm = ShortForm(folder + sep);
  ASSERT_LT(shortForm.size(), 128u);
  std::string lower = folder;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  spellings.insert(spellings.end(), {shortForm, shortForm.substr(0, shortForm.size() - 1), lower});
#endif
  for (const std::string& spelling : spellings) {
    SCOPED_TRACE(spelling);
    const TRun run = Scan({"-q", "-c", "--select=keep:" + spelling, tree.Root()});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(SelectedPaths(run.out, '\n'), (std::set<std::string>{tree.Path("other/x.bin"), tree.Path("other/y.bin")}));
  }
}

TEST(Scanner, SummaryEndsTheOutputOrGoesBesideAList) {
  TRulesTree t;
  // 4 groups, 11 files; to free 3 × 4 + 2 × 5 + 5 + 6 bytes.
  const std::string summary = "Групп: 4, файлов: 11, можно освободить: 33 байта\n";
  const TRun plain = Scan({"-q", "-c", t.root});
  const TRun groups = Scan({"-q", "-c", "--summary", t.root});
  EXPECT_EQ(groups.code, kExitOk);
  EXPECT_EQ(groups.out, plain.out + "\n" + summary);
  EXPECT_EQ(groups.err, "");
  // b g j a f h and one of k, l: 3 × 4 + 3 × 5 + 6 bytes.
  const TRun oldest = Scan({"-q", "-c", "--summary", "--select=oldest", t.root});
  EXPECT_EQ(oldest.err, summary + "Выбрано файлов: 7, 33 байта\n");
  EXPECT_EQ(oldest.out, Scan({"-q", "-c", "--select=oldest", t.root}).out);
  // Every group lies whole in the root: it keeps them all.
  const TRun none = Scan({"-q", "-c", "--summary", "--select=keep:" + t.root, t.root});
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, summary + "Выбрано файлов: 0, 0 байт\n");
  for (const char* format : {"-t", "-0"}) {
    const TRun list = Scan({"-q", "-c", "--summary", format, t.root});
    EXPECT_EQ(list.out, Scan({"-q", "-c", format, t.root}).out) << format;
    EXPECT_EQ(list.err, summary) << format;
  }
  // A saved result: the same selection and summary.
  const std::string file = t.tree.Path("r.svk");
  ASSERT_EQ(Scan({"-q", "-c", "-o", file, t.root}).code, kExitOk);
  FileTable.clear();
  const TRun printed = Scan({"-p", file, "--select=oldest", "--summary"});
  EXPECT_EQ(printed.out, oldest.out);
  EXPECT_EQ(printed.err, oldest.err);
  // Saved after a clean-up that kept one file of each group: no group of
  // duplicates is left, though the rows keep their numbers.
  ASSERT_EQ(Scan({"-q", "-c", "-o", file, t.root}).code, kExitOk);
  RemoveFileEntries(SelectAllButOne(TKeepRule::Oldest));
  ASSERT_TRUE(SaveResultFile(platform::RealPath{file}).Ok());
  FileTable.clear();
  const TRun cleaned = Scan({"-p", file, "--summary"});
  EXPECT_EQ(cleaned.out, Scan({"-p", file}).out + "\nГрупп: 0, файлов: 4, можно освободить: 0 байт\n");
  TTempTree empty;
  empty.File("one.txt", "1");
  // No groups, and a file the table shows alone; by name and size (the
  // default), whose files need not be copies: nothing is said to be freed.
  EXPECT_EQ(Scan({"-q", "--summary", empty.Root()}).out,
            "Групп: 0, файлов: 1, сверх одного файла в группе: 0 байт (содержимое не сравнивалось: это не "
            "обязательно копии)\n");
  EXPECT_EQ(Scan({"-q", "-c", "--summary", empty.Root()}).out, "Групп: 0, файлов: 1, можно освободить: 0 байт\n");
}

TEST(Scanner, ResultFileIsWrittenAndPrintedInBothFormats) {
  TFixture f;
  const std::string file = f.tree.Path("out/r.svk");
  f.tree.MakeFolder("out");
  const TRun scan = Scan({"-c", "-o", file, f.root});
  ASSERT_EQ(scan.code, kExitOk) << scan.err;
  const std::string image = ReadAll(file);
  EXPECT_EQ(image, resultimage::Image(MatchCriteria, FolderTable, FileTable));
  EXPECT_EQ(image.size(), 15 + 136 * FolderTable.size() + 148 * 5);
  const std::string table = Scan({"-t", f.root, "-c"}).out;

  FileTable.clear();
  const TRun printed = Scan({"--print", file});
  EXPECT_EQ(printed.code, kExitOk);
  EXPECT_EQ(printed.out, scan.out);
  EXPECT_EQ(printed.err, "");
  EXPECT_EQ(Scan({"-tp", file}).out, table);
  // The same with -0 (no name here holds a newline or a tab).
  const auto nulled = [](std::string text, std::string_view ends) {
    for (char& c : text)
      if (ends.find(c) != std::string_view::npos) c = '\0';
    return text;
  };
  EXPECT_EQ(Scan({"-0", "-c", f.root}).out, nulled(scan.out, "\n"));
  EXPECT_EQ(Scan({"-0tp", file}).out, nulled(table, "\t\n"));

  // A file that can't be written is refused before the scan begins.
  const TRun missingFolder = Scan({"-c", "-o", f.tree.Path("nowhere/r.svk"), f.root});
  EXPECT_EQ(missingFolder.code, kExitResultFile);
  EXPECT_EQ(missingFolder.err, "sverkol-scan: «" + f.tree.Path("nowhere/r.svk") + "»: папки «" +
                                   f.tree.Path("nowhere") + platform::kPathSeparator + "» нет\n")
      << "nothing scanned";
  EXPECT_EQ(missingFolder.out, "");
  const TRun toFolder = Scan({"-c", "-o", f.tree.MakeFolder("out/dir.svk"), f.root});
  EXPECT_EQ(toFolder.code, kExitResultFile);
  EXPECT_EQ(toFolder.err.find("Сканирование"), std::string::npos) << toFolder.err;
  EXPECT_EQ(toFolder.out, "");
  {
    std::error_code ec;
    std::size_t left = 0;  // no temporary file of the checks stays behind
    for (const auto& e : std::filesystem::directory_iterator(f.tree.Path("out"), ec))
      left += e.path().extension() == ".tmp" ? 1 : 0;
    EXPECT_EQ(left, 0u);
  }

  const std::string damaged = f.tree.File("bad.svk", "not a result");
  const TRun wrong = Scan({"-p", damaged});
  EXPECT_EQ(wrong.code, kExitResultFile);
  EXPECT_EQ(wrong.err, "sverkol-scan: «" + damaged + "»: это не файл результата или он повреждён (Неверный тип файла)\n");
  // Every message of the scanner's own is Russian and says what happened.
  const std::string cut = f.tree.File("cut.svk", image.substr(0, image.size() - 10));
  const struct {
    std::vector<std::string> Args;
    std::string Err;
  } cases[] = {
      {{"-p", f.tree.Path("missing.svk")}, "«" + f.tree.Path("missing.svk") + "»: такого файла нет"},
      {{"-p", f.tree.Path("nowhere/r.svk")}, "«" + f.tree.Path("nowhere/r.svk") + "»: такого файла нет: нет папки"},
      {{"-p", cut}, "«" + cut + "»: файл короче, чем должен быть"},
      {{"-o", f.tree.Path("out"), f.root}, "«" + f.tree.Path("out") + "»: нет права записи в папку"},
#ifndef _WIN32
      {{"-o", "/proc/x.svk", f.root}, "«/proc/x.svk»: в папке «/proc/» нельзя создать файл"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args[1]);
    const TRun run = Scan(c.Args);
    EXPECT_EQ(run.code, kExitResultFile);
    EXPECT_EQ(run.err.rfind("sverkol-scan: " + c.Err, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find("Сканирование"), std::string::npos) << run.err;
  }
}

// A saved result whose rows the window would not delete, printed with
// --select: none of their paths is printed (a script would delete them);
// each is named on standard error with why, and the sound row's path is
// the output. A relative root (which "xargs rm" would take from the
// caller's folder), a record whose size lies (a file of 1,000,000 bytes
// saved as a copy of 5), a row through a link, a name Windows reads as
// another, a row whose file is the kept row's too (no copy would be left),
// and a file that is gone.
TEST(Scanner, SelectPrintsOnlyWhatTheWindowWouldDelete) {
  TTempTree tree;
  const std::string sep(1, platform::kPathSeparator);
  tree.MakeFolder("sel");
  const std::string sound = tree.File("sel/u.txt", "uuuu");
  tree.File("keep/small.txt", "12345");
  const std::string big = tree.SparseFile("sel/big.bin", 1000000, {{0, '1'}});
  tree.File("keep/w.txt", "wwww");
  const std::string link = tree.Path("sel/link.txt");
#ifdef _WIN32
  tree.File("sel/link.txt", "wwww");  // a plain file that the seam calls a link, as Wine shows one
  const TScopedSeam<decltype(platform::LinkSeam)> links(platform::LinkSeam,
                                                        [](std::string_view name) { return name == "link.txt"; });
#else
  std::filesystem::create_symlink(tree.File("outside/w.txt", "wwww"), link);
#endif
  tree.File("keep/x.txt", "xxxx");
  ASSERT_TRUE(tree.HardLink("keep/x.txt", "sel/x.txt"));
  MatchCriteria = {0, 1, 1};
  FolderTable = {FolderEntry(0, ""), FolderEntry(0, tree.RootName()), FolderEntry(1, "keep"), FolderEntry(1, "sel"),
                 FolderEntry(0, "data")};
  TFileEntry lying = LoadedRow(3, 3, big);
  lying.Size = 5;
  FileTable = {LoadedRow(2, 1, tree.File("keep/u.txt", "uuuu")), LoadedRow(3, 1, sound),
               LoadedRow(2, 2, tree.Path("keep/small.txt")), FileEntry(4, 2, 0, 4, "u.txt"),
               LoadedRow(2, 3, tree.Path("keep/small.txt")), lying,
               LoadedRow(2, 4, tree.Path("keep/w.txt")), LoadedRow(3, 4, link),
               LoadedRow(2, 5, tree.Path("keep/x.txt")), LoadedRow(3, 5, tree.Path("sel/x.txt")),
               LoadedRow(2, 6, tree.Path("keep/x.txt")), FileEntry(3, 6, 0, 4, "gone.txt")};
  FileTable[6].Time = FileTable[7].Time;  // the link's file and its copy alike
#ifdef _WIN32
  FileTable.push_back(LoadedRow(2, 7, tree.Path("keep/w.txt")));
  FileTable.push_back(FileEntry(3, 7, 0, 4, "NUL.txt"));
#endif
  const std::string file = tree.Path("r.svk");
  ASSERT_TRUE(SaveResultFile(platform::RealPath{platform::AnsiToUtf8(file)}).Ok());
  FileTable.clear();

  const TRun run = Scan({"-p", file, "--select=keep:" + tree.Path("keep")});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, platform::AnsiToUtf8(sound) + "\n");
  const struct {
    std::string Path;
    TRefusal Reason;
  } named[] = {
      {"data" + sep + "u.txt", TRefusal::NotFullPath},
      {big, TRefusal::NotAsSaved},
      {link, TRefusal::Link},
      {tree.Path("sel/x.txt"), TRefusal::LastCopy},
#ifdef _WIN32
      {tree.Path("sel/NUL.txt"), TRefusal::NameNotAsRead},
#endif
  };
  for (const auto& n : named) {
    const std::string line =
        "sverkol-scan: «" + platform::AnsiToUtf8(n.Path) + "»: " + std::string(RefusalText(n.Reason)) + "; путь не выведен\n";
    EXPECT_NE(run.err.find(line), std::string::npos) << line << "\nin:\n" << run.err;
  }
  EXPECT_NE(run.err.find("«" + platform::AnsiToUtf8(tree.Path("sel/gone.txt")) + "»: файла нет"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("не сравнивалось"), std::string::npos) << "compared by content";
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), static_cast<std::ptrdiff_t>(std::size(named) + 1))
      << run.err;
  const TRun summary = Scan({"-p", file, "--select=keep:" + tree.Path("keep"), "--summary"});
  EXPECT_NE(summary.err.find("Выбрано файлов: 1, 4 байта\n"), std::string::npos) << "what is printed";

  // Without the content criterion the files need not be copies: said on
  // standard error beside the list, and in the summary.
  TRulesTree t;
  const TRun bySize = Scan({"-q", "-s", "--select=first", "--summary", t.root});
  EXPECT_EQ(bySize.code, kExitOk);
  EXPECT_NE(bySize.err.find("sverkol-scan: " + ContentNotComparedText({0, 1, 0})), std::string::npos) << bySize.err;
  EXPECT_NE(bySize.err.find("сверх одного файла в группе"), std::string::npos) << bySize.err;
  EXPECT_EQ(bySize.err.find("можно освободить"), std::string::npos) << bySize.err;
  // By size the 13 files make groups of 4, 5 and 6 bytes: all but three.
  EXPECT_EQ(SelectedPaths(bySize.out, '\n').size(), 10u) << "the rules still select";
}

// The files and folders a scan could not list or read are counted on one
// line at its end, with -q too, and named: the first few, or with -v every
// one; a scan that left nothing out has no line.
TEST(Scanner, SaysWhatItLeftOutAndNamesIt) {
  TTempTree tree;
  std::vector<std::string> gone;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "gone" + std::to_string(i);
    tree.File(name, "same");
    gone.push_back(tree.Path(name));
  }
  tree.File("kept1", "same");
  tree.File("kept2", "same");
  // A folder whose name is longer than the tables hold is listed all the
  // same (by its own name): nothing to say of it.
  tree.MakeFolder(std::string(129, 'f'));
  // The files vanish once the walk has listed them: their reads fail.
  const auto run = [&](std::vector<std::string> args) {
    for (int i = 0; i < 8; ++i) tree.File("gone" + std::to_string(i), "same");
    TCapture console;
    console.onErr = [&](std::string_view text) {
      if (text.find("Сравнение файлов") == std::string_view::npos) return;
      for (int i = 0; i < 8; ++i) tree.Remove("gone" + std::to_string(i));
    };
    args.push_back(tree.Root());
    EXPECT_EQ(RunScanner(args, console), kExitOk);
    WaitForCacheWriter();  // as the program's end does
    return console.err.substr(console.err.find("Найдено"));
  };
  std::string named;
  for (int i = 0; i < 5; ++i) named += "  " + gone[static_cast<std::size_t>(i)] + "\n";
  EXPECT_EQ(run({"-c"}), "Найдено 2 дублирующихся файлов\n"
                         "sverkol-scan: не удалось прочитать папок: 0, файлов: 8\n" +
                             named + "  … и ещё 3 (все пути покажет параметр «-v»)\n");
  for (int i = 5; i < 8; ++i) named += "  " + gone[static_cast<std::size_t>(i)] + "\n";
  EXPECT_EQ(run({"-c", "-v"}),
            "Найдено 2 дублирующихся файлов\nsverkol-scan: не удалось прочитать папок: 0, файлов: 8\n" + named);
  EXPECT_EQ(Scan({"-q", "-c", tree.Root()}).err, "");
}

#ifndef _WIN32
// A folder that can be read but not entered, and one that can't be read,
// are named as folders not read (as another user than root, whom no
// permission stops: in a child process).
TEST(Scanner, NamesFoldersThatCantBeListedOrEntered) {
  TTempTree tree;
  tree.File("a/x", "same");
  tree.File("b/x", "same");
  tree.File("shut/x", "same");
  tree.File("unread/x", "same");
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  ASSERT_EQ(chmod(tree.Path("shut").c_str(), 0644), 0);   // read, not entered
  ASSERT_EQ(chmod(tree.Path("unread").c_str(), 0311), 0); // entered, not read
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  // No cache writer of an earlier test may run on as the process forks: the
  // child's copy of it would wait for a thread it does not have.
  WaitForCacheWriter();
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    TCapture console;
    const int code = RunScanner({"-q", "-c", tree.Root()}, console);
    WaitForCacheWriter();  // as the program's end does
    const std::string text = std::to_string(code) + "\n" + console.err;
    if (write(out[1], text.data(), text.size()) < 0) _exit(4);
    _exit(0);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  chmod(tree.Path("shut").c_str(), 0755);
  chmod(tree.Path("unread").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(text, "0\nsverkol-scan: не удалось прочитать папок: 2, файлов: 0\n  " + tree.Path("shut") +
                      "/\n  " + tree.Path("unread") + "/\n");
}
#endif

// The filters' options: what they leave out is not in the output, the
// line after the scan says which were on and how much they left out, and
// --help lists them.
TEST(Scanner, FilterOptionsLeaveOutAndSaySo) {
  TTempTree tree;
  tree.File("a.txt", "same");
  tree.File("sub/a.txt", "same");
  tree.File("cache/a.txt", "same");
  tree.File("cache/deep/a.txt", "same");
  tree.File("b.txt", "ab");
  tree.File("sub/b.txt", "ab");
  tree.File("x.tmp", "same");
  const TRun run = Scan({"-c", "--min-size=3", "--exclude", tree.Path("cache"), "--exclude-name=*.TMP", tree.Root()});
  EXPECT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(ParseGroups(run.out), (Groups{{tree.Path("a.txt"), tree.Path("sub/a.txt")}}));
  EXPECT_NE(run.err.find("Фильтры: от 3 байт, без 1 папки, кроме *.TMP; пропущено файлов: 3, папок: 1\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Scan({"-q", "-c", "--min-size=3", tree.Root()}).err, "");
  // Without filters, no such line.
  EXPECT_EQ(Scan({"-c", tree.Root()}).err.find("Фильтры"), std::string::npos);

  const TRun missing = Scan({"-c", "--exclude", tree.Path("nowhere"), tree.Root()});
  EXPECT_EQ(missing.code, kExitUsage);
  EXPECT_NE(missing.err.find("«" + tree.Path("nowhere") + "»: нет такой папки (параметр «--exclude»)"), std::string::npos)
      << missing.err;
  EXPECT_EQ(missing.out, "");

  const std::string help = Scan({"--help"}).out;
  for (const char* option : {"--min-size", "--max-size", "--exclude=", "--include-name", "--exclude-name", "--skip-system"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(Scanner, FewFilesOrNoDuplicates) {
  TTempTree tree;
  tree.File("one/only.txt", "1");
  tree.File("two/a.txt", "1");
  tree.File("two/b.txt", "22");
  {
    SCOPED_TRACE("a single file: no group, but the table shows it");
    const TRun groups = Scan({tree.Path("one")});
    EXPECT_EQ(groups.code, kExitOk);
    EXPECT_EQ(groups.out, "");
    EXPECT_EQ(groups.err, "Сканирование папок\nДублирующихся файлов не найдено\n");
    const TRun table = Scan({"-t", tree.Path("one")});
    EXPECT_EQ(table.out.substr(table.out.find('\n') + 1, 11), "0\tonly.txt\t");
  }
  {
    SCOPED_TRACE("no duplicates: nothing to save, and an old file is not touched");
    const std::string old = tree.File("old.svk", "old");
    const TRun run = Scan({"-o", old, tree.Path("two")});
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(kPhases + "Найдено 0 дублирующихся файлов\n"), std::string::npos);
    EXPECT_NE(run.err.find("дубликатов нет, файл «" + old + "» не записан"), std::string::npos);
    EXPECT_EQ(ReadAll(old), "old");
  }
}

TEST(Scanner, ReportsOnATerminalAPipeOrNowhere) {
  TFixture f;
  const TRun pipe = Scan({"-c", f.root});
  EXPECT_EQ(pipe.err, kPhases + "Найдено 5 дублирующихся файлов\n");

  const TRun terminal = Scan({"-c", f.root}, true);
  ASSERT_FALSE(terminal.err.empty());
  EXPECT_EQ(terminal.err.front(), '\r');
  EXPECT_EQ(terminal.err.find('\n'), terminal.err.size() - 1) << "one line, ended once";
  const std::string last = terminal.err.substr(terminal.err.rfind('\r') + 1);
  EXPECT_EQ(last.rfind("Найдено 5 дублирующихся файлов", 0), 0u) << last;
  EXPECT_NE(terminal.err.find("\rСравнение файлов"), std::string::npos);

  EXPECT_EQ(Scan({"-q", "-c", f.root}).err, "");
}

TEST(ConsoleReports, ShareAndTimeLeft) {
  using std::chrono::duration;
  const struct {
    std::uint64_t Done, Total;
    double Seconds;
    const char* Text;
  } cases[] = {
      {0, 0, 5, ""},                                      // nothing to compare
      {0, 100, 5, "— 0 %"},                               // nothing done: no estimate
      {50, 100, 0.5, "— 50 %"},                           // too soon for one
      {25, 100, 10, "— 25 %, осталось 0:30"},
      {1, 3, 100, "— 33 %, осталось 3:20"},
      {1, 1000, 10, "— 0 %, осталось 2:46:30"},           // 9,990 s
      {999, 1000, 999, "— 99 %, осталось 0:01"},          // a part of a second shown as one
      {100, 100, 9, "— 100 %"},
      {150, 100, 9, "— 100 %"},                           // never past the whole
      {1ull << 40, 1ull << 41, 60, "— 50 %, осталось 1:00"},  // terabytes
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShareText(c.Done, c.Total, duration<double>(c.Seconds)), c.Text)
        << c.Done << " of " << c.Total << " after " << c.Seconds << " s";

  // On a terminal the share follows the progress text on the phase's line,
  // each new percent drawn at once; a pipe gets the phase texts alone.
  TCapture terminal(true), pipe(false);
  for (IConsole* console : {static_cast<IConsole*>(&terminal), static_cast<IConsole*>(&pipe)}) {
    TConsoleReports reports(*console, false);
    reports.ShowOperation("Сравнение файлов");
    reports.ShowProgress("7 из 9 ");
    reports.ShowShare(50, 100);
    reports.ShowOperation("Сортировка");
    reports.Finish();
  }
  EXPECT_NE(terminal.err.find("\rСравнение файлов 7 из 9 — 50 %"), std::string::npos) << terminal.err;
  const std::string last = terminal.err.substr(terminal.err.rfind('\r') + 1);
  EXPECT_EQ(last.rfind("Сортировка", 0), 0u) << last;
  EXPECT_EQ(last.find('%'), std::string::npos) << "the next phase drops the share: " << last;
  EXPECT_EQ(pipe.err, "Сравнение файлов\nСортировка\n");
}

// Ctrl+C in any phase, the sort included (which no stop interrupts): the
// scanner ends with 130, prints nothing, writes no result file and leaves
// no temporary file.
TEST(Scanner, StopInEveryPhaseEndsWithNothingWritten) {
  TFixture f;
  for (const char* phase : {"Сканирование папок", "Сравнение файлов", "Обработка результата", "Сортировка"}) {
    SCOPED_TRACE(phase);
    TCapture console;
    // Pressing Ctrl+C as the phase begins.
    console.onErr = [phase](std::string_view text) {
      if (text.find(phase) != std::string_view::npos) StopRequested = true;
    };
    const std::string file = f.tree.Path("r.svk");
    const int code = RunScanner({"-c", "-o", file, f.root}, console);
    WaitForCacheWriter();  // as the program's end does
    EXPECT_EQ(code, kExitStopped);
    EXPECT_EQ(console.out, "");
    EXPECT_FALSE(std::filesystem::exists(file));
    std::size_t temporary = 0;
    for (const auto& e : std::filesystem::directory_iterator(f.root))
      temporary += e.path().extension() == ".tmp" ? 1 : 0;
    EXPECT_EQ(temporary, 0u);
    if (std::string_view(phase) != "Сортировка") {
      EXPECT_TRUE(FileTable.empty());
      EXPECT_EQ(console.err.substr(console.err.size() - std::strlen("Сканирование прервано\n")),
                "Сканирование прервано\n");
    }
  }
  StopRequested = false;
}

// The temporary files being written go when Ctrl+C ends the program at
// once: a result file's, the content cache's (whose writer may still run as
// the result is written), or both; one written to its end and put in place
// is no longer named.
TEST(StopHandler, RemovesTheTemporaryFileBeingWritten) {
  TTempTree tree;
  using platform::TTemporaryKind;
  const std::vector<std::vector<TTemporaryKind>> cases = {
      {TTemporaryKind::kResult}, {TTemporaryKind::kCache}, {TTemporaryKind::kResult, TTemporaryKind::kCache}};
  for (const std::vector<TTemporaryKind>& kinds : cases) {
    SCOPED_TRACE(kinds.size());
    platform::IoFile files[2];
    std::vector<std::string> names;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      names.push_back(tree.Path("~svk" + std::to_string(static_cast<int>(kinds[k])) + ".tmp"));
      ASSERT_EQ(files[k].CreateNew(Real(names.back())), 0);
      ASSERT_EQ(files[k].WriteExact("half", 4), 0);
      platform::SetTemporaryInWriting(Real(names.back()), kinds[k]);
    }
    platform::RemoveTemporaryInWriting();  // as the handler does, the files still open
    for (std::size_t k = 0; k < kinds.size(); ++k) files[k].Close();
    for (const std::string& name : names) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  }
  // Saved: nothing named, nothing removed.
  FolderTable.assign(2, TFolderEntry{});
  FolderTable[1].Name.Assign("x");
  FileTable.assign(1, TFileEntry{});
  FileTable[0].FolderIndex = 1;
  ASSERT_TRUE(SaveResultFile(Real(tree.Path("r.svk"))).Ok());
  platform::RemoveTemporaryInWriting();
  EXPECT_TRUE(std::filesystem::exists(tree.Path("r.svk")));
  FileTable.clear();
}

#ifdef _WIN32
TEST(Scanner, CtrlCSetsStopWhileAsked) {
  const bool made = AllocConsole();
  StopRequested = false;
  InstallStopHandler();
  SetStopAsks(true);
  // Ctrl+C itself is refused to a process started without one; Ctrl+Break
  // comes the same way and is handled alike.
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
    RemoveStopHandler();
    GTEST_SKIP() << "no console here: " << made << " " << GetLastError();
  }
  for (int i = 0; i < 300 && !StopRequested; ++i) Sleep(10);
  EXPECT_TRUE(StopRequested);
  RemoveStopHandler();
  if (made) FreeConsole();
  StopRequested = false;
}
#else
TEST(Scanner, CtrlCSetsStopWhileAskedAndOtherwiseEndsTheProgram) {
  TTempTree tree;
  const std::string temporary = tree.File("~svk2.tmp", "half");
  EXPECT_EXIT(
      {
        StopRequested = false;
        InstallStopHandler();
        SetStopAsks(true);
        raise(SIGINT);
        if (!StopRequested) _exit(3);
        platform::SetTemporaryInWriting(Real(temporary));
        raise(SIGINT);  // the second: at once
        _exit(4);
      },
      testing::KilledBySignal(SIGINT), "");
  EXPECT_FALSE(std::filesystem::exists(temporary)) << "the file being written stays";
  EXPECT_EXIT(
      {
        InstallStopHandler();
        SetStopAsks(true);
        SetStopAsks(false);
        raise(SIGINT);
        _exit(4);
      },
      testing::KilledBySignal(SIGINT), "")
      << "after the scan Ctrl+C ends the program";
}
#endif

// ---- the built program ----------------------------------------------------------

namespace {

std::string ProgramPath() {
  std::string self;
#ifdef _WIN32
  char buffer[MAX_PATH];
  self.assign(buffer, GetModuleFileNameA(nullptr, buffer, MAX_PATH));
#else
  self = std::filesystem::read_symlink("/proc/self/exe").string();
#endif
  std::string folder = self.substr(0, self.find_last_of("\\/") + 1) + SVERKOL_SCAN_FOLDER;
  for (char& c : folder)
    if (c == '/') c = platform::kPathSeparator;
  return folder + platform::kPathSeparator + SVERKOL_SCAN_NAME;
}

#ifdef _WIN32
// One argument as the C runtime's parser reads it back.
std::string Quote(const std::string& arg) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    quoted += c;
    backslashes = 0;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}
#endif

// Where the program's standard output goes.
enum class TOut {
  kFile,
  kReadOnlyFile,  // every write fails
  kClosedPipe,    // a pipe whose reader has gone
};

// Runs the program with its standard output as asked and its standard error
// sent to a file. utf8Args (Windows): arguments after args, given in UTF-8
// and passed on the Unicode command line, as a shell passes names of any
// alphabet.
TRun RunProgram(const std::vector<std::string>& args, TOut to = TOut::kFile,
                const std::vector<std::string>& utf8Args = {}) {
  TTempTree io;
  const std::string out = io.Path("out"), err = io.Path("err");
  const std::string program = ProgramPath();
  TRun run;
#ifdef _WIN32
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE hOut = INVALID_HANDLE_VALUE;
  if (to == TOut::kClosedPipe) {
    HANDLE reader = INVALID_HANDLE_VALUE;
    if (!CreatePipe(&reader, &hOut, &inherit, 0)) ADD_FAILURE() << "no pipe: " << GetLastError();
    CloseHandle(reader);
  } else {
    hOut = CreateFileA(out.c_str(), to == TOut::kFile ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  }
  HANDLE hErr = CreateFileA(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  auto wide = [](UINT codePage, const std::string& text) {
    std::wstring w(text.size(), L'\0');
    w.resize(static_cast<std::size_t>(MultiByteToWideChar(
        codePage, 0, text.data(), static_cast<int>(text.size()), w.data(), static_cast<int>(w.size()))));
    return w;
  };
  std::wstring line = wide(CP_ACP, Quote(program));
  for (const std::string& a : args) line += L" " + wide(CP_ACP, Quote(a));
  for (const std::string& a : utf8Args) line += L" " + wide(CP_UTF8, Quote(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = INVALID_HANDLE_VALUE;
  si.hStdOutput = hOut;
  si.hStdError = hErr;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(wide(CP_ACP, program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     nullptr, &si, &pi)) {
    WaitForSingleObject(pi.hProcess, 120000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    run.code = static_cast<int>(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  } else {
    ADD_FAILURE() << "can't start " << program << ": " << GetLastError();
  }
  CloseHandle(hOut);
  CloseHandle(hErr);
#else
  int pipeEnds[2] = {-1, -1};
  if (to == TOut::kClosedPipe) {
    EXPECT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[0]);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = to == TOut::kClosedPipe
                      ? pipeEnds[1]
                      : open(out.c_str(), (to == TOut::kFile ? O_WRONLY : O_RDONLY) | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (pipeEnds[1] >= 0) close(pipeEnds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
#endif
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  return run;
}

}  // namespace

#ifdef _WIN32
// A folder named on the command line with letters the code page lacks is
// scanned under its short form, never under a look-alike's name; one whose
// path can't be held even so is refused.
TEST(ScanProgram, FoldersOutsideTheCodePageAreScannedUnderTheirShortForm) {
  TTempTree tree;
  tree.File("Cafe/a.txt", "look-alike");
  tree.File("Cafe/b.txt", "look-alike");
  // "Café" itself, made through the Unicode API, with two equal files.
  const std::string root = tree.Root();
  ASSERT_TRUE(CreateDirectoryW((std::filesystem::path(root).wstring() + L"Caf\u00e9").c_str(), nullptr));
  const std::string cafe = root + namedfiles::ShortName(root, "Café") + "\\";  // the rest stays long
  ASSERT_TRUE(namedfiles::WriteFile(cafe, "one.txt", "real"));
  ASSERT_TRUE(namedfiles::WriteFile(cafe, "two.txt", "real"));
  const TRun run = RunProgram({"-q", "-c"}, TOut::kFile, {platform::AnsiToUtf8(root) + "Café"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, platform::AnsiToUtf8(cafe) + "one.txt\n" + platform::AnsiToUtf8(cafe) + "two.txt\n");

  // Nested deep enough that even the short form is longer than 128.
  std::string deep = root, deepUtf8 = platform::AnsiToUtf8(root);
  while (ShortForm(deep).size() <= 140) {
    ASSERT_TRUE(CreateDirectoryW((std::filesystem::path(deep).wstring() + L"\u0142\u0142\u0142\u0142\u0142\u0142\u0142\u0142\u0142\u0142").c_str(), nullptr));
    deep += namedfiles::ShortName(deep, "łłłłłłłłłł") + "\\";
    deepUtf8 += "łłłłłłłłłł\\";
  }
  const TRun refused = RunProgram({"-q"}, TOut::kFile, {deepUtf8});
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("длиннее 128 знаков"), std::string::npos) << refused.err;
}

// Files and folders whose names the code page lacks letters of are printed
// by their own names, not their short ones.
TEST(ScanProgram, PrintsEachFileByItsOwnName) {
  TTempTree tree;
  const std::string root = tree.Root();
  ASSERT_TRUE(CreateDirectoryW((std::filesystem::path(root).wstring() + L"\u03a6\u03ac\u03ba\u03b5\u03bb\u03bf\u03c2").c_str(), nullptr));
  const std::string folder = root + namedfiles::ShortName(root, "Φάκελος") + "\\";
  ASSERT_TRUE(namedfiles::WriteFile(folder, "報告.txt", "same"));
  ASSERT_TRUE(namedfiles::WriteFile(folder, "😀.txt", "same"));
  const TRun run = RunProgram({"-q", "-c", root});
  EXPECT_EQ(run.code, 0) << run.err;
  const std::string shown = platform::AnsiToUtf8(root) + "Φάκελος\\";
  EXPECT_TRUE(run.out == shown + "報告.txt\n" + shown + "😀.txt\n" ||
              run.out == shown + "😀.txt\n" + shown + "報告.txt\n")
      << run.out;
}
#endif

TEST(ScanProgram, ScansPrintsUtf8AndExits) {
  TFixture f;
  const TRun run = RunProgram({"--content", f.root});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ParseGroups(run.out),
            f.Expect({{"a/x.txt", "a/b/X.TXT", "c/y.txt"}, {"c/REPORT", "d/REPORT"}}));
  EXPECT_EQ(run.err, kPhases + "Найдено 5 дублирующихся файлов\n");

  const TRun missing = RunProgram({f.tree.Path("nowhere")});
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "sverkol-scan: «" + f.tree.Path("nowhere") + "»: нет такой папки\n");

  const TRun help = RunProgram({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.substr(0, help.out.find('\n')),
            "Использование: sverkol-scan [ПАРАМЕТР]... ПАПКА...");

  // Output that can't be written is a failure, not a success with a list
  // that a script would take for the whole result.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--content", f.root}, std::vector<std::string>{"--help"}}) {
    const TRun lost = RunProgram(args, TOut::kReadOnlyFile);
    EXPECT_EQ(lost.code, 3) << args[0];
    EXPECT_NE(lost.err.find("sverkol-scan: не удалось записать вывод"), std::string::npos)
        << lost.err;
    // A reader that has gone is told by the code alone: no signal ends the
    // program, and it adds no message.
    const TRun gone = RunProgram(args, TOut::kClosedPipe);
    EXPECT_EQ(gone.code, 3) << args[0];
    EXPECT_EQ(gone.err.find("не удалось записать вывод"), std::string::npos) << gone.err;
  }
}

// What a pipe into "xargs -0" gets: the selected paths alone, each
// NUL-ended; the summary goes to standard error.
TEST(ScanProgram, SelectWritesOnlyPathsForXargs) {
  TFixture f;
  const TRun run = RunProgram({"-q", "-c", "-0", "--select=keep:" + f.tree.Path("a"), "--summary", f.root});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, f.Shown("c/y.txt") + std::string(1, '\0'));
  const std::string summary = "Групп: 2, файлов: 5, можно освободить: 17 байт\nВыбрано файлов: 1, 5 байт\n";
  EXPECT_TRUE(run.err.ends_with(summary)) << run.err;
}
