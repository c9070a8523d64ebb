#include "tests/support/TempTree.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "platform/Platform.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

TTempTree::TTempTree() {
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  fs::path dir = fs::temp_directory_path() /
                 ("sverkol-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  fs::create_directories(dir);
  root_ = dir.string();
  if (root_.back() != platform::kPathSeparator) root_ += platform::kPathSeparator;
}

TTempTree::~TTempTree() {
  // Links inside are removed, never followed.
  std::error_code ec;
  fs::permissions(fs::path(root_), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(fs::path(root_), ec);
}

std::string TTempTree::Path(std::string_view relative) const {
  std::string path = root_ + std::string(relative);
  for (char& c : path)
    if (c == '/') c = platform::kPathSeparator;
  return path;
}

std::string TTempTree::FolderPath(std::string_view relative) const {
  std::string path = Path(relative);
  if (path.back() != platform::kPathSeparator) path += platform::kPathSeparator;
  return path;
}

// Names are made with the system's 8-bit functions, as the engine holds
// them (on Windows std::filesystem would read them in another encoding).
namespace {
void MakeFolders(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != platform::kPathSeparator) continue;
    const std::string part = path.substr(0, i);
#ifdef _WIN32
    if (part.size() > 3) CreateDirectoryA(part.c_str(), nullptr);
#else
    mkdir(part.c_str(), 0755);
#endif
  }
}

std::string Parent(const std::string& path) {
  return path.substr(0, path.rfind(platform::kPathSeparator));
}
}  // namespace

void TTempTree::Files(const std::vector<std::pair<std::string, std::string>>& files) const {
  for (const auto& [relative, bytes] : files) File(relative, bytes);
}

std::string TTempTree::MakeFolder(std::string_view relative) const {
  const std::string path = FolderPath(relative);
  MakeFolders(path.substr(0, path.size() - 1));
  if (!fs::is_directory(fs::path(path))) throw std::runtime_error("can't make folder " + path);
  return path;
}

#ifdef _WIN32
std::string TTempTree::File(std::string_view relative, std::string_view bytes) const {
  const std::string path = Path(relative);
  MakeFolders(Parent(path));
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  const bool ok = h != INVALID_HANDLE_VALUE &&
                  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok) throw std::runtime_error("can't write " + path);
  return path;
}

std::string TTempTree::SparseFile(std::string_view relative, std::uint64_t length,
                                  const std::vector<std::pair<std::uint64_t, char>>& bytes) const {
  const std::string path = Path(relative);
  MakeFolders(Parent(path));
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("can't write " + path);
  DWORD got = 0;
  DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &got, nullptr);
  LARGE_INTEGER at;
  bool ok = true;
  for (const auto& [offset, byte] : bytes) {
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD written = 0;
    ok = ok && SetFilePointerEx(h, at, nullptr, FILE_BEGIN) &&
         WriteFile(h, &byte, 1, &written, nullptr) && written == 1;
  }
  at.QuadPart = static_cast<LONGLONG>(length);
  ok = ok && SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  CloseHandle(h);
  if (!ok) throw std::runtime_error("can't write " + path);
  return path;
}

void TTempTree::Remove(std::string_view relative) const {
  const std::string path = Path(relative);
  if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
}
#else
std::string TTempTree::File(std::string_view relative, std::string_view bytes) const {
  const std::string path = Path(relative);
  MakeFolders(Parent(path));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f != nullptr && std::fclose(f) != 0) throw std::runtime_error("can't write " + path);
  if (!ok) throw std::runtime_error("can't write " + path);
  return path;
}

std::string TTempTree::SparseFile(std::string_view relative, std::uint64_t length,
                                  const std::vector<std::pair<std::uint64_t, char>>& bytes) const {
  const std::string path = Path(relative);
  MakeFolders(Parent(path));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("can't write " + path);
  bool ok = ftruncate(fd, static_cast<off_t>(length)) == 0;
  for (const auto& [offset, byte] : bytes)
    ok = ok && pwrite(fd, &byte, 1, static_cast<off_t>(offset)) == 1;
  ::close(fd);
  if (!ok) throw std::runtime_error("can't write " + path);
  return path;
}

void TTempTree::Remove(std::string_view relative) const {
  const std::string path = Path(relative);
  if (std::remove(path.c_str()) != 0) rmdir(path.c_str());
}
#endif

bool TTempTree::HardLink(std::string_view existing, std::string_view relative) const {
#ifdef _WIN32
  return CreateHardLinkA(Path(relative).c_str(), Path(existing).c_str(), nullptr) != 0;
#else
  return link(Path(existing).c_str(), Path(relative).c_str()) == 0;
#endif
}

std::string RunFolder(const char* variable) {
  const char* host = std::getenv(variable);
  if (host == nullptr || *host == '\0') return {};
#ifdef _WIN32
  std::string folder = std::string("Z:") + host + "\\";
  std::replace(folder.begin(), folder.end(), '/', '\\');
  return folder;
#else
  return std::string(host) + "/";
#endif
}
