// The record through which pixels pass into and out of layers and pictures.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qim {

// Left, top, right, bottom; right and bottom excluded. Signed 32-bit: panoramas exceed 32767.
struct QimRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  QimRect Offset(int32_t dx, int32_t dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  QimRect Intersect(const QimRect& o) const;
  bool operator==(const QimRect&) const = default;
};

inline constexpr int32_t kPixelBufferDib = 1;       // DIB conversions and colour write-back
inline constexpr int32_t kPixelBufferBlockSet = 2;  // the 24-bit block setter

// Cleared before use. Both kinds move 24-bit pixels as B,G,R (8-bit for masks). A bottom-up
// DIB passes the address of its last stored row (the top image row) and a negative step.
//
// 64-bit layout (the original's address word is pointer-sized here):
//   0 kind (int32), 4 padding, 8 firstRow (pointer), 16 rect (4 x int32),
//   32 bitsPerPixel (int32), 36 rowStep (int32, signed bytes), 40 reserved (3 x int32), 52 padding;
//   56 bytes in all.
struct QimPixelBuffer {
  int32_t kind = 0;
  uint8_t* firstRow = nullptr;
  QimRect rect;  // inside the layer (layer coordinates) or picture (picture coordinates)
  int32_t bitsPerPixel = 24;
  int32_t rowStep = 0;
  int32_t reserved[3] = {0, 0, 0};
};

static_assert(offsetof(QimPixelBuffer, firstRow) == 8 && offsetof(QimPixelBuffer, rect) == 16 &&
              offsetof(QimPixelBuffer, bitsPerPixel) == 32 && offsetof(QimPixelBuffer, rowStep) == 36 &&
              sizeof(QimPixelBuffer) == 56);

}  // namespace qim
