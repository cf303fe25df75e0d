// The frame's numbers on the sizes the edit step meets: border widths, where titles and new
// texts go, text sizes, the size slider's range, the text colours of the presets, the year in
// the copyright prefix and the font list.
#include "app/edit/editstep/frame_rules.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

TEST(FrameRules, PlacesAndSizesOnTheEditedPictures) {
  struct Case {
    int32_t width, height;
    _QIMRECT border;
    qim::Point title;
    double titleSize, copyrightSize;
    FontSizeRange slider;
  };
  const Case cases[] = {
      // m = 600: b = 46, b2 = 2m / 13 = 92 (not 2 x 46).
      {1000, 600, {46, 46, 46, 92}, {433, 551}, 15.0, 10.0, {5, 90}},
      // The bordered canvas of that picture: s = 738 / 16 = 46.
      {1092, 738, {56, 56, 56, 113}, {463, 678}, 18.45, 12.3, {6, 110}},
      // Higher than wide: s = W / 15 = 40.
      {600, 1000, {46, 46, 46, 92}, {228, 948}, 15.0, 10.0, {5, 90}},
      {480, 2000, {36, 36, 36, 73}, {182, 1958}, 12.0, 8.0, {4, 72}},
      {9000, 4800, {369, 369, 369, 738}, {3960, 4410}, 120.0, 80.0, {40, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const _QIMRECT b = BorderWidthsFor(c.width, c.height);
    EXPECT_EQ(b.left, c.border.left);
    EXPECT_EQ(b.top, c.border.top);
    EXPECT_EQ(b.right, c.border.right);
    EXPECT_EQ(b.bottom, c.border.bottom);
    EXPECT_EQ(NewTitleOrigin(c.width, c.height), c.title);
    EXPECT_DOUBLE_EQ(NewTitleFontSize(c.width, c.height), c.titleSize);
    EXPECT_DOUBLE_EQ(CopyrightFontSize(c.width, c.height), c.copyrightSize);
    EXPECT_EQ(FontSizeRangeFor(c.width, c.height).lowest, c.slider.lowest);
    EXPECT_EQ(FontSizeRangeFor(c.width, c.height).highest, c.slider.highest);
  }
}

TEST(FrameRules, PresetTextColoursAndOutsideIndexes) {
  const std::pair<int32_t, uint32_t> cases[] = {{0, 0x000000},  {3, 0xFFFFFF},  {4, 0x39154F}, {9, 0xCCDBE1},
                                                {11, 0xFFFFFF}, {12, 0x000000}, {-1, 0x000000}};
  for (const auto& [index, colour] : cases) EXPECT_EQ(GetFontColorByBorderID(index), colour) << index;
  EXPECT_EQ(s_szCustColor[4], 0xCCDBE0u);
  // On a border a text that does not stand out 3:1 takes the preset's text colour.
  const std::tuple<uint32_t, int32_t, uint32_t> onBorder[] = {{0x000000, 3, 0xFFFFFF},  // the border's own colour
                                                              {0xFFFFFF, 0, 0x000000},  {0x15293F, 9, 0xCCDBE1},
                                                              {0x000000, 11, 0xFFFFFF},  // black on dark blue: 1.4:1
                                                              {0x000000, 2, 0xFFFFFF},   // black on dark grey: 2.5:1
                                                              {0x0000FF, 3, 0x0000FF},   // red on black: 5.3:1
                                                              {0xFFFFFF, 1, 0xFFFFFF},   // the preset's own pair: 3.2:1
                                                              {0x000000, 0, 0x000000},  {0x000000, 12, 0x000000}};
  for (const auto& [colour, preset, drawn] : onBorder) EXPECT_EQ(ReadableOnBorder(colour, preset), drawn) << preset;
}

TEST(FrameRules, YearGoesInTextuallyNeverAsAFormat) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"%d ", u"2026 "},           {u"(c) %4d by", u"(c) 2026 by"}, {u"100% %d", u"100% 2026"},  // a lone "%" stays
      {u"%s %n %d", u"%s %n 2026"},  // other conversions are plain text
      {u"no year", u"no year"},
  };
  for (const auto& [format, filled] : cases) EXPECT_EQ(FillInYear(format, 2026), filled);
}

TEST(FrameRules, CopyrightSignAndFontList) {
  char16_t text[256] = u"Ann";
  AddCopyRightSign(text);
  EXPECT_EQ(std::u16string(text), u"\u00A9 Ann");
  char16_t empty[256] = u"";
  AddCopyRightSign(empty);
  EXPECT_EQ(std::u16string(empty), u"\u00A9 ");
  AddCopyRightSign(nullptr);
  const std::vector<std::u16string> names = SortedFontNames({"Serif", "Arial", "DejaVu Sans", "Arial", "arial"});
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Arial", u"DejaVu Sans", u"Serif", u"arial"}));
}

}  // namespace
