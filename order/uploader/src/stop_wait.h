// Waits of the uploader that a stop request ends at once.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace remsa {

// Waits ms milliseconds unless the stop word is (or becomes) non-zero; true
// when the whole time passed.
inline bool WaitUnlessStopped(long ms, const std::atomic<int32_t>* stopFlag) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (stopFlag && stopFlag->load() != 0) return false;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(10)));
  }
}

}  // namespace remsa
