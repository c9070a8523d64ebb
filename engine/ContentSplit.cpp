#include "engine/ContentSplit.h"

#include <algorithm>
#include <cstring>

#include "engine/Hash.h"
#include "engine/ScanTerms.h"
#include "engine/Shared.h"

// How it works. The files to split form one set at offset 0. Splitting a
// set is one round: each member's next block (CompareBlockSize bytes, or
// what is left of the file) is read once and the members are partitioned by
// (real length, block bytes). Every part that is down to one file is done
// (it matches nothing); a part that has reached the end of its files is a
// class; any other part is a set for a later round at the next block.
//
// Inside a round the first member with given bytes becomes the part's
// representative, its block kept in an arena. A later member is compared
// with the representatives whose length (and, in large sets, block hash) is
// the same, byte by byte. When the arena is full, further representatives
// keep only their hash; a hash hit on one of those reads its block again to
// confirm (rare: it takes hundreds of different blocks in one set).
//
// Open files live in a small pool. When it is full the most recently used
// file is closed, so in a set larger than the pool most files stay open
// from round to round and the rest reopen for the next block.
//
// What a file costs the system: one open, one query that it is the file
// listed and one for its exact times, one read a block, one close; a file
// read to its end two questions more: of the open file, that its length and
// times are still those of its first read, and of its path, that it still
// names the open file. The read of a file's last block asks for one byte
// more, so it tells in the same call whether the file ends where it should.
// A file of one block takes its length from the listing (that read confirms
// it); only longer ones ask the system for theirs.
//
// Known classes (what earlier scans proved, TKnownClasses): a class's
// first file stands for the class, and the split is made of the files to
// compare and those first files; a first file is asked after each of its
// reads whether it is still as it was opened, as a file read to its end is.
// Each class of the parts then takes its whole class along.

namespace {
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::int64_t kNoSlot = -1;
constexpr std::size_t kNoData = static_cast<std::size_t>(-1);
// Up to this many members a round compares blocks directly, without hashing.
constexpr std::size_t kLinearLimit = 16;
// A block and the one byte that tells whether the file goes on past it.
constexpr std::size_t kBlockRoom = CompareBlockSize + 1;

std::size_t Aligned(std::size_t n) { return (n + 63) & ~std::size_t{63}; }

// The seams with the program's block hash where none is given.
TContentSplitSeams WithHash(TContentSplitSeams seams) {
  if (seams.BlockHash == nullptr) seams.BlockHash = hashing::Bytes;
  return seams;
}
// The result of files that are all of known classes of one set: each
// file's class given (classes[i] of files[i]), each class with its files
// ascending.
void KnownResult(const std::uint32_t* files, std::size_t count, const std::uint32_t* classes,
                 TSplitResult& result) {
  result.Clear();
  // Each file after the last one of its class so far: the classes in the
  // order of their first files, each class's files in their order.
  thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> order;  // (class, place)
  order.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) order[i] = {classes[i], i};
  if (count > 16) {
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  } else {
    for (std::size_t i = 1; i < count; ++i)  // few: sorted in place
      for (std::size_t k = i; k > 0 && order[k - 1].first > order[k].first; --k) std::swap(order[k - 1], order[k]);
  }
  for (std::size_t i = 0; i < count; ++i) {
    result.Members.push_back(files[order[i].second]);
    if (i + 1 == count || order[i + 1].first != order[i].first) result.Ends.push_back(result.Members.size());
  }
}
}  // namespace

struct TContentSplitter::TMember {
  std::uint32_t File = 0;
  std::int64_t Length = -1;  // real length, known once opened (see LengthSure)
  // Length is what the system gave or a read to the end confirmed; until
  // then a file of one block holds the listing's length.
  bool LengthSure = false;
  // The exact times at its first open: a file whose times or length have
  // moved when its last block is read matches nothing.
  platform::FileStamp Stamp;
  std::int64_t Slot = kNoSlot;
  bool Opened = false;
  bool Failed = false;
  // It stands for a known class: asked after each read whether it is
  // still as it was opened.
  bool StandsFor = false;
  // Its first read found it as listed (times, and the journal's number
  // where asked); its length is compared with the listed one at the end.
  bool AsListed = false;
  // Its mark (ContentMark), once its first block is read where marks are
  // kept or asked for; 0 before.
  std::uint32_t Mark = 0;
};

