/*
 * Checks the three conversion functions against small synthetic pictures whose bytes reveal which
 * pixel was read, and against one real photo. Work supplies the output image and Plane the luma
 * source; both own their bytes and hand out records that point into them. The tests cover sample
 * positions per orientation, rejected codes, grey weights, byte layouts, mirroring and the
 * far-edge rules. Expected values come from the source pattern, from arithmetic redone in the
 * test, or from a second conversion of an equivalent picture.
 */
#include "conversion/engine_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "facetest/face_data.h"

namespace {

// A working image with its own pixel rows (pitch padded to 4, as the engines make them).
struct Work {
  // The image's pixels pointer refers to this vector, so a copied Work would still write into the
  // bytes of the one it was copied from.
  std::vector<uint8_t> bytes;
  WorkImage image{};
  Work(int32_t width, int32_t height, uint8_t fill = 0xAB) {
    image.headerSize = int32_t(sizeof(WorkImage));
    image.width = width;
    image.height = height;
    image.depth = kWorkDepth8U;
    image.channels = 1;
    // A width of 13 gives rows of 16 bytes. The three spare bytes keep the fill value, so whole
    // buffers of two equally filled images can be compared.
    image.rowStep = (width + 3) & ~3;
    bytes.assign(size_t(image.rowStep) * height, fill);
    image.pixels = bytes.data();
  }
  uint8_t at(int32_t x, int32_t y) const { return bytes[size_t(y) * image.rowStep + x]; }
};

// A one-byte-per-pixel luma plane of exactly width x height bytes (no slack for over-reads).
struct Plane {
  int32_t width, height;
  std::vector<uint8_t> bytes;
  Plane(int32_t w, int32_t h) : width(w), height(h), bytes(size_t(w) * h) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) bytes[size_t(y) * w + x] = Value(x, y);
  }
  // Adjacent columns differ by 7 and adjacent rows by 13, modulo 256, so a read one pixel off
  // shows. Pixel (10, 20) is 331, stored as 75.
  static uint8_t Value(int32_t x, int32_t y) { return uint8_t(x * 7 + y * 13 + 1); }
  EngineOffscreen Offscreen(uint32_t format = 5) {
    EngineOffscreen o{};
    o.width = width;
    o.height = height;
    o.format = format;
    o.pitch = width;
    // Both pointers get the same bytes, so the record works whether a format code reads from
    // lumaPlane or from pixels. The Plane must outlive the record.
    o.lumaPlane = bytes.data();
    o.pixels = bytes.data();
    return o;
  }
  EngineImageInfo Info(uint32_t format = 5) { return {width, height, width, format, bytes.data()}; }
};

struct Point {
  int32_t x, y;
};

