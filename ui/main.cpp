#include "ui/main.h"

#include "engine/ContentCache.h"
#include "ui/AddFolder.h"
#include "ui/FiltersDialog.h"
#include "ui/Help.h"
#include "ui/Maker.h"
#include "ui/Result.h"

namespace ui {

TMainForm* MainForm = nullptr;

namespace {

constexpr COLORREF kCream = RGB(255, 251, 240);
constexpr COLORREF kBlue = RGB(0, 0, 255);
// Each "&" marks the letter that, with Alt, reaches the control; no two
// controls of the window share one, and Start keeps its letter as Stop.
constexpr char kStartText[] = "&Начать сканирование";
constexpr char kStopText[] = "Оста&новить сканирование";

// The folder list's order: every path before every longer path that
// begins with it (the scan start relies on it), otherwise the user's
// locale ignoring case, as a sorted list box orders its items.
bool ListsBefore(const std::string& a, const std::string& b) {
  if (b.size() > a.size() && b.compare(0, a.size(), a) == 0) return true;
  if (a.size() > b.size() && a.compare(0, b.size(), b) == 0) return false;
  int order = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                             static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
  if (order != CSTR_EQUAL) return order == CSTR_LESS_THAN;
  return a < b;
}

}  // namespace

TMainForm::TMainForm() = default;

TMainForm::~TMainForm() {
  if (Handle()) FormClose();
  if (MainForm == this) MainForm = nullptr;
}

bool TMainForm::Create(HINSTANCE instance, bool quitOnClose) {
  instance_ = instance;
  quitOnClose_ = quitOnClose;
  TFormParams p;
  p.ClassName = "TMainForm";
  p.Caption = std::string(kProgramTitle);
  p.Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
            WS_CLIPCHILDREN;
  p.Width = 744;  // the criteria's column, and the filters' beside it
  p.Height = 290;
  p.Centered = true;
  p.FixedSize = true;
  p.Background = kCream;
  if (!CreateForm(instance, p)) return false;

  Label1.Create(*this, 8, 4, 189, 13, "Список п&апок для сканированя");
  Label1.SetBold(true);
  Label1.SetMnemonic(true);  // its letter takes the focus to the list
  FoldersListBox.Create(*this, 8, 24, 448, 198, 13);
  AddButton.Create(*this, 463, 23, 75, 25, "&Добавить");
  RemoveButton.Create(*this, 549, 23, 75, 25, "&Удалить");
  ScanSubfoldersCheckBox.Create(*this, 465, 54, 140, 17, "Сканировать &подпапки", true);
  DoubleIndicationsBox.Create(*this, 465, 75, 160, 86, "Признаки ду&бликата");
  CheckBox1.Create(DoubleIndicationsBox, 7, 18, 108, 17, "Одинаковое &имя", true);
  CheckBox2.Create(DoubleIndicationsBox, 7, 40, 130, 17, "Одинаковый раз&мер", true);
  CheckBox3.Create(DoubleIndicationsBox, 7, 63, 151, 17, "Одинаковое содер&жимое", false);
  FiltersButton.Create(*this, 633, 81, 100, 25, "&Фильтры…");
  // The filters on, in a few words, broken into lines under the button.
  FiltersLine.Create(*this, 633, 112, 100, 13, "");
  FiltersLine.SetWordWrap(true);
  StartButton.Create(*this, 466, 167, 158, 25, kStartText);
  StartButton.SetEnabled(false);
  StartButton.Tag = 0;
  AboutButton.Create(*this, 466, 198, 86, 20, "&О программе");
  HelpButton.Create(*this, 559, 198, 65, 20, "&Справка");
  ResultButton.Create(*this, 466, 225, 159, 23, "Смотреть &результат");
  OperationName.Create(*this, 9, 232, 0, 0, kMakerWeb, true);
  OperationName.SetBold(true);
  OperationName.SetTextColor(kBlue);
  ProgressStaus.Create(*this, 167, 232, 0, 0, kVersionLabel, true);
  ProgressStaus.SetBold(true);

  Bind(AddButton.OnClick, &TMainForm::AddButtonClick);
  Bind(RemoveButton.OnClick, &TMainForm::RemoveButtonClick);
  Bind(FiltersButton.OnClick, &TMainForm::FiltersButtonClick);
  Bind(StartButton.OnClick, &TMainForm::StartButtonClick);
  Bind(ResultButton.OnClick, &TMainForm::ResultButtonClick);
  Bind(AboutButton.OnClick, &TMainForm::AboutButtonClick);
  Bind(HelpButton.OnClick, &TMainForm::HelpButtonClick);
  Bind(OnClose, &TMainForm::FormClose);
  Bind(OnDestroy, &TMainForm::FormDestroy);
  Bind(AppMessage(kReportsWaiting), &TMainForm::ApplyReports);
  reports_.Attach(Handle(), kReportsWaiting);
  // A missing or damaged settings file: no filters, the scan as it was.
  filters_ = LoadFilterSettings();
  FiltersLine.SetText(FiltersLineText(filters_));
  return true;
}

std::string FiltersLineText(const TScanFilters& filters) {
  const std::string summary = FiltersSummary(filters);
  return summary.empty() ? "Без фильтров" : "Фильтры: " + summary;
}

bool TMainForm::SetFilters(const TScanFilters& filters) {
  filters_ = filters;
  FiltersLine.SetText(FiltersLineText(filters_));
  return SaveFilterSettings(filters_);
}

void TMainForm::FiltersButtonClick() {
  if (Scanning()) return;
  if (!filtersDialog_) {
    filtersDialog_ = std::make_unique<TFiltersDialog>();
    if (!filtersDialog_->Create(instance_, Handle())) {
      filtersDialog_.reset();
      return;
    }
  }
  filtersDialog_->ShowFilters(filters_);
  if (filtersDialog_->ShowModal() != kMrOk) return;
  if (!SetFilters(filtersDialog_->Chosen))
    MessageBoxW(Handle(), L"Фильтры будут в силе до выхода из программы: файл настроек не удалось записать.",
                Widen(kProgramTitle).c_str(), MB_OK | MB_ICONWARNING);
}

std::vector<std::string> TMainForm::Folders() const {
  std::vector<std::string> folders;
  for (int i = 0; i < FoldersListBox.Count(); ++i)
    folders.push_back(ToAnsi(FoldersListBox.Item(i)));
  return folders;
}

void TMainForm::AddButtonClick() {
  if (Scanning()) return;
  if (!addFolderDialog_) {
    addFolderDialog_ = std::make_unique<TAddFolderDialog>();
    if (!addFolderDialog_->Create(instance_, Handle())) {
      addFolderDialog_.reset();
      return;
    }
  }
  if (addFolderDialog_->ShowModal() != kMrOk) return;
  AddFolder(addFolderDialog_->SelectedPath);
}

void TMainForm::AddFolder(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') {
    std::vector<std::string> folders = Folders();
    int at = 0;
    bool listed = false;
    for (const std::string& folder : folders) {
      if (folder == path) listed = true;
      if (ListsBefore(folder, path)) ++at;
    }
    if (!listed) FoldersListBox.Insert(at, FromAnsi(path));
  }
  if (FoldersListBox.Count() > 0) StartButton.SetEnabled(true);
}

