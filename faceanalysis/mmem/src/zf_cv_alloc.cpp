#include "mmem/zf_cv_alloc.h"

#include <cstdint>

namespace {

constexpr size_t kAlignment = 32;
constexpr size_t kLargest = size_t{1} << 30;

}  // namespace

extern "C" {

void* zf_cvAlloc(MHandle pool, size_t size) {
  if (size > kLargest) return nullptr;
  // Room to align and, just below the aligned address, the block the pool handed out.
  const size_t total = size + kAlignment + sizeof(void*);
  auto* raw = static_cast<uint8_t*>(MMemAlloc(pool, static_cast<uint32_t>(total)));
  if (!raw) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
  auto* aligned = reinterpret_cast<void**>((start + kAlignment - 1) & ~uintptr_t{kAlignment - 1});
  aligned[-1] = raw;
  return aligned;
}

void zf_cvFree(MHandle pool, void** block) {
  if (!block || !*block) return;
  MMemFree(pool, static_cast<void**>(*block)[-1]);
  *block = nullptr;
}

}  // extern "C"
