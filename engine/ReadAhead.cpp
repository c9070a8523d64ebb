/*
 * Splits buckets of files by content on helper threads while the scan's thread collects the
 * results job by job. Each job has a slot for the hand-over: an atomic claim settles which thread
 * makes the split, and the mutex with its condition variable guards the state and result passed
 * back. In disk order the scan's thread does not compete for claims but waits for the one helper.
 * Destruction joins the helpers first and then publishes the gathered statistics.
 */
#include "engine/ReadAhead.h"

#include <algorithm>
#include <utility>

#include "engine/ContentCache.h"
#include "engine/ContentSplit.h"
#include "engine/ScanTerms.h"
#include "engine/Shared.h"

TSplitAhead::TSplitAhead(std::vector<TJob> jobs, TReadPlan plan, const TCacheRun* cache)
    : jobs_(std::move(jobs)), cache_(cache), slots_(jobs_.size()), diskOrder_(plan.DiskOrder) {
  // The scan's thread counts as one of the readers: outside disk order, 4 readers and 10 jobs give
  // 3 helpers, and the limits below are shared among 4 splitters.
  const std::size_t helpers = jobs_.size() < 2 ? 0
                              : diskOrder_  ? 1
                                            : std::min(std::max<std::size_t>(plan.Readers, 1) - 1, jobs_.size());
  waitForHelper_ = diskOrder_ && helpers > 0;
  // Set before the first thread starts, since each helper lowers it on ending.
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
      // Wakes a Take whose slot is still pending: in disk order it would otherwise wait forever
      // for a helper that has ended.
      done_.notify_all();
    });
  }
}

TSplitAhead::~TSplitAhead() {
  // Helpers test this between jobs, so a join can last until the split in hand returns. After the
  // joins the stats and slots need no lock.
  quit_ = true;
  for (std::thread& helper : helpers_) helper.join();
  Count(*own_);
  stats_.MostAtOnce = mostAtOnce_.load();
  if (at_.size() == jobs_.size()) {
    std::vector<std::pair<std::size_t, std::uint64_t>> begun;
    for (std::size_t k = 0; k < slots_.size(); ++k) {
      if (slots_[k].Begun != kNotBegun) begun.push_back({slots_[k].Begun, at_[k]});
    }
    std::sort(begun.begin(), begun.end());
    for (const auto& b : begun) stats_.BegunAt.push_back(b.second);
  }
  // Replaces the whole record, so a caller adding figures of its own must do so after the
  // destruction.
  LastReadStats = std::move(stats_);
}

void TSplitAhead::Count(const TContentSplitter& splitter) {
  const TContentSplitter::TStats& s = splitter.Stats();
  stats_.Opens += s.Opens;
  stats_.BytesRead += s.BytesRead;
  stats_.Known += s.Known;
}

bool TSplitAhead::Take(std::size_t k, TSplitResult& result, TKnownClasses& known) {
  TSlot& slot = slots_[k];
  // The exchange returns the old value, so just one thread sees false and owns the split.
  if (!waitForHelper_ && !slot.Claimed.exchange(true)) return SplitHere(k, result, known);
  std::unique_lock<std::mutex> lock(mutex_);
  awaited_ = &slot;
  done_.wait(lock, [&] { return slot.State != kPending || (waitForHelper_ && helpersLeft_ == 0); });
  awaited_ = nullptr;
  // The helper ran out of memory on it, or ended before it: do it here.
  if (slot.State == kFailed || slot.State == kPending) {
    lock.unlock();
    return SplitHere(k, result, known);
  }
  std::swap(result, slot.Result);
  std::swap(known, slot.Known);
  return slot.State == kDone;
}

bool TSplitAhead::SplitHere(std::size_t k, TSplitResult& result, TKnownClasses& known) {
  return Split(*own_, k, result, known);
}

