// Pictures as 32-bit images for drawing into a view: bytes alpha, red, green, blue per pixel,
// rows top-down, tightly packed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qim {
class Picture;
}

namespace sprocka {

struct CGImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> argb;
};

// Opaque (alpha 255); null when the picture's pixels cannot be read.
std::unique_ptr<CGImage> Mac_ConvertQimPict2CGImage(const qim::Picture* picture);
// Each pixel's alpha is the first byte (blue) of the mask picture's pixel; the mask must be
// the picture's size.
std::unique_ptr<CGImage> Mac_ConvertQimPict2CGImageWithMask(const qim::Picture* picture, const qim::Picture* mask);

}  // namespace sprocka
