#include "resultfile/ResultFile.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>

#include "platform/FileIo.h"
#include "platform/PathRules.h"
#include "platform/Platform.h"
#include "platform/Utf8.h"

// The records are written and read as they lie in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

using Status = TResultFileStatus;

// ---- reading ---------------------------------------------------------------

// Where a load reads from: a file or bytes in memory.
class IResultSource {
 public:
  virtual ~IResultSource() = default;
  virtual int Length(std::int64_t& length) = 0;
  virtual int ReadExact(void* buffer, std::size_t count) = 0;
};

class FileSource : public IResultSource {
 public:
  explicit FileSource(platform::IoFile& file) : file_(file) {}
  int Length(std::int64_t& length) override { return file_.Length(length); }
  int ReadExact(void* buffer, std::size_t count) override {
    return file_.ReadExact(buffer, count);
  }

 private:
  platform::IoFile& file_;
};

class MemorySource : public IResultSource {
 public:
  MemorySource(const void* data, std::size_t size)
      : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
  int Length(std::int64_t& length) override {
    length = static_cast<std::int64_t>(size_);
    return 0;
  }
  int ReadExact(void* buffer, std::size_t count) override {
    if (count > size_ - at_) return platform::kIoReadBeyondEnd;
    if (count > 0) std::memcpy(buffer, data_ + at_, count);
    at_ += count;
    return 0;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The bytes of a record that mean nothing in a file.
void ClearFreeBytes(TFolderEntry& f) { std::memset(f.Filler, 0, sizeof f.Filler); }
void ClearFreeBytes(TFileEntry& f) { f.Facts = TFactsRef{}; }

bool NameFits(const TNameField& name) { return name.Length <= TNameField::kMaxLength; }

// A root may be any path (it is the listed folder); any other folder's and
// every file's name must be one the file system lists inside a folder, so
// that a loaded file can't make the result window open or delete a file
// other than the one its row names.
// An empty name would make the path its folder's (an empty root: the
// current drive's root).
bool RootNameIsSound(const TNameField& name) {
  return NameFits(name) && name.Length > 0 && name.View().find('\0') == std::string_view::npos;
}
bool EntryNameIsSound(const TNameField& name) {
  if (!NameFits(name)) return false;
  const std::string_view v = name.View();
  return !v.empty() && v != "." && v != ".." &&
         v.find_first_of(platform::kNotInEntryNames) == std::string_view::npos;
}

// Whether the tables may be used as the scan's tables: every index names an
// existing folder, every chain of parents ends at 0, every name fits and
// names one entry of its folder, and no folder's path is longer than any
// path can be (a chain of folders deeper than that would only make every
// command on its files slow).
bool TablesAreSound(const TResultTables& t) {
  const auto nf = static_cast<std::int64_t>(t.Folders.size());
  std::vector<std::uint32_t> pathLength(t.Folders.size(), 0);  // BuildFolderPath's
  for (std::int64_t i = 1; i < nf; ++i) {
    const TFolderEntry& f = t.Folders[static_cast<std::size_t>(i)];
    if (f.ParentIndex < 0 || f.ParentIndex >= i) return false;
    if (!(f.ParentIndex == 0 ? RootNameIsSound(f.Name) : EntryNameIsSound(f.Name))) return false;
    const std::uint32_t length =
        pathLength[static_cast<std::size_t>(f.ParentIndex)] + f.Name.Length + 1u;
    if (length > platform::kMaxPathLength) return false;
    pathLength[static_cast<std::size_t>(i)] = length;
  }
  return std::all_of(t.Files.begin(), t.Files.end(), [nf](const TFileEntry& f) {
    return f.FolderIndex >= 1 && f.FolderIndex < nf && EntryNameIsSound(f.Name);
  });
}

// Reads a count and checks that its records fit in the bytes left (less
// `after` bytes that must follow them); a negative count can't fit.
int ReadCount(IResultSource& in, std::int64_t& left, std::size_t recordSize, std::size_t after,
              std::int32_t& count) {
  if (left < 4) return platform::kIoReadBeyondEnd;
  if (const int e = in.ReadExact(&count, 4)) return e;
  left -= 4;
  if (count < 0) return platform::kIoReadBeyondEnd;
  const std::int64_t need = static_cast<std::int64_t>(count) * static_cast<std::int64_t>(recordSize) +
                            static_cast<std::int64_t>(after);
  if (need > left) return platform::kIoReadBeyondEnd;
  left -= static_cast<std::int64_t>(count) * static_cast<std::int64_t>(recordSize);
  return 0;
}

std::uint32_t Checksum(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 16777619u;
  return h;
}

// Whether text is UTF-8 that a folder may hold as one of its entries' names
// or, for a root, a whole path (without its final separator) that the
// shell takes as one folder.
bool IsOwnName(std::string_view text, bool root) {
  if (text.empty() || text == "." || text == ".." || !platform::IsUtf8(text)) return false;
  if (root && !platform::IsShellPath(std::string(text) + platform::kPathSeparator)) return false;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || (!root && (c == '/' || c == '\\' || c == ':'))) return false;
  }
  return true;
}

