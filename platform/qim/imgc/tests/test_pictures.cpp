/*
 * Builds a picture whose pixel values encode their position and reads single pixels back through
 * the picture's own read call, so a test can compare a color with the coordinates it came from.
 */
#include "test_pictures.h"

#include <vector>

#include "qim/picture/picture.h"

namespace qim::test {

Picture* MakeGradientPicture(int32_t width, int32_t height) {
  Picture* picture = Picture::Create(width, height);
  Layer* layer = Layer::Create({0, 0, width, height});
  uint8_t* p = layer->Pixels();
  // p runs on from row to row without a reset, so rows must follow each other unpadded, three
  // bytes a pixel.
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x, p += 3) {
      p[0] = uint8_t(x % 256);
      p[1] = uint8_t(y % 256);
      p[2] = 100;
    }
  }
  picture->InsertLayer(-1, layer);
  return picture;
}

uint32_t PixelAt(const Picture* picture, int32_t x, int32_t y) {
  uint8_t bgr[3] = {};
  QimPixelBuffer buffer;
  buffer.kind = kPixelBufferBlockSet;
  buffer.firstRow = bgr;
  buffer.rect = {x, y, x + 1, y + 1};
  buffer.rowStep = 3;
  picture->ReadPixels(buffer);
  // Pixel (300, 2) of the gradient has B = 300 % 256 = 44, G = 2, R = 100, which packs to
  // 0x64022C.
  return (uint32_t(bgr[2]) << 16) | (uint32_t(bgr[1]) << 8) | bgr[0];
}

int32_t RefCount(const Picture* picture) { return picture->RetainCount(); }

void Release(Picture* picture) { picture->Release(); }

}  // namespace qim::test
