/* Drives the program for tools/screenshot.sh inside Wine's virtual desktop:
     clicker PROGRAM FOLDER
   starts PROGRAM, opens its windows one after another and, for each, writes
   FOLDER\NAME.rect ("left top width height") and waits for the script to
   answer with FOLDER\NAME.done once it has taken the picture. */
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <stdio.h>

static const wchar_t* folder;

static HWND FindVisible(const wchar_t* cls) {
  for (int i = 0; i < 300; ++i) {
    HWND hwnd = FindWindowW(cls, NULL);
    while (hwnd && !IsWindowVisible(hwnd)) hwnd = FindWindowExW(NULL, hwnd, cls, NULL);
    if (hwnd) return hwnd;
    Sleep(100);
  }
  fwprintf(stderr, L"clicker: no window %ls\n", cls);
  ExitProcess(1);
}

static const wchar_t* wanted;
static HWND found;

static BOOL CALLBACK FindButton(HWND hwnd, LPARAM unused) {
  wchar_t text[256];
  (void)unused;
  GetWindowTextW(hwnd, text, 256);
  if (lstrcmpW(text, wanted) == 0) {
    found = hwnd;
    return FALSE;
  }
  return TRUE;
}

/* Clicks the button of that text if the window has it now. */
static BOOL ClickIfThere(const wchar_t* cls, const wchar_t* text) {
  HWND window = FindVisible(cls);
  wanted = text;
  found = NULL;
  EnumChildWindows(window, FindButton, 0);
  if (!found) return FALSE;
  PostMessageW(found, BM_CLICK, 0, 0);
  return TRUE;
}

static void Click(const wchar_t* cls, const wchar_t* text) {
  if (!ClickIfThere(cls, text)) {
    fwprintf(stderr, L"clicker: no button %ls\n", text);
    ExitProcess(1);
  }
}

static void Shot(const wchar_t* cls, const wchar_t* name) {
  HWND window = FindVisible(cls);
  wchar_t path[MAX_PATH];
  RECT r;
  Sleep(700);  /* let it paint */
  GetWindowRect(window, &r);
  swprintf(path, MAX_PATH, L"%ls\\%ls.tmp", folder, name);
  FILE* out = _wfopen(path, L"w");
  if (!out) ExitProcess(1);
  fprintf(out, "%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
  fclose(out);
  wchar_t rect[MAX_PATH];
  swprintf(rect, MAX_PATH, L"%ls\\%ls.rect", folder, name);
  MoveFileW(path, rect);
  swprintf(path, MAX_PATH, L"%ls\\%ls.done", folder, name);
  for (int i = 0; i < 600 && GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
  DeleteFileW(path);
}

/* The text of a tree item in the program's process. */
static void ItemText(HWND tree, HTREEITEM item, wchar_t* text, int capacity) {
  DWORD pid = 0;
  GetWindowThreadProcessId(tree, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  text[0] = 0;
  if (!process) return;
  char* remote = VirtualAllocEx(process, NULL, sizeof(TVITEMW) + capacity * sizeof(wchar_t),
                                MEM_COMMIT, PAGE_READWRITE);
  TVITEMW tv = {0};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = (wchar_t*)(remote + sizeof(TVITEMW));
  tv.cchTextMax = capacity;
  WriteProcessMemory(process, remote, &tv, sizeof(tv), NULL);
  SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)remote);
  ReadProcessMemory(process, remote + sizeof(TVITEMW), text, capacity * sizeof(wchar_t), NULL);
  text[capacity - 1] = 0;
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
}

/* Opens the desktop's children one by one in the picker's tree until one
   holds drive C:, and selects that drive. */
static void SelectDriveC(void) {
  HWND dialog = FindVisible(L"TAddFolderDialog");
  HWND tree = FindWindowExW(dialog, NULL, WC_TREEVIEWW, NULL);
  HTREEITEM root = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
  HTREEITEM child = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)root);
  for (; child; child = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)child)) {
    wchar_t text[260];
    ItemText(tree, child, text, 260);
    if (text[0] == L'/') continue; /* Wine's Unix root: slow and beside the point */
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)child);
    HTREEITEM drive = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)child);
    for (; drive; drive = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)drive)) {
      ItemText(tree, drive, text, 260);
      if (wcsstr(text, L"C:")) {
        SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)drive);
        return;
      }
    }
    SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, (LPARAM)child);
  }
}