void TMainForm::RemoveButtonClick() {
  if (Scanning()) return;
  int index = FoldersListBox.ItemIndex();
  if (index < 0) return;
  FoldersListBox.Delete(index);
  if (FoldersListBox.Count() == 0) StartButton.SetEnabled(false);
}

void TMainForm::StartButtonClick() {
  if (Scanning()) {
    StopRequested = true;
    return;
  }
  if (FoldersListBox.Count() == 0) return;
  EndWorker();  // the last scan's worker, already finished
  TMatchCriteria criteria;
  criteria.SameName = CheckBox1.Checked();
  criteria.SameSize = CheckBox2.Checked();
  criteria.SameContent = CheckBox3.Checked();
  // The window always keeps what the content comparison proved (the
  // result is the same either way).
  UseContentCache(DefaultContentCacheFile());
  BeginScan(Folders(), criteria, ScanSubfoldersCheckBox.Checked(), filters_);
  StartButton.SetText(kStopText);
  StartButton.Tag = 1;
  StopRequested = false;
  worker_ = std::make_unique<TProgressThread>(reports_);
  worker_->Start();
}

void TMainForm::ResultButtonClick() {
  if (Scanning()) return;
  Hide();
  ShowResultFormModal(Handle());
  Show();
}

void TMainForm::AboutButtonClick() {
  // Each of the makers' lines ends in a space: Wine's message box measures
  // its widest line a pixel short and would clip its last letter.
  std::string text = std::string(kVersionLine) + "\r";
  for (std::string_view line : {kMakerCredit, kMakerMail, kMakerWeb})
    text += "\r" + std::string(line) + " ";
  MessageBoxW(Handle(), Widen(text).c_str(), L"О программе", MB_OK);
}