// The blocks after the last record, each its magic, the length of what
// follows its header, and its checksum: the bytes of each whole one, by
// magic, as far as they follow each other up to the file's end.
std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> Blocks(const std::vector<std::uint8_t>& rest) {
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> blocks;
  std::size_t at = 0;
  while (rest.size() - at >= kOwnNamesHeaderSize) {
    std::uint32_t head[3];
    std::memcpy(head, rest.data() + at, sizeof head);
    at += kOwnNamesHeaderSize;
    if (head[1] > rest.size() - at) break;
    const std::uint8_t* body = rest.data() + at;
    at += head[1];
    if (Checksum(body, head[1]) != head[2]) break;
    blocks.emplace_back(head[0], std::vector<std::uint8_t>(body, body + head[1]));
  }
  if (at != rest.size()) blocks.clear();  // not blocks of ours
  return blocks;
}

// Reads a block's bytes in order, each read false once they run out.
class TBlockReader {
 public:
  explicit TBlockReader(const std::vector<std::uint8_t>& block)
      : p_(block.data()), end_(block.data() + block.size()) {}
  bool Take(void* to, std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) < n) return false;
    std::memcpy(to, p_, n);
    p_ += n;
    return true;
  }
  bool Text(std::size_t n, std::string& text) {
    if (static_cast<std::size_t>(end_ - p_) < n) return false;
    text.assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return true;
  }
  bool AtEnd() const { return p_ == end_; }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* const end_;
};

// The own names from their block's bytes; empty names where they are not
// whole or not for these tables.
TOwnNames ReadOwnNames(const std::vector<std::uint8_t>& block, const TResultTables& t) {
  TOwnNames names;
  TBlockReader in(block);
  std::uint32_t count = 0;
  if (!in.Take(&count, 4)) return names;
  TOwnNames got;
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint8_t table = 0;
    std::uint32_t index = 0;
    std::uint16_t length = 0;
    std::string text;
    if (!in.Take(&table, 1) || !in.Take(&index, 4) || !in.Take(&length, 2) || !in.Text(length, text))
      return names;
    auto& list = table == 0 ? got.Folders : got.Files;
    const bool exists = table == 0 ? index > 0 && index < t.Folders.size()
                      : table == 1 ? index < t.Files.size()
                                   : false;
    if (!exists || (!list.empty() && list.back().first >= index)) return names;
    if (!IsOwnName(text, table == 0 && t.Folders[index].ParentIndex == 0)) return names;
    list.emplace_back(index, std::move(text));
  }
  if (!in.AtEnd()) return names;
  return got;
}

