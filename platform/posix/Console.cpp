// The console program's system services on Linux and other POSIX systems.
#include "platform/Console.h"

#include "platform/FileIo.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {

namespace {

std::atomic<bool>* stopFlag = nullptr;

// False when not all of the bytes could be written.
bool Write(int fd, std::string_view bytes) {
  errno = 0;
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

std::atomic<bool> stopAsks{false};
std::atomic<bool> asked{false};  // the stop asked for since stop asks went on

void StopHandler(int) {
  if (stopAsks.load() && !asked.exchange(true)) {
    if (stopFlag) *stopFlag = true;
    return;
  }
  // At once: the file being written goes, and SIGINT ends the program as
  // it would have, once this handler returns (so that a shell's loop that
  // ran it knows it was interrupted).
  RemoveTemporaryInWriting();
  signal(SIGINT, SIG_DFL);
  raise(SIGINT);
}

}  // namespace

TSystemConsole::TSystemConsole() : errIsTerminal_(isatty(2) != 0) {
  // A closed pipe shows as EPIPE from write.
  signal(SIGPIPE, SIG_IGN);
}

void TSystemConsole::Flush() {
  if (!outFailed_ && !Write(1, buffer_)) {
    outFailed_ = true;
    outClosed_ = errno == EPIPE;
  }
  buffer_.clear();
}

void TSystemConsole::Err(std::string_view utf8) { Write(2, utf8); }

RealPath AbsoluteFolder(const RealPath& folder) {
  if (folder.Utf8.empty()) return {};
  std::string whole = folder.Utf8;
  if (whole[0] != '/') {
    std::vector<char> cwd(4096);
    while (getcwd(cwd.data(), cwd.size()) == nullptr) {
      if (errno != ERANGE) return {};
      cwd.resize(cwd.size() * 2);
    }
    whole = std::string(cwd.data()) + "/" + whole;
  }
  // Resolve "." and ".." by the names alone, as Windows does.
  std::vector<std::string_view> parts;
  std::string_view rest = whole;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  RealPath path{"/"};
  for (std::string_view part : parts) (path.Utf8 += part) += '/';
  return path;
}

bool FolderExists(const RealPath& path) {
  struct stat st;
  return stat(path.Utf8.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

RealPath OnDiskSpelling(const RealPath& folder) { return folder; }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void InstallStopHandler(std::atomic<bool>& stop) {
  stopFlag = &stop;
  asked = false;
  struct sigaction action {};
  action.sa_handler = StopHandler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void SetStopAsks(bool asks) {
  if (asks) asked = false;
  stopAsks = asks;
}

void RemoveStopHandler() {
  stopAsks = false;
  signal(SIGINT, SIG_DFL);
}

}  // namespace platform