void TMainForm::HelpButtonClick() {
  if (HelpForm) HelpForm->ShowHelp();
}

TMessageResult TMainForm::FormClose() {
  StopRequested = true;
  EndWorker();
  // The worker has ended: what it left queued is for a window that is
  // going away.
  reports_.Attach(nullptr, 0);
  reports_.Discard();
  return NotHandled;  // the default procedure destroys the window
}

void TMainForm::FormDestroy() {
  if (quitOnClose_) PostQuitMessage(0);
}

void TMainForm::EndWorker() {
  if (!worker_) return;
  worker_->WaitFor();
  worker_.reset();
}

void TMainForm::ApplyReports() {
  std::string failure;
  for (TScanReportQueue::TReport& report : reports_.Take()) {
    if (report.Kind == TScanReportQueue::TKind::Operation)
      ShowOperation(report.Text);
    else if (report.Kind == TScanReportQueue::TKind::Progress)
      ShowProgress(report.Text);
    else if (report.Kind == TScanReportQueue::TKind::Share)
      ShowShare(report.Done, report.Total);
    else if (report.Kind == TScanReportQueue::TKind::Failure)
      failure = std::move(report.Text);
    else
      SetScanIdle();
  }
  // A scan that failed says so once its reports are shown: its labels read
  // as after a stop, and the box tells that it was none.
  if (!failure.empty())
    MessageBoxW(Handle(), Widen(failure).c_str(), Widen(kProgramTitle).c_str(), MB_OK | MB_ICONERROR);
}

void TMainForm::ShowOperation(const std::string& text) {
  if (text != scantext::kMatch) taskbar_.Clear(Handle());
  OperationName.SetText(text);
  ProgressStaus.SetLeft(OperationName.Width() + Scale(15));
  progressFollowsOperation_ = true;
  ProgressStaus.SetText("");
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN |
                                               RDW_UPDATENOW);
}

void TMainForm::FormDpiChanged(UINT) {
  // The labels have their new fonts and sizes: the progress label follows
  // the phase label as ShowOperation placed it.
  if (progressFollowsOperation_) ProgressStaus.SetLeft(OperationName.Width() + Scale(15));
}

void TMainForm::ShowProgress(const std::string& text) { ProgressStaus.SetText(text); }

void TMainForm::ShowShare(std::uint64_t done, std::uint64_t total) {
  taskbar_.Show(Handle(), done, total);
}

void TMainForm::SetScanIdle() {
  taskbar_.Clear(Handle());
  StartButton.SetText(kStartText);
  StartButton.Tag = 0;
}

}  // namespace ui
