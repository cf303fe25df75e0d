// Picture, DIB and size helpers of the plug-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "qim/codecs/image_file.h"
#include "qim/picture/layer.h"
#include "qim/picture/picture.h"
#include "cg_image.h"
#include "sprocka_gf.h"

namespace sprocka {
namespace {

namespace mac = platform::mac;

// The value is copied out with memcpy because a byte offset into the block need not be aligned for
// an int32_t. Offsets count from the start of the 40-byte bitmap header: 20 is the image size in
// bytes, 24 and 28 are the horizontal and vertical resolution.
int32_t Field32(DIBHandle dib, size_t at) {
  int32_t v;
  std::memcpy(&v, *dib + at, 4);
  return v;
}

TEST(SprockaGF, YuyRoundTripOnAPhotoCrop) {
  qim::codecs::DecodedImage photo;
  ASSERT_EQ(qim::codecs::DecodeImageFile(std::string(QUILLORA_TESTDATA_DIR) + "/panorama/slope/image01.jpg", photo), 0);
  constexpr int kW = 64, kH = 48, kLeft = 400, kTop = 720;
  // The YUY2 buffer takes two bytes per pixel against three for BGR, so 64 x 48 pixels need 6144
  // bytes instead of 9216.
  std::vector<uint8_t> bgr(size_t(kW) * 3 * kH), yuy2(size_t(kW) * 2 * kH), back(bgr.size());
  // Cuts the crop out row by row, since the photo's rows are photo.width pixels long and the
  // crop's are 64. The photo must be at least 464 pixels wide and 768 high with three packed bytes
  // per pixel, or the copy would read outside it.
  for (int y = 0; y < kH; ++y)
    std::memcpy(&bgr[size_t(y) * kW * 3], &photo.pixels[(size_t(kTop + y) * photo.width + kLeft) * 3], kW * 3);
  CSprockaGF::BGRToYUY2(bgr.data(), kW, kH, yuy2.data());
  CSprockaGF::YUY2ToBGR(yuy2.data(), kW, kH, back.data());
  // Chroma is shared by two pixels, so neighbours of different colour differ; on a photo the
  // mean stays small and no channel goes far off.
  double sum = 0;
  int worst = 0;
  for (size_t i = 0; i < bgr.size(); ++i) {
    const int d = std::abs(int(bgr[i]) - int(back[i]));
    sum += d;
    worst = std::max(worst, d);
  }
  // The mean is taken over the 9216 channel bytes, not over pixels, so a change of one colour
  // channel counts a third of what a change of a whole pixel does.
  EXPECT_LT(sum / double(bgr.size()), 3.0);
  EXPECT_LE(worst, 64);
  // Grey pixels survive exactly up to rounding.
  const uint8_t grey[6] = {128, 128, 128, 128, 128, 128};
  uint8_t pair[4], out[6];
  // Two pixels are the smallest unit of YUY2: four bytes hold two luma values and one shared pair
  // of chroma values.
  CSprockaGF::BGRToYUY2(grey, 2, 1, pair);
  CSprockaGF::YUY2ToBGR(pair, 2, 1, out);
  for (uint8_t v : out) EXPECT_NEAR(v, 128, 1);
}

TEST(SprockaGF, FitInSizes) {
  const struct {
    int boxW, boxH, w, h, outW, outH;
  } fit[] = {
      {160, 120, 640, 480, 160, 120}, {160, 160, 640, 480, 160, 120}, {100, 100, 1000, 1, 100, 1},
      {100, 100, 1, 1000, 1, 100},    {100, 100, 0, 10, 0, 0},        {0, 100, 10, 10, 0, 0},
      {100, 100, 10, -1, 0, 0},       {50, 100, 20, 10, 50, 25},
  };
  // Both outputs start at -1, so an expected 0 shows that the call wrote it. The smaller of the
  // two ratios decides: 640 x 480 in 160 x 160 has ratios 0.25 and 0.33 and gives 160 x 120. A
  // side never shrinks to nothing (1000 x 1 gives 100 x 1), small sources grow (20 x 10 gives 50 x
  // 25), and a zero or negative size gives 0 x 0.
  for (const auto& c : fit) {
    int w = -1, h = -1;
    CSprockaGF::GetFitInSize(c.boxW, c.boxH, c.w, c.h, &w, &h);
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
    EXPECT_EQ(h, c.outH);
  }
  const struct {
    int w, h, maxW, maxH, outW, outH;
  } tl[] = {
      {640, 480, 160, 160, 160, 120}, {100, 50, 160, 160, 160, 80}, {480, 640, 160, 160, 120, 160},
      {0, 480, 160, 160, 0, 480},     {3, 1, 160, 160, 160, 53},
  };
  // TLFitIn changes the size in place and also enlarges: 100 x 50 becomes 160 x 80. Fractions are
  // cut off, so 3 x 1 gives a height of 160 / 3 = 53. A zero width leaves both values as they
  // were.
  for (const auto& c : tl) {
    int w = c.w, h = c.h;
    CSprockaGF::TLFitIn(&w, &h, c.maxW, c.maxH);
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.outH);
  }
}

TEST(SprockaGF, SupportedExtensions) {
  // Each entry ends in a zero, and the literal's own terminator adds the empty entry that closes
  // the list. The empty extension must still answer 0, so this closing entry may not count as a
  // match.
  static const char kList[] = "avi\0mpg\0mpeg\0mov\0";
  const struct {
    const char* extension;
    int answer;
  } cases[] = {{"avi", 1}, {"AVI", 1}, {"Mov", 1}, {"mpeg", 1}, {"wmv", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(CSprockaGF::IsSupportOpenFile(c.extension, kList), c.answer) << c.extension;
}

TEST(SprockaGF, DibHeadersForOddWidths) {
  const struct {
    int width, height;
    int32_t rowBytes;
  } sizes[] = {{1, 1, 4}, {3, 2, 12}, {5, 3, 16}, {7, 2, 24}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.width);
    // Rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16, width 7
    // needs 21 and takes 24. The source has the same padded rows, filled with 0x40 throughout, so
    // a 0xFF found in the padding later cannot have been copied from it.
    std::vector<uint8_t> pixels(size_t(s.rowBytes) * s.height, 0x40);
    DIBHandle dib = nullptr;
    ASSERT_EQ(CSprockaGF::Convert24BitDataDataToDIB(s.width, s.height, pixels.data(), &dib), 1);
    EXPECT_EQ(mac::GetHandleSize(dib), size_t(40 + s.rowBytes * s.height));
    EXPECT_EQ(Field32(dib, 20), s.rowBytes * s.height);
    EXPECT_EQ(Field32(dib, 24), 0);
    // Padding bytes are filled with 0xFF, the pixels copied.
    EXPECT_EQ(uint8_t((*dib)[40 + s.width * 3 - 1]), 0x40);
    if (s.width * 3 < s.rowBytes) {
      EXPECT_EQ(uint8_t((*dib)[40 + s.width * 3]), 0xFF);
    }

    qim::Picture* picture = CSprockaGF::Dib2Pict(dib);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), s.width);
    DIBHandle back = CSprockaGF::Pict2DIB(picture);
    ASSERT_NE(back, nullptr);
    // Pict2DIB writes a resolution of 72 where Convert24BitDataDataToDIB leaves 0, so the two
    // headers differ although the pixels agree.
    EXPECT_EQ(Field32(back, 24), 72);
    EXPECT_EQ(Field32(back, 28), 72);
    // The comparison covers the pixel bytes of the first stored row and stops before its padding.
    EXPECT_EQ(std::memcmp(*back + 40, *dib + 40, size_t(s.width) * 3), 0);
    picture->Release();
    mac::DisposeHandle(back);
    mac::DisposeHandle(dib);

    std::vector<uint8_t> argb(size_t(s.width) * 4 * s.height);
    for (int y = 0; y < s.height; ++y)  // top row red, the others blue
      for (int x = 0; x < s.width; ++x) {
        uint8_t* p = &argb[(size_t(y) * s.width + x) * 4];
        // The bytes of a pixel are alpha, red, green, blue here, while the DIB stores blue, green,
        // red. The test therefore covers the change of channel order as well as the flip of the
        // rows.
        p[0] = 255, p[1] = y == 0 ? 200 : 0, p[2] = 0, p[3] = y == 0 ? 0 : 200;
      }
    DIBHandle g = CSprockaGF::GWorldToDib(argb.data(), s.width, s.height, ptrdiff_t(s.width) * 4);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Field32(g, 24), 2834);
    // A DIB with positive height stores its rows bottom up. For 3 x 2 the last stored row starts
    // at 40 + 12 = 52, and byte 2 of its first pixel is red. With a height of 1 the last row is
    // also the first.
    const uint8_t* lastStored = reinterpret_cast<uint8_t*>(*g) + 40 + size_t(s.height - 1) * s.rowBytes;
    EXPECT_EQ(lastStored[2], 200) << "the top row is stored last, as red";
    mac::DisposeHandle(g);
  }
}

