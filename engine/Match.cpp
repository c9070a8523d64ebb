#include "engine/Match.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ContentSplit.h"
#include "engine/Grouper.h"
#include "engine/Hash.h"
#include "engine/ProgressText.h"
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

// Content splits made ahead on helper threads, so that reading the files of
// different buckets overlaps. The scan's thread takes each result when the
// matching loop reaches the bucket's first member, and makes the split
// itself when no helper has begun it. The program's limits of open files
// and buffer memory are shared out among the splitters. Helpers only read
// the tables (names, folders, sizes) and the buckets' member lists, which
// the scan's thread changes only for buckets whose results it has taken.
//
// In disk order (a rotating disk) one helper makes every split, the
// buckets in the order their first files lie on the disk, and the scan's
// thread waits for each result in its own order; it makes a split itself
// only once the helper has ended (a stop, or out of memory).
class TSplitAhead {
 public:
  struct TJob {
    const std::uint32_t* Files;
    std::size_t Count;
  };

  // jobs in the order the matching loop will want them.
  TSplitAhead(std::vector<TJob> jobs, TReadPlan plan)
      : jobs_(std::move(jobs)), slots_(jobs_.size()), diskOrder_(plan.DiskOrder) {
    const std::size_t helpers = jobs_.size() < 2 ? 0
                                : diskOrder_  ? 1
                                              : std::min(std::max<std::size_t>(plan.Readers, 1) - 1, jobs_.size());
    waitForHelper_ = diskOrder_ && helpers > 0;
    helpersLeft_ = helpers;
    stats_.Plan = plan;
    const std::size_t splitters = helpers + 1;
    const std::size_t open = std::max<std::size_t>(1, TContentSplitter::kMaxOpenFiles / splitters);
    // Each splitter keeps room for a few blocks beside its two own: without
    // any, every set compares by hashes and re-reads (measured a tenth to a
    // quarter slower).
    constexpr std::size_t kLeastBytes = 3 * CompareBlockSize;
    const std::size_t bytes = std::max(TContentSplitter::kMaxBufferBytes / splitters, kLeastBytes);
    own_ = std::make_unique<TContentSplitter>(open, bytes);
    for (std::size_t h = 0; h < helpers; ++h) {
      helpers_.emplace_back([this, open, bytes] {
        Help(open, bytes);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          --helpersLeft_;
        }
        done_.notify_all();
      });
    }
  }

  ~TSplitAhead() {
    quit_ = true;
    for (std::thread& helper : helpers_) helper.join();
    stats_.MostAtOnce = mostAtOnce_.load();
    if (at_.size() == jobs_.size()) {
      std::vector<std::pair<std::size_t, std::uint64_t>> begun;
      for (std::size_t k = 0; k < slots_.size(); ++k) {
        if (slots_[k].Begun != kNotBegun) begun.push_back({slots_[k].Begun, at_[k]});
      }
      std::sort(begun.begin(), begun.end());
      for (const auto& b : begun) stats_.BegunAt.push_back(b.second);
    }
    LastReadStats = std::move(stats_);
  }

  // The split of job k (as TContentSplitter::Split gives it); false after a
  // stop request.
  bool Take(std::size_t k, std::vector<std::uint32_t>& members, std::vector<std::size_t>& ends) {
    TSlot& slot = slots_[k];
    if (!waitForHelper_ && !slot.Claimed.exchange(true)) return SplitHere(k, members, ends);
    std::unique_lock<std::mutex> lock(mutex_);
    awaited_ = &slot;
    done_.wait(lock, [&] { return slot.State != kPending || (waitForHelper_ && helpersLeft_ == 0); });
    awaited_ = nullptr;
    // The helper ran out of memory on it, or ended before it: do it here.
    if (slot.State == kFailed || slot.State == kPending) {
      lock.unlock();
      return SplitHere(k, members, ends);
    }
    members.swap(slot.Members);
    ends.swap(slot.Ends);
    return slot.State == kDone;
  }

 private:
  enum TState { kPending, kDone, kStopped, kFailed };
  static constexpr std::size_t kNotBegun = static_cast<std::size_t>(-1);
  struct TSlot {
    std::atomic<bool> Claimed{false};
    TState State = kPending;  // under mutex_
    std::size_t Begun = kNotBegun;  // its place among the splits begun
    std::vector<std::uint32_t> Members;
    std::vector<std::size_t> Ends;
  };

  bool SplitHere(std::size_t k, std::vector<std::uint32_t>& members, std::vector<std::size_t>& ends) {
    return Split(*own_, k, members, ends);
  }

  bool Split(TContentSplitter& splitter, std::size_t k, std::vector<std::uint32_t>& members,
             std::vector<std::size_t>& ends) {
    slots_[k].Begun = begun_.fetch_add(1);
    const std::size_t atOnce = atOnce_.fetch_add(1) + 1;
    std::size_t most = mostAtOnce_.load();
    while (atOnce > most && !mostAtOnce_.compare_exchange_weak(most, atOnce)) {
    }
    struct TDone {
      std::atomic<std::size_t>& AtOnce;
      ~TDone() { AtOnce.fetch_sub(1); }
    } done{atOnce_};
    return splitter.Split(jobs_[k].Files, jobs_[k].Count, members, ends);
  }

  // The jobs in the order their first files lie on the disk (table order
  // among equal or unknown places); empty after a stop request.
  std::vector<std::size_t> DiskOrder() {
    std::vector<std::uint64_t> at(jobs_.size());
    for (std::size_t k = 0; k < jobs_.size(); ++k) {
      if (quit_ || StopRequested.load()) return {};
      at[k] = LocationOf(FileEntryPath(FileTable[jobs_[k].Files[0]]));
    }
    at_ = at;
    std::vector<std::size_t> order(jobs_.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return at[a] < at[b]; });
    return order;
  }

  void Help(std::size_t open, std::size_t bytes) {
    std::size_t working = jobs_.size();
    try {
      TContentSplitter splitter(open, bytes);
      const std::vector<std::size_t> order = diskOrder_ ? DiskOrder() : std::vector<std::size_t>();
      if (diskOrder_ && order.empty()) return;
      for (;;) {
        const std::size_t i = next_.fetch_add(1);
        if (i >= jobs_.size() || quit_ || StopRequested.load()) return;
        const std::size_t k = diskOrder_ ? order[i] : i;
        if (slots_[k].Claimed.exchange(true)) continue;
        working = k;
        std::vector<std::uint32_t> members;
        std::vector<std::size_t> ends;
        const bool whole = Split(splitter, k, members, ends);
        Finish(slots_[k], whole ? kDone : kStopped, std::move(members), std::move(ends));
        working = jobs_.size();
      }
    } catch (...) {
      // Out of memory: the scan's thread makes this split itself.
      if (working < jobs_.size()) Finish(slots_[working], kFailed, {}, {});
    }
  }

  void Finish(TSlot& slot, TState state, std::vector<std::uint32_t> members,
              std::vector<std::size_t> ends) {
    bool awaited = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.Members = std::move(members);
      slot.Ends = std::move(ends);
      slot.State = state;
      awaited = awaited_ == &slot;
    }
    // Only the split the scan's thread waits for wakes it: under Wine every
    // wake-up is a request to its server, beside the files' own.
    if (awaited) done_.notify_all();
  }

  const std::vector<TJob> jobs_;
  std::vector<TSlot> slots_;
  const bool diskOrder_;
  bool waitForHelper_ = false;
  std::size_t helpersLeft_ = 0;  // under mutex_
  const TSlot* awaited_ = nullptr;  // under mutex_: the slot the scan's thread waits for
  std::unique_ptr<TContentSplitter> own_;
  std::vector<std::thread> helpers_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> quit_{false};
  std::vector<std::uint64_t> at_;  // in disk order: each job's place, set by the helper
  std::atomic<std::size_t> begun_{0}, atOnce_{0}, mostAtOnce_{0};
  TReadStats stats_;
  std::mutex mutex_;
  std::condition_variable done_;
};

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
  void Bucket();
  void AddRange(std::uint32_t begin, std::uint32_t end, bool needsSplit);
  bool SplitByContent(std::uint32_t range);
  void SeparateSameFiles(std::uint32_t range);
  // The bytes of a bucket's files (one size).
  std::uint64_t BytesOf(const TRange& range) const {
    return (range.End - range.Begin) * FileSizeOf(FileTable[members_[range.Begin]]);
  }

  const bool bySize_, byName_, byContent_;
  std::vector<std::uint32_t> members_;  // file indices, range by range
  std::vector<TRange> ranges_;
  std::vector<std::uint32_t> classOf_;  // per file: its range, or kNone

  std::unique_ptr<TSplitAhead> ahead_;
  std::vector<std::uint32_t> jobOf_;    // per bucket to split: its job
  std::vector<std::uint32_t> classMembers_;
  std::vector<std::size_t> classEnds_;
  std::vector<std::pair<platform::FileIdentity, std::uint32_t>> identities_;
  std::vector<std::uint32_t> layerOf_, layered_;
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
      for (std::uint32_t i = 0; i < n; ++i) sizes[i] = FileSizeOf(FileTable[i]);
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
  if (!ahead_->Take(jobOf_[range], classMembers_, classEnds_)) return false;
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

