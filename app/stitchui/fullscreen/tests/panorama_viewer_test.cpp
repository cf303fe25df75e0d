#include "app/stitchui/fullscreen/panorama_viewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace fullscreen {
namespace {

// A DIB-like source whose blue byte is the column (mod 256) and green the row (mod 256),
// in a buffer exactly as large as its rows, so a read past it is caught by the sanitizers.
struct Source {
  int32_t width, height;
  int64_t step;
  std::vector<uint8_t> pixels;
  Source(int32_t w, int32_t h) : width(w), height(h), step(DibRowStep(w)), pixels(size_t(step * h)) {
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = &pixels[size_t(y * step + 3 * x)];
        p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 200;
      }
    }
  }
  ViewerSource View() const { return {pixels.data(), width, height, step}; }
};

struct Frame {
  int32_t width, height;
  int64_t step;
  std::vector<uint8_t> pixels;
  Frame(int32_t w, int32_t h) : width(w), height(h), step(DibRowStep(w)), pixels(size_t(step * h)) {}
  ViewerFrame View() { return {pixels.data(), width, height, step}; }
  const uint8_t* At(int32_t x, int32_t y) const { return &pixels[size_t(y * step + 3 * x)]; }
};

TEST(PanoramaViewer, ColumnAtTheRadiusLooksFortyFiveDegreesAside) {
  ViewerTables tables;
  tables.Build(3600, 600, 1200, 600, 1.0, DibRowStep(1200));
  EXPECT_NEAR(tables.radius, 572.96, 0.01);
  EXPECT_NEAR(tables.distance, tables.radius, 1e-9);
  // Column 600 + 573 lies R from the centre: R x pi / 4 source columns aside.
  EXPECT_NEAR(tables.xLen[600 + 573], 450.0, 0.1);
  EXPECT_DOUBLE_EQ(tables.xLen[600], 0.0);

  const Source source(3600, 600);
  Frame frame(1200, 600);
  int32_t x = 0, y = 0, atLimit = 0;
  ViewerFrame view = frame.View();
  ASSERT_TRUE(PanoramaViewer(source.View(), tables, x, y, atLimit, view));
  EXPECT_EQ(tables.x[600 + 573], 3 * 450);
  // At zoom 1 the whole height shows: the top row comes from the picture's top.
  EXPECT_EQ(frame.At(600, 0)[1], 599 % 256);
}

TEST(PanoramaViewer, TiltStaysWithinTheVerticalLimit) {
  EXPECT_EQ(VerticalLimit(600, 1.0), 0);
  EXPECT_EQ(VerticalLimit(600, 2.0), 150);
  EXPECT_EQ(VerticalLimit(600, 2.875), 195);

  const Source source(400, 600);
  Frame frame(64, 48);
  ViewerTables tables;
  tables.Build(400, 600, 64, 48, 2.0, frame.step);
  struct Case {
    int32_t asked, kept, atLimit;
  };
  for (const Case& c : {Case{1000, 150, 1}, Case{-1000, -150, 1}, Case{150, 150, 1}, Case{10, 10, 0}, Case{0, 0, 0}}) {
    int32_t x = 0, y = c.asked, atLimit = -1;
    ViewerFrame view = frame.View();
    ASSERT_TRUE(PanoramaViewer(source.View(), tables, x, y, atLimit, view));
    EXPECT_EQ(y, c.kept) << c.asked;
    EXPECT_EQ(atLimit, c.atLimit) << c.asked;
  }
  // At zoom 1 there is no room to tilt: always at the limit.
  tables.Build(400, 600, 64, 48, 1.0, frame.step);
  int32_t x = 0, y = 30, atLimit = 0;
  ViewerFrame view = frame.View();
  ASSERT_TRUE(PanoramaViewer(source.View(), tables, x, y, atLimit, view));
  EXPECT_EQ(y, 0);
  EXPECT_EQ(atLimit, 1);
}

