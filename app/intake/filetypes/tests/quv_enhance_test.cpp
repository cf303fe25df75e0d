/*
 * Runs Sharpness and AutoExpoSual on packed DIBs built in memory and compares the bytes before and
 * after. Both work in place on a movable handle, so the tests copy the block with Bytes around the
 * calls and check that the lock count is back at 0. A 24-bit mosaic must change in its pixels
 * only; other depths must pass Sharpness unchanged, and blocks that contradict their headers must
 * pass both unchanged.
 */
#include "app/intake/filetypes/quv_function.h"

#include "app/shared/movable_memory.h"
#include "platform/mac/movable_handle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A packed DIB: 40-byte header in host order, then `pixelBytes` bytes of `fill`.
DIBHandle MakeDib(int32_t width, int32_t height, uint16_t bits, std::size_t pixelBytes, uint8_t fill = 0) {
  // `pixelBytes` is not checked against the size in the header, which lets a test describe more
  // pixels than the block holds. The caller frees the handle with MemFree.
  DIBHandle dib = MemAlloc(40 + pixelBytes);
  char* p = MemLock(dib);
  // Header fields not written below stay 0, which for the compression field means plain
  // uncompressed pixels.
  std::memset(p, 0, 40);
  std::memset(p + 40, fill, pixelBytes);
  const uint32_t headerSize = 40;
  std::memcpy(p, &headerSize, 4);
  std::memcpy(p + 4, &width, 4);
  std::memcpy(p + 8, &height, 4);
  const uint16_t planes = 1;
  std::memcpy(p + 12, &planes, 2);
  std::memcpy(p + 14, &bits, 2);
  MemUnlock(dib);
  return dib;
}

std::vector<uint8_t> Bytes(DIBHandle dib, std::size_t count) {
  // Reads through the handle without locking, so taking a copy does not disturb the lock counts
  // being checked. `count` must not exceed the block.
  const auto* p = reinterpret_cast<const uint8_t*>(*dib);
  return {p, p + count};
}

TEST(MosaicEnhancement, DarkTwentyFourBitMosaicIsSharpenedThenBrightened) {
  // A row of 21 pixels takes 63 bytes and is padded to 64; one of 20 takes exactly 60, so that
  // case has no padding. The negative height marks rows stored top-down.
  const struct {
    const char* label;
    int32_t width, height, stride;
  } cases[] = {
      {"padded rows", 21, 12, 64},
      {"top-down rows", 20, -12, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::size_t rows = 12, pixelBytes = std::size_t(c.stride) * rows;
    DIBHandle dib = MakeDib(c.width, c.height, 24, pixelBytes, 40);
    // A step to a lighter right half, and a marker in every row's padding.
    auto* pixels = reinterpret_cast<uint8_t*>(*dib) + 40;
    for (std::size_t y = 0; y < rows; ++y) {
      // With a width of 21 the first 10 pixels stay at 40 and the other 11, from byte 30 on,
      // become 70.
      std::memset(pixels + y * c.stride + 3 * (c.width / 2), 70, 3 * (c.width - c.width / 2));
      std::memset(pixels + y * c.stride + 3 * c.width, 0xEE, c.stride - 3 * c.width);
    }
    const std::vector<uint8_t> before = Bytes(dib, 40 + pixelBytes);

    EXPECT_EQ(QUVFUNCTION::Sharpness(dib), 1);
    const std::vector<uint8_t> sharpened = Bytes(dib, 40 + pixelBytes);
    // The last dark pixel before the step in the sixth stored row: for a width of 21 that is 40 +
    // 320 + 27 = 387.
    const std::size_t edge = 40 + 5 * c.stride + 3 * (c.width / 2 - 1);
    EXPECT_LT(sharpened[edge], before[edge]);  // the dark side of the step gets darker
    EXPECT_EQ(platform::mac::HLockCount(dib), 0);

    // 0 is also the answer for a refused DIB further down, so it says nothing about success; the
    // comparisons below show that the pixels changed.
    EXPECT_EQ(QUVFUNCTION::AutoExpoSual(dib), 0);
    const std::vector<uint8_t> corrected = Bytes(dib, 40 + pixelBytes);
    // The second pixel of the row lies in the flat dark area, away from the step that sharpening
    // altered.
    EXPECT_GT(corrected[40 + 5 * c.stride + 3], sharpened[40 + 5 * c.stride + 3]);    // brighter
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 40, corrected.begin()));  // header kept
    for (std::size_t y = 0; y < rows; ++y)
      for (std::size_t x = 3 * c.width; x < std::size_t(c.stride); ++x)
        ASSERT_EQ(corrected[40 + y * c.stride + x], 0xEE) << "padding of row " << y;
    EXPECT_EQ(platform::mac::HLockCount(dib), 0);
    MemFree(dib);
  }
}

