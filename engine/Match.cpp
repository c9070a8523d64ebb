#include "engine/Match.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ContentSplit.h"
#include "engine/Hash.h"
#include "engine/ProgressText.h"
#include "platform/Platform.h"

// Every criterion is an equivalence (equal Size, names equal ignoring case,
// equal bytes), so the groups that testing every file against the first
// member of each group would form are exactly the classes of files whose
// active keys are all equal. The files are bucketed by size, the buckets
// of two or more by name key (so names are keyed only where sizes leave a
// choice); a bucket is split by content when its first member is reached,
// and a class gets its number when its first member is reached.

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct TRange {
  std::uint32_t Begin, End;  // in the member order
  bool NeedsSplit;
};

// Groups items by a key given as a hash and an exact equality, in one pass
// through an open-addressed table. Appends every group of two or more to
// out (items in their given order), each closed by its end in ends.
class TGrouper {
 public:
  template <class Hash, class Same>
  void Group(const std::uint32_t* items, std::size_t count, Hash hash, Same same,
             std::vector<std::uint32_t>& out, std::vector<std::uint32_t>& ends) {
    if (count < 2) return;
    std::size_t size = 8;
    while (size < 2 * count) size <<= 1;
    slots_.assign(size, kNone);
    groups_.clear();
    next_.assign(count, kNone);
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint64_t h = hash(items[k]);
      for (std::size_t s = h & (size - 1);; s = (s + 1) & (size - 1)) {
        const std::uint32_t g = slots_[s];
        if (g == kNone) {
          slots_[s] = static_cast<std::uint32_t>(groups_.size());
          groups_.push_back({h, k, k, 1});
          break;
        }
        TGroup& group = groups_[g];
        if (group.Hash == h && same(items[group.First], items[k])) {
          next_[group.Last] = k;
          group.Last = k;
          ++group.Count;
          break;
        }
      }
    }
    for (const TGroup& group : groups_) {
      if (group.Count < 2) continue;
      for (std::uint32_t k = group.First; k != kNone; k = next_[k]) out.push_back(items[k]);
      ends.push_back(static_cast<std::uint32_t>(out.size()));
    }
  }

 private:
  struct TGroup {
    std::uint64_t Hash;
    std::uint32_t First, Last, Count;  // positions in the items
  };
  std::vector<std::uint32_t> slots_;
  std::vector<TGroup> groups_;
  std::vector<std::uint32_t> next_;
};

class TMatcher {
 public:
  TMatcher()
      : bySize_(MatchCriteria.SameSize != 0 || MatchCriteria.SameContent != 0),
        byName_(MatchCriteria.SameName != 0),
        byContent_(MatchCriteria.SameContent != 0) {}

  void Run(IScanReports& reports);

 private:
  void Bucket();
  void AddRange(std::uint32_t begin, std::uint32_t end, bool needsSplit);
  bool SplitByContent(std::uint32_t range);

  const bool bySize_, byName_, byContent_;
  std::vector<std::uint32_t> members_;  // file indices, range by range
  std::vector<TRange> ranges_;
  std::vector<std::uint32_t> classOf_;  // per file: its range, or kNone

  TContentSplitter splitter_;
  std::vector<std::uint32_t> classMembers_;
  std::vector<std::size_t> classEnds_;
};

void TMatcher::AddRange(std::uint32_t begin, std::uint32_t end, bool needsSplit) {
  const auto id = static_cast<std::uint32_t>(ranges_.size());
  ranges_.push_back({begin, end, needsSplit});
  for (std::uint32_t k = begin; k < end; ++k) classOf_[members_[k]] = id;
}

