// The read-ahead that carries out the read plan: the content splits of a
// scan's buckets made ahead on helper threads, and what they did
// (LastReadStats).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/ContentSplit.h"
#include "engine/ReadPlan.h"

class TCacheRun;

// Content splits made ahead on helper threads, so that reading the files of
// different buckets overlaps; with a content cache, each split's files are
// looked up in it first, on the same thread (TCacheRun::Lookup). The scan's thread takes each result when the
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

  // jobs in the order the matching loop will want them; cache: the scan's
  // use of the content cache, or nullptr.
  TSplitAhead(std::vector<TJob> jobs, TReadPlan plan, const TCacheRun* cache = nullptr);
  ~TSplitAhead();

  // The split of job k (as TContentSplitter::Split gives it), and what the
  // cache knew of its files (empty without one); false after a stop
  // request.
  bool Take(std::size_t k, TSplitResult& result, TKnownClasses& known);

 private:
  enum TState { kPending, kDone, kStopped, kFailed };
  static constexpr std::size_t kNotBegun = static_cast<std::size_t>(-1);
  struct TSlot {
    std::atomic<bool> Claimed{false};
    TState State = kPending;  // under mutex_
    std::size_t Begun = kNotBegun;  // its place among the splits begun
    TSplitResult Result;
    TKnownClasses Known;
  };

  bool SplitHere(std::size_t k, TSplitResult& result, TKnownClasses& known);
  bool Split(TContentSplitter& splitter, std::size_t k, TSplitResult& result, TKnownClasses& known);
  // Adds what a splitter did to the stats (under mutex_).
  void Count(const TContentSplitter& splitter);

  // The jobs in the order their first files lie on the disk (table order
  // among equal or unknown places); empty after a stop request.
  std::vector<std::size_t> DiskOrder();

  void Help(std::size_t open, std::size_t bytes);
  void Finish(TSlot& slot, TState state, TSplitResult result, TKnownClasses known);

  const std::vector<TJob> jobs_;
  const TCacheRun* const cache_;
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
