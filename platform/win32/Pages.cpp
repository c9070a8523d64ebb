/*
 * Gets zeroed, writable pages from the system and gives them back.
 */
#include "platform/Pages.h"

#include <windows.h>

namespace platform {

void* AllocatePages(std::size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreePages(void* block, std::size_t) {
  // MEM_RELEASE requires size 0 and frees the whole reservation.
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace platform
