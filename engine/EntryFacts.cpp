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
  if (slot.Facts.Placeholder) ++placeholders_;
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

void TEntryFacts::Renumber() {
  if (count_ == 0) {
    for (TFileEntry& row : FileTable) SetRef(row, 0);
    return;
  }
  std::vector<TPage*> old;
  old.swap(pages_);
  const std::uint32_t oldCount = count_;
  count_ = 0;
  placeholders_ = 0;
  // Each old reference's new one (the first row that held it: a record
  // copied beside its original gets none), for the sparse tables.
  std::vector<std::uint32_t> newOf(static_cast<std::size_t>(oldCount) + 1, 0);
  const auto oldAt = [&old](std::uint32_t index) -> const TSlot& {
    return old[index / kPerPage]->Slots[index % kPerPage];
  };
  try {
    for (TFileEntry& row : FileTable) {
      const std::uint32_t ref = RefOf(row);
      std::uint32_t renewed = 0;
      if (ref != 0 && ref <= oldCount && newOf[ref] == 0) renewed = newOf[ref] = AddSlot(oldAt(ref - 1));
      SetRef(row, renewed);
    }
  } catch (...) {
    // Out of memory: every row without facts rather than some with others'.
    FreePages(old);
    Clear();
    for (TFileEntry& row : FileTable) SetRef(row, 0);
    throw;
  }
  FreePages(old);
  ForEachSparse([&newOf](auto& table) {
    std::remove_reference_t<decltype(table)> kept;
    for (auto& [ref, value] : table)
      if (ref < newOf.size() && newOf[ref] != 0) kept.emplace(newOf[ref], std::move(value));
    table.swap(kept);
  });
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
  return slot != nullptr ? slot->Facts.Identity : platform::FileIdentity{};
}

std::uint64_t TEntryFacts::Size(const TFileEntry& row) const {
  const TSlot* slot = SlotOf(row);
  const std::uint64_t low = static_cast<std::uint32_t>(row.Size);
  return slot != nullptr ? static_cast<std::uint64_t>(slot->Facts.SizeHigh) << 32 | low : low;
}

bool TEntryFacts::IsPlaceholder(const TFileEntry& row) const {
  if (placeholders_ == 0) return false;
  const TSlot* slot = SlotOf(row);
  return slot != nullptr && slot->Facts.Placeholder;
}

bool TEntryFacts::IsLink(const TFileEntry& row) const {
  const TSlot* slot = SlotOf(row);
  return slot != nullptr && slot->Facts.Link;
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
