/*
 * Reads and writes the packed fields of SWF data through a cursor passed by reference, which moves
 * past what was handled. Whole words are little-endian, while bit fields run from the highest bit
 * down and may cross bytes. Between bit calls the caller holds the state: the current byte and its
 * unread bits when reading, the bits already used at the cursor when writing. Each rectangle,
 * matrix or colour transform starts with fresh state, on a byte boundary. Nothing here checks the
 * buffer's end, so the caller must supply enough bytes or room.
 */
#include "app/edit/webexport/swf_bits.h"

#include <algorithm>

int swfGetU32NeededBits(uint32_t value) {
  int bits = 0;
  while (value) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

// The bits of the magnitude plus one for the sign: 5 and -5 both give 4. Zero gives 0, so a group
// of zeros can be stored in fields of no width.
int swfGetS32NeededBits(int32_t value) {
  if (value == 0) return 0;
  // Negating as unsigned avoids the signed overflow that the most negative value would cause.
  const uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  return swfGetU32NeededBits(magnitude) + 1;
}

uint8_t swfGetByte(const uint8_t*& p) {
  return *p++;
}

// The low byte comes first: 34 12 reads as 0x1234.
uint16_t swfGetWord(const uint8_t*& p) {
  const uint16_t value = uint16_t(p[0] | (p[1] << 8));
  p += 2;
  return value;
}

uint32_t swfGetDWord(const uint8_t*& p) {
  const uint32_t value = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  p += 4;
  return value;
}

uint32_t swfGetBits(int count, const uint8_t*& p, uint8_t& byte, int& bitsLeft) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    // A byte is fetched only when a bit of it is needed, so after a field that ends on a byte
    // boundary the cursor stands on the next unread byte.
    if (bitsLeft == 0) {
      byte = *p++;
      bitsLeft = 8;
    }
    --bitsLeft;
    value = (value << 1) | ((byte >> bitsLeft) & 1u);
  }
  return value;
}

int32_t swfGetSBits(int count, const uint8_t*& p, uint8_t& byte, int& bitsLeft) {
  uint32_t value = swfGetBits(count, p, byte, bitsLeft);
  // Copies the sign bit upwards: 1011 in 4 bits becomes -5. Widths 0 and 32 are left out because
  // they need no extension and the shifts would be undefined.
  if (count > 0 && count < 32 && (value >> (count - 1)) & 1u) value |= ~0u << count;
  return int32_t(value);
}

void swfGetRect(SRECT* rect, const uint8_t*& p) {
  uint8_t byte = 0;
  int left = 0;
  // Five bits give the width of all four fields. With 15 the record is 5 + 60 = 65 bits, so 9
  // bytes are consumed and the last 7 bits dropped.
  const int bits = int(swfGetBits(5, p, byte, left));
  rect->xmin = swfGetSBits(bits, p, byte, left);
  rect->xmax = swfGetSBits(bits, p, byte, left);
  rect->ymin = swfGetSBits(bits, p, byte, left);
  rect->ymax = swfGetSBits(bits, p, byte, left);
}

void swfGetMatrix(MATRIX* matrix, const uint8_t*& p) {
  uint8_t byte = 0;
  int left = 0;
  *matrix = MATRIX{};
  // Scale and rotation each have a flag bit and a width of their own; a group whose flag is 0
  // keeps the value from MATRIX{}. The translation has no flag and is always read.
  if (swfGetBits(1, p, byte, left)) {
    const int bits = int(swfGetBits(5, p, byte, left));
    matrix->scaleX = swfGetSBits(bits, p, byte, left);
    matrix->scaleY = swfGetSBits(bits, p, byte, left);
  }
  if (swfGetBits(1, p, byte, left)) {
    const int bits = int(swfGetBits(5, p, byte, left));
    matrix->rotateSkew0 = swfGetSBits(bits, p, byte, left);
    matrix->rotateSkew1 = swfGetSBits(bits, p, byte, left);
  }
  const int bits = int(swfGetBits(5, p, byte, left));
  matrix->translateX = swfGetSBits(bits, p, byte, left);
  matrix->translateY = swfGetSBits(bits, p, byte, left);
}

void swfGetCxform(CXFORM* cxform, bool withAlpha, const uint8_t*& p) {
  uint8_t byte = 0;
  int left = 0;
  *cxform = CXFORM{};
  // The add flag comes before the multiply flag, yet the multiply terms come first in the data.
  const bool hasAdd = swfGetBits(1, p, byte, left) != 0;
  const bool hasMul = swfGetBits(1, p, byte, left) != 0;
  const int bits = int(swfGetBits(4, p, byte, left));
  auto next = [&] { return int16_t(swfGetSBits(bits, p, byte, left)); };
  if (hasMul) {
    cxform->redMul = next();
    cxform->greenMul = next();
    cxform->blueMul = next();
    if (withAlpha) cxform->alphaMul = next();
  }
  if (hasAdd) {
    cxform->redAdd = next();
    cxform->greenAdd = next();
    cxform->blueAdd = next();
    if (withAlpha) cxform->alphaAdd = next();
  }
}

