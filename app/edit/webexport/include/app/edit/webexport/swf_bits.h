// Byte and bit records of the SWF file format: little-endian integers, bit fields written
// and read most significant bit first, and the RECT, MATRIX, CXFORM, colour and string
// records built from them. Every routine works on a byte pointer that it moves on; the
// readers trust the caller that the record lies within the buffer.
#pragma once

#include <cstdint>

// In memory: x minimum, x maximum, y minimum, y maximum.
struct SRECT {
  int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

// Scales and skews in 16.16 fixed point, translations in twips.
struct MATRIX {
  int32_t scaleX = 0x10000, rotateSkew0 = 0, rotateSkew1 = 0, scaleY = 0x10000;
  int32_t translateX = 0, translateY = 0;
};

// Multiply terms in 8.8 fixed point (256 = 1.0), add terms as values.
struct CXFORM {
  int16_t alphaMul = 256, alphaAdd = 0, redMul = 256, redAdd = 0;
  int16_t greenMul = 256, greenAdd = 0, blueMul = 256, blueAdd = 0;
};

// Bits of a signed value: 0 for 0, else the highest set bit of its magnitude plus a sign bit.
int swfGetS32NeededBits(int32_t value);
// The position of the highest set bit; 0 for 0.
int swfGetU32NeededBits(uint32_t value);

// --- readers. Bit state: the byte being read and how many of its bits are still unread.
uint8_t swfGetByte(const uint8_t*& p);
uint16_t swfGetWord(const uint8_t*& p);
uint32_t swfGetDWord(const uint8_t*& p);
uint32_t swfGetBits(int count, const uint8_t*& p, uint8_t& byte, int& bitsLeft);
int32_t swfGetSBits(int count, const uint8_t*& p, uint8_t& byte, int& bitsLeft);
// Each starts at a byte and leaves the pointer at the byte after the record.
void swfGetRect(SRECT* rect, const uint8_t*& p);
void swfGetMatrix(MATRIX* matrix, const uint8_t*& p);
void swfGetCxform(CXFORM* cxform, bool withAlpha, const uint8_t*& p);
// The string's start; the pointer moves past its terminator.
const char* swfGetString(const uint8_t*& p);
// 0xAARRGGBB; alpha 255 when the record has none.
uint32_t swfGetColor(const uint8_t*& p, bool withAlpha);

// --- writers. Bit state: the byte being written and how many of its bits are used (0..7);
// a byte is cleared when its first bit is written.
void swfSetByte(uint8_t*& p, uint8_t value);
void swfSetWord(uint8_t*& p, uint16_t value);
void swfSetDWord(uint8_t*& p, uint32_t value);
// The low `count` bits of the value; nothing for count 0.
void swfSetBits(int count, uint8_t*& p, int& bitsUsed, uint32_t value);
void swfSetSBits(int count, uint8_t*& p, int& bitsUsed, int32_t value);
// Ends a bit record: a partly used byte is finished.
void swfSetBitsEnd(uint8_t*& p, int& bitsUsed);
// With the smallest bit count that holds every field; closed.
void swfSetRect(uint8_t*& p, const SRECT& rect);
void swfSetMatrix(uint8_t*& p, const MATRIX& matrix);
