// A noun after a number in Russian: "1 байт", "2 байта", "5 байт",
// "21 файл", "22 файла", "11 групп". The window and the console scanner
// write their counts with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A noun's three forms after a number (UTF-8): after 1, 21, 101 …; after
// 2–4, 22–24 …; after 0, 5–20, 25–30, 111 ….
struct TWordForms {
  std::string_view One;
  std::string_view Few;
  std::string_view Many;
};

inline constexpr TWordForms kBytesWord{"байт", "байта", "байт"};
// After "от" and "до": "от 1 байта", "до 3 байт", "от 5 байт".
inline constexpr TWordForms kBytesFromWord{"байта", "байт", "байт"};
inline constexpr TWordForms kFilesWord{"файл", "файла", "файлов"};
inline constexpr TWordForms kGroupsWord{"группа", "группы", "групп"};

// Which of the three forms follows n. The last two digits decide: 11–14
// take the form of 5, whatever their last digit.
enum class TPlural { One, Few, Many };
constexpr TPlural PluralOf(std::uint64_t n) {
  const std::uint64_t lastTwo = n % 100, last = n % 10;
  if (lastTwo >= 11 && lastTwo <= 14) return TPlural::Many;
  if (last == 1) return TPlural::One;
  if (last >= 2 && last <= 4) return TPlural::Few;
  return TPlural::Many;
}

// The noun's form that follows n.
constexpr std::string_view PluralForm(std::uint64_t n, const TWordForms& word) {
  switch (PluralOf(n)) {
    case TPlural::One: return word.One;
    case TPlural::Few: return word.Few;
    case TPlural::Many: break;
  }
  return word.Many;
}

// n in decimal digits, a space and the noun's form for it: "34 байта".
inline std::string CountWith(std::uint64_t n, const TWordForms& word) {
  return std::to_string(n) + " " + std::string(PluralForm(n, word));
}
