// Single, double and triple clicks counted from the times the display server stamped on the
// presses, not from when the program got round to reading them: a program busy between the two
// presses of a double click still sees a double click.
#pragma once

#include <cstdint>

#include "qim/geometry.h"

namespace qim::display {

class ClickCounter {
 public:
  // As the display's clicks were counted before: presses at most this far apart in time and
  // place make one multiple click.
  static constexpr uint32_t kMaxGapMs = 500;
  static constexpr int32_t kMaxDistance = 32;

  // The count of a left press in `window` at `point`, stamped `serverMs` (a millisecond clock
  // that wraps at 32 bits): 1, or one more than the press before it.
  int32_t Press(uint32_t window, Point point, uint32_t serverMs);
  // The count of the last press, which its release carries.
  int32_t Count() const { return count_; }

 private:
  uint32_t window_ = 0;
  Point point_{};
  uint32_t lastMs_ = 0;
  int32_t count_ = 0;
};

}  // namespace qim::display
