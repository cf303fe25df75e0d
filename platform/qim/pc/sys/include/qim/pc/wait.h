// Results and time-outs shared by the toolkit's waits (events, mutexes, threads).
#pragma once

namespace qim::pc {

// A time-out that never expires; any negative time-out, and any from 0x7FFFFFFF ms on,
// waits without limit.
constexpr long kQimInfinite = -1;

enum QimWaitResult : int {
  kQimWaitSignaled = 0,  // the object was signalled (or, for a mutex, taken)
  kQimWaitTimeout = 1,   // the time-out passed first
  kQimWaitFailed = -1,   // null or invalid object
};

}  // namespace qim::pc
