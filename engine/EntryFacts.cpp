#include "engine/EntryFacts.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "engine/Shared.h"
#include "platform/Pages.h"

TEntryFacts EntryFacts;

static_assert(std::is_trivially_copyable_v<TFileFacts> && std::is_trivially_destructible_v<TFileFacts>,
              "slots are copied as bytes and their pages freed whole");

TEntryFacts::~TEntryFacts() { FreePages(pages_); }

std::uint32_t TEntryFacts::RefOf(const TFileEntry& row) {
  const std::uint8_t* b = row.Facts.bytes_;
  return b[0] | static_cast<std::uint32_t>(b[1]) << 8 | static_cast<std::uint32_t>(b[2]) << 16;
}

void TEntryFacts::SetRef(TFileEntry& row, std::uint32_t ref) {
  if (ref > kMostRefs) ref = 0;
  row.Facts.bytes_[0] = static_cast<std::uint8_t>(ref);
  row.Facts.bytes_[1] = static_cast<std::uint8_t>(ref >> 8);
  row.Facts.bytes_[2] = static_cast<std::uint8_t>(ref >> 16);
}

const TEntryFacts::TSlot* TEntryFacts::SlotOf(const TFileEntry& row) const {
  const std::uint32_t ref = RefOf(row);
  return ref == 0 || ref > count_ ? nullptr : &At(ref - 1);
}

void TEntryFacts::FreePages(std::vector<TPage*>& pages) {
  for (TPage* page : pages) platform::FreePages(page, sizeof(TPage));
  std::vector<TPage*>().swap(pages);
}

std::uint32_t TEntryFacts::AddSlot(const TSlot& slot) {
  if (count_ >= kMostRefs) return 0;
  if (count_ % kPerPage == 0 && count_ / kPerPage == pages_.size()) {
    void* page = platform::AllocatePages(sizeof(TPage));
    if (page == nullptr) throw std::bad_alloc();
    pages_.push_back(static_cast<TPage*>(page));
  }
  At(count_) = slot;
  if (slot.Placeholder) ++placeholders_;
  return ++count_;
}

void TEntryFacts::Clear() {
  FreePages(pages_);
  count_ = 0;
  placeholders_ = 0;
  ForEachSparse([](auto& table) { std::remove_reference_t<decltype(table)>().swap(table); });
  std::unordered_map<std::int32_t, std::string>().swap(folderOwnNames_);
  firstLinkedFolder_ = std::numeric_limits<std::int32_t>::max();
}

bool TEntryFacts::Append(TFileEntry& row, const TFileFacts& facts) {
  const std::uint32_t ref = AddSlot({facts, true});
  SetRef(row, ref);
  return ref != 0;
}

void TEntryFacts::SetOwnName(const TFileEntry& row, std::string name) {
  if (SlotOf(row) != nullptr) ownNames_[RefOf(row)] = std::move(name);
}

void TEntryFacts::SetFolderOwnName(std::int32_t folder, std::string name) {
  folderOwnNames_[folder] = std::move(name);
}

namespace {
// A table of numbers on pages of its own, zero at first, given back whole:
// a transient table of the heap's would raise the heap's threshold for
// blocks of their own, and the next large block (the console's output)
// would stay with the process.
class TPageNumbers {
 public:
  explicit TPageNumbers(std::size_t count)
      : bytes_(std::max<std::size_t>(count, 1) * sizeof(std::uint32_t)),
        numbers_(static_cast<std::uint32_t*>(platform::AllocatePages(bytes_))) {
    if (numbers_ == nullptr) throw std::bad_alloc();
  }
  ~TPageNumbers() { platform::FreePages(numbers_, bytes_); }
  TPageNumbers(const TPageNumbers&) = delete;
  TPageNumbers& operator=(const TPageNumbers&) = delete;
  std::uint32_t& operator[](std::size_t i) { return numbers_[i]; }

 private:
  std::size_t bytes_;
  std::uint32_t* numbers_;
};
}  // namespace

