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
// active keys are all equal. The files are bucketed by size and name key
// through one sort of their key hashes (confirmed by comparing the keys);
// a bucket is split by content when its first member is reached, and a
// class gets its number when its first member is reached.

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct TRange {
  std::uint32_t Begin, End;  // in the member order
  bool NeedsSplit;
};

class TMatcher {
 public:
  TMatcher()
      : bySize_(MatchCriteria.SameSize != 0 || MatchCriteria.SameContent != 0),
        byName_(MatchCriteria.SameName != 0),
        byContent_(MatchCriteria.SameContent != 0) {}

  void Run(IScanReports& reports);

 private:
  void MakeKeys();
  bool SameKeys(std::uint32_t a, std::uint32_t b) const;
  void Bucket();
  void AddRange(std::uint32_t begin, std::uint32_t end, bool needsSplit);
  bool SplitByContent(std::uint32_t range);

  const bool bySize_, byName_, byContent_;
  std::string keys_;                    // the name keys, one after another
  std::vector<std::size_t> keyEnds_;    // where each file's key ends
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> members_;  // file indices, range by range
  std::vector<TRange> ranges_;
  std::vector<std::uint32_t> classOf_;  // per file: its range, or kNone

  TContentSplitter splitter_;
  std::vector<std::uint32_t> classMembers_;
  std::vector<std::size_t> classEnds_;
};

void TMatcher::MakeKeys() {
  const std::size_t n = FileTable.size();
  hashes_.assign(n, 0);
  if (byName_) {
    keyEnds_.resize(n);
    keys_.reserve(n * 24);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t begin = keys_.size();
      keys_ += platform::IgnoreCaseKey(FileTable[i].Name.View());
      keyEnds_[i] = keys_.size();
      hashes_[i] = hashing::Bytes(keys_.data() + begin, keys_.size() - begin);
    }
  }
  if (bySize_) {
    for (std::size_t i = 0; i < n; ++i) {
      hashes_[i] = hashing::Mix(hashes_[i] ^ (static_cast<std::uint32_t>(FileTable[i].Size) +
                                              0x9E3779B97F4A7C15ULL));
    }
  }
}

bool TMatcher::SameKeys(std::uint32_t a, std::uint32_t b) const {
  if (bySize_ && FileTable[a].Size != FileTable[b].Size) return false;
  if (byName_) {
    const std::size_t aBegin = a == 0 ? 0 : keyEnds_[a - 1];
    const std::size_t bBegin = b == 0 ? 0 : keyEnds_[b - 1];
    const std::size_t aSize = keyEnds_[a] - aBegin, bSize = keyEnds_[b] - bBegin;
    if (aSize != bSize || std::memcmp(keys_.data() + aBegin, keys_.data() + bBegin, aSize) != 0) {
      return false;
    }
  }
  return true;
}

void TMatcher::AddRange(std::uint32_t begin, std::uint32_t end, bool needsSplit) {
  const auto id = static_cast<std::uint32_t>(ranges_.size());
  ranges_.push_back({begin, end, needsSplit});
  for (std::uint32_t k = begin; k < end; ++k) classOf_[members_[k]] = id;
}

void TMatcher::Bucket() {
  const std::size_t n = FileTable.size();
  // (hash, index) pairs sorted: equal hashes together, in table order.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> byHash(n);
  for (std::size_t i = 0; i < n; ++i) byHash[i] = {hashes_[i], static_cast<std::uint32_t>(i)};
  std::sort(byHash.begin(), byHash.end());
  hashes_ = {};
  classOf_.assign(n, kNone);
  members_.clear();
  members_.reserve(n);
  std::vector<std::uint32_t> rest, later;
  for (std::size_t runBegin = 0; runBegin < n;) {
    std::size_t runEnd = runBegin + 1;
    while (runEnd < n && byHash[runEnd].first == byHash[runBegin].first) ++runEnd;
    if (runEnd - runBegin >= 2) {
      // Nearly always one bucket; a hash collision splits the run further.
      rest.clear();
      for (std::size_t k = runBegin; k < runEnd; ++k) rest.push_back(byHash[k].second);
      while (rest.size() >= 2) {
        const auto begin = static_cast<std::uint32_t>(members_.size());
        later.clear();
        for (const std::uint32_t f : rest) {
          if (members_.size() == begin || SameKeys(members_[begin], f)) {
            members_.push_back(f);
          } else {
            later.push_back(f);
          }
        }
        const auto end = static_cast<std::uint32_t>(members_.size());
        if (end - begin >= 2) {
          AddRange(begin, end, byContent_);
        } else {
          members_.resize(begin);
        }
        rest.swap(later);
      }
    }
    runBegin = runEnd;
  }
  keys_ = {};
  keyEnds_ = {};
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
  MakeKeys();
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
