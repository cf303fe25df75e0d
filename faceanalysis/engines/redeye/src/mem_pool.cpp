/*
 * Runs a stack of blocks inside a buffer supplied by the caller. Word 0 holds the usable size,
 * word 1 the block count, and the words after them the block offsets; this index grows up while
 * blocks grow down from the end. MemPoolInit puts a table of scaled reciprocals in as the first
 * block, where MemPoolDivisionMap finds it. Blocks must be freed newest first.
 */
#include "redeye/mem_pool.h"

#include <cstring>

namespace redeye {
namespace {

constexpr uint32_t kAlign = 8;
constexpr uint32_t kDivisionMapBytes = kDivisionMapWords * 4;

// The buffer need not be word-aligned, so header words go through memcpy.
uint32_t Word(const void* pool, uint32_t index) {
  uint32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(pool) + 4 * index, 4);
  return value;
}

void SetWord(void* pool, uint32_t index, uint32_t value) {
  std::memcpy(static_cast<uint8_t*>(pool) + 4 * index, &value, 4);
}

uint32_t Top(const void* pool) {
  const uint32_t n = Word(pool, 1);
  return n == 0 ? Word(pool, 0) : Word(pool, n + 1);
}

// Bytes a new block may take: what lies between the index (with its new word) and the top.
int64_t Room(const void* pool) {
  // 12 is the two header words plus the index word the new block will need.
  return int64_t{Top(pool)} - 4 * int64_t{Word(pool, 1)} - 12;
}

}  // namespace

int32_t MemPoolInit(void* buffer, uint32_t size) {
  if (buffer == nullptr || size < 8) return -1;
  // Trims the end to an address divisible by 8; with sizes rounded to 8, block starts are then
  // aligned too.
  const uint32_t misfit = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(buffer) + size) % kAlign);
  SetWord(buffer, 0, size - misfit);
  SetWord(buffer, 1, 0);
  return InitDivisionMap(buffer);
}

void* MemPoolAlloc(void* pool, uint32_t size) {
  if (pool == nullptr) return nullptr;
  const int64_t room = Room(pool);
  // Checked before rounding: a size near 2^32 must not wrap into a small block.
  if (room < 0 || int64_t{size} > room) return nullptr;
  const int64_t rounded = (int64_t{size} + kAlign - 1) / kAlign * kAlign;
  if (rounded > room) return nullptr;
  const uint32_t n = Word(pool, 1) + 1;
  const uint32_t offset = Top(pool) - static_cast<uint32_t>(rounded);
  SetWord(pool, 1, n);
  SetWord(pool, n + 1, offset);
  return static_cast<uint8_t*>(pool) + offset;
}

void MemPoolFree(void* pool, void* block) {
  if (pool == nullptr || block == nullptr) return;
  const uint32_t n = Word(pool, 1);
  // Freeing any block but the newest does nothing, and its space stays taken.
  if (n > 0 && block == static_cast<uint8_t*>(pool) + Word(pool, n + 1)) SetWord(pool, 1, n - 1);
}

int32_t MemPoolAvail(void* pool) {
  const int64_t room = Room(pool);
  return room < 0 ? 0 : static_cast<int32_t>(room & ~int64_t{kAlign - 1});
}

void MemPoolUninit(void* pool) {
  if (pool != nullptr) SetWord(pool, 1, 0);
}

const int32_t* MemPoolDivisionMap(void* pool) {
  if (pool == nullptr || Word(pool, 1) == 0) return nullptr;
  // Word 2 is the offset of the first block, so nothing may be allocated before the map.
  return reinterpret_cast<const int32_t*>(static_cast<uint8_t*>(pool) + Word(pool, 2));
}

int32_t InitDivisionMap(void* pool) {
  auto* map = static_cast<int32_t*>(MemPoolAlloc(pool, kDivisionMapBytes));
  if (map == nullptr) return -1;
  for (int32_t k = 0; k < 256; ++k) {
    // Lets callers multiply and shift instead of dividing; entry k serves divisor k + 1. For 255 *
    // 50 / 100, entry 99 is 83558, and 50 * 83558 >> 15 is 127.
    map[kDivShift22 + k] = 4194304 / (k + 1);
    map[kDiv255Shift15 + k] = 8355840 / (k + 1);
  }
  // Here the index is the divisor itself, so entry 0 is set apart to avoid dividing by zero.
  map[kDiv100Shift16] = 0;
  map[kDiv60Shift16] = 0;
  for (int32_t i = 1; i < 256; ++i) {
    map[kDiv100Shift16 + i] = 6553600 / i;
    map[kDiv60Shift16 + i] = 3932160 / i;
  }
  return 0;
}

uint32_t MemPoolBlockCount(void* pool) {
  return pool == nullptr ? 0 : Word(pool, 1);
}

}  // namespace redeye