int main(void) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 3) return 2;
  folder = argv[2];
  STARTUPINFOW si = {sizeof(si)};
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(argv[1], NULL, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) return 1;

  Shot(L"TMainForm", L"main");
  /* The filters: the dialog filled in, its word for a maximum below the
     minimum, and the main window's line once they are taken. */
  Click(L"TMainForm", L"&Фильтры…");
  HWND filters = FindVisible(L"TFiltersDialog");
  HWND field = NULL;
  const wchar_t* texts[] = {L"2 МБ", L"1 МБ", L"*.jpg; *.png", L"~*; *.tmp"};
  for (int i = 0; i < 4; ++i) {
    field = FindWindowExW(filters, field, L"Edit", NULL);
    SendMessageW(field, WM_SETTEXT, 0, (LPARAM)texts[i]);
  }
  /* A folder left out, typed in the dialog's own folder picker. */
  Click(L"TFiltersDialog", L"&Добавить…");
  HWND picker = FindVisible(L"TAddFolderDialog");
  SendMessageW(FindWindowExW(picker, NULL, L"Edit", NULL), WM_SETTEXT, 0, (LPARAM)L"C:\\users\\Public");
  Click(L"TAddFolderDialog", L"Добавить");
  Sleep(500);
  SendMessageW(FindWindowExW(filters, NULL, L"Button", L"Пропускать &системные папки (Windows, Program Files и другие)"),
               BM_SETCHECK, BST_CHECKED, 0);
  Shot(L"TFiltersDialog", L"filters");
  Click(L"TFiltersDialog", L"ОК");
  Shot(L"#32770", L"filters-refused");
  PostMessageW(FindVisible(L"#32770"), WM_COMMAND, IDOK, 0);
  Sleep(300);
  SendMessageW(FindWindowExW(filters, FindWindowExW(filters, NULL, L"Edit", NULL), L"Edit", NULL), WM_SETTEXT, 0,
               (LPARAM)L"");
  Click(L"TFiltersDialog", L"ОК");
  Shot(L"TMainForm", L"main-filters");
  /* No filters for the scan below (they would leave out most of it), nor
     in the prefix's settings for the next run. */
  Click(L"TMainForm", L"&Фильтры…");
  Click(L"TFiltersDialog", L"Сб&росить всё");
  Sleep(300);
  Click(L"TFiltersDialog", L"ОК");
  Sleep(300);
  Click(L"TMainForm", L"&Добавить");
  Shot(L"TAddFolderDialog", L"folder-picker");
  SelectDriveC();
  Shot(L"TAddFolderDialog", L"folder-picker-drive");
  /* A typed path that names no folder: the picker's word for it. */
  HWND edit = FindWindowExW(FindVisible(L"TAddFolderDialog"), NULL, L"Edit", NULL);
  SendMessageW(edit, WM_SETTEXT, 0, (LPARAM)L"C:\\windows\\win.ini");
  Click(L"TAddFolderDialog", L"Добавить");
  Shot(L"#32770", L"folder-picker-refused");
  PostMessageW(FindVisible(L"#32770"), WM_COMMAND, IDOK, 0);
  Sleep(300);
  /* The host's /usr: a fresh prefix's drive C: is scanned whole before the
     picture is taken, /usr holds enough files on any machine that builds
     the program. */
  SendMessageW(edit, WM_SETTEXT, 0, (LPARAM)L"Z:\\usr");
  Click(L"TAddFolderDialog", L"Добавить");
  Sleep(300);
  /* A scan by content too (it takes longer), pictured while it runs and
     once stopped. Where it ended before the Stop button could be pressed
     (a small /usr), the second picture shows how it ended. */
  Click(L"TMainForm", L"Одинаковое содер&жимое");
  Sleep(200);
  Click(L"TMainForm", L"&Начать сканирование");
  Sleep(200);
  Shot(L"TMainForm", L"main-scanning");
  if (!ClickIfThere(L"TMainForm", L"Оста&новить сканирование"))
    fwprintf(stderr, L"clicker: the scan ended before it could be stopped\n");
  Sleep(1500);
  Shot(L"TMainForm", L"main-stopped");
  Click(L"TMainForm", L"&Справка");
  Shot(L"THelpForm", L"help");
  /* The end of the text. */
  SendMessageW(FindWindowExW(FindVisible(L"THelpForm"), NULL, L"Edit", NULL), WM_VSCROLL, SB_BOTTOM, 0);
  Shot(L"THelpForm", L"help-end");
  PostMessageW(FindVisible(L"THelpForm"), WM_CLOSE, 0, 0);
  Sleep(300);
  Click(L"TMainForm", L"&О программе");
  Shot(L"#32770", L"about");
  PostMessageW(FindVisible(L"#32770"), WM_COMMAND, IDOK, 0);
  Sleep(300);
  PostMessageW(FindVisible(L"TMainForm"), WM_CLOSE, 0, 0);
  WaitForSingleObject(pi.hProcess, 10000);
  return 0;
}
