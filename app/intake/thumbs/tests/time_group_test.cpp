// The shooting group a click grows into, by taking time.
#include "app/intake/thumbs/time_group.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeGroup, GrowsByTimeAndTakesTheNearestFirst) {
  std::vector<int64_t> every30(100);
  for (size_t i = 0; i < every30.size(); ++i) every30[i] = 1000 + int64_t(i) * 30;
  // The photo step hands only the candidates within 30 photos of the click: indices 0 to 38.
  const std::vector<int64_t> candidates(every30.begin(), every30.begin() + 39);
  std::vector<size_t> all;
  for (size_t i = 0; i < 39; ++i) all.push_back(i);
  EXPECT_EQ(SelectTimeGroup(candidates, 9, 40), all);
  EXPECT_EQ(SelectTimeGroup(candidates, 9, 10), (std::vector<size_t>{9, 10, 8, 11, 7, 12, 6, 13, 5, 14}));

  struct Case {
    const char* what;
    std::vector<int64_t> times;
    size_t clicked;
    int32_t maximum;
    std::vector<size_t> chosen;
  };
  const Case cases[] = {
      {"a tie takes the later photo", {0, 10, 20, 30, 40}, 2, 2, {2, 3}},
      {"a gap of more than 40 seconds ends the group", {0, 30, 100, 130}, 1, 40, {0, 1}},
      {"the group grows from its widened span", {0, 35, 70, 105}, 0, 40, {0, 1, 2, 3}},
      {"a single photo", {0, 500}, 1, 40, {1}},
      {"nearer in time before nearer in the list", {0, 38, 40, 60}, 2, 2, {2, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectTimeGroup(c.times, c.clicked, c.maximum), c.chosen) << c.what;
}

}  // namespace
