// Packed DIBs: a 40-byte header in host byte order, then (for 24 bits) bottom-up B,G,R rows
// padded to 4 bytes, in a movable block. Files hold the header little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

using DIBHandle = char**;

struct BITMAPINFOHEADER {
  uint32_t biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // positive: bottom-up
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// ((width x bits + 31) / 32) x 4: the row step of every DIB.
int64_t DibStride(int64_t width, int32_t bits);

// Size 40, width, height, planes 1 and, by the requested bits: below 2 one bit (2 colours),
// 2 to 4 four bits (16), 5 to 8 eight bits (256), above 8 24 bits (no colour table); image
// size = stride x height. Other fields are left as they are.
void InitBitmapInfoHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int32_t bits);

// The DIB's header; all zero for a null handle or a block too short to hold one.
BITMAPINFOHEADER DibHeader(DIBHandle dib);

// Whether the DIB is taller than wide.
bool IsPortrait(DIBHandle dib);

// Reverses `count` bytes in place.
void PCToMac(void* bytes, size_t count);

// Writes the DIB as a BMP file. 1 on success; 0 for a null handle, a block that does not hold
// what its header describes, a file that cannot be made or a failed write, and then no file
// is left behind.
int32_t SaveDIBToFile(const char* utf8Path, DIBHandle dib);
