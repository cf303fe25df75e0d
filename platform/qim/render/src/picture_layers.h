// The visible layers of a picture as plain pixel views: the zoom drawing works on bare pixels
// and is tested on hand-made views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qim {
class Picture;
}

namespace qim::render {

struct PixelView {
  const uint8_t* pixels = nullptr;
  ptrdiff_t stride = 0;
  int32_t width = 0, height = 0;
  int32_t depth = 24;  // 24: B,G,R; 8: grey
};

struct LayerView {
  int32_t left = 0, top = 0;  // picture coordinates
  PixelView colour;
  PixelView mask;  // pixels null: no mask; covers the layer from its top-left
  int32_t opacity = 255;
};

struct PictureView {
  int32_t width = 0, height = 0;
  std::vector<LayerView> layers;  // bottom first, visible ones only
};

// False (view empty) for a null picture.
bool DescribePicture(const Picture* picture, PictureView& view);

}  // namespace qim::render
