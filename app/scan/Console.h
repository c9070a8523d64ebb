// What the console scanner needs of the system (platform/Console.h), under
// the names the scanner uses.
#pragma once

#include "engine/Scan.h"
#include "platform/Console.h"

using platform::AbsoluteFolder;
using platform::FolderExists;
using platform::IConsole;
using platform::OnDiskSpelling;
using platform::ProgramArguments;
using platform::RealPath;
using platform::RemoveStopHandler;
using platform::StorableFolderPath;
using platform::TSystemConsole;

// From now on Ctrl+C ends the program at once with kExitStopped, the
// result file being written removed; while a scan runs (SetStopAsks on) it
// sets StopRequested instead, as the Stop button does, and a second one
// ends the program.
inline void InstallStopHandler() { platform::InstallStopHandler(StopRequested); }
using platform::SetStopAsks;