// Returns a pointer into the caller's buffer, valid only as long as that buffer, and moves past
// the terminating zero, which must be there.
const char* swfGetString(const uint8_t*& p) {
  const char* start = reinterpret_cast<const char*>(p);
  while (*p) ++p;
  ++p;
  return start;
}

// Packs the bytes as alpha, red, green, blue from the top: 12 34 56 without alpha gives
// 0xFF123456.
uint32_t swfGetColor(const uint8_t*& p, bool withAlpha) {
  const uint32_t red = swfGetByte(p), green = swfGetByte(p), blue = swfGetByte(p);
  const uint32_t alpha = withAlpha ? swfGetByte(p) : 255u;
  return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

void swfSetByte(uint8_t*& p, uint8_t value) {
  *p++ = value;
}

void swfSetWord(uint8_t*& p, uint16_t value) {
  *p++ = uint8_t(value);
  *p++ = uint8_t(value >> 8);
}

void swfSetDWord(uint8_t*& p, uint32_t value) {
  for (int i = 0; i < 4; ++i) *p++ = uint8_t(value >> (8 * i));
}

void swfSetBits(int count, uint8_t*& p, int& bitsUsed, uint32_t value) {
  for (int i = count - 1; i >= 0; --i) {
    // Clears each byte on entering it, because the bits are only ORed in; the buffer need not be
    // zeroed beforehand.
    if (bitsUsed == 0) *p = 0;
    if ((value >> i) & 1u) *p |= uint8_t(0x80u >> bitsUsed);
    if (++bitsUsed == 8) {
      ++p;
      bitsUsed = 0;
    }
  }
}

void swfSetSBits(int count, uint8_t*& p, int& bitsUsed, int32_t value) {
  // Width 32 is handled apart because shifting by 32 is undefined. For -5 in 4 bits the mask
  // leaves 1011.
  const uint32_t mask = count >= 32 ? ~0u : (1u << count) - 1u;
  swfSetBits(count, p, bitsUsed, uint32_t(value) & mask);
}

void swfSetBitsEnd(uint8_t*& p, int& bitsUsed) {
  // A record that ended exactly on a byte boundary has already moved the cursor, so no empty byte
  // is added.
  if (bitsUsed > 0) {
    ++p;
    bitsUsed = 0;
  }
}

void swfSetRect(uint8_t*& p, const SRECT& rect) {
  // The widest of the four sets the width for all, as swfGetRect expects.
  const int bits = std::max({swfGetS32NeededBits(rect.xmin), swfGetS32NeededBits(rect.xmax),
                             swfGetS32NeededBits(rect.ymin), swfGetS32NeededBits(rect.ymax)});
  int used = 0;
  swfSetBits(5, p, used, uint32_t(bits));
  swfSetSBits(bits, p, used, rect.xmin);
  swfSetSBits(bits, p, used, rect.xmax);
  swfSetSBits(bits, p, used, rect.ymin);
  swfSetSBits(bits, p, used, rect.ymax);
  swfSetBitsEnd(p, used);
}

namespace {

// Two signed fields of the width the larger needs, the width first in five bits.
void SetSignedPair(uint8_t*& p, int& used, int32_t first, int32_t second) {
  const int bits = std::max(swfGetS32NeededBits(first), swfGetS32NeededBits(second));
  swfSetBits(5, p, used, uint32_t(bits));
  swfSetSBits(bits, p, used, first);
  swfSetSBits(bits, p, used, second);
}

// A flag bit saying whether the pair is there, then the pair when either field is not zero.
void SetOptionalSignedPair(uint8_t*& p, int& used, int32_t first, int32_t second) {
  const bool present = first != 0 || second != 0;
  swfSetBits(1, p, used, present ? 1 : 0);
  if (present) SetSignedPair(p, used, first, second);
}

}  // namespace

// With both scales at 20 << 16, which need 22 bits, and the rest zero, this writes 1 + 5 + 44
// bits, a 0 flag and a translation width of 0: 56 bits, or 7 bytes.
void swfSetMatrix(uint8_t*& p, const MATRIX& matrix) {
  int used = 0;
  SetOptionalSignedPair(p, used, matrix.scaleX, matrix.scaleY);
  SetOptionalSignedPair(p, used, matrix.rotateSkew0, matrix.rotateSkew1);
  SetSignedPair(p, used, matrix.translateX, matrix.translateY);
  swfSetBitsEnd(p, used);
}
