#include "engine/Match.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/ContentCache.h"
#include "engine/ContentSplit.h"
#include "engine/Grouper.h"
#include "engine/Hash.h"
#include "engine/InParts.h"
#include "engine/ProgressText.h"
#include "engine/ReadAhead.h"
#include "engine/ReadPlan.h"
#include "engine/Shared.h"
#include "platform/Platform.h"

// Every criterion is an equivalence (equal sizes, names equal ignoring case,
// equal bytes), so the groups that testing every file against the first
// member of each group would form are exactly the classes of files whose
// active keys are all equal. The files are bucketed by size, the buckets
// of two or more by name key (so names are keyed only where sizes leave a
// choice); a bucket is split by content when its first member is reached,
// and a class gets its number when its first member is reached.

std::uint64_t (*NameKeyHashSeam)(const char* key, std::size_t size) = nullptr;

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct TRange {
  std::uint32_t Begin, End;  // in the member order
  bool NeedsSplit;
  // A bucket the cache knows whole, one class or each file a class of its
  // own (kMixed: neither, or not known whole): it stands as it is, or no
  // file of it in any group, once the matching loop reaches it and counts
  // its bytes in the share compared.
  TCacheRun::TShape Known = TCacheRun::TShape::kMixed;
};

class TMatcher {
 public:
  explicit TMatcher(TCacheRun* cache)
      : bySize_(MatchCriteria.SameSize != 0 || MatchCriteria.SameContent != 0),
        byName_(MatchCriteria.SameName != 0),
        byContent_(MatchCriteria.SameContent != 0),
        cache_(byContent_ ? cache : nullptr) {}

  void Run(IScanReports& reports);

 private:
  void Bucket();
  void AddRange(std::uint32_t begin, std::uint32_t end, bool needsSplit);
  bool SplitByContent(std::uint32_t range);
  void LeavePlaceholdersOut(std::vector<std::uint32_t>& members, std::vector<std::uint32_t>& ends) const;

  const bool bySize_, byName_, byContent_;
  TCacheRun* const cache_;
  std::vector<std::uint32_t> members_;  // file indices, range by range
  std::vector<TRange> ranges_;
  std::vector<std::uint32_t> classOf_;  // per file: its range, or kNone

  std::unique_ptr<TSplitAhead> ahead_;
  std::vector<std::uint32_t> jobOf_;    // per bucket to split: its job
  std::vector<std::uint64_t> bytesOf_;  // per bucket: its files' bytes
  std::vector<std::uint8_t> startsClass_;  // per member of a bucket known whole: it starts a class
  TSplitResult split_;
  TKnownClasses known_;
  std::uint64_t knownWhole_ = 0;  // files of buckets the cache knew whole
};

void TMatcher::AddRange(std::uint32_t begin, std::uint32_t end, bool needsSplit) {
  const auto id = static_cast<std::uint32_t>(ranges_.size());
  ranges_.push_back({begin, end, needsSplit});
  for (std::uint32_t k = begin; k < end; ++k) classOf_[members_[k]] = id;
}

