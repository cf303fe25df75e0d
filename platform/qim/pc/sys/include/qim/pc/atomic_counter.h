// Atomic counters on plain 32-bit words (reference counts of shared string buffers).
#pragma once

#include <cstdint>

namespace qim::pc {

// Both return the value the word held before the change.
std::int32_t IncrementAtomic(std::int32_t* value);
std::int32_t DecrementAtomic(std::int32_t* value);

}  // namespace qim::pc
