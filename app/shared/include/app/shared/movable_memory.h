// Movable memory for image data, text handles and the engines' memory
// callbacks, and a pointer-style allocator for short-lived buffers.
#pragma once

#include <cstddef>

// Movable blocks (the engines' memory callbacks). Blocks are not cleared.
char** MemAlloc(std::size_t bytes);
// Locks nest; null for a null block.
char* MemLock(char** block);
// Unlocks a non-null block; always 1.
long MemUnlock(char** block);
void MemFree(char** block);

// `size` usable bytes, 16-byte aligned, or null. `flags` is accepted for the
// callers' sake and has no effect. MAlloc(0, 0) gives a distinct address.
void* MAlloc(std::size_t size, unsigned long flags);
// Frees what MAlloc returned; the address must not be null.
void MFree(void* address);

// The image heap of the image controls, once per process: a second call
// while it exists leaves it in place. Always 1.
int qimlibVMMInit();
void qimlibVMMUnInit();
// The image heap made by qimlibVMMInit, or null.
const void* qimlibImageHeap();
