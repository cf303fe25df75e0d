// Pictures for the renderer tests.
#pragma once

#include <cstdint>

namespace qim {
class Picture;
}

namespace qim::render::test {

// A picture of `width` x `height`: a colour gradient on the bottom layer, and over it a grey
// square layer in the middle whose mask fades from transparent (left) to opaque (right),
// drawn at half opacity.
Picture* MakeLayeredPicture(int32_t width, int32_t height);
void Release(Picture* picture);

}  // namespace qim::render::test
