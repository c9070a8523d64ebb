// File input and output for result files, where every failure is an
// input/output error code: 0 for success, otherwise one of the codes below
// or, for any other failure, the system's own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

class ResultIoFile {
 public:
  ResultIoFile() = default;
  ~ResultIoFile();  // closes an open file, ignoring any failure
  ResultIoFile(const ResultIoFile&) = delete;
  ResultIoFile& operator=(const ResultIoFile&) = delete;

  // Creates a new file for writing; fails with kIoFileExists when one
  // exists at path.
  int CreateNew(const std::string& path);
  // Opens an existing file for reading and writing while other programs may
  // still read and write it.
  int OpenReadWrite(const std::string& path);

  bool IsOpen() const;
  // The file's current length in bytes.
  int Length(std::int64_t& length) const;
  // Reads exactly count bytes; kIoReadBeyondEnd when the file ends first.
  int ReadExact(void* buffer, std::size_t count);
  int WriteExact(const void* buffer, std::size_t count);
  // Closes the file, after writing to the disk what the system still holds
  // of a file written to; the file is closed even when this fails.
  int Close();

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
int ReplaceWith(const std::string& from, const std::string& to);

// Removes a file.
int RemoveFile(const std::string& path);

#ifndef _WIN32
// The code of a system error number: ENOENT, EACCES and the like as the
// codes above; an I/O error (EIO) and a network's failure as the Windows
// codes of the same failures (1117, 59); any other number as it is.
int IoCodeOfErrno(int error);
#endif

}  // namespace platform
