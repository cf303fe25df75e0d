// Pool-backed aligned allocation, where the face engines would call OpenCV's cvAlloc/cvFree
// (OpenCV 4 offers no hook to route its own allocator into a caller's pool).
#pragma once

#include <stddef.h>

#include "mmem/mmem.h"

#ifdef __cplusplus
extern "C" {
#endif

// A 32-byte aligned block of size bytes from the pool (the heap for a null pool); null above
// 1 GiB or when the pool is exhausted.
void* zf_cvAlloc(MHandle pool, size_t size);
// Frees a block of zf_cvAlloc and clears *block; a null pointer or null *block does nothing.
void zf_cvFree(MHandle pool, void** block);

#ifdef __cplusplus
}
#endif