struct TContentSplitter::TRep {
  std::uint32_t Member;
  std::int64_t Length;
  std::uint64_t Hash;
  std::size_t Data;  // offset in the arena, or kNoData
  std::uint32_t Next;  // next representative with the same hash
};

std::uint32_t ContentMark(const char* block, std::size_t size, std::int64_t length) {
  // The block's start, middle and end, 256 bytes each (a shorter block
  // whole): two files of one size mostly differ in one of them, and the
  // mark costs the same for a file of any size.
  constexpr std::size_t kStretch = 256;
  std::uint64_t h = static_cast<std::uint64_t>(length);
  if (size <= 3 * kStretch) {
    h = hashing::Bytes(block, size, h);
  } else {
    h = hashing::Bytes(block, kStretch, h);
    h = hashing::Bytes(block + (size - kStretch) / 2, kStretch, h);
    h = hashing::Bytes(block + size - kStretch, kStretch, h);
  }
  const auto mark = static_cast<std::uint32_t>(h ^ (h >> 32));
  return mark != 0 ? mark : 1;
}

TContentSplitter::TContentSplitter(std::size_t maxOpenFiles, std::size_t maxBufferBytes,
                                   TSeams seams)
    : maxOpen_(std::max<std::size_t>(maxOpenFiles, 1)),
      arenaLimit_(std::max(maxBufferBytes, 2 * kBlockRoom) - 2 * kBlockRoom),
      seams_(WithHash(std::move(seams))),
      files_(new platform::ReadOnlyFile[std::max<std::size_t>(maxOpenFiles, 1)]),
      slotOwner_(maxOpen_, kNoSlot),
      slotUse_(maxOpen_, 0) {}

TContentSplitter::~TContentSplitter() { ReleaseAll(); }

void TKnownClasses::Reset(std::size_t count) {
  Class.assign(count, kNone);
  Former.assign(count, kNone);
  Mark.assign(count, 0);
  Set.assign(count, kNone);
  AskUsn.assign(count, 0);
  Usn.assign(count, 0);
  Source.assign(count, kNone);
}

bool TKnownClasses::Whole() const {
  if (Class.empty()) return false;
  for (std::size_t i = 0; i < Class.size(); ++i)
    if (Class[i] == kNone || Set[i] != Set[0]) return false;
  return true;
}


void TSplitResult::Clear() {
  Members.clear();
  Ends.clear();
  Unsure.clear();
  Marks.clear();
}

bool TContentSplitter::Split(const std::uint32_t* files, std::size_t count,
                             std::vector<std::uint32_t>& classMembers,
                             std::vector<std::size_t>& classEnds) {
  TSplitResult result;
  const bool whole = Split(files, count, result);
  std::size_t begin = 0;
  for (const std::size_t end : result.Ends) {
    if (end - begin >= 2) {
      classMembers.insert(classMembers.end(), result.Members.begin() + static_cast<std::ptrdiff_t>(begin),
                          result.Members.begin() + static_cast<std::ptrdiff_t>(end));
      classEnds.push_back(classMembers.size());
    }
    begin = end;
  }
  return whole;
}

void TContentSplitter::Start(const std::uint32_t* files, std::size_t count) {
  if (!scratch_) {
    scratch_.reset(new char[kBlockRoom]);
    reread_.reset(new char[kBlockRoom]);
    NoteBuffers();
  }
  ReleaseAll();
  members_.clear();
  members_.resize(count);
  for (std::size_t i = 0; i < count; ++i) members_[i].File = files[i];
  pool_.clear();
  parts_.clear();
  partEnds_.clear();
}