void TMatcher::Bucket() {
  const auto n = static_cast<std::uint32_t>(FileTable.size());
  std::vector<std::uint32_t> members, ends;
  // By size, or all files in one bucket. The grouper's tables for all the
  // files go when this pass ends; the member lists are reserved whole, as
  // a list grown by doubling would hold its old copy and a new one at once.
  {
    if (bySize_) {
      // The sizes in a compact array: the grouping compares them at random,
      // and a million table entries don't fit the processor's caches. Whole
      // sizes where the scan knew them (a loaded row: Size as stored).
      std::vector<std::uint64_t> sizes(n);
      InParts(n, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) sizes[i] = EntryFacts.Size(FileTable[i]);
      });
      members.reserve(n);
      ends.reserve(n / 2);
      TGrouper grouper;
      grouper.Group(
          TGrouper::kAll, n,
          [&](std::uint32_t i) {
            return hashing::Mix(sizes[i] + 0x9E3779B97F4A7C15ULL);
          },
          [&](std::uint32_t a, std::uint32_t b) { return sizes[a] == sizes[b]; }, members, ends);
    } else if (n >= 2) {
      members.resize(n);
      for (std::uint32_t i = 0; i < n; ++i) members[i] = i;
      ends.push_back(n);
    }
  }
  // Then each bucket by name key. Only the keys' hashes are kept (the keys
  // of a million names would take tens of MB): two names of equal hash are
  // keyed again to be compared.
  if (byName_) {
    std::vector<std::uint64_t> keyHash(n);
    std::string key;
    // Keyed in table order: reading the table in bucket order would reach
    // for its entries at random.
    std::vector<bool> keyed(n, false);
    for (const std::uint32_t f : members) keyed[f] = true;
    for (std::uint32_t f = 0; f < n; ++f) {
      if (!keyed[f]) continue;
      key.clear();
      AppendNameKey(FileTable[f], key);
      keyHash[f] = NameKeyHashSeam != nullptr ? NameKeyHashSeam(key.data(), key.size())
                                              : hashing::Bytes(key.data(), key.size());
    }
    // The grouper compares every file with the first of a group: that
    // one's key is kept while the files compared with it come.
    std::uint32_t keyOf = kNone;
    std::string other;
    const auto sameName = [&](std::uint32_t a, std::uint32_t b) {
      if (SameRealName(FileTable[a], FileTable[b])) return true;
      if (keyOf != a) {
        key.clear();
        AppendNameKey(FileTable[a], key);
        keyOf = a;
      }
      other.clear();
      AppendNameKey(FileTable[b], other);
      return key == other;
    };
    std::vector<std::uint32_t> byName, byNameEnds;
    byName.reserve(members.size());
    byNameEnds.reserve(members.size() / 2);
    TGrouper grouper;
    std::uint32_t begin = 0;
    for (const std::uint32_t end : ends) {
      grouper.Group(
          members.data() + begin, end - begin, [&](std::uint32_t f) { return keyHash[f]; },
          sameName, byName, byNameEnds);
      begin = end;
    }
    members.swap(byName);
    ends.swap(byNameEnds);
  }
  if (byContent_ && EntryFacts.HasPlaceholders()) LeavePlaceholdersOut(members, ends);
  classOf_.assign(n, kNone);
  members_ = std::move(members);
  std::uint32_t begin = 0;
  for (const std::uint32_t end : ends) {
    AddRange(begin, end, byContent_);
    begin = end;
  }
}

// A file whose content is not on the disk is never read (reading it would
// fetch it): under the content criterion it joins no group, and a bucket
// left with one file is no bucket.
void TMatcher::LeavePlaceholdersOut(std::vector<std::uint32_t>& members,
                                    std::vector<std::uint32_t>& ends) const {
  std::uint32_t to = 0, begin = 0, bucketEnds = 0;
  for (const std::uint32_t end : ends) {
    const std::uint32_t first = to;
    for (std::uint32_t k = begin; k < end; ++k)
      if (!EntryFacts.IsPlaceholder(FileTable[members[k]])) members[to++] = members[k];
    begin = end;
    if (to - first < 2)
      to = first;
    else
      ends[bucketEnds++] = to;
  }
  members.resize(to);
  ends.resize(bucketEnds);
}

