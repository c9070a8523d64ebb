// What a console program needs of the system: its two output streams, the
// conversion of names for them, its arguments, folder paths and Ctrl+C.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace platform {

// Text goes out as UTF-8; on a Windows console through its Unicode output.
class IConsole {
 public:
  virtual ~IConsole() = default;
  virtual void Out(std::string_view utf8) = 0;  // standard output
  virtual void Err(std::string_view utf8) = 0;  // standard error, unbuffered
  virtual bool ErrIsTerminal() const = 0;
};

// The process's own standard output and error. Standard output is
// buffered until Flush or the end of the object; once a write to it has
// failed, the rest is dropped. A pipe whose reader has gone ends no process
// with a signal: the write fails like any other.
class TSystemConsole : public IConsole {
 public:
  TSystemConsole();
  ~TSystemConsole() override { Flush(); }
  void Out(std::string_view utf8) override;
  void Err(std::string_view utf8) override;
  bool ErrIsTerminal() const override { return errIsTerminal_; }
  void Flush();
  // Whether some of the standard output could not be written.
  bool OutFailed() const { return outFailed_; }
  // Whether that was because the reader of its pipe had closed it.
  bool OutClosed() const { return outClosed_; }

 private:
  std::string buffer_;
  bool errIsTerminal_ = false;
  bool outFailed_ = false;
  bool outClosed_ = false;
};

// The program's arguments after its name, in UTF-8 as a RealPath spells
// them: on Windows from the Unicode command line, so that a name in any
// alphabet is its own (the 8-bit arguments would hold a look-alike or "?"
// for each letter the code page lacks); elsewhere the arguments' bytes.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The absolute form of a folder named on the command line, ending in the
// path separator ("." and ".." resolved by the path alone); "" when none
// can be formed.
RealPath AbsoluteFolder(const RealPath& folder);

// Whether path names an existing folder.
bool FolderExists(const RealPath& path);

// An existing folder's absolute path (ending in the separator) in the
// letter case the disk spells it, so that one folder typed in two cases has
// one spelling: on Windows each name as its folder holds it and the drive
// letter in capitals (a short name stays short; a server's and share's
// names stay as given); elsewhere the path as it is, since there names
// differing in case are different folders.
RealPath OnDiskSpelling(const RealPath& folder);

// What Ctrl+C (and Ctrl+Break) does, from now on: it ends the program at
// once, with the exit code kStopExitCode (on Linux by SIGINT itself, which
// a shell shows as 130), removing first the temporary file being written
// (SetTemporaryInWriting). While stop asks are on (SetStopAsks), the first
// Ctrl+C sets stop instead, as the program's Stop does, and only a second
// one ends the program at once.
void InstallStopHandler(std::atomic<bool>& stop);
void SetStopAsks(bool asks);
inline constexpr int kStopExitCode = 130;
// Ctrl+C is the system's again (it ends the program at once, whatever is
// being written).
void RemoveStopHandler();

}  // namespace platform
