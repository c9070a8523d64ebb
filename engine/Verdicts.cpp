#include "engine/Verdicts.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "engine/ScanTerms.h"
#include "engine/Selection.h"
#include "platform/Links.h"
#include "platform/Platform.h"

TRefusal CompareWithListed(const TFileEntry& row, const platform::FileFacts& now, TChangeTime changeTime) {
  const std::int32_t time = platform::ToLocalDosDateTime(now.LastWrite);
  if (!EntryFacts.Listed(row)) {
    // A loaded row: what its record holds, the size's low 32 bits.
    if (static_cast<std::uint32_t>(now.Size) != static_cast<std::uint32_t>(row.Size) || time != row.Time)
      return TRefusal::NotAsSaved;
    return TRefusal::None;
  }
  const platform::FileIdentity listed = EntryFacts.Identity(row);
  if (listed.Known() && now.Identity != listed) return TRefusal::Replaced;
  // The facts that change with the file's bytes, as the scan listed them.
  if (now.Size != EntryFacts.Size(row)) return TRefusal::Changed;
  if (time != row.Time) return TRefusal::Changed;
  // The change time where the scan knew it: it moves with every write,
  // whatever the last write time is set back to.
  if (const platform::FileStamp stamp = EntryFacts.Stamp(row);
      changeTime == TChangeTime::Compared && stamp.Known() && now.Stamp.Change != stamp.Change)
    return TRefusal::Changed;
  return TRefusal::None;
}

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The checks of LookAtRow; folderThroughLink(index) tells whether a folder
// of the tables, or one above it below its root, is a link now.
template <typename FolderThroughLink>
TRowVerdict Look(const TFileEntry& row, FolderThroughLink folderThroughLink,
                 TChangeTime changeTime = TChangeTime::Compared) {
  TRowVerdict v;
  v.Verdict = TVerdict::Refused;
  v.Reason = FileEntryPathFault(row, v.Path);
  if (v.Reason == TRefusal::MayBeCut && !platform::FileExists(v.Path)) v.Verdict = TVerdict::NoFile;
  if (v.Reason != TRefusal::None) return v;
  if (!platform::GetFileFacts(v.Path, v.Now)) {
    // A file that is there but tells nothing of itself is no file to trust.
    if (platform::FileExists(v.Path))
      v.Reason = TRefusal::Unreadable;
    else
      v.Verdict = TVerdict::NoFile;
    return v;
  }
  v.Looked = true;
  v.Reason = CompareWithListed(row, v.Now, changeTime);
  if (v.Reason != TRefusal::None) return v;
  // The Recycle Bin given a path through a link may take what it leads to.
  if (platform::IsLinkEntry(v.Path) || folderThroughLink(row.FolderIndex)) {
    v.Reason = TRefusal::Link;
    return v;
  }
  v.Verdict = TVerdict::HandOver;
  return v;
}

// Whether each folder on the paths of rows, below its root, is a link or
// lies below one (the root, a path the user or the result gave, is taken
// as it is): each such folder is asked once.
class TFolderLinks {
 public:
  // For the folders of rows (FileTable indices), or of the one row given.
  explicit TFolderLinks(const TRowSet& rows) : through_(FolderTable.size(), 0) {
    std::vector<bool> needed(FolderTable.size(), false);
    for (const std::uint32_t r : rows) Need(FileTable[r], needed);
    Gather(needed);
  }
  explicit TFolderLinks(const TFileEntry& row) : through_(FolderTable.size(), 0) {
    std::vector<bool> needed(FolderTable.size(), false);
    Need(row, needed);
    Gather(needed);
  }
  // The folders to ask, for Ask on any thread, each once.
  std::size_t Count() const { return asked_.size(); }
  void Ask(std::size_t k) {
    const std::size_t f = asked_[k];
    through_[f] = platform::IsLinkEntry(RealFolderPath(static_cast<std::int32_t>(f))) ? 1 : 0;
  }
  // Once every folder was asked: each below a link counts as one (a
  // parent's index is below its child's).
  void Finish() {
    for (const std::size_t f : asked_) {
      const auto parent = static_cast<std::size_t>(FolderTable[f].ParentIndex);
      if (through_[parent] != 0) through_[f] = 1;
    }
  }
  bool ThroughLink(std::int32_t folder) const { return through_[static_cast<std::size_t>(folder)] != 0; }

 private:
  static void Need(const TFileEntry& row, std::vector<bool>& needed) {
    for (auto f = static_cast<std::size_t>(row.FolderIndex); f != 0 && !needed[f] && FolderTable[f].ParentIndex != 0;
         f = static_cast<std::size_t>(FolderTable[f].ParentIndex))
      needed[f] = true;
  }
  void Gather(const std::vector<bool>& needed) {
    for (std::size_t f = 1; f < needed.size(); ++f)
      if (needed[f]) asked_.push_back(f);
  }

