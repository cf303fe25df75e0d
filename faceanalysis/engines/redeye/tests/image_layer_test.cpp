/*
 * Checks the pool allocator and the picture layer beneath the red-eye code. The MemPool tests
 * compare addresses and block counts, so they fix the pool's exact layout. The Resample and
 * CropImage tests feed packed pairs of Y, Cb, Y, Cr and read back three bytes per pixel in the
 * order Cb, Cr, Y. Expected numbers are worked out from integer formulas, so a change in rounding
 * or in the choice of neighbour pixels makes them fail. The tests share no state and can run in
 * any order.
 */
#include "redeye/image_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "redeye/mem_pool.h"
#include "redeye_fixture.h"

namespace {

using namespace redeye;
using redeyetest::YcbycrPicture;
using redeyetest::Ycc;

TEST(MemPool, RefusesBuffersWithoutRoomForTheDivisionMap) {
  struct Case {
    uint32_t size;
    int32_t result;
  };
  alignas(8) static uint8_t buffer[8192];
  // The division map needs 4096 bytes (1024 entries of four bytes) and is placed at init, so a
  // buffer without room for it is refused. The smallest accepted size here is 4112; 4104 is one
  // 8-byte step short of it.
  for (const Case& c : {Case{0, -1}, Case{7, -1}, Case{8, -1}, Case{4104, -1}, Case{4112, 0}, Case{8192, 0}}) {
    EXPECT_EQ(MemPoolInit(buffer, c.size), c.result) << c.size;
  }
  EXPECT_EQ(MemPoolInit(nullptr, 8192), -1);
}

TEST(MemPool, DivisionMapHoldsTheFourReciprocalTables) {
  redeyetest::Pool pool;
  const int32_t* map = MemPoolDivisionMap(pool.get());
  ASSERT_NE(map, nullptr);
  struct Case {
    int index;
    int32_t value;
  };
  // Four tables of 256 entries sit back to back. Entry i of the first is 2^22 / (i + 1) and of the
  // second 255 x 2^15 / (i + 1), so index 0 stands for a divisor of 1. The third and fourth hold
  // 100 x 2^16 / i and 60 x 2^16 / i, with 0 where the divisor would be zero. Fractions are cut:
  // 6553600 / 255 = 25700.4 gives 25700.
  for (const Case& c :
       {Case{0, 4194304}, Case{1, 2097152}, Case{255, 16384}, Case{256, 8355840}, Case{257, 4177920}, Case{511, 32640},
        Case{512, 0}, Case{513, 6553600}, Case{767, 25700}, Case{768, 0}, Case{769, 3932160}, Case{1023, 15420}}) {
    EXPECT_EQ(map[c.index], c.value) << c.index;
  }
}

TEST(MemPool, BlocksAreAlignedAndComeFromTheEndDownwards) {
  alignas(8) static uint8_t buffer[20003];
  ASSERT_EQ(MemPoolInit(buffer, sizeof buffer), 0);
  uint8_t* a = static_cast<uint8_t*>(MemPoolAlloc(buffer, 3));
  uint8_t* b = static_cast<uint8_t*>(MemPoolAlloc(buffer, 10));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The odd tail of the buffer is not used.
  EXPECT_EQ(a, buffer + 20000 - 4096 - 8);
  // Requests are rounded up to multiples of 8: the 3 bytes of a take 8 and the 10 bytes of b take
  // 16. The 4096 bytes above a are the division map.
  EXPECT_EQ(b, a - 16);
  for (uint8_t* p : {a, b}) EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
  // A zero-byte request is granted and returns the current top.
  EXPECT_EQ(MemPoolAlloc(buffer, 0), b);
}

TEST(MemPool, FreesOnlyTheNewestBlock) {
  redeyetest::Pool pool(16384);
  void* a = MemPoolAlloc(pool.get(), 100);
  void* b = MemPoolAlloc(pool.get(), 100);
  // The division map counts as a block, hence 3 here and 1 once both allocations are gone.
  EXPECT_EQ(pool.Blocks(), 3u);
  // While b is the newest block, freeing a must change nothing. The same call succeeds below,
  // after b has been freed.
  MemPoolFree(pool.get(), a);
  EXPECT_EQ(pool.Blocks(), 3u);
  MemPoolFree(pool.get(), nullptr);
  EXPECT_EQ(pool.Blocks(), 3u);
  MemPoolFree(pool.get(), b);
  MemPoolFree(pool.get(), a);
  EXPECT_EQ(pool.Blocks(), 1u);
  EXPECT_EQ(MemPoolAlloc(pool.get(), 100), a);
}

TEST(MemPool, RefusesWhatDoesNotFitWithoutChangingAnything) {
  redeyetest::Pool pool(16384);
  const int32_t avail = MemPoolAvail(pool.get());
  EXPECT_GT(avail, 0);
  EXPECT_EQ(avail % 8, 0);
  // Sizes from bad arithmetic must not wrap into a small "successful" block.
  for (uint32_t size : {uint32_t(avail) + 1, 0xFFFFFFFFu, 0xFFFFFFFDu, 0x80000000u}) {
    // Rounding up to 8 is where such sizes could wrap: 0xFFFFFFFD + 7 is 4 in 32 bits, which would
    // round down to an empty block. 0x80000000 becomes negative when read as a signed number.
    EXPECT_EQ(MemPoolAlloc(pool.get(), size), nullptr) << size;
    EXPECT_EQ(pool.Blocks(), 1u);
  }
  void* all = MemPoolAlloc(pool.get(), uint32_t(avail));
  EXPECT_NE(all, nullptr);
  // The figure from MemPoolAvail is usable to the last byte, with any bookkeeping already taken
  // off, so asking for exactly that much leaves 0.
  EXPECT_EQ(MemPoolAvail(pool.get()), 0);
  EXPECT_EQ(MemPoolAlloc(pool.get(), 1), nullptr);
}

TEST(MemPool, UninitForgetsEveryBlock) {
  redeyetest::Pool pool;
  MemPoolAlloc(pool.get(), 64);
  MemPoolUninit(pool.get());
  EXPECT_EQ(MemPoolDivisionMap(pool.get()), nullptr);
  // Uninit drops the division map as well, so the count falls to 0 and not to the 1 of a fresh
  // pool.
  EXPECT_EQ(pool.Blocks(), 0u);
}

TEST(ImageLayer, ValidatesTheRecordPerFormatCode) {
  uint8_t pixels[4] = {};
  uint8_t* plane = pixels;
  struct Case {
    const char* name;
    EngineOffscreen record;
    int32_t valid;
  };
  // Planar records reuse fields of the packed layout: the slot that holds the pixel pointer of a
  // packed picture carries the first chroma pitch here, which is why a small number is cast to a
  // pointer.
  const auto planar = [&](uint32_t format, int32_t pitch, intptr_t pitch1, intptr_t pitch2, bool third) {
    return EngineOffscreen{10,
                           4,
                           format,
                           pitch,
                           reinterpret_cast<uint8_t*>(pitch1),
                           pitch2,
                           0,
                           plane,
                           reinterpret_cast<intptr_t>(plane),
                           third ? reinterpret_cast<intptr_t>(plane) : 0,
                           0};
  };
  // For a width of 10 the pitches sit on the limit and one below it: 20 and 19 bytes for packed
  // 4:2:2, 30 and 29 for 24-bit, 5 and 4 for a half-width chroma plane, 10 and 9 when one plane
  // holds both chroma samples.
  const Case cases[] = {
      {"packed 4:2:2", {10, 4, 13, 20, pixels, 0, 0, nullptr, 0, 0, 0}, 1},
      {"pitch below 2 x width", {10, 4, 13, 19, pixels, 0, 0, nullptr, 0, 0, 0}, 0},
      {"no pixels", {10, 4, 13, 20, nullptr, 0, 0, nullptr, 0, 0, 0}, 0},
      {"zero width", {0, 4, 13, 20, pixels, 0, 0, nullptr, 0, 0, 0}, 0},
      {"zero height", {10, 0, 13, 20, pixels, 0, 0, nullptr, 0, 0, 0}, 0},
      {"24-bit", {10, 4, 1, 30, pixels, 0, 0, nullptr, 0, 0, 0}, 1},
      {"24-bit narrow pitch", {10, 4, 0, 29, pixels, 0, 0, nullptr, 0, 0, 0}, 0},
      {"code 12", {10, 4, 12, 20, pixels, 0, 0, nullptr, 0, 0, 0}, 1},
      {"code 2 is not inspected", {10, 4, 2, 40, pixels, 0, 0, nullptr, 0, 0, 0}, 0},
      {"code 55", {10, 4, 55, 40, pixels, 0, 0, nullptr, 0, 0, 0}, 0},
      {"three planes", planar(52, 10, 5, 5, true), 1},
      {"three planes, chroma pitch short", planar(53, 10, 4, 5, true), 0},
      {"three planes, one missing", planar(52, 10, 5, 5, false), 0},
      {"two planes", planar(54, 10, 10, 0, false), 1},
      {"two planes, chroma pitch short", planar(54, 10, 9, 0, false), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(isValidOffscreen(&c.record), c.valid) << c.name;
  EXPECT_EQ(isValidOffscreen(nullptr), 0);
  EXPECT_EQ(IsValidPitch_YCBYCR(10, 20), 1);
  EXPECT_EQ(IsValidPitch_YCBYCR(10, 19), 0);
}

RedEyeBlock WholeBlock(int32_t width, int32_t height, int32_t factor) {
  RedEyeBlock b{};
  b.left = 0, b.top = 0, b.width = width, b.height = height;
  // The division cuts down, so a block smaller than the factor gets an output size of 0 (3 / 4 =
  // 0), and the caller has to skip it.
  b.outputWidth = width / factor, b.outputHeight = height / factor;
  b.factor = factor;
  return b;
}

TEST(Resample, UniformPictureKeepsItsValueUpToFactorFourAndLosesOneAbove) {
  for (int v : {0, 1, 77, 255}) {
    // 112 x 56 is the source block at factor 14 (2 x 14 x 4 by 2 x 14 x 2), so the largest factor
    // reads the whole picture. The output is 8 x 4 pixels whatever the factor.
    YcbycrPicture picture(112, 56, Ycc{uint8_t(v), uint8_t(v), uint8_t(v)});
    for (int32_t factor = 1; factor <= 14; ++factor) {
      const RedEyeBlock block = WholeBlock(2 * factor * 4, 2 * factor * 2, factor);
      // The prefill of 7 equals none of the expected values, so a byte left unwritten fails the
      // check.
      std::vector<uint8_t> out(size_t(block.outputWidth) * block.outputHeight * 3, 7);
      std::vector<uint8_t> scratch(size_t(block.width) * 12);
      ResampleImage(picture.Record(), kRedEyeYcbycr, &block, scratch.data(), out.data(), factor);
      // The loss above factor 4 is an exact expectation and not a tolerance: 77 must come out as
      // 76, while 0 stays 0.
      const int expected = factor <= 4 || v == 0 ? v : v - 1;
      for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], expected) << "v " << v << " factor " << factor << " byte " << i;
    }
  }
}

TEST(Resample, FactorsOutsideOneToFourteenAndOtherFormatsLeaveGrey) {
  YcbycrPicture picture(64, 64, Ycc{200, 90, 160});
  struct Case {
    int32_t fmt, factor;
  };
  // The block itself keeps a valid factor of 2, so only the format or factor argument can cause
  // the refusal. The output still has to be filled: it starts at 0 and must end at 128.
  for (const Case& c : {Case{kRedEyeYcbycr, 0}, Case{kRedEyeYcbycr, 15}, Case{kRedEyeYcbycr, -1}, Case{0, 2}}) {
    const RedEyeBlock block = WholeBlock(32, 32, 2);
    std::vector<uint8_t> out(16 * 16 * 3, 0);
    ResampleImage(picture.Record(), c.fmt, &block, nullptr, out.data(), c.factor);
    for (uint8_t b : out) ASSERT_EQ(b, 128) << c.fmt << " " << c.factor;
  }
}

TEST(Resample, FactorOneAveragesNeighbourChromaAndUsesItsOwnAtThePictureEdges) {
  YcbycrPicture picture(6, 1);
  const uint8_t row[] = {10, 20, 11, 30, 12, 40, 13, 50, 14, 60, 15, 70};
  std::memcpy(picture.Pair(0, 0), row, sizeof row);
  const RedEyeBlock block = WholeBlock(6, 1, 1);
  uint8_t out[18];
  ResampleImage(picture.Record(), kRedEyeYcbycr, &block, nullptr, out, 1);
  // The first pixel of a pair keeps the pair's Cb and averages Cr with the pair on its left; the
  // second keeps Cr and averages Cb with the pair on its right. Pixel 1 therefore has Cb (20 + 40)
  // / 2 = 30 and its own Cr of 30.
  const uint8_t expected[18] = {20, 30, 10, 30, 30, 11,   // first pair: its own Cr on the left
                                40, 40, 12, 50, 50, 13,   // (30 + 50) / 2, (40 + 60) / 2
                                60, 60, 14, 60, 70, 15};  // last pair: its own Cb on the right
  for (int i = 0; i < 18; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(Resample, FactorTwoAndThreeFollowTheirFormulas) {
  YcbycrPicture picture(12, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x) picture.Set(x, y, Ycc{uint8_t(10 * x + y), uint8_t(100 + x), uint8_t(150 + y)});
  const RedEyeBlock two = WholeBlock(12, 6, 2);
  std::vector<uint8_t> out(6 * 3 * 3);
  ResampleImage(picture.Record(), kRedEyeYcbycr, &two, nullptr, out.data(), 2);
  // Output pixel (1, 1): pair 1 of rows 2 and 3.
  const uint8_t* p = &out[(1 * 6 + 1) * 3];
  // The four lumas add up to 110, and the shift cuts 27.5 to 27.
  EXPECT_EQ(p[2], (22 + 32 + 23 + 33) >> 2);
  EXPECT_EQ(p[0], 103);  // the pair's chroma is its right pixel's
  EXPECT_EQ(p[1], (152 + 153) >> 1);
  const RedEyeBlock three = WholeBlock(12, 6, 3);
  std::vector<uint8_t> out3(4 * 2 * 3);
  ResampleImage(picture.Record(), kRedEyeYcbycr, &three, nullptr, out3.data(), 3);
  // First pixel: Y0 of pairs 0 and 1 on rows 0 and 2.
  const int a0 = (0 + 20) >> 1, a2 = (2 + 22) >> 1;
  // Row 0 counts twice and row 2 once. 349526 is 2^20 / 3 rounded up, so multiply and shift divide
  // by three without falling one short on exact multiples: 30 gives 10, where 349525 would give 9.
  // Here 12 + 2 x 10 = 32 gives 10.
  EXPECT_EQ(out3[2], ((a2 + 2 * a0) * 349526) >> 20);
  // Second pixel: Y1 of pairs 1 and 2.
  const int b0 = (30 + 50) >> 1, b2 = (32 + 52) >> 1;
  EXPECT_EQ(out3[5], ((b2 + 2 * b0) * 349526) >> 20);
}

// Every factor and the crop on pictures that end exactly where their last pair ends.
TEST(Resample, EdgePicturesAreReadWithinTheirBytes) {
  struct Size {
    int32_t width, height;
  };
  for (const Size s : {Size{1, 1}, Size{16, 16}, Size{17, 9}, Size{31, 29}, Size{3, 40}}) {
    YcbycrPicture picture(s.width, s.height, Ycc{90, 110, 170});
    for (int32_t factor = 1; factor <= 14; ++factor) {
      for (int32_t extra : {0, 2}) {
        // Windows as wide as the picture and wider: the resampler clips them.
        RedEyeBlock block = WholeBlock(s.width + extra, s.height + extra, factor);
        if (block.outputWidth < 1 || block.outputHeight < 1) continue;
        std::vector<uint8_t> out(size_t(block.outputWidth) * block.outputHeight * 3);
        // The output is not compared. These calls are about which bytes get read, so an overrun
        // may only show when the test runs under a tool that watches memory accesses.
        ResampleImage(picture.Record(), kRedEyeYcbycr, &block, nullptr, out.data(), factor);
        // Shifting the window makes it overrun the right and bottom edges; for the 1 x 1 picture
        // it starts outside altogether.
        block.left = 2, block.top = 1;
        ResampleImage(picture.Record(), kRedEyeYcbycr, &block, nullptr, out.data(), factor);
      }
    }
    const int32_t right = s.width - 1, bottom = s.height - 1;
    // The width is rounded up to even because the crop works in pairs: 17 pixels need room for 18.
    std::vector<uint8_t> crop(size_t((right + 2) / 2 * 2) * s.height * 3);
    // Right and bottom are inclusive, so width - 1 and height - 1 cover the picture. A width of 1
    // leaves only half a pair and is refused, as are edges beyond the picture in the next two
    // calls.
    EXPECT_EQ(CropImage(picture.Record(), kRedEyeYcbycr, crop.data(), 0, 0, right, bottom), s.width >= 2 ? 1 : 0);
    EXPECT_EQ(CropImage(picture.Record(), kRedEyeYcbycr, crop.data(), 0, 0, s.width + 2, bottom), 0);
    EXPECT_EQ(CropImage(picture.Record(), kRedEyeYcbycr, crop.data(), 0, 0, right, s.height), 0);
  }
}

TEST(CropImage, CopiesPairsAsFactorOneDoes) {
  YcbycrPicture picture(8, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 8; ++x) picture.Set(x, y, Ycc{uint8_t(x + 10 * y), uint8_t(100 + x), uint8_t(200 + x)});
  uint8_t out[4 * 2 * 3];
  // The rectangle includes its last column and row, so 2..5 by 1..2 is 4 x 2 pixels, exactly the
  // size of out. Chroma is averaged with the picture's pairs and not just the crop's: pair 0, left
  // of the rectangle, still contributes.
  EXPECT_EQ(CropImage(picture.Record(), kRedEyeYcbycr, out, 2, 1, 5, 2), 1);
  // Row 1, pixel 2: Cb of pair 1, Cr averaged with pair 0's Cr (201), Y 12.
  EXPECT_EQ(out[0], 103);
  EXPECT_EQ(out[1], (201 + 203) >> 1);
  EXPECT_EQ(out[2], 12);
  // Pixel 3: Cb averaged with pair 2's, its own Cr.
  EXPECT_EQ(out[3], (103 + 105) >> 1);
  EXPECT_EQ(out[4], 203);
  EXPECT_EQ(out[5], 13);
  EXPECT_EQ(out[12 + 2], 22);
  EXPECT_EQ(CropImage(picture.Record(), 0, out, 2, 1, 5, 2), 0);
  EXPECT_EQ(CropImage(picture.Record(), kRedEyeYcbycr, out, 4, 1, 4, 2), 0);  // half a pair
}

TEST(ImageLayer, MoveToAddressesThePairOfAPixel) {
  uint8_t bytes[64];
  uint8_t* plane = bytes;
  ZRER_MoveTo(&plane, 16, kRedEyeYcbycr, 5, 2);
  // Two rows of 16 bytes, then pair 5 / 2 = 2 at four bytes a pair, which is 8.
  EXPECT_EQ(plane, bytes + 2 * 16 + 8);
  // The pointer has already moved, so a step taken for the other format would show as a second
  // advance.
  ZRER_MoveTo(&plane, 16, 0, 5, 2);
  EXPECT_EQ(plane, bytes + 2 * 16 + 8);
}

TEST(ImageLayer, SkinCountSamplesPairsOfSkinColour) {
  YcbycrPicture grey(64, 64);
  EXPECT_EQ(getSkinCount_YCBYCR(grey.Pair(0, 0), 64, 64, grey.Pitch(), 0, 0, 64, 64, 1), 0);
  // Y 150, Cb 115, Cr 150: R 180, G 135, B 127, a warm skin tone.
  YcbycrPicture skin(64, 64, Ycc{150, 115, 150});
  // Rows 0, 4, .. 60 and columns 0, 2, .. 62: 16 x 32 samples.
  EXPECT_EQ(getSkinCount_YCBYCR(skin.Pair(0, 0), 64, 64, skin.Pitch(), 0, 0, 64, 64, 1), 8 * 16 * 32);
  // A hit counts as 8, the 4 x 2 pixels it stands for at step 1, so the full picture gives 4096.
  // Step 2 doubles the spacing both ways but keeps the weight, and the result drops to 1024.
  // Counts taken with different steps are not directly comparable.
  EXPECT_EQ(getSkinCount_YCBYCR(skin.Pair(0, 0), 64, 64, skin.Pitch(), 0, 0, 64, 64, 2), 8 * 8 * 16);
  // A window reaching past the picture is clipped to it.
  EXPECT_EQ(getSkinCount_YCBYCR(skin.Pair(0, 0), 64, 64, skin.Pitch(), 32, 32, 64, 64, 1), 8 * 8 * 16);
  // Blue has too little red for skin.
  YcbycrPicture blue(8, 8, Ycc{100, 180, 100});
  EXPECT_EQ(getSkinCount_YCBYCR(blue.Pair(0, 0), 8, 8, blue.Pitch(), 0, 0, 8, 8, 1), 0);
}

TEST(ImageLayer, LimitRectSizeCentresLongSidesOn128Pixels) {
  struct Case {
    int32_t left, right, top, bottom, width, height;
    int32_t L, R, T, B;
  };
  // A long side starts at its middle less 64, brought down to a multiple of four, and ends 127
  // later: 0..300 has its middle at 150, 86 becomes 84, and the end is 211. The limits are applied
  // afterwards without moving the other end, so 0..131 becomes 4..127, only 124 pixels.
  const Case cases[] = {
      {36, 164, 10, 20, 1000, 1000, 36, 163, 10, 20},  // 129 wide around 100
      {36, 164, 10, 20, 140, 1000, 36, 137, 10, 20},   // right edge: largest odd <= 137
      {36, 164, 10, 20, 141, 1000, 36, 137, 10, 20},    {0, 200, 0, 300, 1000, 1000, 36, 163, 84, 211},  // both sides
      {0, 131, 5, 9, 1000, 1000, 4, 127, 5, 9},          // left raised to 4
      {-50, 400, 0, 127, 1000, 1000, 108, 235, 0, 127},  // a 128-pixel side is left alone
  };
  for (const Case& c : cases) {
    int32_t L = c.left, R = c.right, T = c.top, B = c.bottom;
    LimitRectSize(&L, &R, &T, &B, c.width, c.height);
    EXPECT_EQ(L, c.L) << c.left << ".." << c.right;
    EXPECT_EQ(R, c.R) << c.left << ".." << c.right;
    EXPECT_EQ(T, c.T) << c.top << ".." << c.bottom;
    EXPECT_EQ(B, c.B) << c.top << ".." << c.bottom;
  }
}

TEST(ImageLayer, SquareRoot) {
  struct Case {
    uint32_t x, root;
  };
  // 3 alternates between 1 and 2 and ends on 2 after nine updates.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{3, 2}, Case{4, 2}, Case{64, 8}, Case{65, 8}, Case{10000, 100},
                        Case{1000000, 1000}, Case{16777216, 4096}, Case{1u << 30, 32768}}) {
    EXPECT_EQ(MSRoot_Long(c.x), c.root) << c.x;
    EXPECT_EQ(MSRoot_Int(c.x), c.root) << c.x;
  }
  // Around the largest input the Newton steps stop after nine updates within one of the root.
  EXPECT_NEAR(double(MSRoot_Long(0xFFFFFFFFu)), 65536.0, 1.0);
}

TEST(ImageLayer, DrawRectangleOutlinesWholePairs) {
  YcbycrPicture picture(16, 8, Ycc{0, 0, 0});
  ASSERT_EQ(Debug_DrawRectangle(picture.Record(), 3, 9, 1, 4, kRedEyeYcbycr, 1), 1);
  // L = 2, n = 8: pairs at columns 2..8 on rows 1 and 4, columns 2 and 8 on rows 1..4.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; x += 2) {
      // The top and bottom rows are drawn across; the rows between are drawn only at the two end
      // pairs.
      const bool edge = (y == 1 || y == 4) ? (x >= 2 && x <= 8) : (y > 1 && y < 4 && (x == 2 || x == 8));
      const uint8_t* p = picture.Pair(x, y);
      EXPECT_EQ(p[0], edge ? 76 : 0) << x << "," << y;
      EXPECT_EQ(p[1], edge ? 213 : 0) << x << "," << y;
      EXPECT_EQ(p[3], edge ? 127 : 0) << x << "," << y;
    }
  struct Colour {
    int32_t code;
    uint8_t y, cb, cr;
  };
  for (const Colour c : {Colour{2, 150, 172, 149}, Colour{3, 29, 127, 235}, Colour{9, 226, 129, 21}}) {
    // Left and right fall in one pair and top equals bottom, so the outline shrinks to a single
    // pair. Reading byte 2 also covers the pair's second luma, which the loop above leaves out.
    Debug_DrawRectangle(picture.Record(), 0, 1, 0, 0, kRedEyeYcbycr, c.code);
    EXPECT_EQ(picture.Pair(0, 0)[2], c.y);
    EXPECT_EQ(picture.Pair(0, 0)[1], c.cb);
    EXPECT_EQ(picture.Pair(0, 0)[3], c.cr);
  }
  // Crossed edges are refused, while equal ones are drawn, as the single-row rectangle above
  // shows.
  EXPECT_EQ(Debug_DrawRectangle(picture.Record(), 4, 3, 0, 2, kRedEyeYcbycr, 1), 0);
  EXPECT_EQ(Debug_DrawRectangle(picture.Record(), 0, 3, 2, 1, kRedEyeYcbycr, 1), 0);
  EXPECT_EQ(Debug_DrawRectangle(picture.Record(), 0, 3, 0, 1, 0, 1), 0);
  EXPECT_EQ(Debug_DrawRectangle(nullptr, 0, 3, 0, 1, kRedEyeYcbycr, 1), 0);
}

}  // namespace
