// The face tracker's bump arena: one pool block from which the engine cuts every working image
// and buffer at creation and which it gives back as a whole.
#pragma once

#include <stdint.h>

#include "mmem/mmem.h"

#ifdef __cplusplus
extern "C" {
#endif

// 64-bit layout: base at 0, pool at 8, used at 16, capacity at 20; 24 bytes, placed at the start
// of its pool block with the arena right behind it (16 bytes with 32-bit pointers).
typedef struct WorkArea {
  uint8_t* base;
  MHandle pool;
  int32_t used;
  int32_t capacity;
} WorkArea;

// One pool block of capacity bytes plus the header; null for a capacity below 1 or when the
// pool has no such block.
WorkArea* zfCreateMemManager(int32_t capacity, MHandle pool);
// size rounded up to 4 from the arena while it lasts, else a 32-byte aligned pool block that
// the arena does not track (and never frees). Null for a null area or when the pool is empty too.
uint8_t* zfAllocMem(uint32_t size, WorkArea* area);
// Gives the block back and clears *area; nothing when area or *area is null.
void zfDestroyMemManager(WorkArea** area);
// Hands the whole arena out again from its start; returns area.
WorkArea* zfRewindMemManager(WorkArea* area);

#ifdef __cplusplus
}
#endif
