// Replacing copies by hard links: the file of each chosen row becomes one
// more name of its group's kept file (the first row of the group in table
// order that is not chosen), so that every path keeps working and the
// copy's space comes back. A file is replaced only where nothing can be
// lost: both files are the ones the result listed, unchanged since, plain
// files (no link, no placeholder), not read-only, on one volume that makes
// hard links, the kept file with fewer than kMostNames names, and their
// bytes are compared again in full right before, whatever the criteria of
// the result. The link is made under a temporary name in the copy's folder,
// checked to be the kept file, and renamed over the copy in one step; on
// any failure the temporary name goes and the copy stays exactly as it was.
// Never a symbolic link, a shortcut or a copy instead; nothing is deleted
// without its link in place, nothing goes to the Recycle Bin.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/RowSet.h"
#include "engine/Shared.h"
#include "platform/HardLink.h"

// What became of one chosen row.
enum class TLinkOutcome : std::uint8_t {
  Replaced,      // its path names the kept file now
  AlreadyOne,    // it was the kept file already (another name of it): nothing to do
  NoKeptFile,    // every row of its group was chosen, or it is in no group
  OtherVolume,   // it and the kept file are on different volumes
  NoHardLinks,   // its volume makes no hard links
  ReadOnly,      // it or the kept file is read-only
  NotPlain,      // it or the kept file is a link or a placeholder
  TooManyLinks,  // the kept file has kMostNames names or more
  Changed,       // it or the kept file is not the file listed, unchanged since, or is gone
  PathRefused,   // its path or the kept file's fails the checks made before the shell gets one
  BytesDiffer,   // its bytes are not the kept file's
  Failed,        // the system refused to read, link or rename (the file in use, no access)
};
inline constexpr std::size_t kLinkOutcomes = 12;

// The kept file must have fewer names than this for one more.
inline constexpr std::uint32_t kMostNames = 1023;

// For each row of rows, the row of its kept file: the first row of its
// group in table order that rows does not hold; kNoKeptRow where there is
// none (every row of the group in rows, or a row of group 0).
inline constexpr std::uint32_t kNoKeptRow = std::numeric_limits<std::uint32_t>::max();
std::vector<std::uint32_t> KeptRows(const TRowSet& rows);

// What the command would do, for its question: the rows that have a kept
// file and their bytes (the most that comes back), and the rows without.
struct TLinkPlan {
  std::uint64_t Files = 0;
  std::uint64_t Bytes = 0;
  std::uint64_t WithoutKept = 0;
};
TLinkPlan PlanHardLinks(const TRowSet& rows);

// What the command did.
struct TLinkReport {
  std::vector<TLinkOutcome> Outcomes;            // one a row of rows inside the table
  std::array<std::uint64_t, kLinkOutcomes> Count{};  // rows by outcome
  std::uint64_t BytesFreed = 0;  // the replaced files' bytes that no name holds any more
  std::uint64_t Of(TLinkOutcome outcome) const { return Count[static_cast<std::size_t>(outcome)]; }
  // The rows left as they are (every outcome but Replaced and AlreadyOne).
  std::uint64_t Left() const;
};
// Replaces the file of each row of rows that has a kept file, in table
// order; then the rows replaced, and those that were their kept file
// already, leave FileTable (each is the kept file now, which a scan lists
// once); every other row stays.
TLinkReport ReplaceWithHardLinks(const TRowSet& rows);

// ---- one pair ---------------------------------------------------------------

// The checks the delete makes of a row before the shell gets its path
// (LookAtRow), as both files of a pair take them: the path passes the
// checks of the paths handed over, and the file there is the one listed,
// unchanged since, reached through no link. The one place the replacement
// asks them; sets path to the entry's path.
// Link: the file, or a folder on its path below the listed folder, is a
// link now.
enum class TListedCheck { Unchanged, Changed, PathRefused, Link };
TListedCheck CheckListedFile(const TFileEntry& entry, platform::RealPath& path);

// A kept file, checked once for all the rows it replaces.
struct TKeptFile {
  platform::RealPath Path;
  platform::EntryState State;  // as found then
  bool Fit = false;            // the checks of the kept file alone hold
  TLinkOutcome Fault = TLinkOutcome::Changed;  // what its rows get where not
};
TKeptFile CheckKeptFile(const TFileEntry& kept);

// Replaces replaced's file by a hard link to kept's, where every check
// holds; adds to freed the bytes that come back. The row stays in the
// table whatever the outcome.
TLinkOutcome ReplaceByHardLink(const TKeptFile& kept, const TFileEntry& replaced, std::uint64_t& freed);

// How a link is made and renamed over the copy: platform::MakeHardLink and
// platform::RenameOver, or a test's stand-ins.
extern platform::LinkResult (*MakeHardLinkFunction)(const platform::RealPath& existing,
                                                    const platform::RealPath& link);
extern bool (*RenameOverFunction)(const platform::RealPath& from, const platform::RealPath& to);
