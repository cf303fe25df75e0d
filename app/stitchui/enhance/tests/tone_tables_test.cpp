// Brightness and contrast applied to images of the four formats.
#include <cstring>

#include "enhance_fixture.h"

namespace {

using enhance_test::Pixels;
using enhance_test::State;

// The sample is copied byte by byte because At yields a byte address, and reading it through a
// uint16_t pointer would break the aliasing rules and could be misaligned. Channel c starts 2 * c
// bytes into the pixel.
uint16_t Get16(Pixels& p, int32_t x, int32_t y, int channel) {
  uint16_t v;
  std::memcpy(&v, p.At(x, y) + 2 * channel, 2);
  return v;
}

void Set16(Pixels& p, int32_t x, int32_t y, int channel, uint16_t v) {
  std::memcpy(p.At(x, y) + 2 * channel, &v, 2);
}

// A ramp over the row, the same in every channel.
Pixels Ramp(int32_t format) {
  // Sixteen columns in steps of 17 cover the whole range: column 15 holds 15 * 17 = 255, or 255 *
  // 257 = 65535 at 16 bits.
  Pixels p(16, 2, format);
  const int channels = format == kZceFormatBgr24 || format == kZceFormatBgr48 ? 3 : 1;
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 16; ++x)
      for (int c = 0; c < channels; ++c) {
        // The comparison relies on the numeric order of the format constants: those up to
        // kZceFormatGray8 have one byte per channel, those above it two. Value makes the same
        // assumption.
        if (format <= kZceFormatGray8)
          p.At(x, y)[c] = uint8_t(x * 17);
        else
          Set16(p, x, y, c, uint16_t(x * 17 * 257));
      }
  return p;
}

// Reads the first channel in row 1 and brings 16-bit samples to the 0 to 255 scale. The division
// truncates, so a 16-bit sample must rise by a full 257 to count as lighter, while a drop of 1
// already counts as darker: 68 * 257 - 1 gives 67.
uint32_t Value(Pixels& p, int32_t x, int32_t format) {
  return format <= kZceFormatGray8 ? p.At(x, 1)[0] : Get16(p, x, 1, 0) / 257u;
}

TEST(ImageEnhancementTone, LevelZeroChangesNothing) {
  for (int32_t format : {kZceFormatBgr24, kZceFormatGray8, kZceFormatBgr48, kZceFormatGray16}) {
    SCOPED_TRACE(format);
    State s;
    Pixels p = Ramp(format);
    const std::vector<uint8_t> before = p.Rows();
    // Both effects run on the same image before the one comparison, so a change made by either
    // shows up in it.
    EXPECT_EQ(ZCE_RunContrastEffectImage(nullptr, s.state, &p.image, 0), kZceOk);
    EXPECT_EQ(ZCE_RunBrightnessEffectImage(nullptr, s.state, &p.image, 0), kZceOk);
    EXPECT_EQ(p.Rows(), before);
  }
}

TEST(ImageEnhancementTone, BrightnessAndContrastMoveEveryFormatAlike) {
  for (int32_t format : {kZceFormatBgr24, kZceFormatGray8, kZceFormatBgr48, kZceFormatGray16}) {
    SCOPED_TRACE(format);
    State s;
    Pixels lifted = Ramp(format);
    ASSERT_EQ(ZCE_RunBrightnessEffectImage(nullptr, s.state, &lifted.image, 50), kZceOk);
    EXPECT_EQ(Value(lifted, 0, format), 0u);
    EXPECT_EQ(Value(lifted, 15, format), 255u);
    // The two ends must stay at 0 and 255, so a strict rise is asked only of columns 3 to 13.
    for (int32_t x = 3; x < 14; ++x) EXPECT_GT(Value(lifted, x, format), uint32_t(x * 17)) << x;
    EXPECT_TRUE(lifted.GuardIntact());

    Pixels spread = Ramp(format);
    ASSERT_EQ(ZCE_RunContrastEffectImage(nullptr, s.state, &spread.image, 60), kZceOk);
    EXPECT_LT(Value(spread, 4, format), 68u);    // below mid-grey: darker
    EXPECT_GT(Value(spread, 11, format), 187u);  // above it: lighter
    EXPECT_EQ(Value(spread, 0, format), 0u);
    EXPECT_EQ(Value(spread, 15, format), 255u);
    EXPECT_TRUE(spread.GuardIntact());
  }
}

