/*
 * Checks how a text description becomes a layer: first the conversion to tagTextPara, then the
 * rendered result. Most rendering tests go through RenderText, which measures with CZovTextTools
 * and gives CTextLayer exactly that size, so a wrong measurement shows up as cut ink or a wrong
 * layer size. The finished layer holds one flat colour, and the letter shapes are only in its
 * mask. Comparisons are made between renderings from the same run, not with stored pictures.
 */
#include "app/shell/text/text_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qim/draw/canvas.h"
#include "qim/text/font_ids.h"
#include "text_fixture.h"

namespace {

using qim::Layer;
using qim::Ref;

// Columns of the mask that hold ink in rows [top, bottom).
qim::Rect InkOf(const Layer& mask, int32_t top = 0, int32_t bottom = -1) {
  // Grows from an empty rectangle by one pixel at a time. A negative bottom stands for the full
  // height, and a range without ink gives back the empty rectangle.
  qim::Rect r{};
  if (bottom < 0) bottom = mask.Height();
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = 0; x < mask.Width(); ++x)
      if (MaskAt(mask, x, y)) r = r.Union({x, y, x + 1, y + 1});
  return r;
}

TEST(TextLayerTest, DescriptionColoursBecomeSixteenBitChannels) {
  const struct {
    uint32_t colour;
    RGBColor expected;
  } cases[] = {{0x000000FF, {65280, 0, 0}},
               {0x0000FF00, {0, 65280, 0}},
               {0x00FF0000, {0, 0, 65280}},
               {0x00563412, {0x1200, 0x3400, 0x5600}},
               {0xFF000000, {0, 0, 0}}};
  // Red is the low byte and each byte moves up by 8 bits: 0x00563412 gives red 0x1200, green
  // 0x3400 and blue 0x5600, and 0xFF becomes 65280. The top byte is dropped, so 0xFF000000 is
  // black.
  for (const auto& c : cases) {
    TextDescription d(u"Arial", 20, c.colour);
    tagTextPara p;
    CTextLayer::QimTextInfo2TextPara(d.get(), &p, 1);
    EXPECT_EQ(p.colour, c.expected) << std::hex << c.colour;
  }
}

TEST(TextLayerTest, DescriptionFieldsReachTheParameters) {
  TextDescription d(u"Liberation Serif", 48.5, 0, 2);
  d->bold = 0x101;  // only the low byte counts
  d->italic = 1;
  tagTextPara p;
  CTextLayer::QimTextInfo2TextPara(d.get(), &p, 3);
  EXPECT_EQ(p.bold, 1);
  EXPECT_EQ(p.italic, 1);
  // The size stays at 48.5 although the zoom is 3. Zoom is applied separately as the scale, so
  // multiplying here as well would count it twice.
  EXPECT_EQ(p.size, 48.5);
  EXPECT_EQ(p.align, 2u);
  EXPECT_EQ(p.font, qim::text::FindFontIdByName("Liberation Serif"));
  // A null description or target must simply be tolerated, and there is no result to compare.
  CTextLayer::QimTextInfo2TextPara(nullptr, &p, 1);
  CTextLayer::QimTextInfo2TextPara(d.get(), nullptr, 1);
}

TEST(TextLayerTest, FacesThatAreNotInstalledFallBackToArial) {
  const uint32_t arial = qim::text::FindFontIdByName("Arial");
  // If the lookup failed with 0, the loop below could pass by comparing one failure with another.
  ASSERT_NE(arial, 0u);
  for (const char16_t* face : {u"NoSuchFace", u"", u"Arial"}) {
    TextDescription d(face, 20);
    tagTextPara p;
    CTextLayer::QimTextInfo2TextPara(d.get(), &p, 1);
    EXPECT_EQ(p.font, arial);
  }
}

