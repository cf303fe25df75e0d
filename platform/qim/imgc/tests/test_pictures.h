// Pictures for the image-control tests. Kept in their own file: the picture headers and the
// element headers each bring an object base of their own.
#pragma once

#include <cstdint>

namespace qim {
class Picture;
}

namespace qim::test {

// A one-layer 24-bit picture whose pixel (x, y) is B = x % 256, G = y % 256, R = 100.
Picture* MakeGradientPicture(int32_t width, int32_t height);
// 0xRRGGBB of the composite at (x, y).
uint32_t PixelAt(const Picture* picture, int32_t x, int32_t y);
int32_t RefCount(const Picture* picture);
void Release(Picture* picture);

}  // namespace qim::test