TEST(PanoramaViewer, TurningAcrossTheRightEdgeContinuesFromTheLeft) {
  const Source source(200, 100);
  Frame frame(80, 50);
  ViewerTables tables;
  tables.Build(200, 100, 80, 50, 1.0, frame.step);

  struct Case {
    int32_t asked, wrapped;
  };
  for (const Case& c : {Case{-5, 195}, Case{205, 5}, Case{-405, 195}, Case{199, 199}}) {
    int32_t x = c.asked, y = 0, atLimit = 0;
    ViewerFrame view = frame.View();
    ASSERT_TRUE(PanoramaViewer(source.View(), tables, x, y, atLimit, view));
    EXPECT_EQ(x, c.wrapped) << c.asked;
  }

  // The view's centre on the seam: blue runs up to the last column, then starts again at 0.
  int32_t x = 199, y = 0, atLimit = 0;
  ViewerFrame view = frame.View();
  ASSERT_TRUE(PanoramaViewer(source.View(), tables, x, y, atLimit, view));
  int32_t jumps = 0;
  bool sawLastColumn = false;
  for (int32_t i = 0; i < frame.width; ++i) {
    const int32_t blue = frame.At(i, 25)[0];
    if (tables.x[size_t(i)] == 3 * 199) {
      // Not blended with the first column.
      EXPECT_EQ(blue, 199);
      EXPECT_EQ(tables.perX[size_t(i)], 8);
      sawLastColumn = true;
    }
    if (i > 0) {
      const int32_t step = blue - frame.At(i - 1, 25)[0];
      if (step < -150)
        ++jumps;  // the seam: from 199 back to the first columns
      else
        EXPECT_LE(std::abs(step), 4) << "column " << i;
    }
  }
  EXPECT_TRUE(sawLastColumn);
  EXPECT_EQ(jumps, 1);
}

TEST(PanoramaViewer, UniformPictureStaysUniformAndBlendsSumToOne) {
  Source source(90, 40);
  for (size_t i = 0; i < source.pixels.size(); ++i) source.pixels[i] = 77;
  Frame frame(33, 21);
  ViewerTables tables;
  tables.Build(90, 40, 33, 21, 1.5, frame.step);
  int32_t x = 17, y = 3, atLimit = 0;
  ViewerFrame view = frame.View();
  ASSERT_TRUE(PanoramaViewer(source.View(), tables, x, y, atLimit, view));
  for (int32_t r = 0; r < frame.height; ++r) {
    for (int32_t i = 0; i < frame.width; ++i) EXPECT_EQ(frame.At(i, r)[2], 77) << i << "," << r;
  }
}

// Odd sizes, every zoom step and tilts far past the limits: no offset leaves the source (the
// sanitizers watch the exact-size buffer) and every pixel comes from the picture.
TEST(PanoramaViewer, NoReadOutsideThePictureWhateverThePanTiltAndZoom) {
  for (const auto& [W, H] : {std::pair{51, 7}, std::pair{40, 33}, std::pair{3, 1}, std::pair{1, 2}}) {
    const Source source(W, H);
    for (const auto& [w, h] : {std::pair{31, 9}, std::pair{8, 40}, std::pair{1, 1}}) {
      Frame frame(w, h);
      for (double zoom = 1.0; zoom < 3.0; zoom += 0.125) {
        ViewerTables tables;
        tables.Build(W, H, w, h, zoom, frame.step);
        for (int32_t tilt : {-1000, -3, 0, 2, 1000}) {
          for (int32_t pan : {-W - 1, 0, W / 2, W - 1, 3 * W}) {
            int32_t x = pan, y = tilt, atLimit = 0;
            ViewerFrame view = frame.View();
            ASSERT_TRUE(PanoramaViewer(source.View(), tables, x, y, atLimit, view));
            for (int32_t r = 0; r < h; ++r) {
              for (int32_t i = 0; i < w; ++i) {
                ASSERT_LT(frame.At(i, r)[0], std::max(W, 1)) << W << "x" << H << " in " << w << "x" << h;
                ASSERT_LT(frame.At(i, r)[1], H);
                ASSERT_EQ(frame.At(i, r)[2], 200);
              }
            }
          }
        }
      }
    }
  }
}

TEST(PanoramaViewer, DrawsNothingWithoutASourceOrForOtherSizes) {
  const Source source(100, 50);
  Frame frame(20, 10);
  ViewerTables tables;
  tables.Build(100, 50, 20, 10, 1.0, frame.step);
  int32_t x = 0, y = 0, atLimit = 0;
  ViewerFrame view = frame.View();
  EXPECT_FALSE(PanoramaViewer({}, tables, x, y, atLimit, view));
  const Source other(120, 50);
  EXPECT_FALSE(PanoramaViewer(other.View(), tables, x, y, atLimit, view));
  Frame small(10, 10);
  ViewerFrame smallView = small.View();
  EXPECT_FALSE(PanoramaViewer(source.View(), tables, x, y, atLimit, smallView));
  ViewerTables none;
  EXPECT_FALSE(PanoramaViewer(source.View(), none, x, y, atLimit, view));
  tables.Build(0, 50, 20, 10, 1.0, frame.step);
  EXPECT_TRUE(tables.Empty());
}

}  // namespace
}  // namespace fullscreen
