/*
 * Tests the readers and writers for the packed data of a Flash movie: single bits, little-endian
 * numbers, rectangles, matrices, colour transforms and strings. Each call moves the pointer it is
 * given, so records are written and read back to back in the same order. Bit fields also carry a
 * position within the current byte from call to call, and a run of them has to be closed before
 * whole bytes follow. Many tests write a value, read it back and compare both the value and where
 * the pointer stopped.
 */
#include "app/edit/webexport/swf_bits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The signed width is the width of the magnitude plus one sign bit, and 0 needs no bits at all.
// 57600 lies below 65536, so it takes 16 bits unsigned and 17 signed. -64 counts as 8, although
// two's complement could hold it in 7.
TEST(ExportWritersSwfBits, NeededBits) {
  const struct {
    int32_t value;
    int sbits, ubits;
  } cases[] = {
      {0, 0, 0},  {1, 2, 1},       {-1, 2, 1},       {2, 3, 2},      {3, 3, 2},       {-64, 8, 7},
      {64, 8, 7}, {57600, 17, 16}, {-57600, 17, 16}, {6400, 14, 13}, {11000, 15, 14}, {0x7FFFFFFF, 32, 31},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(swfGetS32NeededBits(c.value), c.sbits) << c.value;
    // The value is negated as an int32_t, so the table must not contain the smallest one, whose
    // negation overflows.
    EXPECT_EQ(swfGetU32NeededBits(uint32_t(c.value < 0 ? -c.value : c.value)), c.ubits) << c.value;
  }
  EXPECT_EQ(swfGetU32NeededBits(0xFFFFFFFFu), 32);
}

// Mixed runs of bit fields written back to back come back as written, signed ones sign
// extended, and the record ends on a byte.
TEST(ExportWritersSwfBits, BitFieldsRoundTrip) {
  // The widths are chosen to cross byte borders and to cover 0, 31 and 32 bits. They add up to
  // 113, which takes 15 bytes and leaves seven unused bits in the last one.
  const struct {
    int count;
    int32_t value;
    bool isSigned;
  } fields[] = {{1, 1, false},  {5, 17, false},  {17, -57600, true}, {2, 0, true},     {0, 123, false},
                {31, -1, true}, {32, -2, false}, {3, 5, false},      {14, 6400, true}, {8, 255, false}};
  uint8_t buffer[64];
  std::fill(std::begin(buffer), std::end(buffer), 0xEE);  // a new byte is cleared before use
  uint8_t* out = buffer;
  // The writer's place is the pointer together with this count, so both must be passed on
  // unchanged from one field to the next.
  int used = 0;
  int totalBits = 0;
  for (const auto& f : fields) {
    if (f.isSigned)
      swfSetSBits(f.count, out, used, f.value);
    else
      swfSetBits(f.count, out, used, uint32_t(f.value));
    totalBits += f.count;
  }
  // Closes the byte begun last. Without it the pointer would not yet stand behind the record, and
  // the length check and the next record would be off.
  swfSetBitsEnd(out, used);
  EXPECT_EQ(out - buffer, (totalBits + 7) / 8);
  EXPECT_EQ(used, 0);

  const uint8_t* in = buffer;
  uint8_t byte = 0;
  int left = 0;
  for (const auto& f : fields) {
    // A field of no width reads as 0 whatever value was passed for it (123 here), and it must not
    // disturb the fields after it.
    if (f.count == 0) {
      EXPECT_EQ(swfGetBits(0, in, byte, left), 0u);
    } else if (f.isSigned) {
      EXPECT_EQ(swfGetSBits(f.count, in, byte, left), f.value) << f.count;
    } else {
      // Unsigned fields come back as their low bits. A width of 32 is handled apart, because
      // shifting a 32-bit value by 32 is undefined.
      const uint32_t mask = f.count == 32 ? ~0u : (1u << f.count) - 1u;
      EXPECT_EQ(swfGetBits(f.count, in, byte, left), uint32_t(f.value) & mask) << f.count;
    }
  }
  // Unused bits of the last byte are zero.
  EXPECT_EQ(buffer[(totalBits - 1) / 8] & ((1u << (7 - (totalBits - 1) % 8)) - 1u), 0u);
}

TEST(ExportWritersSwfBits, BytesAreLittleEndian) {
  uint8_t buffer[7];
  uint8_t* out = buffer;
  swfSetByte(out, 0xAB);
  swfSetWord(out, 0x1234);
  swfSetDWord(out, 0xCAFEBABE);
  const uint8_t expected[] = {0xAB, 0x34, 0x12, 0xBE, 0xBA, 0xFE, 0xCA};
  EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), buffer));
  const uint8_t* in = buffer;
  EXPECT_EQ(swfGetByte(in), 0xAB);
  EXPECT_EQ(swfGetWord(in), 0x1234);
  EXPECT_EQ(swfGetDWord(in), 0xCAFEBABEu);
  EXPECT_EQ(in, buffer + 7);
}

// The frame of a 550 x 400 pixel movie as the published format shows it.
TEST(ExportWritersSwfBits, RectMatchesTheFormatsExample) {
  uint8_t buffer[16] = {};
  uint8_t* out = buffer;
  swfSetRect(out, SRECT{0, 11000, 0, 8000});
  // A rectangle is a 5-bit width followed by four signed fields of that width. 11000 needs 15 bits
  // with its sign, so the first byte is 01111 and three zero bits, 0x78. In all, 5 + 4 x 15 = 65
  // bits take 9 bytes.
  const uint8_t expected[] = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00};
  ASSERT_EQ(out - buffer, 9);
  EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), buffer));
  const uint8_t* in = buffer;
  SRECT back;
  swfGetRect(&back, in);
  EXPECT_EQ(in, buffer + 9);
  EXPECT_EQ(back.xmax, 11000);
  EXPECT_EQ(back.ymax, 8000);
}

