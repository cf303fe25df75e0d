// A memory pool over a buffer the caller supplies, for the image-enhancement functions: every
// block they need comes out of the buffer, so a correction cannot take more than it was given.
// A null pool hands out blocks of the C heap instead.
//
// Blocks are 16-byte aligned and not cleared. One thread per pool.
#pragma once

#include <cstddef>

struct MMemPool;
using MHandle = MMemPool*;

// A pool over `size` bytes at `buffer` (which stays the caller's and must outlive the pool);
// null when the buffer is null or too small to hold the pool's own records.
MHandle MMemMgrCreate(void* buffer, std::size_t size);
// Forgets the pool; blocks still out become invalid with it.
void MMemMgrDestroy(MHandle pool);
// A block of `size` bytes, or null when the pool has no free run that large.
void* MMemAlloc(MHandle pool, std::size_t size);
// Returns a block to its pool (null is ignored; so is an address the pool never gave).
void MMemFree(MHandle pool, void* block);
void MMemSet(void* block, int value, std::size_t size);
