/*
 * Serves memory by first fit from one buffer that the caller supplies and keeps, with the
 * bookkeeping inside it: the pool record, then headers and payloads end to end. Creation lays down
 * a single free block, allocation walks the chain from the front, joining and splitting as it
 * goes, and release walks the same chain to find its block. A null pool handle means the C heap,
 * so a block must go back through the handle it came from. The chain is changed without a lock, so
 * callers sharing a pool must take turns.
 */
#include "app/stitchui/enhance/memory_pool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t kAlign = 16;

constexpr std::size_t RoundUp(std::size_t n) {
  // The mask works because kAlign is a power of two: 1 gives 16, 16 stays 16 and 17 gives 32.
  return (n + kAlign - 1) & ~(kAlign - 1);
}

// In front of every block, free or not; blocks lie end to end over the buffer.
struct alignas(kAlign) BlockHeader {
  std::size_t size;  // bytes after the header
  bool free;
};

}  // namespace

struct alignas(kAlign) MMemPool {
  unsigned char* begin;  // first block header
  unsigned char* end;
};

namespace {

BlockHeader* HeaderAt(unsigned char* p) {
  return reinterpret_cast<BlockHeader*>(p);
}

unsigned char* NextOf(BlockHeader* block) {
  return reinterpret_cast<unsigned char*>(block) + sizeof(BlockHeader) + block->size;
}

// Joins the free blocks that follow `block` into it.
void MergeFollowers(MMemPool* pool, BlockHeader* block) {
  // The end test must come before the header is read, since no header lies at pool->end. NextOf is
  // taken again each round because the block has just grown.
  for (unsigned char* next = NextOf(block); next < pool->end && HeaderAt(next)->free; next = NextOf(block))
    block->size += sizeof(BlockHeader) + HeaderAt(next)->size;
}

}  // namespace

MHandle MMemMgrCreate(void* buffer, std::size_t size) {
  if (!buffer) return nullptr;
  auto* start = static_cast<unsigned char*>(buffer);
  const std::size_t skip = RoundUp(reinterpret_cast<std::uintptr_t>(start)) - reinterpret_cast<std::uintptr_t>(start);
  const std::size_t records = skip + sizeof(MMemPool) + sizeof(BlockHeader);
  // At least one payload of 16 bytes must fit, otherwise no pool is made.
  if (size < records + kAlign) return nullptr;
  auto* pool = new (start + skip) MMemPool;
  pool->begin = start + skip + sizeof(MMemPool);
  // Rounding down keeps payload sizes multiples of 16, so later headers stay aligned. Of 68 bytes
  // left, 64 are used.
  const std::size_t usable = (size - records) & ~(kAlign - 1);
  pool->end = pool->begin + sizeof(BlockHeader) + usable;
  new (pool->begin) BlockHeader{usable, true};
  return pool;
}

void MMemMgrDestroy(MHandle pool) {
  if (pool) pool->~MMemPool();
}

void* MMemAlloc(MHandle pool, std::size_t size) {
  // malloc(0) may return null, which a caller would take for lack of memory.
  if (!pool) return std::malloc(size ? size : 1);
  // Tested before rounding, because RoundUp of a size near the maximum would wrap to a small
  // number.
  if (size > static_cast<std::size_t>(pool->end - pool->begin)) return nullptr;
  const std::size_t wanted = RoundUp(size ? size : 1);
  for (unsigned char* p = pool->begin; p < pool->end; p = NextOf(HeaderAt(p))) {
    BlockHeader* block = HeaderAt(p);
    if (!block->free) continue;
    // MMemFree joins only forwards, so a free block may still have free followers. Joining them
    // here lets a large request fit.
    MergeFollowers(pool, block);
    if (block->size < wanted) continue;
    // A block of 64 asked for 20 keeps 32 and leaves a header with 16. Asked for 40 it is handed
    // out whole, as 48 would leave no room for another payload.
    if (block->size >= wanted + sizeof(BlockHeader) + kAlign) {  // split off the rest
      new (p + sizeof(BlockHeader) + wanted) BlockHeader{block->size - wanted - sizeof(BlockHeader), true};
      block->size = wanted;
    }
    block->free = false;
    return p + sizeof(BlockHeader);
  }
  return nullptr;
}

void MMemFree(MHandle pool, void* block) {
  if (!block) return;
  if (!pool) {
    std::free(block);
    return;
  }
  auto* address = static_cast<unsigned char*>(block);
  // Only an address this pool handed out: walk the blocks to find it.
  for (unsigned char* p = pool->begin; p < pool->end; p = NextOf(HeaderAt(p))) {
    if (p + sizeof(BlockHeader) == address) {
      BlockHeader* header = HeaderAt(p);
      if (header->free) return;
      header->free = true;
      MergeFollowers(pool, header);
      return;
    }
    // Blocks lie in rising address order, so once past the address no later block can match.
    if (p > address) return;
  }
}

void MMemSet(void* block, int value, std::size_t size) {
  if (block) std::memset(block, value, size);
}
