#include "tests/support/TempTree.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/Platform.h"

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
