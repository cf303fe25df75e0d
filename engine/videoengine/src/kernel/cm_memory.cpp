#include "kernel/cm_memory.h"

#include <cstdlib>
#include <cstring>

namespace murella {

namespace {

// The system block's address is kept in the word just before the returned address. The
// reserve is 32 + 4 bytes (64 + 4 from 4096 bytes on) on a 32-bit system; here that word is
// pointer-sized, so the reserve grows by the 4 extra bytes of the pointer.
constexpr uint64_t kLargeBlock = 4096;
constexpr uint64_t kSmallAlignment = 32;
constexpr uint64_t kLargeAlignment = 64;

}  // namespace

void* cmAlloc(uint64_t size) {
    if (size > kCmMaxAllocation) return nullptr;
    const uint64_t alignment = size >= kLargeBlock ? kLargeAlignment : kSmallAlignment;
    const uint64_t reserve = alignment + sizeof(void*);
    void* raw = std::malloc(static_cast<size_t>(size + reserve));
    if (!raw) return nullptr;
    const uintptr_t first = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
    const uintptr_t aligned = (first + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
    std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &raw, sizeof raw);
    return reinterpret_cast<void*>(aligned);
}

void cmFree(void** block) {
    if (!block || !*block) return;
    void* raw;
    std::memcpy(&raw, static_cast<char*>(*block) - sizeof(void*), sizeof raw);
    std::free(raw);
    *block = nullptr;
}

}  // namespace murella
