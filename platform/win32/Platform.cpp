// The platform services on Windows (the product).
#include "platform/Platform.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/DosTime.h"
#include "platform/PathRules.h"

namespace platform {

namespace {
FileTime FromFileTime(const FILETIME& ft) {
  return static_cast<FileTime>(static_cast<std::uint64_t>(ft.dwHighDateTime) << 32 |
                               ft.dwLowDateTime);
}

// Whether a path that ends in this name reaches the entry and only it (a
// final dot or space, or a device name, would reach another: such names
// come from other systems sharing the disk).
bool PathsReach(std::wstring_view name) { return !name.empty() && !NameWindowsRewrites(name); }

// The name as the program holds it, if it can be held: exactly, within the
// length limit, and reachable by a path.
bool Holdable(std::wstring_view name, std::string& ansi) {
  return ToAnsiExact(name, ansi) && ansi.size() <= kMaxNameLength &&
         (name == L"." || name == L".." || PathsReach(name));
}

std::atomic<bool> shortNamesIgnored{false};
}  // namespace

bool (*PlaceholderSeam)(std::string_view name) = nullptr;

namespace {

void Fill(const FILE_ID_BOTH_DIR_INFO& info, std::uint64_t volume, DirEntry& entry) {
  const std::wstring_view name(info.FileName, info.FileNameLength / sizeof(wchar_t));
  entry.Exact = Holdable(name, entry.Name);
  entry.RealName.clear();
  if (!entry.Exact) {
    entry.RealName = ToUtf8(name);
    if (info.ShortNameLength > 0 && !shortNamesIgnored.load(std::memory_order_relaxed)) {
      // The short name names the same entry and no other in its folder.
      const std::wstring_view shortName(
          info.ShortName, static_cast<std::size_t>(info.ShortNameLength) / sizeof(wchar_t));
      std::string held;
      if (Holdable(shortName, held)) {
        entry.Name = std::move(held);
        entry.Exact = true;
      }
    }
  }
  if (!entry.Exact) {
    // Neither will do: the name with "?" for each missing letter, which
    // names no file; a "?" at the end of one that would still name one (a
    // name too long, or one that paths rewrite).
    ToAnsiExact(name, entry.Name);
    if (entry.Name.find('?') == std::string::npos || entry.Name.size() > kMaxNameLength) {
      entry.Name.resize(std::min(entry.Name.size(), kMaxNameLength - 1));
      entry.Name += '?';
    }
  }
  entry.IsDirectory = (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.IsLink = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  entry.NameCount = 0;  // not in the listing
  // A cloud file not downloaded, or a file moved to offline storage.
  constexpr DWORD kRecallOnDataAccess = 0x00400000;
  entry.IsPlaceholder = !entry.IsDirectory &&
                        ((info.FileAttributes & (kRecallOnDataAccess | FILE_ATTRIBUTE_OFFLINE)) != 0 ||
                         (PlaceholderSeam != nullptr && PlaceholderSeam(entry.Name)));
  entry.LastWrite = static_cast<FileTime>(info.LastWriteTime.QuadPart);
  entry.Stamp.LastWrite = info.LastWriteTime.QuadPart;
  entry.Stamp.Change = info.ChangeTime.QuadPart;
  entry.SizeLow = info.EndOfFile.LowPart;
  entry.SizeHigh = static_cast<std::uint32_t>(info.EndOfFile.HighPart);
  entry.Identity.Volume = volume;
  entry.Identity.Index = static_cast<std::uint64_t>(info.FileId.QuadPart);
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.Volume = info.dwVolumeSerialNumber;
  identity.Index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  return identity;
}

// Opens a path with the given access (none: for its identity only),
// leaving it to others to read, write and delete.
HANDLE OpenPath(const RealPath& path, DWORD access, DWORD flags) {
  if (path.Utf8.empty()) return INVALID_HANDLE_VALUE;
  return CreateFileW(SystemPath(path).c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     flags, nullptr);
}

// Calls f on each name of a wide path between its separators.
template <typename F>
void ForEachName(std::wstring_view path, F f) {
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find_first_of(L"\\/", at);
    if (end == std::wstring_view::npos) end = path.size();
    f(path.substr(at, end - at));
    at = end + 1;
  }
}
}  // namespace

bool FromAnsi(std::string_view ansi, std::wstring& wide) {
  wide.clear();
  if (ansi.empty()) return true;
  const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(),
                                    static_cast<int>(ansi.size()), nullptr, 0);
  if (n <= 0) return false;
  wide.resize(static_cast<std::size_t>(n));
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), static_cast<int>(ansi.size()),
                          wide.data(), n) == n)
    return true;
  wide.clear();
  return false;
}

