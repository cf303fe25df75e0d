// Picture, DIB and size helpers of the video plug-in (static operations only).
//
// DIBs are packed in movable handles: a 40-byte header (planes 1, 24 bits, no compression,
// image size = row bytes x height), no colour table, bottom-up rows of
// ((width x 24 + 31) / 32) x 4 bytes. Every helper that reads a DIB first checks the header
// and that the block holds all its rows; one that fails is refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mac/movable_handle.h"

namespace qim {
class Layer;
class Picture;
}  // namespace qim

namespace sprocka {

using DIBHandle = platform::mac::Handle;

class CSprockaGF {
 public:
  // The DIB's width and height; 0 (outputs untouched) for a refused DIB.
  static int GetDibSize(DIBHandle dib, int* width, int* height);
  // 1 when no byte of the rows (padding included) exceeds the threshold; a refused DIB is
  // not a frame and gives 0.
  static int IsDibBlack(DIBHandle dib, int threshold);

  // Width x height pixels of B,G,R rows of the DIB's row bytes, in the same order, into the
  // handle (made when null; an existing one must be large enough). 0 on failure.
  static int Convert24BitDataDataToDIB(int width, int height, const uint8_t* pixels, DIBHandle* handle);
  // The picture's composite as a DIB with 72 in both resolution fields.
  static DIBHandle Pict2DIB(const qim::Picture* picture);
  // A 32-bit picture (alpha, red, green, blue; rows top-down) as a DIB with 2834 pixels per
  // metre; null for bad sizes or when memory is missing.
  static DIBHandle GWorldToDib(const uint8_t* argb, int width, int height, ptrdiff_t rowBytes);
  static qim::Layer* Dib2Layer(const uint8_t* block, size_t blockSize);
  static qim::Layer* Dib2Layer(DIBHandle dib);
  static qim::Picture* Dib2Pict(DIBHandle dib);
  static qim::Picture* Layer2Pic(qim::Layer* layer);

  // BT.601 in 14-bit fixed point; the width must be even.
  static void BGRToYUY2(const uint8_t* bgr, int width, int height, uint8_t* yuy2);
  static void YUY2ToBGR(const uint8_t* yuy2, int width, int height, uint8_t* bgr);

  // Any input <= 0 gives 0 x 0; otherwise the size fitted into the box, each side at least 1.
  static void GetFitInSize(int boxWidth, int boxHeight, int width, int height, int* outWidth, int* outHeight);
  static void TLFitIn(int* width, int* height, int maxWidth, int maxHeight);

  static int IsFileExist(const char* path);
  // `list`: NUL-terminated strings ending with an empty one.
  static int IsSupportOpenFile(const char* extension, const char* list);
};

}  // namespace sprocka
