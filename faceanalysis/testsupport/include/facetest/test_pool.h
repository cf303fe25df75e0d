// An MMem pool over a test's own buffer, and the largest block it can give: a pool that has
// every block back gives as much as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mmem/mmem.h"

namespace facetest {

struct TestPool {
  std::vector<uint8_t> buffer;
  MHandle handle;
  explicit TestPool(size_t bytes = 8 << 20) : buffer(bytes), handle(MMemMgrCreate(buffer.data(), uint32_t(bytes))) {}
  uint32_t Largest() const {
    uint32_t lo = 0, hi = uint32_t(buffer.size());
    while (lo < hi) {
      const uint32_t mid = (lo + hi + 1) / 2;
      void* p = MMemAlloc(handle, mid);
      if (p)
        MMemFree(handle, p), lo = mid;
      else
        hi = mid - 1;
    }
    return lo;
  }
};

}  // namespace facetest
