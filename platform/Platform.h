// The operating-system services that the engine, the result file and the
// console programs use: files, folders, names and times. Each header of
// platform/ is implemented in platform/win32 (the product) and
// platform/posix (the native build), or in platform/ itself where both
// builds share the code; the declarations under _WIN32 exist on Windows
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// What a name inside a folder can never hold: a NUL would cut a path short
// and a separator would lead into another folder (on Windows ':' into a
// stream of the file).
#ifdef _WIN32
inline constexpr std::string_view kNotInEntryNames("\0/\\:", 4);
#else
inline constexpr std::string_view kNotInEntryNames("\0/", 2);
#endif

// A moment in 100-nanosecond ticks since 1601-01-01 00:00 UTC (the Windows
// FILETIME scale), on both platforms.
using FileTime = std::int64_t;

// The moment now, on that scale.
FileTime CurrentTime();

// A file's times as exactly as its file system keeps them, in the system's
// own unit (Windows: 100-nanosecond ticks since 1601; Linux: nanoseconds
// since 1970): what tells whether a file is still as it was seen. Compared
// for equality only.
struct FileStamp {
  std::int64_t LastWrite = 0;
  // The status change (Windows: ChangeTime; Linux: ctime): every write, and
  // every change of the file's attributes, times or names, moves it to the
  // moment of the change, whatever the last write time is set back to. 0:
  // not known.
  std::int64_t Change = 0;
  bool Known() const { return Change != 0; }
  bool operator==(const FileStamp&) const = default;
};
// The moment now on FileStamp's scale, and that scale's ticks a second.
std::int64_t StampTime();
#ifdef _WIN32
inline constexpr std::int64_t kStampTicksPerSecond = 10'000'000;
#else
inline constexpr std::int64_t kStampTicksPerSecond = 1'000'000'000;
#endif

// The longest name the program's tables hold, in 8-bit characters.
inline constexpr std::size_t kMaxNameLength = 128;

// What identifies a file or folder: its volume and its index on the volume.
// Two paths that reach one file or folder (a hard link, a link or junction
// followed, another letter case) give equal identities. Index 0: not known
// (the system doesn't tell); an unknown identity equals nothing.
struct FileIdentity {
  std::uint64_t Volume = 0;
  std::uint64_t Index = 0;
  bool Known() const { return Index != 0; }
  bool operator==(const FileIdentity&) const = default;
};

// A path as the file system spells it: on Windows in UTF-8, every name its
// own whatever the code page holds (the tables' 8-bit paths reach such a
// name through its short form only, or not at all), on Linux the names'
// bytes. Every path the program gives the system is one: the functions of
// platform/ take it and reach the file at any length: on Windows each makes
// the system's wide path of it in one place, SystemPath, in the \\?\ form
// where a path is over the classic limit.
struct RealPath {
  std::string Utf8;
  bool operator==(const RealPath&) const = default;
};

// One entry of a directory listing.
struct DirEntry {
  // The entry's name as the program holds it: 8-bit (ANSI code page), at
  // most kMaxNameLength characters, and naming this entry and no other.
  // Where the entry's own name can't be held so (characters outside the
  // code page, too long, or a name that paths can't reach), its short 8.3
  // name stands in. Exact is false when neither will do: the name is then
  // only an approximation for messages, and the entry must not be used.
  std::string Name;
  bool Exact = true;
  // The entry's own name (UTF-8) where Name is not it: Name is then its
  // short name, or (Exact false) the name with "?" for the letters the code
  // page lacks, which names no file. "" where Name is the exact name.
  std::string RealName;
  bool IsDirectory = false;   // by the directory attribute alone
  FileTime LastWrite = 0;
  FileStamp Stamp;            // the exact last write and change times
  std::uint32_t SizeLow = 0;  // the low 32 bits of the size
  std::uint32_t SizeHigh = 0; // and the high 32 bits
  FileIdentity Identity;      // of the entry itself (a link: on Windows the link's, and its size
                              // and time too; GetFileFacts gives its target's)
  // A symbolic link or junction (on Windows any reparse point, on Linux a
  // symbolic link): the path through it reaches what it points at.
  bool IsLink = false;
  // A file whose content is not on the disk (a cloud file not downloaded,
  // an offline file): reading it would fetch it.
  bool IsPlaceholder = false;
  // How many names (hard links) the file has; 0 where the listing doesn't
  // tell (Windows).
  std::uint32_t NameCount = 0;
};

// For tests: the listings report the files (not folders) whose name this
// gives true for as placeholders. nullptr (the default): the system's word.
extern bool (*PlaceholderSeam)(std::string_view name);

