#include "tests/support/NamedFiles.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#endif

namespace namedfiles {

#ifdef _WIN32

namespace {
std::wstring Wide(UINT codePage, const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}
std::wstring PathOf(const std::string& folder, const std::string& name) {
  std::wstring path = Wide(CP_ACP, folder) + Wide(CP_UTF8, name);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return platform::SystemPath({platform::ToUtf8(path)});
}
}  // namespace

bool WriteFile(const std::string& folder, const std::string& name, const std::string& bytes) {
  for (std::size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 1))
    CreateDirectoryW(PathOf(folder, name.substr(0, at)).c_str(), nullptr);
  const HANDLE h = CreateFileW(PathOf(folder, name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const bool ok = bytes.empty() || (::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put,
                                                nullptr) && put == bytes.size());
  CloseHandle(h);
  return ok;
}

bool HardLink(const std::string& folder, const std::string& existing, const std::string& name) {
  return CreateHardLinkW(PathOf(folder, name).c_str(), PathOf(folder, existing).c_str(), nullptr) != 0;
}

bool SymbolicLink(const std::string& folder, const std::string& target, const std::string& name) {
  // Unprivileged where the system allows it (developer mode), else as is.
  constexpr DWORD kUnprivileged = 0x2;
  const std::wstring link = PathOf(folder, name), to = PathOf(folder, target);
  // Wine answers success and makes nothing: the link must be there.
  return (CreateSymbolicLinkW(link.c_str(), to.c_str(), kUnprivileged) != 0 ||
          CreateSymbolicLinkW(link.c_str(), to.c_str(), 0) != 0) &&
         GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Exists(const std::string& folder, const std::string& name) {
  return GetFileAttributesW(PathOf(folder, name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

platform::FileIdentity IdentityOf(const std::string& folder, const std::string& name) {
  platform::FileIdentity id;
  const HANDLE h = CreateFileW(PathOf(folder, name).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) return id;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info)) {
    id.Volume = info.dwVolumeSerialNumber;
    id.Index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  }
  CloseHandle(h);
  return id;
}

std::string ShortName(const std::string& folder, const std::string& name) {
  const std::wstring path = PathOf(folder, name);
  wchar_t shortPath[MAX_PATH * 2] = {};
  const DWORD n = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH * 2);
  if (n == 0 || n >= MAX_PATH * 2) return {};
  std::wstring_view s(shortPath, n);
  while (!s.empty() && s.back() == L'\\') s.remove_suffix(1);
  s = s.substr(s.find_last_of(L'\\') + 1);
  std::string ansi;
  return platform::ToAnsiExact(s, ansi) ? ansi : std::string();
}

std::string Read(const std::string& folder, const std::string& name) {
  const HANDLE h = CreateFileW(PathOf(folder, name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(h);
  return bytes;
}

#else

bool WriteFile(const std::string& folder, const std::string& name, const std::string& bytes) {
  for (std::size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 1))
    mkdir((folder + name.substr(0, at)).c_str(), 0777);
  std::ofstream out(folder + name, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

bool HardLink(const std::string& folder, const std::string& existing, const std::string& name) {
  return link((folder + existing).c_str(), (folder + name).c_str()) == 0;
}

bool SymbolicLink(const std::string& folder, const std::string& target, const std::string& name) {
  return symlink(target.c_str(), (folder + name).c_str()) == 0;
}

bool Exists(const std::string& folder, const std::string& name) {
  struct stat st;
  return lstat((folder + name).c_str(), &st) == 0;
}

platform::FileIdentity IdentityOf(const std::string& folder, const std::string& name) {
  platform::FileIdentity id;
  struct stat st;
  if (stat((folder + name).c_str(), &st) == 0) {
    id.Volume = static_cast<std::uint64_t>(st.st_dev);
    id.Index = static_cast<std::uint64_t>(st.st_ino);
  }
  return id;
}

std::string Read(const std::string& folder, const std::string& name) {
  std::ifstream in(folder + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#endif

namespace {
// A relative path of about length characters below a folder of the tests
// (whose own path takes some 40), ending in name: folders of 30 characters.
std::string DeepPath(std::size_t length, const std::string& name) {
  std::string path;
  for (int i = 0; path.size() + name.size() < length - 40; ++i)
    path += "folder " + std::to_string(i) + std::string(22 - std::to_string(i).size(), '-') + "/";
  return path + name;
}
}  // namespace

const std::vector<TCase>& ExactRowCases() {
  const std::string n128(128, 'A');
  const std::string deep300 = DeepPath(300, ""), deep600 = DeepPath(600, "");
  static const std::vector<TCase> cases = {
      {"names that the code page spells only with a look-alike letter",
       {{TFile::kFile, "Cafe.txt", "AAAA"},
        {TFile::kFile, "Café.txt", "BBBB"},
        {TFile::kFile, "Uber.txt", "CCCC"},
        {TFile::kFile, "Über.txt", "DDDD"},
        {TFile::kFile, "l.txt", "EEEE"},
        {TFile::kFile, "ł.txt", "FFFF"}},
       {},
       "Café.txt"},
      {"names with no letter in the code page, equal content",
       {{TFile::kFile, "漢字.txt", "same"},
        {TFile::kFile, "😀.txt", "same"},
        {TFile::kFile, "plain.txt", "same"}},
       {{"漢字.txt", "😀.txt", "plain.txt"}},
       "😀.txt"},
      {"two files that differ only in letters outside the code page",
       {{TFile::kFile, "łą1.txt", "Q1Q1"}, {TFile::kFile, "łą2.txt", "Q1Q1"}},
       {{"łą1.txt", "łą2.txt"}},
       "łą2.txt"},
      {"128 and 129 characters side by side, equal content",
       {{TFile::kFile, n128, "XXXX"}, {TFile::kFile, n128 + "B", "XXXX"}},
       {{n128, n128 + "B"}},
       n128 + "B"},
      {"a hard link is one file with two names",
       {{TFile::kFile, "target.txt", "HHHH"},
        {TFile::kHardLink, "hard.txt", "target.txt"},
        {TFile::kFile, "copy.txt", "HHHH"}},
       {{"target.txt", "copy.txt"}},
       "copy.txt"},
      {"a symbolic link is not a copy of what it points at",
       {{TFile::kFile, "t.txt", "SSSS"},
        {TFile::kSymbolicLink, "link.txt", "t.txt"},
        {TFile::kFile, "copy2.txt", "SSSS"}},
       {{"t.txt", "copy2.txt"}},
       "t.txt"},
      {"two equal files at the end of a path of 300 characters",
       {{TFile::kFile, deep300 + "a.txt", "L300"}, {TFile::kFile, deep300 + "b.txt", "L300"}},
       {{deep300 + "a.txt", deep300 + "b.txt"}},
       deep300 + "b.txt"},
      {"two equal files at the end of a path of 600 characters, one named outside the code page",
       {{TFile::kFile, deep600 + "a.txt", "L600"}, {TFile::kFile, deep600 + "報告.txt", "L600"}},
       {{deep600 + "a.txt", deep600 + "報告.txt"}},
       deep600 + "報告.txt"},
      {"a folder whose name the code page can't spell",
       {{TFile::kFile, "Φάκελος/Café.txt", "FOLD"}, {TFile::kFile, "Φάκελος/plain.txt", "FOLD"}},
       {{"Φάκελος/Café.txt", "Φάκελος/plain.txt"}},
       "Φάκελος/Café.txt"},
  };
  return cases;
}

const std::vector<TVolume>& Volumes() {
#ifdef _WIN32
  static const std::vector<TVolume> volumes = {{"short names", true}, {"no short names", false}};
#else
  static const std::vector<TVolume> volumes = {{"the native file system", true}};
#endif
  return volumes;
}

TVolumeScope::TVolumeScope(const TVolume& volume) {
#ifdef _WIN32
  platform::SetShortNamesIgnored(!volume.ShortNames);
#else
  (void)volume;
#endif
}

TVolumeScope::~TVolumeScope() {
#ifdef _WIN32
  platform::SetShortNamesIgnored(false);
#endif
}

bool MakeCase(const TCase& c, const std::string& folder, std::string& failed) {
  for (const TFile& f : c.Files) {
    const bool ok = f.Kind == TFile::kFile       ? WriteFile(folder, f.Name, f.Bytes)
                    : f.Kind == TFile::kHardLink ? HardLink(folder, f.Bytes, f.Name)
                                                 : SymbolicLink(folder, f.Bytes, f.Name);
    if (!ok) {
      failed = f.Name;
      return false;
    }
  }
  return true;
}

}  // namespace namedfiles
