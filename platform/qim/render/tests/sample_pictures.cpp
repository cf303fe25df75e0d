/*
 * Builds a small two-layer picture whose pixels follow from its size alone, and hands it back
 * holding one reference that the caller gives up through Release.
 */
#include "sample_pictures.h"

#include <algorithm>

#include "qim/picture/picture.h"

namespace qim::render::test {

Picture* MakeLayeredPicture(int32_t width, int32_t height) {
  Picture* picture = Picture::Create(width, height);
  Layer* base = Layer::Create({0, 0, width, height}, 24);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = base->Pixels() + y * base->Stride();
    for (int32_t x = 0; x < width; ++x) {
      // Dividing by height keeps the last row below 255: a height of 4 gives 0, 63, 127, 191.
      row[x * 3] = uint8_t(255 * y / height);  // blue grows downwards
      row[x * 3 + 1] = uint8_t(160);
      row[x * 3 + 2] = uint8_t(255 * x / width);  // red grows rightwards
    }
  }
  picture->InsertLayer(-1, base);
  const int32_t side = std::min(width, height) / 2;
  const int32_t left = (width - side) / 2, top = (height - side) / 2;
  Layer* square = Layer::Create({left, top, left + side, top + side}, 24);
  square->Fill(0x202020);
  Layer* mask = Layer::Create({0, 0, side, side}, 8);
  for (int32_t y = 0; y < side; ++y) {
    // The last column reaches exactly 255; the lower bound of 1 avoids dividing by zero when side
    // is 1.
    for (int32_t x = 0; x < side; ++x)
      mask->Pixels()[y * mask->Stride() + x] = uint8_t(255 * x / std::max(side - 1, 1));
  }
  square->SetMask(mask);
  square->SetOpacity(128);
  picture->InsertLayer(-1, square);
  return picture;
}

void Release(Picture* picture) {
  if (picture) picture->Release();
}

}  // namespace qim::render::test
