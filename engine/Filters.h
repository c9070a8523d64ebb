// What a scan leaves out: files below a minimum or above a maximum size,
// folders chosen by the user (each with all below it), names that match no
// mask to take or a mask to skip, and the system's own folders. With no
// filter set a scan lists exactly what it lists without any.
//
// TScanFilters is what the user chose, as the main window's dialog, the
// settings file, the console's options and a result file hold it;
// TWalkFilter is its form for the walk, made once a scan starts, which the
// listers ask of each file and folder. ResultFilters, beside the tables,
// holds the filters the tables were made with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/Plural.h"
#include "platform/Platform.h"

struct TScanFilters {
  static constexpr std::uint64_t kNoMaximum = ~std::uint64_t{0};
  // Files of fewer bytes, or of more, are left out; 0 and kNoMaximum: no
  // bound.
  std::uint64_t MinSize = 0;
  std::uint64_t MaxSize = kNoMaximum;
  // Full paths of folders, each left out with all below it.
  std::vector<platform::RealPath> LeftOutFolders;
  // Masks of the files' own names, as typed ("*.jpg; *.png"): with any to
  // take, only the names one of them matches are kept; a name a mask to
  // skip matches is left out. "" for none.
  std::string TakeNames;
  std::string SkipNames;
  // The system's folders (Windows, Program Files, ProgramData, the Recycle
  // Bin, System Volume Information) are left out wherever a scan meets them.
  bool SkipSystemFolders = false;

  // Whether any filter is set.
  bool Any() const {
    return MinSize != 0 || MaxSize != kNoMaximum || !LeftOutFolders.empty() || !TakeNames.empty() ||
           !SkipNames.empty() || SkipSystemFolders;
  }
  bool operator==(const TScanFilters&) const = default;
};

// The filters the tables were made with: a scan's (BeginScan), a loaded
// result's (what its file says, none where it says nothing). Process-wide
// beside the tables and replaced with them; read by the walk.
extern TScanFilters ResultFilters;

// ---- sizes -------------------------------------------------------------------

// A size as people write it: a number of bytes ("1500", "1 500"), or a
// number with a unit, in any letter case: "байт" (or "б", "b", "bytes"),
// "КБ" ("К", "KB", "K", "KiB"), "МБ" ("М", "MB", "M", "MiB"), "ГБ" ("Г",
// "GB", "G", "GiB"); units of 1024. A fraction ("1,5 МБ", "0.5 GB") is
// taken to the nearest byte. false (bytes unchanged) for anything else or a
// size past what 64 bits hold.
bool ParseSize(std::string_view text, std::uint64_t& bytes);
// A size as the program writes it: in the largest unit that gives it
// exactly, with up to two decimals ("1 КБ", "1,5 МБ", "100 байт"); a
// count of bytes with the word's forms given ("от 1 байта" takes
// kBytesFromWord).
std::string SizeText(std::uint64_t bytes, const TWordForms& word = kBytesWord);

// ---- name masks ------------------------------------------------------------

// Masks of names, compiled: "*" stands for any characters (none too), "?"
// for one; a mask ending in ".*" also takes a name without that extension
// at all, as Windows takes "*.*" for every name. Compared ignoring letter
// case as the file system compares names (platform::FoldName).
class TNameMasks {
 public:
  // The masks of text, parted by ";" or ",", spaces around each dropped.
  // "" or the error, in the program's voice: a text that holds no mask, or
  // a mask with a character no file name holds.
  std::string Parse(std::string_view text);
  bool Empty() const { return masks_.empty(); }
  // folded: the name as platform::FoldName gives it.
  bool Match(std::u32string_view folded) const;

 private:
  std::vector<std::u32string> masks_;
};

// ---- all of them -------------------------------------------------------------

// "" when the filters can be used, else what is wrong with them, in the
// program's voice: a maximum below the minimum, masks that can't be taken,
// a folder left out given by no full path.
std::string CheckFilters(const TScanFilters& filters);

