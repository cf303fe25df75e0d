// Backlight and green detectors on HSL copies of painted pictures.
#include <gtest/gtest.h>

#include "scene/scene_detectors.h"
#include "scene_fixture.h"

namespace {

using scenetest::Picture;

// Checks the verdicts of the backlight, orientation and green detectors on pictures whose layout
// is known exactly. Each picture is painted in BGR, converted to HSL with the picture's own row
// stride, and handed to a detector together with its size. Output variables start at values that
// are not among the expected verdicts, so a detector that writes nothing is noticed. The tables
// place cases just on either side of a limit where one is being tested.
std::vector<uint8_t> Hsl(Picture& p) {
  std::vector<uint8_t> hsl(p.bytes.size());
  BGRtoHSLImage(p.bytes.data(), hsl.data(), p.height, p.width, int32_t(p.RowBytes()));
  return hsl;
}

// Grey cells of a 7 x 10 grid over a 280 x 210 picture: dark where the pattern says '#'.
Picture Cells(const char* rows[7], uint8_t dark, uint8_t bright) {
  // A cell is 28 pixels wide and 30 high, so x / 28 stays within 0..9 and y / 30 within 0..6.
  return scenetest::MakePicture(280, 210, [&](int32_t x, int32_t y, uint8_t* p) {
    p[0] = p[1] = p[2] = rows[y / 30][x / 28] == '#' ? dark : bright;
  });
}

// A backlit picture needs its dark cells at the edge that is the bottom in the scene, which
// depends on the row order given by topDown. The same dark first rows count in a bottom-up copy
// and not in an upright one.
TEST(BacklightTest, DarkCellsAtTheBottomEdgeOnly) {
  const char* bottom[7] = {"..........", "..........", "..........", "..........",
                           "..........", "##########", "##########"};
  const char* top[7] = {"##########", "##########", "..........", "..........",
                        "..........", "..........", ".........."};
  const char* side[7] = {"###.......", "###.......", "###.......", "###.......",
                         "###.......", "###.......", ".........."};
  const char* none[7] = {"..........", "..........", "..........", "..........",
                         "..........", "..........", ".........."};
  // Means of 68 and 69 differ by one grey level and get opposite verdicts, which pins the darkness
  // limit between them.
  struct Case {
    const char* name;
    const char** rows;
    uint8_t dark, bright;
    int32_t topDown;
    uint32_t backlit;
  } cases[] = {
      {"dark bottom", bottom, 10, 230, 1, 1},
      {"dark bottom of a bottom-up copy is its first rows", top, 10, 230, 0, 1},
      {"dark top of an upright picture", top, 10, 230, 1, 0},
      {"dark side reaching further than the bottom", side, 10, 230, 1, 0},
      {"uniform grey", none, 128, 128, 1, 0},
      {"dark cells of mean 69", bottom, 69, 250, 1, 0},
      {"dark cells of mean 68", bottom, 68, 250, 1, 1},
      {"ratio below 3000", bottom, 60, 170, 1, 0},
  };
  for (const Case& c : cases) {
    Picture p = Cells(c.rows, c.dark, c.bright);
    const auto hsl = Hsl(p);
    scenetest::Pool pool;
    uint32_t backlit = 7;
    EXPECT_EQ(BacklitDetectorOnHSL(pool.Handle(), p.height, p.width, hsl.data(), c.topDown, &backlit), 0u) << c.name;
    EXPECT_EQ(backlit, c.backlit) << c.name;
    // The detector must give back its working memory whatever the verdict.
    EXPECT_TRUE(pool.AllFree()) << c.name;
  }
}

// Heights of 6 and widths of 9 are one short of the 7 x 10 grid. The null pool shows that this
// error does not depend on having memory.
TEST(BacklightTest, TooSmallOrNoPool) {
  Picture p = scenetest::Solid(20, 20, 128, 128, 128);
  const auto hsl = Hsl(p);
  uint32_t backlit = 7;
  EXPECT_EQ(BacklitDetectorOnHSL(nullptr, 6, 20, hsl.data(), 1, &backlit), 0x2004u);
  EXPECT_EQ(BacklitDetectorOnHSL(nullptr, 20, 9, hsl.data(), 1, &backlit), 0x2004u);
  // The size is acceptable here, so the 64-byte pool is what makes the call fail.
  scenetest::Pool tiny(64);
  EXPECT_EQ(BacklitDetectorOnHSL(tiny.Handle(), 20, 20, hsl.data(), 1, &backlit), 2u);
  // None of the three failing calls may have written the output.
  EXPECT_EQ(backlit, 7u);
}

// Expects 1 for a dark left part, 2 for a dark right part and 0 when the dark part lies along the
// bottom.
TEST(BacklightTest, OrientationOfAPictureOnItsSide) {
  struct Case {
    const char* name;
    bool leftDark;  // dark left part and bright right part, else dark right part
    uint8_t orientation;
  } cases[] = {{"dark left", true, 1}, {"dark right", false, 2}};
  for (const Case& c : cases) {
    // A mid-grey first and last row: no column run starts at the top or bottom edge.
    Picture p = scenetest::MakePicture(300, 200, [&](int32_t x, int32_t y, uint8_t* px) {
      const bool dark = c.leftDark ? x < 100 : x >= 200;
      px[0] = px[1] = px[2] = y == 0 || y == 199 ? 160 : dark ? 10 : 230;
    });
    const auto hsl = Hsl(p);
    uint8_t orientation = 9;
    GetBacklitOrientation(p.height, p.width, hsl.data(), 1, 160, &orientation);
    EXPECT_EQ(orientation, c.orientation) << c.name;
  }
  // The last 60 of 200 rows are dark over the full width, so there is no sideways orientation to
  // report.
  Picture upright = scenetest::MakePicture(
      300, 200, [](int32_t, int32_t y, uint8_t* px) { px[0] = px[1] = px[2] = y >= 140 ? 10 : 230; });
  const auto hsl = Hsl(upright);
  uint8_t orientation = 9;
  GetBacklitOrientation(upright.height, upright.width, hsl.data(), 1, 160, &orientation);
  EXPECT_EQ(orientation, 0);
}

// Green alone is not enough: the same hue without differences between neighbours must be refused.
TEST(GreenTest, TexturedGreenShare) {
  auto green = [](bool textured) {
    return [textured](int32_t x, int32_t y, uint8_t* p) {
      p[0] = p[2] = 40;
      // Textured pictures are a checkerboard, so every direct neighbour differs by 60 in green.
      p[1] = textured && (x + y) % 2 ? 190 : 130;
    };
  };
  // The two tiny sizes bracket the required share: 9 of 25 is 36 percent and 4 of 16 is 25
  // percent. In the largest one, 2998 x 2398 inner pixels times 1000 is about 7.2e9, above the
  // 32-bit limit of about 4.3e9.
  struct Case {
    const char* name;
    int32_t width, height;
    bool textured;
    uint8_t verdict;
  } cases[] = {
      {"textureless green", 200, 200, false, 0},
      {"textured green", 200, 200, true, 1},
      // The border never counts, the share is over the whole picture: 9 of 25 pass, 4 of 16 do not.
      {"5 x 5", 5, 5, true, 1},
      {"4 x 4", 4, 4, true, 0},
      // Candidates x 1000 leave 32 bits here.
      {"7.2 megapixels", 3000, 2400, true, 1},
  };
  for (const Case& c : cases) {
    Picture p = scenetest::MakePicture(c.width, c.height, green(c.textured));
    const auto hsl = Hsl(p);
    uint8_t verdict = 9;
    GreenDetector(nullptr, p.height, p.width, hsl.data(), &verdict);
    EXPECT_EQ(verdict, c.verdict) << c.name;
  }
}

// The colours carry a slight texture, so the verdict turns on hue, lightness and saturation.
TEST(GreenTest, HueLightnessAndSaturationGates) {
  struct Case {
    const char* name;
    uint8_t b, g, r;
    uint8_t verdict;
  } cases[] = {
      {"green", 40, 160, 40, 1},
      {"grey", 100, 100, 100, 0},
      {"red", 40, 40, 160, 0},
      {"very dark green", 0, 30, 0, 0},
      {"very light green", 215, 255, 215, 0},
      {"cyan-green", 160, 160, 40, 1},
  };
  for (const Case& c : cases) {
    Picture p = scenetest::MakePicture(100, 100, [&](int32_t x, int32_t y, uint8_t* px) {
      // Lightness steps of about 12 between neighbours.
      const int lift = (x + y) % 2 ? 12 : 0;
      // Without the limit a channel would wrap when narrowed to a byte: 255 + 12 would become 11
      // and turn the very light green into another colour.
      px[0] = uint8_t(std::min(255, c.b + lift));
      px[1] = uint8_t(std::min(255, c.g + lift));
      px[2] = uint8_t(std::min(255, c.r + lift));
    });
    const auto hsl = Hsl(p);
    uint8_t verdict = 9;
    GreenDetector(nullptr, p.height, p.width, hsl.data(), &verdict);
    EXPECT_EQ(verdict, c.verdict) << c.name;
  }
}

}  // namespace