namespace {
// text in the code page with no best fit: true when exact; otherwise each
// character the code page lacks as "?" and false.
bool Convert(std::wstring_view text, std::string& ansi) {
  ansi.clear();
  if (text.empty()) return true;
  const UINT codePage = GetACP();
  if (codePage == CP_UTF8) {
    // UTF-8 holds every character; only a lone surrogate has no form.
    std::wstring clean(text);
    bool exact = true;
    for (std::size_t i = 0; i < clean.size(); ++i) {
      const wchar_t c = clean[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < clean.size() && clean[i + 1] >= 0xDC00 &&
          clean[i + 1] <= 0xDFFF) {
        ++i;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        clean[i] = L'?';
        exact = false;
      }
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, clean.data(), static_cast<int>(clean.size()),
                                      nullptr, 0, nullptr, nullptr);
    ansi.resize(static_cast<std::size_t>(std::max(n, 0)));
    if (n > 0)
      WideCharToMultiByte(CP_UTF8, 0, clean.data(), static_cast<int>(clean.size()), ansi.data(), n,
                          nullptr, nullptr);
    return exact && n > 0;
  }
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0, "?", &usedDefault);
  ansi.resize(static_cast<std::size_t>(std::max(n, 0)));
  if (n > 0)
    WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                        ansi.data(), n, "?", &usedDefault);
  return n > 0 && !usedDefault;
}
}  // namespace

bool ToAnsiExact(std::wstring_view text, std::string& ansi) {
  if (!Convert(text, ansi)) return false;
  // And back: the 8-bit text must stand for exactly these characters.
  std::wstring back;
  if (FromAnsi(ansi, back) && back == text) return true;
  // A character that went to another one of the code page: "?" for each
  // that doesn't come back.
  std::string marked;
  for (wchar_t c : text) {
    std::string one;
    std::wstring again;
    const bool same = Convert(std::wstring_view(&c, 1), one) && FromAnsi(one, again) &&
                      again.size() == 1 && again[0] == c;
    marked += same ? one : std::string("?");
  }
  ansi = std::move(marked);
  return false;
}

std::string ToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(std::max(n, 0)), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                        nullptr, nullptr);
  return utf8;
}

std::wstring FromUtf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::wstring wide;
  if (!FromAnsi(ansi, wide)) return {};
  return ToUtf8(wide);
}

void SetShortNamesIgnored(bool ignored) { shortNamesIgnored.store(ignored); }

namespace {
// The rule of SystemPath, for a path given wide.
std::wstring WideSystemPath(std::wstring path) {
  // A folder's path may be at most MAX_PATH less the room for an 8.3 name.
  constexpr std::size_t kClassicLimit = MAX_PATH - 12;
  if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) return path;
  bool rewritten = false, relative = false;
  ForEachName(path, [&](std::wstring_view name) {
    rewritten = rewritten || NameWindowsRewrites(name);
    relative = relative || name == L"." || name == L"..";
  });
  if ((path.size() < kClassicLimit && !rewritten) || relative) return path;
  const bool drive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/') &&
                     ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
  const bool share = path.size() > 2 && (path[0] == L'\\' || path[0] == L'/') &&
                     (path[1] == L'\\' || path[1] == L'/');
  if (!drive && !share) return path;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return share ? L"\\\\?\\UNC" + path.substr(1) : L"\\\\?\\" + path;
}

