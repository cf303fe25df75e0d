// Waiting on a condition with the toolkit's millisecond time-outs.
#pragma once

#include "qim/pc/wait.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qim::pc::detail {

// Time-outs from this length on never expire (0x7FFFFFFF is the classic "forever"); a
// deadline that far off would overflow the clock's arithmetic.
constexpr long kLongestTimeoutMs = 0x7FFFFFFF;

// Waits until ready() holds or the time-out passes; the lock is held on return.
template <typename Ready>
int WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, long timeoutMs, Ready ready) {
  if (timeoutMs < 0 || timeoutMs >= kLongestTimeoutMs) {
    cv.wait(lock, ready);
    return kQimWaitSignaled;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  return cv.wait_until(lock, deadline, ready) ? kQimWaitSignaled : kQimWaitTimeout;
}

}  // namespace qim::pc::detail
