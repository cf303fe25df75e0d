// Images for the kernel and flow tests: kernel images owned by the test, and grey views cut
// from a real photo of the shared test data at known (also fractional) positions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kernel/cm_headers.h"

namespace murella::testing {

struct ImageRelease {
    void operator()(_tagIPLIMAGE* image) const { cmReleaseImage(&image); }
};
using Image = std::unique_ptr<_tagIPLIMAGE, ImageRelease>;

struct MatRelease {
    void operator()(CmMat* m) const { cmReleaseMat(&m); }
};
using Mat = std::unique_ptr<CmMat, MatRelease>;

// An 8-bit one-channel image whose pixel (x, y) is value(x, y).
Image MakeGrey(CmSize size, const std::function<int(int x, int y)>& value);

inline uint8_t& At(_tagIPLIMAGE* image, int x, int y) {
    return image->imageData[int64_t{y} * image->widthStep + x];
}
inline uint8_t At(const _tagIPLIMAGE* image, int x, int y) {
    return image->imageData[int64_t{y} * image->widthStep + x];
}

// A view of the photo slope/image01.jpg (2048 x 1536, textured in rows 700 to 1240) in
// grey, (306 R + 601 G + 117 B + 512) >> 10: pixel (x, y) shows the photo at
// (left + x, top + y), bilinear and rounded to 8 bits. Content shifted by (dx, dy) is the view at
// (left - dx, top - dy). Null when the photo cannot be read.
Image PhotoView(double left, double top, CmSize size);

// The photo slope/image01.jpg as decoded: top-down rows of blue, green, red; turned a
// quarter clockwise when asked (1536 x 2048). Empty when the photo cannot be read.
struct BgrPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};
const BgrPicture& SlopePhoto(bool turned = false);

}  // namespace murella::testing
