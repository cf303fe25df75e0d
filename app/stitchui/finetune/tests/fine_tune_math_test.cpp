// The fine-tune step's arithmetic: the refusal of points on one line and of triangles too
// different in size, the row flip between markers and engine, and auto match keeping the
// engine's patch inside the photo.
#include "app/stitchui/finetune/fine_tune_math.h"

#include <gtest/gtest.h>

#include "app/stitchui/finetune/fine_tune_panel.h"

namespace {

TEST(FineTuneMathTest, PointsOnOneLine) {
  struct Case {
    POINT p[3];
    bool collinear;
  };
  const Case cases[] = {
      {{{0, 0}, {10, 10}, {20, 20}}, true}, {{{0, 0}, {10, 0}, {5, 1}}, true},  // 10 + 5.10 + 5.10 - 20 = 0.2
      {{{0, 0}, {10, 0}, {5, 3}}, false},                                       // 1.66
      {{{7, 7}, {7, 7}, {7, 7}}, true},     {{{0, 0}, {100, 0}, {100, 100}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCoLine(c.p), c.collinear) << c.p[2].x << "," << c.p[2].y;
}

TEST(FineTuneMathTest, TrianglesMayDifferBy200PixelsASide) {
  // Sides 100, 100, 141 against 300, 100, 316: the first differs by exactly 200.
  const POINT a[3] = {{0, 0}, {100, 0}, {100, 100}};
  const POINT accepted[3] = {{0, 0}, {300, 0}, {300, 100}};
  const POINT refused[3] = {{0, 0}, {301, 0}, {301, 100}};
  EXPECT_FALSE(IsPositionOffsetTooFar(a, accepted));
  EXPECT_TRUE(IsPositionOffsetTooFar(a, refused));
  EXPECT_TRUE(IsPositionOffsetTooFar(refused, a));
}

TEST(FineTuneMathTest, RowsFlipFromTheHeightItself) {
  const POINT marks1[3] = {{10, 100}, {20, 0}, {30, 599}};
  const POINT marks2[3] = {{40, 50}, {50, 60}, {60, 70}};
  POINT pairs[6];
  MarkersToPairs(marks1, marks2, 600, 400, true, pairs);
  EXPECT_EQ(pairs[0], (POINT{10, 500}));  // 600 - 100
  EXPECT_EQ(pairs[1], (POINT{40, 350}));
  EXPECT_EQ(pairs[2], (POINT{20, 600}));
  EXPECT_EQ(pairs[4], (POINT{30, 1}));
  POINT back1[3], back2[3];
  PairsToMarkers(pairs, 600, 400, true, back1, back2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back1[i], marks1[i]);
    EXPECT_EQ(back2[i], marks2[i]);
  }
  // One above the other: the pair's first photo is photo 2.
  MarkersToPairs(marks1, marks2, 600, 400, false, pairs);
  EXPECT_EQ(pairs[0], (POINT{40, 350}));
  EXPECT_EQ(pairs[1], (POINT{10, 500}));
  PairsToMarkers(pairs, 600, 400, false, back1, back2);
  EXPECT_EQ(back1[0], marks1[0]);
  EXPECT_EQ(back2[0], marks2[0]);
}

TEST(FineTuneMathTest, AutoMatchKeepsThePatchInsideAndTakesTheClampBack) {
  const SIZE photo{2048, 1536};
  POINT given{};
  const auto shiftBy = [&given](POINT d, bool ok) {
    return [&given, d, ok](POINT& source, POINT& target) {
      given = source;
      target = {target.x + d.x, target.y + d.y};
      return ok;
    };
  };
  // 2 pixels from the left edge: the engine gets x = 4, the match moves back by 2.
  std::optional<POINT> moved = AutoMatchMarker({2, 700}, photo, {500, 800}, photo, shiftBy({10, 5}, true));
  EXPECT_EQ(given, (POINT{4, 700}));
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, (POINT{508, 1536 - 805}));
  // Near the far corner: at most width - 5 and height - 5.
  AutoMatchMarker({2047, 1535}, photo, {500, 800}, photo, shiftBy({1, 1}, true));
  EXPECT_EQ(given, (POINT{2043, 1531}));
  // Nothing found, the target left as it was, or a match outside the photo: nothing moves.
  EXPECT_FALSE(AutoMatchMarker({300, 300}, photo, {500, 800}, photo, shiftBy({3, 3}, false)));
  EXPECT_FALSE(AutoMatchMarker({300, 300}, photo, {500, 800}, photo, shiftBy({0, 0}, true)));
  EXPECT_FALSE(AutoMatchMarker({300, 300}, photo, {2040, 800}, photo, shiftBy({20, 0}, true)));
  EXPECT_FALSE(AutoMatchMarker({300, 300}, photo, {500, 800}, photo, nullptr));
}

}  // namespace