bool TSplitAhead::Split(TContentSplitter& splitter, std::size_t k, TSplitResult& result, TKnownClasses& known) {
  slots_[k].Begun = begun_.fetch_add(1);
  const std::size_t atOnce = atOnce_.fetch_add(1) + 1;
  std::size_t most = mostAtOnce_.load();
  // A failed exchange reloads most, so the loop ends once this count is stored or another thread
  // has stored one as high.
  while (atOnce > most && !mostAtOnce_.compare_exchange_weak(most, atOnce)) {
  }
  struct TDone {
    std::atomic<std::size_t>& AtOnce;
    ~TDone() { AtOnce.fetch_sub(1); }
  } done{atOnce_};
  // What the cache keeps of a class is its mark too.
  splitter.KeepMarks(cache_ != nullptr);
  if (cache_ == nullptr) {
    // The scan's thread passes the same object for job after job, so what an earlier one left is
    // cleared.
    known = TKnownClasses{};
    return splitter.Split(jobs_[k].Files, jobs_[k].Count, result);
  }
  if (!cache_->Lookup(jobs_[k].Files, jobs_[k].Count, known))
    return splitter.Split(jobs_[k].Files, jobs_[k].Count, result);
  return splitter.Split(jobs_[k].Files, jobs_[k].Count, result, &known);
}

std::vector<std::size_t> TSplitAhead::DiskOrder() {
  std::vector<std::uint64_t> at(jobs_.size());
  for (std::size_t k = 0; k < jobs_.size(); ++k) {
    if (quit_ || StopRequested.load()) return {};
    at[k] = LocationOf(RealFilePath(FileTable[jobs_[k].Files[0]]));
  }
  at_ = at;
  std::vector<std::size_t> order(jobs_.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  // Places 900, 100, 900 give the order 1, 0, 2: equal places keep the order of the jobs.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return at[a] < at[b]; });
  return order;
}

void TSplitAhead::Help(std::size_t open, std::size_t bytes) {
  // The job in hand, or jobs_.size() for none, so that the handler fails only a slot this helper
  // has claimed and not finished.
  std::size_t working = jobs_.size();
  try {
    TContentSplitter splitter(open, bytes);
    // Declared after the splitter and so destroyed before it: its figures are counted on every way
    // out, exceptions included.
    struct TCounted {
      TSplitAhead& Ahead;
      const TContentSplitter& Splitter;
      ~TCounted() {
        std::lock_guard<std::mutex> lock(Ahead.mutex_);
        Ahead.Count(Splitter);
      }
    } counted{*this, splitter};
    const std::vector<std::size_t> order = diskOrder_ ? DiskOrder() : std::vector<std::size_t>();
    // Helpers exist only for two jobs or more, so an empty order can only mean a stop.
    if (diskOrder_ && order.empty()) return;
    for (;;) {
      const std::size_t i = next_.fetch_add(1);
      if (i >= jobs_.size() || quit_ || StopRequested.load()) return;
      const std::size_t k = diskOrder_ ? order[i] : i;
      if (slots_[k].Claimed.exchange(true)) continue;
      working = k;
      TSplitResult result;
      TKnownClasses known;
      const bool whole = Split(splitter, k, result, known);
      Finish(slots_[k], whole ? kDone : kStopped, std::move(result), std::move(known));
      working = jobs_.size();
    }
  } catch (...) {
    // Out of memory: the scan's thread makes this split itself.
    if (working < jobs_.size()) Finish(slots_[working], kFailed, TSplitResult{}, TKnownClasses{});
  }
}

void TSplitAhead::Finish(TSlot& slot, TState state, TSplitResult result, TKnownClasses known) {
  bool awaited = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot.Result = std::move(result);
    slot.Known = std::move(known);
    slot.State = state;
    // Read under the mutex: a Take arriving later finds the state already set and does not sleep.
    awaited = awaited_ == &slot;
  }
  // Only the split the scan's thread waits for wakes it: under Wine every
  // wake-up is a request to its server, beside the files' own.
  if (awaited) done_.notify_all();
}