// The filters from their block's bytes; none where they are not whole or
// not sound.
TScanFilters ReadFilters(const std::vector<std::uint8_t>& block) {
  TBlockReader in(block);
  std::uint32_t count = 0;
  if (!in.Take(&count, 4)) return {};
  TFilterValues values;
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint16_t nameLength = 0;
    std::uint32_t valueLength = 0;
    std::string name, value;
    if (!in.Take(&nameLength, 2) || !in.Text(nameLength, name) || !in.Take(&valueLength, 4) ||
        !in.Text(valueLength, value) || !platform::IsUtf8(name) || !platform::IsUtf8(value))
      return {};
    values.emplace_back(std::move(name), std::move(value));
  }
  TScanFilters filters;
  if (!in.AtEnd() || !FiltersFromValues(values, filters)) return {};
  return filters;
}

Status ReadResult(IResultSource& in, TResultTables& out) {
  std::int64_t left = 0;
  if (const int e = in.Length(left)) return Status::Io(e);
  std::int32_t magic = 0;
  if (left < 4) return Status::Io(platform::kIoReadBeyondEnd);
  if (const int e = in.ReadExact(&magic, 4)) return Status::Io(e);
  left -= 4;
  if (magic != ResultFileMagic) return Status::WrongType();

  TResultTables t;
  if (left < 3) return Status::Io(platform::kIoReadBeyondEnd);
  if (const int e = in.ReadExact(&t.Criteria, 3)) return Status::Io(e);
  left -= 3;

  std::int32_t nf = 0;
  if (const int e = ReadCount(in, left, kFolderRecordSize, 4, nf)) return Status::Io(e);
  t.Folders.resize(static_cast<std::size_t>(nf));
  if (const int e = in.ReadExact(t.Folders.data(), t.Folders.size() * kFolderRecordSize))
    return Status::Io(e);

  std::int32_t nn = 0;
  if (const int e = ReadCount(in, left, kFileRecordSize, 0, nn)) return Status::Io(e);
  t.Files.resize(static_cast<std::size_t>(nn));
  if (const int e = in.ReadExact(t.Files.data(), t.Files.size() * kFileRecordSize))
    return Status::Io(e);

  if (!TablesAreSound(t)) return Status::WrongType();
  // What follows the records: the block of own names, or anything else
  // that a reader of the records does not look at. Read only when it can
  // be a whole block of a bounded size.
  if (left >= static_cast<std::int64_t>(kOwnNamesHeaderSize) && left <= (std::int64_t{1} << 28)) {
    std::vector<std::uint8_t> rest(static_cast<std::size_t>(left));
    if (in.ReadExact(rest.data(), rest.size()) == 0) {
      for (const auto& [magic, block] : Blocks(rest)) {
        if (magic == kOwnNamesMagic) t.Names = ReadOwnNames(block, t);
        if (magic == kFiltersMagic) t.Filters = ReadFilters(block);
      }
    }
  }
  if (!t.Folders.empty()) t.Folders[0] = TFolderEntry{};  // the placeholder means nothing
  // A file's free bytes name no identity of this run.
  for (TFileEntry& f : t.Files) ClearFreeBytes(f);
  out = std::move(t);
  return {};
}

// ---- writing ---------------------------------------------------------------

// Collects the file's bytes and writes them in large pieces.
class RecordWriter {
 public:
  explicit RecordWriter(platform::IoFile& file) : file_(file) { buffer_.reserve(kSize); }

  void Put(const void* bytes, std::size_t count) {
    if (error_ != 0) return;
    if (buffer_.size() + count > kSize) Flush();
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    buffer_.insert(buffer_.end(), p, p + count);
  }
  // A record with its filler and the unused characters of its name zeroed.
  template <typename Record>
  void PutRecord(Record record) {
    const std::uint8_t used = std::min<std::uint8_t>(record.Name.Length, TNameField::kMaxLength);
    std::memset(record.Name.Chars + used, 0, TNameField::kMaxLength - used);
    ClearFreeBytes(record);
    Put(&record, sizeof record);
  }
  int Finish() {
    Flush();
    return error_;
  }

