/*
 * Checks the conversions between 24-bit DIB blocks and pictures or layers, in both directions,
 * along with the input they refuse. MakeDib gives the pixel at (x, y) from the top the bytes x, y,
 * x + y, so PixelAt shows which source pixel landed where. The tests free the blocks they make or
 * receive and hold pictures in Ref.
 */
#include "app/shell/pictures/dib_picture.h"

#include <gtest/gtest.h>

#include "app/shared/movable_memory.h"
#include "dib_test_support.h"
#include "platform/mac/movable_handle.h"

namespace {

using qim::Picture;
using qim::Ref;

TEST(Dib2Layer, RefusesWhatIsNot24BitWithArea) {
  struct Case {
    const char* name;
    int32_t width, height, bits;
  };
  const Case cases[] = {{"8-bit", 4, 4, 8}, {"32-bit", 4, 4, 32}, {"width 0", 0, 4, 24}, {"height 0", 4, 0, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DIBHandle dib = MakeDib(c.width, c.height, c.bits);
    EXPECT_EQ(Dib2Layer(dib), nullptr);
    EXPECT_EQ(Dib2Pict(dib), nullptr);
    MemFree(dib);
  }
  // The casts choose between the form taking a handle and the one taking a header pointer.
  EXPECT_EQ(Dib2Layer(static_cast<DIBHandle>(nullptr)), nullptr);
  EXPECT_EQ(Dib2Layer(static_cast<const BITMAPINFOHEADER*>(nullptr)), nullptr);
}

TEST(Dib2Pict, ReadsBottomUpRowsAsTheTopOfThePicture) {
  DIBHandle dib = MakeDib(5, 3);
  Ref<Picture> picture(Dib2Pict(dib));
  // The block is freed before any pixel is read, so the picture must hold its own copy.
  MemFree(dib);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width(), 5);
  EXPECT_EQ(picture->Height(), 3);
  EXPECT_EQ(picture->LayerCount(), 1);
  // Row 0 of the picture is the last row stored in the block. Without the turn, this pixel would
  // read 4, 2, 6.
  EXPECT_EQ(PixelAt(*picture, 4, 0), (std::vector<uint8_t>{4, 0, 4}));
  EXPECT_EQ(PixelAt(*picture, 1, 2), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(Pict2DIB, StrideHeaderAndRoundTrip) {
  DIBHandle source = MakeDib(5, 2);
  Ref<Picture> picture(Dib2Pict(source));
  DIBHandle dib = Pict2DIB(picture.get());
  ASSERT_NE(dib, nullptr);
  // Five pixels take 15 bytes, padded to a multiple of 4, so the block has 40 + 32 = 72 bytes.
  EXPECT_EQ(platform::mac::GetHandleSize(dib), 40u + 16 * 2);  // stride 16, not 15
  const char* data = MemLock(dib);
  BITMAPINFOHEADER h;
  std::memcpy(&h, data, 40);
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 5);
  EXPECT_EQ(h.biHeight, 2);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biSizeImage, 32u);
  EXPECT_EQ(h.biXPelsPerMeter, 72);
  EXPECT_EQ(h.biYPelsPerMeter, 72);
  EXPECT_EQ(h.biClrUsed, 0u);
  const char* original = MemLock(source);
  for (int row = 0; row < 2; ++row) {  // pixels equal; padding is not compared
    EXPECT_EQ(0, std::memcmp(data + 40 + row * 16, original + 40 + row * 16, 15)) << row;
  }
  MemUnlock(source);
  MemUnlock(dib);

  Ref<Picture> back(Dib2Pict(dib));
  ASSERT_TRUE(back);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(*back, x, y), PixelAt(*picture, x, y));

  // Into an existing block of the same size; a block of another size is refused.
  DIBHandle same = MakeDib(5, 2);
  // Width 4 gives rows of 12 bytes, so this block has 64 bytes instead of 72.
  DIBHandle other = MakeDib(4, 2);
  EXPECT_EQ(PictData2DIB(picture.get(), same), 1);
  EXPECT_EQ(PictData2DIB(picture.get(), other), 0);
  EXPECT_EQ(PictData2DIB(nullptr, same), 0);
  EXPECT_EQ(Pict2DIB(nullptr), nullptr);
  for (DIBHandle h : {source, dib, same, other}) MemFree(h);
}

