/*
 * Shows the table of duplicate files in a grid and carries out commands on the selected rows. Grid
 * row n stands for FileTable entry n, and the grid asks CellText for the text of a cell. A command
 * takes the row numbers from SelectedRows, lets the engine work on them and, where the table
 * changed, calls ShowResult to bring the row count, selection and summary back in step. Buttons,
 * menus and keys lead to the same handlers. Deleting handles window messages while it works, so
 * acting_ keeps a second command from starting on row numbers that are about to change.
 */
#include "ui/Result.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "engine/HardLinks.h"
#include "engine/Plural.h"
#include "engine/Shared.h"
#include "engine/ShellChecks.h"
#include "engine/TableEdit.h"
#include "resultfile/ResultFile.h"
#include "ui/AddFolder.h"
#include "ui/HardLinkTexts.h"
#include "ui/Maker.h"
#include "ui/ResultActions.h"
#include "ui/SummaryText.h"
#include "ui/layer/Menu.h"
#include "ui/layer/MessageLoop.h"

namespace ui {

TResultForm* ResultForm = nullptr;

namespace {

constexpr int kRowHeight = 17;

struct TColumn {
  const wchar_t* Header;
  int Width;
};
// The position here is the column number CellText switches on. FormResize replaces the last width,
// so 90 is just a start.
constexpr TColumn kColumns[] = {
    {L" Группа", 48}, {L" Имя", 94}, {L" Размер", 61}, {L" Время", 107}, {L" Папка", 90}};

// Copies at most capacity - 1 characters and ends them with a null: with room for 260, a longer
// text is cut to 259. capacity must be at least 1, since 0 would turn into a huge length.
void CopyText(const std::wstring& text, wchar_t* buffer, int capacity) {
  const std::size_t n = text.copy(buffer, static_cast<std::size_t>(capacity - 1));
  buffer[n] = L'\0';
}

}  // namespace

// ---- the window ------------------------------------------------------------

bool TResultForm::Create(HINSTANCE instance) {
  TFormParams params;
  params.ClassName = "TResultForm";
  params.Caption = "Результат";
  params.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  params.Width = 696;
  params.Height = 480;
  params.Centered = true;
  params.EscapeCloses = true;  // as CloseResult does
  // The list view's window class has to be registered before the grid below is created.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  if (!CreateForm(instance, params)) return false;
  instance_ = instance;
  // Loaded before the buttons are made, since each of them takes its icon from here.
  pictures_.Load(instance, Dpi());

  Label2.Create(*this, 7, 8, 55, 13, "Результат:");
  SpeedButton1.Create(*this, 64, 4, 23, 22, pictures_.Icon(TPicture::Load));
  SpeedButton2.Create(*this, 91, 4, 23, 22, pictures_.Icon(TPicture::Save));
  Label3.Create(*this, 125, 8, 32, 13, "Файл:");
  SpeedButton3.Create(*this, 160, 4, 23, 22, pictures_.Icon(TPicture::OpenFile));
  SpeedButton4.Create(*this, 187, 4, 23, 22, pictures_.Icon(TPicture::OpenFolder));
  SpeedButton5.Create(*this, 214, 4, 23, 22, pictures_.Icon(TPicture::Remove));
  SpeedButton6.Create(*this, 241, 4, 23, 22, pictures_.Icon(TPicture::Delete));
  Label4.Create(*this, 275, 8, 63, 13, "Сортировка:");
  Button1.Create(*this, 341, 5, 50, 20, "Группа");
  Button2.Create(*this, 395, 5, 38, 20, "Имя");
  Button3.Create(*this, 437, 5, 55, 20, "Размер");
  Button4.Create(*this, 496, 5, 48, 20, "Время");
  Button5.Create(*this, 548, 5, 47, 20, "Папка");
  Label1.Create(*this, 8, 32, 154, 13, "Признаки дублирования: ");
  Label1.SetBold(true);
  DoubleKeys.Create(*this, 159, 32, 158, 13, "", true);
  DoubleKeys.SetBold(true);
  DoubleKeys.SetTextColor(RGB(0, 0, 255));
  Summary.Create(*this, 325, 32, 356, 13, "");
  // Set against the right edge, the text ends in line with the grid, whose right side PlaceSummary
  // uses as the label's own.
  SetWindowLongW(Summary.Handle(), GWL_STYLE, GetWindowLongW(Summary.Handle(), GWL_STYLE) | SS_RIGHT);

  DoublesList.Create(*this, 5, 52, 676, 368, kRowHeight);
  for (const TColumn& column : kColumns) DoublesList.AddColumn(column.Header, column.Width);
  DoublesList.SetCellText([this](int row, int column, wchar_t* buffer, int capacity) {
    CellText(row, column, buffer, capacity);
  });
  CreateMenus();

  Bind(OnShow, &TResultForm::FormShow);
  Bind(OnResize, &TResultForm::FormResize);
  Bind(OnClose, &TResultForm::CloseResultClick);  // the window is kept: closing hides it
  Bind(SpeedButton1.OnClick, &TResultForm::LoadFromFileClick);
  Bind(SpeedButton2.OnClick, &TResultForm::SaveToFileClick);
  Bind(SpeedButton3.OnClick, &TResultForm::OpenClick);
  Bind(SpeedButton4.OnClick, &TResultForm::OpenFolderClick);
  Bind(SpeedButton5.OnClick, &TResultForm::DeleteFromListClick);
  Bind(SpeedButton6.OnClick, &TResultForm::DeleteToRecyleClick);
  Bind(Button1.OnClick, &TResultForm::ByGroupClick);
  Bind(Button2.OnClick, &TResultForm::ByNameClick);
  Bind(Button3.OnClick, &TResultForm::BySizeClick);
  Bind(Button4.OnClick, &TResultForm::ByTimeClick);
  Bind(Button5.OnClick, &TResultForm::ByFolderClick);
  Bind(DoublesList.OnDoubleClick, &TResultForm::OpenClick);
  Bind(DoublesList.OnEnter, &TResultForm::OpenClick);
  Bind(DoublesList.OnKeyDown, &TResultForm::DoublesListKeyDown);
  Bind(DoublesList.OnSelectionChange, &TResultForm::DoublesListSelectionChange);
  Bind(DoublesList.OnContextMenu, &TResultForm::ShowPopupMenu);
  // The window was sized before OnResize was bound, so the last column and the summary get their
  // first layout here.
  FormResize();
  return true;
}

// Each text's "&" marks the letter that chooses it with Alt (in the bar) or
// alone (in an open menu).
void TResultForm::CreateMenus() {
  ResultMenu.Create(*this, &pictures_,
                    {{kLoadFromFile, L"&Загрузить из файла", &TResultForm::LoadFromFileClick,
                      MenuPicture(TPicture::Load)},
                     {kSaveToFile, L"&Сохранить в файл", &TResultForm::SaveToFileClick,
                      MenuPicture(TPicture::Save)},
                     {kCloseResult, L"За&крыть", &TResultForm::CloseResultClick}});
  CreateRowCommands(FileMenu, L"&Открыть");
  SortMenu.Create(*this, &pictures_,
                  {{kByGroup, L"По &группе", &TResultForm::ByGroupClick},
                   {kByName, L"По &имени", &TResultForm::ByNameClick},
                   {kBySize, L"По &размеру", &TResultForm::BySizeClick},
                   {kByTime, L"По &времени", &TResultForm::ByTimeClick},
                   {kByFolder, L"По &папке", &TResultForm::ByFolderClick}});
  CreateSelectionRules(SelectMenu);
  MainMenu.CreateBar(*this, {{L"&Результат", &ResultMenu},
                             {L"&Файл", &FileMenu},
                             {L"&Сортировка", &SortMenu},
                             {L"&Выделение", &SelectMenu}});
  // The row commands and the selection rules are built a second time for the context menu, with
  // the same command numbers as in the bar. Destroying a menu destroys its submenus too, so the
  // two parents don't share one.
  CreateRowCommands(PopupMenu, L"&Открыть файл");
  CreateSelectionRules(PopupSelectMenu);
  AppendMenuW(PopupMenu.Handle(), MF_SEPARATOR, 0, nullptr);
  PopupMenu.AppendSubmenu(L"&Выделение", PopupSelectMenu);
}

void TResultForm::CreateRowCommands(TMenu& menu, const wchar_t* openText) {
  menu.Create(*this, &pictures_,
              {{kOpen, openText, &TResultForm::OpenClick, MenuPicture(TPicture::OpenFile)},
               {kOpenFolder, L"Открыть &папку", &TResultForm::OpenFolderClick,
                MenuPicture(TPicture::OpenFolder)},
               {kDeleteFromList, L"Удалить из &списка", &TResultForm::DeleteFromListClick,
                MenuPicture(TPicture::Remove)},
               {kDeleteToRecyle, L"Удалить с &диска", &TResultForm::DeleteToRecyleClick,
                MenuPicture(TPicture::Delete)},
               {kReplaceWithHardLinks, L"Заменить &жёсткими ссылками",
                &TResultForm::ReplaceWithHardLinksClick}});
}

void TResultForm::CreateSelectionRules(TMenu& menu) {
  using TEntry = TMenu::TEntry<TResultForm>;
  menu.Create(*this, &pictures_,
              {TEntry{kSelectAll, L"Выделить &все", &TResultForm::SelectAllClick},
               TEntry{kSelectNone, L"&Снять выделение", &TResultForm::SelectNoneClick},
               TEntry{kInvertSelection, L"&Обратить выделение", &TResultForm::InvertSelectionClick},
               TMenu::Separator<TResultForm>(),
               TEntry{kAllButFirst, L"Все, кроме пе&рвого в группе", &TResultForm::AllButFirstClick},
               TEntry{kAllButOldest, L"Все, кроме самого с&тарого в группе",
                      &TResultForm::AllButOldestClick},
               TEntry{kAllButNewest, L"Все, кроме самого &нового в группе",
                      &TResultForm::AllButNewestClick},
               TEntry{kAllButShortest, L"Все, кроме файла с самым коротким &путём",
                      &TResultForm::AllButShortestClick},
               TMenu::Separator<TResultForm>(),
               TEntry{kInFocusedFolder, L"Файлы в папке &этого файла",
                      &TResultForm::InFocusedFolderClick},
               TEntry{kInFolder, L"Файлы в п&апке…", &TResultForm::InFolderClick},
               TEntry{kKeepFocusedFolder, L"Все, кроме файлов в папке этого &файла",
                      &TResultForm::KeepFocusedFolderClick},
               TEntry{kKeepFolder, L"Все, &кроме файлов в папке…", &TResultForm::KeepFolderClick}});
}

// Runs a command by its number, as if its item in the bar had been chosen. A number the bar
// doesn't hold does nothing.
void TResultForm::MenuClick(int command) {
  if (TMenuItem* item = MainMenu.Find(command)) item->Click();
}

void TResultForm::ShowPopupMenu(POINT screen) { PopupMenu.Popup(screen); }

// Shows the window and returns once it is closed. modal_ turns away a second call meanwhile and
// tells CloseResultClick to end the modal loop instead of just hiding. The owner is enabled again
// only if this call disabled it, so one that was already disabled stays so.
void TResultForm::ShowModalFor(HWND owner) {
  if (modal_) return;
  modal_ = true;
  const bool disableOwner = owner && IsWindowEnabled(owner);
  if (disableOwner) EnableWindow(owner, FALSE);
  ShowModal();  // FormShow runs as the window is shown
  if (disableOwner) EnableWindow(owner, TRUE);
  modal_ = false;
}

// ---- showing the tables ----------------------------------------------------------

void TResultForm::FormShow() {
  // The window is kept between showings and the tables may have changed since the last one, so
  // they are read again.
  ShowResult();
  DoublesList.SetFocus();
}

void TResultForm::FormResize() {
  if (!DoublesList.Handle()) return;
  RECT client{};
  GetClientRect(Handle(), &client);
  const RECT grid = DoublesList.Bounds();
  DoublesList.SetBounds(grid.left, grid.top, client.right - grid.left - Scale(5),
                        client.bottom - grid.top - Scale(5));
  // The folder column takes what the other four leave. At 96 DPI those start at 48 + 94 + 61 + 107
  // = 310, so a client width of 672 leaves it 362 less five line widths. Once the four and the
  // lines fill the grid, it gets their sum as its width instead, and the list scrolls sideways.
  int sum = 5 * TGrid::kLineWidth;
  for (int column = 0; column < 4; ++column) sum += DoublesList.ColumnWidth(column);
  const int gridWidth = DoublesList.ClientWidth();
  DoublesList.SetColumnWidth(4, sum < gridWidth ? gridWidth - sum : sum);
  PlaceSummary();
}

// Stretches the summary from just right of the criteria label to the grid's right edge. Both must
// have their places first, so this runs at the end of FormResize and after each change of the
// text. In a narrow window the width stops at 0 instead of going negative.
void TResultForm::PlaceSummary() {
  if (!Summary.Handle()) return;
  const RECT keys = DoubleKeys.Bounds();
  const RECT grid = DoublesList.Bounds();
  const int left = keys.right + Scale(8);
  Summary.SetBounds(left, keys.top, std::max(0, static_cast<int>(grid.right) - left),
                    keys.bottom - keys.top);
}

void TResultForm::FormDpiChanged(UINT) {
  // The pictures drawn for the new DPI; the grid's size follows on WM_SIZE.
  pictures_.Load(instance_, Dpi());
  // Same order as the buttons below, and the same pairs as in Create. Load has destroyed the icons
  // the buttons held, so each gets its new one here.
  const TPicture pictures[] = {TPicture::Load,       TPicture::Save,   TPicture::OpenFile,
                               TPicture::OpenFolder, TPicture::Remove, TPicture::Delete};
  TPictureButton* buttons[] = {&SpeedButton1, &SpeedButton2, &SpeedButton3,
                               &SpeedButton4, &SpeedButton5, &SpeedButton6};
  for (int i = 0; i < 6; ++i) buttons[i]->SetPicture(pictures_.Icon(pictures[i]));
}

// Brings the window in step with the tables and the search criteria; a command that changes
// FileTable calls it before it sets a selection. The row count is set first, because the selection
// is then checked against it.
void TResultForm::ShowResult() {
  std::wstring keys;
  if (MatchCriteria.SameName) keys += L" Имя";
  if (MatchCriteria.SameSize) keys += L" Размер";
  if (MatchCriteria.SameContent) keys += L" Содержимое";
  DoubleKeys.SetTextW(keys);
  SetWindowTextW(Handle(), Widen(ResultCaption(ResultFilters)).c_str());
  // Totals of the whole table, kept so that a change of selection need only work out the selected
  // part.
  summary_ = SummarizeResult();

  dateTimeText_.Refresh();
  // An empty table shows one blank row under the header.
  const int rows = static_cast<int>(std::max<std::size_t>(FileTable.size(), 1));
  DoublesList.SetRowCount(rows);
  // Like a grid, the list always has a selection inside its rows: the rows
  // it had, those that still fit, else the first.
  int top = 0, bottom = 0;
  if (DoublesList.SelectedRun(top, bottom) && bottom >= rows)
    DoublesList.SelectRows(DoublesList.SelectedRows());  // those still inside
  // SelectNoneClick can leave the list with nothing selected, but that lasts only until the next
  // call of this method, which selects the first row again.
  if (DoublesList.SelectedCount() == 0) DoublesList.SelectRun(0, 0);
  ShowSummary();
}

// The caption names the filters in brackets when there are some; with none it is the bare title,
// without empty brackets.
std::string ResultCaption(const TScanFilters& filters) {
  const std::string summary = FiltersSummary(filters);
  return summary.empty() ? "Результат" : "Результат (фильтры: " + summary + ")";
}

void TResultForm::ShowSummary() {
  // Rows are fetched once and used for both the count and the bytes, so the two figures speak of
  // the same selection.
  const TRowSet rows = SelectedRows();
  Summary.SetTextW(SummaryText(summary_, rows.size(), SelectedBytes(rows), UserNumberStyle()));
  PlaceSummary();  // a label fits itself to its text; this one keeps its place
}

void TResultForm::DoublesListSelectionChange() { ShowSummary(); }

// Delete acts as the recycle command and is reported as handled. Other keys return NotHandled and
// are left to the list, so moving and selecting go on as usual.
TMessageResult TResultForm::DoublesListKeyDown(WORD key) {
  if (key != VK_DELETE) return NotHandled;
  DeleteToRecyleClick();
  return LRESULT{0};
}

// Buttons and dialogs take the focus away; giving it back lets the arrow keys and Delete work on
// the rows at once. A hidden window is left alone.
void TResultForm::KeepFocus() {
  if (Visible()) DoublesList.SetFocus();
}

void TResultForm::CellText(int row, int column, wchar_t* buffer, int capacity) const {
  // The blank row of an empty table ends here. The grid has emptied the buffer before asking, so
  // the cell stays blank.
  if (row < 0 || static_cast<std::size_t>(row) >= FileTable.size()) return;
  const TFileEntry& entry = FileTable[static_cast<std::size_t>(row)];
  switch (column) {
    case 0: std::swprintf(buffer, static_cast<std::size_t>(capacity), L"%u", entry.Group); break;
    case 1: {
      // The own name where Name is not it (a short name, or none).
      const std::string* real = EntryFacts.OwnName(entry);
      // The own name is UTF-8 and the table's Name is in the ANSI code page, hence the two
      // conversions.
      CopyText(real != nullptr ? Widen(*real) : FromAnsi(entry.Name.View()), buffer, capacity);
      break;
    }
    case 2: std::swprintf(buffer, static_cast<std::size_t>(capacity), L"%d", entry.Size); break;
    case 3: CopyText(dateTimeText_.Format(entry.Time), buffer, capacity); break;
    case 4:
      // Own folder names are looked up only when there are some; otherwise the path built from the
      // table is enough.
      CopyText(EntryFacts.HasFolderOwnNames() ? Widen(RealFolderPath(entry.FolderIndex).Utf8)
                                              : FromAnsi(BuildFolderPath(entry.FolderIndex)),
               buffer, capacity);
      break;
    default: break;
  }
}

// Gives the selection as FileTable indexes. The grid shows one blank row for an empty table, and
// that row can be selected; it names no entry, so it is kept out here and the commands see an
// empty set.
TRowSet TResultForm::SelectedRows() const {
  TRowSet rows;
  if (FileTable.empty()) return rows;
  const std::vector<int> selected = DoublesList.SelectedRows();
  rows.reserve(selected.size());
  for (const int row : selected)
    if (static_cast<std::size_t>(row) < FileTable.size()) rows.push_back(static_cast<std::uint32_t>(row));
  return rows;
}

void TResultForm::SelectRows(const TRowSet& rows) {
  DoublesList.SelectRows(std::vector<int>(rows.begin(), rows.end()));
  ShowSummary();
  KeepFocus();
}

// Gives the first and last index of the selected run, both inclusive, with the last held inside
// the table. On false neither is written: the table is empty, nothing is selected, or the run
// starts past the end.
bool TResultForm::SelectionRange(std::uint32_t& first, std::uint32_t& last) const {
  int top = 0, bottom = 0;
  if (FileTable.empty() || !DoublesList.SelectedRun(top, bottom)) return false;
  const int lastIndex = static_cast<int>(FileTable.size()) - 1;
  if (top > lastIndex) return false;
  first = static_cast<std::uint32_t>(top);
  last = static_cast<std::uint32_t>(std::min(bottom, lastIndex));
  return true;
}

// ---- sorting and closing ---------------------------------------------------------

void TResultForm::SortBy(const char* key) {
  // The selection is kept by row number, so after a sort the same places stay selected, whatever
  // files they now hold.
  SortFiles(key);
  ShowResult();
  KeepFocus();
}

void TResultForm::ByGroupClick() { SortBy("Double"); }
void TResultForm::ByNameClick() { SortBy("Name"); }
void TResultForm::BySizeClick() { SortBy("Size"); }
void TResultForm::ByTimeClick() { SortBy("Time"); }
void TResultForm::ByFolderClick() { SortBy("Folder"); }

void TResultForm::CloseResultClick() {
  if (modal_)
    ModalResult(kMrOk);  // the modal loop ends and hides the window
  else
    Hide();
}

// ---- commands on the selected rows -----------------------------------------------

void TResultForm::OpenClick() {
  // ShowProgress handles waiting messages in the middle of a deletion, so this handler could be
  // reached while the row numbers are in use.
  if (acting_) return;
  std::vector<TLeftRow> left;
  for (const std::uint32_t i : SelectedRows()) {
    // A path that may have been cut, or that the system would take for
    // another, may name another file.
    TRefusal reason = TRefusal::None;
    const std::wstring path = ShellFileTarget(FileTable[i], reason);
    // Three cases: a path is opened; an empty path with a reason goes on the list reported at the
    // end; an empty path without a reason is passed over. One refused row doesn't stop the others.
    if (!path.empty())
      ShellOpenFunction(Handle(), path);
    else if (reason != TRefusal::None)
      left.push_back({Widen(RealFilePath(FileTable[i]).Utf8), reason});
  }
  ReportLeftRows(Handle(), left, L"открыто");
  KeepFocus();
}

void TResultForm::OpenFolderClick() {
  if (acting_) return;
  std::vector<TLeftRow> left;
  for (const std::uint32_t i : SelectedRows()) {
    TRefusal reason = TRefusal::None;
    const std::wstring path = ShellFolderTarget(FileTable[i], reason);
    if (!path.empty())
      ShellOpenFunction(Handle(), path);
    else if (reason != TRefusal::None)
      left.push_back({Widen(RealFolderPath(FileTable[i].FolderIndex).Utf8), reason});
  }
  ReportLeftRows(Handle(), left, L"открыто", true);
  KeepFocus();
}

// Selects the row that moved up into the first freed place. ShowResult has to come first, as
// SelectRun holds the row inside the grid's current count: with rows 8 and 9 of ten removed, first
// is 8, eight rows remain and row 7 is selected.
void TResultForm::SelectAfterRemoval(std::uint32_t first) {
  ShowResult();
  DoublesList.SelectRun(static_cast<int>(first), static_cast<int>(first));
  ShowSummary();
  KeepFocus();
}

void TResultForm::DeleteFromListClick() {
  if (acting_) return;
  const TRowSet rows = SelectedRows();
  if (rows.empty()) return;
  RemoveFileEntries(rows);
  // rows was copied before the removal, so its first number still tells where the gap began.
  SelectAfterRemoval(rows.front());
}

namespace {
// Converted once, at the first call. The string lives until the program ends, so its c_str() can
// be handed to a message box.
const std::wstring& ProgramTitle() {
  static const std::wstring title = Widen(kProgramTitle);
  return title;
}

// "1 файл", "2 файла", "5 файлов", the count grouped as the user's locale
// groups it.
std::wstring FilesText(std::uint64_t count, const TNumberStyle& style) {
  return CountText(count, style) + L" " + Widen(PluralForm(count, kFilesWord));
}
}  // namespace

// Asks before anything is checked or deleted, naming the count and total size. If there is a note
// that contents weren't compared, it joins the text and the icon becomes a warning. No is the
// default button, so a stray Enter deletes nothing.
bool TResultForm::ConfirmDelete(const TRowSet& rows) {
  const TNumberStyle style = UserNumberStyle();
  std::wstring text = L"Удалить в корзину " + FilesText(rows.size(), style) + L" (" +
                      ByteSizeText(SelectedBytes(rows), style) + L")?";
  const std::string notCompared = ContentNotComparedText(MatchCriteria);
  if (!notCompared.empty()) {
    std::wstring warning = Widen(notCompared);
    CharUpperBuffW(warning.data(), 1);  // a sentence of its own
    text += L"\n\n" + warning + L".";
  }
  text += L"\n\nКаждый файл перед удалением проверяется ещё раз: изменившийся после сканирования или найденный "
          L"через ссылку останется на месте.";
  return MessageBoxW(Handle(), text.c_str(), ProgramTitle().c_str(),
                     MB_YESNO | (notCompared.empty() ? MB_ICONQUESTION : MB_ICONWARNING) | MB_DEFBUTTON2) ==
         IDYES;
}

// Asks only when the verdicts name groups that would lose their last copy; otherwise it returns
// true at once. verdicts.Rows must match rows index by index, as the loop below pairs them.
bool TResultForm::ConfirmLastCopies(const TRowSet& rows, const TVerdicts& verdicts) {
  const auto groups = static_cast<std::uint32_t>(verdicts.LastCopyGroups.size());
  if (groups == 0) return true;
  // "в 1 группе", "в 21 группе"; "в 2 группах", "в 11 группах".
  static constexpr TWordForms kInGroups{"группе", "группах", "группах"};
  const bool one = PluralOf(groups) == TPlural::One;
  std::wstring text = L"Выделены все файлы в " + std::to_wstring(groups) + L" " +
                      Widen(PluralForm(groups, kInGroups)) + (one ? L": от неё" : L": от них") +
                      L" не останется ни одной копии.";
  // Where the rows alone would leave a copy: the rows left name the same
  // files, or their files are gone or changed.
  TRowSet handed;
  // Gathers the rows whose files would go, then counts the groups these rows empty by themselves.
  // Take a group of three rows with two selected, the third naming the same file as one of them:
  // by rows no group is emptied, the verdicts say one, and 0 < 1 adds the paragraph that explains
  // the difference.
  for (std::size_t k = 0; k < rows.size(); ++k)
    if (verdicts.Rows[k].Verdict == TVerdict::HandOver || verdicts.Rows[k].Verdict == TVerdict::WithAnother)
      handed.push_back(rows[k]);
  if (GroupsLeftWithoutCopy(handed) < groups)
    text += L"\n\nСтроки, которые остаются в списке, называют те же файлы, что и удаляемые, или их файлов уже "
            L"нет на диске либо они изменились.";
  text += L"\n\nВсё равно удалить их?";
  return MessageBoxW(Handle(), text.c_str(), ProgramTitle().c_str(),
                     MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// Writes over the summary, so whoever starts the work must call ShowSummary afterwards to get the
// totals back.
void TResultForm::ShowProgress(const wchar_t* phase, std::size_t done, std::size_t total) {
  const TNumberStyle style = UserNumberStyle();
  Summary.SetTextW(std::wstring(phase) + L": " + CountText(done, style) + L" из " + CountText(total, style));
  PlaceSummary();
  // What the closed question covered, and the text, painted now.
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // Keeps the window responsive during long work. Handlers of this form can run inside this call,
  // which is why DeleteToRecyleClick tests acting_ before it starts.
  ProcessPendingMessages();
}

namespace {
// While a command works through many files: the window takes no input (a
// second command can't start), shows the wait cursor, and paints.
class TActing {
 public:
  // Works on the form's own flag through the reference, so the handlers see it change at once.
  TActing(HWND window, bool& acting) : window_(window), acting_(acting) {
    acting_ = true;
    EnableWindow(window_, FALSE);
    cursor_ = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
  }
  // Ends the state on every way out of the scope. After an explicit Done the flag is already false
  // and this does nothing, so the window isn't enabled twice.
  ~TActing() { Done(); }
  void Done() {
    if (!acting_) return;
    EnableWindow(window_, TRUE);
    SetCursor(cursor_);
    acting_ = false;
  }

 private:
  HWND window_;
  bool& acting_;
  HCURSOR cursor_ = nullptr;
};
}  // namespace

// Deletes in stages: the question, a check of every row, a second question if a group would lose
// its last copy, then the recycling. Files are handed over in Recycle, so a No to either question
// leaves them as they were.
void TResultForm::DeleteToRecyleClick() {
  if (acting_) return;
  const TRowSet rows = SelectedRows();
  if (rows.empty()) return;
  // The program's question first, then the checks: what is handed over is
  // what was checked after the user answered.
  if (!ConfirmDelete(rows)) {
    KeepFocus();
    return;
  }
  TActing acting(Handle(), acting_);
  TJudgeTerms terms;
  terms.Reachable = ShellReaches;
  terms.Progress = [this](std::size_t done, std::size_t total) { ShowProgress(L"Проверка файлов", done, total); };
  TVerdicts verdicts = JudgeRows(rows, terms);
  if (!verdicts.LastCopyGroups.empty()) {
    // The window must take input again before it owns a message box; the same holds for the
    // reports below.
    acting.Done();
    const bool yes = ConfirmLastCopies(rows, verdicts);
    if (!yes) {
      // The checks left their progress text in the summary, so the totals are put back.
      ShowSummary();
      KeepFocus();
      return;
    }
    // Checked again after the answer; a group the user was not asked about
    // keeps its last copy.
    TActing again(Handle(), acting_);
    // A copy, because terms keeps a pointer to the list and verdicts is overwritten by the very
    // call that reads it.
    const std::vector<std::uint64_t> accepted = verdicts.LastCopyGroups;
    terms.LastCopiesAccepted = &accepted;
    verdicts = JudgeRows(rows, terms);
    const std::vector<TLeftRow> left = Recycle(rows, verdicts);
    again.Done();
    ReportLeftRows(Handle(), left, L"удалено", false, true);
    KeepFocus();
    return;
  }
  // No group loses its last copy, so the first verdicts are used without a second question.
  const std::vector<TLeftRow> left = Recycle(rows, verdicts);
  acting.Done();
  ReportLeftRows(Handle(), left, L"удалено", false, true);
  KeepFocus();
}

// Sends the files to the recycle bin, drops the rows whose files are gone and returns the rest
// with their reasons. verdicts must come from the same rows in the same order. The caller reports
// the result after ending the busy state, so no box opens in here.
std::vector<TLeftRow> TResultForm::Recycle(const TRowSet& rows, const TVerdicts& verdicts) {
  RecycleFiles(Handle(), RecyclePaths(verdicts), [this](std::size_t done, std::size_t total) {
    ShowProgress(L"Удаление в корзину", done, total);
  });
  // The rows whose files are gone go; the others stay, each named with why.
  std::vector<bool> mayExist(rows.size());
  // A row judged NoFile had no file even before the recycling, and is marked as such for the call
  // below.
  for (std::size_t k = 0; k < rows.size(); ++k) mayExist[k] = verdicts.Rows[k].Verdict != TVerdict::NoFile;
  const std::vector<bool> kept = DropMissingFileEntries(rows, &mayExist);
  std::vector<TLeftRow> left;
  TRowSet stayed;  // their places now
  std::uint32_t removed = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (!kept[k]) {
      ++removed;
      continue;
    }
    const TRowVerdict& v = verdicts.Rows[k];
    // A row refused by the checks keeps its own reason; for one that passed but is still there,
    // the shell is named as the one that kept it.
    left.push_back({Widen(v.Path.Utf8), v.Verdict == TVerdict::Refused ? v.Reason : TRefusal::ShellKept});
    // Each row dropped earlier moves the later ones up by one. Of rows 2, 5 and 7, if just 5
    // stays, one was removed before it and its new place is 4. This needs rows in ascending order.
    stayed.push_back(rows[k] - removed);
  }
  ShowResult();
  if (stayed.empty()) {
    // Nothing stayed, so the row now in the first freed place is selected; otherwise the rows left
    // behind are, ready for another try.
    DoublesList.SelectRun(static_cast<int>(rows.front()), static_cast<int>(rows.front()));
  } else {
    DoublesList.SelectRows(std::vector<int>(stayed.begin(), stayed.end()));
  }
  ShowSummary();
  return left;
}

void TResultForm::ReplaceWithHardLinksClick() {
  const TRowSet rows = SelectedRows();
  if (rows.empty()) return;
  const TNumberStyle style = UserNumberStyle();
  // The plan is made before the question because its counts and bytes are the question's text.
  const TLinkPlan plan = PlanHardLinks(rows);
  // Nothing to ask where no row has a kept file: the message says why.
  if (plan.Files > 0 && MessageBoxW(Handle(), HardLinkQuestion(plan, style).c_str(), ProgramTitle().c_str(),
                                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
    KeepFocus();
    return;
  }
  // The report doesn't say whether rows left the table, but its size does. If it shrank, the old
  // selection no longer fits and the first freed place is selected; if not, the selection stays.
  const std::size_t before = FileTable.size();
  TLinkReport report;
  {
    // The inner scope gives the former cursor back before the message box opens.
    const TWaitCursor wait;
    report = ReplaceWithHardLinks(rows);
  }
  if (FileTable.size() != before) {
    SelectAfterRemoval(rows.front());
  } else {
    ShowResult();
  }
  MessageBoxW(Handle(), HardLinkReport(report, style).c_str(), ProgramTitle().c_str(),
              MB_OK | (report.Left() > 0 ? MB_ICONWARNING : MB_ICONINFORMATION));
  KeepFocus();
}

// ---- selection rules -------------------------------------------------------------

void TResultForm::SelectAllClick() { SelectRows(SelectAll()); }
void TResultForm::SelectNoneClick() { SelectRows({}); }
void TResultForm::InvertSelectionClick() { SelectRows(InvertSelection(SelectedRows())); }
void TResultForm::AllButFirstClick() { SelectRows(SelectAllButOne(TKeepRule::First)); }
void TResultForm::AllButOldestClick() { SelectRows(SelectAllButOne(TKeepRule::Oldest)); }
void TResultForm::AllButNewestClick() { SelectRows(SelectAllButOne(TKeepRule::Newest)); }
void TResultForm::AllButShortestClick() { SelectRows(SelectAllButOne(TKeepRule::Shortest)); }

// Gives an empty path when no row has the focus or the focused row is the blank one;
// SelectByFolder then leaves the selection alone.
platform::RealPath TResultForm::FocusedFolder() const {
  const int focus = DoublesList.FocusedRow();
  if (focus < 0 || static_cast<std::size_t>(focus) >= FileTable.size()) return {};
  return RealFolderPath(FileTable[static_cast<std::size_t>(focus)].FolderIndex);
}

platform::RealPath TResultForm::PickedFolder() {
  // The picker starts at the focused row's folder.
  std::wstring start;
  const int focus = DoublesList.FocusedRow();
  if (focus >= 0 && static_cast<std::size_t>(focus) < FileTable.size()) {
    TRefusal reason = TRefusal::None;
    // The reason isn't used: this path is just a starting place, and an empty one will do.
    start = ShellFolderTarget(FileTable[static_cast<std::size_t>(focus)], reason);
  }
  platform::RealPath folder;
  if (!PickFolderFunction(Handle(), start, folder)) return {};
  return folder;
}

// Applies a rule to one folder, picked by the user or taken from the focused row. An empty path,
// as after a cancelled picker, changes nothing; a rule that finds no rows does replace the
// selection, with an empty one.
void TResultForm::SelectByFolder(bool picked, TRowSet (*rule)(const platform::RealPath& folder)) {
  if (FileTable.empty()) return;
  const platform::RealPath folder = picked ? PickedFolder() : FocusedFolder();
  if (!folder.Utf8.empty()) SelectRows(rule(folder));
}

void TResultForm::InFocusedFolderClick() { SelectByFolder(false, SelectUnderFolder); }
void TResultForm::InFolderClick() { SelectByFolder(true, SelectUnderFolder); }
void TResultForm::KeepFocusedFolderClick() { SelectByFolder(false, SelectKeepFolder); }
void TResultForm::KeepFolderClick() { SelectByFolder(true, SelectKeepFolder); }

namespace {
// Made at the first use and then kept, so the next call can open it where it was last closed.
std::unique_ptr<TAddFolderDialog> resultFolderPicker;
}  // namespace

// Returns true only with a folder that has a path. When the dialog can't be made or is cancelled,
// folder isn't touched.
bool PickFolderWithPicker(HWND owner, const std::wstring& start, platform::RealPath& folder) {
  if (!resultFolderPicker) {
    resultFolderPicker = std::make_unique<TAddFolderDialog>();
    if (!resultFolderPicker->Create(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE)),
                                    owner, "Выбрать")) {
      // Dropped, so that the next call tries again instead of showing a dialog that was never
      // finished.
      resultFolderPicker.reset();
      return false;
    }
  }
  resultFolderPicker->StartAt(start);  // else where it was last closed
  if (resultFolderPicker->ShowModal() != kMrOk) return false;
  folder = resultFolderPicker->SelectedFolder;
  return !folder.Utf8.empty();
}

// PickedFolder calls through this pointer, so another picker can be put in its place without
// changing the form.
bool (*PickFolderFunction)(HWND owner, const std::wstring& start, platform::RealPath& folder) =
    PickFolderWithPicker;

// Null until the picker has been used for the first time; the picker stays owned here.
TAddFolderDialog* ResultFolderPicker() { return resultFolderPicker.get(); }

// ---- result files ----------------------------------------------------------------

namespace {
// An input/output error in the error box, a file of another kind in a
// simple message box; both captioned with the program's title.
void ShowFileStatus(HWND owner, const TResultFileStatus& status) {
  const bool wrongType = status.Kind == TResultFileStatus::TKind::WrongType;
  MessageBoxW(owner, Widen(status.Text()).c_str(), ProgramTitle().c_str(),
              wrongType ? MB_OK : MB_OK | MB_ICONERROR);
}
}  // namespace

void TResultForm::SaveToFileClick() {
  // An empty table has nothing to write, so no file name is asked for.
  if (FileTable.empty()) return;
  if (!SaveResultDialog.Execute(Handle())) return;
  const TResultFileStatus status = SaveResultFile(SaveResultDialog.FilePath());
  if (!status.Ok()) ShowFileStatus(Handle(), status);
}

void TResultForm::LoadFromFileClick() {
  if (!OpenResultDialog.Execute(Handle())) return;
  const TResultFileStatus status = LoadResultFile(OpenResultDialog.FilePath());
  if (!status.Ok()) {
    ShowFileStatus(Handle(), status);  // the tables are as they were
    return;
  }
  // Old row numbers mean nothing in the new table, so the selection goes back to the first row.
  // Row 0 exists even before the new count is set, since the grid keeps at least one row;
  // ShowResult then finds a selection that fits.
  DoublesList.SelectRun(0, 0);
  ShowResult();
  KeepFocus();
}

// ---- the program's view ----------------------------------------------------------

void CreateResultForm(HINSTANCE instance) {
  // A second call keeps the existing form, with its window and selection.
  if (ResultForm != nullptr) return;
  ResultForm = new TResultForm;
  ResultForm->Create(instance);
}

void ShowResultFormModal(HWND owner) {
  // Before CreateResultForm has run there is no form, and the call does nothing.
  if (ResultForm) ResultForm->ShowModalFor(owner);
}

HWND ResultFormHandle() { return ResultForm ? ResultForm->Handle() : nullptr; }

}  // namespace ui
