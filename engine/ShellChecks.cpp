#include "engine/ShellChecks.h"

#include <cstddef>
#include <unordered_map>
#include <unordered_set>

#include "platform/PathRules.h"
#include "platform/Platform.h"

bool FolderPathMayBeCut(const TFileEntry& entry) {
  if (EntryFacts.Listed(entry)) return false;
  for (std::int32_t i = entry.FolderIndex; i != 0; i = FolderTable[static_cast<std::size_t>(i)].ParentIndex) {
    if (FolderTable[static_cast<std::size_t>(i)].Name.Length == TNameField::kMaxLength) return true;
  }
  return false;
}

bool FileEntryPathMayBeCut(const TFileEntry& entry) {
  if (EntryFacts.Listed(entry)) return false;
  return entry.Name.Length == TNameField::kMaxLength || FolderPathMayBeCut(entry);
}

std::string_view RefusalText(TRefusal reason) {
  switch (reason) {
    case TRefusal::None: break;
    case TRefusal::Pattern:
      return "в имени «?» или «*» вместо букв, которых нет в кодовой странице: по такому имени файл не найти";
    case TRefusal::MayBeCut:
      return "имя в 128 знаков могло быть обрезано при записи результата: по нему может найтись другой файл";
#ifdef _WIN32
    case TRefusal::NotFullPath:
      return "путь не полный (без буквы диска): Windows искала бы файл относительно текущей папки";
    case TRefusal::NameNotAsRead:
      return "в пути есть имя, которое Windows прочтёт как другое или не примет (с точкой или пробелом в конце, "
             "имя устройства вроде CON, COM1 или LPT¹)";
    case TRefusal::NamedTwice:
      return "тот же путь у другой строки списка (имена различаются только регистром букв), и Windows может "
             "взять вместо этого файла другой";
#else
    case TRefusal::NotFullPath: return "путь не полный (не от «/»): файл искался бы относительно текущей папки";
    case TRefusal::NameNotAsRead: return "в пути есть имя «.», «..» или пустое: он ведёт не туда, куда читается";
    case TRefusal::NamedTwice: return "тот же путь у другой строки списка";
#endif
    case TRefusal::PathTooLong: return "путь длиннее 32 767 знаков";
    case TRefusal::NoShellForm:
      return "путь длиннее 260 знаков, а короткой формы такой длины у него нет: оболочке Windows его не передать";
    case TRefusal::Unreadable: return "не удалось узнать, тот ли это файл: система не отдаёт его сведений";
    case TRefusal::Replaced: return "на этом месте теперь другой файл, не тот, что нашло сканирование";
    case TRefusal::Changed: return "файл изменился после сканирования (его размер или время изменения другие)";
    case TRefusal::NotAsSaved: return "размер или время изменения файла не те, что записаны в результате";
    case TRefusal::Link:
      return "путь ведёт через ссылку (символическую ссылку или точку соединения): корзина могла бы забрать то, "
             "на что она указывает";
    case TRefusal::LastCopy: return "в его группе не осталось бы ни одной копии";
    case TRefusal::ShellKept:
      return "Windows не удалила файл (он открыт в другой программе, защищён или удаление отменено)";
  }
  return "";
}

bool PathMayBeLookedAt(TRefusal reason) {
  switch (reason) {
    case TRefusal::Pattern:
    case TRefusal::NotFullPath:
    case TRefusal::NameNotAsRead:
    case TRefusal::PathTooLong: return false;
    default: return true;
  }
}

namespace {
TRefusal FormFault(std::string_view path) {
  switch (platform::PathForm(path)) {
    case platform::TPathForm::Sound: return TRefusal::None;
    case platform::TPathForm::NotFull: return TRefusal::NotFullPath;
    case platform::TPathForm::NameNotAsRead: return TRefusal::NameNotAsRead;
    case platform::TPathForm::TooLong: return TRefusal::PathTooLong;
  }
  return TRefusal::NameNotAsRead;
}

// Whether a path holds a pattern's letters: on Windows, where no name holds
// "?" or "*", a loaded name with them stands for letters whoever wrote the
// file could not spell, and names no file; on Linux they are letters.
bool HoldsPattern(std::string_view path) {
#ifdef _WIN32
  return path.find_first_of("?*") != std::string_view::npos;
#else
  static_cast<void>(path);
  return false;
#endif
}
}  // namespace

