// Waiting on a condition with the toolkit's millisecond time-outs.
#pragma once

#include "qim/pc/wait.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qim::pc::detail {

// Waits until ready() holds or the time-out passes; the lock is held on return.
template <typename Ready>
int WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, long timeoutMs, Ready ready) {
    if (timeoutMs < 0) {
        cv.wait(lock, ready);
        return kQimWaitSignaled;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    return cv.wait_until(lock, deadline, ready) ? kQimWaitSignaled : kQimWaitTimeout;
}

}  // namespace qim::pc::detail