TEST(SprockaGF, BlackAtTheThresholdAndRefusedDibs) {
  const uint8_t brightest[] = {100, 101};
  for (uint8_t b : brightest) {
    std::vector<uint8_t> pixels(12, 0);
    // Byte 5 is the red of the second pixel and the last pixel byte of the row, so a scan that
    // ended early would miss it.
    pixels[5] = b;
    DIBHandle dib = nullptr;
    ASSERT_EQ(CSprockaGF::Convert24BitDataDataToDIB(2, 1, pixels.data(), &dib), 1);
    // Padding is 0xFF: the threshold sees it too, so only the pixel bytes are set here.
    std::memset(*dib + 40 + 6, 0, 2);
    // The threshold is inclusive: a brightest byte of 100 is still black at 100, and 101 is not.
    EXPECT_EQ(CSprockaGF::IsDibBlack(dib, 100), b <= 100 ? 1 : 0) << int(b);
    mac::DisposeHandle(dib);
  }
  const struct {
    const char* what;
    int32_t headerSize, width, height;
    uint16_t bits;
    size_t pixelBytes;
  } bad[] = {
      {"short block", 40, 3, 2, 24, 23},
      {"32 bits", 40, 3, 2, 32, 24},
      {"other header", 12, 3, 2, 24, 24},
      {"negative height", 40, 3, -2, 24, 24},
      {"huge sizes", 40, 0x40000000, 0x40000000, 24, 24},
  };
  // A valid 3 x 2 DIB has 2 x 12 = 24 pixel bytes after its header, so 23 is one too few. In the
  // huge case 3 x 2^30 x 2^30 is a multiple of 2^32; a size worked out in 32 bits would wrap to 0
  // and seem to fit the block.
  for (const auto& c : bad) {
    DIBHandle dib = mac::NewHandle(40 + c.pixelBytes);
    std::memset(*dib, 0, 40 + c.pixelBytes);
    std::memcpy(*dib, &c.headerSize, 4);
    std::memcpy(*dib + 4, &c.width, 4);
    std::memcpy(*dib + 8, &c.height, 4);
    std::memcpy(*dib + 14, &c.bits, 2);
    // No byte can exceed 255, so at this threshold an accepted DIB would count as black. The
    // answer 0 can then come only from refusing the header or the block size.
    EXPECT_EQ(CSprockaGF::IsDibBlack(dib, 255), 0) << c.what;
    EXPECT_EQ(CSprockaGF::Dib2Layer(dib), nullptr) << c.what;
    mac::DisposeHandle(dib);
  }
}

