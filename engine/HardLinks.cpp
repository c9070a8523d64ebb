#include "engine/HardLinks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>

#include "engine/ShellChecks.h"
#include "engine/TableEdit.h"
#include "engine/Verdicts.h"
#include "platform/FileIo.h"

platform::LinkResult (*MakeHardLinkFunction)(const platform::RealPath& existing,
                                             const platform::RealPath& link) = platform::MakeHardLink;
bool (*RenameOverFunction)(const platform::RealPath& from, const platform::RealPath& to) =
    platform::RenameOver;

std::vector<std::uint32_t> KeptRows(const TRowSet& rows) {
  std::vector<bool> chosen(FileTable.size(), false);
  for (const std::uint32_t row : rows)
    if (row < chosen.size()) chosen[row] = true;
  // The groups of the chosen rows, each with its first row not chosen.
  std::unordered_map<std::uint32_t, std::uint32_t> keptOf;
  for (const std::uint32_t row : rows)
    if (row < FileTable.size() && FileTable[row].Group != 0) keptOf.emplace(FileTable[row].Group, kNoKeptRow);
  for (std::uint32_t i = 0; i < FileTable.size() && !keptOf.empty(); ++i) {
    if (chosen[i]) continue;
    const auto found = keptOf.find(FileTable[i].Group);
    if (found != keptOf.end() && found->second == kNoKeptRow) found->second = i;
  }
  std::vector<std::uint32_t> kept(rows.size(), kNoKeptRow);
  for (std::size_t k = 0; k < rows.size(); ++k)
    if (rows[k] < FileTable.size() && FileTable[rows[k]].Group != 0) kept[k] = keptOf[FileTable[rows[k]].Group];
  return kept;
}

TLinkPlan PlanHardLinks(const TRowSet& rows) {
  TLinkPlan plan;
  const std::vector<std::uint32_t> kept = KeptRows(rows);
  for (std::size_t k = 0; k < rows.size() && rows[k] < FileTable.size(); ++k) {
    if (kept[k] == kNoKeptRow) {
      ++plan.WithoutKept;
    } else {
      ++plan.Files;
      plan.Bytes += EntryFacts.Size(FileTable[rows[k]]);
    }
  }
  return plan;
}

std::uint64_t TLinkReport::Left() const {
  std::uint64_t left = 0;
  for (std::size_t o = 0; o < kLinkOutcomes; ++o) left += Count[o];
  return left - Of(TLinkOutcome::Replaced) - Of(TLinkOutcome::AlreadyOne);
}

TLinkReport ReplaceWithHardLinks(const TRowSet& rows) {
  TLinkReport report;
  const std::vector<std::uint32_t> kept = KeptRows(rows);
  std::unordered_map<std::uint32_t, TKeptFile> checked;  // by the kept file's row
  for (std::size_t k = 0; k < rows.size() && rows[k] < FileTable.size(); ++k) {
    TLinkOutcome outcome = TLinkOutcome::NoKeptFile;
    if (kept[k] != kNoKeptRow) {
      auto found = checked.find(kept[k]);
      if (found == checked.end()) found = checked.emplace(kept[k], CheckKeptFile(FileTable[kept[k]])).first;
      outcome = ReplaceByHardLink(found->second, FileTable[rows[k]], report.BytesFreed);
    }
    report.Outcomes.push_back(outcome);
    ++report.Count[static_cast<std::size_t>(outcome)];
  }
  // A row replaced is the kept file now, as is one that was it already.
  std::size_t k = 0;  // DropFileEntries looks at the rows in order
  DropFileEntries(rows, [&](const TFileEntry&) {
    const TLinkOutcome outcome = report.Outcomes[k++];
    return outcome != TLinkOutcome::Replaced && outcome != TLinkOutcome::AlreadyOne;
  });
  return report;
}

// ---- one pair ---------------------------------------------------------------

TListedCheck CheckListedFile(const TFileEntry& entry, platform::RealPath& path) {
  // The bytes are compared in full and the attributes and names asked
  // afresh after this: a change time moved by those alone (made read-only,
  // another name given) is no reason here.
  const TRowVerdict verdict = LookAtRow(entry, TChangeTime::LeftOut);
  path = verdict.Path;
  if (verdict.Verdict == TVerdict::HandOver) return TListedCheck::Unchanged;
  if (verdict.Reason == TRefusal::Link) return TListedCheck::Link;
  // Gone, another file, or changed; or a path that can't be trusted.
  platform::RealPath same;
  return FileEntryPathFault(entry, same) == TRefusal::None ? TListedCheck::Changed : TListedCheck::PathRefused;
}

