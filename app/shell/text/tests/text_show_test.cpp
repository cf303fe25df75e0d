/*
 * Checks the layout and drawing of ZovTextShow on small in-memory bitmaps, and CZovTextTools as a
 * measurer on top of it. Show supplies a known font and size, Bitmap the surface and a search for
 * ink. Text size, line count and line height are results of Draw, so a test sets its attributes,
 * draws, and only then reads them. Expected heights come from the text engine itself, not from
 * fixed numbers.
 */
#include "app/shell/text/zov_text_show.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/shell/text/zov_text_tools.h"
#include "qim/draw/canvas.h"
#include "qim/text/font.h"
#include "qim/text/font_ids.h"
#include "text_fixture.h"

namespace {

using qim::draw::PixelFormat;
using qim::draw::Surface;

// Initialize has to run first, since it sets a default font and size that would replace those of
// the constructor. The using-declaration makes SetScale callable from the tests.
class Show : public ZovTextShow {
 public:
  explicit Show(const char* face = "Liberation Sans", double size = 40) {
    Initialize();
    SetFont(qim::text::FindFontIdByName(face));
    SetFontSize(size);
  }
  using ZovTextShow::SetScale;
};

// The surface points into the vector, so pixels must stay declared before surface, the order in
// which they are initialised. A copied Bitmap would still draw into the buffer of its source.
struct Bitmap {
  Bitmap(int32_t w, int32_t h)
      : pixels(size_t(w) * h * 4), surface{pixels.data(), w, h, ptrdiff_t(w) * 4, PixelFormat::kArgb32} {
    // The start colour is not white, so a bitmap nobody has drawn on counts as ink all over. White
    // paper must come from Draw itself.
    qim::draw::Canvas(surface).Clear({10, 20, 30, 255});
  }
  // Columns holding any ink of rows [top, bottom).
  qim::Rect Ink(int32_t top = 0, int32_t bottom = -1) const {
    // Ink is any pixel whose red is below 255. This suits black text on white, but pure red text
    // would go unnoticed.
    qim::Rect r{};
    qim::draw::Canvas canvas(surface);
    if (bottom < 0) bottom = surface.height;
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = 0; x < surface.width; ++x)
        if (canvas.GetPixel(x, y).r != 255) r = r.Union({x, y, x + 1, y + 1});
    return r;
  }
  std::vector<uint8_t> pixels;
  Surface surface;
};

SIZE SizeOf(ZovTextShow& show) {
  SIZE s;
  show.GetTextSize(&s);
  return s;
}

// Ascent + descent of a face at a size, from the text engine.
double LineHeightOf(const char* face, double size) {
  // The height is for scale 1, so callers multiply by the scale themselves.
  qim::text::Font font(qim::text::FaceOfFontId(qim::text::FindFontIdByName(face)), {}, size);
  return font.LineHeight();
}

TEST(TextShowTest, FontSizesOfZeroOrLessAreIgnoredAndLargeOnesHeld) {
  const struct {
    double asked, kept;
  } cases[] = {{0, 36}, {-3, 36}, {std::nan(""), 36}, {1000, 400}, {400, 400}, {12.5, 12.5}, {1, 1}};
  // The size is first set to 36, so an ignored value leaves 36 behind. NaN needs its own row
  // because it compares false with everything, including a test for zero or less. Values above 400
  // are held at 400.
  for (const auto& c : cases) {
    Show show;
    show.SetFontSize(36);
    show.SetFontSize(c.asked);
    EXPECT_EQ(show.GetFontSize(), c.kept) << c.asked;
  }
}

TEST(TextShowTest, DefaultsAfterInitialize) {
  // The plain class is used because the constructor of Show would replace the defaults under test.
  ZovTextShow show;
  show.Initialize();
  EXPECT_EQ(show.GetText(), u"Title");
  EXPECT_EQ(show.GetFontSize(), 36);
  EXPECT_EQ(show.GetAlignMode(), ZovTextShow::kAlignLeft);
  // "Times Roman" lands on the installed metric-compatible serif (Liberation or URW's Nimbus).
  const std::string family = qim::text::FaceOfFontId(show.GetFont()).family;
  EXPECT_TRUE(qim::text::SameFamily(family, "Liberation Serif") || qim::text::SameFamily(family, "Nimbus Roman"))
      << family;
}

