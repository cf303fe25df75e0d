/*
 * Checks the arithmetic that spreads a picture over sheets of paper. The tests follow the order
 * the functions depend on: the highest resolution gives the limits, the limits give the table of
 * layouts, and each layout gives the range of resolutions it may print at. The rest covers what is
 * built on those results: slider steps, size labels, the paper's size on screen and the lines
 * between sheets. Expected values are written out by hand, with sweeps over many picture sizes for
 * the rules that must hold throughout.
 */
#include "app/edit/print/page_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app::edit::print {
namespace {

// Printable areas at 72 units per inch, quarter-inch margins.
constexpr PageGeometry Page(int32_t pw, int32_t ph, int32_t w, int32_t h) {
  // The parameters put the page before the picture, while PageGeometry starts with the picture, so
  // the order is swapped here.
  return {w, h, 72, 72, pw, ph};
}
// Paper size less 18 units on each side, fractions dropped: A4 is 595.28 x 841.89, which leaves
// 559 x 805, and Letter is 612 x 792, which leaves 576 x 756.
constexpr int32_t kA4W = 559, kA4H = 805, kLetterW = 576, kLetterH = 756;

TEST(PageLayoutMaths, MaxDpiAndPageCountsForWideTallAndSmallPictures) {
  // The first row worked through: 6000 pixels fill 559 units at 6000 * 72 / 559 = 772.8 dpi, and
  // twice that, cut to a whole number, is 1545. The largest counts belong to 50 dpi: 772.8 / 50 =
  // 15.5 gives 16 columns, and 1000 * 72 / 805 / 50 = 1.8 gives 2 rows.
  const struct {
    const char* name;
    PageGeometry g;
    int32_t maxDpi, maxColumns, maxRows;
  } cases[] = {
      {"wide, A4 portrait", Page(kA4W, kA4H, 6000, 1000), 1545, 16, 2},
      {"tall, A4 portrait", Page(kA4W, kA4H, 1000, 5000), 894, 3, 9},
      {"wide, A4 landscape", Page(kA4H, kA4W, 6000, 1000), 1073, 11, 3},
      {"tall, A4 landscape", Page(kA4H, kA4W, 1000, 5000), 1288, 2, 13},
      {"wide, Letter portrait", Page(kLetterW, kLetterH, 6000, 1000), 1500, 15, 2},
      {"tall, Letter portrait", Page(kLetterW, kLetterH, 1000, 5000), 952, 3, 10},
      {"wide, Letter landscape", Page(kLetterH, kLetterW, 6000, 1000), 1142, 12, 3},
      {"tall, Letter landscape", Page(kLetterH, kLetterW, 1000, 5000), 1250, 2, 13},
      // Small pictures never go below 600 and always fit one sheet.
      {"small, A4 portrait", Page(kA4W, kA4H, 300, 200), 600, 1, 1},
      {"small, Letter landscape", Page(kLetterH, kLetterW, 300, 200), 600, 1, 1},
  };
  for (const auto& c : cases) {
    const int32_t maxDpi = CalMaxDpi(c.g);
    EXPECT_EQ(maxDpi, c.maxDpi) << c.name;
    const LayoutLimits limits = GetLayoutInitInfo(c.g, maxDpi);
    EXPECT_EQ(limits.maxColumns, c.maxColumns) << c.name;
    EXPECT_EQ(limits.maxRows, c.maxRows) << c.name;
    // At twice the filling resolution one sheet holds the picture.
    EXPECT_EQ(limits.minColumns, 1) << c.name;
    EXPECT_EQ(limits.minRows, 1) << c.name;
  }
}

TEST(PageLayoutMaths, DegeneratePagesDoNotDivideByZero) {
  // A page without any area still has to yield one sheet, because the callers index the table from
  // its first entry.
  const PageGeometry empty = Page(0, 0, 4000, 1000);
  const LayoutLimits limits = GetLayoutInitInfo(empty, CalMaxDpi(empty));
  EXPECT_GE(limits.minColumns, 1);
  EXPECT_GE(MakePageLayouts(empty, limits).Count(), 1);
}

std::vector<PageLayout> Layouts(const PageLayoutTable& table) {
  std::vector<PageLayout> out;
  for (int32_t i = 0; i < table.Count(); ++i) out.push_back(table.At(i));
  return out;
}

TEST(PageLayoutMaths, WidePanoramaOnLandscapeGrowsColumnsFirst) {
  const PageGeometry g = Page(kLetterH, kLetterW, 6000, 1000);
  const LayoutLimits limits = GetLayoutInitInfo(g, CalMaxDpi(g));
  // One row holds the height down to 1000 * 72 / 576 = 125 dpi. Five columns serve from 142 down
  // to 115 dpi, so the second row arrives while there are still five: {5, 1} is followed by {5,
  // 2}.
  const std::vector<PageLayout> expected{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1},
                                         {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}};
  // 10 x 2 would be 20 sheets: the list ends before it.
  EXPECT_EQ(Layouts(MakePageLayouts(g, limits)), expected);
}