TEST(SprockaGF, PicturesBecomeArgbImages) {
  // A 2 x 1 DIB: blue then red; a mask picture whose first pixel is 0x40 grey.
  const uint8_t pixels[8] = {255, 0, 0, 0, 0, 255, 0, 0};
  DIBHandle dib = nullptr, maskDib = nullptr;
  ASSERT_EQ(CSprockaGF::Convert24BitDataDataToDIB(2, 1, pixels, &dib), 1);
  const uint8_t grey[8] = {0x40, 0x40, 0x40, 0xC0, 0xC0, 0xC0, 0, 0};
  ASSERT_EQ(CSprockaGF::Convert24BitDataDataToDIB(2, 1, grey, &maskDib), 1);
  qim::Picture* picture = CSprockaGF::Dib2Pict(dib);
  qim::Picture* mask = CSprockaGF::Dib2Pict(maskDib);
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(mask, nullptr);
  const struct {
    const char* what;
    const qim::Picture* mask;
    std::vector<uint8_t> argb;
  } cases[] = {{"opaque", nullptr, {255, 0, 0, 255, 255, 255, 0, 0}},
               {"masked", mask, {0x40, 0, 0, 255, 0xC0, 255, 0, 0}}};
  // The mask's grey becomes the alpha byte, 0x40 and 0xC0, and without a mask alpha is 255. The
  // colours are not multiplied by alpha: blue stays 255 under an alpha of 0x40.
  for (const auto& c : cases) {
    auto image = Mac_ConvertQimPict2CGImageWithMask(picture, c.mask);
    ASSERT_NE(image, nullptr) << c.what;
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->argb, c.argb) << c.what;
  }
  EXPECT_EQ(Mac_ConvertQimPict2CGImage(nullptr), nullptr);
  picture->Release();
  mask->Release();
  mac::DisposeHandle(dib);
  mac::DisposeHandle(maskDib);
}

}  // namespace
}  // namespace sprocka
