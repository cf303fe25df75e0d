/*
 * Tests the test support itself: that the fetched photos and the array have the expected shape,
 * that a missing file is reported usefully, and that the conversion and picture helpers give
 * hand-checked bytes. The first and third tests need the fetched data; the others work without it.
 */
#include "facetest/face_data.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(FaceData, PackagedPhotosDecode) {
  struct Case {
    const char* name;
    int32_t width, height;
  };
  const Case cases[] = {{"astronaut.png", 512, 512}, {"grace_hopper.jpg", 512, 600}, {"coffee.png", 600, 400},
                        {"brick.png", 512, 512},     {"grass.png", 512, 512},        {"rocket.jpg", 640, 427}};
  for (const auto& c : cases) {
    qim::codecs::DecodedImage photo;
    ASSERT_TRUE(facetest::LoadFacePhoto(c.name, photo)) << c.name;
    EXPECT_EQ(photo.width, c.width) << c.name;
    EXPECT_EQ(photo.height, c.height) << c.name;
    EXPECT_EQ(photo.bitsPerPixel, 24) << "grey photos come as B, G, R too";
  }
}

TEST(FaceData, MissingDataNamesTheFetcher) {
  // The outer macro expects exactly one failure containing that text. The inner comparison must
  // therefore pass, which proves that the path comes back empty as well.
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(facetest::FaceDataFile("no-such-photo.png"), ""), "tools/fetch-face-data");
}

TEST(FaceData, LfwSubsetHoldsFacesAndNonFaces) {
  facetest::NpyArray lfw;
  std::string error;
  const std::string path = facetest::FaceDataFile("lfw_subset.npy");
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(facetest::ReadNpy(path, lfw, error)) << error;
  EXPECT_EQ(lfw.shape, (std::vector<size_t>{200, 25, 25}));
  for (double v : lfw.values) ASSERT_TRUE(v >= 0.0 && v <= 1.0);
  // Slice 199 is the last one, starting at value 199 x 625 = 124,375 of 125,000.
  const auto crop = facetest::NpySlice(lfw, 199);
  EXPECT_EQ(crop.width, 25);
  EXPECT_EQ(crop.pixels.size(), 25u * 25u * 3u);
  // A PNG file fails at the magic bytes, before the array is changed.
  EXPECT_FALSE(facetest::ReadNpy(facetest::FaceDataFile("astronaut.png"), lfw, error));
}

TEST(FaceData, FullRangeYuyv) {
  struct Case {
    const char* what;
    uint8_t b, g, r;
    uint8_t y, u, v;
  };
  // Y = (9617 g + 1868 b + 4899 r + 8192) >> 14; U, V = 128 + the pair's rounded differences.
  const Case cases[] = {
      {"white", 255, 255, 255, 255, 128, 128}, {"black", 0, 0, 0, 0, 128, 128},   {"red", 0, 0, 255, 76, 85, 255},
      {"blue", 255, 0, 0, 29, 255, 107},       {"green", 0, 255, 0, 150, 43, 21},
  };
  for (const auto& c : cases) {
    int32_t pitch = 0;
    // Three pixels make two pairs, the second using the last pixel twice, so a row has 8 bytes.
    // For red, each U difference is -43, and (-86 + 256) >> 1 = 85.
    const auto yuyv = facetest::ToYuyv(facetest::SolidPicture(3, 2, c.b, c.g, c.r), pitch);
    EXPECT_EQ(pitch, 8) << c.what;
    const uint8_t expected[] = {c.y, c.u, c.y, c.v};
    for (int row = 0; row < 2; ++row)
      for (int k = 0; k < 8; ++k) EXPECT_EQ(yuyv[row * pitch + k], expected[k % 4]) << c.what << " byte " << k;
  }
}

TEST(FaceData, PasteClipsAndMosaicTiles) {
  auto canvas = facetest::SolidPicture(4, 3, 0, 0, 0);
  // At (2, 1) two columns and two rows remain visible; at (-2, -2) just the bottom right pixel
  // does, at the canvas origin. Each digit below is the blue byte of one pixel.
  facetest::Paste(facetest::SolidPicture(3, 3, 9, 9, 9), canvas, 2, 1);
  facetest::Paste(facetest::SolidPicture(3, 3, 7, 7, 7), canvas, -2, -2);
  const char* expected[] = {"7000", "0099", "0099"};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(canvas.pixels[(y * 4 + x) * 3], expected[y][x] - '0') << x << "," << y;

  // The cell takes its width 2 from the first tile and its height 2 from the second, so two
  // columns and two rows make 4 x 4. The third tile starts at (0, 2), and (3, 3) lies in the empty
  // cell and stays black.
  const auto mosaic = facetest::Mosaic({facetest::SolidPicture(2, 1, 1, 1, 1), facetest::SolidPicture(1, 2, 2, 2, 2),
                                        facetest::SolidPicture(1, 1, 3, 3, 3)},
                                       2);
  EXPECT_EQ(mosaic.width, 4);
  EXPECT_EQ(mosaic.height, 4);
  EXPECT_EQ(mosaic.pixels[(0 * 4 + 1) * 3], 1);
  EXPECT_EQ(mosaic.pixels[(1 * 4 + 2) * 3], 2);
  EXPECT_EQ(mosaic.pixels[(2 * 4 + 0) * 3], 3);
  EXPECT_EQ(mosaic.pixels[(3 * 4 + 3) * 3], 0);
}

}  // namespace