TEST(TextLayerTest, MissingFaceRendersPixelForPixelLikeArial) {
  TextDescription arial(u"Arial", 36, 0x0000FF, 0), missing(u"NoSuchFace", 36, 0x0000FF, 0);
  arial.Text(u"Quillora\nPanorama");
  missing.Text(u"Quillora\nPanorama");
  Ref<Layer> a(RenderText(arial.get(), 1)), b(RenderText(missing.get(), 1));
  ASSERT_TRUE(a && b);
  // The rectangles must agree before the bytes are compared, because the lengths below come from
  // the first layer alone.
  ASSERT_EQ(a->GetRect(), b->GetRect());
  EXPECT_EQ(0, std::memcmp(a->Pixels(), b->Pixels(), size_t(a->Stride()) * a->Height()));
  EXPECT_EQ(0, std::memcmp(a->GetMask()->Pixels(), b->GetMask()->Pixels(), size_t(a->Width()) * a->Height()));
}

TEST(TextLayerTest, ColourLayerIsOneSolidColourAndTheMaskHoldsTheLetters) {
  TextDescription red(u"Arial", 30, 0x000000FF), other(u"Arial", 30, 0x000000FF);
  red.Text(u"Red text");
  other.Text(u"Other words");
  Ref<Layer> a(RenderText(red.get(), 1)), b(RenderText(other.get(), 1));
  ASSERT_TRUE(a && b && a->GetMask());
  EXPECT_EQ(a->GetDepth(), 24);
  EXPECT_EQ(a->GetMask()->GetDepth(), 8);
  EXPECT_EQ(a->GetMask()->GetRect(), a->GetRect());
  // The colour fills the background too, so two different texts in the same colour differ only in
  // their masks.
  for (const Layer* layer : {a.get(), b.get()})
    for (int32_t y = 0; y < layer->Height(); ++y)
      for (int32_t x = 0; x < layer->Width(); ++x) ASSERT_EQ(ColourAt(*layer, x, y), (Bgr{0, 0, 255}));
  // Full coverage inside the strokes, smooth values on their edges.
  int full = 0, partial = 0;
  for (int32_t y = 0; y < a->Height(); ++y)
    for (int32_t x = 0; x < a->Width(); ++x) {
      const uint8_t m = MaskAt(*a->GetMask(), x, y);
      full += m == 255;
      partial += m > 0 && m < 255;
    }
  // Loose lower limits: they only show that solid strokes and smoothed edges are both present.
  EXPECT_GT(full, 100);
  EXPECT_GT(partial, 100);
}

TEST(TextLayerTest, MaskIsTheInverseRedOfTheBlackDrawing) {
  // The description's colour is not black, so the test also shows that the mask does not depend on
  // the text colour.
  TextDescription d(u"Liberation Serif", 40, 0x00FF8000, 0);
  d.Text(u"Mask\nequals drawing");
  SIZE size;
  // The measured size is needed below as well: the second drawing must have the same dimensions to
  // be compared pixel by pixel.
  Ref<Layer> layer(RenderText(d.get(), 1.5, &size));
  ASSERT_TRUE(layer);

  // The same description drawn in black on white by the renderer alone.
  CTextLayer black;
  black.SetTextInfo(d.get(), 1.5);
  // A value-initialised colour is black, and it takes the place of the description's colour for
  // this drawing.
  const RGBColor none{};
  black.SetFontColor(&none);
  std::vector<uint8_t> pixels(size_t(size.cx) * size.cy * 4);
  const qim::draw::Surface surface{pixels.data(), size.cx, size.cy, ptrdiff_t(size.cx) * 4,
                                   qim::draw::PixelFormat::kArgb32};
  black.Draw(&surface, 1, 1, 0);
  const std::vector<uint8_t> expected = text_layer_detail::From32To8Normal(surface, {0, 0, size.cx, size.cy});
  // Byte 1 of each four-byte pixel is red, after alpha. White paper at 255 gives mask 0 and a
  // black stroke at 0 gives 255.
  for (int32_t y = 0; y < size.cy; ++y)
    for (int32_t x = 0; x < size.cx; ++x)
      ASSERT_EQ(MaskAt(*layer->GetMask(), x, y), 255 - pixels[(size_t(y) * size.cx + x) * 4 + 1]) << x << "," << y;
  EXPECT_EQ(0, std::memcmp(expected.data(), layer->GetMask()->Pixels(), expected.size()));
}