void TMatcher::Bucket() {
  const auto n = static_cast<std::uint32_t>(FileTable.size());
  TGrouper grouper;
  std::vector<std::uint32_t> members, ends;
  // By size, or all files in one bucket.
  {
    std::vector<std::uint32_t> all(n);
    for (std::uint32_t i = 0; i < n; ++i) all[i] = i;
    if (bySize_) {
      grouper.Group(
          all.data(), n,
          [](std::uint32_t i) {
            return hashing::Mix(static_cast<std::uint32_t>(FileTable[i].Size) + 0x9E3779B97F4A7C15ULL);
          },
          [](std::uint32_t a, std::uint32_t b) { return FileTable[a].Size == FileTable[b].Size; },
          members, ends);
    } else if (n >= 2) {
      members = std::move(all);
      ends.push_back(n);
    }
  }
  // Then each bucket by name key.
  if (byName_) {
    std::string keys;
    std::vector<std::size_t> keyBegin(n), keyEnd(n);
    std::vector<std::uint64_t> keyHash(n);
    for (const std::uint32_t f : members) {
      keyBegin[f] = keys.size();
      keys += platform::IgnoreCaseKey(FileTable[f].Name.View());
      keyEnd[f] = keys.size();
      keyHash[f] = hashing::Bytes(keys.data() + keyBegin[f], keyEnd[f] - keyBegin[f]);
    }
    std::vector<std::uint32_t> byName, byNameEnds;
    std::uint32_t begin = 0;
    for (const std::uint32_t end : ends) {
      grouper.Group(
          members.data() + begin, end - begin, [&](std::uint32_t f) { return keyHash[f]; },
          [&](std::uint32_t a, std::uint32_t b) {
            return keyEnd[a] - keyBegin[a] == keyEnd[b] - keyBegin[b] &&
                   std::memcmp(keys.data() + keyBegin[a], keys.data() + keyBegin[b],
                               keyEnd[a] - keyBegin[a]) == 0;
          },
          byName, byNameEnds);
      begin = end;
    }
    members.swap(byName);
    ends.swap(byNameEnds);
  }
  classOf_.assign(n, kNone);
  members_ = std::move(members);
  std::uint32_t begin = 0;
  for (const std::uint32_t end : ends) {
    AddRange(begin, end, byContent_);
    begin = end;
  }
}

// Splits a bucket into its classes of equal content, in place in the member
// order; members that match nothing leave it. False after a stop request.
bool TMatcher::SplitByContent(std::uint32_t range) {
  const TRange bucket = ranges_[range];
  classMembers_.clear();
  classEnds_.clear();
  if (!splitter_.Split(members_.data() + bucket.Begin, bucket.End - bucket.Begin, classMembers_,
                       classEnds_)) {
    return false;
  }
  for (std::uint32_t k = bucket.Begin; k < bucket.End; ++k) classOf_[members_[k]] = kNone;
  std::copy(classMembers_.begin(), classMembers_.end(), members_.begin() + bucket.Begin);
  std::size_t begin = 0;
  for (std::size_t c = 0; c < classEnds_.size(); ++c) {
    const auto first = static_cast<std::uint32_t>(bucket.Begin + begin);
    const auto last = static_cast<std::uint32_t>(bucket.Begin + classEnds_[c]);
    if (c == 0) {
      ranges_[range] = {first, last, false};
      for (std::uint32_t k = first; k < last; ++k) classOf_[members_[k]] = range;
    } else {
      AddRange(first, last, false);
    }
    begin = classEnds_[c];
  }
  return true;
}

void TMatcher::Run(IScanReports& reports) {
  const std::size_t n = FileTable.size();
  Bucket();
  std::uint32_t groupCounter = 0;
  TProgressText progress;
  progress.SetTotal(n - 1);
  for (std::size_t j = 0; j < n; ++j) {
    if (StopRequested.load()) return;
    reports.ShowProgress(progress.Format(j));
    if (FileTable[j].Group != 0) continue;
    std::uint32_t c = classOf_[j];
    if (c == kNone) continue;
    if (ranges_[c].NeedsSplit) {
      if (!SplitByContent(c)) continue;  // stopped: the next test ends the loop
      c = classOf_[j];
      if (c == kNone) continue;
    }
    ++groupCounter;
    for (std::uint32_t k = ranges_[c].Begin; k < ranges_[c].End; ++k) {
      FileTable[members_[k]].Group = groupCounter;
    }
  }
}

}  // namespace

void MatchFiles(IScanReports& reports) {
  if (FileTable.empty()) return;
  TMatcher matcher;
  matcher.Run(reports);
}