bool TContentSplitter::Split(const std::uint32_t* files, std::size_t count, TSplitResult& result,
                             TKnownClasses* known) {
  result.Clear();
  Start(files, count);
  known_ = known;
  bool stood = false;  // a member stands for a known class
  if (known != nullptr) {
    // Every file of a class of one set: all is known, nothing is read.
    if (known->Whole()) {
      stats_.Known += count;
      Output(result, known, true);
      return true;
    }
    // Otherwise each class stands as its first file.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> standIns;  // (class, place), by class
    for (std::uint32_t i = 0; i < count; ++i)
      if (known->Class[i] != TKnownClasses::kNone) standIns.push_back({known->Class[i], i});
    std::sort(standIns.begin(), standIns.end());
    standIns.erase(std::unique(standIns.begin(), standIns.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   standIns.end());
    std::vector<std::uint32_t> compared;  // the stand-ins and the files to compare, ascending
    for (const auto& [c, i] : standIns) {
      members_[i].StandsFor = true;
      stood = true;
    }
    // A file the cache knew under another key (changed since) is compared
    // first with the file that stands for the class it was in: equal, it
    // is of that class, and of no other (the classes of a set differ), so
    // no other file is read for it.
    bool fresh = false, sets = false;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (members_[i].StandsFor) {
        compared.push_back(i);
        sets = sets || known->Set[i] != known->Set[standIns.front().second];
        continue;
      }
      if (known->Class[i] != TKnownClasses::kNone) continue;
      const std::uint32_t former = known->Former.empty() ? TKnownClasses::kNone : known->Former[i];
      const auto standIn = std::lower_bound(standIns.begin(), standIns.end(), std::make_pair(former, 0u));
      if (former != TKnownClasses::kNone && standIn != standIns.end() && standIn->first == former) {
        const std::uint32_t s = standIn->second;
        const std::size_t parts = parts_.size(), ends = partEnds_.size();
        pool_ = {std::min(i, s), std::max(i, s)};
        if (!Partition()) return false;
        const bool same = partEnds_.size() == ends + 1 && parts_.size() == parts + 2;
        parts_.resize(parts);
        partEnds_.resize(ends);
        if (same && !members_[s].Failed) {
          known->Class[i] = former;
          known->Set[i] = known->Set[s];
          continue;
        }
      }
      compared.push_back(i);
      fresh = true;
    }
    pool_ = std::move(compared);
    if ((fresh || sets) && !LeaveOutMarkedApart()) return false;
    if (!fresh && !sets) {
      // Only stand-ins of one set are left: proved apart, none is read.
      for (const std::uint32_t i : pool_) {
        parts_.push_back(i);
        partEnds_.push_back(parts_.size());
      }
      pool_.clear();
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) pool_.push_back(static_cast<std::uint32_t>(i));
  }
  if (!pool_.empty() && !Partition()) return false;
  if (stood) {
    // A file that stood for its class and failed or was not as listed: what
    // the class's other files hold is known of none, so all are compared.
    bool sound = true;
    for (const TMember& m : members_)
      if (m.StandsFor && m.Opened &&
          (m.Failed || !m.AsListed || m.Length != static_cast<std::int64_t>(EntryFacts.Size(FileTable[m.File]))))
        sound = false;
    if (!sound) {
      Start(files, count);
      for (std::size_t i = 0; i < count; ++i) pool_.push_back(static_cast<std::uint32_t>(i));
      if (!Partition()) return false;
      known = nullptr;
    }
  }
  if (known != nullptr)
    for (const TMember& m : members_) stats_.Known += m.Opened ? 0 : 1;
  Output(result, known, false);
  return true;
}