// One file listed under several paths (hard links; a link and the file it
// points at) is no duplicate of itself: a group never holds two entries of
// one identity. As the pairwise loops would form the groups if their test
// failed for such entries and for every entry already in the group, the
// class falls into layers: the first entry of each identity, then the
// second of each, and so on, each a group of its own where it holds two or
// more, numbered when the loop reaches its first member.
void TMatcher::SeparateSameFiles(std::uint32_t range) {
  const TRange whole = ranges_[range];
  const std::uint32_t count = whole.End - whole.Begin;
  identities_.clear();
  for (std::uint32_t k = whole.Begin; k < whole.End; ++k) {
    const platform::FileIdentity id = FileIdentityOf(FileTable[members_[k]]);
    if (id.Known()) identities_.push_back({id, k - whole.Begin});
  }
  const auto before = [](const auto& a, const auto& b) {
    return a.first.Volume != b.first.Volume ? a.first.Volume < b.first.Volume
           : a.first.Index != b.first.Index ? a.first.Index < b.first.Index
                                            : a.second < b.second;
  };
  std::sort(identities_.begin(), identities_.end(), before);
  bool repeated = false;
  for (std::size_t i = 1; i < identities_.size() && !repeated; ++i)
    repeated = identities_[i].first == identities_[i - 1].first;
  if (!repeated) return;
  // Each entry's layer: how many entries of its identity come before it.
  layerOf_.assign(count, 0);
  for (std::size_t i = 1; i < identities_.size(); ++i) {
    if (identities_[i].first == identities_[i - 1].first)
      layerOf_[identities_[i].second] = layerOf_[identities_[i - 1].second] + 1;
  }
  const std::uint32_t layers = *std::max_element(layerOf_.begin(), layerOf_.end()) + 1;
  std::vector<std::uint32_t> starts(layers + 1, 0);
  for (const std::uint32_t layer : layerOf_) ++starts[layer + 1];
  for (std::uint32_t l = 0; l < layers; ++l) starts[l + 1] += starts[l];
  layered_.resize(count);
  std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
  for (std::uint32_t k = 0; k < count; ++k) layered_[fill[layerOf_[k]]++] = members_[whole.Begin + k];
  std::copy(layered_.begin(), layered_.end(), members_.begin() + whole.Begin);
  for (std::uint32_t l = 0; l < layers; ++l) {
    const std::uint32_t first = whole.Begin + starts[l], last = whole.Begin + starts[l + 1];
    if (last - first < 2) {
      for (std::uint32_t k = first; k < last; ++k) classOf_[members_[k]] = kNone;
    } else if (l == 0) {
      ranges_[range] = {first, last, false};
    } else {
      AddRange(first, last, false);
    }
  }
}

