// The settings file: what is written reads back, and a file that is
// missing, cut short, changed or not the program's reads as none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Settings.h"
#include "tests/support/TempTree.h"

namespace {

std::string settingsPath;
platform::RealPath SettingsHere() { return Real(settingsPath); }

TEST(Settings, WrittenValuesReadBackAndAnythingElseReadsAsNone) {
  TTempTree tree;
  // In folders not made yet: the write makes them.
  settingsPath = tree.Path("app/data/settings");
  platform::SettingsFileSeam = SettingsHere;
  const platform::TSettingValues values = {
      {"min-size", "1024"}, {"left-out-folder", "C:\\Мои файлы\\100% кэш"}, {"take-names", "a\nb\r%0A"}, {"x", ""}};
  platform::TSettingValues read = {{"stale", "1"}};
  EXPECT_FALSE(platform::ReadSettings(read)) << "no file yet";
  EXPECT_TRUE(read.empty());
  ASSERT_TRUE(platform::WriteSettings(values));
  ASSERT_TRUE(platform::ReadSettings(read));
  EXPECT_EQ(read, values);
  EXPECT_FALSE(std::filesystem::exists(settingsPath + ".tmp"));
  // Written again in its place.
  ASSERT_TRUE(platform::WriteSettings({{"a", "b"}}));
  ASSERT_TRUE(platform::ReadSettings(read));
  EXPECT_EQ(read, (platform::TSettingValues{{"a", "b"}}));
  // A name that can't be a line's is refused, the file left as it was.
  EXPECT_FALSE(platform::WriteSettings({{"a=b", "c"}}));
  EXPECT_FALSE(platform::WriteSettings({{"", "c"}}));
  ASSERT_TRUE(platform::ReadSettings(read));
  EXPECT_EQ(read, (platform::TSettingValues{{"a", "b"}}));
  platform::SettingsFileSeam = nullptr;

  const std::string good = platform::SettingsText(values);
  ASSERT_TRUE(platform::ParseSettingsText(good, read));
  EXPECT_EQ(read, values);
  std::string changed = good;
  changed[changed.find("1024")] = '2';
  std::string noLine = good;
  noLine.insert(noLine.find("x="), "no equals sign\n");
  std::string crlf = good;
  crlf.replace(crlf.find('\n'), 1, "\r\n");
  const std::string damaged[] = {
      "",
      "garbage",
      good.substr(0, good.size() - 1),             // cut in the check line
      good.substr(0, good.find("check=")),         // no check line
      changed,                                     // changed after the check was made
      noLine,                                      // a line that is no name and value
      crlf,
      std::string("\xFF") + good,                  // not the program's first line
      good + "extra=1\n",                          // after the check line
  };
  for (const std::string& text : damaged) {
    read = {{"stale", "1"}};
    EXPECT_FALSE(platform::ParseSettingsText(text, read)) << text;
    EXPECT_TRUE(read.empty()) << text;
  }
}

}  // namespace