TEST(ImageEnhancementTone, TablesFollowTheLevelForEachDepth) {
  // One state serves 8- and 16-bit images at the same level: each depth gets its own table
  // (they differ by the 12-bit steps of the 8-bit path in the dark).
  State s;
  Pixels eight = Ramp(kZceFormatBgr24), sixteen = Ramp(kZceFormatBgr48);
  ASSERT_EQ(ZCE_RunBrightnessEffectImage(nullptr, s.state, &eight.image, 40), kZceOk);
  ASSERT_EQ(ZCE_RunBrightnessEffectImage(nullptr, s.state, &sixteen.image, 40), kZceOk);
  for (int32_t x = 0; x < 16; ++x)
    EXPECT_NEAR(Value(sixteen, x, kZceFormatBgr48), Value(eight, x, kZceFormatBgr24), 2) << x;
  // Contrast is applied to the images already brightened above, so differences between the depths
  // from the first pass feed into this one and must still end within 2.
  ASSERT_EQ(ZCE_RunContrastEffectImage(nullptr, s.state, &eight.image, 40), kZceOk);
  ASSERT_EQ(ZCE_RunContrastEffectImage(nullptr, s.state, &sixteen.image, 40), kZceOk);
  for (int32_t x = 0; x < 16; ++x)
    EXPECT_NEAR(Value(sixteen, x, kZceFormatBgr48), Value(eight, x, kZceFormatBgr24), 2) << x;
  // A new level rebuilds the table.
  Pixels again = Ramp(kZceFormatGray8), darker = Ramp(kZceFormatGray8);
  // The same state and depth first repeat level 40, then switch to -40. Column 8 starts at 8 * 17
  // = 136, so a table kept from the old level would make the second image lighter instead of
  // darker.
  ASSERT_EQ(ZCE_RunBrightnessEffectImage(nullptr, s.state, &again.image, 40), kZceOk);
  ASSERT_EQ(ZCE_RunBrightnessEffectImage(nullptr, s.state, &darker.image, -40), kZceOk);
  EXPECT_GT(Value(again, 8, kZceFormatGray8), 136u);
  EXPECT_LT(Value(darker, 8, kZceFormatGray8), 136u);
}

TEST(ImageEnhancementTone, BadArgumentsLeaveTheImage) {
  State s;
  Pixels p = Ramp(kZceFormatBgr24);
  const std::vector<uint8_t> before = p.Rows();
  EXPECT_EQ(ZCE_RunBrightnessEffectImage(nullptr, nullptr, &p.image, 10), kZceBadArgument);
  EXPECT_EQ(ZCE_RunContrastEffectImage(nullptr, nullptr, &p.image, 10), kZceBadArgument);
  // 5 is none of the four formats, so both calls must refuse it before they write a pixel.
  p.image.format = 5;
  EXPECT_EQ(ZCE_RunBrightnessEffectImage(nullptr, s.state, &p.image, 10), kZceBadArgument);
  EXPECT_EQ(ZCE_RunContrastEffectImage(nullptr, s.state, &p.image, 10), kZceBadArgument);
  EXPECT_EQ(p.Rows(), before);
  p.image.format = kZceFormatBgr24;
  ZceSubImage part;
  part.fullWidth = 16, part.fullHeight = 2, part.format = kZceFormatBgr24;
  // The part is a window into the same buffer: it keeps the parent's stride and starts at column 2
  // of row 1.
  part.width = 4, part.height = 1, part.stride = p.stride, part.firstRow = p.At(2, 1);
  ASSERT_EQ(ZCE_RunContrastEffectSubImage(nullptr, s.state, &part, 80), kZceOk);
  ASSERT_EQ(ZCE_RunBrightnessEffectSubImage(nullptr, s.state, &part, 80), kZceOk);
  const std::vector<uint8_t> after = p.Rows();
  for (size_t i = 0; i < after.size(); ++i) {
    // Four pixels of 3 bytes from column 2 take bytes 6 to 17 of the second row.
    const bool inPart = i >= size_t(p.stride) + 6 && i < size_t(p.stride) + 18;
    if (!inPart) {
      EXPECT_EQ(after[i], before[i]) << i;
    }
  }
  // Without this check the loop above would also pass if the effects had written nothing.
  EXPECT_NE(after, before);
}

}  // namespace