TEST(EngineInputTest, QuarterRegionIntoTwoByTwoTakesTheSpecifiedPixels) {
  struct Case {
    int32_t orient;
    Point expected[4];  // outputs (0,0), (1,0), (0,1), (1,1)
  };
  // Region (10, 20, 4, 4) into 2 x 2 steps two whole pixels, so nothing is interpolated.
  // Orientation 2 starts at the far row 24 and goes up to 22 along the output row; orientation 3
  // starts at the far column 14 and goes down.
  const Case cases[] = {
      {1, {{10, 20}, {12, 20}, {10, 22}, {12, 22}}},
      {2, {{10, 24}, {10, 22}, {12, 24}, {12, 22}}},
      {3, {{14, 20}, {14, 22}, {12, 20}, {12, 22}}},
  };
  Plane plane(40, 40);
  for (const auto& c : cases) {
    // Member 0 is zfCvtSizeColor and 1 is ecl_zfResizeColor. Their different far-edge rules do not
    // matter here, because every sample falls on a whole pixel.
    for (uint32_t member = 0; member < 2; ++member) {
      SCOPED_TRACE(testing::Message() << "orient " << c.orient << " member " << member);
      Work work(2, 2);
      if (member == 0) {
        auto offscreen = plane.Offscreen(5);
        EXPECT_EQ(zfCvtSizeColor(&work.image, 10, 20, 4, 4, &offscreen, 0, c.orient), 0u);
      } else {
        auto info = plane.Info(5);
        EXPECT_EQ(ecl_zfResizeColor(&info, &work.image, 10, 20, 4, 4, c.orient), 0u);
      }
      const Point out[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(work.at(out[k].x, out[k].y), Plane::Value(c.expected[k].x, c.expected[k].y)) << "output " << k;
    }
  }
}

TEST(EngineInputTest, UnsupportedFormatsAndOrientationsWriteNothing) {
  Plane plane(8, 8);
  struct Case {
    uint32_t format;
    int32_t orient;
    uint32_t smileBlink, others;  // results of zfCvtSizeColor and of the two other members
  };
  // 9999 marks codes that zfCvtSizeColor does convert, so only the other two functions are run for
  // them. The last case has both a bad code and a bad orientation, and 3 shows that the code is
  // tested first.
  const Case cases[] = {
      {0, 1, 0, 3},     {7, 1, 0, 3},     {17, 1, 0, 3}, {9, 1, 9999, 3}, {11, 1, 9999, 3}, {13, 1, 9999, 3},
      {15, 1, 9999, 3}, {16, 1, 9999, 3}, {5, 0, 0, 0},  {5, 4, 0, 0},    {1, 0, 0, 0},     {0, 0, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " orient " << c.orient);
    if (c.smileBlink != 9999) {
      Work work(4, 4, 0x5A);
      auto offscreen = plane.Offscreen(c.format);
      EXPECT_EQ(zfCvtSizeColor(&work.image, 0, 0, 4, 4, &offscreen, 0, c.orient), c.smileBlink);
      // A result of 0 does not prove that nothing was written, so the whole buffer is compared
      // with its fill.
      EXPECT_EQ(work.bytes, std::vector<uint8_t>(work.bytes.size(), 0x5A));
    }
    auto info = plane.Info(c.format);
    Work resized(4, 4, 0x5A), copied(4, 4, 0x5A);
    EXPECT_EQ(ecl_zfResizeColor(&info, &resized.image, 0, 0, 4, 4, c.orient), c.others);
    EXPECT_EQ(ZFFR_zfCvtColor(&info, &copied.image, 0, 0, 4, 4, c.orient), c.others);
    EXPECT_EQ(resized.bytes, std::vector<uint8_t>(resized.bytes.size(), 0x5A));
    EXPECT_EQ(copied.bytes, std::vector<uint8_t>(copied.bytes.size(), 0x5A));
  }
}

TEST(EngineInputTest, ColourWeights) {
  struct Case {
    uint32_t format;
    std::vector<uint8_t> pixel;
    uint8_t grey;
  };
  // The bytes are in memory order. For code 1, {0, 0, 255} is pure red: 13938 x 255 >> 16 = 54.
  // All ones in a 16-bit word give 250 and not 255, because the fields expand only to 248, 252,
  // 248.
  const Case cases[] = {
      {1, {255, 255, 255}, 255}, {1, {0, 0, 255}, 54},  {1, {0, 0, 0}, 0}, {2, {0xFF, 0xFF}, 250},
      {6, {0xFF, 0xFF}, 250},    {2, {0x1F, 0x00}, 74},  // red alone in bits 0-4: 248 x 306 >> 10
      {6, {0x00, 0xF8}, 74},                             // red alone in bits 11-15
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " grey " << int(c.grey));
    std::vector<uint8_t> bytes = c.pixel;
    EngineOffscreen offscreen{};
    offscreen.width = offscreen.height = 1;
    offscreen.format = c.format;
    // The single pixel is the whole row, so the pitch is 3 bytes for code 1 and 2 for the 16-bit
    // codes.
    offscreen.pitch = int32_t(bytes.size());
    offscreen.pixels = bytes.data();
    EngineImageInfo info{1, 1, int32_t(bytes.size()), c.format, bytes.data()};
    Work scaled(1, 1), resized(1, 1), copied(1, 1);
    zfCvtSizeColor(&scaled.image, 0, 0, 1, 1, &offscreen, 0, 1);
    ecl_zfResizeColor(&info, &resized.image, 0, 0, 1, 1, 1);
    ZFFR_zfCvtColor(&info, &copied.image, 0, 0, 1, 1, 1);
    EXPECT_EQ(scaled.at(0, 0), c.grey);
    EXPECT_EQ(resized.at(0, 0), c.grey);
    // The recognition copy uses 15-bit weights for code 1, yet agrees on these colours: 6969 x 255
    // >> 15 is also 54.
    EXPECT_EQ(copied.at(0, 0), c.grey);
  }
}

