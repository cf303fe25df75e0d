/*
 * Carves memory from one pool block that holds the header and the arena behind it. Requests move
 * used forward; one that does not fit goes to the pool instead, outside the arena, so neither
 * rewinding nor destroying the area gives that block back. Rewinding lets new requests overlap
 * earlier arena memory.
 */
#include "tracking/work_area.h"

#include "mmem/zf_cv_alloc.h"

namespace {

// The arena starts 8-aligned behind the header.
constexpr int64_t kHeaderBytes = (sizeof(WorkArea) + 7) & ~size_t{7};

}  // namespace

extern "C" {

WorkArea* zfCreateMemManager(int32_t capacity, MHandle pool) {
  if (capacity < 1) return nullptr;
  const int64_t total = kHeaderBytes + capacity;
  if (total > int64_t{0xFFFFFFFF}) return nullptr;
  auto* block = static_cast<uint8_t*>(MMemAlloc(pool, static_cast<uint32_t>(total)));
  if (!block) return nullptr;
  auto* area = reinterpret_cast<WorkArea*>(block);
  area->base = block + kHeaderBytes;
  area->pool = pool;
  area->used = 0;
  area->capacity = capacity;
  return area;
}

uint8_t* zfAllocMem(uint32_t size, WorkArea* area) {
  if (!area) return nullptr;
  // Sizes round up to 4, so a request of 5 bytes takes 8 and used stays a multiple of 4.
  const int64_t rounded = (int64_t{size} + 3) & ~int64_t{3};
  if (int64_t{area->capacity} - area->used >= rounded) {
    uint8_t* memory = area->base + area->used;
    area->used += static_cast<int32_t>(rounded);
    return memory;
  }
  return static_cast<uint8_t*>(zf_cvAlloc(area->pool, size));
}

void zfDestroyMemManager(WorkArea** area) {
  if (!area || !*area) return;
  MMemFree((*area)->pool, *area);
  *area = nullptr;
}

WorkArea* zfRewindMemManager(WorkArea* area) {
  if (area) area->used = 0;
  return area;
}

}  // extern "C"
