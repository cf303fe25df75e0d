/*
 * Compares each press with the stored previous one, then extends or restarts the count.
 */
#include "qim/display/click_counter.h"

#include <cstdlib>

namespace qim::display {

int32_t ClickCounter::Press(uint32_t window, Point point, uint32_t serverMs) {
  // Unsigned difference: the server's clock wraps after 49 days.
  const bool soon = count_ > 0 && serverMs - lastMs_ <= kMaxGapMs;
  const bool near = std::abs(point.x - point_.x) <= kMaxDistance && std::abs(point.y - point_.y) <= kMaxDistance;
  count_ = soon && near && window == window_ ? count_ + 1 : 1;
  // The reference moves with every press, so presses on one spot at 0, 400 and 800 ms count 1, 2,
  // 3.
  window_ = window;
  point_ = point;
  lastMs_ = serverMs;
  return count_;
}

}  // namespace qim::display