TEST(PageLayoutMaths, NoLayoutBeyondEighteenSheetsAndNeverMoreThanEighteenEntries) {
  // Growing both sides by half each time covers shapes from 200 x 40000-odd strips to squares in
  // few steps.
  for (int32_t w = 200; w <= 40000; w = w * 3 / 2)
    for (int32_t h = 200; h <= 40000; h = h * 3 / 2)
      for (const PageGeometry& g : {Page(kA4W, kA4H, w, h), Page(kLetterH, kLetterW, w, h)}) {
        const PageLayoutTable table = MakePageLayouts(g, GetLayoutInitInfo(g, CalMaxDpi(g)));
        ASSERT_GE(table.Count(), 1) << w << " x " << h;
        ASSERT_LE(table.Count(), kMaxSheets) << w << " x " << h;
        EXPECT_EQ(table.At(0), (PageLayout{1, 1})) << "one sheet holds it at the highest resolution";
        for (int32_t i = 1; i < table.Count(); ++i)
          EXPECT_LE(table.At(i).columns * table.At(i).rows, kMaxSheets) << w << " x " << h;
      }

  PageLayoutTable table;
  // Equal entries are accepted, so the refusal of {2, 1} below is due to the full table and not to
  // its contents.
  for (int32_t i = 0; i < kMaxSheets; ++i) ASSERT_TRUE(table.Add({1, 1}));
  EXPECT_FALSE(table.Add({2, 1}));
  EXPECT_EQ(table.Count(), kMaxSheets);
  EXPECT_EQ(table.At(kMaxSheets), (PageLayout{1, 1})) << "outside the table reads the first entry";
}

TEST(PageLayoutMaths, LayoutRangeStartsAtItsLowestResolution) {
  const PageGeometry g = Page(kLetterH, kLetterW, 6000, 1000);
  const LayoutLimits limits = GetLayoutInitInfo(g, CalMaxDpi(g));
  const struct {
    PageLayout layout;
    int32_t low, high;
  } cases[] = {
      {{1, 1}, 572, 1142},  // the minimum reaches up to the highest resolution
      {{2, 1}, 286, 571},   // rounded up: at 285 the picture would reach past the sheets
      {{5, 2}, 115, 125},   // the second row narrows the columns' range
      {{12, 3}, 50, 51},    // the maxima reach down to the lowest resolution
  };
  for (const auto& c : cases) {
    const DpiRange range = LayoutDpiRange(g, limits, c.layout);
    EXPECT_EQ(range.low, c.low) << c.layout.columns << " x " << c.layout.rows;
    EXPECT_EQ(range.high, c.high) << c.layout.columns << " x " << c.layout.rows;
  }
}

TEST(PageLayoutMaths, LargestPrintOfEveryLayoutFitsItsSheets) {
  for (const PageGeometry& g : {Page(kLetterH, kLetterW, 6000, 1000), Page(kLetterW, kLetterH, 1000, 6000),
                                Page(kLetterH, kLetterW, 4224, 1286), Page(kLetterW, kLetterH, 3001, 2999)}) {
    const LayoutLimits limits = GetLayoutInitInfo(g, CalMaxDpi(g));
    const PageLayoutTable table = MakePageLayouts(g, limits);
    for (int32_t i = 0; i < table.Count(); ++i) {
      const PageLayout layout = table.At(i);
      const DpiRange range = LayoutDpiRange(g, limits, layout);
      // Compared as products so that no division can hide a lost pixel. For 2 columns, 6000 * 72 =
      // 432000 is within 756 * 2 * 286 = 432432, while 285 dpi would give only 430920.
      EXPECT_LE(int64_t(g.width) * g.hRes, int64_t(g.pageWidth) * layout.columns * range.low)
          << g.width << " x " << g.height << " on " << layout.columns << " x " << layout.rows;
      EXPECT_LE(int64_t(g.height) * g.vRes, int64_t(g.pageHeight) * layout.rows * range.low)
          << g.width << " x " << g.height << " on " << layout.columns << " x " << layout.rows;
    }
  }
}

