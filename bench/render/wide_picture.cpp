/*
 * Makes and releases the large patterned picture for the repaint benchmark; its colours come from
 * pixel coordinates alone, so no image file is needed.
 */
#include "wide_picture.h"

#include "qim/picture/picture.h"

namespace qim::bench {

Picture* MakeWidePicture(int32_t width, int32_t height) {
  Picture* picture = Picture::Create(width, height);
  Layer* layer = Layer::Create({0, 0, width, height}, 24);
  if (!picture || !layer) return picture;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = layer->Pixels() + ptrdiff_t(y) * layer->Stride();
    for (int32_t x = 0; x < width; ++x) {
      // The cast keeps the low eight bits, so this channel repeats every 4096 columns.
      row[3 * x] = uint8_t(x >> 4);
      row[3 * x + 1] = uint8_t(y >> 2);
      row[3 * x + 2] = uint8_t((x + y) >> 3);
    }
  }
  picture->InsertLayer(-1, layer);
  return picture;
}

void ReleasePicture(Picture* picture) {
  if (picture) picture->Release();
}

}  // namespace qim::bench
