/*
 * Checks, pixel by pixel, the guide layers that CTextLayer builds: frame outlines, seam lines with
 * handles, and masks with a hole pattern. Outline and Seam wrap the two modes of
 * CreateRectLineLayer, chosen by its last argument. The results are then read through the mask,
 * which tells drawn from transparent pixels, and through the colour pixels. Input points and
 * frames are in the same coordinates as the bounds, whose left top corner becomes pixel (0, 0) of
 * the layer.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "app/shell/text/text_layer.h"
#include "text_fixture.h"

namespace {

using qim::Layer;
using qim::Ref;

// Channels run blue, green, red, so the 255 in last place is red.
constexpr Bgr kRed{0, 0, 255};
constexpr Bgr kWhite{255, 255, 255};

// The frame mode: no points are passed, and the outline of the frame is all that can be drawn.
Layer* Outline(SRect32 frame, SRect32 bounds) {
  CTextLayer maker;
  return maker.CreateRectLineLayer(frame, bounds, 0x2067FE, nullptr, 0, nullptr, 0, nullptr, 0, false);
}

// The line mode: the frame only has to be non-empty and is not outlined. The vectors come by value
// because CreateRectLineLayer rewrites the points it is given, so a caller's lists stay as they
// were.
Layer* Seam(SRect32 bounds, std::vector<POINT> lineA, std::vector<POINT> lineB = {}, std::vector<POINT> handles = {}) {
  CTextLayer maker;
  return maker.CreateRectLineLayer(bounds, bounds, 0x2067FE, lineA.data(), int(lineA.size()),
                                   lineB.empty() ? nullptr : lineB.data(), int(lineB.size()), handles.data(),
                                   int(handles.size()), true);
}

// Counts pixels with a non-zero mask value. The layer must have a mask, as the pointer is
// dereferenced unchecked.
int OpaqueCount(const Layer& layer) {
  int n = 0;
  for (int32_t y = 0; y < layer.Height(); ++y)
    for (int32_t x = 0; x < layer.Width(); ++x) n += MaskAt(*layer.GetMask(), x, y) != 0;
  return n;
}

TEST(GuideLayerTest, HandleIsAWhiteSquareInARedOutline) {
  Ref<Layer> layer(Seam({0, 0, 20, 20}, {}, {}, {{10, 10}}));
  ASSERT_TRUE(layer && layer->GetMask());
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 20; ++x) {
      // A handle covers 6 x 6 pixels, from 3 before its point to 2 after it: 10 gives 7 to 12. The
      // white part is the 4 x 4 square within, 8 to 11.
      const bool outline = x >= 7 && x <= 12 && y >= 7 && y <= 12;
      const bool inside = x >= 8 && x <= 11 && y >= 8 && y <= 11;
      EXPECT_EQ(MaskAt(*layer->GetMask(), x, y), outline ? 255 : 0) << x << "," << y;
      if (outline) {
        EXPECT_EQ(ColourAt(*layer, x, y), inside ? kWhite : kRed) << x << "," << y;
      }
    }
  }
}

TEST(GuideLayerTest, FrameEqualToTheBoundsOutlinesTheEdges) {
  const struct {
    SRect32 frame, bounds;
  } cases[] = {{{0, 0, 30, 20}, {0, 0, 30, 20}},
               {{500, 40, 530, 60}, {500, 40, 530, 60}},
               {{40000, 70000, 40030, 70020}, {40000, 70000, 40030, 70020}}};  // beyond 16 bits
  // All three cases must give the same 30 x 20 picture, since only the distance from the bounds'
  // corner matters.
  for (const auto& c : cases) {
    Ref<Layer> layer(Outline(c.frame, c.bounds));
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->Width(), 30);
    ASSERT_EQ(layer->Height(), 20);
    for (int32_t y = 0; y < 20; ++y) {
      for (int32_t x = 0; x < 30; ++x) {
        // Right and bottom are exclusive, so the last drawn column is 29 and the last row 19.
        const bool edge = x == 0 || y == 0 || x == 29 || y == 19;
        ASSERT_EQ(MaskAt(*layer->GetMask(), x, y), edge ? 255 : 0) << x << "," << y;
        if (edge) {
          ASSERT_EQ(ColourAt(*layer, x, y), kRed);
        }
      }
    }
  }
}

TEST(GuideLayerTest, LayerSizeFollowsTheBoundsAndIsAtLeastOnePixel) {
  const struct {
    SRect32 bounds;
    int32_t width, height;
  } cases[] = {{{5, 5, 5, 40}, 1, 35}, {{0, 0, 0, 0}, 1, 1}, {{10, 10, 4, 2}, 1, 1}, {{-50, -60, 50, 60}, 100, 120}};
  // A zero or negative extent is raised to 1: {10, 10, 4, 2} would be -6 x -8 and becomes 1 x 1,
  // while {5, 5, 5, 40} keeps its height of 35.
  for (const auto& c : cases) {
    Ref<Layer> layer(Outline({0, 0, 10, 10}, c.bounds));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->Width(), c.width);
    EXPECT_EQ(layer->Height(), c.height);
  }
}

TEST(GuideLayerTest, EmptyFrameGivesNoLayerInEitherMode) {
  // No width, no height, and right before left. The bounds and the line are valid here, so the
  // null result can only come from the frame.
  for (const SRect32 frame : {SRect32{0, 0, 0, 10}, SRect32{0, 0, 10, 0}, SRect32{10, 10, 5, 20}}) {
    POINT line[2] = {{0, 0}, {5, 5}};
    CTextLayer maker;
    EXPECT_EQ(maker.CreateRectLineLayer(frame, {0, 0, 20, 20}, 0, line, 2, nullptr, 0, nullptr, 0, true), nullptr);
    EXPECT_EQ(maker.CreateRectLineLayer(frame, {0, 0, 20, 20}, 0, line, 2, nullptr, 0, nullptr, 0, false), nullptr);
  }
}

TEST(GuideLayerTest, OnePointLinesDrawNothing) {
  const struct {
    std::vector<POINT> lineA, lineB;
  } cases[] = {{{{5, 5}}, {}}, {{}, {{5, 5}}}, {{{5, 5}}, {{6, 6}}}, {{}, {}}};
  // A segment needs two points of the same list. The case {5, 5} and {6, 6} shows that the two
  // lists are not joined to each other.
  for (const auto& c : cases) {
    Ref<Layer> layer(Seam({0, 0, 20, 20}, c.lineA, c.lineB));
    ASSERT_TRUE(layer);
    EXPECT_EQ(OpaqueCount(*layer), 0);
  }
}

TEST(GuideLayerTest, LinesAreRedAndOpaqueAndEverythingElseTransparent) {
  Ref<Layer> layer(Seam({0, 0, 20, 20}, {{2, 3}, {17, 3}, {17, 15}}, {{0, 19}, {19, 19}}));
  ASSERT_TRUE(layer);
  // Both ends of a segment are drawn: x 2 to 17 gives 16 pixels, y 4 to 15 adds 12 because the
  // corner at (17, 3) is already counted, and x 0 to 19 gives 20.
  EXPECT_EQ(OpaqueCount(*layer), 16 + 12 + 20);
  for (const POINT p : {POINT{2, 3}, POINT{10, 3}, POINT{17, 9}, POINT{17, 15}, POINT{0, 19}, POINT{19, 19}}) {
    EXPECT_EQ(MaskAt(*layer->GetMask(), p.x, p.y), 255);
    EXPECT_EQ(ColourAt(*layer, p.x, p.y), kRed);
  }
}

TEST(GuideLayerTest, PointsAreTurnedIntoLayerCoordinatesInPlace) {
  // The arrays are input and output at once. With the corner at (100, 200), the point (110, 220)
  // comes back as (10, 20), so a caller who needs the original points must keep a copy.
  POINT lineA[2] = {{110, 220}, {150, 220}};
  POINT lineB[2] = {{100, 200}, {100, 240}};
  POINT handles[1] = {{130, 230}};
  CTextLayer maker;
  Ref<Layer> layer(
      maker.CreateRectLineLayer({100, 200, 160, 250}, {100, 200, 160, 250}, 0, lineA, 2, lineB, 2, handles, 1, true));
  ASSERT_TRUE(layer);
  EXPECT_EQ(lineA[0], (POINT{10, 20}));
  EXPECT_EQ(lineA[1], (POINT{50, 20}));
  EXPECT_EQ(lineB[1], (POINT{0, 40}));
  EXPECT_EQ(handles[0], (POINT{30, 30}));
  EXPECT_EQ(MaskAt(*layer->GetMask(), 10, 20), 255);
  EXPECT_EQ(MaskAt(*layer->GetMask(), 0, 40), 255);
  EXPECT_EQ(ColourAt(*layer, 30, 30), kWhite);
}

TEST(GuideLayerTest, CoordinatesBeyondSixteenBitsDrawWhereTheyShould) {
  // A seam at 200 % of a long panorama: the view lies past 32767 and the seam runs far
  // outside it on both sides.
  const SRect32 view{65000, 33000, 65100, 33100};
  CTextLayer maker;
  // Relative to the view the seam runs from x = -264950... to 50 in row 50, then down column 50
  // far past the last row, so both segments have to be clipped.
  POINT seam[3] = {{-200000, 33050}, {65050, 33050}, {65050, 900000}};
  POINT handles[1] = {{65020, 33020}};
  Ref<Layer> layer(maker.CreateRectLineLayer(view, view, 0, seam, 3, nullptr, 0, handles, 1, true));
  ASSERT_TRUE(layer);
  EXPECT_EQ(seam[1], (POINT{50, 50}));
  for (int32_t x = 0; x <= 50; ++x) EXPECT_EQ(MaskAt(*layer->GetMask(), x, 50), 255) << x;
  for (int32_t y = 50; y < 100; ++y) EXPECT_EQ(MaskAt(*layer->GetMask(), 50, y), 255) << y;
  // The pixel diagonally beyond the corner stays empty: neither segment overshoots the point where
  // they meet.
  EXPECT_EQ(MaskAt(*layer->GetMask(), 51, 49), 0);
  EXPECT_EQ(ColourAt(*layer, 20, 20), kWhite);
  EXPECT_EQ(MaskAt(*layer->GetMask(), 17, 17), 255);
  // Row 50 gives 51 pixels, column 50 adds 49 below the corner, and the handle adds its 36, as its
  // square from 17 to 22 touches neither line.
  EXPECT_EQ(OpaqueCount(*layer), 51 + 49 + 36);
}

TEST(GuideLayerTest, ExtremeCoordinatesAreHeldNotWrapped) {
  CTextLayer maker;
  POINT seam[2] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}};
  POINT handles[2] = {{INT_MIN, 5}, {INT_MAX, INT_MAX}};
  const SRect32 bounds{INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX};
  Ref<Layer> layer(maker.CreateRectLineLayer(bounds, bounds, 0, seam, 2, nullptr, 0, handles, 2, true));
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->Width(), 10);
  // INT_MIN less the corner at INT_MAX - 10 does not fit 32 bits, so the result is held at
  // INT_MIN. Wrapping would turn it into a small positive coordinate.
  EXPECT_EQ(seam[0], (POINT{INT_MIN, INT_MIN}));
  Ref<Layer> outline(Outline({INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 8, 8}));
  ASSERT_TRUE(outline);
  EXPECT_EQ(OpaqueCount(*outline), 0);                                              // the frame's edges lie far outside
  // The frame is valid, so it is the size of the bounds that makes the call fail.
  EXPECT_EQ(Outline({0, 0, 5, 5}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}), nullptr);  // too large a layer
}

TEST(MaskLayerTest, OpaqueExceptThePatternHolesInsideTheRectangles) {
  // The rectangles are already in layer coordinates: they are not shifted by the bounds' corner at
  // (100, 100).
  std::vector<SRect32> rectangles = {{2, 2, 10, 6}, {20, 0, 30, 20}};
  SRect32 bounds{100, 100, 132, 124};  // only the size counts
  CTextLayer maker;
  Ref<Layer> layer(maker.CreateMaskLayer(rectangles, bounds));
  ASSERT_TRUE(layer && layer->GetMask());
  ASSERT_EQ(layer->Width(), 32);
  ASSERT_EQ(layer->Height(), 24);
  EXPECT_EQ(layer->GetRect().left, 0);
  int holes = 0;
  for (int32_t y = 0; y < 24; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      ASSERT_EQ(ColourAt(*layer, x, y), kWhite);
      bool inside = false;
      // Right and bottom edges are exclusive, as for the frames.
      for (const SRect32& r : rectangles) inside |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      const uint8_t m = MaskAt(*layer->GetMask(), x, y);
      if (!inside) {
        ASSERT_EQ(m, 255) << x << "," << y;
        continue;
      }
      // An even 50 % pattern: every other pixel a hole, alternating row by row.
      ASSERT_EQ(m, (x + y) % 2 == 0 ? 0 : 255) << x << "," << y;
      holes += m == 0;
    }
  }
  // The areas are 32 and 200 pixels and half of each are holes, 116 in all.
  EXPECT_EQ(holes, (8 * 4 + 10 * 20) / 2);
}

TEST(MaskLayerTest, EmptyBoundsGiveNoLayer) {
  std::vector<SRect32> rectangles = {{0, 0, 5, 5}};
  // Unlike CreateRectLineLayer, which raises such bounds to one pixel, CreateMaskLayer returns
  // null for them.
  for (SRect32 bounds : {SRect32{0, 0, 0, 10}, SRect32{0, 0, 10, 0}, SRect32{5, 5, 1, 1}}) {
    CTextLayer maker;
    EXPECT_EQ(maker.CreateMaskLayer(rectangles, bounds), nullptr);
  }
  // An empty list of rectangles is no failure: the layer is made without holes, and all 3 x 2
  // pixels are opaque.
  std::vector<SRect32> none;
  SRect32 bounds{0, 0, 3, 2};
  CTextLayer maker;
  Ref<Layer> plain(maker.CreateMaskLayer(none, bounds));
  ASSERT_TRUE(plain);
  EXPECT_EQ(OpaqueCount(*plain), 6);
}

}  // namespace