TEST(PageLayoutMaths, ZoomStepsJumpToTheEndWhenLessThanAnEighthRemains) {
  // Slider positions are negated resolutions, so zooming in moves up towards -100 and prints
  // larger. The step is a sixteenth of the range of 160. From -120 exactly 20 remain and the plain
  // step to -110 is taken; from -115 only 15 remain and it jumps to -100.
  const DpiRange range{100, 260};  // slider -260 .. -100, steps of 10, jump under 20
  const struct {
    int32_t from, in, out;
  } cases[] = {
      {-260, -250, -260}, {-200, -190, -210}, {-120, -110, -130}, {-115, -100, -125},
      {-110, -100, -120}, {-100, -100, -110}, {-245, -235, -260},  // 15 above the minimum: zooming out jumps to it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZoomInPosition(c.from, range), c.in) << c.from;
    EXPECT_EQ(ZoomOutPosition(c.from, range), c.out) << c.from;
  }
  EXPECT_TRUE(CanZoomIn(-101, range));
  EXPECT_FALSE(CanZoomIn(-100, range));
  EXPECT_TRUE(CanZoomOut(-259, range));
  EXPECT_FALSE(CanZoomOut(-260, range));
  // A range narrower than 16 still moves one position at a time.
  EXPECT_EQ(ZoomInPosition(-105, {100, 108}), -104);
  EXPECT_EQ(ZoomOutPosition(-101, {100, 108}), -102);
}

TEST(PageLayoutMaths, SizeLabelsInInchesAndCentimetres) {
  char text[64];
  // 6000 / 300 is 20 inches, or 50.80 cm at 2.54 per inch. The label ends in a space because the
  // unit is appended by the caller.
  FormatSize(6000, 1000, 300, false, text);
  EXPECT_STREQ(text, "20.00 x 3.33 ");
  FormatSize(6000, 1000, 300, true, text);
  EXPECT_STREQ(text, "50.80 x 8.47 ");
  FormatSize(612, 792, 72, false, text);
  EXPECT_STREQ(text, "8.50 x 11.00 ");
  FormatSize(595.28, 841.89, 72, true, text);
  EXPECT_STREQ(text, "21.00 x 29.70 ");
}

TEST(PageLayoutMaths, PaperPanelKeepsTheLayoutsProportions) {
  const PageGeometry g = Page(100, 50, 1000, 1000);
  int32_t w = 0, h = 0;
  FitPaper(g, {2, 1}, 800, 600, w, h);  // 4 : 1 is wider than the space
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 200);
  FitPaper(g, {1, 4}, 800, 600, w, h);  // 1 : 2 is taller
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 600);
  // Two sheets of 100 units across 800 pixels give 4 pixels per unit, and at 72 dpi one picture
  // pixel is one unit.
  EXPECT_DOUBLE_EQ(PreviewZoom(g, {2, 1}, 800, 72), 4.0);
}

TEST(PageMargins, LinesBetweenTheSheets) {
  SRect32 rects[8];
  // 3 columns x 2 rows over 310 x 210 with 5-pixel margins: inner 300 x 200.
  ASSERT_EQ(MarginLineRects(310, 210, 5, 5, 5, 5, 1, 2, rects, 8), 3);
  EXPECT_EQ(rects[0], (SRect32{5, 105, 305, 106}));
  EXPECT_EQ(rects[1], (SRect32{105, 5, 106, 205}));
  EXPECT_EQ(rects[2], (SRect32{205, 5, 206, 205}));
  // Integer spacing: 301 / 3 = 100.
  ASSERT_EQ(MarginLineRects(301, 100, 0, 0, 0, 0, 0, 2, rects, 8), 2);
  EXPECT_EQ(rects[1].left, 200);
  EXPECT_EQ(MarginLineRects(300, 200, 0, 0, 0, 0, 0, 0, rects, 8), 0);
  EXPECT_EQ(MarginLineRects(300, 200, 0, 0, 0, 0, 5, 5, rects, 8), 8) << "never beyond the room given";
}

}  // namespace
}  // namespace app::edit::print
