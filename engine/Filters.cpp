/*
 * Turns what a user chose to leave out of a scan into tests the walk can run, and into text for
 * dialogs and saved files. Sizes and masks arrive as typed text, are checked as a whole by
 * CheckFilters, and travel to and from storage as name and value pairs. When a scan starts,
 * TWalkFilter compiles the masks and resolves the folders once. Its const methods then answer for
 * each name, size and folder without changing the filter. Masks and names must go through the same
 * folding, and folder paths through the same key, or they would not compare equal.
 */
#include "engine/Filters.h"

#include <algorithm>
#include <charconv>

#include "engine/Plural.h"
#include "platform/PathRules.h"
#include "platform/Settings.h"

TScanFilters ResultFilters;

std::vector<platform::RealPath> (*SystemFoldersSeam)() = nullptr;
bool (*VolumeRootSeam)(const platform::RealPath& folder) = nullptr;

namespace {

// The spaces people put in and around numbers and lists: the ASCII ones,
// the no-break space and the narrow no-break space (UTF-8).
std::size_t SpaceAt(std::string_view text, std::size_t at) {
  // Gives the length in bytes of the space that starts here, 0 for none or past the end. substr
  // cuts itself short at the end of the text, so a broken last character simply fails to compare.
  if (at >= text.size()) return 0;
  if (text[at] == ' ' || text[at] == '\t') return 1;
  if (text.substr(at, 2) == "\xC2\xA0") return 2;
  if (text.substr(at, 3) == "\xE2\x80\xAF") return 3;
  return 0;
}

std::string_view Trimmed(std::string_view text) {
  for (std::size_t n; (n = SpaceAt(text, 0)) != 0;) text.remove_prefix(n);
  // From the end the length of a space isn't known, so each of the three is tried. For "5" and a
  // no-break space, the last byte alone is no space, but the last two are, and both go.
  for (;;) {
    std::size_t n = 0;
    for (const std::size_t k : {std::size_t{1}, std::size_t{2}, std::size_t{3}})
      if (text.size() >= k && SpaceAt(text, text.size() - k) == k) n = k;
    if (n == 0) break;
    text.remove_suffix(n);
  }
  return text;
}

// text in lower case, as far as units need: ASCII and the Cyrillic А–Я.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (std::size_t i = 0; i < lower.size(); ++i) {
    auto c = static_cast<unsigned char>(lower[i]);
    // Works byte by byte in place, since each letter handled keeps its length: М (D0 9C) becomes
    // D0 BC, while Р (D0 A0) moves to the next lead byte, D1 80.
    if (c >= 'A' && c <= 'Z') {
      lower[i] = static_cast<char>(c + 32);
    } else if (c == 0xD0 && i + 1 < lower.size()) {
      const auto d = static_cast<unsigned char>(lower[i + 1]);
      if (d >= 0x90 && d <= 0x9F) lower[i + 1] = static_cast<char>(d + 0x20);                  // А–П
      else if (d >= 0xA0 && d <= 0xAF) lower[i] = '\xD1', lower[i + 1] = static_cast<char>(d - 0x20);  // Р–Я
      // Steps over the second byte of the pair, which must not be taken for the start of a
      // character.
      ++i;
    }
  }
  return lower;
}

std::uint64_t UnitOf(std::string_view unit) {
  const std::string u = Lower(unit);
  struct TUnit {
    std::uint64_t Bytes;
    std::initializer_list<std::string_view> Names;
  };
  static const TUnit units[] = {
      {1, {"", "б", "байт", "байта", "байтов", "b", "byte", "bytes"}},
      {std::uint64_t{1} << 10, {"к", "кб", "кбайт", "k", "kb", "kib"}},
      {std::uint64_t{1} << 20, {"м", "мб", "мбайт", "m", "mb", "mib"}},
      {std::uint64_t{1} << 30, {"г", "гб", "гбайт", "g", "gb", "gib"}},
  };
  for (const TUnit& unit : units)
    for (const std::string_view name : unit.Names)
      if (u == name) return unit.Bytes;
  // No unit in the table has 0 bytes, so ParseSize can take 0 as "no such unit".
  return 0;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The characters no file name holds (besides the masks' own "*" and "?").
#ifdef _WIN32
constexpr std::string_view kNotInNames = "/\\:<>\"|";
#else
constexpr std::string_view kNotInNames = "/";
#endif

// Whether folded, a name's code points, matches mask: "*" any run of them,
// "?" any one.
bool WildMatch(std::u32string_view mask, std::u32string_view name) {
  // Only the latest "*" is remembered. When a later character fails, that star takes one more
  // character of the name and matching restarts behind it. With "*ab" and "aab", the star first
  // takes nothing, "b" fails on the second "a", then the star takes one "a" and the rest fits.
  std::size_t m = 0, n = 0;
  std::size_t star = std::u32string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == U'*') {
      star = m++;
      resume = n;
    } else if (star != std::u32string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == U'*') ++m;
  // The name is used up: stars left over stand for nothing, but any other mask character left has
  // nothing to match.
  return m == mask.size();
}

// A masks field's text for the summary: shortened where it is long.
std::string Shortened(std::string_view text) {
  constexpr std::size_t kMost = 24;  // characters
  std::size_t chars = 0, at = 0;
  // Each turn passes one lead byte and its continuation bytes (10xxxxxx), so the cut never falls
  // inside a character. A text of exactly 24 characters reaches its end here and gets no ellipsis.
  while (at < text.size() && chars < kMost) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    ++chars;
  }
  return at < text.size() ? std::string(text.substr(0, at)) + "…" : std::string(text);
}