void TEntryFacts::Renumber() {
  if (count_ == 0) {
    for (TFileEntry& row : FileTable) SetRef(row, 0);
    return;
  }
  // Each old slot's new index + 1 (0: none), in the order of the rows that
  // hold it (the first row that holds one: a record copied beside its
  // original gets none). What can run out of memory comes first, so that a
  // failure leaves everything as it was.
  TPageNumbers placeOf(count_);
  std::uint32_t kept = 0;
  for (const TFileEntry& row : FileTable) {
    const std::uint32_t ref = RefOf(row);
    if (ref != 0 && ref <= count_ && placeOf[ref - 1] == 0) placeOf[ref - 1] = ++kept;
  }
  // Without a placeholder (the count says so) no slot need be looked at.
  std::uint32_t placeholders = 0;
  if (placeholders_ != 0)
    for (std::uint32_t s = 0; s < count_; ++s)
      if (placeOf[s] != 0 && At(s).Placeholder) ++placeholders;
  ForEachSparse([&](auto& table) {
    std::remove_reference_t<decltype(table)> renewed;
    for (auto& [ref, value] : table)
      if (ref != 0 && ref <= count_ && placeOf[ref - 1] != 0) renewed.emplace(placeOf[ref - 1], std::move(value));
    table.swap(renewed);
  });
  // The rows' new references: their slots' new places.
  std::uint32_t next = 0;
  for (TFileEntry& row : FileTable) {
    const std::uint32_t ref = RefOf(row);
    const bool holder = ref != 0 && ref <= count_ && placeOf[ref - 1] == next + 1;
    SetRef(row, holder ? ++next : 0);
  }
  // Each slot moved to its new place in the pages it is in: every chain of
  // moves (a slot to a place whose slot moves on) followed once, so no
  // second set of pages is needed.
  for (std::uint32_t s = 0; s < count_; ++s) {
    if (placeOf[s] == 0) continue;
    TSlot carried = At(s);
    for (std::uint32_t from = s;;) {
      const std::uint32_t to = placeOf[from] - 1;
      placeOf[from] = 0;
      if (placeOf[to] == 0) {  // nothing there still to move: the chain ends
        At(to) = carried;
        break;
      }
      const TSlot displaced = At(to);
      At(to) = carried;
      carried = displaced;
      from = to;
    }
  }
  count_ = kept;
  placeholders_ = placeholders;
  const std::size_t pagesKept = (static_cast<std::size_t>(kept) + kPerPage - 1) / kPerPage;
  for (std::size_t p = pagesKept; p < pages_.size(); ++p) platform::FreePages(pages_[p], sizeof(TPage));
  pages_.resize(std::min(pages_.size(), pagesKept));
}

void TEntryFacts::Adopt(TOwnNames names) {
  Clear();
  for (TFileEntry& row : FileTable) SetRef(row, 0);
  for (auto& [index, text] : names.Files) {
    if (index >= FileTable.size()) continue;
    TFileEntry& row = FileTable[index];
    const std::uint32_t ref = AddSlot({});
    if (ref == 0) break;
    SetRef(row, ref);
    ownNames_.emplace(ref, std::move(text));
  }
  for (auto& [index, text] : names.Folders)
    if (index < FolderTable.size()) folderOwnNames_.emplace(static_cast<std::int32_t>(index), std::move(text));
}

TOwnNames TEntryFacts::OwnNames() const {
  TOwnNames names;
  for (const auto& [index, text] : folderOwnNames_)
    if (index > 0 && static_cast<std::size_t>(index) < FolderTable.size())
      names.Folders.emplace_back(static_cast<std::uint32_t>(index), text);
  std::sort(names.Folders.begin(), names.Folders.end());
  if (!ownNames_.empty()) {
    for (std::size_t i = 0; i < FileTable.size(); ++i)
      if (const std::string* own = OwnName(FileTable[i])) names.Files.emplace_back(static_cast<std::uint32_t>(i), *own);
  }
  return names;
}

bool TEntryFacts::Listed(const TFileEntry& row) const {
  const TSlot* slot = SlotOf(row);
  return slot != nullptr && slot->Listed;
}

platform::FileIdentity TEntryFacts::Identity(const TFileEntry& row) const {
  const TSlot* slot = SlotOf(row);
  return slot != nullptr ? slot->Identity : platform::FileIdentity{};
}

std::uint64_t TEntryFacts::Size(const TFileEntry& row) const {
  const TSlot* slot = SlotOf(row);
  const std::uint64_t low = static_cast<std::uint32_t>(row.Size);
  return slot != nullptr ? static_cast<std::uint64_t>(slot->SizeHigh) << 32 | low : low;
}

platform::FileStamp TEntryFacts::Stamp(const TFileEntry& row) const {
  const TSlot* slot = SlotOf(row);
  return slot != nullptr ? slot->Stamp : platform::FileStamp{};
}

bool TEntryFacts::IsPlaceholder(const TFileEntry& row) const {
  if (placeholders_ == 0) return false;
  const TSlot* slot = SlotOf(row);
  return slot != nullptr && slot->Placeholder;
}

bool TEntryFacts::IsLink(const TFileEntry& row) const {
  const TSlot* slot = SlotOf(row);
  return slot != nullptr && slot->Link;
}

bool TEntryFacts::ThroughLink(const TFileEntry& row) const {
  return row.FolderIndex >= firstLinkedFolder_ || IsLink(row);
}

const std::string* TEntryFacts::OwnName(const TFileEntry& row) const {
  if (ownNames_.empty()) return nullptr;
  const std::uint32_t ref = RefOf(row);
  if (ref == 0 || ref > count_) return nullptr;
  const auto it = ownNames_.find(ref);
  return it == ownNames_.end() ? nullptr : &it->second;
}

const std::string* TEntryFacts::FolderOwnName(std::int32_t folder) const {
  if (folderOwnNames_.empty()) return nullptr;
  const auto it = folderOwnNames_.find(folder);
  return it == folderOwnNames_.end() ? nullptr : &it->second;
}
