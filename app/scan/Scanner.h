// The console scanner: sverkol-scan [options] FOLDER... runs the engine's
// scan and prints the groups it found; --print shows a saved result.
#pragma once

#include <string>
#include <vector>

#include "app/scan/Console.h"

inline constexpr int kExitOk = 0;
inline constexpr int kExitResultFile = 1;  // a result file can't be written or read
inline constexpr int kExitUsage = 2;       // a wrong option, or a folder that does not exist
inline constexpr int kExitOutput = 3;      // the standard output can't be written
inline constexpr int kExitScanFailed = 4;  // the scan failed on the way (an error, not a stop)
inline constexpr int kExitStopped = 130;   // stopped by Ctrl+C

// Runs the scanner with the arguments after the program's name; returns
// the exit code.
int RunScanner(const std::vector<std::string>& args, IConsole& console);