TEST(MosaicEnhancement, OtherDepthsAreNotSharpened) {
  for (uint16_t bits : {uint16_t{8}, uint16_t{32}}) {
    SCOPED_TRACE(bits);
    // Rows are rounded up to whole 4-byte units: 12 pixels take 12 bytes at 8 bits and 48 at 32
    // bits.
    const int32_t stride = (12 * bits + 31) / 32 * 4;
    DIBHandle dib = MakeDib(12, 8, bits, std::size_t(stride) * 8, 200);
    auto* pixels = reinterpret_cast<uint8_t*>(*dib) + 40;
    // The jump from 20 to 200 gives sharpening something to alter, so unchanged bytes show that
    // the DIB was really passed over.
    for (int32_t y = 0; y < 8; ++y) std::memset(pixels + y * stride, 20, stride / 2);
    const std::vector<uint8_t> before = Bytes(dib, 40 + std::size_t(stride) * 8);
    EXPECT_EQ(QUVFUNCTION::Sharpness(dib), 0);
    EXPECT_EQ(Bytes(dib, before.size()), before);
    EXPECT_EQ(platform::mac::HLockCount(dib), 0);
    MemFree(dib);
  }
}

TEST(MosaicEnhancement, DibsThatDoNotMatchTheirBlockAreLeftAlone) {
  // The first row claims 100 rows of 300 bytes over a block with 16. In the last, width * 32 does
  // not fit in 32 bits: it would wrap to -32 and the stride would come out as 0, which seems to
  // fit the block.
  const struct {
    const char* label;
    int32_t width, height;
    uint16_t bits;
    std::size_t pixelBytes;
  } cases[] = {
      {"rows beyond the block", 100, 100, 24, 16},
      {"zero width", 0, 4, 24, 64},
      {"zero height", 4, 0, 24, 64},
      {"no bits", 4, 4, 0, 64},
      {"width overflowing the stride", 0x7FFFFFFF, 1, 32, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DIBHandle dib = MakeDib(c.width, c.height, c.bits, c.pixelBytes, 30);
    const std::vector<uint8_t> before = Bytes(dib, 40 + c.pixelBytes);
    EXPECT_EQ(QUVFUNCTION::Sharpness(dib), 0);
    EXPECT_EQ(QUVFUNCTION::AutoExpoSual(dib), 0);
    EXPECT_EQ(Bytes(dib, before.size()), before);
    EXPECT_EQ(platform::mac::HLockCount(dib), 0);
    MemFree(dib);
  }
  // The block is shorter than the 40-byte header, so its size has to be judged before the header's
  // fields can be relied on.
  DIBHandle tooShort = MemAlloc(20);
  EXPECT_EQ(QUVFUNCTION::Sharpness(tooShort), 0);
  MemFree(tooShort);
  EXPECT_EQ(QUVFUNCTION::Sharpness(nullptr), 0);
  EXPECT_EQ(QUVFUNCTION::AutoExpoSual(nullptr), 0);
}

}  // namespace
