// The noun after a number: the form Russian takes for each count.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/Plural.h"

namespace {

TEST(PluralForm, TheLastTwoDigitsChooseTheForm) {
  const struct {
    std::uint64_t N;
    const char* Bytes;
    const char* Files;
    const char* Groups;
  } cases[] = {
      {0, "байт", "файлов", "групп"},
      {1, "байт", "файл", "группа"},
      {2, "байта", "файла", "группы"},
      {3, "байта", "файла", "группы"},
      {4, "байта", "файла", "группы"},
      {5, "байт", "файлов", "групп"},
      {10, "байт", "файлов", "групп"},
      {11, "байт", "файлов", "групп"},
      {12, "байт", "файлов", "групп"},
      {13, "байт", "файлов", "групп"},
      {14, "байт", "файлов", "групп"},
      {15, "байт", "файлов", "групп"},
      {20, "байт", "файлов", "групп"},
      {21, "байт", "файл", "группа"},
      {22, "байта", "файла", "группы"},
      {24, "байта", "файла", "группы"},
      {25, "байт", "файлов", "групп"},
      {34, "байта", "файла", "группы"},
      {100, "байт", "файлов", "групп"},
      {101, "байт", "файл", "группа"},
      {104, "байта", "файла", "группы"},
      {111, "байт", "файлов", "групп"},
      {112, "байт", "файлов", "групп"},
      {114, "байт", "файлов", "групп"},
      {121, "байт", "файл", "группа"},
      {1011, "байт", "файлов", "групп"},
      {1023, "байта", "файла", "группы"},
      {1000001, "байт", "файл", "группа"},
      {UINT64_MAX, "байт", "файлов", "групп"},  // …615
      {UINT64_MAX - 3, "байт", "файлов", "групп"},  // …612
      {UINT64_MAX - 13, "байта", "файла", "группы"},  // …602
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.N);
    EXPECT_EQ(PluralForm(c.N, kBytesWord), c.Bytes);
    EXPECT_EQ(PluralForm(c.N, kFilesWord), c.Files);
    EXPECT_EQ(PluralForm(c.N, kGroupsWord), c.Groups);
  }
  EXPECT_EQ(CountWith(34, kBytesWord), "34 байта");
  EXPECT_EQ(CountWith(360, kGroupsWord), "360 групп");
  EXPECT_EQ(CountWith(21, kFilesWord), "21 файл");
}

}  // namespace