bool ParseNumber(std::string_view text, std::uint64_t& value) {
  // from_chars would stop quietly at the first character that is no digit, so the whole text is
  // checked first. A number past 64 bits comes back as an error, with value as it was.
  if (text.empty() || !std::all_of(text.begin(), text.end(), Digit)) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool IsFullFolderPath(const platform::RealPath& path) {
  // The separator is added to a copy, so a folder is judged alike whether or not it was given with
  // one at its end.
  std::string folder = path.Utf8;
  if (folder.empty()) return false;
  if (folder.back() != platform::kPathSeparator) folder += platform::kPathSeparator;
  return platform::IsShellPath(folder);
}

// Names of the values a settings file and a result file keep.
constexpr std::string_view kMinSize = "min-size";
constexpr std::string_view kMaxSize = "max-size";
constexpr std::string_view kLeftOutFolder = "left-out-folder";
constexpr std::string_view kTakeNames = "take-names";
constexpr std::string_view kSkipNames = "skip-names";
constexpr std::string_view kSkipSystem = "skip-system";

}  // namespace

// ---- sizes -------------------------------------------------------------------

bool ParseSize(std::string_view text, std::uint64_t& bytes) {
  text = Trimmed(text);
  // The whole part: digits, spaces between groups of them allowed.
  std::string whole;
  std::size_t at = 0;
  while (at < text.size()) {
    if (Digit(text[at])) {
      whole += text[at++];
      continue;
    }
    const std::size_t space = SpaceAt(text, at);
    // A space belongs to the number only with a digit right behind it: "1 500 КБ" reads 1500 and
    // stops before the unit. Two spaces in a row end the number too. The length of the groups is
    // not checked.
    if (space == 0 || whole.empty() || at + space >= text.size() || !Digit(text[at + space])) break;
    at += space;
  }
  if (whole.empty()) return false;
  std::string fraction;
  if (at < text.size() && (text[at] == ',' || text[at] == '.')) {
    ++at;
    while (at < text.size() && Digit(text[at])) fraction += text[at++];
    // A decimal mark needs digits behind it. The limit of nine digits keeps part * unit * 2 below
    // within 64 bits.
    if (fraction.empty() || fraction.size() > 9) return false;
  }
  const std::uint64_t unit = UnitOf(Trimmed(text.substr(at)));
  // Bytes can't be divided, so a fraction is refused with them or with no unit at all.
  if (unit == 0 || (unit == 1 && !fraction.empty())) return false;
  std::uint64_t value = 0;
  // The limit is divided rather than the value multiplied, as the product could wrap round
  // unnoticed. For ГБ the largest whole part is 17179869183; one more would give exactly 2^64.
  if (!ParseNumber(whole, value) || value > ~std::uint64_t{0} / unit) return false;
  value *= unit;
  if (!fraction.empty()) {
    // For "1,5 МБ" part is 5 and scale 10: (5 * 1048576 * 2 + 10) / 20 gives 524288, and with the
    // whole megabyte 1572864 bytes.
    std::uint64_t part = 0, scale = 1;
    ParseNumber(fraction, part);
    for (std::size_t i = 0; i < fraction.size(); ++i) scale *= 10;
    // To the nearest byte, halves up: part < 10^9 and unit <= 2^30.
    const std::uint64_t extra = (part * unit * 2 + scale) / (2 * scale);
    if (value > ~std::uint64_t{0} - extra) return false;
    value += extra;
  }
  bytes = value;
  return true;
}