 private:
  static constexpr std::size_t kSize = 1 << 20;
  void Flush() {
    if (error_ == 0 && !buffer_.empty()) error_ = file_.WriteExact(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

  platform::IoFile& file_;
  std::vector<std::uint8_t> buffer_;
  int error_ = 0;
};

// A block's header, for its bytes after the header.
void SealBlock(std::vector<std::uint8_t>& block, std::uint32_t magic) {
  const std::uint32_t head[3] = {magic, static_cast<std::uint32_t>(block.size() - kOwnNamesHeaderSize),
                                 Checksum(block.data() + kOwnNamesHeaderSize, block.size() - kOwnNamesHeaderSize)};
  std::memcpy(block.data(), head, sizeof head);
}

// Appends n bytes to a block.
void PutBytes(std::vector<std::uint8_t>& block, const void* bytes, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(bytes);
  block.insert(block.end(), b, b + n);
}

std::vector<std::uint8_t> FiltersBlock(const TScanFilters& filters) {
  std::vector<std::uint8_t> block(kOwnNamesHeaderSize);
  const TFilterValues values = FilterValues(filters);
  const auto count = static_cast<std::uint32_t>(values.size());
  PutBytes(block, &count, 4);
  for (const auto& [name, value] : values) {
    const auto nameLength = static_cast<std::uint16_t>(name.size());
    const auto valueLength = static_cast<std::uint32_t>(value.size());
    PutBytes(block, &nameLength, 2);
    PutBytes(block, name.data(), name.size());
    PutBytes(block, &valueLength, 4);
    PutBytes(block, value.data(), value.size());
  }
  SealBlock(block, kFiltersMagic);
  return block;
}

std::vector<std::uint8_t> OwnNamesBlock(const TOwnNames& names) {
  std::vector<std::uint8_t> block(kOwnNamesHeaderSize);
  auto put = [&block](const void* bytes, std::size_t n) { PutBytes(block, bytes, n); };
  std::uint32_t count = 0;
  const std::size_t countAt = block.size();
  put(&count, 4);
  for (const std::uint8_t table : {std::uint8_t{0}, std::uint8_t{1}}) {
    for (const auto& [index, text] : table == 0 ? names.Folders : names.Files) {
      if (text.size() > 0xFFFF) continue;  // no name is that long
      const auto length = static_cast<std::uint16_t>(text.size());
      put(&table, 1);
      put(&index, 4);
      put(&length, 2);
      put(text.data(), text.size());
      ++count;
    }
  }
  std::memcpy(block.data() + countAt, &count, 4);
  SealBlock(block, kOwnNamesMagic);
  return block;
}

int WriteRecords(platform::IoFile& file, const TMatchCriteria& criteria,
                 const std::vector<TFolderEntry>& folders, const std::vector<TFileEntry>& files,
                 const TOwnNames& names, const TScanFilters& filters) {
  RecordWriter w(file);
  w.Put(&ResultFileMagic, 4);
  w.Put(&criteria, 3);
  const auto nf = static_cast<std::int32_t>(folders.size());
  w.Put(&nf, 4);
  for (const TFolderEntry& f : folders) w.PutRecord(f);
  const auto nn = static_cast<std::int32_t>(files.size());
  w.Put(&nn, 4);
  for (const TFileEntry& f : files) w.PutRecord(f);
  if (!names.empty()) {
    const std::vector<std::uint8_t> block = OwnNamesBlock(names);
    w.Put(block.data(), block.size());
  }
  if (filters.Any()) {
    const std::vector<std::uint8_t> block = FiltersBlock(filters);
    w.Put(block.data(), block.size());
  }
  return w.Finish();
}

// Makes a new, empty temporary file in folder.
int CreateTemporary(const platform::RealPath& folder, platform::IoFile& file, platform::RealPath& path) {
  static std::atomic<std::uint32_t> counter{0};
  static const char kHex[] = "0123456789abcdef";
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto ticks =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto stamp = static_cast<std::uint32_t>(ticks * 2654435761u + counter++);
    std::string name = "~svk";
    for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(stamp >> shift) & 15];
    path.Utf8 = folder.Utf8 + name + ".tmp";
    error = file.CreateNew(path);
    // Once made, and never before (the name could be another's file): a
    // Ctrl+C that ends the console program at once removes it.
    if (error == 0) platform::SetTemporaryInWriting(path);
    if (error != platform::kIoFileExists) return error;
  }
  return error;
}

}  // namespace

