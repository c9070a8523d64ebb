#include "tests/support/TempTree.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/Platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {
std::string Native(std::string_view relative) {
  std::string s(relative);
  for (char& c : s)
    if (c == '/') c = platform::kPathSeparator;
  return s;
}
}  // namespace

TempTree::TempTree() {
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  fs::path dir = fs::temp_directory_path() /
                 ("sverkol-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  fs::create_directories(dir);
  root_ = dir.string();
  if (root_.back() != platform::kPathSeparator) root_ += platform::kPathSeparator;
}

TempTree::~TempTree() {
  std::error_code ec;
  fs::permissions(fs::path(root_), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(fs::path(root_), ec);
}

std::string TempTree::Path(std::string_view relative) const { return root_ + Native(relative); }

// Names are 8-bit strings in the ANSI code page, as the engine holds them,
// so on Windows the ANSI file functions make them (std::filesystem would
// read them as another encoding).
#ifdef _WIN32
namespace {
void MakeFolders(const std::string& path) {
  for (std::size_t i = 3; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\') CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
  }
}
}  // namespace

std::string TempTree::Folder(std::string_view relative) const {
  std::string path = Path(relative);
  MakeFolders(path);
  if (path.back() != platform::kPathSeparator) path += platform::kPathSeparator;
  return path;
}

std::string TempTree::File(std::string_view relative, std::string_view bytes) const {
  const std::string path = Path(relative);
  MakeFolders(path.substr(0, path.rfind('\\')));
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  const bool ok = h != INVALID_HANDLE_VALUE &&
                  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok) throw std::runtime_error("can't write " + path);
  return path;
}

std::string TempTree::SparseFile(std::string_view relative, std::uint64_t length) const {
  const std::string path = File(relative, "");
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(length);
  const bool ok = h != INVALID_HANDLE_VALUE && SetFilePointerEx(h, to, nullptr, FILE_BEGIN) &&
                  SetEndOfFile(h);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok) throw std::runtime_error("can't size " + path);
  return path;
}
#else
std::string TempTree::Folder(std::string_view relative) const {
  std::string path = Path(relative);
  fs::create_directories(fs::path(path));
  if (path.back() != platform::kPathSeparator) path += platform::kPathSeparator;
  return path;
}

std::string TempTree::File(std::string_view relative, std::string_view bytes) const {
  const std::string path = Path(relative);
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("can't write " + path);
  return path;
}

std::string TempTree::SparseFile(std::string_view relative, std::uint64_t length) const {
  const std::string path = File(relative, "");
  fs::resize_file(fs::path(path), length);
  return path;
}
#endif