std::string SizeText(std::uint64_t bytes, const TWordForms& word) {
  struct TUnit {
    std::uint64_t Bytes;
    const char* Name;
  };
  static const TUnit units[] = {{std::uint64_t{1} << 30, "ГБ"}, {std::uint64_t{1} << 20, "МБ"},
                                {std::uint64_t{1} << 10, "КБ"}};
  // From the largest unit down, a unit that can't give the size exactly passes it to the next. 1
  // ГБ and 1 МБ together come out as "1025 МБ".
  for (const TUnit& unit : units) {
    if (bytes < unit.Bytes) continue;
    const std::uint64_t whole = bytes / unit.Bytes, rest = bytes % unit.Bytes;
    if (rest == 0) return std::to_string(whole) + " " + unit.Name;
    // Two decimals where they give it exactly.
    if (rest * 100 % unit.Bytes == 0) {
      // The added 100 keeps two digits, and substr drops its "1". 1280 bytes leave 256 over 1 КБ:
      // 125 becomes "25", so "1,25 КБ". 1536 bytes give "50", cut to "5". Units being powers of
      // two, only quarters pass the test above.
      std::string decimals = std::to_string(100 + rest * 100 / unit.Bytes).substr(1);
      if (decimals.back() == '0') decimals.pop_back();
      return std::to_string(whole) + "," + decimals + " " + unit.Name;
    }
  }
  // Reached below 1 КБ, and by sizes no unit gives exactly: 1500 is written as a count of bytes.
  return CountWith(bytes, word);
}

// ---- name masks ------------------------------------------------------------