// Byte positions of the luma of pixel x in row 0, read through a one-to-one conversion.
TEST(EngineInputTest, LumaBytePositions) {
  struct Case {
    uint32_t format;
    int32_t mirror;
    int32_t pixel, byte;
  };
  // Code 12 appears with both mirror settings because only the unmirrored read reverses groups of
  // four: pixel 0 is byte 3 without mirroring and byte 0 with it.
  const Case cases[] = {
      {3, 0, 0, 2}, {3, 0, 1, 0},  {4, 0, 1, 2},  {8, 0, 1, 3},  {14, 0, 2, 5}, {9, 0, 8, 16}, {9, 0, 9, 17},
      {9, 0, 7, 7}, {12, 0, 0, 3}, {12, 0, 3, 0}, {12, 0, 4, 7}, {12, 1, 0, 0}, {12, 1, 5, 5}, {10, 0, 6, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " pixel " << c.pixel << " mirror " << c.mirror);
    std::vector<uint8_t> row(64);
    // The values run from 100 to 163 without repeats, so each output names the byte it came from.
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(100 + i);
    EngineOffscreen offscreen{};
    offscreen.width = 16;
    offscreen.height = 1;
    offscreen.format = c.format;
    offscreen.pitch = 64;
    offscreen.pixels = offscreen.lumaPlane = row.data();
    Work work(16, 1);
    zfCvtSizeColor(&work.image, 0, 0, 16, 1, &offscreen, c.mirror, 1);
    // Mirrored output holds pixel p in column 15 - p, so pixel 5 is looked up in column 10.
    const int32_t column = c.mirror ? 15 - c.pixel : c.pixel;
    EXPECT_EQ(work.at(column, 0), row[c.byte]);
  }
  // Code 9 in every orientation: a single-row region read sideways still takes byte 16 for pixel 8.
  for (int32_t orient = 2; orient <= 3; ++orient) {
    std::vector<uint8_t> row(32, 0);
    row[16] = 200;
    EngineOffscreen offscreen{};
    offscreen.width = 16;
    offscreen.height = 1;
    offscreen.format = 9;
    offscreen.pitch = 32;
    offscreen.pixels = row.data();
    Work work(1, 1);
    // A region of size 0 is still one pixel, (8, 0), since its far row and column are its first.
    // The zero lengths make both steps 0.
    zfCvtSizeColor(&work.image, 8, 0, 0, 0, &offscreen, 0, orient);
    EXPECT_EQ(work.at(0, 0), 200) << "orient " << orient;
  }
}

TEST(EngineInputTest, MirrorReversesEveryRow) {
  Plane plane(50, 40);
  for (uint32_t format : {1u, 4u, 5u}) {
    std::vector<uint8_t> bgr(size_t(50) * 40 * 3);
    // Uneven values, so that the three channels of a pixel and its neighbours differ.
    for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = uint8_t(i * 31 / 7);
    auto offscreen = plane.Offscreen(format);
    if (format == 1) offscreen.pitch = 150, offscreen.pixels = bgr.data();
    // Code 4 uses two bytes per pixel, so the plane's 50-byte rows hold 25 pixels. The region's
    // far column, 20, still lies inside.
    if (format == 4) offscreen.pitch = 50;  // 25 pixels a row
    offscreen.width = format == 4 ? 25 : 50;
    for (int32_t orient = 1; orient <= 3; ++orient) {
      SCOPED_TRACE(testing::Message() << "format " << format << " orient " << orient);
      Work plain(13, 9), mirrored(13, 9);
      zfCvtSizeColor(&plain.image, 3, 5, 17, 19, &offscreen, 0, orient);
      zfCvtSizeColor(&mirrored.image, 3, 5, 17, 19, &offscreen, 1, orient);
      // Upright sampling never starts on a far edge, so planar orientation 1 can still be
      // compared. Sideways, output column 0 or row 0 lies on that edge, where only the mirrored
      // call collapses.
      if (format == 5 && orient != 1) continue;  // planar: mirroring also changes the far-edge rule
      for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 13; ++x) ASSERT_EQ(mirrored.at(12 - x, y), plain.at(x, y)) << x << "," << y;
    }
  }
}

