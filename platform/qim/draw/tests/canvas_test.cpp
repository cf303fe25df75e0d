/*
 * Checks the canvas by drawing on small in-memory surfaces and comparing what was left there.
 * Shape cases are a table: each draws on a white 6 x 5 surface, which is then turned into a text
 * picture and matched against the expected one. The separate tests cover what such a picture
 * cannot show, namely blended values, alpha, raw byte order and mask coverage.
 */
#include "qim/draw/canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qim::draw {
namespace {

constexpr Colour kWhite{255, 255, 255, 255};
constexpr Colour kRed{255, 0, 0, 255};
constexpr Colour kBlack{0, 0, 0, 255};

// A small RGBA surface with a picture of which pixels are not white ('#').
struct TestSurface {
  // The buffer starts as zeros, which in the colour formats reads as transparent black and would
  // show as ink everywhere, hence the clear to white.
  TestSurface(int32_t w, int32_t h, PixelFormat format = PixelFormat::kRgba32)
      : pixels(size_t(w) * h * Surface::BytesPerPixel(format)),
        surface{pixels.data(), w, h, ptrdiff_t(w) * Surface::BytesPerPixel(format), format},
        canvas(surface) {
    canvas.Clear(kWhite);
  }
  // Differences in alpha count as ink too, and pixels outside the clip are included because
  // GetPixel ignores it.
  std::string Ink() const {
    std::string out;
    for (int32_t y = 0; y < surface.height; ++y) {
      for (int32_t x = 0; x < surface.width; ++x) out += canvas.GetPixel(x, y) == kWhite ? '.' : '#';
      out += '\n';
    }
    return out;
  }
  // Declared in this order because members are initialised in it: the surface points into the
  // buffer and the canvas is built from the surface. A copied TestSurface would still draw into
  // the first one's buffer.
  std::vector<uint8_t> pixels;
  Surface surface;
  Canvas canvas;
};

struct FigureCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  void (*draw)(Canvas&);
  const char* expected;
};

const FigureCase kFigures[] = {
    {"FrameExcludesEndEdges",
     [](Canvas& c) {
       c.FrameRect({1, 1, 5, 4}, kRed);
     },
     "......\n.####.\n.#..#.\n.####.\n......\n"},
    {"FillExcludesEndEdges",
     [](Canvas& c) {
       c.FillRect({1, 1, 3, 3}, kRed);
     },
     "......\n.##...\n.##...\n......\n......\n"},
    {"EmptyRectanglesDrawNothing",
     [](Canvas& c) {
       // Zero width here; in the fill below, the right edge lies left of the left edge.
       c.FrameRect({3, 3, 3, 5}, kRed);
       c.FillRect({2, 2, 1, 4}, kRed);
     },
     "......\n......\n......\n......\n......\n"},
    {"LineCoversBothEnds",
     [](Canvas& c) {
       c.Line({0, 0}, {5, 2}, kRed);
     },
     "##....\n..##..\n....##\n......\n......\n"},
    {"LineOfOnePointIsOnePixel",
     [](Canvas& c) {
       c.Line({2, 2}, {2, 2}, kRed);
     },
     "......\n......\n..#...\n......\n......\n"},
    {"PolylineOfOnePointDrawsNothing",
     [](Canvas& c) {
       const Point p[] = {{2, 2}};
       c.Polyline(p, kRed);
     },
     "......\n......\n......\n......\n......\n"},
    {"PolylineJoinsSegments",
     [](Canvas& c) {
       const Point p[] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
       c.Polyline(p, kRed);
     },
     "####..\n...#..\n...#..\n####..\n......\n"},
    {"PatternIsAlignedToTheSurface",
     [](Canvas& c) {
       // Row 1 uses 0x55 and sets odd columns, row 2 uses 0xAA and sets even ones. Aligned to the
       // rectangle instead, the two rows would be swapped in phase.
       c.FillPattern({1, 1, 5, 3}, kPatternGrey, kBlack);
     },
     "......\n.#.#..\n..#.#.\n......\n......\n"},
    {"DrawingStaysInsideTheClip",
     [](Canvas& c) {
       // The bottom of 9 lies past the surface and is cut to 5.
       c.SetClip({2, 1, 4, 9});
       c.FillRect({0, 0, 6, 5}, kRed);
       c.Line({0, 4}, {5, 4}, kRed);
     },
     "......\n..##..\n..##..\n..##..\n..##..\n"},
    {"FarAwayLineEndsAreClipped",
     [](Canvas& c) {
       // The line's box crosses the clip, so all 200001 pixels are walked and the six on the
       // surface are kept.
       c.Line({-100000, 2}, {100000, 2}, kRed);
     },
     "......\n......\n######\n......\n......\n"},
};