// Splits a bucket into its classes of equal content, in place in the member
// order; members that match nothing leave it. False after a stop request.
bool TMatcher::SplitByContent(std::uint32_t range) {
  const TRange bucket = ranges_[range];
  if (jobOf_[range] == kNone) {
    // Known whole from the cache: nothing is read, and nothing learnt. Its
    // files lie in the order of their classes already (WholeOrder).
    split_.Clear();
    for (std::uint32_t k = bucket.Begin; k < bucket.End; ++k) {
      if (startsClass_[k] != 0 && k != bucket.Begin) split_.Ends.push_back(k - bucket.Begin);
      split_.Members.push_back(members_[k]);
    }
    if (bucket.End != bucket.Begin) split_.Ends.push_back(bucket.End - bucket.Begin);
    knownWhole_ += bucket.End - bucket.Begin;
  } else {
    if (!ahead_->Take(jobOf_[range], split_, known_)) return false;
    if (cache_ != nullptr)
      cache_->Keep(members_.data() + bucket.Begin, bucket.End - bucket.Begin, split_,
                   known_.Class.empty() ? nullptr : &known_);
  }
  for (std::uint32_t k = bucket.Begin; k < bucket.End; ++k) classOf_[members_[k]] = kNone;
  // The classes of two files or more, in the bucket's place; a class of one
  // file is no group.
  std::uint32_t to = bucket.Begin;
  bool first = true;
  std::size_t begin = 0;
  for (const std::size_t end : split_.Ends) {
    if (end - begin >= 2) {
      std::copy(split_.Members.begin() + static_cast<std::ptrdiff_t>(begin),
                split_.Members.begin() + static_cast<std::ptrdiff_t>(end), members_.begin() + to);
      const std::uint32_t from = to;
      to += static_cast<std::uint32_t>(end - begin);
      if (first) {
        ranges_[range] = {from, to, false};
        for (std::uint32_t k = from; k < to; ++k) classOf_[members_[k]] = range;
        first = false;
      } else {
        AddRange(from, to, false);
      }
    }
    begin = end;
  }
  if (first) ranges_[range] = {bucket.Begin, bucket.Begin, false};
  return true;
}