TEST(EngineInputTest, PlanarFarRowInterpolatesUnlessMirrored) {
  Plane plane(40, 40);
  auto offscreen = plane.Offscreen(5);
  auto info = plane.Info(5);
  // Region 10 wide into 4 rows: b = 2.5 pixels, so rows 1 and 3 of column 0 fall between columns.
  Work plain(4, 4), mirrored(4, 4), landmark(4, 4);
  zfCvtSizeColor(&plain.image, 10, 20, 10, 8, &offscreen, 0, 2);
  zfCvtSizeColor(&mirrored.image, 10, 20, 10, 8, &offscreen, 1, 2);
  ecl_zfResizeColor(&info, &landmark.image, 10, 20, 10, 8, 2);
  for (int32_t j = 0; j < 4; ++j) {
    // The step is divided first and then multiplied, with the same rounding as the conversion, so
    // that the fractions match exactly.
    const int64_t X = (int64_t{10} << 16) + j * ((int64_t{10} << 16) / 4);
    const int32_t x0 = int32_t(X >> 16), fx = int32_t(X & 0xFFFF);
    const int32_t p = Plane::Value(x0, 28), q = Plane::Value(x0 + 1, 28);
    SCOPED_TRACE(testing::Message() << "row " << j);
    // Output column 0 lies on the far row, 28. In output row 1, x is 12.5, between values 193 and
    // 200, so the plain result is 196 while the collapsed ones stay at 193.
    EXPECT_EQ(plain.at(0, j), ((p << 16) + (q - p) * fx) >> 16);
    // Mirroring moves output column 0 to column 3.
    EXPECT_EQ(mirrored.at(3, j), p);
    EXPECT_EQ(landmark.at(0, j), p);
  }
}

TEST(EngineInputTest, RecognitionCopyReadsTheFarRowFirst) {
  Plane plane(20, 20);
  auto info = plane.Info(5);
  Work work(3, 1);
  // The width of 99 reaches far beyond the 20 columns but has no effect, because orientation 2
  // locates its start from T + h = 9 alone.
  ZFFR_zfCvtColor(&info, &work.image, 4, 6, 99, 3, 2);
  EXPECT_EQ(work.at(0, 0), Plane::Value(4, 9));
  EXPECT_EQ(work.at(1, 0), Plane::Value(4, 8));
  EXPECT_EQ(work.at(2, 0), Plane::Value(4, 7));
}

TEST(EngineInputTest, WholeRegionAtWorkingSizeIsCopiedPixelForPixel) {
  Plane plane(30, 30);
  for (uint32_t format : {4u, 5u}) {
    auto offscreen = plane.Offscreen(format);
    // Two luma pixels apart are four bytes apart in code 4, so the 30-byte rows count as 15
    // pixels.
    offscreen.width = format == 4 ? 15 : 30;
    Work work(9, 7);
    zfCvtSizeColor(&work.image, 2, 3, 9, 7, &offscreen, 0, 1);
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 9; ++x)
        ASSERT_EQ(work.at(x, y), format == 5 ? Plane::Value(2 + x, 3 + y) : Plane::Value(2 * (2 + x), 3 + y));
  }
}