TEST(TextShowTest, TrailingLineBreaksAreLeftOutOfTheLayout) {
  Bitmap b(600, 200);
  Show plain;
  plain.SetText(u"Title");
  plain.Draw(&b.surface, 1, 1, 1);
  const SIZE expected = SizeOf(plain);
  // Mixed runs of "\r" and "\n" at the end all go, not just one final break.
  for (const char16_t* text : {u"Title\r\n\r\n", u"Title\n", u"Title\r", u"Title\r\r\n\n"}) {
    Show show;
    show.SetText(text);
    show.Draw(&b.surface, 1, 1, 1);
    EXPECT_EQ(show.GetLineCount(), 1u);
    EXPECT_EQ(SizeOf(show), expected);
    EXPECT_EQ(show.GetText(), text);  // the stored text keeps them
  }
}

TEST(TextShowTest, LineBreaksInsideTheText) {
  const struct {
    const char16_t* text;
    uint32_t lines;
  } cases[] = {{u"", 1}, {u"a\nb", 2}, {u"a\r\nb", 2}, {u"a\rb", 2}, {u"a\n\nb", 3}, {u"\na", 2}, {u"a\r\n\r\nb\n", 3}};
  Bitmap b(300, 300);
  // "\r\n" is one break and a lone "\r" or "\n" is one each. Empty text still has one line, and an
  // empty line at the start or in the middle counts. In the last case the final "\n" is dropped,
  // leaving "a", an empty line and "b".
  for (const auto& c : cases) {
    Show show("Liberation Sans", 20);
    show.SetText(c.text);
    show.Draw(&b.surface, 1, 1, 1);
    EXPECT_EQ(show.GetLineCount(), c.lines);
  }
}

TEST(TextShowTest, EveryLineCountsAtTheFirstLinesHeight) {
  // The grinning face comes from a fall-back face that is taller than Liberation Sans.
  const double lineHeight = LineHeightOf("Liberation Sans", 40);
  for (double scale : {0.25, 1.0, 3.0}) {
    // The surface is far smaller than the text: measuring does not depend on its size.
    Bitmap b(8, 8);
    Show threeLines;
    threeLines.SetScale(scale);
    threeLines.SetText(u"Title\nTitle\nT\U0001F600");
    threeLines.Draw(&b.surface, 1, 1, 1);
    // One pixel is added after scaling and the fraction is cut off. With a line height of 46 and
    // scale 0.25 that would be 34.5 + 1, kept as 35. The taller face in the third line changes
    // nothing.
    EXPECT_EQ(SizeOf(threeLines).cy, int32_t(3 * lineHeight * scale + 1)) << scale;
    EXPECT_DOUBLE_EQ(threeLines.GetLineHeight(), lineHeight);

    Show tallFirst;
    tallFirst.SetScale(scale);
    tallFirst.SetText(u"T\U0001F600\nTitle\nTitle");
    tallFirst.Draw(&b.surface, 1, 1, 1);
    // With the tall face in the first line, its height is counted for all three lines.
    EXPECT_GT(SizeOf(tallFirst).cy, SizeOf(threeLines).cy) << scale;
  }
}