TEST(TextLayerTest, InverseRedIsTakenOnlyInsideTheRectangle) {
  std::vector<uint8_t> pixels(4 * 3 * 4, 0);  // black everywhere
  const qim::draw::Surface surface{pixels.data(), 4, 3, 16, qim::draw::PixelFormat::kArgb32};
  const struct {
    SRect32 rect;
    int inside;
  } cases[] = {{{0, 0, 4, 3}, 12}, {{1, 1, 3, 2}, 2}, {{-5, -5, 2, 1}, 2}, {{2, 1, 90, 90}, 4}, {{5, 5, 9, 9}, 0}};
  // The rectangle is clipped to the 4 x 3 surface: {-5, -5, 2, 1} leaves 2 x 1 pixels, {2, 1, 90,
  // 90} leaves 2 x 2, and {5, 5, 9, 9} leaves none. Black inside becomes 255, while everything
  // outside stays 0.
  for (const auto& c : cases) {
    const std::vector<uint8_t> mask = text_layer_detail::From32To8Normal(surface, c.rect);
    // The mask has the size of the whole surface, whatever the rectangle.
    ASSERT_EQ(mask.size(), 12u);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 255), c.inside);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), 12 - c.inside);
  }
}

TEST(TextLayerTest, MeasuredSizeIsTheLayerSizeAndHoldsAllTheInk) {
  for (double zoom : {0.25, 1.0, 3.0}) {
    for (int32_t align : {0, 1, 2}) {
      TextDescription d(u"Arial", 48, 0, align);
      // Slanted letters and shapes such as "J" and "f" can reach past their advance width, which
      // makes cut edges likelier to show.
      d->italic = 1;
      d.Text(u"Jiffy fjord\nQuay");
      SIZE size;
      Ref<Layer> layer(RenderText(d.get(), zoom, &size));
      ASSERT_TRUE(layer) << zoom;
      EXPECT_EQ(layer->Width(), size.cx) << zoom;
      EXPECT_EQ(layer->Height(), size.cy) << zoom;

      // A larger layer shows exactly the same ink: nothing was cut at the edges.
      CTextLayer larger;
      const SIZE big{size.cx + 40, size.cy + 40};
      larger.SetSize(&big);
      larger.SetTextInfo(d.get(), zoom);
      // Centred or right-aligned lines would move into the 40 extra columns, and their ink could
      // no longer be held against the measured width.
      larger.SetAlignMode(ZovTextShow::kAlignLeft);
      Ref<Layer> wide(larger.CreateTextLayer());
      ASSERT_TRUE(wide);
      // The text rectangle reports the extent of the text, not the larger size of the layer.
      EXPECT_EQ(larger.GetTextRectangle(), (SRect32{0, 0, size.cx, size.cy}));
      const qim::Rect ink = InkOf(*wide->GetMask());
      EXPECT_LE(ink.right, size.cx) << zoom;
      EXPECT_LE(ink.bottom, size.cy) << zoom;
    }
  }
}

TEST(TextLayerTest, RightAlignedLinesBothEndTwoPixelsFromTheRightEdge) {
  for (double zoom : {1.0, 2.0}) {
    TextDescription d(u"Arial", 40, 0, 2);
    d.Text(u"Quillora\nPanorama");
    SIZE size;
    Ref<Layer> layer(RenderText(d.get(), zoom, &size));
    ASSERT_TRUE(layer);
    // Both lines have the same height, so the middle of the layer separates them.
    const int32_t half = size.cy / 2;
    const qim::Rect first = InkOf(*layer->GetMask(), 0, half), second = InkOf(*layer->GetMask(), half, size.cy);
    // Both lines end in "a": their ink ends in the same column (give or take the sub-pixel
    // placement of anti-aliased edges), clear of the last 2 columns.
    EXPECT_NEAR(first.right, second.right, 1) << zoom;
    EXPECT_LE(first.right, size.cx - 2) << zoom;
    // The gap left of the 2 spare columns is the letter's own side space. It grows with the zoom,
    // hence 3 pixels at zoom 1 and 6 at zoom 2.
    EXPECT_GE(first.right, size.cx - 2 - int32_t(3 * zoom)) << zoom;
    EXPECT_GT(first.left, second.left) << zoom;  // "Quillora" is the shorter line
  }
}