// A path the system gave in its \\?\ form as the path itself.
std::wstring WithoutSystemPrefix(std::wstring path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\" + path.substr(7);
  if (path.starts_with(L"\\\\?\\")) path.erase(0, 4);
  return path;
}
}  // namespace

std::wstring SystemPath(const RealPath& path) { return WideSystemPath(FromUtf8(path.Utf8)); }

std::wstring ShellPath(const RealPath& path) {
  const std::wstring wide = FromUtf8(path.Utf8);
  auto rewritten = [](std::wstring_view p) {
    bool any = false;
    ForEachName(p, [&](std::wstring_view name) { any = any || NameWindowsRewrites(name); });
    return any;
  };
  // A name the shell would read as another's: its short form is no way out
  // either, since the system may resolve the name as the shell would (Wine
  // does) and give the other file's.
  if (wide.empty() || rewritten(wide)) return {};
  if (wide.size() < kShellPathLimit) return wide;
  // The short form names the same file or folder: the system made it of
  // that very entry's names.
  const std::wstring full = WideSystemPath(wide);
  const DWORD n = GetShortPathNameW(full.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring shortPath(n, L'\0');
  const DWORD got = GetShortPathNameW(full.c_str(), shortPath.data(), n);
  if (got == 0 || got >= n) return {};
  shortPath.resize(got);
  shortPath = WithoutSystemPrefix(std::move(shortPath));
  return shortPath.size() < kShellPathLimit && !rewritten(shortPath) ? shortPath : std::wstring();
}

namespace {
// An existing path in the ANSI code page exactly: as given where the code
// page holds it and, less a final backslash, it has at most limit
// characters; otherwise each name the code page lacks (or every name, where
// that is still too long) in its short form; "" when none of these will do.
std::string HoldablePath(std::wstring_view path, std::size_t limit) {
  const std::wstring given(path);
  // Measured as the tables hold a folder: without a final backslash.
  auto fits = [limit](const std::wstring& wide, std::string& ansi) {
    return ToAnsiExact(wide, ansi) &&
           ansi.size() - (!ansi.empty() && ansi.back() == '\\' ? 1 : 0) <= limit;
  };
  std::string ansi;
  if (given.empty() || fits(given, ansi)) return ansi;
  // Asked of the path at any length, and given as the path itself.
  auto ask = [](DWORD (WINAPI *convert)(LPCWSTR, LPWSTR, DWORD), const std::wstring& given) {
    const std::wstring from = WideSystemPath(given);
    const DWORD n = convert(from.c_str(), nullptr, 0);
    std::wstring to(n, L'\0');
    const DWORD got = n == 0 ? 0 : convert(from.c_str(), to.data(), n);
    to.resize(got < n ? got : 0);
    return WithoutSystemPrefix(std::move(to));
  };
  const std::wstring shortPath = ask(GetShortPathNameW, given);
  if (shortPath.empty()) return {};
  // The long names where the code page holds them, the short ones where
  // not: the path reads as the user knows it as far as it can.
  const std::wstring longPath = ask(GetLongPathNameW, given);
  auto split = [](const std::wstring& p) {
    std::vector<std::wstring> parts;
    std::size_t at = 0;
    for (std::size_t end; (end = p.find(L'\\', at)) != std::wstring::npos; at = end + 1)
      parts.push_back(p.substr(at, end - at));
    parts.push_back(p.substr(at));
    return parts;
  };
  const std::vector<std::wstring> longParts = split(longPath), shortParts = split(shortPath);
  if (longParts.size() == shortParts.size()) {
    std::wstring mixed;
    for (std::size_t i = 0; i < longParts.size(); ++i) {
      std::string part;
      if (i > 0) mixed += L'\\';
      mixed += ToAnsiExact(longParts[i], part) && PathsReach(longParts[i]) ? longParts[i] : shortParts[i];
    }
    if (fits(mixed, ansi)) return ansi;
  }
  if (fits(shortPath, ansi)) return ansi;
  return {};
}

}  // namespace

std::string StorableFolderPath(const RealPath& path) {
  const DWORD attributes = path.Utf8.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(SystemPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return {};
  return HoldablePath(FromUtf8(path.Utf8), kMaxNameLength);
}

RealPath LongPath(const RealPath& path) {
  const std::wstring from = SystemPath(path);
  const DWORD n = from.empty() ? 0 : GetLongPathNameW(from.c_str(), nullptr, 0);
  std::wstring to(n, L'\0');
  const DWORD got = n == 0 ? 0 : GetLongPathNameW(from.c_str(), to.data(), n);
  if (got == 0 || got >= n) return path;
  to.resize(got);
  return {ToUtf8(WithoutSystemPrefix(std::move(to)))};
}

// ---- directory listing ----------------------------------------------------

// The folder is opened once; each call of the system gives a batch of
// entries with their names, short names, times, sizes and file ids.
struct DirectoryListing::Impl {
  HANDLE folder = INVALID_HANDLE_VALUE;
  FileIdentity identity;
  std::string path;  // the folder's (UTF-8), ending in the separator
  bool done = false;
  bool whole = true;
  DWORD at = 0;      // the next entry's offset in the batch
  bool inBatch = false;
  static constexpr std::size_t kBatch = 64 * 1024;
  alignas(8) unsigned char batch[kBatch];
};

DirectoryListing::~DirectoryListing() { Close(); }

bool DirectoryListing::Open(const RealPath& folder) {
  if (!OpenFolder(OpenPath(folder, FILE_LIST_DIRECTORY, FILE_FLAG_BACKUP_SEMANTICS))) return false;
  impl_->path = folder.Utf8;
  return true;
}

bool DirectoryListing::OpenFolder(void* handle) {
  Close();
  const HANDLE folder = handle;
  if (folder == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(folder, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(folder);
    return false;
  }
  auto* impl = new Impl;
  impl->folder = folder;
  impl->identity = IdentityOf(info);
  impl_ = impl;
  return true;
}

bool DirectoryListing::Identity(FileIdentity& identity) const {
  if (impl_ == nullptr) return false;
  identity = impl_->identity;
  return true;
}

namespace {
// Whether the empty file at path is a file on a disk: Wine shows a pipe, a
// socket and a device (or a link to one) of its Unix folders as an empty
// file, and only an open tells them apart. Opened with no access (no open
// waits for another program, nor reads) and closed at once.
bool IsDiskFile(const std::string& path) {
  const HANDLE h = OpenPath(RealPath{path}, 0, 0);
  if (h == INVALID_HANDLE_VALUE) {
    // A file held by another program is a file all the same; what opens
    // as no file at all (a socket) is none.
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
  }
  const bool disk = GetFileType(h) == FILE_TYPE_DISK;
  CloseHandle(h);
  return disk;
}
}  // namespace

bool DirectoryListing::Next(DirEntry& entry) {
  if (impl_ == nullptr) return false;
  Impl& l = *impl_;
  for (;;) {
    if (!l.inBatch) {
      // The handle was opened for listing and not read yet: the first call
      // starts at the folder's first entry.
      if (l.done || !GetFileInformationByHandleEx(l.folder, FileIdBothDirectoryInfo, l.batch,
                                                  static_cast<DWORD>(Impl::kBatch))) {
        if (!l.done && GetLastError() != ERROR_NO_MORE_FILES) l.whole = false;
        l.done = true;
        return false;
      }
      l.at = 0;
      l.inBatch = true;
    }
    const auto& info = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(l.batch + l.at);
    Fill(info, l.identity.Volume, entry);
    if (info.NextEntryOffset == 0)
      l.inBatch = false;
    else
      l.at += info.NextEntryOffset;
    // Only an empty file can be a pipe or a device in disguise; a link is
    // followed by whoever takes it (GetFileFacts), and a placeholder is
    // never opened.
    if (!entry.IsDirectory && !entry.IsLink && !entry.IsPlaceholder && entry.SizeLow == 0 &&
        entry.SizeHigh == 0 &&
        !IsDiskFile(l.path + ToUtf8(std::wstring_view(info.FileName, info.FileNameLength / sizeof(wchar_t)))))
      continue;
    return true;
  }
}

bool DirectoryListing::Whole() const { return impl_ == nullptr || impl_->whole; }

bool DirectoryListing::AtVolumeRoot() const {
  if (impl_ == nullptr) return false;
  // The folder's path on its volume, without the volume: "\" for its root.
  wchar_t onVolume[4] = {};
  const DWORD n = GetFinalPathNameByHandleW(impl_->folder, onVolume, 4, VOLUME_NAME_NONE);
  return n == 1 && onVolume[0] == L'\\';
}

void DirectoryListing::Close() {
  if (impl_ == nullptr) return;
  CloseHandle(impl_->folder);
  delete impl_;
  impl_ = nullptr;
}

namespace {
bool IsFolder(const BY_HANDLE_FILE_INFORMATION& info) {
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A path holding "?" or "*" names no file: it is never looked up.
bool IsPattern(const RealPath& path) { return path.Utf8.find_first_of("?*") != std::string::npos; }
}  // namespace

namespace {
// The exact times of an open file or folder.
bool StampOf(HANDLE h, FileStamp& stamp) {
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return false;
  stamp.LastWrite = basic.LastWriteTime.QuadPart;
  stamp.Change = basic.ChangeTime.QuadPart;
  return true;
}

// The update sequence number of an open file in its volume's change
// journal; false where the volume keeps none (or the file's record can't be
// had).
bool UsnOf(HANDLE h, std::int64_t& usn) {
  // A record of either layout: USN_RECORD_V2 (64-bit file references, the
  // USN at byte 24) or V3 (128-bit ones, the USN at byte 40), with the
  // file's name after it.
  alignas(8) unsigned char record[sizeof(USN_RECORD) + 2 * MAX_PATH + 64];
  DWORD got = 0;
  if (!DeviceIoControl(h, FSCTL_READ_FILE_USN_DATA, nullptr, 0, record, sizeof record, &got, nullptr))
    return false;
  WORD major = 0;
  if (got < 8) return false;
  std::memcpy(&major, record + 4, sizeof major);
  const std::size_t at = major == 2 ? 24 : major == 3 || major == 4 ? 40 : 0;
  if (at == 0 || got < at + sizeof usn) return false;
  std::memcpy(&usn, record + at, sizeof usn);
  return true;
}
}  // namespace

bool GetFileFacts(const RealPath& path, FileFacts& facts, bool usn) {
  if (IsPattern(path)) return false;
  // Asked with no access right: with backup semantics a folder opens too
  // (and is refused), and a link is followed (it counts as what it leads
  // to, as the walk takes it and as on Linux).
  const HANDLE h = OpenPath(path, 0, FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  // A pipe or a device (under Wine, a link to one) is neither file nor folder.
  const bool ok = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) != 0 &&
                  !IsFolder(info) && StampOf(h, facts.Stamp);
  facts.Usn = 0;
  if (ok && usn && !UsnOf(h, facts.Usn)) facts.Usn = 0;
  CloseHandle(h);
  if (!ok) return false;
  facts.Identity = IdentityOf(info);
  facts.Size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  facts.LastWrite = FromFileTime(info.ftLastWriteTime);
  return true;
}

bool GetFolderFacts(const RealPath& path, FileIdentity& identity, RealPath& finalPath) {
  if (IsPattern(path)) return false;
  const HANDLE h = OpenPath(path, 0, FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != 0 && IsFolder(info);
  if (ok) {
    identity = IdentityOf(info);
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= final.size()) {
      final.resize(n + 1);
      n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    final.resize(n < final.size() ? n : 0);
    // Where the system can't say, the path as given stands for it.
    final = final.empty() ? FromUtf8(path.Utf8) : WithoutSystemPrefix(std::move(final));
    if (final.empty() || final.back() != L'\\') final += L'\\';
    finalPath.Utf8 = ToUtf8(final);
  }
  CloseHandle(h);
  return ok;
}

bool GetVolumeFacts(const RealPath& path, VolumeFacts& facts) {
  facts = VolumeFacts{};
  const HANDLE h = OpenPath(path, 0, FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return false;
  wchar_t system[MAX_PATH + 1] = {};
  DWORD longest = 0, flags = 0;
  // Its file system's name alone: the serial is in the files' identities
  // already (and Wine, asked for it, reads the device, which it may not).
  const bool ok = GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, &longest, &flags, system,
                                                MAX_PATH + 1) != 0;
  // File IDs that are a file's for its life: NTFS's and ReFS's (a FAT's
  // index is where its entry lies, and moves with it). Wine gives its drives
  // "NTFS" and the files' inode numbers.
  facts.LastingIds = ok && (lstrcmpiW(system, L"NTFS") == 0 || lstrcmpiW(system, L"ReFS") == 0);
  if (ok) {
    USN_JOURNAL_DATA journal{};
    DWORD got = 0;
    if (DeviceIoControl(h, FSCTL_QUERY_USN_JOURNAL, nullptr, 0, &journal, sizeof journal, &got, nullptr)) {
      facts.Journal = true;
      facts.JournalId = journal.UsnJournalID;
    } else {
      // The journal's ID may be the administrators' to ask: a USN record of
      // the path's own tells at least that there is one.
      std::int64_t usn = 0;
      facts.Journal = GetLastError() == ERROR_ACCESS_DENIED && UsnOf(h, usn);
    }
  }
  CloseHandle(h);
  return ok;
}

std::vector<RealPath> SystemFolders() {
  std::vector<RealPath> folders;
  const auto add = [&folders](const std::wstring& folder) {
    if (folder.empty()) return;
    folders.push_back({ToUtf8(folder.back() == L'\\' ? folder : folder + L'\\')});
  };
  wchar_t windows[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  if (n > 0 && n < MAX_PATH) add(std::wstring(windows, n));
  for (const wchar_t* name : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432", L"ProgramData"}) {
    wchar_t value[MAX_PATH];
    const DWORD got = GetEnvironmentVariableW(name, value, MAX_PATH);
    if (got > 0 && got < MAX_PATH) add(std::wstring(value, got));
  }
  return folders;
}

namespace {
std::string UpperKey(const std::wstring& wide);
}  // namespace

std::string PathKey(std::string_view path) {
  std::wstring wide;
  if (!FromAnsi(path, wide)) return std::string(path);
  return UpperKey(wide);
}

std::string RealPathKey(std::string_view path) { return UpperKey(FromUtf8(path)); }

namespace {
std::string UpperKey(const std::wstring& wide) {
  // Each character by its upper case, as the file system compares names.
  std::wstring upper(wide.size(), L'\0');
  if (!wide.empty() &&
      LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                    upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0) !=
          static_cast<int>(wide.size()))
    upper = wide;
  return std::string(reinterpret_cast<const char*>(upper.data()), upper.size() * sizeof(wchar_t));
}
}  // namespace

// ---- time -----------------------------------------------------------------

FileTime CurrentTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return FromFileTime(now);
}

std::int64_t StampTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime);
}

// FileTimeToLocalFileTime applies the offset in force now, whatever the
// moment converted; we take that offset once a second and do the rest by
// arithmetic, which also clamps moments outside the MS-DOS range.
std::int64_t LocalBiasNow() {
  static std::atomic<std::uint32_t> cachedTick{0};
  static std::atomic<std::int64_t> cachedBias{0};
  static std::atomic<bool> valid{false};
  const std::uint32_t tick = GetTickCount() / 1000;
  if (!valid.load(std::memory_order_acquire) || cachedTick.load() != tick) {
    FILETIME utc;
    GetSystemTimeAsFileTime(&utc);
    FILETIME local;
    std::int64_t bias = 0;
    if (FileTimeToLocalFileTime(&utc, &local)) bias = FromFileTime(local) - FromFileTime(utc);
    cachedBias.store(bias, std::memory_order_relaxed);
    cachedTick.store(tick);
    valid.store(true, std::memory_order_release);
  }
  return cachedBias.load(std::memory_order_relaxed);
}

// ---- names ----------------------------------------------------------------

int CompareTextIgnoreCase(std::string_view a, std::string_view b) {
  const int r = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                               static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
  return r - CSTR_EQUAL;
}

void AppendIgnoreCaseKey(std::string_view name, std::string& key) {
  // The locale's sort key: its byte order and equality are CompareString's.
  // A name of up to 128 characters fits the buffer on the stack; longer
  // strings (folder paths) get a bigger one.
  char local[1024];
  std::string big;
  char* out = local;
  int room = static_cast<int>(sizeof local);
  for (;;) {
    const int n = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, name.data(),
                               static_cast<int>(name.size()), out, room);
    if (n > 0) {
      key.append(out, static_cast<std::size_t>(n));
      return;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || room > (1 << 26)) {
      key.append(name);  // can't happen for a valid string; keep the name apart
      return;
    }
    room *= 4;
    big.resize(static_cast<std::size_t>(room));
    out = big.data();
  }
}

void AppendIgnoreCaseKeyUtf8(std::string_view utf8, std::string& key) {
  const std::wstring wide = FromUtf8(utf8);
  if (wide.empty()) return;
  const int n = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, wide.data(),
                             static_cast<int>(wide.size()), nullptr, 0);
  if (n <= 0) {
    key.append(utf8);
    return;
  }
  const std::size_t at = key.size();
  key.resize(at + static_cast<std::size_t>(n));
  LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, wide.data(),
               static_cast<int>(wide.size()), reinterpret_cast<LPWSTR>(key.data() + at), n);
}