std::string TNameMasks::Parse(std::string_view text) {
  // Cleared first, so a second Parse doesn't add to the masks of the one before; an error leaves
  // none either.
  masks_.clear();
  std::size_t at = 0;
  // at may equal the size, which gives a last empty piece after a closing separator; the step to
  // end + 1 then ends the loop.
  while (at <= text.size()) {
    std::size_t end = text.find_first_of(";,", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view mask = Trimmed(text.substr(at, end - at));
    at = end + 1;
    if (mask.empty()) continue;
    for (const char c : mask) {
      // The cast matters where char is signed: bytes of non-ASCII letters would be negative there
      // and count as control characters.
      if (static_cast<unsigned char>(c) < 0x20 || kNotInNames.find(c) != std::string_view::npos) {
        masks_.clear();
        return "в маске «" + std::string(mask) + "» есть знак «" + std::string(1, c) +
               "», которого не бывает в именах файлов";
      }
    }
    std::u32string folded;
    platform::FoldName(mask, false, folded);
    // "name.*" takes "name" too, and "*.*" every name.
    if (folded.size() >= 2 && folded.ends_with(U".*")) masks_.push_back(folded.substr(0, folded.size() - 2));
    masks_.push_back(std::move(folded));
  }
  if (masks_.empty()) return "нет ни одной маски (маски разделяют точкой с запятой: *.jpg; *.png)";
  return {};
}

bool TNameMasks::Match(std::u32string_view folded) const {
  // With no masks this is false for every name, so callers ask Empty first.
  return std::any_of(masks_.begin(), masks_.end(),
                     [folded](const std::u32string& mask) { return WildMatch(mask, folded); });
}

// ---- all of them -------------------------------------------------------------

std::string CheckFilters(const TScanFilters& filters) {
  if (filters.MaxSize < filters.MinSize)
    return "Наибольший размер (" + SizeText(filters.MaxSize) + ") меньше наименьшего (" +
           SizeText(filters.MinSize) + ").";
  for (const auto& [text, what] : {std::pair{&filters.TakeNames, "Брать только файлы с именами"},
                                   std::pair{&filters.SkipNames, "Пропускать файлы с именами"}}) {
    // A blank field means no masks, which is allowed; Parse would report it as an error.
    if (Trimmed(*text).empty()) continue;
    TNameMasks masks;
    if (const std::string error = masks.Parse(*text); !error.empty())
      return std::string(what) + ": " + error + ".";
  }
  for (const platform::RealPath& folder : filters.LeftOutFolders)
    if (!IsFullFolderPath(folder)) return "Папка «" + folder.Utf8 + "» указана не полным путём.";
  return {};
}

std::string FiltersSummary(const TScanFilters& filters) {
  std::vector<std::string> parts;
  const bool min = filters.MinSize != 0, max = filters.MaxSize != TScanFilters::kNoMaximum;
  if (min && max)
    parts.push_back("от " + SizeText(filters.MinSize, kBytesFromWord) + " до " +
                    SizeText(filters.MaxSize, kBytesFromWord));
  else if (min)
    parts.push_back("от " + SizeText(filters.MinSize, kBytesFromWord));
  else if (max)
    parts.push_back("до " + SizeText(filters.MaxSize, kBytesFromWord));
  // The noun follows the number's last digits: "без 21 папки", but "без 11 папок".
  if (const std::size_t n = filters.LeftOutFolders.size(); n > 0)
    parts.push_back("без " + std::to_string(n) + (n % 10 == 1 && n % 100 != 11 ? " папки" : " папок"));
  if (const std::string_view take = Trimmed(filters.TakeNames); !take.empty())
    parts.push_back("только " + Shortened(take));
  if (const std::string_view skip = Trimmed(filters.SkipNames); !skip.empty())
    parts.push_back("кроме " + Shortened(skip));
  if (filters.SkipSystemFolders) parts.push_back("без системных папок");
  std::string summary;
  for (const std::string& part : parts) (summary += summary.empty() ? "" : ", ") += part;
  return summary;
}

TFilterValues FilterValues(const TScanFilters& filters) {
  TFilterValues values;
  // Only what differs from the default is written, so no filters give an empty list. Folders
  // repeat one name, a pair for each. The names are the stored format: FiltersFromValues passes
  // over a name it doesn't know, so renaming one would silently drop that filter from files
  // already saved.
  if (filters.MinSize != 0) values.emplace_back(kMinSize, std::to_string(filters.MinSize));
  if (filters.MaxSize != TScanFilters::kNoMaximum) values.emplace_back(kMaxSize, std::to_string(filters.MaxSize));
  for (const platform::RealPath& folder : filters.LeftOutFolders) values.emplace_back(kLeftOutFolder, folder.Utf8);
  if (!filters.TakeNames.empty()) values.emplace_back(kTakeNames, filters.TakeNames);
  if (!filters.SkipNames.empty()) values.emplace_back(kSkipNames, filters.SkipNames);
  if (filters.SkipSystemFolders) values.emplace_back(kSkipSystem, "1");
  return values;
}

bool FiltersFromValues(const TFilterValues& values, TScanFilters& filters) {
  // Read into a fresh set, so a value not present means its default, and a failure halfway leaves
  // the caller's filters whole. Of a repeated size the last one counts, while folders add up.
  TScanFilters read;
  for (const auto& [name, value] : values) {
    if (name == kMinSize || name == kMaxSize) {
      std::uint64_t size = 0;
      if (!ParseNumber(value, size)) return false;
      (name == kMinSize ? read.MinSize : read.MaxSize) = size;
    } else if (name == kLeftOutFolder) {
      read.LeftOutFolders.push_back({value});
    } else if (name == kTakeNames || name == kSkipNames) {
      (name == kTakeNames ? read.TakeNames : read.SkipNames) = value;
    } else if (name == kSkipSystem) {
      if (value != "0" && value != "1") return false;
      read.SkipSystemFolders = value == "1";
    }
  }
  // Values can be good alone and wrong together, such as a minimum of 10 with a maximum of 5.
  if (!CheckFilters(read).empty()) return false;
  filters = std::move(read);
  return true;
}

TScanFilters LoadFilterSettings() {
  platform::TSettingValues values;
  TScanFilters filters;
  // One bad value drops all the filters, not just its own.
  if (!platform::ReadSettings(values) || !FiltersFromValues(values, filters)) return {};
  return filters;
}

bool SaveFilterSettings(const TScanFilters& filters) { return platform::WriteSettings(FilterValues(filters)); }

// ---- the walk's form -------------------------------------------------------

bool IsSystemFolderName(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "windows",  "program files", "program files (x86)", "programdata",
      "$recycle.bin", "recycler", "recycled", "system volume information"};
  // Only the letters of name are lowered, so the table must stay in lower case. The whole name has
  // to match: "Windows.old" is not a system folder. The length test also keeps system[i] in range.
  for (const std::string_view system : kNames) {
    if (name.size() != system.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      char c = name[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      same = c == system[i];
    }
    if (same) return true;
  }
  return false;
}

TWalkFilter::TWalkFilter(const TScanFilters& filters)
    : min_(filters.MinSize), max_(filters.MaxSize), skipSystem_(filters.SkipSystemFolders) {
  // Masks that can't be taken (CheckFilters says so before a scan) take
  // nothing away.
  if (!Trimmed(filters.TakeNames).empty() && !take_.Parse(filters.TakeNames).empty()) take_ = {};
  if (!Trimmed(filters.SkipNames).empty() && !skip_.Parse(filters.SkipNames).empty()) skip_ = {};
  for (const platform::RealPath& folder : filters.LeftOutFolders) AddFolder(folder);
  // The system's folders join the user's in one list and are then matched the same way. The flag
  // also turns on the check by name at volume roots in LeavesOutSubfolder.
  if (skipSystem_)
    for (const platform::RealPath& folder : SystemFoldersSeam ? SystemFoldersSeam() : platform::SystemFolders())
      AddFolder(folder);
}

void TWalkFilter::AddFolder(const platform::RealPath& path) {
  TFolder folder;
  platform::RealPath final;
  // A folder not there now is known by its path alone.
  if (!platform::GetFolderFacts(path, folder.Identity, final)) final = platform::LongPath(path);
  if (final.Utf8.empty()) return;
  // The closing separator lets LeavesOutReached compare by prefix: without it "D:\Photos" would
  // also take in "D:\Photos2".
  if (final.Utf8.back() != platform::kPathSeparator) final.Utf8 += platform::kPathSeparator;
  folder.Key = platform::RealPathKey(final.Utf8);
  // A folder without a known identity is still kept in folders_ for its path. So an empty folders_
  // means identities_ is empty too, which the early returns below rely on.
  if (folder.Identity.Known()) identities_.insert(folder.Identity);
  folders_.push_back(std::move(folder));
}

bool TWalkFilter::TakesName(std::string_view name, bool ansi) const {
  // Several listing threads share one filter, so each has its own buffer, which also saves an
  // allocation per name.
  thread_local std::u32string folded;
  platform::FoldName(name, ansi, folded);
  // A mask to skip wins over one to take: with "*.jpg" to take and "a*" to skip, "a1.jpg" is left
  // out.
  if (!take_.Empty() && !take_.Match(folded)) return false;
  return skip_.Empty() || !skip_.Match(folded);
}

bool TWalkFilter::ListingAtVolumeRoot(const platform::DirectoryListing& listing,
                                      const platform::RealPath& folder) const {
  return VolumeRootSeam != nullptr ? VolumeRootSeam(folder) : listing.AtVolumeRoot();
}

bool TWalkFilter::LeavesOutSubfolder(const platform::DirEntry& entry, const std::string& parent,
                                     bool atVolumeRoot) const {
  const bool own = !entry.RealName.empty();
  // Comes before the test for an empty folders_, as a system folder's name counts at a volume's
  // root even when no folder was resolved.
  if (skipSystem_ && atVolumeRoot && IsSystemFolderName(own ? entry.RealName : entry.Name)) return true;
  if (folders_.empty()) return false;
  if (entry.Identity.Known() && identities_.count(entry.Identity) != 0) return true;
  platform::RealPath path{parent + (own ? entry.RealName : platform::AnsiToUtf8(entry.Name)) +
                          platform::kPathSeparator};
  if (!entry.Identity.Known()) {
    // Equality is enough here: the walk comes from above, so it meets a left-out folder itself
    // before anything below it.
    const std::string key = platform::RealPathKey(path.Utf8);
    if (std::any_of(folders_.begin(), folders_.end(), [&key](const TFolder& f) { return f.Key == key; }))
      return true;
  }
  // A link can lead deep into a left-out folder without passing its top, so its target is looked
  // up on the disk. Other subfolders are spared that cost.
  return entry.IsLink && LeavesOutReached(path);
}

bool TWalkFilter::LeavesOutReached(const platform::RealPath& path) const {
  if (folders_.empty()) return false;
  platform::FileIdentity identity;
  platform::RealPath final;
  if (platform::GetFolderFacts(path, identity, final)) {
    // The identity finds only the left-out folder itself; a folder below one has its own and is
    // found by the path further down.
    if (identity.Known() && identities_.count(identity) != 0) return true;
  } else {
    // The same fallback as in AddFolder, so that both sides make their keys from the same form of
    // path.
    final = platform::LongPath(path);
  }
  if (final.Utf8.empty()) return false;
  if (final.Utf8.back() != platform::kPathSeparator) final.Utf8 += platform::kPathSeparator;
  const std::string key = platform::RealPathKey(final.Utf8);
  return std::any_of(folders_.begin(), folders_.end(),
                     [&key](const TFolder& f) { return key.starts_with(f.Key); });
}
