// The rules a path must pass before the shell gets it, as plain strings:
// the Windows rules are tested on both builds.
#include <gtest/gtest.h>

#include <string>

#include "platform/PathRules.h"

using namespace platform;

namespace {

TEST(PathRules, WindowsTakesOnlyFullyQualifiedPathsOfNamesAsTheyRead) {
  struct Case {
    std::string path;
    bool taken;
  };
  const Case cases[] = {
      {"C:\\Data\\a.txt", true},
      {"z:\\a.txt", true},
      {"C:\\", true},                        // a drive's root, as a folder
      {"C:\\Data\\", true},                  // a folder
      {"\\\\server\\share\\a.txt", true},
      {"\\\\server\\share\\", true},
      {"C:\\Data\\.hidden", true},           // a leading dot is a name like any
      {"C:\\Data\\a.b.c", true},
      {"C:\\Data\\CONSOLE.txt", true},       // not a device: more than the device's name
      {"C:\\Data\\COM0", true},
      {"C:\\Data\\NULL", true},
      {"C:\\Data\\\xcf\xf0\xe8\xe2\xe5\xf2.txt", true},  // Cyrillic in code page 1251
      // Not fully qualified: the shell would take them from its working folder.
      {"/tmp/run/victim.txt", false},
      {"/tmp/run\\victim.txt", false},
      {"Data\\a.txt", false},
      {"\\Data\\a.txt", false},              // the current drive's
      {"C:Data\\a.txt", false},              // the current folder of drive C
      {"C:/Data/a.txt", false},
      {"1:\\a.txt", false},
      {"", false},
      {"\\\\server\\a.txt", false},          // no share
      {"\\\\server\\\\a.txt", false},
      {"\\\\?\\C:\\a.txt", false},           // the system's own forms of paths
      {"\\\\.\\C:\\a.txt", false},
      // Names Windows rewrites or can't hold.
      {"C:\\Data\\victim.txt.", false},
      {"C:\\Data\\victim.txt ", false},
      {"C:\\r.\\a.txt", false},
      {"C:\\r \\a.txt", false},
      {"C:\\Data\\CON", false},
      {"C:\\Data\\con", false},
      {"C:\\Data\\NUL.txt", false},
      {"C:\\Data\\aux.tar.gz", false},
      {"C:\\Data\\PRN .txt", false},
      {"C:\\Data\\COM1", false},
      {"C:\\Data\\lpt9.log", false},
      {"C:\\Data\\COM\xc2\xb9", false},       // COM and LPT with a superscript 1, 2 or 3 (UTF-8)
      {"C:\\Data\\lpt\xc2\xb3.log", false},
      {"C:\\Data\\COM\xe2\x81\xb4", true},   // a superscript 4 makes no device
      {"C:\\Data\\COM\xc2\xb9\xc2\xb9", true},
      {"C:\\Data\\CONIN$", false},
      {"C:\\CON\\a.txt", false},
      {"C:\\Data\\a:stream", false},
      {"C:\\Data\\a?b", false},
      {"C:\\Data\\*", false},
      {"C:\\Data\\a<b", false},
      {"C:\\Data\\a|b", false},
      {"C:\\Data\\a\"b", false},
      {"C:\\Data\\a\tb", false},
      {"C:\\Data\\..\\a.txt", false},
      {"C:\\Data\\.\\a.txt", false},
      {"C:\\Data\\..", false},
      {"C:\\Data\\\\a.txt", false},          // an empty name
      {"C:\\Data\\a.txt\\", true},           // a folder named a.txt
      {"C:\\" + std::string(kMaxPathLength, 'n'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWindowsShellPath(c.path), c.taken) << c.path;
  std::string deep = "C:";  // a path of the longest length, and one longer
  while (deep.size() + 2 <= kMaxPathLength) deep += "\\n";
  EXPECT_TRUE(IsWindowsShellPath(deep)) << deep.size();
  EXPECT_FALSE(IsWindowsShellPath(deep + "\\n"));
}

TEST(PathRules, DeviceNamesAndFinalDotsInWideNames) {
  EXPECT_TRUE(NameWindowsRewrites(std::wstring_view(L"nul.txt")));
  EXPECT_TRUE(NameWindowsRewrites(std::wstring_view(L"a.")));
  EXPECT_TRUE(NameWindowsRewrites(std::wstring_view(L"LPT\x00b2.txt")));
  EXPECT_FALSE(NameWindowsRewrites(std::wstring_view(L"LPT\x2074")));
  EXPECT_FALSE(NameWindowsRewrites(std::wstring_view(L"\x041f\x0440\x0438.txt")));
  EXPECT_FALSE(NameWindowsRewrites(std::wstring_view(L"")));
}

TEST(PathRules, LinuxTakesOnlyAbsolutePathsWithoutDotNames) {
  struct Case {
    const char* path;
    bool taken;
  } const cases[] = {
      {"/tmp/a.txt", true},   {"/", true},           {"/tmp/", true},
      {"/tmp/a.", true},      {"/tmp/CON", true},    {"/tmp/a?b", true},
      {"tmp/a.txt", false},   {"", false},           {"C:\\a.txt", false},
      {"/tmp/../a", false},   {"/tmp/./a", false},   {"/tmp//a", false},
      {"/..", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPosixShellPath(c.path), c.taken) << c.path;
}

}  // namespace
