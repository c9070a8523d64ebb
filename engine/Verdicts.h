// The verdicts on rows whose files a command is about to hand on: to the
// Recycle Bin (the result window's delete) or to a script (the console's
// --select). For each row of a set: hand its path over, there is no file,
// or leave it, and why (TRefusal, whose texts the window and the console
// share). What a row's path is checked for is in engine/ShellChecks; here
// its file is asked what it is now, on helper threads, and the rows of the
// set's groups are compared by what their files are, so that rows that are
// one file count as one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/RowSet.h"
#include "engine/Shared.h"
#include "engine/ShellChecks.h"

enum class TVerdict : std::uint8_t {
  HandOver,     // the path names the file the row lists, as it was: hand it over
  WithAnother,  // its file is an earlier row's of the set that is handed over (one file
                // under two paths): it goes with that row's path, its own is not handed over
  NoFile,       // no file is at the path: nothing to hand over, the row may go
  Refused,      // a file may be there, and it is left as it is: Reason says why
};

struct TRowVerdict {
  TVerdict Verdict = TVerdict::NoFile;
  TRefusal Reason = TRefusal::None;  // why, for Refused
  platform::RealPath Path;           // RealFilePath(row): the path checked, and handed over
  bool Looked = false;               // whether the file at Path was asked what it is
  platform::FileFacts Now;           // what it is now, where Looked
  std::size_t SameAs = 0;            // WithAnother: the place in the set of the row handed over
};

// Whether a file, as it is now, is the file a row lists: for a row of a
// scan the identity, the whole size and the last write time (as the walk
// put it in the table) the scan listed, and the change time where it
// listed one; for a loaded row, which carries no
// facts of a scan, its Size (the low 32 bits the record holds) and its Time.
// None, or Replaced, Changed, NotAsSaved. Every fact a scan keeps of a file
// to tell it changed is compared here, and only here.
// Whether a scanned row's change time is compared too. It moves with any
// change of the file's attributes or names as well as of its bytes: a
// command that compares the bytes in full anyway and asks the attributes
// afresh (replacing by hard links) may leave it out; a delete never does.
enum class TChangeTime : std::uint8_t { Compared, LeftOut };
TRefusal CompareWithListed(const TFileEntry& row, const platform::FileFacts& now,
                           TChangeTime changeTime = TChangeTime::Compared);

// The checks of one row on its own, in this order: its path (ShellChecks'
// FileEntryPathFault), whether a file is there (NoFile where none is, a
// folder or a dangling link among them), what that file is against what the
// row lists (CompareWithListed), and whether the file, or a folder of its
// path below the listed folder, is a link (platform::IsLinkEntry) now.
TRowVerdict LookAtRow(const TFileEntry& row, TChangeTime changeTime = TChangeTime::Compared);

// A group's key among the set's groups: Group, or for a row of group 0 (a
// group of its own) one of its own above every Group.
std::uint64_t GroupKey(std::uint32_t row);

struct TJudgeTerms {
  // The caller's own test of a path that passed every other check (the
  // window's: the shell takes a form of it): false refuses the row with
  // NoShellForm. Called on helper threads. nullptr: none.
  bool (*Reachable)(const platform::RealPath& path) = nullptr;
  // The groups that may lose their last copy. nullptr: any (the rows stay
  // handed over, and LastCopyGroups says which groups would); otherwise only
  // those (keys from an earlier LastCopyGroups), the rows handed over of any
  // other, and every row of the same file, refused with LastCopy.
  const std::vector<std::uint64_t>* LastCopiesAccepted = nullptr;
  // Called on the calling thread now and then while the files are asked,
  // with how many of how many are done; the window keeps painting in it.
  std::function<void(std::size_t done, std::size_t total)> Progress;
};

struct TVerdicts {
  std::vector<TRowVerdict> Rows;  // one per row of the set, in its order
  // The groups (GroupKey) that would keep no copy once the rows handed
  // over went, ascending: every row of the group is handed over, or names
  // the same file as one that is, or has no file that is still what it
  // lists. Only groups with a row handed over count.
  std::vector<std::uint64_t> LastCopyGroups;
};

// The verdict on every row of rows, each row checked as LookAtRow checks
// it; the other rows of their groups are asked what their files are too.
// Then:
//   - a row whose path another row of the table names too is refused
//     (NamedTwice);
//   - rows handed over that are one file (the same identity now) are handed
//     over once: the first in the set's order, the others WithAnother;
//   - a group keeps a copy when one of its rows not handed over has a file
//     that is still what it lists and is none of the files handed over.
// The files are asked on helper threads (as many as the walk lists
// folders on); the tables must not change meanwhile.
TVerdicts JudgeRows(const TRowSet& rows, const TJudgeTerms& terms = {});