class CanvasFigureTest : public testing::TestWithParam<FigureCase> {};

TEST_P(CanvasFigureTest, DrawsExactlyTheExpectedPixels) {
  TestSurface t(6, 5);
  GetParam().draw(t.canvas);
  EXPECT_EQ(t.Ink(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Figures, CanvasFigureTest, testing::ValuesIn(kFigures),
                         [](const auto& info) { return std::string(info.param.name); });

// A guide-line handle: a white 4 x 4 square inside a red 6 x 6 outline, centred on the point.
TEST(CanvasTest, HandleAtTenTenCoversSevenToTwelve) {
  TestSurface t(20, 20);
  // Clear replaces alpha as well, so the white of the constructor is gone and untouched pixels
  // must read back as fully transparent.
  t.canvas.Clear({0, 0, 0, 0});
  t.canvas.FillRect({8, 8, 12, 12}, kWhite);
  t.canvas.FrameRect({7, 7, 13, 13}, kRed);
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 20; ++x) {
      const bool inside = x >= 7 && x <= 12 && y >= 7 && y <= 12;
      const bool white = x >= 8 && x <= 11 && y >= 8 && y <= 11;
      const Colour want = white ? kWhite : inside ? kRed : Colour{0, 0, 0, 0};
      ASSERT_EQ(t.canvas.GetPixel(x, y), want) << x << "," << y;
    }
  }
}

TEST(CanvasTest, TranslucentFillBlendsAndCornersOfAPolylineBlendOnce) {
  TestSurface t(4, 4);
  t.canvas.FillRect({0, 0, 1, 1}, {0, 0, 0, 128});
  // (0 * 128 + 255 * 127) / 255 = 127, and alpha is 128 + 127 = 255.
  EXPECT_EQ(t.canvas.GetPixel(0, 0), (Colour{127, 127, 127, 255}));
  const Point p[] = {{1, 1}, {3, 1}, {3, 3}};
  t.canvas.Polyline(p, {0, 0, 0, 128});
  // The corner belongs to both segments; blended twice it would be 63.
  EXPECT_EQ(t.canvas.GetPixel(3, 1), (Colour{127, 127, 127, 255}));
}

TEST(CanvasTest, BlendIntoTransparentKeepsColourAndRaisesAlpha) {
  TestSurface t(1, 1);
  t.canvas.Clear({0, 0, 0, 0});
  // At weight 255 the old colour drops out of the mix, so the transparent black beneath leaves no
  // trace.
  t.canvas.BlendPixel(0, 0, {200, 100, 50, 255});
  EXPECT_EQ(t.canvas.GetPixel(0, 0), (Colour{200, 100, 50, 255}));
}

struct FormatCase {
  PixelFormat format;
  std::vector<uint8_t> afterRedFill;
};

TEST(CanvasTest, EachFormatStoresItsOwnByteOrder) {
  const FormatCase cases[] = {
      {PixelFormat::kRgba32, {255, 0, 0, 255}},
      {PixelFormat::kArgb32, {255, 255, 0, 0}},
      {PixelFormat::kGray8, {uint8_t(255 - ((255 * 77) >> 8))}},
  };
  for (const auto& c : cases) {
    TestSurface t(1, 1, c.format);
    t.canvas.FillRect({0, 0, 1, 1}, kRed);
    // Compares raw bytes, since GetPixel would undo the byte order under test.
    EXPECT_EQ(t.pixels, c.afterRedFill) << int(c.format);
  }
}

TEST(CanvasTest, GrayMaskOfBlackInkReadsAsCoverage) {
  TestSurface t(3, 1, PixelFormat::kGray8);
  const uint8_t mask[] = {0, 128, 255};
  // White is darkness 0 and black 255, so each result equals its mask byte.
  t.canvas.BlendMask({0, 0}, mask, 3, 1, 3, kBlack);
  EXPECT_EQ(t.pixels, (std::vector<uint8_t>{0, 128, 255}));
}

TEST(CanvasTest, MaskIsClippedOnEverySide) {
  TestSurface t(3, 3);
  const uint8_t mask[25] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                            255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  t.canvas.SetClip({1, 1, 3, 3});
  // The mask covers -1 to 3 on both axes and the clip keeps 1 and 2, cutting two rows and columns
  // at the top and left and one at the bottom and right.
  t.canvas.BlendMask({-1, -1}, mask, 5, 5, 5, kBlack);
  EXPECT_EQ(t.Ink(), "...\n.##\n.##\n");
}

}  // namespace
}  // namespace qim::draw