TRefusal FileEntryPathFault(const TFileEntry& entry, platform::RealPath& path) {
  path = RealFilePath(entry);
  const std::string& p = path.Utf8;
  if (HoldsPattern(p)) return TRefusal::Pattern;
  // Relative or rewritten before cut: whichever the user can act on first.
  if (const TRefusal form = FormFault(p); form != TRefusal::None) return form;
  if (FileEntryPathMayBeCut(entry)) return TRefusal::MayBeCut;
  if (p.back() == platform::kPathSeparator) return TRefusal::NameNotAsRead;  // an empty name
  return TRefusal::None;
}

TRefusal FolderPathFault(const TFileEntry& entry, platform::RealPath& path) {
  path = RealFolderPath(entry.FolderIndex);
  if (HoldsPattern(path.Utf8)) return TRefusal::Pattern;
  if (const TRefusal form = FormFault(path.Utf8); form != TRefusal::None) return form;
  if (FolderPathMayBeCut(entry)) return TRefusal::MayBeCut;
  return TRefusal::None;
}

namespace {
// Paths as chains of names, each name numbered once after the chain before
// it: two paths get the same number exactly when they are the same path (as
// the file system compares names). A folder's number follows from its
// parent's, so all folders take time linear in their count, however deep.
class TPathNumbers {
 public:
  // The number of the path made of the path numbered parent (0: none), the
  // separator and text (which may hold separators itself, as a root does):
  // an 8-bit name of the tables, or an own name (UTF-8) where real.
  std::uint32_t Of(std::uint32_t parent, std::string_view text, bool real = false) {
    for (;;) {
      const std::size_t end = text.find(platform::kPathSeparator);
      key_.assign(reinterpret_cast<const char*>(&parent), sizeof parent);
      const std::string_view name = text.substr(0, end);
      key_ += real ? platform::RealPathKey(name) : platform::PathKey(name);
      parent = numbers_.emplace(key_, static_cast<std::uint32_t>(numbers_.size() + 1)).first->second;
      if (end == std::string_view::npos) return parent;
      text.remove_prefix(end + 1);
    }
  }

 private:
  std::unordered_map<std::string, std::uint32_t> numbers_;
  std::string key_;
};

// The name a path of entry is spelt with: its own where kept.
std::string_view PathName(const TFileEntry& entry, bool& real) {
  const std::string* own = EntryFacts.OwnName(entry);
  real = own != nullptr;
  return real ? std::string_view(*own) : entry.Name.View();
}
}  // namespace

std::vector<bool> PathsNamedTwice(const TRowSet& rows) {
  std::vector<bool> twice(rows.size(), false);
  // Each folder's number (its parent comes before it in the table).
  TPathNumbers numbers;
  std::vector<std::uint32_t> folder(FolderTable.size(), 0);
  for (std::size_t f = 1; f < FolderTable.size(); ++f) {
    const TFolderEntry& e = FolderTable[f];
    const std::string* own = EntryFacts.FolderOwnName(static_cast<std::int32_t>(f));
    folder[f] = numbers.Of(folder[static_cast<std::size_t>(e.ParentIndex)],
                           own != nullptr ? std::string_view(*own) : e.Name.View(), own != nullptr);
  }
  // Two paths can be the same only when their folders' paths are and their
  // names have the same length (a letter and its other case take the same
  // room in the code page), so only entries of such folders and names are
  // numbered; entries with own names, the few exceptions, all are.
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> selected;  // path -> rows' places
  std::unordered_set<std::uint32_t> folders;
  std::unordered_set<std::size_t> lengths;
  bool real = false;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k] >= FileTable.size()) break;
    const TFileEntry& e = FileTable[rows[k]];
    const std::uint32_t in = folder[static_cast<std::size_t>(e.FolderIndex)];
    const std::string_view name = PathName(e, real);
    selected[numbers.Of(in, name, real)].push_back(k);
    folders.insert(in);
    lengths.insert(name.size());
  }
  if (selected.empty()) return twice;
  for (std::size_t j = 0; j < FileTable.size(); ++j) {
    const TFileEntry& e = FileTable[j];
    const std::uint32_t in = folder[static_cast<std::size_t>(e.FolderIndex)];
    if (folders.count(in) == 0) continue;
    const std::string_view name = PathName(e, real);
    if (!real && lengths.count(name.size()) == 0) continue;
    const auto found = selected.find(numbers.Of(in, name, real));
    if (found == selected.end()) continue;
    for (const std::size_t k : found->second)
      if (rows[k] != j) twice[k] = true;
  }
  return twice;
}
