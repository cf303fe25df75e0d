/*
 * Atomically steps a caller-owned 32-bit count up or down, returning the value it had before.
 */
#include "qim/pc/atomic_counter.h"

#include <atomic>

namespace qim::pc {

std::int32_t IncrementAtomic(std::int32_t* value) {
  return std::atomic_ref<std::int32_t>(*value).fetch_add(1);
}

std::int32_t DecrementAtomic(std::int32_t* value) {
  return std::atomic_ref<std::int32_t>(*value).fetch_sub(1);
}

}  // namespace qim::pc
