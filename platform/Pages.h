// Memory taken straight from the system and given straight back: a block
// freed through the heap may stay with the process, in use or not.
#pragma once

#include <cstddef>

namespace platform {

// A block of at least bytes, zero-filled, on whole pages; nullptr when the
// system has none. Its pages take memory once written.
void* AllocatePages(std::size_t bytes);
// Gives back a block from AllocatePages of that many bytes; nothing for
// nullptr.
void FreePages(void* block, std::size_t bytes);

}  // namespace platform
