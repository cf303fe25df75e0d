// Movable memory blocks: the handle type that packed DIBs, text handles and
// engine buffers travel in. A handle points to a record whose first member is
// the data address, so `*handle` reads the data as callers expect.
#pragma once

#include <cstddef>

namespace platform::mac {

// 64-bit layout: data (8 bytes), size (8 bytes), lock count (4 bytes), padding.
struct MovableBlock {
    char* data;
    std::size_t size;
    int lockCount;
};

using Handle = char**;

// A new block of `size` bytes (0 allowed), or null when memory is short.
Handle NewHandle(std::size_t size);
// Frees the block and its record; null is ignored.
void DisposeHandle(Handle h);
// Locks nest; the data address of a locked block never changes.
char* HLock(Handle h);
void HUnlock(Handle h);
int HLockCount(Handle h);
std::size_t GetHandleSize(Handle h);
// Resizes an unlocked block, keeping its contents; false when locked or out of memory.
bool SetHandleSize(Handle h, std::size_t size);

// Live blocks in this process, for balance checks in tests and tools.
long LiveHandleCount();

}  // namespace platform::mac
