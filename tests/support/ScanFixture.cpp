#include "tests/support/ScanFixture.h"

#include <cstdio>
#include <sstream>

#include "engine/ContentCache.h"

std::ostream& operator<<(std::ostream& out, const TRecordedReport& event) {
  switch (event.Kind) {
    case TRecordedReport::kOperation: return out << "Operation(\"" << event.Text << "\")";
    case TRecordedReport::kProgress: return out << "Progress(\"" << event.Text << "\")";
    case TRecordedReport::kIdle: return out << "Idle()";
    case TRecordedReport::kFailure: return out << "Failure(\"" << event.Text << "\")";
  }
  return out;
}

TRecordedReport Operation(std::string_view text) { return {TRecordedReport::kOperation, std::string(text)}; }
TRecordedReport Progress(std::string_view text) { return {TRecordedReport::kProgress, std::string(text)}; }
TRecordedReport Idle() { return {TRecordedReport::kIdle, {}}; }
TRecordedReport Failure(std::string_view text) { return {TRecordedReport::kFailure, std::string(text)}; }

TRecorder::TRecorder(TRecordedReport trigger, std::function<void()> action)
    : hasTrigger_(true), trigger_(std::move(trigger)), action_(std::move(action)) {}

void TRecorder::ShowOperation(std::string_view text) { Record(Operation(text)); }
void TRecorder::ShowProgress(std::string_view text) { Record(Progress(text)); }
void TRecorder::SetScanIdle() { Record(Idle()); }
void TRecorder::ShowFailure(std::string_view text) { Record(Failure(text)); }

void TRecorder::Record(TRecordedReport event) {
  const bool fire = hasTrigger_ && !fired_ && event == trigger_;
  Events.push_back(std::move(event));
  if (!fire) return;
  fired_ = true;
  if (action_) {
    action_();
  } else {
    StopRequested = true;
  }
}

std::vector<TRecordedReport> TRecorder::Phases() const {
  std::vector<TRecordedReport> phases;
  for (const TRecordedReport& e : Events) {
    if (e.Kind != TRecordedReport::kProgress) phases.push_back(e);
  }
  return phases;
}

int TRecorder::IdleCount() const {
  int n = 0;
  for (const TRecordedReport& e : Events) n += e.Kind == TRecordedReport::kIdle;
  return n;
}

bool RunScan(const std::vector<std::string>& folders, TMatchCriteria criteria, bool subfolders,
             IScanReports& reports) {
  BeginScan(folders, criteria, subfolders);
  StopRequested = false;
  TProgressThread worker(reports);
  worker.Start();
  worker.WaitFor();
  // The tests read the cache file and its figures right after a scan.
  WaitForCacheWriter();
  return worker.Stopped();
}

bool RunScan(const std::vector<std::string>& folders, TMatchCriteria criteria, bool subfolders) {
  class TNoReports : public IScanReports {
   public:
    void ShowOperation(std::string_view) override {}
    void ShowProgress(std::string_view) override {}
    void SetScanIdle() override {}
    void ShowFailure(std::string_view text) override {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
  } reports;
  return RunScan(folders, criteria, subfolders, reports);
}

TTables TTables::Take() { return {FolderTable, FileTable}; }

namespace {
std::string Show(const TFileEntry& f) {
  std::ostringstream out;
  out << "{folder " << f.FolderIndex << ", group " << f.Group << ", time " << f.Time << ", size "
      << f.Size << ", name \"" << f.Name.View() << "\"}";
  return out.str();
}
}  // namespace

std::string Difference(const TTables& expected, const TTables& actual) {
  std::ostringstream out;
  if (expected.Folders.size() != actual.Folders.size()) {
    out << "folder count " << expected.Folders.size() << " vs " << actual.Folders.size();
    return out.str();
  }
  for (std::size_t i = 1; i < expected.Folders.size(); ++i) {
    const TFolderEntry& e = expected.Folders[i];
    const TFolderEntry& a = actual.Folders[i];
    if (e.ParentIndex != a.ParentIndex || e.Name.View() != a.Name.View()) {
      out << "folder " << i << ": " << e.ParentIndex << " \"" << e.Name.View() << "\" vs "
          << a.ParentIndex << " \"" << a.Name.View() << "\"";
      return out.str();
    }
  }
  const std::size_t n = std::max(expected.Files.size(), actual.Files.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool haveE = i < expected.Files.size(), haveA = i < actual.Files.size();
    if (haveE && haveA) {
      const TFileEntry& e = expected.Files[i];
      const TFileEntry& a = actual.Files[i];
      if (e.FolderIndex == a.FolderIndex && e.Group == a.Group && e.Time == a.Time &&
          e.Size == a.Size && e.Name.View() == a.Name.View()) {
        continue;
      }
    }
    out << "file " << i << " of " << expected.Files.size() << "/" << actual.Files.size() << ": "
        << (haveE ? Show(expected.Files[i]) : "none") << " vs "
        << (haveA ? Show(actual.Files[i]) : "none");
    return out.str();
  }
  return {};
}

std::string MakeFolderPastARoot(const TTempTree& tree) {
  const std::string deep = std::string(70, 'k') + "/" + std::string(70, 'L');
  tree.Files({{deep + "/x.bin", "same"}, {deep + "/sub/y.bin", "yy"}, {"other/x.bin", "same"}, {"other/y.bin", "yy"}});
  return deep;
}

TMatchCriteria Criteria(int bits) {
  return {static_cast<std::uint8_t>(bits & 1), static_cast<std::uint8_t>((bits >> 1) & 1),
          static_cast<std::uint8_t>((bits >> 2) & 1)};
}

std::string Describe(TMatchCriteria c, bool subfolders) {
  std::string s;
  s += c.SameName ? "name " : "";
  s += c.SameSize ? "size " : "";
  s += c.SameContent ? "content " : "";
  if (s.empty()) s = "none ";
  s += subfolders ? "+subfolders" : "-subfolders";
  return s;
}