// Lists one folder: its folders and regular files, hidden and system ones
// included, "." and ".." among them where the system gives them. What is
// neither (a pipe, a socket, a device, a link to one of them, a link that
// leads nowhere or to itself) is left out unopened wherever the system
// tells the kind without an open (on Linux the listing's type or a look at
// the entry; under Wine, which shows such entries as empty files, only an
// open of an empty file tells: it is opened without waiting and closed at
// once). An entry that can't be looked at (a link into a folder that can't
// be entered) comes with Exact false and no RealName, for the caller to
// name and leave out. A folder that can't be listed gives no entries; a
// listing that fails part-way ends there, and Whole() says so. Closed by
// Close() or the destructor.
class DirectoryListing {
 public:
  DirectoryListing() = default;
  ~DirectoryListing();
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  // folder: its path, ending in kPathSeparator. Returns false when the
  // folder can't be listed.
  bool Open(const RealPath& folder);
  // The identity of the folder being listed; false when it can't be had.
  bool Identity(FileIdentity& identity) const;
  // The next entry; false when there are no more (or the listing failed).
  bool Next(DirEntry& entry);
  // Whether the entries given are all the folder's: false, once Next has
  // given false, when the listing failed part-way or the folder can be read
  // but not entered (its entries can't be looked at). Asked before Close.
  bool Whole() const;
  // Whether the folder being listed is the root of a volume (a drive, or a
  // volume mounted in a folder); false when that can't be told.
  bool AtVolumeRoot() const;
  void Close();

 private:
#ifdef _WIN32
  bool OpenFolder(void* handle);  // takes the open folder's handle
#endif
  struct Impl;
  Impl* impl_ = nullptr;
};

// What the system holds now of the regular file at path (not a folder,
// pipe or device), a link followed (the walk takes a link for the file it
// leads to): its identity, its size, its last write time and its exact
// times.
struct FileFacts {
  FileIdentity Identity;
  std::uint64_t Size = 0;
  FileTime LastWrite = 0;
  FileStamp Stamp;
  // Asked for only (GetFileFacts with usn): the file's update sequence
  // number in its volume's change journal (Windows, where the volume keeps
  // one), which every change to the file moves; 0 where there is none.
  std::int64_t Usn = 0;
};
// false when there is no such file or its facts can't be had.
bool GetFileFacts(const RealPath& path, FileFacts& facts, bool usn = false);

// What a volume tells of its files, for knowing a file again in a later
// run: whether a file's index stays its own for as long as the file lives
// (NTFS and ReFS; natively ext2-4, XFS, Btrfs, tmpfs and the like), which
// FAT's, made of where its entry lies, and those of network file systems
// need not; and whether it keeps a change journal (Windows), with the
// journal's ID where the system tells it (0 where not).
struct VolumeFacts {
  bool LastingIds = false;
  bool Journal = false;
  std::uint64_t JournalId = 0;
};
// The facts of the volume that holds path (a file or a folder, a link
// followed); false when they can't be had.
bool GetVolumeFacts(const RealPath& path, VolumeFacts& facts);

// The identity of the folder at path, links followed, and its final path:
// the one that reaches it through no link, every name in full, ending in
// the separator. false when there is no such folder or its facts can't be
// had.
bool GetFolderFacts(const RealPath& path, FileIdentity& identity, RealPath& finalPath);

// Where a volume can be mounted in a folder only as a link (Windows, where
// a mount point is a reparse point), a folder reached through no link lies
// on its parent's volume: only the roots of a scan and the folders reached
// through a link can be the root of a volume.
#ifdef _WIN32
inline constexpr bool kMountPointsAreLinks = true;
#else
inline constexpr bool kMountPointsAreLinks = false;
#endif

// The running system's own folders, each ending in the separator: on
// Windows its Windows folder, Program Files (each of them) and ProgramData;
// on Linux the kernel's and the running system's /proc, /sys, /dev and
// /run.
std::vector<RealPath> SystemFolders();

// A name's characters as the system compares names ignoring letter case,
// one code point each, so that names equal ignoring case have equal
// foldings: on Windows each character's upper case as the file system
// compares names, on Linux its lower case (a byte that is no part of valid
// UTF-8 stands for itself, as U+DC80…U+DCFF). name is UTF-8, or with ansi
// the tables' 8-bit form.
void FoldName(std::string_view name, bool ansi, std::u32string& folded);

// A name or path as the tables hold it (the ANSI code page on Windows, the
// file system's bytes elsewhere) in UTF-8, as a RealPath spells it; "" for
// text that is no valid text of the code page.
std::string AnsiToUtf8(std::string_view ansi);

// A key for a path such that two paths that name the same file as the file
// system compares names (ignoring letter case on Windows, byte for byte on
// Linux) have equal keys.
std::string PathKey(std::string_view path);
// The same key for a path or name given as a real path spells it (UTF-8
// on Windows): equal to PathKey's for the same text.
std::string RealPathKey(std::string_view path);

#ifdef _WIN32
// The program's one conversion to the ANSI code page. text exactly (no
// character replaced by a similar or a default one): true. false when it
// can't be, and ansi then holds the text with each character the code page
// lacks as "?", a character no name on Windows holds: for messages, never a
// path that could reach a file.
bool ToAnsiExact(std::wstring_view text, std::string& ansi);

// 8-bit text of the ANSI code page as the wide text it stands for; false
// (and wide empty) when it is no valid text of the code page.
bool FromAnsi(std::string_view ansi, std::wstring& wide);