std::string IgnoreCaseKey(std::string_view name) {
  std::string key;
  AppendIgnoreCaseKey(name, key);
  return key;
}

void FoldName(std::string_view name, bool ansi, std::u32string& folded) {
  thread_local std::wstring wide, upper;
  folded.clear();
  if (ansi) {
    if (!FromAnsi(name, wide)) wide.assign(name.begin(), name.end());
  } else {
    wide = FromUtf8(name);
  }
  if (wide.empty()) return;
  // Each character by its upper case, as the file system compares names.
  upper.resize(wide.size());
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                    upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0) !=
      static_cast<int>(wide.size()))
    upper = wide;
  folded.reserve(upper.size());
  for (std::size_t i = 0; i < upper.size(); ++i) {
    const char32_t c = upper[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < upper.size() && upper[i + 1] >= 0xDC00 && upper[i + 1] <= 0xDFFF) {
      folded.push_back(0x10000 + ((c - 0xD800) << 10) + (upper[i + 1] - 0xDC00));
      ++i;
    } else {
      folded.push_back(c);
    }
  }
}

// ---- reading files --------------------------------------------------------

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const RealPath& path) {
  Close();
  if (path.Utf8.empty()) return false;
  HANDLE h = CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Only a file on a disk is read: a pipe's read waits for its writer, and
  // a device is no file to compare. The type comes with the open file's
  // descriptor, which the reads need anyway.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return false;
  }
  handle_ = h;
  position_ = 0;
  return true;
}