bool TContentSplitter::Partition() {
  sets_.clear();
  sets_.push_back({0, 0, pool_.size()});
  while (!sets_.empty()) {
    if (StopRequested.load()) {
      ReleaseAll();
      return false;
    }
    const TSet set = sets_.back();
    sets_.pop_back();
    current_.assign(pool_.begin() + static_cast<std::ptrdiff_t>(set.Begin),
                    pool_.begin() + static_cast<std::ptrdiff_t>(set.End));
    pool_.resize(set.Begin);
    if (!Round(set.Offset)) {
      ReleaseAll();
      return false;
    }

    // Group the members by representative, keeping their order, and drop
    // the ones that failed on the way.
    counts_.assign(reps_.size() + 1, 0);
    for (std::size_t i = 0; i < current_.size(); ++i) {
      if (repOf_[i] != kNone && !members_[current_[i]].Failed) ++counts_[repOf_[i] + 1];
    }
    for (std::size_t r = 0; r < reps_.size(); ++r) counts_[r + 1] += counts_[r];
    grouped_.resize(counts_[reps_.size()]);
    std::vector<std::uint32_t>& next = counts_;  // becomes each part's fill position
    for (std::size_t i = 0; i < current_.size(); ++i) {
      if (repOf_[i] != kNone && !members_[current_[i]].Failed) grouped_[next[repOf_[i]]++] = current_[i];
    }
    // next[r] is now the end of part r; its start is the end of part r-1.
    std::size_t begin = 0;
    for (std::size_t r = 0; r < reps_.size(); ++r) {
      const std::size_t end = next[r];
      if (end - begin < 2) {
        // Told apart from every other member: a class of its own.
        Part(begin, end);
      } else {
        const std::int64_t length = reps_[r].Length;
        const std::int64_t done =
            set.Offset + std::min<std::int64_t>(length - set.Offset, CompareBlockSize);
        if (done == length) {
          Part(begin, end);
        } else {
          const std::size_t at = pool_.size();
          pool_.insert(pool_.end(), grouped_.begin() + static_cast<std::ptrdiff_t>(begin),
                       grouped_.begin() + static_cast<std::ptrdiff_t>(end));
          sets_.push_back({done, at, pool_.size()});
        }
      }
      begin = end;
    }
  }
  ReleaseAll();
  return true;
}

bool TContentSplitter::MarkOf(std::uint32_t m) {
  TMember& member = members_[m];
  if (member.Mark != 0) return true;
  if (!member.Opened && Acquire(m) == nullptr) return false;
  if (member.Failed) return false;
  std::size_t size = 0;
  TReadResult read = kAgain;
  while (read == kAgain) {  // again with the real length of a file not of its listed one
    size = static_cast<std::size_t>(std::min<std::int64_t>(member.Length, CompareBlockSize));
    read = Read(m, 0, size, scratch_.get());
  }
  if (read == kFailed) return false;
  member.Mark = ContentMark(scratch_.get(), size, member.Length);
  return true;
}

bool TContentSplitter::LeaveOutMarkedApart() {
  const TKnownClasses& known = *known_;
  if (known.Mark.empty()) return true;
  // The marks of the files to compare (each read at its first block; one
  // that fails joins nothing), and of the stand-ins, with their sets.
  std::vector<std::uint32_t> freshMarks;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> standIns;  // (mark, set)
  for (const std::uint32_t i : pool_) {
    if (StopRequested.load(std::memory_order_relaxed)) return false;
    if (members_[i].StandsFor) {
      if (known.Mark[i] != 0) standIns.push_back({known.Mark[i], known.Set[i]});
    } else if (MarkOf(i)) {
      freshMarks.push_back(members_[i].Mark);
    }
  }
  std::sort(freshMarks.begin(), freshMarks.end());
  std::sort(standIns.begin(), standIns.end());
  // A stand-in is read only if a file to compare has its mark, or a
  // stand-in of another set (not proved apart from it) has, or its mark is
  // unknown; any other differs from every member, and is a class alone.
  std::vector<std::uint32_t> kept;
  kept.reserve(pool_.size());
  for (const std::uint32_t i : pool_) {
    const std::uint32_t mark = members_[i].StandsFor ? known.Mark[i] : 0;
    bool read = !members_[i].StandsFor || mark == 0 ||
                std::binary_search(freshMarks.begin(), freshMarks.end(), mark);
    if (!read) {
      const auto same = std::equal_range(standIns.begin(), standIns.end(), std::make_pair(mark, 0u),
                                         [](const auto& a, const auto& b) { return a.first < b.first; });
      for (auto it = same.first; it != same.second && !read; ++it) read = it->second != known.Set[i];
    }
    if (read) {
      kept.push_back(i);
    } else {
      parts_.push_back(i);
      partEnds_.push_back(parts_.size());
    }
  }
  pool_ = std::move(kept);
  return true;
}