void TMatcher::Run(IScanReports& reports) {
  const std::size_t n = FileTable.size();
  Bucket();
  if (byContent_) {
    // Every bucket is split by content, in the order of its first member.
    std::vector<std::uint32_t> order(ranges_.size());
    for (std::uint32_t r = 0; r < order.size(); ++r) order[r] = r;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return members_[ranges_[a].Begin] < members_[ranges_[b].Begin];
    });
    std::vector<TSplitAhead::TJob> jobs;
    jobOf_.assign(ranges_.size(), 0);
    for (const std::uint32_t r : order) {
      jobOf_[r] = static_cast<std::uint32_t>(jobs.size());
      jobs.push_back({members_.data() + ranges_[r].Begin, ranges_[r].End - ranges_[r].Begin});
    }
    ahead_ = std::make_unique<TSplitAhead>(std::move(jobs), PlanForScan());
  }
  // The share of the candidates' bytes compared: a bucket's bytes count
  // once its split is taken.
  std::uint64_t totalBytes = 0, doneBytes = 0, shownThousandths = 0;
  if (byContent_)
    for (const TRange& range : ranges_)
      if (range.NeedsSplit)
        totalBytes += BytesOf(range);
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
      const std::uint64_t bytes = BytesOf(ranges_[c]);
      if (!SplitByContent(c)) continue;  // stopped: the next test ends the loop
      if (totalBytes != 0) showShare(bytes);
      c = classOf_[j];
      if (c == kNone) continue;
    }
    SeparateSameFiles(c);
    c = classOf_[j];
    if (c == kNone) continue;
    ++groupCounter;
    for (std::uint32_t k = ranges_[c].Begin; k < ranges_[c].End; ++k) group[members_[k]] = groupCounter;
  }
  for (std::size_t i = 0; i < n; ++i) FileTable[i].Group = group[i];
}

}  // namespace

void MatchFiles(IScanReports& reports) {
  if (FileTable.empty()) return;
  TMatcher matcher;
  matcher.Run(reports);
}
