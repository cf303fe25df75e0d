/*
 * Checks fpzf_zfExpSmooth, which turns tracked face rectangles into smoothed squares and fills the
 * engine's result with those to be reported. Both tests place faces in an EngineFixture, run the
 * smoother once on its list, state and result, and read the outcome back from there. Whatever
 * steers the call has to be set before it: faces, history and earlier smoothed values in the first
 * test, the output limit in the second.
 */
#include "tracking/smoothing.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace {

using zftest::EngineFixture;

struct Smoothed {
  int32_t size, sizeChange, x, xChange, y, yChange;
};

TEST(ExpSmooth, FirstAndLaterRectangles) {
  struct Case {
    const char* what;
    zftest::FaceSpec face;
    std::array<int32_t, 6> history;  // x previous, current, y previous, current, size previous, current
    // State of face 0 before and after the call. In the case of the later rectangle, centre y runs
    // through the same steps as x: (50 + 40 + 41) x 341 comes to 44 after the shift by 10, then
    // (44 x 307 + 512 + 42 x 717) >> 10 = 43, where 42 is the old centre 41 plus its change 1.
    Smoothed before, after;
    int32_t foundAfter;
    // Squares drawn around the smoothed centre with half the size, rounded down, on both sides:
    // centre x 31 and size 37 give 31 - 18 = 13 and 31 + 18 = 49. For the face at the bottom
    // right, 60 + 4 = 64 is cut to 63, the last column and row.
    std::vector<FaceRect16> reported;
  };
  const Case cases[] = {
      {"the first rectangle gives its width and centre, changes untouched",
       {{10, 20, 49, 59}, 1, 1, 1},
       {0, 0, 0, 0, 0, 0},
       {0, 7, 0, 8, 0, 9},
       {40, 7, 30, 8, 40, 9},
       2,
       {{10, 20, 50, 60}}},
      // m = ((30 + 80 + 34) x 256 + 512) >> 10 = 36; size (36 x 307 + 512 + 38 x 717) >> 10 = 37,
      // change ((37 - 34) x 409 + 512 + 615 x 4) >> 10 = 4; centre x from (40 + 20 + 26) x 341.
      {"a later rectangle moves by the smoothing formulas with the history",
       {{20, 30, 59, 69}, 2, 1, 1},
       {20, 26, 40, 41, 30, 34},
       {34, 4, 26, 6, 41, 1},
       {37, 4, 31, 6, 43, 1},
       2,
       {{13, 25, 49, 61}}},
      {"already smoothed in this frame: not again",
       {{20, 30, 59, 69}, 2, 1, 2},
       {20, 26, 40, 41, 30, 34},
       {34, 4, 26, 6, 41, 1},
       {34, 4, 26, 6, 41, 1},
       2,
       {{9, 24, 43, 58}}},
      {"not reported: smoothed but not written", {{10, 20, 49, 59}, 1, 0, 1}, {}, {}, {40, 0, 30, 0, 40, 0}, 2, {}},
      {"a square beyond the picture is clipped to it",
       {{0, 50, 9, 59}, 1, 1, 1},
       {},
       {},
       {10, 0, 5, 0, 55, 0},
       2,
       {{0, 50, 10, 60}}},
      {"a square beyond the bottom right",
       {{56, 56, 63, 63}, 1, 1, 1},
       {},
       {},
       {8, 0, 60, 0, 60, 0},
       2,
       {{56, 56, 63, 63}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture engine(64, 64);
    engine.SetFaces({c.face});
    TrackedFaceList& l = engine.list();
    // The six values land at the start of the history array, which is where face 0 keeps its own.
    std::copy(c.history.begin(), c.history.end(), l.history);
    l.smoothedSize[0] = c.before.size, l.sizeChange[0] = c.before.sizeChange;
    l.smoothedCentreX[0] = c.before.x, l.xChange[0] = c.before.xChange;
    l.smoothedCentreY[0] = c.before.y, l.yChange[0] = c.before.yChange;
    fpzf_zfExpSmooth(&engine.result(), &l, &engine.state());
    EXPECT_EQ(l.foundFlag[0], c.foundAfter);
    const Smoothed got{l.smoothedSize[0], l.sizeChange[0],      l.smoothedCentreX[0],
                       l.xChange[0],      l.smoothedCentreY[0], l.yChange[0]};
    EXPECT_EQ(std::tie(got.size, got.sizeChange, got.x, got.xChange, got.y, got.yChange),
              std::tie(c.after.size, c.after.sizeChange, c.after.x, c.after.xChange, c.after.y, c.after.yChange));
    // Must stop on a mismatch, because the loop below indexes the result by the expected number of
    // rectangles.
    ASSERT_EQ(engine.result().count, int32_t(c.reported.size()));
    for (size_t k = 0; k < c.reported.size(); ++k) {
      const FaceRect16& r = engine.result().rects[k];
      EXPECT_EQ(std::tie(r.left, r.top, r.right, r.bottom),
                std::tie(c.reported[k].left, c.reported[k].top, c.reported[k].right, c.reported[k].bottom));
    }
  }
}

TEST(ExpSmooth, CountCutToTheFaceOutNumber) {
  struct Case {
    int32_t faceOut, count;
    int32_t firstLeft;
  };
  // Face 0 is not reported; faces 1 to 3 are, at lefts 10, 20 and 30 (size 8).
  const Case cases[] = {{1, 1, 10}, {2, 2, 10}, {5, 3, 10}};
  // With a limit of 5 the count is still 3, since no more faces are reportable; face 0 must not
  // use up a place, or the first left would be 0.
  for (const auto& c : cases) {
    EngineFixture engine(64, 64, 5);
    engine.SetFaces(
        {{{0, 0, 7, 7}, 1, 0, 1}, {{10, 0, 17, 7}, 1, 1, 1}, {{20, 0, 27, 7}, 1, 1, 1}, {{30, 0, 37, 7}, 1, 1, 1}});
    ZmfpafHandle handle{nullptr, &engine.state(), &engine.list()};
    // The limit reaches the smoother through the state that the handle shares with the fixture, so
    // it is set before the call.
    ZMFPAF_SetFaceOutNumber(&handle, c.faceOut);
    fpzf_zfExpSmooth(&engine.result(), &engine.list(), &engine.state());
    EXPECT_EQ(engine.result().count, c.count) << c.faceOut;
    EXPECT_EQ(engine.result().rects[0].left, c.firstLeft) << "the first reportable face";
  }
}

}  // namespace
