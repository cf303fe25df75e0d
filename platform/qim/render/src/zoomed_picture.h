// Drawing a picture's layers at a zoom into an RGBA surface: bilinear filtering up to twice
// the size, the nearest pixel beyond, masks and opacity honoured.
#pragma once

#include <cstdint>

#include "picture_layers.h"
#include "qim/draw/surface.h"
#include "qim/geometry.h"

namespace qim::render {

struct ZoomedPlacement {
  // Window position of picture pixel (0, 0) at the zoom (it may lie far outside the window).
  int64_t originX = 0, originY = 0;
  int32_t numerator = 1, denominator = 1;
};

// Draws into `clip` (window coordinates, inside the surface). With `canvasWhite` the picture's
// canvas is white under its layers; otherwise only the layers are drawn. `table` maps every
// colour channel (brightness and contrast previews).
void DrawZoomedPicture(const draw::Surface& surface, const Rect& clip, const PictureView& picture,
                       const ZoomedPlacement& placement, bool canvasWhite, const uint8_t table[256]);

}  // namespace qim::render