  std::vector<std::size_t> asked_;
  std::vector<std::uint8_t> through_;  // by folder index; roots stay 0
};

// Runs work(k) for every k below n on helper threads while the calling
// thread reports progress(done, n) now and then; a few run on the calling
// thread alone. The first exception of any is thrown here once all end.
template <typename Work>
void InParallel(std::size_t n, Work work, const std::function<void(std::size_t, std::size_t)>& progress) {
  constexpr std::size_t kPerTake = 8;
  const std::size_t threads = std::min<std::size_t>(WalkThreads(), (n + 31) / 32);
  if (threads <= 1) {
    for (std::size_t k = 0; k < n; ++k) work(k);
    if (progress) progress(n, n);
    return;
  }
  std::atomic<std::size_t> next{0}, done{0};
  std::mutex mutex;
  std::condition_variable ended;
  std::exception_ptr fault;
  std::size_t running = threads;
  std::vector<std::thread> helpers;
  helpers.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) {
    helpers.emplace_back([&] {
      try {
        for (std::size_t from; (from = next.fetch_add(kPerTake)) < n;) {
          const std::size_t to = std::min(n, from + kPerTake);
          for (std::size_t k = from; k < to; ++k) work(k);
          done.fetch_add(to - from);
        }
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!fault) fault = std::current_exception();
        next = n;  // the others stop too
      }
      std::lock_guard lock(mutex);
      if (--running == 0) ended.notify_one();
    });
  }
  {
    std::unique_lock lock(mutex);
    while (running != 0) {
      ended.wait_for(lock, std::chrono::milliseconds(50));
      if (running != 0 && progress) {
        lock.unlock();
        progress(done.load(), n);
        lock.lock();
      }
    }
  }
  for (std::thread& helper : helpers) helper.join();
  if (fault) std::rethrow_exception(fault);
  if (progress) progress(n, n);
}

struct TIdentityHash {
  std::size_t operator()(const platform::FileIdentity& id) const {
    return std::hash<std::uint64_t>()(id.Index * 0x9E3779B97F4A7C15ull ^ id.Volume);
  }
};
using TIdentitySet = std::unordered_set<platform::FileIdentity, TIdentityHash>;

bool IsHandedOver(const TRowVerdict& v) { return v.Verdict == TVerdict::HandOver || v.Verdict == TVerdict::WithAnother; }

// Whether a row that is not handed over keeps a copy of its group: a file
// that is what the row lists (whatever else keeps it from the shell) and
// none of the files handed over.
bool KeepsACopy(const TRowVerdict& v, const TIdentitySet& handed) {
  if (!v.Looked) return false;
  const bool unchanged = v.Verdict == TVerdict::HandOver ||
                         (v.Verdict == TVerdict::Refused &&
                          (v.Reason == TRefusal::Link || v.Reason == TRefusal::NoShellForm ||
                           v.Reason == TRefusal::LastCopy));
  return unchanged && !(v.Now.Identity.Known() && handed.count(v.Now.Identity) != 0);
}

}  // namespace

TRowVerdict LookAtRow(const TFileEntry& row, TChangeTime changeTime) {
  TFolderLinks links(row);
  for (std::size_t k = 0; k < links.Count(); ++k) links.Ask(k);
  links.Finish();
  return Look(row, [&](std::int32_t folder) { return links.ThroughLink(folder); }, changeTime);
}

std::uint64_t GroupKey(std::uint32_t row) {
  const std::uint32_t group = FileTable[row].Group;
  return group != 0 ? group : (std::uint64_t{1} << 32) + row;
}

