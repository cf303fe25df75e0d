// MMem: a first-fit memory pool over a caller's buffer, the one allocator of the face engines.
//
// Every block has an 8-byte header {u32 payload size, u32 used flag} directly before its payload;
// the pool ends with the marker {0xFFFFFFFF, 0}. The first header sits at the buffer rounded up to
// 8 and payload sizes are multiples of 8, so every payload is 8-aligned on a 64-bit build.
// A null pool handle means the process heap (malloc/free).
//
// The pool keeps no state besides the headers and takes no lock: one thread at a time.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* MHandle;

// Null when the buffer is null or its aligned, rounded size leaves 16 bytes or less.
MHandle MMemMgrCreate(void* buffer, uint32_t size);
// Does nothing: the buffer stays the caller's.
void MMemMgrDestroy(MHandle pool);

// Pool given: first fit; null for size 0 or when nothing fits. Null pool: malloc(size).
void* MMemAlloc(MHandle pool, uint32_t size);
// Pool given: frees and merges with free neighbours; a pointer that is no payload of the pool
// is ignored. Null pool: free(block).
void MMemFree(MHandle pool, void* block);
// Pool given: a new pool block with the old contents (the smaller of both sizes), the old block
// freed; null with the old block kept when nothing fits (or size is 0). Null pool: realloc.
void* MMemRealloc(MHandle pool, void* block, uint32_t size);

// The pool halves of MMemAlloc and MMemFree.
void* MMemAllocStatic(MHandle pool, uint32_t size);
void MMemFreeStatic(MHandle pool, void* block);

void* MMemSet(void* block, int value, uint32_t count);
// Copies forward, one byte at a time.
void* MMemCpy(void* destination, const void* source, uint32_t count);
// Overlap allowed.
void* MMemMove(void* destination, const void* source, uint32_t count);
// 0 when equal; else the first differing bytes, unsigned, a minus b.
int MMemCmp(const void* a, const void* b, uint32_t count);

#ifdef __cplusplus
}
#endif
