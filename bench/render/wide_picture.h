// The panorama-sized picture of the render benchmark.
#pragma once

#include <cstdint>

namespace qim {
class Picture;
}

namespace qim::bench {

// One 24-bit layer of width x height holding a smooth colour pattern.
Picture* MakeWidePicture(int32_t width, int32_t height);
void ReleasePicture(Picture* picture);

}  // namespace qim::bench
