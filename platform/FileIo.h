// Input and output of whole files (created, or opened, then read or written
// through and closed within one command), where every failure is an
// input/output error code: 0 for success, otherwise one of the codes below
// or, for any other failure, the system's own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace platform {

inline constexpr int kIoFileNotFound = 2;
inline constexpr int kIoInvalidFilename = 3;  // also a folder that does not exist
inline constexpr int kIoTooManyOpenFiles = 4;
inline constexpr int kIoAccessDenied = 5;
inline constexpr int kIoReadBeyondEnd = 100;  // a read that found fewer bytes than asked
inline constexpr int kIoDiskFull = 101;
// The system's own code for "a file exists there already".
#ifdef _WIN32
inline constexpr int kIoFileExists = 80;  // ERROR_FILE_EXISTS
#else
inline constexpr int kIoFileExists = 17;  // EEXIST
#endif

class IoFile {
 public:
  IoFile() = default;
  ~IoFile();  // closes an open file, ignoring any failure
  IoFile(const IoFile&) = delete;
  IoFile& operator=(const IoFile&) = delete;

  // Creates a new file for writing; fails with kIoFileExists when one
  // exists at path.
  int CreateNew(const RealPath& path);
  // Opens an existing file for reading and writing while other programs may
  // still read and write it.
  int OpenReadWrite(const RealPath& path);

  bool IsOpen() const;
  // The file's current length in bytes.
  int Length(std::int64_t& length) const;
  // Reads exactly count bytes; kIoReadBeyondEnd when the file ends first.
  int ReadExact(void* buffer, std::size_t count);
  int WriteExact(const void* buffer, std::size_t count);
  // Closes the file, after writing to the disk what the system still holds
  // of a file written to (unless flush is false: a file that may be lost
  // whole); the file is closed even when this fails.
  int Close(bool flush = true);

 private:
  bool written_ = false;
#ifdef _WIN32
  void* handle_ = reinterpret_cast<void*>(-1);
#else
  int fd_ = -1;
#endif
};

// Puts the file from in place of to in one step, replacing an existing
// file; both in the same folder. A target that can't be written to (read
// only, a folder) is refused with kIoAccessDenied and left as it is.
int ReplaceWith(const RealPath& from, const RealPath& to);

// Removes a file.
int RemoveFile(const RealPath& path);

// The temporary files being written now ("" for none), one of each kind at
// a time: what the console's Ctrl+C removes where it ends the program at
// once (while it is written, a file that other programs may delete). A
// result file's is written on the program's own thread, the content
// cache's on a writer of its own, which may still run as the result is
// written.
enum class TTemporaryKind { kResult, kCache };
void SetTemporaryInWriting(const RealPath& path, TTemporaryKind kind = TTemporaryKind::kResult);
// Removes them, if any: for the stop handler (on Linux safe in a signal
// handler).
void RemoveTemporaryInWriting();

// Reads the whole file at path into bytes; a file longer than most bytes
// fails with kIoReadBeyondEnd. Other programs may read, write, rename and
// delete the file meanwhile (one put in its place by a rename leaves this
// read with the file it began).
int ReadWholeFile(const RealPath& path, std::string& bytes, std::size_t most);

// Makes the folder at path (with or without its final separator) and every
// folder above it that is missing; 0 when it is there.
int MakeFolders(const RealPath& path);

// The folder of the program's caches, ending in the separator: on Windows
// %LOCALAPPDATA%\Sverkol\, natively $XDG_CACHE_HOME/sverkol/ (where that is
// a full path), else ~/.cache/sverkol/; "" where neither is known. Not made
// here.
RealPath CacheFolder();

// The folder part of path, its final separator included ("" for none): where
// a temporary file goes that ReplaceWith is to put in the place of path.
inline RealPath FolderOf(const RealPath& path) {
#ifdef _WIN32
  const std::size_t end = path.Utf8.find_last_of("\\/:");
#else
  const std::size_t end = path.Utf8.find_last_of('/');
#endif
  return {end == std::string::npos ? std::string() : path.Utf8.substr(0, end + 1)};
}

#ifndef _WIN32
// The code of a system error number: ENOENT, EACCES and the like as the
// codes above; an I/O error (EIO) and a network's failure as the Windows
// codes of the same failures (1117, 59); any other number as it is.
int IoCodeOfErrno(int error);
#endif

}  // namespace platform
