#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "panorama_photos.h"
#include "qim/codecs/image_file.h"

namespace qim::codecs {
namespace {

struct PhotoCase {
  const char* file;
  DecodeOptions options;
  int32_t width, height;
};

void PrintTo(const PhotoCase& c, std::ostream* os) {
  *os << c.file << " fit " << c.options.fitWidth << "x" << c.options.fitHeight
      << (c.options.applyExifOrientation ? "" : " stored");
}

class PhotoDecode : public testing::TestWithParam<PhotoCase> {};

TEST_P(PhotoDecode, GivesExpectedSize) {
  const PhotoCase& c = GetParam();
  DecodedImage image;
  ASSERT_EQ(DecodeImageFile(kPanorama + c.file, image, c.options), kImageOk);
  EXPECT_EQ(image.width, c.width);
  EXPECT_EQ(image.height, c.height);
  EXPECT_EQ(image.bitsPerPixel, 24);
  EXPECT_EQ(image.pixels.size(), size_t(c.width) * c.height * 3);
}

INSTANTIATE_TEST_SUITE_P(Photos, PhotoDecode,
                         testing::Values(PhotoCase{"slope/image01.jpg", {}, 2048, 1536},
                                         // Orientation 8: shown upright as portrait.
                                         PhotoCase{"village/image06.jpg", {}, 1536, 2048},
                                         PhotoCase{"village/image06.jpg", {false, 0, 0}, 2048, 1536},
                                         PhotoCase{"village/image07.jpg", {true, 160, 160}, 120, 160},
                                         PhotoCase{"slope/image02.jpg", {true, 160, 160}, 160, 120},
                                         PhotoCase{"slope/image02.jpg", {true, 4000, 4000}, 2048, 1536},
                                         PhotoCase{"forest/image10.jpg", {true, 300, 100}, 149, 100}));

TEST(ImageFileErrors, ReportsMissingAndUnreadableFiles) {
  DecodedImage image;
  EXPECT_EQ(DecodeImageFile(kPanorama + "no-such-photo.jpg", image), kErrFileNotFound);
  EXPECT_EQ(DecodeImageFile(kPanorama, image), kErrFileNotFound);  // a folder is no image file
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  EXPECT_EQ(DecodeImageMemory(junk, sizeof junk, image), kErrUnreadableImage);
  EXPECT_TRUE(image.pixels.empty());
}

TEST(ImageFileInfoRead, VillageCarriesOrientationEight) {
  ImageFileInfo info;
  ASSERT_EQ(ReadImageFileInfo(kPanorama + "village/image06.jpg", info), kImageOk);
  EXPECT_EQ(info.format, ImageFormat::kJpeg);
  EXPECT_EQ(info.width, 2048);
  EXPECT_EQ(info.height, 1536);
  EXPECT_EQ(info.exif.Orientation(), 8);
  EXPECT_EQ(info.exif.GetInteger(ExifIfd::kExif, exif_tag::kPixelXDimension), 1536);
  EXPECT_EQ(info.exif.GetInteger(ExifIfd::kExif, exif_tag::kPixelYDimension), 2048);
  EXPECT_EQ(info.exif.GetAscii(ExifIfd::kPrimary, exif_tag::kSoftware), "Zoner Photo Studio 18");
  EXPECT_EQ(info.exif.GetAscii(ExifIfd::kPrimary, exif_tag::kDateTime), "2023:05:12 09:54:45");
  EXPECT_EQ(info.exif.GetAscii(ExifIfd::kExif, 0x9000), "0232");
  EXPECT_DOUBLE_EQ(info.xDpi, 72);
}

TEST(ImageFileInfoRead, JfifDensityGivesResolution) {
  ImageFileInfo info;
  ASSERT_EQ(ReadImageFileInfo(kPanorama + "forest/image10.jpg", info), kImageOk);
  EXPECT_EQ(info.width, 1024);
  EXPECT_EQ(info.height, 683);
  EXPECT_DOUBLE_EQ(info.xDpi, 350);
  EXPECT_DOUBLE_EQ(info.yDpi, 350);
  EXPECT_TRUE(info.exif.empty());
}

TEST(FitInBox, KeepsAspectAndNeverEnlarges) {
  struct Case {
    int32_t w, h, bw, bh, fw, fh;
  };
  for (const Case& c : {Case{4000, 3000, 640, 640, 640, 480}, Case{3000, 4000, 640, 640, 480, 640},
                        Case{1, 5000, 640, 640, 1, 640}, Case{100, 50, 640, 640, 100, 50}, Case{0, 10, 5, 5, 0, 0}}) {
    int32_t fw = -1, fh = -1;
    FitInBox(c.w, c.h, c.bw, c.bh, fw, fh);
    EXPECT_EQ(fw, c.fw) << c.w << "x" << c.h;
    EXPECT_EQ(fh, c.fh) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace qim::codecs
