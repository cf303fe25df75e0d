/*
 * Feeds rows of presses to a ClickCounter and compares the count returned for each press with the
 * expected list. The rows sit on both sides of the time and distance limits, and also change the
 * window and let the clock wrap.
 */
#include "qim/display/click_counter.h"

#include <gtest/gtest.h>

#include <vector>

namespace qim::display {
namespace {

struct Press {
  uint32_t window;
  Point point;
  uint32_t ms;
};

// Each row: presses in order and the counts they must carry.
TEST(ClickCounterTest, CountsPressesCloseInServerTimeAndPlace) {
  // The limits are inclusive: 500 ms still counts and 501 does not. Distance is taken per axis, so
  // 32 off in both x and y still counts, while 33 in x alone does not. Across the wrap, 0x40 minus
  // 0xFFFFFF00 is 0x140 in unsigned arithmetic, a gap of 320 ms.
  const struct {
    const char* what;
    std::vector<Press> presses;
    std::vector<int32_t> counts;
  } cases[] = {
      {"one press", {{1, {10, 10}, 1000}}, {1}},
      {"double click", {{1, {10, 10}, 1000}, {1, {10, 10}, 1150}}, {1, 2}},
      {"triple click", {{1, {10, 10}, 1000}, {1, {11, 9}, 1200}, {1, {12, 10}, 1400}}, {1, 2, 3}},
      {"at the time limit", {{1, {10, 10}, 1000}, {1, {10, 10}, 1500}}, {1, 2}},
      {"past the time limit", {{1, {10, 10}, 1000}, {1, {10, 10}, 1501}}, {1, 1}},
      {"moved too far", {{1, {10, 10}, 1000}, {1, {43, 10}, 1100}}, {1, 1}},
      {"at the distance limit", {{1, {10, 10}, 1000}, {1, {42, 42}, 1100}}, {1, 2}},
      {"another window", {{1, {10, 10}, 1000}, {2, {10, 10}, 1100}}, {1, 1}},
      {"a slow third press starts again", {{1, {5, 5}, 0}, {1, {5, 5}, 300}, {1, {5, 5}, 900}}, {1, 2, 1}},
      {"across the clock's wrap", {{1, {10, 10}, 0xFFFFFF00u}, {1, {10, 10}, 0x00000040u}}, {1, 2}},
      {"the first press at time zero", {{1, {0, 0}, 0}}, {1}},
  };
  for (const auto& c : cases) {
    // A new counter for each row, or the last press of one row could run on into the next.
    ClickCounter counter;
    std::vector<int32_t> counts;
    for (const Press& p : c.presses) counts.push_back(counter.Press(p.window, p.point, p.ms));
    EXPECT_EQ(counts, c.counts) << c.what;
    EXPECT_EQ(counter.Count(), c.counts.back()) << c.what << ": the release carries the last count";
  }
}

}  // namespace
}  // namespace qim::display