TEST(Layer2Pic, MovesTheLayerToTheOrigin) {
  // The edges give 14 - 10 = 4 by 23 - 20 = 3. The picture takes the layer over, so the test does
  // not release it.
  qim::Layer* layer = qim::Layer::Create({10, 20, 14, 23});
  Ref<Picture> picture(Layer2Pic(layer));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width(), 4);
  EXPECT_EQ(picture->Height(), 3);
  EXPECT_EQ(picture->GetLayer(1)->GetRect(), (qim::QimRect{0, 0, 4, 3}));
  EXPECT_EQ(Layer2Pic(nullptr), nullptr);
  // The -1 values show that a null layer leaves the size as it was.
  SIZE size{-1, -1};
  GetLayerSize(nullptr, size);
  EXPECT_EQ(size, (SIZE{-1, -1}));
  GetLayerSize(picture->GetLayer(1), size);
  EXPECT_EQ(size, (SIZE{4, 3}));
}

TEST(_24DibPictureCtrlSetBits, ClipsAndRefuses) {
  DIBHandle dib = MakeDib(6, 4);
  const auto* rows = reinterpret_cast<const uint8_t*>(MemLock(dib)) + 40;
  struct Case {
    const char* name;
    int32_t left, top, right, bottom, srcLeft, srcTop;
    int32_t result;
  };
  // A destination reaching past the right or bottom edge is clipped, but a start that is negative
  // or outside is refused, not moved.
  const Case cases[] = {
      {"whole", 0, 0, 6, 4, 0, 0, 1},
      {"destination larger than the picture", 2, 1, 100, 100, 0, 0, 1},
      {"negative destination left", -1, 0, 6, 4, 0, 0, 0},
      {"negative source top", 0, 0, 6, 4, 0, -1, 0},
      {"empty destination", 3, 0, 3, 4, 0, 0, 0},
      {"source left beyond the source", 0, 0, 6, 4, 6, 0, 0},
      {"destination corner outside the picture", 6, 0, 8, 4, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Picture> picture(_24DibDataToPicture(6, 4, rows, 0, 0, 0, 0, 6, 4, 0));
    ASSERT_TRUE(picture);
    // Blackens the picture so that the check of its last pixel sees what the call below wrote.
    picture->GetLayer(1)->Fill(0x000000);
    EXPECT_EQ(
        _24DibPictureCtrlSetBits(picture.get(), c.left, c.top, c.right, c.bottom, rows, 6, 4, c.srcLeft, c.srcTop, 0),
        c.result);
    if (c.result == 1) {
      // Pixel (left, top) holds source (srcLeft, srcTop); the last picture pixel its match.
      EXPECT_EQ(PixelAt(*picture, c.left, c.top), (std::vector<uint8_t>{0, 0, 0}));
      // With the destination at (2, 1), pixel (5, 3) holds source (3, 2), which reads 3, 2, 5.
      EXPECT_EQ(PixelAt(*picture, 5, 3),
                (std::vector<uint8_t>{uint8_t(5 - c.left), uint8_t(3 - c.top), uint8_t(8 - c.left - c.top)}));
    }
  }
  // The sub-rectangle form takes its pixels from the source position.
  Ref<Picture> part(_24DibDataToPicture(6, 4, rows, 2, 1, 0, 0, 3, 2, 0));
  ASSERT_TRUE(part);
  EXPECT_EQ(part->Width(), 3);
  // The source starts at (2, 1), whose bytes are 2, 1, 3.
  EXPECT_EQ(PixelAt(*part, 0, 0), (std::vector<uint8_t>{2, 1, 3}));
  EXPECT_EQ(_24DibDataToPicture(0, 4, rows), nullptr);
  EXPECT_EQ(_24DibDataToPicture(6, 4, nullptr), nullptr);
  MemUnlock(dib);
  MemFree(dib);
}

}  // namespace