void TContentSplitter::Part(std::size_t begin, std::size_t end) {
  if (begin == end) return;
  for (std::size_t k = begin; k < end; ++k) {
    parts_.push_back(grouped_[k]);
    Release(grouped_[k]);
  }
  partEnds_.push_back(parts_.size());
}

void TContentSplitter::Output(TSplitResult& result, const TKnownClasses* known, bool nothingRead) {
  const std::size_t count = members_.size();
  std::vector<std::uint32_t> positions;
  const auto put = [&](std::vector<std::uint32_t>& part) {
    std::sort(part.begin(), part.end());
    if (marks_) {
      // Any file's: all of them are equal.
      std::uint32_t mark = 0;
      for (std::size_t k = 0; k < part.size() && mark == 0; ++k) {
        const std::uint32_t at = part[k];
        mark = members_[at].Mark != 0 ? members_[at].Mark
               : known != nullptr && !known->Mark.empty() && known->Class[at] != TKnownClasses::kNone
                   ? known->Mark[at]
                   : 0;
      }
      result.Marks.push_back(mark);
    }
    for (const std::uint32_t at : part) {
      const TMember& m = members_[at];
      result.Members.push_back(m.File);
      // Not read (a known class's), or read as listed to the end.
      const bool read = m.Opened;
      if (read && (!m.AsListed || m.Length != static_cast<std::int64_t>(EntryFacts.Size(FileTable[m.File]))))
        result.Unsure.push_back(m.File);
    }
    result.Ends.push_back(result.Members.size());
  };
  if (nothingRead) {
    // Every class is as known.
    std::vector<std::uint32_t> files(count);
    for (std::size_t i = 0; i < count; ++i) files[i] = members_[i].File;
    KnownResult(files.data(), count, known->Class.data(), result);
    if (marks_) {
      std::size_t begin = 0;
      for (const std::size_t end : result.Ends) {
        const std::uint32_t first = result.Members[begin];
        const auto at = static_cast<std::size_t>(std::lower_bound(files.begin(), files.end(), first) - files.begin());
        result.Marks.push_back(known->Mark.empty() ? 0 : known->Mark[at]);
        begin = end;
      }
    }
    return;
  }
  if (known == nullptr) {
    std::size_t begin = 0;
    for (const std::size_t end : partEnds_) {
      positions.assign(parts_.begin() + static_cast<std::ptrdiff_t>(begin),
                       parts_.begin() + static_cast<std::ptrdiff_t>(end));
      put(positions);
      begin = end;
    }
    return;
  }
  // The known classes' files, by class, in the order of their first files.
  std::vector<std::uint32_t> byClass(count);
  for (std::uint32_t i = 0; i < count; ++i) byClass[i] = i;
  std::stable_sort(byClass.begin(), byClass.end(), [&](std::uint32_t a, std::uint32_t b) {
    return known->Class[a] < known->Class[b];
  });
  const auto classOf = [&](std::uint32_t at) {
    // The positions of at's class in byClass.
    const std::uint32_t c = known->Class[at];
    const auto first = std::lower_bound(byClass.begin(), byClass.end(), c, [&](std::uint32_t p, std::uint32_t v) {
      return known->Class[p] < v;
    });
    auto last = first;
    while (last != byClass.end() && known->Class[*last] == c) ++last;
    return std::make_pair(first, last);
  };
  std::size_t begin = 0;
  for (const std::size_t end : partEnds_) {
    positions.clear();
    for (std::size_t k = begin; k < end; ++k) {
      const std::uint32_t at = parts_[k];
      if (known->Class[at] == TKnownClasses::kNone) {
        positions.push_back(at);
      } else {
        const auto [first, last] = classOf(at);
        positions.insert(positions.end(), first, last);
      }
    }
    put(positions);
    begin = end;
  }
}