TEST(TextLayerTest, DescriptionWithoutTextHandleRendersThePreviousText) {
  TextDescription title(u"Arial", 30), none(u"Arial", 30), other(u"Arial", 30);
  title.Text(u"Title");
  other.Text(u"Something else");
  Ref<Layer> expected(RenderText(title.get(), 1));
  Ref<Layer> fresh(RenderText(none.get(), 1));  // "Title" after construction
  ASSERT_TRUE(expected && fresh);
  ASSERT_EQ(fresh->GetRect(), expected->GetRect());
  EXPECT_EQ(0, std::memcmp(fresh->GetMask()->Pixels(), expected->GetMask()->Pixels(),
                           size_t(fresh->Width()) * fresh->Height()));

  CTextLayer layer;
  // The order matters: the description without a handle has to come second, when there is an
  // earlier text to keep. A null description leaves that text alone too.
  layer.SetTextInfo(other.get(), 1);
  layer.SetTextInfo(none.get(), 1);
  EXPECT_EQ(layer.GetText(), u"Something else");
  layer.SetTextInfo(nullptr, 1);
  EXPECT_EQ(layer.GetText(), u"Something else");
}

TEST(TextLayerTest, TextIsReadWholeFromItsHandle) {
  TextDescription shorter(u"Arial", 6), longer(u"Arial", 6);
  shorter.Text(std::u16string(4095, u'i'));
  longer.Text(std::u16string(6000, u'i'));
  CTextLayer layer;
  layer.SetTextInfo(longer.get(), 1);
  EXPECT_EQ(layer.GetText().size(), 6000u);
  SIZE a, b;
  Ref<Layer> la(RenderText(shorter.get(), 1, &a)), lb(RenderText(longer.get(), 1, &b));
  // 6000 letters against 4095 is a ratio of about 1.47. Were the longer text cut at 4095, both
  // widths would be equal and the limit of 1.4 would not be reached.
  EXPECT_GT(b.cx, a.cx * 1.4);
  ASSERT_TRUE(lb);
  EXPECT_EQ(lb->Width(), b.cx);
}

TEST(TextLayerTest, ZoomOfZeroOrLessCountsAsOne) {
  TextDescription d(u"Arial", 30);
  d.Text(u"Zoom");
  SIZE one, zero, negative;
  Ref<Layer> a(RenderText(d.get(), 1, &one)), b(RenderText(d.get(), 0, &zero)), c(RenderText(d.get(), -2, &negative));
  EXPECT_EQ(zero, one);
  EXPECT_EQ(negative, one);
}

TEST(TextLayerTest, NoLayerWhenSurfaceOrFaceCannotBeMade) {
  TextDescription d(u"Arial", 30);
  d.Text(u"Nothing");
  const struct {
    SIZE size;
    uint32_t font;  // 0: the description's
  } cases[] = {{{0, 0}, 0}, {{-4, 20}, 0}, {{200000, 200000}, 0}, {{300, 60}, 0x7FFFFFF0}};
  for (const auto& c : cases) {
    CTextLayer layer;
    layer.SetSize(&c.size);
    layer.SetTextInfo(d.get(), 1);
    // Set after the description so that this id replaces the description's font.
    if (c.font) layer.SetFont(c.font);
    Ref<Layer> made(layer.CreateTextLayer());
    EXPECT_FALSE(made) << c.size.cx << " x " << c.size.cy;
  }
}

TEST(TextLayerTest, BoldAndItalicChangeTheLetters) {
  TextDescription plain(u"Arial", 30), bold(u"Arial", 30), italic(u"Arial", 30);
  for (auto* d : {&plain, &bold, &italic}) d->Text(u"Styled");
  bold->bold = 1;
  italic->italic = 1;
  SIZE p, b, i;
  Ref<Layer> lp(RenderText(plain.get(), 1, &p)), lb(RenderText(bold.get(), 1, &b)), li(RenderText(italic.get(), 1, &i));
  EXPECT_GT(b.cx, p.cx);
  ASSERT_TRUE(lp && li);
  // The two sizes may differ, so the smaller width times the smaller height keeps the comparison
  // inside both buffers. Any differing byte is enough.
  EXPECT_NE(0, std::memcmp(lp->GetMask()->Pixels(), li->GetMask()->Pixels(),
                           size_t(std::min(p.cx, i.cx)) * std::min(p.cy, i.cy)));
}

}  // namespace
