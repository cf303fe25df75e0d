// TIFF layouts other than our own writer's: 16-bit samples (read through libtiff's RGBA path)
// and stored orientations, which both read paths must turn upright exactly once.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "qim/codecs/image_file.h"

namespace qim::codecs {
namespace {

namespace fs = std::filesystem;

// 3 x 2 pattern, R = 40 x + 1, G = 100 y + 2, B = 7, stored as written.
std::string WriteTiff(const std::string& path, int bits, uint16_t orientation) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  EXPECT_TRUE(tif);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 3);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
  for (uint32_t y = 0; y < 2; ++y) {
    std::vector<uint16_t> wide;
    std::vector<uint8_t> narrow;
    for (uint32_t x = 0; x < 3; ++x)
      for (uint32_t v : {40 * x + 1, 100 * y + 2, 7u}) {
        wide.push_back(uint16_t(v * 257));
        narrow.push_back(uint8_t(v));
      }
    void* row = bits == 16 ? static_cast<void*>(wide.data()) : static_cast<void*>(narrow.data());
    EXPECT_GE(TIFFWriteScanline(tif, row, y, 0), 0);
  }
  TIFFClose(tif);
  return path;
}

struct TiffCase {
  int bits;
  uint16_t orientation;
  int32_t width, height;
  // Red and green of the upright image's top-left and bottom-right pixels.
  uint8_t firstRed, firstGreen, lastRed, lastGreen;
};

void PrintTo(const TiffCase& c, std::ostream* os) {
  *os << c.bits << " bits, orientation " << c.orientation;
}

class TiffVariants : public testing::TestWithParam<TiffCase> {};

TEST_P(TiffVariants, DecodeUprightOnce) {
  const TiffCase& c = GetParam();
  const fs::path path =
      fs::temp_directory_path() / ("qim-tiff-" + std::to_string(c.bits) + "-" + std::to_string(c.orientation) + "-" +
                                   std::to_string(getpid()) + ".tif");
  WriteTiff(path.string(), c.bits, c.orientation);
  DecodedImage image;
  ImageFileInfo info;
  ASSERT_EQ(DecodeImageFile(path.string(), image, {}, &info), kImageOk);
  fs::remove(path);
  EXPECT_EQ(info.exif.Orientation(), c.orientation);
  ASSERT_EQ(image.width, c.width);
  ASSERT_EQ(image.height, c.height);
  const size_t last = image.pixels.size() - 3;
  EXPECT_EQ(image.pixels[2], c.firstRed);
  EXPECT_EQ(image.pixels[1], c.firstGreen);
  EXPECT_EQ(image.pixels[0], 7);
  EXPECT_EQ(image.pixels[last + 2], c.lastRed);
  EXPECT_EQ(image.pixels[last + 1], c.lastGreen);
}

// Stored (0,0) has red 1, green 2; stored (2,1) has red 81, green 102.
INSTANTIATE_TEST_SUITE_P(Layouts, TiffVariants,
                         testing::Values(TiffCase{8, 1, 3, 2, 1, 2, 81, 102}, TiffCase{16, 1, 3, 2, 1, 2, 81, 102},
                                         TiffCase{8, 3, 3, 2, 81, 102, 1, 2}, TiffCase{16, 3, 3, 2, 81, 102, 1, 2},
                                         TiffCase{8, 6, 2, 3, 1, 102, 81, 2}, TiffCase{16, 6, 2, 3, 1, 102, 81, 2}));

}  // namespace
}  // namespace qim::codecs