bool TContentSplitter::Round(std::int64_t offset) {
  reps_.clear();
  arenaUsed_ = 0;
  repOf_.assign(current_.size(), kNone);
  const bool hashed = current_.size() > kLinearLimit;
  bool dataless = false;  // a representative of this round keeps only its hash
  if (hashed) {
    std::size_t size = 1;
    while (size < 2 * current_.size()) size <<= 1;
    table_.assign(size, kNone);
  }
  for (std::size_t i = 0; i < current_.size(); ++i) {
    // A stop ends a round of many files too; the split then ends unfinished.
    if (StopRequested.load(std::memory_order_relaxed)) return false;
    const std::uint32_t m = current_[i];
    TMember& member = members_[m];
    if (seams_.BeforeBlock) seams_.BeforeBlock(member.File, offset);
    if (!member.Opened && Acquire(m) == nullptr) continue;
    if (member.Failed) continue;
    std::size_t size = 0;
    char* slot = nullptr;
    char* block = nullptr;
    TReadResult read = kAgain;
    while (read == kAgain) {  // again with the real length of a file not of its listed one
      size = static_cast<std::size_t>(std::min<std::int64_t>(member.Length - offset, CompareBlockSize));
      slot = ArenaSlot(size + 1);
      block = slot != nullptr ? slot : scratch_.get();
      read = Read(m, offset, size, block);
    }
    if (read == kFailed) continue;
    if (offset == 0 && marks_ && member.Mark == 0) member.Mark = ContentMark(block, size, member.Length);
    // A representative whose block is not kept is told apart by its hash
    // first, in a small set too: its block is read again only on a hit.
    const std::uint64_t hash =
        hashed || slot == nullptr || dataless
            ? seams_.BlockHash(block, size, static_cast<std::uint64_t>(member.Length))
            : 0;
    std::uint32_t r = FindRep(hash, member.Length, block, size, offset);
    if (r == kNone) {
      r = static_cast<std::uint32_t>(reps_.size());
      reps_.push_back({m, member.Length, hash, slot != nullptr ? arenaUsed_ : kNoData, kNone});
      if (slot != nullptr) arenaUsed_ += Aligned(size + 1);
      dataless = dataless || slot == nullptr;
      if (hashed) {
        std::size_t t = hash & (table_.size() - 1);
        while (table_[t] != kNone && reps_[table_[t]].Hash != hash) t = (t + 1) & (table_.size() - 1);
        reps_[r].Next = table_[t];
        table_[t] = r;
      }
    }
    repOf_[i] = r;
  }
  return true;
}

std::uint32_t TContentSplitter::FindRep(std::uint64_t hash, std::int64_t length,
                                        const char* block, std::size_t size,
                                        std::int64_t offset) {
  if (table_.empty() || current_.size() <= kLinearLimit) {
    for (std::uint32_t r = 0; r < reps_.size(); ++r) {
      if (reps_[r].Length == length && (reps_[r].Data != kNoData || reps_[r].Hash == hash) &&
          SameBytes(reps_[r], block, size, offset))
        return r;
    }
    return kNone;
  }
  std::size_t t = hash & (table_.size() - 1);
  while (table_[t] != kNone && reps_[table_[t]].Hash != hash) t = (t + 1) & (table_.size() - 1);
  for (std::uint32_t r = table_[t]; r != kNone; r = reps_[r].Next) {
    if (reps_[r].Length == length && SameBytes(reps_[r], block, size, offset)) return r;
  }
  return kNone;
}

