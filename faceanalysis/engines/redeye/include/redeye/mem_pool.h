// The red-eye engine's stack allocator over a caller's work buffer. The buffer starts with a
// header of unsigned 32-bit words: the usable end offset, the number n of live blocks, then the
// offset of each live block in allocation order. Blocks are taken from the end downwards; the
// newest block is the lowest. Sizes are rounded up to 8 bytes and the end is the last 8-aligned
// address of the buffer, so every block is 8-aligned (records holding pointers or doubles come
// from the pool). The pool owns nothing: releasing it only resets the block count.
//
// Rules:
// - Blocks are released newest first; freeing any other block does nothing.
// - The first block of every pool is the division map: 1,024 signed 32-bit words, four tables of
//   scaled reciprocals that the per-pixel loops index instead of dividing.
// - One pool belongs to one call on one thread.
#pragma once

#include <cstdint>

namespace redeye {

// Sub-tables of the division map, by word offset.
enum : int32_t {
  kDivShift22 = 0,       // word k = 2^22 / (k + 1)
  kDiv255Shift15 = 256,  // word 256 + k = 255 * 2^15 / (k + 1)
  kDiv100Shift16 = 512,  // word 512 + i = 100 * 2^16 / i, word 512 = 0
  kDiv60Shift16 = 768,   // word 768 + i = 60 * 2^16 / i, word 768 = 0
  kDivisionMapWords = 1024,
};

// -1 when size < 8 or when the buffer cannot hold the division map; else 0.
int32_t MemPoolInit(void* buffer, uint32_t size);
// A block of at least size bytes, or null (nothing changes) when it does not fit.
void* MemPoolAlloc(void* pool, uint32_t size);
void MemPoolFree(void* pool, void* block);
// The largest request MemPoolAlloc would grant now.
int32_t MemPoolAvail(void* pool);
void MemPoolUninit(void* pool);
// The division map, or null when the pool holds no block.
const int32_t* MemPoolDivisionMap(void* pool);
// Takes and fills the map's block; 0, or -1 when it does not fit. Called by MemPoolInit only.
int32_t InitDivisionMap(void* pool);

// Number of live blocks (the header's second word).
uint32_t MemPoolBlockCount(void* pool);

}  // namespace redeye
