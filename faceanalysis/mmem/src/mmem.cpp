/*
 * Hands out blocks of one buffer by walking a chain of headers: the pool handle is the address of
 * the first header, and each next one lies 8 bytes plus the payload size further on. Allocating
 * splits a header's span and freeing joins spans, so the sizes must chain exactly to the end
 * marker. Freeing and reallocating first search that chain for the pointer. The public calls pick
 * the pool or the C heap by the handle alone, so a block must go back with the handle it came
 * from.
 */
#include "mmem/mmem.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kEndMarker = 0xFFFFFFFFu;
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kAlign = 8;
// A split leaves a free block only when at least this many payload bytes remain.
constexpr uint32_t kSmallestSplit = 32;

struct BlockHeader {
  uint32_t size;
  uint32_t used;
};
static_assert(sizeof(BlockHeader) == kHeaderBytes);

BlockHeader* First(MHandle pool) {
  return static_cast<BlockHeader*>(pool);
}

BlockHeader* Next(BlockHeader* header) {
  return reinterpret_cast<BlockHeader*>(reinterpret_cast<uint8_t*>(header) + kHeaderBytes + header->size);
}

void* Payload(BlockHeader* header) {
  return reinterpret_cast<uint8_t*>(header) + kHeaderBytes;
}

// The header whose payload is block, or null when block is no payload of this pool.
BlockHeader* FindBlock(MHandle pool, void* block, BlockHeader** previous) {
  BlockHeader* prior = nullptr;
  for (BlockHeader* h = First(pool); h->size != kEndMarker; h = Next(h)) {
    if (Payload(h) == block) {
      if (previous) *previous = prior;
      return h;
    }
    prior = h;
  }
  return nullptr;
}

}  // namespace

extern "C" {

MHandle MMemMgrCreate(void* buffer, uint32_t size) {
  if (!buffer) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
  const uintptr_t base = (start + kAlign - 1) & ~uintptr_t{kAlign - 1};
  const int64_t skipped = static_cast<int64_t>(base - start);
  // Signed 64-bit arithmetic lets a tiny size go negative instead of wrapping. With 1,024 bytes
  // starting 3 past a multiple of 8, 5 are skipped, 1,019 rounds down to 1,016, and the two
  // headers leave 1,000.
  const int64_t usable = ((static_cast<int64_t>(size) - skipped) & ~int64_t{kAlign - 1}) - 2 * kHeaderBytes;
  if (usable <= 0) return nullptr;
  auto* first = reinterpret_cast<BlockHeader*>(base);
  first->size = static_cast<uint32_t>(usable);
  first->used = 0;
  BlockHeader* end = Next(first);
  end->size = kEndMarker;
  end->used = 0;
  return first;
}

void MMemMgrDestroy(MHandle) {}

void* MMemAllocStatic(MHandle pool, uint32_t size) {
  if (!pool || size == 0) return nullptr;
  // Rounded in 64 bits: a size near 2^32 must not wrap to a small request.
  const uint64_t rounded = (uint64_t{size} + kAlign - 1) & ~uint64_t{kAlign - 1};
  for (BlockHeader* h = First(pool); h->size != kEndMarker; h = Next(h)) {
    if (h->used || h->size < rounded) continue;
    const uint64_t rest = uint64_t{h->size} - rounded;
    // The rest must also hold the new block's own header: of 1,008 free bytes, a request for 968
    // leaves 40 and splits, while 976 leaves 32 and the caller gets all 1,008.
    if (rest >= kHeaderBytes + kSmallestSplit) {
      auto* split = reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(Payload(h)) + rounded);
      split->size = static_cast<uint32_t>(rest - kHeaderBytes);
      split->used = 0;
      h->size = static_cast<uint32_t>(rounded);
    }
    h->used = 1;
    return Payload(h);
  }
  return nullptr;
}

void MMemFreeStatic(MHandle pool, void* block) {
  if (!pool || !block) return;
  BlockHeader* previous = nullptr;
  BlockHeader* h = FindBlock(pool, block, &previous);
  if (!h) return;
  h->used = 0;
  BlockHeader* next = Next(h);
  // The successor is absorbed first, so that the predecessor then takes over the combined size. No
  // two free blocks ever lie side by side, so one join on each side is enough.
  if (next->size != kEndMarker && !next->used) h->size += next->size + kHeaderBytes;
  if (previous && !previous->used) previous->size += h->size + kHeaderBytes;
}

void* MMemAlloc(MHandle pool, uint32_t size) {
  return pool ? MMemAllocStatic(pool, size) : std::malloc(size);
}

void MMemFree(MHandle pool, void* block) {
  if (pool)
    MMemFreeStatic(pool, block);
  else
    std::free(block);
}

void* MMemRealloc(MHandle pool, void* block, uint32_t size) {
  if (!pool) return std::realloc(block, size);
  if (!block) return MMemAllocStatic(pool, size);
  BlockHeader* h = FindBlock(pool, block, nullptr);
  // The search finds free blocks too, and their contents must not be revived.
  if (!h || !h->used) return nullptr;
  // The old block stays in use during this call, so even shrinking needs room for a second block.
  void* moved = MMemAllocStatic(pool, size);
  if (!moved) return nullptr;
  std::memcpy(moved, block, h->size < size ? h->size : size);
  MMemFreeStatic(pool, block);
  return moved;
}

void* MMemSet(void* block, int value, uint32_t count) {
  return std::memset(block, value & 0xFF, count);
}

void* MMemCpy(void* destination, const void* source, uint32_t count) {
  auto* d = static_cast<uint8_t*>(destination);
  const auto* s = static_cast<const uint8_t*>(source);
  for (uint32_t i = 0; i < count; ++i) d[i] = s[i];
  return destination;
}

void* MMemMove(void* destination, const void* source, uint32_t count) {
  return std::memmove(destination, source, count);
}

int MMemCmp(const void* a, const void* b, uint32_t count) {
  const auto* pa = static_cast<const uint8_t*>(a);
  const auto* pb = static_cast<const uint8_t*>(b);
  for (uint32_t i = 0; i < count; ++i)
    if (pa[i] != pb[i]) return int{pa[i]} - int{pb[i]};
  return 0;
}

}  // extern "C"