bool ReadOnlyFile::Stamp(FileStamp& stamp) const { return IsOpen() && StampOf(handle_, stamp); }

bool ReadOnlyFile::StillIs(std::int64_t length, const FileStamp& stamp) const {
  FileStamp now;
  return Length() == length && Stamp(now) && now == stamp;
}

bool ReadOnlyFile::Usn(std::int64_t& usn) const { return IsOpen() && UsnOf(handle_, usn); }

bool ReadOnlyFile::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

std::int64_t ReadOnlyFile::Length() const {
  LARGE_INTEGER size;
  if (!IsOpen() || !GetFileSizeEx(handle_, &size)) return -1;
  return size.QuadPart;
}

namespace {
// The file index of an open handle, by the one query that gives nothing
// else (the system's file information call asks for the volume as well).
bool FileIndexOf(HANDLE h, std::uint64_t& index) {
  struct TStatus {
    union {
      LONG Status;
      void* Pointer;
    };
    ULONG_PTR Information;
  };
  using TQuery = LONG(WINAPI*)(HANDLE, TStatus*, void*, ULONG, int);
  static const auto query = reinterpret_cast<TQuery>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  constexpr int kFileInternalInformation = 6;
  if (query == nullptr) return false;
  TStatus status{};
  LARGE_INTEGER internal{};
  if (query(h, &status, &internal, sizeof internal, kFileInternalInformation) < 0) return false;
  index = static_cast<std::uint64_t>(internal.QuadPart);
  return true;
}
}  // namespace

