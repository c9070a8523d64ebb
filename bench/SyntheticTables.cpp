#include "bench/SyntheticTables.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <random>
#include <string>
#include <string_view>

#include "engine/Shared.h"

namespace bench {

namespace {

constexpr std::array<std::string_view, 16> kFolderWords = {
    "Photos", "Docs", "Music", "Backup", "Projects", "src", "Archive", "Old",
    "Фото", "Документы", "Музыка", "Отчёты", "Архив", "Разное", "Работа", "2004"};
constexpr std::array<std::string_view, 16> kFileWords = {
    "report", "image", "IMG", "photo", "data", "notes", "letter", "invoice",
    "отчёт", "письмо", "фото", "счёт", "заметки", "таблица", "договор", "план"};
constexpr std::array<std::string_view, 10> kExtensions = {
    ".txt", ".jpg", ".JPG", ".png", ".doc", ".pdf", ".mp3", ".dat", ".xml", ""};
constexpr std::array<std::string_view, 6> kCommonNames = {
    "README.txt", "index.html", "Thumbs.db", "desktop.ini", "Отчёт.doc", "cover.jpg"};

// ASCII letters only: the Cyrillic words keep their case, enough for names
// that differ only in case.
std::string VaryCase(std::string name, unsigned how) {
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) continue;
    c = static_cast<char>(how == 0 ? std::toupper(u) : std::tolower(u));
  }
  return name;
}

}  // namespace

void MakeSyntheticTables(std::size_t fileCount, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  const auto below = [&](std::size_t n) {
    return static_cast<std::size_t>(std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng));
  };
  const auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };

  FolderTable.assign(1, TFolderEntry{});
  TFolderEntry root;
  root.ParentIndex = 0;
  // A root that names no existing folder, so that a walk lists nothing.
  root.Name.Assign("/nonexistent-sverkol-bench/synthetic");
  FolderTable.push_back(root);
  const std::size_t folderCount = std::max<std::size_t>(1, fileCount / 25);
  for (std::size_t k = 1; k < folderCount; ++k) {
    TFolderEntry folder;
    // Any earlier folder may be the parent, which keeps parents before
    // children as a walk does.
    folder.ParentIndex = static_cast<std::int32_t>(1 + below(FolderTable.size() - 1));
    folder.Name.Assign(std::string(kFolderWords[below(kFolderWords.size())]) + "_" +
                       std::to_string(k));
    FolderTable.push_back(folder);
  }

  const auto randomSize = [&]() -> std::int32_t {
    const double r = std::uniform_real_distribution<double>(0, 1)(rng);
    const auto logUniform = [&](double lo, double hi) {
      return static_cast<std::int32_t>(
          std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(rng)));
    };
    if (r < 0.005) return 0;
    if (r < 0.85) return logUniform(1, 16384);
    if (r < 0.99) return logUniform(16384, 1 << 20);
    return logUniform(1 << 20, 1 << 30);
  };
  const auto newName = [&]() {
    if (chance(0.06)) {
      std::string name(kCommonNames[below(kCommonNames.size())]);
      return chance(0.3) ? VaryCase(name, static_cast<unsigned>(below(2))) : name;
    }
    return std::string(kFileWords[below(kFileWords.size())]) + "_" +
           std::to_string(below(fileCount)) + std::string(kExtensions[below(kExtensions.size())]);
  };
  const auto newTime = [&]() {
    // 2005 … 2024, MS-DOS packed: date high, time low.
    const unsigned year = 25 + static_cast<unsigned>(below(20)), month = 1 + below(12),
                   day = 1 + below(28), hour = below(24), minute = below(60), half = below(30);
    return static_cast<std::int32_t>((year << 25 | month << 21 | day << 16) |
                                     (hour << 11 | minute << 5 | half));
  };

  FileTable.clear();
  FileTable.reserve(fileCount);
  const std::size_t copies = fileCount / 3;
  const std::size_t originals = std::max<std::size_t>(1, fileCount - copies);
  const auto randomFolder = [&] { return static_cast<std::int32_t>(1 + below(folderCount)); };
  for (std::size_t i = 0; i < originals && FileTable.size() < fileCount; ++i) {
    TFileEntry file;
    file.FolderIndex = randomFolder();
    file.Time = newTime();
    file.Size = randomSize();
    file.Name.Assign(newName());
    FileTable.push_back(file);
  }
  while (FileTable.size() < fileCount) {
    TFileEntry file = FileTable[below(originals)];
    file.FolderIndex = randomFolder();
    const double r = std::uniform_real_distribution<double>(0, 1)(rng);
    if (r >= 0.65)
      file.Name.Assign(newName());
    else if (r >= 0.5)
      file.Name.Assign(VaryCase(std::string(file.Name.View()), static_cast<unsigned>(below(2))));
    if (chance(0.5)) file.Time = newTime();
    FileTable.push_back(file);
  }
  // A walk lists folder after folder.
  std::stable_sort(FileTable.begin(), FileTable.end(),
                   [](const TFileEntry& a, const TFileEntry& b) { return a.FolderIndex < b.FolderIndex; });
}

}  // namespace bench
