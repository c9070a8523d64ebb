// sverkol-scan: the console scanner.
#include "app/scan/Scanner.h"
#include "engine/ContentCache.h"

int main(int argc, char** argv) {
  // First of all: Ctrl+C ends the program with its own code in every phase
  // (the system's handler would, under Wine, end it with 0).
  InstallStopHandler();
  TSystemConsole console;
  const int code = RunScanner(ProgramArguments(argc, argv), console);
  console.Flush();
  // The scan's cache file was written meanwhile; the program ends once it
  // is (Ctrl+C now ends it at once, and the temporary file goes).
  WaitForCacheWriter();
  if (console.OutFailed()) {
    // A list cut short must not pass for the whole result. A reader that
    // closed its pipe early (head, a pager left) knows it stopped reading.
    if (!console.OutClosed()) console.Err("sverkol-scan: не удалось записать вывод\n");
    if (code == kExitOk) return kExitOutput;
  }
  return code;
}
