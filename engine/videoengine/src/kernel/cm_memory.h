// Aligned memory of the kernel. Every block starts at a multiple of 32 bytes (large ones at
// a multiple of 64, a cache line); requests above 2^30 bytes are refused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace murella {

inline constexpr uint64_t kCmMaxAllocation = uint64_t{1} << 30;

// A block of `size` bytes, or null when size exceeds kCmMaxAllocation or the system has no
// memory. cmAlloc(0) gives a valid block.
void* cmAlloc(uint64_t size);
// Frees a block of cmAlloc and clears the pointer; a null pointer is ignored.
void cmFree(void** block);

template <typename T>
void cmFree(T** block) {
    void* raw = *block;
    cmFree(&raw);
    *block = nullptr;
}

}  // namespace murella