std::string IoErrorText(int code) {
  switch (code) {
    case platform::kIoFileNotFound:
      return "File not found.";
    case platform::kIoInvalidFilename:
      return "Invalid filename.";
    case platform::kIoTooManyOpenFiles:
      return "Too many open files.";
    case platform::kIoAccessDenied:
      return "File access denied.";
    case platform::kIoReadBeyondEnd:
      return "Read beyond end of file.";
    case platform::kIoDiskFull:
      return "Disk full.";
    default:
      return "I/O error " + std::to_string(code) + ".";
  }
}

std::string TResultFileStatus::Text() const {
  switch (Kind) {
    case TKind::Ok:
      return {};
    case TKind::IoError:
      return IoErrorText(Code);
    case TKind::WrongType:
      return std::string(kWrongFileType);
  }
  return {};
}

TResultFileStatus WriteResultFile(const platform::RealPath& path, const TMatchCriteria& criteria,
                                  const std::vector<TFolderEntry>& folders,
                                  const std::vector<TFileEntry>& files,
                                  const TOwnNames& names, const TScanFilters& filters) {
  platform::IoFile file;
  platform::RealPath temporary;
  if (const int e = CreateTemporary(platform::FolderOf(path), file, temporary)) return Status::Io(e);
  int error = WriteRecords(file, criteria, folders, files, names, filters);
  const int closed = file.Close();
  if (error == 0) error = closed;
  if (error == 0) error = platform::ReplaceWith(temporary, path);
  platform::SetTemporaryInWriting({});
  if (error != 0) {
    platform::RemoveFile(temporary);
    return Status::Io(error);
  }
  return {};
}

TResultFileStatus CheckResultFileWritable(const platform::RealPath& path) {
  {
    platform::IoFile file;
    platform::RealPath temporary;
    if (const int e = CreateTemporary(platform::FolderOf(path), file, temporary)) return Status::Io(e);
    file.Close();
    platform::RemoveFile(temporary);
    platform::SetTemporaryInWriting({});
  }
  platform::IoFile existing;
  const int e = existing.OpenReadWrite(path);
  return e == 0 || e == platform::kIoFileNotFound ? Status{} : Status::Io(e);
}

TResultFileStatus ReadResultFile(const platform::RealPath& path, TResultTables& out) {
  platform::IoFile file;
  if (const int e = file.OpenReadWrite(path)) return Status::Io(e);
  TResultTables t;
  FileSource source(file);
  Status status = ReadResult(source, t);
  const int closed = file.Close();
  if (status.Ok() && closed != 0) status = Status::Io(closed);
  if (status.Ok()) out = std::move(t);
  return status;
}

TResultFileStatus ReadResultBytes(const void* data, std::size_t size, TResultTables& out) {
  MemorySource source(data, size);
  return ReadResult(source, out);
}

TResultFileStatus SaveResultFile(const platform::RealPath& path) {
  if (FileTable.empty()) return {};
  return WriteResultFile(path, MatchCriteria, FolderTable, FileTable, EntryFacts.OwnNames(), ResultFilters);
}

TResultFileStatus LoadResultFile(const platform::RealPath& path) {
  TResultTables t;
  const Status status = ReadResultFile(path, t);
  if (!status.Ok()) return status;
  MatchCriteria = t.Criteria;
  FolderTable = std::move(t.Folders);
  FileTable = std::move(t.Files);
  EntryFacts.Adopt(std::move(t.Names));
  ResultFilters = std::move(t.Filters);
  return status;
}