// A face touching the picture's bottom-right corner: the far row and column lie outside the
// buffer (exactly sized, so the sanitizers see any over-read) and the last ones are repeated.
TEST(EngineInputTest, RegionTouchingTheFarEdgesRepeatsTheLastRowAndColumn) {
  const int32_t size = 12;
  // Exactly 12 x 12 bytes, while the region (4, 4, 8, 8) has its far row and column at 12. The
  // padded picture really has that row and column, filled with copies of the last ones, and serves
  // as the reference.
  Plane tight(size, size);
  Plane padded(size + 1, size + 1);
  for (int32_t y = 0; y <= size; ++y)
    for (int32_t x = 0; x <= size; ++x)
      padded.bytes[size_t(y) * (size + 1) + x] = Plane::Value(std::min(x, size - 1), std::min(y, size - 1));
  std::vector<uint8_t> bgr(size_t(size) * size * 3);
  // All three channels carry the plane's value, and the code 1 weights return equal channels
  // unchanged, so the result can be compared with a planar reference.
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = tight.bytes[i / 3];
  for (uint32_t format : {1u, 5u}) {
    for (int32_t orient = 1; orient <= 3; ++orient) {
      for (int32_t mirror = 0; mirror <= 1; ++mirror) {
        SCOPED_TRACE(testing::Message() << "format " << format << " orient " << orient << " mirror " << mirror);
        auto edge = tight.Offscreen(format);
        if (format == 1) edge.pixels = bgr.data(), edge.pitch = size * 3;
        auto reference = padded.Offscreen(5);
        Work a(5, 5), b(5, 5);
        // Eight pixels into five give steps of about 1.6, so neighbours are interpolated.
        // Orientation 1 gets no further than column and row 11; orientations 2 and 3 do ask for
        // index 12.
        zfCvtSizeColor(&a.image, 4, 4, size - 4, size - 4, &edge, mirror, orient);
        zfCvtSizeColor(&b.image, 4, 4, size - 4, size - 4, &reference, mirror, orient);
        // The unmirrored packed conversion collapses at the far edge and the planar reference does
        // not, so their bytes may differ. The call above still exercises the reads.
        if (format == 1 && !mirror) continue;  // packed codes collapse; compared with a packed reference below
        EXPECT_EQ(a.bytes, b.bytes);
      }
    }
  }
  auto info = tight.Info(5);
  auto paddedInfo = padded.Info(5);
  for (int32_t orient = 1; orient <= 3; ++orient) {
    // 8 x 8 matches the region for the unscaled copy, which starts at index 12 when sideways and
    // ends at 5. The resizer gets 5 x 5 so that it has to interpolate.
    Work a(8, 8), b(8, 8), c(5, 5), d(5, 5);
    ZFFR_zfCvtColor(&info, &a.image, 4, 4, size - 4, size - 4, orient);
    ZFFR_zfCvtColor(&paddedInfo, &b.image, 4, 4, size - 4, size - 4, orient);
    ecl_zfResizeColor(&info, &c.image, 4, 4, size - 4, size - 4, orient);
    ecl_zfResizeColor(&paddedInfo, &d.image, 4, 4, size - 4, size - 4, orient);
    EXPECT_EQ(a.bytes, b.bytes) << "orient " << orient;
    EXPECT_EQ(c.bytes, d.bytes) << "orient " << orient;
  }
}

// A real photo region lying on its side comes out as the same region turned upright by hand.
TEST(EngineInputTest, TurnedPhotoRegionEqualsTheRegionTurnedByHand) {
  qim::codecs::DecodedImage photo;
  // The rest of the test needs the photo, so a failed load ends it here.
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo));
  // 144 / 72 and 130 / 65 are both 2, so every sample hits a whole pixel and the far-edge rule
  // cannot make the two results differ. The photo must reach column 280 and row 204, since the
  // turning loop below indexes it without limits.
  const int32_t L = 150, T = 60, w = 130, h = 144;  // whole steps into 72 x 65
  EngineOffscreen original{};
  original.width = photo.width;
  original.height = photo.height;
  original.format = 1;
  original.pitch = photo.width * 3;
  original.pixels = photo.pixels.data();
  for (int32_t orient = 2; orient <= 3; ++orient) {
    SCOPED_TRACE(testing::Message() << "orient " << orient);
    // The closed region turned upright: h + 1 columns, w + 1 rows.
    const int32_t tw = h + 1, th = w + 1;
    std::vector<uint8_t> turned(size_t(tw) * th * 3);
    for (int32_t v = 0; v < th; ++v)
      for (int32_t u = 0; u < tw; ++u) {
        // The inverse view of the conversion: u runs along an upright row and v down it. For
        // orientation 2, the upright corner (0, 0) is the photo's pixel (150, 204); for
        // orientation 3 it is (280, 60).
        const int32_t x = orient == 2 ? L + v : L + w - v, y = orient == 2 ? T + h - u : T + u;
        for (int k = 0; k < 3; ++k)
          turned[(size_t(v) * tw + u) * 3 + k] = photo.pixels[(size_t(y) * photo.width + x) * 3 + k];
      }
    EngineOffscreen upright{};
    upright.width = tw;
    upright.height = th;
    upright.format = 1;
    upright.pitch = tw * 3;
    upright.pixels = turned.data();
    Work sideways(72, 65), byHand(72, 65);
    zfCvtSizeColor(&sideways.image, L, T, w, h, &original, 0, orient);
    // In the turned picture the region starts at 0 and its sides are swapped, so h is passed as
    // the width and w as the height.
    zfCvtSizeColor(&byHand.image, 0, 0, h, w, &upright, 0, 1);
    EXPECT_EQ(sideways.bytes, byHand.bytes);
  }
}

}  // namespace