TVerdicts JudgeRows(const TRowSet& rows, const TJudgeTerms& terms) {
  TVerdicts out;
  out.Rows.resize(rows.size());
  const std::size_t n = FileTable.size();
  const TGroupSlots slots = GroupSlots();

  // The rows asked: the set's, and the other rows of their groups.
  std::vector<std::uint8_t> role(n, 0);  // 1: in the set; 2: another row of one of its groups
  std::vector<bool> touched(slots.Count, false);
  for (const std::uint32_t r : rows) {
    if (r >= n) continue;
    role[r] = 1;
    if (slots.OfRow[r] != TGroupSlots::kAlone) touched[slots.OfRow[r]] = true;
  }
  TRowSet asked;
  std::vector<std::size_t> placeOf(n, kNone), inSet(n, kNone);  // places in asked and in rows
  for (std::size_t k = 0; k < rows.size(); ++k)
    if (rows[k] < n) inSet[rows[k]] = k;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (role[i] == 0 && slots.OfRow[i] != TGroupSlots::kAlone && touched[slots.OfRow[i]]) role[i] = 2;
    if (role[i] == 0) continue;
    placeOf[i] = asked.size();
    asked.push_back(i);
  }

  // What every asked row's file is now, on helper threads.
  TFolderLinks links(asked);
  InParallel(links.Count(), [&](std::size_t k) { links.Ask(k); }, nullptr);
  links.Finish();
  const std::vector<bool> twice = PathsNamedTwice(asked);
  std::vector<TRowVerdict> verdicts(asked.size());
  InParallel(
      asked.size(),
      [&](std::size_t k) {
        const std::uint32_t row = asked[k];
        TRowVerdict v = Look(FileTable[row], [&](std::int32_t folder) { return links.ThroughLink(folder); });
        // A path another row names too may reach that row's file.
        if (twice[k] && v.Verdict != TVerdict::NoFile && PathMayBeLookedAt(v.Reason)) {
          v.Verdict = TVerdict::Refused;
          v.Reason = TRefusal::NamedTwice;
          v.Looked = false;
        }
        if (v.Verdict == TVerdict::HandOver && role[row] == 1 && terms.Reachable != nullptr && !terms.Reachable(v.Path)) {
          v.Verdict = TVerdict::Refused;
          v.Reason = TRefusal::NoShellForm;
        }
        verdicts[k] = std::move(v);
      },
      terms.Progress);
  for (std::size_t k = 0; k < rows.size(); ++k)
    if (rows[k] < n) out.Rows[k] = verdicts[placeOf[rows[k]]];

  // Rows handed over that are one file: the first one's path alone.
  TIdentitySet handed;
  std::unordered_map<platform::FileIdentity, std::size_t, TIdentityHash> firstOf;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    TRowVerdict& v = out.Rows[k];
    if (v.Verdict != TVerdict::HandOver || !v.Now.Identity.Known()) continue;
    const auto [first, added] = firstOf.emplace(v.Now.Identity, k);
    if (!added) {
      v.Verdict = TVerdict::WithAnother;
      v.SameAs = first->second;
    }
    handed.insert(v.Now.Identity);
  }

  // The groups left with no copy: each has a row handed over, and none of
  // its other rows keeps a copy.
  std::vector<std::uint8_t> handedIn(slots.Count, 0), copyIn(slots.Count, 0);
  std::vector<std::uint64_t>& lastCopies = out.LastCopyGroups;
  for (std::size_t k = 0; k < asked.size(); ++k) {
    const std::uint32_t row = asked[k];
    const std::uint32_t slot = slots.OfRow[row];
    const TRowVerdict& v = role[row] == 1 ? out.Rows[inSet[row]] : verdicts[k];
    if (role[row] == 1 && IsHandedOver(v)) {
      if (slot == TGroupSlots::kAlone)
        lastCopies.push_back(GroupKey(row));  // a group of its own
      else
        handedIn[slot] = 1;
    } else if (slot != TGroupSlots::kAlone && KeepsACopy(v, handed)) {
      copyIn[slot] = 1;
    }
  }
  std::vector<std::uint64_t> keyOfSlot(slots.Count, 0);
  for (const std::uint32_t row : asked)
    if (slots.OfRow[row] != TGroupSlots::kAlone) keyOfSlot[slots.OfRow[row]] = GroupKey(row);
  for (std::uint32_t s = 0; s < slots.Count; ++s)
    if (handedIn[s] != 0 && copyIn[s] == 0) lastCopies.push_back(keyOfSlot[s]);
  std::sort(lastCopies.begin(), lastCopies.end());

  // The last copies not accepted stay, and so does every row of their files.
  if (terms.LastCopiesAccepted != nullptr && !lastCopies.empty()) {
    std::vector<std::uint64_t> accepted = *terms.LastCopiesAccepted;
    std::sort(accepted.begin(), accepted.end());
    TIdentitySet kept;
    const auto refuse = [](TRowVerdict& v) {
      v.Verdict = TVerdict::Refused;
      v.Reason = TRefusal::LastCopy;
    };
    for (std::size_t k = 0; k < rows.size(); ++k) {
      TRowVerdict& v = out.Rows[k];
      if (!IsHandedOver(v)) continue;
      const std::uint64_t key = GroupKey(rows[k]);
      if (!std::binary_search(lastCopies.begin(), lastCopies.end(), key) ||
          std::binary_search(accepted.begin(), accepted.end(), key))
        continue;
      refuse(v);
      if (v.Now.Identity.Known()) kept.insert(v.Now.Identity);
    }
    for (TRowVerdict& v : out.Rows)
      if (IsHandedOver(v) && v.Now.Identity.Known() && kept.count(v.Now.Identity) != 0) refuse(v);
  }
  return out;
}
