/*
 * Decodes panorama and fixture photos and checks the sizes, pixels, error codes, header data and
 * box fitting that come back. Two parameterised suites carry the decoding cases: one compares each
 * result with known dimensions, the other decodes each file twice, plainly and into a caller's
 * block, and takes the plain decode as the reference for the rows. Expected sizes, tags and
 * densities belong to the particular photos, so exchanging a photo means changing the numbers
 * here. The other tests stand alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "panorama_photos.h"
#include "qim/codecs/image_file.h"

namespace qim::codecs {
namespace {

struct PhotoCase {
  const char* file;
  DecodeOptions options;
  // Size of the decoded pixels after any turning and fitting, not the size stored in the file.
  int32_t width, height;
};

// GoogleTest finds this by the argument's namespace, so it has to stay in the same namespace as
// PhotoCase.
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
  // Rows are packed without padding: 2048 x 1536 at 3 bytes a pixel is 9437184 bytes.
  EXPECT_EQ(image.pixels.size(), size_t(c.width) * c.height * 3);
}

// The options are positional: apply orientation, fit width, fit height. For the last case the
// height is the tighter limit: 1024 x 683 fitted to 300 x 100 gives 1024 * 100 / 683 = 149.9,
// expected as 149.
INSTANTIATE_TEST_SUITE_P(Photos, PhotoDecode,
                         testing::Values(PhotoCase{"slope/image01.jpg", {}, 2048, 1536},
                                         // Orientation 8: shown upright as portrait.
                                         PhotoCase{"village/image06.jpg", {}, 1536, 2048},
                                         PhotoCase{"village/image06.jpg", {false, 0, 0}, 2048, 1536},
                                         PhotoCase{"village/image07.jpg", {true, 160, 160}, 120, 160},
                                         PhotoCase{"slope/image02.jpg", {true, 160, 160}, 160, 120},
                                         PhotoCase{"slope/image02.jpg", {true, 4000, 4000}, 2048, 1536},
                                         PhotoCase{"forest/image10.jpg", {true, 300, 100}, 149, 100}));

// A caller's block takes the rows of a decode it can hold as they come, here bottom-up with a
// byte of padding after each row as a packed bitmap keeps them; a decode it cannot hold (turned
// by its orientation, fitted to a box, CMYK, not a JPEG) or that the caller declines gives its
// pixels as ever. Which decodes can is told from the file's header before decoding: a caller
// counting what a decode holds must not count one that cannot at one copy.
struct DestinationCase {
  // A full path, unlike PhotoCase::file, because these cases come from two folders.
  std::string file;
  DecodeOptions options;
  bool accepts;  // the caller's destination gives a block
  bool written;  // the rows go to the block
};

void PrintTo(const DestinationCase& c, std::ostream* os) {
  *os << c.file << " fit " << c.options.fitWidth << "x" << c.options.fitHeight
      << (c.options.applyExifOrientation ? "" : " stored") << (c.accepts ? "" : " declined");
}

class RowDestinationDecode : public testing::TestWithParam<DestinationCase> {};

TEST_P(RowDestinationDecode, RowsGoToTheBlockOnlyWhenItCanHoldThem) {
  const DestinationCase& c = GetParam();
  // The reference: the same file and options without a destination.
  DecodedImage plain;
  ASSERT_EQ(DecodeImageFile(c.file, plain, c.options), kImageOk);

  constexpr uint8_t kUntouched = 0xA5;
  std::vector<uint8_t> block;
  ptrdiff_t rowBytes = 0;
  // Tells a decoder that never asked for a block (0) from one that asked and was declined (1).
  int calls = 0;
  DecodeOptions options = c.options;
  options.rowDestination = [&](int32_t width, int32_t height, int32_t bitsPerPixel, ptrdiff_t& stride) -> uint8_t* {
    ++calls;
    // An ASSERT would not compile here, since it returns void from a lambda that must return a
    // pointer.
    EXPECT_EQ(bitsPerPixel, plain.bitsPerPixel);
    if (!c.accepts) return nullptr;
    // One byte more than the pixels need: a 2048 pixel row at 24 bits takes 6145 bytes.
    rowBytes = ptrdiff_t{width} * (bitsPerPixel / 8) + 1;
    block.assign(size_t(rowBytes) * size_t(height), kUntouched);
    // The stride is negative and the pointer returned is the start of the block's last row, so the
    // top row of the image lands there and each later row one step lower in memory.
    stride = -rowBytes;
    return block.data() + (height - 1) * rowBytes;
  };
  DecodedImage image;
  ASSERT_EQ(DecodeImageFile(c.file, image, options), kImageOk);
  EXPECT_EQ(image.width, plain.width);
  EXPECT_EQ(image.height, plain.height);
  EXPECT_EQ(image.bitsPerPixel, plain.bitsPerPixel);
  ImageFileInfo info;
  ASSERT_EQ(ReadImageFileInfo(c.file, info), kImageOk);
  // Compared with the call count, not with c.written: a declined destination was still asked for,
  // so the header must say yes there too.
  EXPECT_EQ(DecodesIntoRowDestination(info, c.options), calls == 1) << "told from the header";
  if (!c.written) {
    // An accepting caller ends up here only if it was never asked; a declining one was asked once.
    EXPECT_EQ(calls, c.accepts ? 0 : 1);
    EXPECT_TRUE(image.pixels == plain.pixels);
    return;
  }
  EXPECT_EQ(calls, 1);
  // The pixels must exist once only, in the block and not in the image as well.
  EXPECT_TRUE(image.pixels.empty());
  const size_t pixelRow = size_t(plain.width) * size_t(plain.bitsPerPixel / 8);
  for (int32_t y = 0; y < plain.height; ++y) {
    // Undoes the bottom-up order: row 0 is found at (height - 1) * rowBytes, the address that was
    // handed out.
    const uint8_t* row = block.data() + (plain.height - 1 - y) * rowBytes;
    ASSERT_EQ(std::memcmp(row, plain.pixels.data() + y * pixelRow, pixelRow), 0) << "row " << y;
    ASSERT_EQ(row[pixelRow], kUntouched) << "padding of row " << y;
  }
}

const std::string kFixtures = std::string(QIM_CODECS_FIXTURES) + "/";

// The village photo appears twice: as stored its rows can go straight to the block, while upright
// it must be turned and so the block is not used.
INSTANTIATE_TEST_SUITE_P(Photos, RowDestinationDecode,
                         testing::Values(DestinationCase{kPanorama + "slope/image01.jpg", {}, true, true},
                                         DestinationCase{kPanorama + "village/image06.jpg", {false, 0, 0}, true, true},
                                         DestinationCase{kFixtures + "progressive.jpg", {}, true, true},
                                         DestinationCase{kFixtures + "grey.jpg", {}, true, true},
                                         DestinationCase{kPanorama + "slope/image01.jpg", {}, false, false},
                                         DestinationCase{kPanorama + "village/image06.jpg", {}, true, false},
                                         DestinationCase{
                                             kPanorama + "slope/image02.jpg", {true, 160, 160}, true, false},
                                         DestinationCase{kFixtures + "cmyk.jpg", {}, true, false},
                                         DestinationCase{kFixtures + "rgb.png", {}, true, false}));

TEST(ImageFileErrors, ReportsMissingAndUnreadableFiles) {
  DecodedImage image;
  EXPECT_EQ(DecodeImageFile(kPanorama + "no-such-photo.jpg", image), kErrFileNotFound);
  EXPECT_EQ(DecodeImageFile(kPanorama, image), kErrFileNotFound);  // a folder is no image file
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  EXPECT_EQ(DecodeImageMemory(junk, sizeof junk, image), kErrUnreadableImage);
  // The same image went through all three failed calls and holds no pixels.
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
  // The header gives the stored size, 2048 x 1536, while this photo's tags give the upright one,
  // so the two must not be mixed.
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
  // With no EXIF data at all, the 350 above can only come from the JFIF header.
  EXPECT_TRUE(info.exif.empty());
}

TEST(FitInBox, KeepsAspectAndNeverEnlarges) {
  struct Case {
    int32_t w, h, bw, bh, fw, fh;
  };
  // Each case is source size, box, expected size. 1 x 5000 would shrink to a width of 0.128 and is
  // kept at 1; 100 x 50 already fits and stays; an empty source gives 0 x 0.
  for (const Case& c : {Case{4000, 3000, 640, 640, 640, 480}, Case{3000, 4000, 640, 640, 480, 640},
                        Case{1, 5000, 640, 640, 1, 640}, Case{100, 50, 640, 640, 100, 50}, Case{0, 10, 5, 5, 0, 0}}) {
    // Starting at -1 makes an output that FitInBox leaves unset fail, even where 0 is expected.
    int32_t fw = -1, fh = -1;
    FitInBox(c.w, c.h, c.bw, c.bh, fw, fh);
    EXPECT_EQ(fw, c.fw) << c.w << "x" << c.h;
    EXPECT_EQ(fh, c.fh) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace qim::codecs
