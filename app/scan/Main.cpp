// sverkol-scan: the console scanner.
#include "app/scan/Scanner.h"

int main(int argc, char** argv) {
  TSystemConsole console;
  const int code = RunScanner(std::vector<std::string>(argv + 1, argv + argc), console);
  console.Flush();
  return code;
}