namespace {

// What a step answers when it found no fault.
constexpr TLinkOutcome kGoOn = TLinkOutcome::Replaced;

TLinkOutcome OfListed(TListedCheck check) {
  switch (check) {
    case TListedCheck::PathRefused: return TLinkOutcome::PathRefused;
    case TListedCheck::Link: return TLinkOutcome::NotPlain;
    default: return TLinkOutcome::Changed;
  }
}

// Whether a file is still what it was: the same file, size and last write.
bool Same(const platform::EntryState& now, const platform::EntryState& then) {
  return now.Identity == then.Identity && now.Size == then.Size && now.LastWrite == then.LastWrite;
}

bool PlainFile(const platform::EntryState& state) {
  return !state.Link && !state.Placeholder && !state.Folder;
}

// Reads count bytes from offset; false at an error or the file's early end.
bool ReadFully(platform::ReadOnlyFile& file, std::int64_t offset, char* buffer, std::size_t count) {
  while (count > 0) {
    const std::int64_t got = file.ReadAt(offset, buffer, count);
    if (got <= 0) return false;
    offset += got;
    buffer += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

// Compares the bytes of the two files in full, each opened as the file it
// was found to be, and still that file, of that size and time, at the end.
TLinkOutcome CompareInFull(const platform::RealPath& a, const platform::EntryState& atA,
                           const platform::RealPath& b, const platform::EntryState& atB) {
  platform::ReadOnlyFile fileA, fileB;
  if (!fileA.Open(a) || !fileB.Open(b)) return TLinkOutcome::Failed;
  const auto size = static_cast<std::int64_t>(atA.Size);
  // Each file's exact times as opened: a write while the bytes are read
  // moves its change time, whatever its last write time is set back to.
  platform::FileStamp stampA, stampB;
  if (!fileA.Stamp(stampA) || !fileB.Stamp(stampB)) return TLinkOutcome::Failed;
  auto still = [&] {
    return fileA.IsFile(atA.Identity) && fileB.IsFile(atB.Identity) && fileA.StillIs(size, stampA) &&
           fileB.StillIs(size, stampB);
  };
  if (atB.Size != atA.Size || !still()) return TLinkOutcome::Changed;
  constexpr std::size_t kBlock = 1 << 20;
  std::vector<char> bufferA(kBlock), bufferB(kBlock);
  for (std::int64_t offset = 0; offset < size;) {
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(kBlock, size - offset));
    if (!ReadFully(fileA, offset, bufferA.data(), count) || !ReadFully(fileB, offset, bufferB.data(), count))
      return still() ? TLinkOutcome::Failed : TLinkOutcome::Changed;
    if (std::memcmp(bufferA.data(), bufferB.data(), count) != 0) return TLinkOutcome::BytesDiffer;
    offset += static_cast<std::int64_t>(count);
  }
  return still() ? kGoOn : TLinkOutcome::Changed;
}

// A hard link of the kept file under a temporary name in a folder: made,
// checked to be the kept file, and removed when the object goes unless it
// was renamed over the copy. While it lives the kept file's names are kept
// free to be renamed and removed (platform::NamesFree).
class TTemporaryLink {
 public:
  TTemporaryLink(const platform::RealPath& kept, const platform::FileIdentity& identity,
                 platform::RealPath folder)
      : kept_(kept), identity_(identity), folder_(std::move(folder)) {}
  ~TTemporaryLink() {
    if (made_) platform::RemoveFile(path_);
  }
  TTemporaryLink(const TTemporaryLink&) = delete;
  TTemporaryLink& operator=(const TTemporaryLink&) = delete;

  // kGoOn where the link is made and is the kept file.
  TLinkOutcome Make() {
    if (!free_.Open(kept_)) return TLinkOutcome::Failed;  // a program holds it so that no name could go
    platform::LinkResult result = platform::LinkResult::NameTaken;
    for (int attempt = 0; attempt < 16 && result == platform::LinkResult::NameTaken; ++attempt) {
      path_ = {folder_.Utf8 + NewName()};
      result = MakeHardLinkFunction(kept_, path_);
    }
    if (result == platform::LinkResult::NotSupported) return TLinkOutcome::NoHardLinks;
    if (result != platform::LinkResult::Made) return TLinkOutcome::Failed;
    made_ = true;
    // The proof: the new name is the kept file itself, no copy of it.
    platform::EntryState state;
    if (!platform::GetEntryState(path_, state) || state.Identity != identity_ || !PlainFile(state))
      return TLinkOutcome::Failed;
    return kGoOn;
  }
  const platform::RealPath& Path() const { return path_; }
  // The name is the copy's now. A rename between two names of one file
  // does nothing on Linux and leaves both: then this one goes.
  void Renamed() {
    made_ = false;
    platform::EntryState state;
    if (platform::GetEntryState(path_, state) && state.Identity == identity_) platform::RemoveFile(path_);
  }

 private:
  static std::string NewName() {
    static std::mt19937 random{std::random_device{}()};
    char name[32];
    std::snprintf(name, sizeof name, "~sverkol-%08x.tmp", static_cast<unsigned>(random()));
    return name;
  }

  const platform::RealPath& kept_;
  const platform::FileIdentity identity_;
  const platform::RealPath folder_;
  platform::NamesFree free_;
  platform::RealPath path_;
  bool made_ = false;
};

}  // namespace

TKeptFile CheckKeptFile(const TFileEntry& entry) {
  TKeptFile kept;
  const TListedCheck listed = CheckListedFile(entry, kept.Path);
  if (listed != TListedCheck::Unchanged) {
    kept.Fault = OfListed(listed);
  } else if (EntryFacts.IsLink(entry) || EntryFacts.IsPlaceholder(entry)) {
    kept.Fault = TLinkOutcome::NotPlain;
  } else if (!platform::GetEntryState(kept.Path, kept.State)) {
    kept.Fault = TLinkOutcome::Changed;
  } else if (!PlainFile(kept.State)) {
    kept.Fault = TLinkOutcome::NotPlain;
  } else {
    kept.Fit = true;
  }
  return kept;
}

TLinkOutcome ReplaceByHardLink(const TKeptFile& kept, const TFileEntry& replaced, std::uint64_t& freed) {
  if (!kept.Fit) return kept.Fault;
  platform::RealPath path;
  const TListedCheck listed = CheckListedFile(replaced, path);
  if (listed != TListedCheck::Unchanged) return OfListed(listed);
  if (EntryFacts.IsLink(replaced) || EntryFacts.IsPlaceholder(replaced)) return TLinkOutcome::NotPlain;
  platform::EntryState copy, keptNow;
  if (!platform::GetEntryState(path, copy)) return TLinkOutcome::Changed;
  if (!PlainFile(copy)) return TLinkOutcome::NotPlain;
  // The kept file as it was checked for the command's first row of it.
  if (!platform::GetEntryState(kept.Path, keptNow) || !Same(keptNow, kept.State)) return TLinkOutcome::Changed;
  if (copy.Identity == keptNow.Identity && copy.Identity.Known()) return TLinkOutcome::AlreadyOne;
  if (copy.ReadOnly || keptNow.ReadOnly) return TLinkOutcome::ReadOnly;
  if (copy.Identity.Volume != keptNow.Identity.Volume) return TLinkOutcome::OtherVolume;
  if (keptNow.Names >= kMostNames) return TLinkOutcome::TooManyLinks;
  if (copy.Size != keptNow.Size) return TLinkOutcome::BytesDiffer;
  const platform::RealPath folder = platform::FolderOf(path);
  // Where the volume's flags don't say it makes hard links (Wine's never
  // do), a link made and removed again tells, before any byte is read.
  if (!platform::VolumeSaysHardLinks(path)) {
    TTemporaryLink probe(kept.Path, keptNow.Identity, folder);
    if (const TLinkOutcome made = probe.Make(); made != kGoOn) return made;
  }
  if (const TLinkOutcome compared = CompareInFull(kept.Path, keptNow, path, copy);
      compared != kGoOn)
    return compared;
  TTemporaryLink link(kept.Path, keptNow.Identity, folder);
  if (const TLinkOutcome made = link.Make(); made != kGoOn) return made;
  // Nothing changed the copy since its bytes were compared.
  platform::EntryState before;
  if (!platform::GetEntryState(path, before) || !Same(before, copy)) return TLinkOutcome::Changed;
  // Nor the kept file, asked through its new name: the copy's path is to
  // reach the bytes that were compared.
  platform::EntryState keptAfter;
  if (!platform::GetEntryState(link.Path(), keptAfter) || !Same(keptAfter, keptNow)) return TLinkOutcome::Changed;
  if (!RenameOverFunction(link.Path(), path)) return TLinkOutcome::Failed;
  link.Renamed();
  // The copy's bytes come back unless another name of it holds them.
  if (copy.Names <= 1) freed += copy.Size;
  return TLinkOutcome::Replaced;
}