// The cache's look-ups (TCacheRun::Prepare) on a thread of their own while
// the files are put in buckets: both only read the tables.
class TPrepareAside {
 public:
  explicit TPrepareAside(TCacheRun* cache) : cache_(cache) {
    if (cache_ == nullptr) return;
    try {
      thread_ = std::thread([this] {
        try {
          cache_->Prepare();
        } catch (...) {
          fault_ = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      cache_->Prepare();
    }
  }
  ~TPrepareAside() {
    if (thread_.joinable()) thread_.join();
  }
  TPrepareAside(const TPrepareAside&) = delete;
  TPrepareAside& operator=(const TPrepareAside&) = delete;
  void Wait() {
    if (thread_.joinable()) thread_.join();
    if (fault_) std::rethrow_exception(fault_);
  }

 private:
  TCacheRun* const cache_;
  std::thread thread_;
  std::exception_ptr fault_;
};

void TMatcher::Run(IScanReports& reports) {
  const std::size_t n = FileTable.size();
  TPrepareAside prepare(cache_);
  Bucket();
  if (byContent_) {
    // Every bucket is split by content, in the order of its first member.
    std::vector<std::uint32_t> order(ranges_.size());
    for (std::uint32_t r = 0; r < order.size(); ++r) order[r] = r;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return members_[ranges_[a].Begin] < members_[ranges_[b].Begin];
    });
    // A bucket whose files the cache knows whole is no split: it is read
    // nowhere, and taken in its turn from the cache. Each bucket's bytes,
    // and what the cache knows of it, asked on a few threads at once (all
    // of them only read the tables and the cache), each in the order of the
    // buckets' first files: in table order.
    prepare.Wait();
    bytesOf_.assign(ranges_.size(), 0);
    std::vector<std::uint8_t> whole(cache_ != nullptr ? ranges_.size() : 0, 0);
    std::vector<TCacheRun::TShape> shapes(whole.size(), TCacheRun::TShape::kMixed);
    if (cache_ != nullptr) startsClass_.assign(members_.size(), 0);
    InParts(order.size(), [&](std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k) {
        const std::uint32_t r = order[k];
        const std::uint32_t* files = members_.data() + ranges_[r].Begin;
        const std::size_t count = ranges_[r].End - ranges_[r].Begin;
        bytesOf_[r] = count != 0 ? count * EntryFacts.Size(FileTable[files[0]]) : 0;
        if (cache_ == nullptr) continue;
        whole[r] = cache_->Whole(files, count, shapes[r]) ? 1 : 0;
        // One taken from the cache in its turn: its classes made here.
        if (whole[r] != 0 && (shapes[r] == TCacheRun::TShape::kMixed || count < 2))
          cache_->WholeOrder(members_.data() + ranges_[r].Begin, count, startsClass_.data() + ranges_[r].Begin);
      }
    });
    std::vector<TSplitAhead::TJob> jobs;
    jobOf_.assign(ranges_.size(), kNone);
    for (const std::uint32_t r : order) {
      const std::uint32_t* files = members_.data() + ranges_[r].Begin;
      const std::size_t count = ranges_[r].End - ranges_[r].Begin;
      if (cache_ != nullptr && whole[r] != 0) {
        const TCacheRun::TShape shape = shapes[r];
        if (shape != TCacheRun::TShape::kMixed && count >= 2) {
          // Its split would give it back as it is, or no class of two.
          ranges_[r].NeedsSplit = false;
          ranges_[r].Known = shape;
          knownWhole_ += count;
        }
        continue;
      }
      jobOf_[r] = static_cast<std::uint32_t>(jobs.size());
      jobs.push_back({files, count});
    }
    ahead_ = std::make_unique<TSplitAhead>(std::move(jobs), PlanForScan(), cache_);
  }
  // The share of the candidates' bytes compared: a bucket's bytes count
  // once its split is taken.
  std::uint64_t totalBytes = 0, doneBytes = 0, shownThousandths = 0;
  if (byContent_)
    for (std::uint32_t r = 0; r < ranges_.size(); ++r)
      if (ranges_[r].NeedsSplit || ranges_[r].Known != TCacheRun::TShape::kMixed)
        totalBytes += bytesOf_[r];
  const auto showShare = [&](std::uint64_t bytes) {
    if (bytes == 0) return;  // empty files: nothing more compared
    doneBytes += bytes;
    const std::uint64_t thousandths = doneBytes / (totalBytes / 1000 + 1);
    if (thousandths == shownThousandths && doneBytes != totalBytes) return;
    shownThousandths = thousandths;
    reports.ShowShare(doneBytes, totalBytes);
  };
  std::uint32_t groupCounter = 0;
  TProgressText progress;
  progress.SetTotal(n - 1);
  // The numbers go into a compact array first and into the table in one
  // pass at the end (a stopped scan empties the table anyway).
  std::vector<std::uint32_t> group(n, 0);
  for (std::size_t j = 0; j < n; ++j) {
    if (StopRequested.load()) return;
    reports.ShowProgress(progress.Format(j));
    if (group[j] != 0) continue;
    std::uint32_t c = classOf_[j];
    if (c == kNone) continue;
    if (ranges_[c].NeedsSplit) {
      const std::uint64_t bytes = bytesOf_[c];
      if (!SplitByContent(c)) continue;  // stopped: the next test ends the loop
      if (totalBytes != 0) showShare(bytes);
      c = classOf_[j];
      if (c == kNone) continue;
    } else if (ranges_[c].Known != TCacheRun::TShape::kMixed) {
      TRange& range = ranges_[c];
      if (totalBytes != 0) showShare(bytesOf_[c]);
      if (range.Known == TCacheRun::TShape::kApart) {
        for (std::uint32_t k = range.Begin; k < range.End; ++k) classOf_[members_[k]] = kNone;
        range = {range.Begin, range.Begin, false};
        continue;
      }
      range.Known = TCacheRun::TShape::kMixed;
    }
    ++groupCounter;
    for (std::uint32_t k = ranges_[c].Begin; k < ranges_[c].End; ++k) group[members_[k]] = groupCounter;
  }
  for (std::size_t i = 0; i < n; ++i) FileTable[i].Group = group[i];
  if (ahead_) {
    ahead_.reset();  // its helpers end, and say what they read
    LastReadStats.Known += knownWhole_;
  }
}

}  // namespace

void MatchFiles(IScanReports& reports) { MatchFiles(reports, nullptr); }

void MatchFiles(IScanReports& reports, TCacheRun* cache) {
  if (FileTable.empty()) return;
  TMatcher matcher(cache);
  matcher.Run(reports);
}
