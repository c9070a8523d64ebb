/* Drives the program for tools/screenshot.sh inside Wine's virtual desktop:
     clicker PROGRAM FOLDER
   starts PROGRAM, opens its windows one after another and, for each, writes
   FOLDER\NAME.rect ("left top width height") and waits for the script to
   answer with FOLDER\NAME.done once it has taken the picture. */
#include <windows.h>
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

static void Click(const wchar_t* cls, const wchar_t* text) {
  HWND window = FindVisible(cls);
  wanted = text;
  found = NULL;
  EnumChildWindows(window, FindButton, 0);
  if (!found) {
    fwprintf(stderr, L"clicker: no button %ls\n", text);
    ExitProcess(1);
  }
  PostMessageW(found, BM_CLICK, 0, 0);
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

int main(void) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 3) return 2;
  folder = argv[2];
  STARTUPINFOW si = {sizeof(si)};
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(argv[1], NULL, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) return 1;

  Shot(L"TMainForm", L"main");
  Click(L"TMainForm", L"Добавить");
  Shot(L"TAddFolderDialog", L"folder-picker");
  Click(L"TAddFolderDialog", L"Отмена");
  Sleep(300);
  Click(L"TMainForm", L"Справка");
  Shot(L"THelpForm", L"help");
  PostMessageW(FindVisible(L"THelpForm"), WM_CLOSE, 0, 0);
  Sleep(300);
  Click(L"TMainForm", L"О программе");
  Shot(L"#32770", L"about");
  PostMessageW(FindVisible(L"#32770"), WM_COMMAND, IDOK, 0);
  Sleep(300);
  PostMessageW(FindVisible(L"TMainForm"), WM_CLOSE, 0, 0);
  WaitForSingleObject(pi.hProcess, 10000);
  return 0;
}
