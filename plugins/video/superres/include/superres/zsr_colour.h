// The colour of an enlarged packed frame taken from the frame's full-resolution picture: the
// packed form keeps one chroma pair for two pixels, on the way in and on the way out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zsr {

// A pixel's luma as the plug-in's conversion to packed frames makes it (BT.601 weights of
// 16384, rounded).
inline int FrameLuma(int blue, int green, int red) {
    return (1868 * blue + 9617 * green + 4899 * red + 8192) >> 14;
}

// Writes the 2 width x 2 height blue-green-red picture of an enlarged packed frame: every
// output pixel is the enlarged luma plus, for each of blue, green and red, the source pixels'
// difference from their FrameLuma, enlarged with the luma's centred fixed interpolation. The
// output's luma is then the enlarger's, and its colour is the source's at full resolution.
// bgr: width x height pixels of 3 bytes; enlarged: the run's packed output (its luma bytes
// read); rows of each picture are their pitch apart, in the same order.
void ColourEnlargedLuma(const uint8_t* bgr, ptrdiff_t bgrPitch, int width, int height,
                        const uint8_t* enlarged, ptrdiff_t enlargedPitch, uint8_t* out,
                        ptrdiff_t outPitch);

}  // namespace zsr
