#include "engine/ContentCache.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <random>
#include <system_error>
#include <utility>

#include "engine/Hash.h"
#include "engine/InParts.h"
#include "engine/Shared.h"
#include "platform/FileIo.h"

// The file, all integers little-endian:
//   header, 40 bytes: "SVKCACHE", the version (4 bytes), the writes so far,
//     the counts of volumes, sets, entries and classes (4 bytes each), and
//     a checksum (8) of the header's first 32 bytes and all after it;
//   volumes, 24 bytes each: the volume's ID (its serial; natively the
//     device), the journal's ID, flags (1: the volume keeps a journal) and
//     4 zero bytes;
//   sets, 16 bytes each: the files' size, the count of the set's classes,
//     and the write that made the set;
//   marks, 4 bytes a class: its files' mark (0: none known);
//   entries, 38 bytes each: the file's index on its volume, its last write
//     and change times, its journal number (0: none), its class (4 bytes)
//     and its volume's place in the volumes (2).
// Per compared file that is 38 bytes, a share of its class's 4 and of its
// set's 16 (a set holds two files or more): at most 50, with the header and
// the volumes' few bytes once.

static_assert(std::endian::native == std::endian::little, "the file is written as memory holds it");

namespace {

platform::RealPath cacheInUse;

constexpr char kMagic[8] = {'S', 'V', 'K', 'C', 'A', 'C', 'H', 'E'};

template <typename T>
void Put(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

template <typename T>
T Get(const char* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

std::uint64_t Checksum(std::string_view bytes) {
  // The header up to the checksum, then everything after it.
  const std::uint64_t head = hashing::Bytes(bytes.data(), 32, 0x5356'4B43'4143'4845ULL);
  return hashing::Bytes(bytes.data() + TCacheFile::kHeaderBytes, bytes.size() - TCacheFile::kHeaderBytes, head);
}

std::uint64_t IdentityHash(std::uint64_t volume, std::uint64_t index) {
  return hashing::Mix(index * 0x9E3779B97F4A7C15ULL ^ volume);
}

}  // namespace

void TFileKeys::Seal() { std::sort(keys_.begin(), keys_.end()); }

bool TFileKeys::Has(const TFileKey& key) const { return std::binary_search(keys_.begin(), keys_.end(), key); }

TCacheRun::TStats LastCacheStats;
void (*CacheWriterSeam)(const platform::RealPath& temporary) = nullptr;

void UseContentCache(platform::RealPath file) { cacheInUse = std::move(file); }
const platform::RealPath& ContentCacheInUse() { return cacheInUse; }

platform::RealPath DefaultContentCacheFile() {
  const platform::RealPath folder = platform::CacheFolder();
  if (folder.Utf8.empty()) return {};
  return {folder.Utf8 + "content.cache"};
}

bool SameKey(const TCacheKey& cached, const TCacheKey& now) {
  return cached.Volume == now.Volume && cached.Index == now.Index && cached.Size == now.Size &&
         cached.Stamp.LastWrite == now.Stamp.LastWrite && cached.Stamp.Change == now.Stamp.Change &&
         cached.Usn == now.Usn && cached.Journal == now.Journal;
}

// ---- the file ---------------------------------------------------------------

std::string TCacheFile::Encode(std::uint32_t version) const {
  std::string out;
  out.reserve(kHeaderBytes + kVolumeBytes * Volumes.size() + kSetBytes * Sets.size() + kMarkBytes * Marks.size() +
              kEntryBytes * Entries.size());
  out.append(kMagic, sizeof kMagic);
  Put<std::uint32_t>(out, version);
  Put<std::uint32_t>(out, Writes);
  Put<std::uint32_t>(out, static_cast<std::uint32_t>(Volumes.size()));
  Put<std::uint32_t>(out, static_cast<std::uint32_t>(Sets.size()));
  Put<std::uint32_t>(out, static_cast<std::uint32_t>(Entries.size()));
  Put<std::uint32_t>(out, static_cast<std::uint32_t>(Marks.size()));
  Put<std::uint64_t>(out, 0);  // the checksum, below
  for (const TVolume& v : Volumes) {
    Put<std::uint64_t>(out, v.Id);
    Put<std::uint64_t>(out, v.JournalId);
    Put<std::uint32_t>(out, v.Journal ? 1 : 0);
    Put<std::uint32_t>(out, 0);
  }
  for (const TSet& s : Sets) {
    Put<std::uint64_t>(out, s.Size);
    Put<std::uint32_t>(out, s.Classes);
    Put<std::uint32_t>(out, s.Written);
  }
  for (const std::uint32_t mark : Marks) Put<std::uint32_t>(out, mark);
  for (const TEntry& e : Entries) {
    Put<std::uint64_t>(out, e.Index);
    Put<std::int64_t>(out, e.Stamp.LastWrite);
    Put<std::int64_t>(out, e.Stamp.Change);
    Put<std::int64_t>(out, e.Usn);
    Put<std::uint32_t>(out, e.Class);
    Put<std::uint16_t>(out, e.Volume);
  }
  const std::uint64_t sum = Checksum(out);
  std::memcpy(out.data() + 32, &sum, sizeof sum);
  return out;
}

std::vector<std::uint32_t> TCacheFile::SetsOfClasses() const {
  std::vector<std::uint32_t> setOf;
  for (std::uint32_t s = 0; s < Sets.size(); ++s) setOf.insert(setOf.end(), Sets[s].Classes, s);
  return setOf;
}

bool TCacheFile::Decode(std::string_view bytes) {
  *this = TCacheFile{};
  const auto fail = [this] {
    *this = TCacheFile{};
    return false;
  };
  if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return fail();
  const char* p = bytes.data();
  if (Get<std::uint32_t>(p + 8) != kVersion) return fail();
  const std::uint32_t writes = Get<std::uint32_t>(p + 12);
  const std::uint64_t volumes = Get<std::uint32_t>(p + 16), sets = Get<std::uint32_t>(p + 20),
                      entries = Get<std::uint32_t>(p + 24), classes = Get<std::uint32_t>(p + 28);
  if (volumes > kMostVolumes || entries > kMostEntries || sets > entries / 2 || classes > entries) return fail();
  if (bytes.size() !=
      kHeaderBytes + kVolumeBytes * volumes + kSetBytes * sets + kMarkBytes * classes + kEntryBytes * entries)
    return fail();
  if (Get<std::uint64_t>(p + 32) != Checksum(bytes)) return fail();
  p += kHeaderBytes;
  Volumes.resize(volumes);
  for (TVolume& v : Volumes) {
    v.Id = Get<std::uint64_t>(p);
    v.JournalId = Get<std::uint64_t>(p + 8);
    const std::uint32_t flags = Get<std::uint32_t>(p + 16);
    if ((flags & ~1u) != 0 || Get<std::uint32_t>(p + 20) != 0) return fail();
    v.Journal = flags != 0;
    p += kVolumeBytes;
  }
  std::vector<std::uint64_t> ids;
  for (const TVolume& v : Volumes) ids.push_back(v.Id);
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) return fail();
  Sets.resize(sets);
  std::uint64_t setClasses = 0;
  for (TSet& s : Sets) {
    s.Size = Get<std::uint64_t>(p);
    s.Classes = Get<std::uint32_t>(p + 8);
    s.Written = Get<std::uint32_t>(p + 12);
    if (s.Classes == 0 || s.Written > writes) return fail();
    setClasses += s.Classes;
    p += kSetBytes;
  }
  if (setClasses != classes) return fail();
  Marks.resize(classes);
  for (std::uint32_t& mark : Marks) {
    mark = Get<std::uint32_t>(p);
    p += kMarkBytes;
  }
  Entries.resize(entries);
  std::vector<std::uint32_t> inClass(classes, 0);
  for (TEntry& e : Entries) {
    e.Index = Get<std::uint64_t>(p);
    e.Stamp.LastWrite = Get<std::int64_t>(p + 8);
    e.Stamp.Change = Get<std::int64_t>(p + 16);
    e.Usn = Get<std::int64_t>(p + 24);
    e.Class = Get<std::uint32_t>(p + 32);
    e.Volume = Get<std::uint16_t>(p + 36);
    if (e.Volume >= Volumes.size() || e.Class >= classes || e.Index == 0 || !e.Stamp.Known()) return fail();
    ++inClass[e.Class];
    p += kEntryBytes;
  }
  // Every class has a file, every set two or more.
  for (std::uint64_t c = 0, s = 0; s < Sets.size(); ++s) {
    std::uint64_t files = 0;
    for (std::uint32_t k = 0; k < Sets[s].Classes; ++k, ++c) {
      if (inClass[c] == 0) return fail();
      files += inClass[c];
    }
    if (files < 2) return fail();
  }
  Writes = writes;
  return true;
}

// ---- the new file -----------------------------------------------------------

TCacheFile MergedCache(const TCacheFile& base, const TCacheFile& read, const std::vector<TFoundSet>& found,
                       const std::vector<TScanVolume>& volumes, const TFileKeys& met) {
  TCacheFile out;
  out.Writes = base.Writes + 1;
  // A volume's place in the new file; -1 where its facts there would be
  // other than these (an entry under it could never be taken again).
  const auto place = [&out](const TCacheFile::TVolume& v) -> int {
    for (std::size_t i = 0; i < out.Volumes.size(); ++i)
      if (out.Volumes[i].Id == v.Id) return out.Volumes[i] == v ? static_cast<int>(i) : -1;
    if (out.Volumes.size() >= TCacheFile::kMostVolumes) return -1;
    out.Volumes.push_back(v);
    return static_cast<int>(out.Volumes.size() - 1);
  };
  // The files found now, with their classes numbered afresh, then put in
  // table order (a later scan of the same folders looks them up in it).
  // The facts of the files found afresh are asked in that order too: they
  // lie in it, and a bucket's files are all over the table.
  struct TFound {
    std::uint32_t File;
    const TFoundSet::TMember* Member;
    std::uint32_t Class;
  };
  std::vector<TFound> files;
  std::size_t members = 0;
  for (const TFoundSet& set : found) members += set.Members.size();
  files.reserve(members);
  out.Entries.reserve(std::min(members + base.Entries.size(), TCacheFile::kMostEntries));
  std::uint32_t classes = 0;
  for (const TFoundSet& set : found) {
    if (set.Members.size() < 2) continue;
    const std::uint32_t first = classes;
    for (const TFoundSet::TMember& m : set.Members) {
      if (m.StartsClass || classes == first) {
        out.Marks.push_back(classes - first < set.Marks.size() ? set.Marks[classes - first] : 0);
        ++classes;
      }
      files.push_back({m.File, &m, classes - 1});
    }
    out.Sets.push_back({set.Size, classes - first, out.Writes});
  }
  // By file: rows of one table, so counted into place (the counts no more
  // than the table's rows).
  if (!files.empty()) {
    std::uint32_t lastFile = 0;
    for (const TFound& f : files) lastFile = std::max(lastFile, f.File);
    std::vector<std::uint32_t> at(std::size_t{lastFile} + 2, 0);
    for (const TFound& f : files) ++at[std::size_t{f.File} + 1];
    for (std::size_t k = 1; k < at.size(); ++k) at[k] += at[k - 1];
    std::vector<TFound> byFile(files.size());
    for (const TFound& f : files) byFile[at[f.File]++] = f;
    files.swap(byFile);
  }
  // Only the older sets ask for the files found now.
  const bool older = !base.Entries.empty();
  TFileKeys foundFiles;
  bool lost = false;  // a file of a set left out on the way
  for (const TFound& f : files) {
    if (out.Entries.size() >= TCacheFile::kMostEntries) {
      lost = true;
      break;
    }
    TCacheFile::TEntry e;
    TCacheFile::TVolume v;
    if (f.Member->Entry != TFoundSet::kNone) {
      e = read.Entries[f.Member->Entry];
      v = read.Volumes[e.Volume];
    } else {
      const platform::FileIdentity& id = f.Member->Identity;
      const auto volume = std::find_if(volumes.begin(), volumes.end(),
                                       [&](const TScanVolume& sv) { return sv.Id == id.Volume; });
      if (volume == volumes.end()) {
        lost = true;
        continue;
      }
      v = {id.Volume, volume->Facts.Journal, volume->Facts.JournalId};
      e.Index = id.Index;
      e.Stamp = f.Member->Stamp;
      e.Usn = f.Member->Usn;
    }
    const int at = place(v);
    if (at < 0) {
      lost = true;
      continue;
    }
    e.Volume = static_cast<std::uint16_t>(at);
    e.Class = f.Class;
    out.Entries.push_back(e);
    if (older) foundFiles.Add({v.Id, e.Index});
  }
  // The older sets, less the files found again: each in two, the files met
  // by this scan unchanged (in a bucket it took whole from the cache: a set
  // as young as the ones found now) and the others, which keep their age
  // and go once it is kMaxAge. Newest first, within the bound; their files
  // in the order they had.
  foundFiles.Seal();
  const std::vector<std::uint32_t> baseSetOf = base.SetsOfClasses();
  std::vector<std::uint32_t> baseClassFirst(base.Sets.size() + 1, 0);
  for (std::size_t s = 0; s < base.Sets.size(); ++s) baseClassFirst[s + 1] = baseClassFirst[s] + base.Sets[s].Classes;
  constexpr std::uint32_t kGone = 0xFFFFFFFFu;
  // Per entry of base: its part (the set's number twice, + 1 when met), or
  // kGone.
  std::vector<std::uint32_t> partOf(base.Entries.size(), kGone);
  std::vector<std::uint32_t> partFiles(2 * base.Sets.size(), 0), classFiles(2 * baseSetOf.size(), 0);
  for (std::size_t k = 0; k < base.Entries.size(); ++k) {
    const TCacheFile::TEntry& e = base.Entries[k];
    const TCacheFile::TVolume& v = base.Volumes[e.Volume];
    if (foundFiles.Has({v.Id, e.Index})) continue;
    const auto same = std::find_if(out.Volumes.begin(), out.Volumes.end(),
                                   [&](const TCacheFile::TVolume& o) { return o.Id == v.Id; });
    if (same != out.Volumes.end() && !(*same == v)) continue;
    const std::uint32_t set = baseSetOf[e.Class];
    const bool isMet = met.Has({v.Id, e.Index});
    if (!isMet && out.Writes - base.Sets[set].Written >= TCacheFile::kMaxAge) continue;
    partOf[k] = 2 * set + (isMet ? 1 : 0);
    ++partFiles[partOf[k]];
    ++classFiles[2 * e.Class + (isMet ? 1 : 0)];
  }
  std::vector<std::uint32_t> parts;
  for (std::uint32_t p = 0; p < partFiles.size(); ++p)
    if (partFiles[p] >= 2) parts.push_back(p);
  const auto written = [&](std::uint32_t p) { return p % 2 == 1 ? out.Writes : base.Sets[p / 2].Written; };
  std::stable_sort(parts.begin(), parts.end(), [&](std::uint32_t a, std::uint32_t b) { return written(a) > written(b); });
  std::vector<std::uint32_t> newClass(2 * baseSetOf.size(), kGone);
  std::size_t room = TCacheFile::kMostEntries - out.Entries.size();
  for (const std::uint32_t p : parts) {
    if (partFiles[p] > room) continue;
    room -= partFiles[p];
    const std::uint32_t s = p / 2, isMet = p % 2;
    std::uint32_t kept = 0;
    for (std::uint32_t c = baseClassFirst[s]; c < baseClassFirst[s + 1]; ++c)
      if (classFiles[2 * c + isMet] != 0) {
        newClass[2 * c + isMet] = classes + kept++;
        out.Marks.push_back(base.Marks[c]);
      }
    classes += kept;
    out.Sets.push_back({base.Sets[s].Size, kept, written(p)});
  }
  for (std::size_t k = 0; k < base.Entries.size(); ++k) {
    if (partOf[k] == kGone) continue;
    TCacheFile::TEntry e = base.Entries[k];
    const std::uint32_t c = newClass[2 * e.Class + partOf[k] % 2];
    if (c == kGone) continue;
    const int at = place(base.Volumes[e.Volume]);
    if (at < 0) {  // a volume not kept as it was: left out above
      lost = true;
      continue;
    }
    e.Volume = static_cast<std::uint16_t>(at);
    e.Class = c;
    out.Entries.push_back(e);
  }
  // The sets found now that lost files on the way (their volumes' places)
  // may be left with fewer than two, or classes with none: such a set, and
  // any class of none, goes.
  if (lost) {
    std::vector<std::uint32_t> count(classes, 0);
    for (const TCacheFile::TEntry& e : out.Entries) ++count[e.Class];
    std::vector<std::uint32_t> renumbered(classes, kGone);
    std::vector<TCacheFile::TSet> sets;
    std::vector<std::uint32_t> marks;
    for (std::uint32_t c = 0, next = 0, s = 0; s < out.Sets.size(); ++s) {
      std::uint32_t kept = 0, filesIn = 0;
      const std::uint32_t first = c;
      for (std::uint32_t k = 0; k < out.Sets[s].Classes; ++k, ++c) filesIn += count[c];
      if (filesIn < 2) continue;
      for (std::uint32_t k = first; k < c; ++k)
        if (count[k] != 0) {
          renumbered[k] = next + kept++;
          marks.push_back(out.Marks[k]);
        }
      next += kept;
      sets.push_back({out.Sets[s].Size, kept, out.Sets[s].Written});
    }
    std::vector<TCacheFile::TEntry> entries;
    entries.reserve(out.Entries.size());
    for (TCacheFile::TEntry e : out.Entries) {
      if (renumbered[e.Class] == kGone) continue;
      e.Class = renumbered[e.Class];
      entries.push_back(e);
    }
    out.Sets.swap(sets);
    out.Marks.swap(marks);
    out.Entries.swap(entries);
  }
  // Volumes no entry kept are left out.
  std::vector<int> used(out.Volumes.size(), -1);
  for (const TCacheFile::TEntry& e : out.Entries) used[e.Volume] = 0;
  std::vector<TCacheFile::TVolume> keptVolumes;
  for (std::size_t i = 0; i < used.size(); ++i) {
    if (used[i] < 0) continue;
    used[i] = static_cast<int>(keptVolumes.size());
    keptVolumes.push_back(out.Volumes[i]);
  }
  for (TCacheFile::TEntry& e : out.Entries) e.Volume = static_cast<std::uint16_t>(used[e.Volume]);
  out.Volumes.swap(keptVolumes);
  return out;
}

// ---- one scan's use ---------------------------------------------------------

namespace {
// The largest file the loader reads: every count at its most.
constexpr std::size_t kMostFileBytes = TCacheFile::kHeaderBytes + TCacheFile::kVolumeBytes * TCacheFile::kMostVolumes +
                                       (TCacheFile::kSetBytes / 2 + TCacheFile::kMarkBytes + TCacheFile::kEntryBytes) *
                                           TCacheFile::kMostEntries;

bool SameFacts(const platform::FileFacts& a, const platform::FileFacts& b) {
  return a.Identity == b.Identity && a.Size == b.Size && a.Stamp == b.Stamp;
}
}  // namespace

TCacheRun::TCacheRun(platform::RealPath file, std::int64_t listing)
    : file_(std::move(file)), nearListing_(listing - kNearListing) {
  if (file_.Utf8.empty()) return;
  // The file's facts before its bytes: should another program put a new
  // file in its place in between, Save sees other facts and reads it again.
  loadedFactsKnown_ = platform::GetFileFacts(file_, loadedFacts_);
  std::string bytes;
  if (!loadedFactsKnown_ || platform::ReadWholeFile(file_, bytes, kMostFileBytes) != 0 || !cache_.Decode(bytes))
    return;
  const std::size_t n = cache_.Entries.size();
  setOf_ = cache_.SetsOfClasses();
  std::size_t size = 1;
  while (size < 2 * n) size <<= 1;
  index_.assign(n == 0 ? 0 : size, 0);
  for (std::size_t e = 0; e < n; ++e) {
    const TCacheFile::TEntry& entry = cache_.Entries[e];
    const std::uint64_t volume = cache_.Volumes[entry.Volume].Id;
    for (std::size_t t = IdentityHash(volume, entry.Index) & (size - 1);; t = (t + 1) & (size - 1)) {
      if (index_[t] == 0) {
        index_[t] = static_cast<std::uint32_t>(e + 1);
        break;
      }
      const TCacheFile::TEntry& other = cache_.Entries[index_[t] - 1];
      if (other.Index == entry.Index && cache_.Volumes[other.Volume].Id == volume) {
        // One file twice: no file this program wrote. Trusted not at all.
        cache_ = TCacheFile{};
        setOf_.clear();
        index_.clear();
        return;
      }
    }
  }
  stats_.Loaded = true;
  stats_.Entries = n;
}

std::int64_t TCacheRun::Find(std::uint64_t volume, std::uint64_t index, std::size_t near) const {
  const std::vector<TCacheFile::TEntry>& entries = cache_.Entries;
  if (near < entries.size() && entries[near].Index == index && cache_.Volumes[entries[near].Volume].Id == volume)
    return static_cast<std::int64_t>(near);
  if (index_.empty()) return -1;
  const std::size_t mask = index_.size() - 1;
  for (std::size_t t = IdentityHash(volume, index) & mask; index_[t] != 0; t = (t + 1) & mask) {
    const TCacheFile::TEntry& e = entries[index_[t] - 1];
    if (e.Index == index && cache_.Volumes[e.Volume].Id == volume) return index_[t] - 1;
  }
  return -1;
}

const TScanVolume* TCacheRun::VolumeOf(std::uint64_t id) const {
  for (const TScanVolume& v : volumes_)
    if (v.Id == id) return &v;
  return nullptr;
}

bool TCacheRun::Matches(std::size_t e, const TCacheKey& now) const {
  const TCacheFile::TEntry& entry = cache_.Entries[e];
  const TCacheFile::TVolume& volume = cache_.Volumes[entry.Volume];
  TCacheKey cached;
  cached.Volume = volume.Id;
  cached.Index = entry.Index;
  cached.Size = cache_.Sets[setOf_[entry.Class]].Size;
  cached.Stamp = entry.Stamp;
  cached.Usn = entry.Usn;
  cached.Journal = volume.Journal ? volume.JournalId : 0;
  // A volume that has come to keep a journal, or no longer keeps one.
  return volume.Journal == (now.Usn != 0) && SameKey(cached, now);
}

void TCacheRun::Prepare() {
  const std::size_t n = FileTable.size();
  stateOf_.assign(n, 0);
  classOfRow_.assign(n, TKnownClasses::kNone);
  // The rows in parts on a few threads, each part's entries met in their
  // order. Each volume is asked once for its facts, of the file itself (one
  // reached through a link lies on the volume the link leads to); a deque
  // keeps the volumes met in place while others are added.
  std::mutex volumesLock;
  std::deque<TScanVolume> volumes;
  std::atomic<std::uint64_t> hits{0};
  std::exception_ptr fault;
  InParts(n, [&](std::size_t from, std::size_t to) {
    try {
      std::size_t near = 0;  // the entry after the last found
      std::uint64_t found = 0;
      const TScanVolume* volume = nullptr;  // the last row's
      for (std::size_t r = from; r < to; ++r) {
        const TFileEntry& row = FileTable[r];
        const platform::FileIdentity id = EntryFacts.Identity(row);
        TCacheKey now;
        now.Stamp = EntryFacts.Stamp(row);
        if (!id.Known() || !now.Stamp.Known()) continue;  // nothing to tell it again by
        if (volume == nullptr || volume->Id != id.Volume) {
          const std::lock_guard<std::mutex> held(volumesLock);
          const auto met = std::find_if(volumes.begin(), volumes.end(),
                                        [&](const TScanVolume& v) { return v.Id == id.Volume; });
          if (met != volumes.end()) {
            volume = &*met;
          } else {
            TScanVolume& v = volumes.emplace_back();
            v.Id = id.Volume;
            v.Known = platform::GetVolumeFacts(RealFilePath(row), v.Facts);
            volume = &v;
          }
        }
        if (!volume->Known || !volume->Facts.LastingIds) continue;
        if (volume->Facts.Journal) {
          stateOf_[r] = kAsk;
          continue;
        }
        stateOf_[r] = kFresh;
        const std::int64_t e = Find(id.Volume, id.Index, near);
        if (e < 0) continue;
        near = static_cast<std::size_t>(e) + 1;
        now.Volume = id.Volume;
        now.Index = id.Index;
        now.Size = EntryFacts.Size(row);
        if (!Matches(static_cast<std::size_t>(e), now)) continue;
        stateOf_[r] = static_cast<std::uint32_t>(e + 1);
        classOfRow_[r] = cache_.Entries[static_cast<std::size_t>(e)].Class;
        ++found;
      }
      hits.fetch_add(found, std::memory_order_relaxed);
    } catch (...) {
      const std::lock_guard<std::mutex> held(volumesLock);
      if (!fault) fault = std::current_exception();
    }
  });
  if (fault) std::rethrow_exception(fault);
  volumes_.assign(volumes.begin(), volumes.end());
  hits_ += hits.load();
}

bool TCacheRun::Whole(const std::uint32_t* files, std::size_t count, TShape& shape) const {
  if (count == 0) return false;
  // Few files' classes are told apart pair by pair.
  constexpr std::size_t kFew = 8;
  std::uint32_t classes[kFew];
  std::uint32_t set = TKnownClasses::kNone;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t c = classOfRow_[files[i]];
    if (c == TKnownClasses::kNone) return false;
    const std::uint32_t s = setOf_[c];
    if (set != TKnownClasses::kNone && s != set) return false;
    set = s;
    if (i < kFew) classes[i] = c;
  }
  shape = TShape::kMixed;
  if (count > kFew) return true;
  bool one = true, apart = true;
  for (std::size_t i = 1; i < count; ++i) {
    one = one && classes[i] == classes[0];
    for (std::size_t k = 0; k < i && apart; ++k) apart = classes[i] != classes[k];
  }
  if (one) shape = TShape::kOneClass;
  else if (apart) shape = TShape::kApart;
  return true;
}

void TCacheRun::WholeOrder(std::uint32_t* files, std::size_t count, std::uint8_t* starts) const {
  // The files come ascending: by class and then by file is by class, each
  // class's files in their order.
  thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> order;  // (class, file)
  order.resize(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = {classOfRow_[files[i]], files[i]};
  std::sort(order.begin(), order.end());
  for (std::size_t i = 0; i < count; ++i) {
    files[i] = order[i].second;
    starts[i] = i == 0 || order[i].first != order[i - 1].first ? 1 : 0;
  }
}

bool TCacheRun::Lookup(const std::uint32_t* files, std::size_t count, TKnownClasses& known) const {
  // Most buckets of a first scan: nothing to look up.
  bool any = false;
  for (std::size_t i = 0; i < count && !any; ++i) any = stateOf_[files[i]] != 0 && stateOf_[files[i]] != kFresh;
  if (!any) {
    known = TKnownClasses{};
    return false;
  }
  known.Reset(count);
  std::uint64_t asked = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t state = stateOf_[files[i]];
    std::size_t e = 0;
    if (state == kFresh) {
      // Changed since it was kept: compared first with its class.
      const platform::FileIdentity id = EntryFacts.Identity(FileTable[files[i]]);
      const std::int64_t former = Find(id.Volume, id.Index, cache_.Entries.size());
      if (former >= 0) known.Former[i] = cache_.Entries[static_cast<std::size_t>(former)].Class;
      continue;
    }
    if (state == 0) continue;
    if (state == kAsk) {
      known.AskUsn[i] = 1;
      // The journal's number is the file's own, asked of the file: with it
      // its facts, which the open gives from the file itself (a folder's
      // listing may lag behind a change made under another of its names).
      const TFileEntry& row = FileTable[files[i]];
      const platform::FileIdentity id = EntryFacts.Identity(row);
      const std::int64_t found = Find(id.Volume, id.Index, cache_.Entries.size());
      platform::FileFacts facts;
      if (found < 0 || !platform::GetFileFacts(RealFilePath(row), facts, true) || facts.Identity != id ||
          facts.Usn == 0)
        continue;
      TCacheKey now;
      now.Volume = id.Volume;
      now.Index = id.Index;
      now.Size = facts.Size;
      now.Stamp = facts.Stamp;
      now.Usn = facts.Usn;
      const TScanVolume* volume = VolumeOf(id.Volume);
      now.Journal = volume != nullptr ? volume->Facts.JournalId : 0;
      if (!Matches(static_cast<std::size_t>(found), now)) continue;
      e = static_cast<std::size_t>(found);
      ++asked;
    } else {
      e = state - 1;
    }
    known.Class[i] = cache_.Entries[e].Class;
    known.Set[i] = setOf_[cache_.Entries[e].Class];
    known.Usn[i] = cache_.Entries[e].Usn;
    known.Mark[i] = cache_.Marks[cache_.Entries[e].Class];
    known.Source[i] = static_cast<std::uint32_t>(e);
  }
  askedHits_.fetch_add(asked, std::memory_order_relaxed);
  return true;
}

void TCacheRun::Keep(const std::uint32_t* files, std::size_t count, const TSplitResult& result,
                     const TKnownClasses* known) {
  if (file_.Utf8.empty()) return;
  TFoundSet set;
  bool fresh = false;  // a file the cache did not hold
  std::uint32_t setSeen = TKnownClasses::kNone;
  bool sets = false;   // files of more than one of its sets
  std::size_t begin = 0;
  for (std::size_t c = 0; c < result.Ends.size(); ++c) {
    const std::size_t end = result.Ends[c];
    bool starts = true;
    for (std::size_t k = begin; k < end; ++k) {
      const std::uint32_t file = result.Members[k];
      const std::uint32_t state = stateOf_[file];
      if (state == 0) continue;
      // Few or none: looked for one by one.
      if (std::find(result.Unsure.begin(), result.Unsure.end(), file) != result.Unsure.end()) continue;
      const std::size_t at = static_cast<std::size_t>(std::lower_bound(files, files + count, file) - files);
      // Taken from the cache (not one found to be of a known class now).
      const bool hit = known != nullptr && known->Class[at] != TKnownClasses::kNone &&
                       known->Source[at] != TKnownClasses::kNone;
      const std::int64_t usn = known != nullptr ? known->Usn[at] : 0;
      if (state == kAsk && usn == 0) continue;  // its journal's number could not be had
      platform::FileStamp stamp;
      if (!hit) {
        stamp = EntryFacts.Stamp(FileTable[file]);
        if (stamp.Change >= nearListing_) continue;
      }
      TFoundSet::TMember& m = set.Members.emplace_back();
      m.File = file;
      if (!hit) {
        m.Identity = EntryFacts.Identity(FileTable[file]);
        m.Stamp = stamp;
      }
      m.Entry = hit ? known->Source[at] : TFoundSet::kNone;
      m.Usn = usn;
      m.StartsClass = starts;
      if (starts) set.Marks.push_back(c < result.Marks.size() ? result.Marks[c] : 0);
      starts = false;
      fresh = fresh || !hit;
      if (hit) {
        sets = sets || (setSeen != TKnownClasses::kNone && known->Set[at] != setSeen);
        setSeen = known->Set[at];
      }
    }
    begin = end;
  }
  if (set.Members.size() < 2) return;
  set.Size = EntryFacts.Size(FileTable[set.Members[0].File]);
  // Known already, all of it, when every file was of a class of one set.
  learnt_ = learnt_ || fresh || sets;
  found_.push_back(std::move(set));
}

void TCacheRun::Save() {
  stats_.Hits = hits_ + askedHits_.load();
  if (file_.Utf8.empty()) return;
  try {
    writer_ = std::thread([this] { Write(); });
  } catch (const std::system_error&) {
    Write();
  }
}

void TCacheRun::Finish() {
  if (writer_.joinable()) writer_.join();
}

TCacheRun::~TCacheRun() { Finish(); }

void TCacheRun::Write() {
  platform::RealPath temporary;  // made, and not renamed yet
  try {
    WriteMerged(temporary);
  } catch (...) {
    // Out of memory: the old file stays, and no temporary one.
    try {
      if (!temporary.Utf8.empty()) platform::RemoveFile(temporary);
    } catch (...) {
    }
  }
  platform::SetTemporaryInWriting({}, platform::TTemporaryKind::kCache);
  // The run may be kept long after the scan (until the next one waits for
  // it): the cache read and what the scan found go now.
  cache_ = TCacheFile();
  std::vector<std::uint32_t>().swap(setOf_);
  std::vector<std::uint32_t>().swap(index_);
  std::vector<std::uint32_t>().swap(stateOf_);
  std::vector<std::uint32_t>().swap(classOfRow_);
  std::vector<TFoundSet>().swap(found_);
}

namespace {
std::mutex writerLock;
// The run whose writer may still run (under writerLock), and whether what
// it writes is the last scan's to tell.
std::unique_ptr<TCacheRun> writing;
bool writingTells = false;
}  // namespace

void KeepWritingAfterScan(std::unique_ptr<TCacheRun> run) {
  if (run == nullptr) return;
  // What the writer leaves as it is (it sets Written and BytesWritten).
  const TCacheRun::TStats& stats = run->Stats();
  LastCacheStats.Loaded = stats.Loaded;
  LastCacheStats.Entries = stats.Entries;
  LastCacheStats.Hits = stats.Hits;
  std::lock_guard<std::mutex> lock(writerLock);
  writing.reset();  // none still running: the scan's load waited for it
  writing = std::move(run);
  writingTells = true;
}

void WaitForCacheWriter() {
  std::lock_guard<std::mutex> lock(writerLock);
  if (writing == nullptr) return;
  writing->Finish();
  if (writingTells) {
    LastCacheStats.Written = writing->Stats().Written;
    LastCacheStats.BytesWritten = writing->Stats().BytesWritten;
  }
  writing.reset();
}

void ResetLastCacheStats() {
  std::lock_guard<std::mutex> lock(writerLock);
  LastCacheStats = {};
  writingTells = false;
}

void TCacheRun::WriteMerged(platform::RealPath& temporary) {
  // A scan that learnt nothing writes only to keep the sets it met from
  // ageing out while other scans write.
  bool ageing = false;
  for (const std::uint32_t state : stateOf_)
    if (state != 0 && state != kFresh && state != kAsk &&
        cache_.Writes - cache_.Sets[setOf_[cache_.Entries[state - 1].Class]].Written >= TCacheFile::kMaxAge / 2) {
      ageing = true;
      break;
    }
  if (!learnt_ && !ageing) return;
  // What another program wrote since this one read the file is kept too.
  platform::FileFacts now;
  const bool nowKnown = platform::GetFileFacts(file_, now);
  TCacheFile other;
  const TCacheFile* base = &cache_;
  if (nowKnown != loadedFactsKnown_ || (nowKnown && !SameFacts(now, loadedFacts_))) {
    std::string bytes;
    if (nowKnown && platform::ReadWholeFile(file_, bytes, kMostFileBytes) == 0) other.Decode(bytes);
    base = &other;
  }
  // The files of the cache met unchanged: their sets are as young as this
  // scan's.
  TFileKeys met;
  for (const std::uint32_t state : stateOf_)
    if (state != 0 && state != kFresh && state != kAsk) {
      const TCacheFile::TEntry& e = cache_.Entries[state - 1];
      met.Add({cache_.Volumes[e.Volume].Id, e.Index});
    }
  met.Seal();
  const std::string bytes = MergedCache(*base, cache_, found_, volumes_, met).Encode();
  const platform::RealPath folder = platform::FolderOf(file_);
  if (!folder.Utf8.empty() && platform::MakeFolders(folder) != 0) return;
  // A temporary file of this writer's own beside it, then one rename.
  std::random_device device;
  const std::uint64_t tag = (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                            static_cast<std::uint64_t>(platform::CurrentTime());
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(tag));
  platform::RealPath name{file_.Utf8 + suffix};
  platform::IoFile out;
  // Named before it is made: Ctrl+C, ending the program at once, removes it.
  platform::SetTemporaryInWriting(name, platform::TTemporaryKind::kCache);
  if (out.CreateNew(name) != 0) return;
  temporary = std::move(name);
  if (CacheWriterSeam != nullptr) CacheWriterSeam(temporary);
  const bool written = out.WriteExact(bytes.data(), bytes.size()) == 0;
  // Not flushed: a file lost with the system is found damaged and ignored.
  const bool closed = out.Close(false) == 0;
  if (!written || !closed || platform::ReplaceWith(temporary, file_) != 0) {
    platform::RemoveFile(temporary);
    temporary = {};
    return;
  }
  temporary = {};
  stats_.Written = true;
  stats_.BytesWritten = bytes.size();
  // Temporary files of writers that ended before their rename (the
  // program killed), an hour old or more.
  const std::string own = file_.Utf8.substr(folder.Utf8.size()) + ".";
  constexpr platform::FileTime kHour = 3600LL * 10'000'000;
  const platform::FileTime before = platform::CurrentTime() - kHour;
  platform::DirectoryListing listing;
  platform::DirEntry entry;
  std::vector<std::string> stale;
  if (listing.Open(folder.Utf8.empty() ? platform::RealPath{std::string(".") + platform::kPathSeparator} : folder)) {
    while (listing.Next(entry)) {
      const std::string& name = entry.RealName.empty() ? entry.Name : entry.RealName;
      if (!entry.IsDirectory && name.starts_with(own) && name.ends_with(".tmp") && entry.LastWrite < before)
        stale.push_back(name);
    }
  }
  listing.Close();
  for (const std::string& name : stale) platform::RemoveFile({folder.Utf8 + name});
}