bool TContentSplitter::SameBytes(const TRep& rep, const char* block, std::size_t size,
                                 std::int64_t offset) {
  if (size == 0) return true;
  if (rep.Data != kNoData) return std::memcmp(arena_.get() + rep.Data, block, size) == 0;
  ++stats_.Rereads;
  return Read(rep.Member, offset, size, reread_.get()) == kRead &&
         std::memcmp(reread_.get(), block, size) == 0;
}

// Room for size bytes more in the arena, grown on demand up to its limit;
// nullptr when the limit is reached.
char* TContentSplitter::ArenaSlot(std::size_t size) {
  const std::size_t need = arenaUsed_ + Aligned(size);
  if (need > arenaLimit_) return nullptr;
  if (need > arenaCapacity_) {
    const std::size_t capacity =
        std::min(arenaLimit_, std::max({need, 2 * arenaCapacity_, std::size_t{1} << 20}));
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (arenaUsed_ > 0) std::memcpy(grown.get(), arena_.get(), arenaUsed_);
    arena_ = std::move(grown);
    arenaCapacity_ = capacity;
    NoteBuffers();
  }
  return arena_.get() + arenaUsed_;
}

platform::ReadOnlyFile* TContentSplitter::Acquire(std::uint32_t m) {
  TMember& member = members_[m];
  if (member.Failed) return nullptr;
  if (member.Slot != kNoSlot) {
    slotUse_[static_cast<std::size_t>(member.Slot)] = ++clock_;
    return &files_[static_cast<std::size_t>(member.Slot)];
  }
  std::size_t slot = 0;
  if (open_ < maxOpen_) {
    while (slotOwner_[slot] != kNoSlot) ++slot;
  } else {
    // Close the most recently used file: in a round over more files than
    // the pool holds, the others then stay open until the next round.
    for (std::size_t s = 1; s < maxOpen_; ++s) {
      if (slotUse_[s] > slotUse_[slot]) slot = s;
    }
    Release(static_cast<std::uint32_t>(slotOwner_[slot]));
  }
  // The path is made again for a reopen rather than kept for every member:
  // a set of tens of thousands of small files would keep as many paths.
  platform::ReadOnlyFile& f = files_[slot];
  ++stats_.Opens;
  if (!f.Open(RealFilePath(FileTable[member.File]))) {
    Fail(m);
    return nullptr;
  }
  // A file of one block by the listing takes that length, which the read of
  // its block confirms or refutes; any other asks the system.
  const TFileEntry& row = FileTable[member.File];
  const auto listed = static_cast<std::int64_t>(EntryFacts.Size(row));
  const bool ask = member.Opened ? member.LengthSure : listed > static_cast<std::int64_t>(CompareBlockSize);
  stats_.LengthQueries += ask ? 1 : 0;
  const std::int64_t length = ask ? f.Length() : member.Opened ? member.Length : listed;
  // A file whose length is unknown, or changed since it was first opened,
  // matches nothing; so does a path that names another file than the one
  // listed (replaced since).
  if (length < 0 || (member.Opened && length != member.Length) || !f.IsFile(EntryFacts.Identity(row)) ||
      (!member.Opened && !f.Stamp(member.Stamp))) {
    f.Close();
    Fail(m);
    return nullptr;
  }
  if (!member.Opened) {
    // Whether it is read as it was listed: what a later scan may take from
    // this one's finding of it.
    const platform::FileStamp listedStamp = EntryFacts.Stamp(row);
    member.AsListed = listedStamp.Known() && member.Stamp == listedStamp;
    if (known_ != nullptr && known_->AskUsn[m] != 0)
      member.AsListed = f.Usn(known_->Usn[m]) && member.AsListed;
  }
  member.Length = length;
  member.LengthSure = ask;
  member.Opened = true;
  member.Slot = static_cast<std::int64_t>(slot);
  slotOwner_[slot] = m;
  slotUse_[slot] = ++clock_;
  ++open_;
  stats_.MostFilesOpen = std::max(stats_.MostFilesOpen, open_);
  return &f;
}

