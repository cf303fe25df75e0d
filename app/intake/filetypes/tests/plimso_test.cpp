/*
 * Converts small hand-made images to DIB rows and to a Picture and compares the bytes, then checks
 * that the binder reads nothing when its plug-in is not loaded. The conversion tests get their
 * input from ImageOf, which lays pixels out as alpha, red, green, blue with optional row padding.
 * The binder test depends on the main bundle folder, which has to be set before the binder is
 * used.
 */
#include "app/intake/filetypes/plimso.h"

#include "platform/mac/bundle.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

using platform::mac::testing::PathExists;

namespace {

// 4-byte pixels alpha, red, green, blue, premultiplied.
struct Argb {
  uint8_t a, r, g, b;
};

// The image only points at its pixels; `keep` owns them until the program ends. When `keep` grows,
// the inner vectors are moved and their buffers stay put, so images handed out earlier remain
// valid.
PlimsoImage ImageOf(int32_t width, int32_t height, const std::vector<Argb>& pixels, int32_t padding = 0) {
  static std::vector<std::vector<uint8_t>> keep;
  std::vector<uint8_t> bytes;
  const int32_t stride = width * 4 + padding;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const Argb& p = pixels[std::size_t(y * width + x)];
      bytes.insert(bytes.end(), {p.a, p.r, p.g, p.b});
    }
    // The filler is not zero, so a converter that steps by width * 4 instead of the stride would
    // bring 0xEE into its result.
    bytes.insert(bytes.end(), std::size_t(padding), 0xEE);
  }
  keep.push_back(std::move(bytes));
  return {width, height, stride, keep.back().data()};
}

TEST(PlimsoConversion, RowsAreBottomUpBlueGreenRedPaddedToFourBytes) {
  const PlimsoImage threeByOne = ImageOf(3, 1, {{255, 10, 20, 30}, {255, 40, 50, 60}, {0, 0, 0, 0}});
  std::vector<uint8_t> rows;
  // The answer is the stride of the output: 3 pixels of 3 bytes make 9, rounded up to 12, which
  // leaves three zero bytes at the end.
  EXPECT_EQ(CPlimso::ConvertToDibRows(&threeByOne, rows), 12);
  EXPECT_EQ(rows, (std::vector<uint8_t>{30, 20, 10, 60, 50, 40, 0, 0, 0, 0, 0, 0}));

  // The second pixel is half-transparent red. Its colour is already multiplied by alpha and comes
  // out as 128, neither divided back nor blended with white.
  const PlimsoImage twoByTwo =
      ImageOf(2, 2, {{255, 255, 0, 0}, {128, 128, 0, 0}, {255, 0, 0, 255}, {255, 0, 255, 0}}, 8);
  EXPECT_EQ(CPlimso::ConvertToDibRows(&twoByTwo, rows), 8);
  // The image's bottom row (blue, green) is stored first.
  EXPECT_EQ(rows, (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 0, 128, 0, 0}));
}

TEST(PlimsoConversion, PictureHoldsTheImageTopDown) {
  const PlimsoImage image = ImageOf(
      3, 2, {{255, 1, 2, 3}, {255, 4, 5, 6}, {255, 7, 8, 9}, {255, 11, 12, 13}, {255, 14, 15, 16}, {0, 0, 0, 0}});
  qim::Ref<qim::Picture> picture(CPlimso::ConvertCGImage2QimPicture(&image));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width(), 3);
  EXPECT_EQ(picture->Height(), 2);
  // Layers are numbered from 1, so the only one is fetched with GetLayer(1) once the count is
  // known.
  ASSERT_EQ(picture->LayerCount(), 1);
  const qim::Layer* layer = picture->GetLayer(1);
  EXPECT_EQ(layer->GetDepth(), 24);
  // The layer's rows are packed: 2 rows of 9 bytes make 18, where DIB rows of this width would
  // take 12 bytes each.
  const std::vector<uint8_t> pixels(layer->Pixels(), layer->Pixels() + 18);
  EXPECT_EQ(pixels, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 13, 12, 11, 16, 15, 14, 0, 0, 0}));
}

TEST(PlimsoConversion, InconsistentImagesGiveNothing) {
  const std::vector<Argb> one = {{255, 1, 2, 3}};
  const struct {
    const char* label;
    PlimsoImage image;
  } cases[] = {
      {"zero width", {0, 1, 4, ImageOf(1, 1, one).pixels}},
      {"negative height", {1, -1, 4, ImageOf(1, 1, one).pixels}},
      {"rows shorter than their pixels", {2, 1, 4, ImageOf(1, 1, one).pixels}},
      {"no pixels", {1, 1, 4, nullptr}},
  };
  for (const auto& c : cases) {
    // Starting with five bytes shows that a refusal also empties the caller's vector.
    std::vector<uint8_t> rows(5, 1);
    EXPECT_EQ(CPlimso::ConvertToDibRows(&c.image, rows), 0) << c.label;
    EXPECT_TRUE(rows.empty()) << c.label;
    EXPECT_EQ(CPlimso::ConvertCGImage2QimPicture(&c.image), nullptr) << c.label;
  }
  EXPECT_EQ(CPlimso::ConvertCGImage2QimPicture(nullptr), nullptr);
}

}  // namespace

namespace {

TEST(PlimsoBinder, ThePlugInStaysUnloadedWithoutARecentToolbox) {
  platform::mac::SetMainBundleFolder(QUILLORA_PLIMSO_TEST_APP);
  // The plug-in has to be in place, or the null answers below would prove only that it was not
  // found.
  ASSERT_TRUE(PathExists(std::string(QUILLORA_PLIMSO_TEST_APP) + "/Contents/PlugIns/Plimso.bundle"));
  {
    // The inner block destroys the binder while the main bundle folder still names the test
    // application.
    CPlimso binder;
    EXPECT_EQ(binder.ReadImageThumbnail("/photos/scan.tif", 160), nullptr);
    EXPECT_EQ(binder.ReadImage("/photos/scan.tif"), nullptr);
  }
  platform::mac::SetMainBundleFolder("");
}

}  // namespace