TEST(TextShowTest, WidthIsTheWidestLineScaledPlusTwoForEveryAlignment) {
  for (double scale : {0.25, 1.0, 3.0}) {
    std::vector<SIZE> sizes;
    for (auto align : {ZovTextShow::kAlignLeft, ZovTextShow::kAlignCentre, ZovTextShow::kAlignRight}) {
      for (uint8_t noAlignment : {0, 1}) {
        Bitmap b(900, 500);
        Show show;
        show.SetScale(scale);
        show.SetAlignMode(align);
        show.SetText(u"short\na much longer line\nmid line");
        show.Draw(&b.surface, 0, 1, noAlignment);
        sizes.push_back(SizeOf(show));
      }
    }
    // Three alignments, each with and without the last argument of Draw set, give six sizes that
    // must all agree.
    for (const SIZE& s : sizes) EXPECT_EQ(s, sizes[0]) << scale;
    Show widest;
    widest.SetScale(scale);
    widest.SetText(u"a much longer line");
    Bitmap b(900, 500);
    widest.Draw(&b.surface, 1, 1, 1);
    EXPECT_EQ(SizeOf(widest).cx, sizes[0].cx) << scale;
  }
  // The width grows with the scale, less the 2 pixels added after scaling.
  Bitmap b(8, 8);
  Show one, four;
  one.SetText(u"Proportional");
  four.SetText(u"Proportional");
  four.SetScale(4);
  one.Draw(&b.surface, 1, 1, 1);
  four.Draw(&b.surface, 1, 1, 1);
  // The 2 added pixels are taken off before comparing. Up to one pixel lost by rounding down at
  // scale 1 becomes up to 4 after multiplying, hence the tolerance.
  EXPECT_NEAR(SizeOf(four).cx - 2, (SizeOf(one).cx - 2) * 4, 4);
}

TEST(TextShowTest, LinesWiderThanTheSurfaceStartAtTheLeftEdge) {
  Bitmap left(60, 80);
  Show reference;
  reference.SetText(u"Much too wide");
  reference.Draw(&left.surface, 1, 1, 0);
  // The room left over is negative here, and centring or right alignment would start the line
  // outside the surface. Equal bitmaps show that the start is held at the left edge.
  for (auto align : {ZovTextShow::kAlignCentre, ZovTextShow::kAlignRight}) {
    Bitmap b(60, 80);
    Show show;
    show.SetText(u"Much too wide");
    show.SetAlignMode(align);
    show.Draw(&b.surface, 1, 1, 0);
    EXPECT_EQ(b.pixels, left.pixels) << int(align);
  }
}

TEST(TextShowTest, AlignmentPlacesEachLineInTheSurface) {
  const int32_t width = 400;
  Show measure;
  measure.SetText(u"Wide line here\nab");
  Bitmap m(width, 200);
  measure.Draw(&m.surface, 1, 1, 1);
  // The whole-number line height splits the bitmap into the rows of the first and the second line.
  const int32_t lineRows = int32_t(measure.GetLineHeight());
  const struct {
    ZovTextShow::ALIGNMODE align;
  } cases[] = {{ZovTextShow::kAlignLeft}, {ZovTextShow::kAlignCentre}, {ZovTextShow::kAlignRight}};
  for (const auto& c : cases) {
    Bitmap b(width, 200);
    Show show;
    show.SetText(u"Wide line here\nab");
    show.SetAlignMode(c.align);
    show.Draw(&b.surface, 1, 1, 0);
    const qim::Rect first = b.Ink(0, lineRows), second = b.Ink(lineRows, 2 * lineRows);
    ASSERT_FALSE(second.IsEmpty());
    switch (c.align) {
      case ZovTextShow::kAlignLeft:
        EXPECT_LE(second.left, 3);
        break;
      case ZovTextShow::kAlignCentre:
        // Left plus right is twice the centre, which avoids halving. Both lines share a centre,
        // and the sum is near 398 because 2 of the 400 columns are kept free.
        EXPECT_NEAR(first.left + first.right, second.left + second.right, 3);
        EXPECT_NEAR(first.left + first.right, width - 2, 4);
        break;
      case ZovTextShow::kAlignRight:
        EXPECT_NEAR(first.right, second.right, 1);
        EXPECT_LE(second.right, width - 2);
        // The ink must end between columns 395 and 398, which leaves room for the side space of
        // the last letter.
        EXPECT_GE(second.right, width - 5);
        break;
    }
  }
}

TEST(TextShowTest, DrawWithoutAnySurfaceSetsTheErrorAndDrawsNothing) {
  Show show;
  show.Draw(nullptr, 0, 1, 0);
  EXPECT_EQ(show.GetErrorCode(), ZovTextShow::kErrorNoSurface);
  EXPECT_EQ(SizeOf(show), (SIZE{0, 0}));
  EXPECT_EQ(show.GetLineCount(), 0u);

  // Null later means the previous surface.
  Bitmap b(300, 100);
  show.Draw(&b.surface, 1, 1, 0);
  EXPECT_EQ(show.GetErrorCode(), 0);
  // A copy is needed, because the second Draw writes into the same buffer.
  const std::vector<uint8_t> title = b.pixels;
  show.SetText(u"Other");
  // The surface is remembered between calls, so its pixels must still exist when Draw is called
  // with null.
  show.Draw(nullptr, 1, 1, 0);
  EXPECT_EQ(show.GetErrorCode(), 0);
  EXPECT_NE(b.pixels, title);
}