// UTF-16 to UTF-8 and back; a lone surrogate becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view utf8);

// For tests: listings give no short names, as on a volume that makes none
// (new data volumes of Windows 10 and 11 by default).
void SetShortNamesIgnored(bool ignored);

#endif

// An existing folder's path as the tables can hold a root: 8-bit (on
// Windows in the ANSI code page exactly) and, without a final separator, at
// most kMaxNameLength characters. The path as given where it fits;
// otherwise, on Windows, with the short 8.3 names of the names the code page
// lacks, or of every name, where that fits; "" when nothing fits or there is
// no such folder.
std::string StorableFolderPath(const RealPath& path);

// path with every name as its folder spells it in full: on Windows each
// short 8.3 name replaced by the name it stands for (a path too long for
// the classic limit included); the path as given where it names nothing
// there is. On Linux a name has no other form: the path as given.
RealPath LongPath(const RealPath& path);

// The MS-DOS date (high 16 bits) and time (low 16 bits) of a moment, in
// local time with the time zone offset in force now. A moment outside what
// the format holds is clamped to 1980-01-01 00:00:00 or 2107-12-31 23:59:58.
std::int32_t ToLocalDosDateTime(FileTime time);

// Compares two 8-bit names ignoring case, in the user's locale: below,
// equal to or above 0.
int CompareTextIgnoreCase(std::string_view a, std::string_view b);

// A key for a name such that comparing two keys byte by byte (as unsigned
// chars) orders and equates them exactly as CompareTextIgnoreCase does.
std::string IgnoreCaseKey(std::string_view name);
// The same key, appended to key (no allocation of its own).
void AppendIgnoreCaseKey(std::string_view name, std::string& key);
// The same key for a text given in UTF-8 (an entry's own name): a name
// the code page spells gets the key of its 8-bit form.
void AppendIgnoreCaseKeyUtf8(std::string_view utf8, std::string& key);

// A file opened for reading only, while other programs may still read and
// write it. Closed by Close() or the destructor.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Opens a file on a disk; anything else (a pipe, a device) is closed at
  // once and refused, and no open waits for another program.
  bool Open(const RealPath& path);
  bool IsOpen() const;
  // The file's length in bytes as it was opened, or -1 when it can't be had.
  std::int64_t Length() const;
  // Whether the open file is the one that a listing gave listed as its
  // identity (true when either identity is not known): false when the path
  // has come to name another file since.
  bool IsFile(const FileIdentity& listed) const;
  // The open file's exact times: on Linux as the open found them, on
  // Windows asked of the open file. false when they can't be had.
  bool Stamp(FileStamp& stamp) const;
  // Whether the open file still has this length and these times, asked of
  // the system now (of the open file, not of its path).
  bool StillIs(std::int64_t length, const FileStamp& stamp) const;
  // Whether path still names the open file, asked of the system now: false
  // when the file has been renamed away or another one put in its place
  // since it was opened (true when the system tells no identity). On
  // Windows, where the open file can't be renamed or deleted, asked of the
  // open file: whether it still has a name.
  bool StillAt(const RealPath& path) const;
  // The open file's update sequence number in its volume's change journal
  // (Windows, where the volume keeps one): every change to the file moves
  // it. false where there is none.
  bool Usn(std::int64_t& usn) const;
  bool Seek(std::int64_t offset);
  // Reads exactly count bytes; false on an error or a short read.
  bool ReadExact(void* buffer, std::size_t count);
  // Reads up to count bytes from offset with one read of the system (the
  // file position is left anywhere): the bytes read, 0 at or past the end,
  // -1 on an error. A regular file's read comes back short at its end, and
  // may, rarely, elsewhere (a network file system): ask again for the rest.
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t count);
  void Close();

 private:
#ifdef _WIN32
  void* handle_ = reinterpret_cast<void*>(-1);
  std::int64_t position_ = 0;  // where the file pointer is, as far as ReadAt knows (-1: not known)
#else
  int fd_ = -1;
  std::int64_t length_ = -1;  // from the fstat that Open makes anyway
  FileStamp stamp_;           // the same
  FileIdentity identity_;
#endif
};

// True only when a file (not a folder) exists at path, a link followed.
// Never expands wildcards: on Windows, where no name holds "?" or "*", a
// path holding one names no file and is not looked up; on Linux such a
// name is a name like any other.
bool FileExists(const RealPath& path);

#ifdef _WIN32
// The wide path that the system's calls get for a path of ours, made here
// alone: the path as it is where it is short enough and every name in it
// reads as itself; otherwise, for a fully qualified path, its \\?\ form,
// which the system takes at any length and name by name as written.
std::wstring SystemPath(const RealPath& path);

// The path the shell's commands (open, delete into the Recycle Bin) take
// for an existing file or folder at path: the path itself where it is
// shorter than the shell's limit of 260 characters, else its short form
// where that is; "" where neither is (the shell can't be handed it).
std::wstring ShellPath(const RealPath& path);
// The shell's limit, in characters with the final NUL.
inline constexpr std::size_t kShellPathLimit = 260;
#endif

}  // namespace platform