TEST(ExportWritersSwfBits, RectsAndMatricesRoundTrip) {
  // All four sides share the width of the one that needs most. The empty rectangle is just the
  // 5-bit width, one byte; a million needs 21 bits, so the last one takes 89 bits or 12 bytes,
  // well inside the buffer.
  const SRECT rects[] = {{0, 0, 0, 0}, {-20, 20, -1, 1}, {0, 72000, 0, 6400}, {-1000000, 5, 7, 1000000}};
  for (const SRECT& r : rects) {
    uint8_t buffer[32] = {};
    uint8_t* out = buffer;
    swfSetRect(out, r);
    const uint8_t* in = buffer;
    SRECT back;
    swfGetRect(&back, in);
    // The reader must stop exactly where the writer did, padding included, or whatever follows the
    // record would be read from the wrong byte.
    EXPECT_EQ(in, out);
    EXPECT_EQ(back.xmin, r.xmin);
    EXPECT_EQ(back.xmax, r.xmax);
    EXPECT_EQ(back.ymin, r.ymin);
    EXPECT_EQ(back.ymax, r.ymax);
  }
  // Scale and skew are 16.16 fixed point: 0x10000 is 1.0, 0x8000 is 0.5, and 20 << 16 makes one
  // bitmap pixel 20 twips, a screen pixel. The moves are plain twips.
  const MATRIX matrices[] = {
      {20 << 16, 0, 0, 20 << 16, 0, 0},    // a bitmap fill: scale only
      {0x10000, 0, 0, 0x10000, 200, -40},  // identity scale, moved
      {0x8000, 0x4000, -0x4000, 0x8000, 0, 0},
  };
  for (const MATRIX& m : matrices) {
    uint8_t buffer[40] = {};
    uint8_t* out = buffer;
    swfSetMatrix(out, m);
    const uint8_t* in = buffer;
    MATRIX back;
    swfGetMatrix(&back, in);
    EXPECT_EQ(in, out);
    EXPECT_EQ(back.scaleX, m.scaleX);
    EXPECT_EQ(back.scaleY, m.scaleY);
    EXPECT_EQ(back.rotateSkew0, m.rotateSkew0);
    EXPECT_EQ(back.rotateSkew1, m.rotateSkew1);
    EXPECT_EQ(back.translateX, m.translateX);
    EXPECT_EQ(back.translateY, m.translateY);
  }
}

// A matrix without scale reads as 1.0; a scale-only bitmap matrix is three bytes.
TEST(ExportWritersSwfBits, AbsentMatrixPartsReadAsDefaults) {
  const uint8_t noScaleNoRotate[] = {0x00, 0x00};  // flags 0, 0, translation bits 0
  const uint8_t* in = noScaleNoRotate;
  MATRIX m;
  // A stale value, to show that the reader sets the default itself and does not leave the field as
  // it found it.
  m.scaleX = 7;
  swfGetMatrix(&m, in);
  EXPECT_EQ(m.scaleX, 0x10000);
  EXPECT_EQ(m.scaleY, 0x10000);
  EXPECT_EQ(m.rotateSkew0, 0);
  // Two flags and a 5-bit width make 7 bits, so one byte is used and the second is left unread.
  EXPECT_EQ(in, noScaleNoRotate + 1);
}

TEST(ExportWritersSwfBits, CxformColourAndStringReaders) {
  // has add, has mult, 9 bits: mult r g b = 256 128 0, add r g b = -255 10 0 (no alpha).
  uint8_t buffer[16] = {};
  uint8_t* out = buffer;
  int used = 0;
  swfSetBits(1, out, used, 1);
  swfSetBits(1, out, used, 1);
  // The width written is 10, since 256 takes 9 bits and a sign. With the two flags and this 4-bit
  // width, the six values make 66 bits, or 9 bytes.
  swfSetBits(4, out, used, 10);
  for (int32_t v : {256, 128, 0, -255, 10, 0}) swfSetSBits(10, out, used, v);
  swfSetBitsEnd(out, used);
  const uint8_t* in = buffer;
  // Relies on a new CXFORM starting out neutral, because the alpha terms checked below are not in
  // the data.
  CXFORM c;
  swfGetCxform(&c, false, in);
  EXPECT_EQ(in, out);
  EXPECT_EQ(c.redMul, 256);
  EXPECT_EQ(c.greenMul, 128);
  EXPECT_EQ(c.blueMul, 0);
  EXPECT_EQ(c.redAdd, -255);
  EXPECT_EQ(c.greenAdd, 10);
  EXPECT_EQ(c.alphaMul, 256);  // no alpha terms: untouched defaults
  EXPECT_EQ(c.alphaAdd, 0);

  const uint8_t bytes[] = {0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0x40, 'p', 'a', 'n', 'o', 0, 0x99};
  in = bytes;
  // Without alpha three bytes are read and the colour is made opaque. With alpha the fourth byte,
  // 0x40, comes last in the data but goes to the top of the result.
  EXPECT_EQ(swfGetColor(in, false), 0xFF102030u);
  EXPECT_EQ(swfGetColor(in, true), 0x40102030u);
  // The pointer moves past the closing zero as well, so the next read starts at 0x99.
  EXPECT_STREQ(swfGetString(in), "pano");
  EXPECT_EQ(*in, 0x99);
}

}  // namespace