TEST(TextShowTest, AFaceThatCannotBeMadeEndsTheDrawWithNothingDrawn) {
  const struct { uint32_t font; } cases[] = {{0}, {0x7FFFFFF0}};
  for (const auto& c : cases) {
    Bitmap b(200, 100);
    const std::vector<uint8_t> before = b.pixels;
    Show show;
    show.SetFont(c.font);
    show.Draw(&b.surface, 1, 1, 0);
    EXPECT_EQ(show.GetErrorCode(), ZovTextShow::kErrorNoFace);
    // Not even the background is painted: the bitmap keeps its start colour.
    EXPECT_EQ(b.pixels, before);
    EXPECT_EQ(SizeOf(show), (SIZE{0, 0}));
  }
}

TEST(TextShowTest, TextRectangleHasTheTextSize) {
  Bitmap b(400, 100);
  Show show;
  show.Draw(&b.surface, 1, 1, 0);
  MacRect r;
  show.GetTextRect(&r);
  const SIZE s = SizeOf(show);
  // The fields of MacRect run top, left, bottom, right, so the height comes before the width.
  EXPECT_EQ(r, (MacRect{0, 0, int16_t(s.cy), int16_t(s.cx)}));
}

TEST(TextShowTest, ColourAndStyleReachTheDrawing) {
  Bitmap plain(400, 100), red(400, 100), bold(400, 100);
  Show a, b, c;
  a.Draw(&plain.surface, 1, 1, 0);
  const RGBColor colour{65280, 0, 0};
  b.SetFontColor(&colour);
  // A null colour is ignored and the red set before it stays.
  b.SetFontColor(nullptr);
  RGBColor back;
  b.GetFontColor(&back);
  EXPECT_EQ(back, colour);
  b.Draw(&red.surface, 1, 1, 0);
  c.SetAttribute(ZovTextShow::kTagBold, 1);
  // An unknown tag must be accepted without disturbing the bold set just before.
  c.SetAttribute(12345, 1);
  c.Draw(&bold.surface, 1, 1, 0);
  qim::draw::Canvas redCanvas(red.surface);
  int redInk = 0;
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 400; ++x) {
      const auto p = redCanvas.GetPixel(x, y);
      // Only fully covered pixels are pure red, as smoothed edges mix with the white paper.
      redInk += p.r == 255 && p.g == 0 && p.b == 0;
    }
  EXPECT_GT(redInk, 50);
  EXPECT_GT(SizeOf(c).cx, SizeOf(a).cx);
}

TEST(ZovTextToolsTest, MeasuresOnlyOnceItHasASize) {
  TextDescription d(u"Arial", 30);
  d.Text(u"Measured");
  CZovTextTools tools;
  tools.Init();
  tools.SetTextInfo(d.get(), 1);
  // Without a size Draw returns before the layout, so the measured size stays zero. A width of 0
  // with a valid height has the same effect.
  tools.Draw();
  EXPECT_EQ(SizeOf(tools), (SIZE{0, 0}));
  tools.SetSize({0, 100});
  tools.Draw();
  EXPECT_EQ(SizeOf(tools), (SIZE{0, 0}));
  // The description is not set again: its parameters and text were stored earlier and are used
  // once the size is valid.
  tools.SetSize({d->pictureWidth, d->pictureHeight});
  tools.Draw();
  EXPECT_GT(SizeOf(tools).cx, 50);
  // The description asks for Arial, yet the height expected is that of Liberation Sans: one line
  // height at zoom 1, plus the added pixel.
  EXPECT_EQ(SizeOf(tools).cy, int32_t(LineHeightOf("Liberation Sans", 30) + 1));
}

}  // namespace
