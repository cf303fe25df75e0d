// Small DIBs and pictures for the conversion tests.
#pragma once

#include <cstring>
#include <vector>

#include "app/shared/movable_memory.h"
#include "app/shell/pictures/dib.h"
#include "qim/picture/picture.h"

// A DIB of `bits` whose pixel (x, y) (y from the top) is (x, y, x + y) as B, G, R for 24 bits.
inline DIBHandle MakeDib(int32_t width, int32_t height, int32_t bits = 24, uint32_t imageSize = UINT32_MAX) {
  const int64_t stride = DibStride(width, bits);
  DIBHandle dib = MemAlloc(size_t(40 + stride * height));
  char* data = MemLock(dib);
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = uint16_t(bits);
  h.biSizeImage = imageSize == UINT32_MAX ? uint32_t(stride * height) : imageSize;
  std::memcpy(data, &h, 40);
  auto* pixels = reinterpret_cast<uint8_t*>(data) + 40;
  std::memset(pixels, 0xEE, size_t(stride * height));
  if (bits == 24) {
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = pixels + (height - 1 - y) * stride;
      for (int32_t x = 0; x < width; ++x) {
        row[3 * x] = uint8_t(x), row[3 * x + 1] = uint8_t(y), row[3 * x + 2] = uint8_t(x + y);
      }
    }
  }
  MemUnlock(dib);
  return dib;
}

// B, G, R of one composite pixel.
inline std::vector<uint8_t> PixelAt(const qim::Picture& picture, int32_t x, int32_t y) {
  std::vector<uint8_t> bgr(3);
  qim::QimPixelBuffer buffer;
  buffer.kind = qim::kPixelBufferDib;
  buffer.firstRow = bgr.data();
  buffer.rect = {x, y, x + 1, y + 1};
  buffer.rowStep = 3;
  picture.ReadPixels(buffer);
  return bgr;
}
