/*
 * Checks the builders through the sizes, mask bytes and pixels of the layers they return. Text
 * sizes depend on the font, so those tests compare against a measured size instead of fixed
 * numbers. The limits, the border and the blur use tables of worked cases.
 */
#include "app/shell/layers/layer_builders.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/shell/layers/text_handles.h"

namespace {

using qim::Layer;
using qim::Ref;

// Owns a description and its text block for one test; the destructor frees the block.
struct Title {
  Title(const char16_t* text, double size) {
    d.pictureWidth = 1600;
    d.pictureHeight = 1200;
    // Five letters and the zero, two bytes each, make 12.
    std::memcpy(d.faceName, u"Arial", 12);
    d.fontSize = size;
    d.alignment = 1;
    GetQimTextHandleFromText(&d, text);
  }
  ~Title() { FreeQimTextHandle(&d); }
  _TEXTFONT d;
};

// Rows lie Stride() bytes apart, which can be more than the width: 12 bytes for 10 pixels when
// rows are padded to 4.
uint8_t MaskByte(const Layer& mask, int32_t x, int32_t y) {
  return mask.Pixels()[y * mask.Stride() + x];
}

TEST(TextLayerBuilders, SizeAndClip) {
  Title title(u"Harbour at dawn", 40);
  const SIZE size = GetTextLayerSize(&title.d, 1.0);
  // Loose lower bounds, enough to show that something was measured and that the halved clip below
  // is not empty.
  ASSERT_GT(size.cx, 40);
  ASSERT_GT(size.cy, 10);
  const SIZE doubled = GetTextLayerSize(&title.d, 2.0);
  EXPECT_GT(doubled.cx, size.cx);

  Ref<Layer> whole(CreateTextLayer(&title.d, 1.0));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->Width(), size.cx);
  EXPECT_EQ(whole->Height(), size.cy);
  ASSERT_NE(whole->GetMask(), nullptr);

  struct Case {
    const char* name;
    SRect32 clip;
    int32_t width, height;  // 0: no layer
  };
  const Case cases[] = {
      {"the left half", {0, 0, size.cx / 2, size.cy}, size.cx / 2, size.cy},
      {"reaching beyond the text", {10, 5, size.cx + 50, size.cy + 50}, size.cx - 10, size.cy - 5},
      {"missing the text", {size.cx + 1, 0, size.cx + 40, size.cy}, 0, 0},
      {"empty", {5, 5, 5, 9}, 0, 0},
  };
  // A width of 0 marks the cases that must return null. The clip reaching beyond the text starts
  // at 10, 5, so it loses just that much from the measured size.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Layer> part(CreateTextLayer(&title.d, 1.0, &c.clip));
    if (c.width == 0) {
      EXPECT_FALSE(part);
      continue;
    }
    ASSERT_TRUE(part);
    EXPECT_EQ(part->Width(), c.width);
    EXPECT_EQ(part->Height(), c.height);
  }
  // The right half of the clip shows the same letters as the whole layer at that place.
  const SRect32 right{size.cx / 2, 0, size.cx, size.cy};
  // A clip with a left edge above 0 shows that the draw offset moves the text and not just the
  // layer's size.
  Ref<Layer> half(CreateTextLayer(&title.d, 1.0, &right));
  ASSERT_TRUE(half);
  // Counted so that a mismatch gives one failure, not one for each pixel.
  int32_t differing = 0;
  for (int32_t y = 0; y < half->Height(); ++y)
    for (int32_t x = 0; x < half->Width(); ++x)
      differing += MaskByte(*half->GetMask(), x, y) != MaskByte(*whole->GetMask(), x + right.left, y);
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(CreateTextLayer(nullptr, 1.0), nullptr);
}

TEST(IsGreatThanTextLayerMax, BothLimits) {
  struct Case {
    int32_t size, characters, result;
  };
  // 500 x 23 passes the first limit with 31625 but breaks the second with 5750000. The square of
  // 46341 no longer fits 32 bits.
  const Case cases[] = {{72, 160, 0}, {72, 166, 1}, {500, 23, 1}, {1, 1, 0}, {46341, 2, 1}};
  for (const Case& c : cases) EXPECT_EQ(IsGreatThanTextLayerMax(c.size, c.characters), c.result) << c.size;
}

TEST(CreateBorderLayer, MaskIsOpaqueOnlyInTheStrips) {
  struct Case {
    const char* name;
    _QIMRECT top, bottom, left, right;
    int32_t opaque;  // mask bytes at 0xFF
  };
  // A 10 x 8 layer.
  const Case cases[] = {
      {"all strips empty", {0, 0, 10, 0}, {0, 8, 10, 8}, {0, 0, 0, 8}, {10, 0, 10, 8}, 0},
      {"one pixel all round", {0, 0, 10, 1}, {0, 7, 10, 8}, {0, 0, 1, 8}, {9, 0, 10, 8}, 10 * 8 - 8 * 6},
      {"top band only", {0, 0, 10, 3}, {0, 8, 10, 8}, {0, 0, 0, 8}, {10, 0, 10, 8}, 30},
  };
  // The one-pixel frame covers 80 - 48 = 32 pixels; its corners lie in two strips but count once.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The layer sits at 100, 50 while the strips count from its own corner.
    Ref<Layer> border(CreateBorderLayer({100, 50, 110, 58}, c.top, c.bottom, c.left, c.right, 0x123456));
    ASSERT_TRUE(border);
    EXPECT_EQ(border->GetRect(), (qim::QimRect{100, 50, 110, 58}));
    EXPECT_EQ(border->Pixels()[0], 0x56);  // blue first
    EXPECT_EQ(border->Pixels()[2], 0x12);
    const Layer* mask = border->GetMask();
    ASSERT_NE(mask, nullptr);
    // `other` catches mask values between clear and opaque.
    int32_t opaque = 0, other = 0;
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 10; ++x) {
        const uint8_t b = MaskByte(*mask, x, y);
        opaque += b == 0xFF;
        other += b != 0xFF && b != 0;
      }
    EXPECT_EQ(opaque, c.opaque);
    EXPECT_EQ(other, 0);
  }
}

TEST(GetMaxBlur, RoundsWithAFloorOfOne) {
  struct Case {
    double size;
    int32_t blur;
  };
  // 400 x 96 / 400 is exactly 96; sizes 1 and 0 round to 0 and are raised to 1.
  const Case cases[] = {{1, 1}, {400, 96}, {10, 2}, {0, 1}};
  for (const Case& c : cases) EXPECT_EQ(GetMaxBlur(c.size), c.blur) << c.size;
}

TEST(GuideLayers, ForwardToTheRenderer) {
  std::vector<SRect32> holes{{2, 2, 6, 6}};
  SRect32 bounds{0, 0, 20, 10};
  Ref<Layer> mask(CreateTheMaskLayer(holes, bounds));
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->Width(), 20);
  // The frame starts at 10, 10, so 12, 12 becomes 2, 2 in the caller's own array.
  POINT line[2] = {{12, 12}, {18, 18}};
  Ref<Layer> guide(CreateRectLineLayer({10, 10, 30, 30}, {10, 10, 30, 30}, 0, line, 2, nullptr, 0, nullptr, 0, true));
  ASSERT_TRUE(guide);
  EXPECT_EQ(line[0], (POINT{2, 2}));  // turned into layer coordinates
}

}  // namespace
