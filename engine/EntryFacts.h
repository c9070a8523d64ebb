// What the program knows of the tables' entries beyond their records, in one
// owner, EntryFacts: per file what the walk learnt of it (identity, whole
// size, marks), the own names of the files and folders whose Name is not
// their exact name, and which folders the walk reached through a link.
//
// A file record reaches its facts through the reference in its three spare
// bytes (TFactsRef); how the reference is packed, and how many it can tell
// apart, is this owner's alone. References travel with the records when a
// sort moves them; where rows go (the prune, the result window's removals)
// Renumber gives the rows left fresh references and drops the facts of the
// rest. A scan, a stop and a load start the facts afresh (Clear, or Adopt
// for a load).
//
// To keep a new fact of a file: a field of TFileFacts where every file has
// one (the walk fills it, a query here reads it), or a sparse table of the
// owner's where few files have one (listed in ForEachSparse, so that Clear
// and Renumber carry it too). A fact of a folder: by folder index, as the
// own names are (folders are never renumbered).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Platform.h"

struct TFileEntry;

// A file record's reference to its facts, in the record's three spare
// bytes. Only TEntryFacts reads or sets it; a result file gets zeros there.
class TFactsRef {
  friend class TEntryFacts;
  std::uint8_t bytes_[3] = {};
};
static_assert(sizeof(TFactsRef) == 3 && alignof(TFactsRef) == 1);

// What the walk learnt of one file, beside its record.
struct TFileFacts {
  // The file's identity. A link stands for the file it leads to: that
  // file's identity (unknown where it can't be had: the row then equals
  // no other).
  platform::FileIdentity Identity;
  // Its exact last write and change times (a link's: those of the file it
  // leads to): a file whose stamp is still this one has not been written
  // to since it was listed.
  platform::FileStamp Stamp;
  std::uint32_t SizeHigh = 0;  // the high 32 bits of its size (the record's Size holds the low)
  bool Placeholder = false;    // its content is not on the disk: reading it would fetch it
  bool Link = false;           // its own entry is a link (symbolic link, junction, reparse point)
};

// The own names (UTF-8) of the folders and files whose Name is not their
// exact name, by index in FolderTable and FileTable, ascending: what a
// result file's block carries. A root's is its whole path (without the
// final separator).
struct TOwnNames {
  std::vector<std::pair<std::uint32_t, std::string>> Folders, Files;
  bool empty() const { return Folders.empty() && Files.empty(); }
};

class TEntryFacts {
 public:
  TEntryFacts() = default;
  ~TEntryFacts();
  TEntryFacts(const TEntryFacts&) = delete;
  TEntryFacts& operator=(const TEntryFacts&) = delete;

  // ---- starting afresh --------------------------------------------------
  // Forgets every fact and gives their memory back: a scan's start, a stop.
  // Rows that still hold references then have none.
  void Clear();

  // ---- the walk ---------------------------------------------------------
  // Gives row the facts a scan found (whatever reference it held before);
  // false, the row left without facts, once no more references are left.
  bool Append(TFileEntry& row, const TFileFacts& facts);
  // Whether Append has a reference left for one more row.
  bool HasRoom() const { return count_ < kMostRefs; }
  // Keeps row's own name; nothing for a row without facts (its Name stays).
  void SetOwnName(const TFileEntry& row, std::string name);
  void SetFolderOwnName(std::int32_t folder, std::string name);
  // Folders from this index on were reached through a link (the walk lists
  // them after all the others).
  void SetFirstLinkedFolder(std::int32_t folder) { firstLinkedFolder_ = folder; }

  // ---- rows gone --------------------------------------------------------
  // After rows left FileTable: the rows there get references 1, 2, 3 … in
  // table order to the facts they had, and the facts of the rows gone go.
  void Renumber();

  // ---- result files -----------------------------------------------------
  // A loaded result: the facts start afresh, and the rows and folders the
  // file's block names get its own names (no other fact of a loaded row is
  // known). Entries the names don't fit are left as they are.
  void Adopt(TOwnNames names);
  // The own names to save with the tables, as Adopt takes them.
  TOwnNames OwnNames() const;

  // ---- what is known of a row --------------------------------------------
  // Whether a scan's facts are kept for row (a loaded row, or one made
  // otherwise, has none: what it holds is its record).
  bool Listed(const TFileEntry& row) const;
  // The identity the scan listed; an unknown one where none is kept.
  platform::FileIdentity Identity(const TFileEntry& row) const;
  // The file's size in bytes: the whole size the walk listed where kept,
  // else Size taken as the unsigned low 32 bits (a loaded row).
  std::uint64_t Size(const TFileEntry& row) const;
  // The exact times the scan listed; unknown ones (a loaded row) where none
  // are kept.
  platform::FileStamp Stamp(const TFileEntry& row) const;
  bool IsPlaceholder(const TFileEntry& row) const;
  bool IsLink(const TFileEntry& row) const;
  // Whether row's path goes through a link: its own entry is one, or a
  // folder of its path was reached through one.
  bool ThroughLink(const TFileEntry& row) const;
  // row's own name where kept; nullptr where Name is the exact name.
  const std::string* OwnName(const TFileEntry& row) const;
  const std::string* FolderOwnName(std::int32_t folder) const;
  // Quick tests for the common case of none at all.
  bool HasPlaceholders() const { return placeholders_ != 0; }
  bool HasOwnNames() const { return !ownNames_.empty(); }
  bool HasFolderOwnNames() const { return !folderOwnNames_.empty(); }

 private:
  // What a reference leads to: the facts, and whether a scan found them
  // (in the facts' tail padding: a slot takes no more room than the facts).
  struct TSlot : TFileFacts {
    bool Listed = false;
  };
  static_assert(sizeof(TSlot) == sizeof(TFileFacts) && sizeof(TSlot) == 40,
                "a slot: 40 bytes a file, kept for every row");
  // References: 1 + a slot's index, in three bytes; 0 for none.
  static constexpr std::uint32_t kMostRefs = 0xFFFFFF;
  static std::uint32_t RefOf(const TFileEntry& row);
  static void SetRef(TFileEntry& row, std::uint32_t ref);
  // The slot of row's reference; nullptr for none.
  const TSlot* SlotOf(const TFileEntry& row) const;
  std::uint32_t AddSlot(const TSlot& slot);

  // Slots live on pages of their own, taken from and given back to the
  // system whole: a table of slots grown by doubling would hold its old
  // copy beside the new one at each step.
  static constexpr std::size_t kPerPage = 4096;
  struct TPage {
    TSlot Slots[kPerPage];
  };
  TSlot& At(std::uint32_t index) { return pages_[index / kPerPage]->Slots[index % kPerPage]; }
  const TSlot& At(std::uint32_t index) const { return pages_[index / kPerPage]->Slots[index % kPerPage]; }
  void FreePages(std::vector<TPage*>& pages);

  // Calls f on each sparse table of file facts, by reference.
  template <typename F>
  void ForEachSparse(F f) {
    f(ownNames_);
  }

  std::vector<TPage*> pages_;
  std::uint32_t count_ = 0;        // slots in use
  std::uint32_t placeholders_ = 0; // slots marked so
  std::unordered_map<std::uint32_t, std::string> ownNames_;        // by reference
  std::unordered_map<std::int32_t, std::string> folderOwnNames_;   // by folder index
  std::int32_t firstLinkedFolder_ = std::numeric_limits<std::int32_t>::max();
};

// Process-wide, beside the tables, and replaced with them. While a scan runs
// only the worker changes it; the threads it starts read it (see
// FolderTable).
extern TEntryFacts EntryFacts;