TContentSplitter::TReadResult TContentSplitter::Read(std::uint32_t m, std::int64_t offset,
                                                    std::size_t size, char* buffer) {
  platform::ReadOnlyFile* f = Acquire(m);
  if (f == nullptr) return kFailed;
  TMember& member = members_[m];
  // At the end of its length one byte more is asked for: a file that goes
  // on past it (grown since it was opened) matches nothing.
  const bool atEnd = offset + static_cast<std::int64_t>(size) == member.Length;
  const std::size_t want = size + (atEnd ? 1 : 0);
  std::size_t have = 0;
  do {
    ++stats_.Reads;
    const std::int64_t got = f->ReadAt(offset + static_cast<std::int64_t>(have), buffer + have, want - have);
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  } while (have < size);
  if (have != size && !member.LengthSure) {
    // Not the length the listing gave (it holds the low 32 bits only, and
    // the file may have changed since the walk): as any other file, it is
    // compared by the length the system gives.
    ++stats_.LengthQueries;
    const std::int64_t real = f->Length();
    if (real >= 0 && real != member.Length) {
      member.Length = real;
      member.LengthSure = true;
      return kAgain;
    }
  }
  if (have != size) {
    Fail(m);
    return kFailed;
  }
  if (atEnd) {
    // Its last block, and the file ends there: the bytes compared are of
    // the file listed, and of one version of it, only if it is still as it
    // was at its first read and still where it was listed.
    if (seams_.AfterLastBlock) seams_.AfterLastBlock(member.File);
    if (!StillAsOpened(m, *f)) {
      Fail(m);
      return kFailed;
    }
    member.LengthSure = true;
  } else if (member.StandsFor && !StillAsOpened(m, *f)) {
    // A file that stands for its class may be told apart at any block:
    // each of its blocks must be of the version the class was proved of.
    Fail(m);
    return kFailed;
  }
  stats_.BytesRead += size;
  return kRead;
}

bool TContentSplitter::StillAsOpened(std::uint32_t m, platform::ReadOnlyFile& f) {
  const TMember& member = members_[m];
  // Its length and exact times asked of the open file (the change time
  // moves with any write, whatever the last write time is set back to),
  // then whether its path still names it (not renamed away, nor another
  // file put in its place).
  return f.StillIs(member.Length, member.Stamp) && f.StillAt(RealFilePath(FileTable[member.File]));
}

void TContentSplitter::Fail(std::uint32_t m) {
  if (!members_[m].Failed) NoteRowLeftOut(members_[m].File);
  Release(m);
  members_[m].Failed = true;
  members_[m].Opened = true;
}

void TContentSplitter::Release(std::uint32_t m) {
  TMember& member = members_[m];
  if (member.Slot == kNoSlot) return;
  const auto slot = static_cast<std::size_t>(member.Slot);
  files_[slot].Close();
  slotOwner_[slot] = kNoSlot;
  member.Slot = kNoSlot;
  --open_;
}

void TContentSplitter::ReleaseAll() {
  for (std::size_t s = 0; s < maxOpen_; ++s) {
    if (slotOwner_[s] != kNoSlot) Release(static_cast<std::uint32_t>(slotOwner_[s]));
  }
}

void TContentSplitter::NoteBuffers() {
  const std::size_t bytes = arenaCapacity_ + (scratch_ ? 2 * kBlockRoom : 0);
  stats_.MostBufferBytes = std::max(stats_.MostBufferBytes, bytes);
}