// In a few words which filters are on ("от 1 КБ, без 2 папок, только *.jpg,
// без системных папок"); "" when none is.
std::string FiltersSummary(const TScanFilters& filters);

// The filters as named values, and back: what the settings file and a
// result file keep of them. FiltersFromValues takes the names it knows and
// passes over others; false (filters unchanged) where a value it knows is
// not one it could have written.
using TFilterValues = std::vector<std::pair<std::string, std::string>>;
TFilterValues FilterValues(const TScanFilters& filters);
bool FiltersFromValues(const TFilterValues& values, TScanFilters& filters);

// The program's filters as the settings file keeps them between runs:
// none where the file is missing or damaged.
TScanFilters LoadFilterSettings();
// false when the settings file could not be written.
bool SaveFilterSettings(const TScanFilters& filters);

// ---- the walk's form -------------------------------------------------------

// The names of the system's folders at the root of a volume (any volume a
// scan meets: a second disk's Windows folder is a system folder too),
// compared ignoring letter case.
bool IsSystemFolderName(std::string_view name);

// For tests: the folders SkipSystemFolders leaves out in place of
// platform::SystemFolders(), and which folders count as roots of volumes;
// nullptr (the default): the system's.
extern std::vector<platform::RealPath> (*SystemFoldersSeam)();
extern bool (*VolumeRootSeam)(const platform::RealPath& folder);

class TWalkFilter {
 public:
  // Finds the folders left out on the disk (their identities and final
  // paths): made once a scan starts, on the worker.
  explicit TWalkFilter(const TScanFilters& filters);

  // Whether a file's name and size leave it out: TakesName asks only where
  // there are masks (ChecksNames), TakesSize where there are bounds.
  bool ChecksNames() const { return !take_.Empty() || !skip_.Empty(); }
  bool TakesName(std::string_view name, bool ansi) const;
  bool ChecksSizes() const { return min_ != 0 || max_ != TScanFilters::kNoMaximum; }
  bool TakesSize(std::uint64_t size) const { return size >= min_ && size <= max_; }

  // Whether folders are left out at all, and whether a folder's listing
  // must know if it is the root of a volume (ListingAtVolumeRoot).
  bool ChecksFolders() const { return !folders_.empty() || skipSystem_; }
  bool NeedsVolumeRoots() const { return skipSystem_; }
  bool ListingAtVolumeRoot(const platform::DirectoryListing& listing, const platform::RealPath& folder) const;

  // Whether the subfolder a listing gave is left out: by its identity, by
  // its path where its identity is not known, by a system folder's name
  // where the folder listed is a volume's root (atVolumeRoot), and, for a
  // link, where it leads (LeavesOutReached). parent: the listed folder's
  // path, ending in the separator.
  bool LeavesOutSubfolder(const platform::DirEntry& entry, const std::string& parent, bool atVolumeRoot) const;
  // Whether the folder at path (a root, or where a link leads) is left out:
  // it is one of the folders left out, or lies below one, its path followed
  // through every link.
  bool LeavesOutReached(const platform::RealPath& path) const;

 private:
  struct TFolder {
    platform::FileIdentity Identity;
    std::string Key;  // platform::RealPathKey of its final path, ending in the separator
  };
  struct TIdentityHash {
    std::size_t operator()(const platform::FileIdentity& id) const {
      return static_cast<std::size_t>(id.Index * 0x9E3779B97F4A7C15ULL ^ id.Volume);
    }
  };
  void AddFolder(const platform::RealPath& path);

  std::uint64_t min_ = 0, max_ = TScanFilters::kNoMaximum;
  TNameMasks take_, skip_;
  bool skipSystem_ = false;
  std::vector<TFolder> folders_;
  std::unordered_set<platform::FileIdentity, TIdentityHash> identities_;
};
