/*
 * Checks the images built inside a work arena: creation with padded rows, copying out a rectangle,
 * and thresholding to two levels. An image is a 32-byte header with its pixels directly behind it,
 * so the tests walk the pixels by rowStep and not by width. Images are not freed singly; the
 * fixture destroys the arena after each test.
 */
#include "tracking/work_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct ArenaFixture : ::testing::Test {
  // The order of the members matters: the pool lives in the buffer and the arena in the pool.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 16);
  MHandle pool = MMemMgrCreate(buffer.data(), uint32_t(buffer.size()));
  WorkArea* area = zfCreateMemManager(1 << 15, pool);
  void TearDown() override { zfDestroyMemManager(&area); }
};

using WorkImageTest = ArenaFixture;

TEST_F(WorkImageTest, ImagesOfEachDepthWithPaddedRows) {
  struct Case {
    int32_t width, height;
    uint32_t depth;
    int32_t channels, rowStep;
  };
  // The row step is width x channels x bytes per sample, rounded up to 4: 7 x 3 = 21 becomes 24. A
  // width of 0 is accepted and gives a row step of 0.
  const Case cases[] = {
      {5, 3, kWorkDepth8U, 1, 8},   {4, 3, kWorkDepth8U, 1, 4},   {7, 2, kWorkDepth8U, 3, 24},
      {3, 4, kWorkDepth32S, 1, 12}, {3, 4, kWorkDepth64S, 1, 24}, {0, 5, kWorkDepth8U, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth);
    WorkImage* image = zfCreateImage(area, c.width, c.height, c.depth, c.channels);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->headerSize, int32_t(sizeof(WorkImage)));
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->depth, c.depth);
    EXPECT_EQ(image->channels, c.channels);
    EXPECT_EQ(image->rowStep, c.rowStep);
    EXPECT_EQ(image->pixels, reinterpret_cast<uint8_t*>(image) + 32) << "pixels right behind the header";
    // The 4 x 3 image takes 32 + 12 = 44 bytes after one of 56, so rounding to 4 alone would start
    // the next header at offset 100, not a multiple of 8 as 64-bit samples need.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image->pixels) % 8, 0u);
  }
}

TEST_F(WorkImageTest, HeaderAloneAndRefusedShapes) {
  WorkImage* header = zfCreateImageHeader(area, 640, 480, kWorkDepth8U, 2);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->pixels, nullptr);
  EXPECT_EQ(header->rowStep, 1280);
  EXPECT_EQ(area->used, 32);
  EXPECT_EQ(zfCreateImage(area, -1, 4, kWorkDepth8U, 1), nullptr);
  EXPECT_EQ(zfCreateImage(area, 4, 4, 12, 1), nullptr);
  EXPECT_EQ(zfCreateImage(area, 4, 4, kWorkDepth8U, 0), nullptr);
  // The rows would need 2^20 x 8 x 2^12 = 2^35 bytes, which is 0 when cut to 32 bits, so the size
  // check must use wider arithmetic.
  EXPECT_EQ(zfCreateImage(area, 1 << 20, 1 << 12, kWorkDepth64S, 1), nullptr);
}

TEST_F(WorkImageTest, RoiCopiesTheInclusiveRectangle) {
  WorkImage* source = zfCreateImage(area, 6, 5, kWorkDepth8U, 3);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 18; ++x) source->pixels[y * source->rowStep + x] = uint8_t(10 * y + x);
  WorkImage* crop = fpzf_zfGetImageROI(source, {2, 1, 4, 3}, area);
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(crop->width, 3);
  EXPECT_EQ(crop->height, 3);
  EXPECT_EQ(crop->channels, 3);
  EXPECT_EQ(crop->rowStep, 12);
  // The crop starts at column 2 of three channels, sample 6, and at row 1, which gives the terms 6
  // and y + 1.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(crop->pixels[y * crop->rowStep + x], 10 * (y + 1) + 6 + x) << y << "," << x;

  // Right and bottom are inclusive, so 6 and 5 already lie outside a 6 x 5 image. The last two
  // rectangles have their edges in reverse order.
  const ZfRect outside[] = {{-1, 0, 2, 2}, {0, 0, 6, 2}, {0, 0, 2, 5}, {3, 0, 2, 2}, {0, 3, 2, 2}};
  for (const auto& r : outside) EXPECT_EQ(fpzf_zfGetImageROI(source, r, area), nullptr);
}

TEST_F(WorkImageTest, ThresholdToTwoLevels) {
  WorkImage* source = zfCreateImage(area, 5, 2, kWorkDepth8U, 1);
  WorkImage* destination = zfCreateImage(area, 5, 2, kWorkDepth8U, 1);
  const uint8_t values[] = {0, 1, 100, 101, 255};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) source->pixels[y * source->rowStep + x] = values[x];
  struct Case {
    int32_t threshold;
    uint8_t mask;
    uint8_t expected[5];
  };
  // Strictly greater than the threshold gives the mask: 100 stays 0 at threshold 100, and nothing
  // passes 255.
  const Case cases[] = {
      {255, 0xFF, {0, 0, 0, 0, 0}},
      {0, 0xFF, {0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {100, 0x81, {0, 0, 0, 0x81, 0x81}},
  };
  for (const auto& c : cases) {
    fpzf_zfThreshold(source, destination, c.threshold, c.mask);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(destination->pixels[y * destination->rowStep + x], c.expected[x]) << c.threshold << " " << x;
  }
  WorkImage* small = zfCreateImage(area, 4, 2, kWorkDepth8U, 1);
  // The source pixel here is 0 and would be written as 0, so a surviving 9 shows that nothing was
  // written.
  small->pixels[0] = 9;
  fpzf_zfThreshold(source, small, 0, 0xFF);
  EXPECT_EQ(small->pixels[0], 9) << "a destination smaller than the source is left alone";
}

}  // namespace