bool ReadOnlyFile::IsFile(const FileIdentity& listed) const {
  if (!listed.Known()) return true;
  // The volume is the listed folder's: a path inside it opens a file there
  // (a link to elsewhere is no file of the folder's listing either way).
  std::uint64_t index = 0;
  if (!IsOpen() || !FileIndexOf(handle_, index) || index == 0) return true;
  return index == listed.Index;
}

bool ReadOnlyFile::StillAt(const RealPath&) const {
  // The file is open without leave to delete it, so no program of Windows
  // can rename it away or put another one in its place. Under Wine the
  // host's programs can: a file renamed over it leaves this one with no
  // name, which the open file tells (and both that and a rename move its
  // change time, which StillIs compares). Asked of the open file, not by
  // opening the path again: under Wine that would double what a file costs.
  FILE_STANDARD_INFO standard;
  if (!IsOpen() || !GetFileInformationByHandleEx(handle_, FileStandardInfo, &standard, sizeof standard))
    return false;
  return standard.NumberOfLinks > 0 && !standard.DeletePending;
}

bool ReadOnlyFile::Seek(std::int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  position_ = -1;
  if (!IsOpen() || !SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) return false;
  position_ = offset;
  return true;
}

bool ReadOnlyFile::ReadExact(void* buffer, std::size_t count) {
  position_ = -1;  // moved by what is read
  if (!IsOpen()) return false;
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    const DWORD want = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    DWORD got = 0;
    if (!ReadFile(handle_, out, want, &got, nullptr) || got == 0) return false;
    out += got;
    count -= got;
  }
  return true;
}

std::int64_t ReadOnlyFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) {
  if (!IsOpen() || offset < 0) return -1;
  // The file pointer is moved only where it is not already: a read with its
  // offset in an OVERLAPPED would cost, under Wine, one more request to its
  // server for each read (a completion to post), and a file's reads follow
  // each other.
  if (offset != position_ && !Seek(offset)) return -1;
  const DWORD want = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
  DWORD got = 0;
  if (!ReadFile(handle_, buffer, want, &got, nullptr)) {
    position_ = -1;
    return -1;
  }
  position_ += got;
  return got;
}

void ReadOnlyFile::Close() {
  if (IsOpen()) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

bool FileExists(const RealPath& path) {
  if (path.Utf8.empty() || IsPattern(path)) return false;
  const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace platform
