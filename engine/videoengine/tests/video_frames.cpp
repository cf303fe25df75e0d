#include "video_frames.h"

#include <algorithm>
#include <cstring>

#include "platform/mac/movable_handle.h"

namespace murella::testing {

namespace {

// A DIB row's bytes: three a pixel, padded to four.
size_t RowBytes(int width) {
    return (size_t(width) * 3 + 3) & ~size_t{3};
}

DIBHandle NewDib(int width, int height) {
    const size_t step = RowBytes(width);
    DIBHandle h = platform::mac::NewHandle(40 + step * size_t(height));
    if (!h) return nullptr;
    // The header only: the callers write every row (the suite cuts thousands of frames).
    uint8_t* p = reinterpret_cast<uint8_t*>(*h);
    std::memset(p, 0, 40);
    const auto put32 = [p](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[at + i] = uint8_t(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, uint32_t(width));
    put32(8, uint32_t(height));
    p[12] = 1;   // planes
    p[14] = 24;  // bits per pixel
    put32(20, uint32_t(step * size_t(height)));
    return h;
}

}  // namespace

DIBHandle CutFrame(const BgrPicture& picture, int left, int top, int width, int height, int scale) {
    DIBHandle h = NewDib(width, height);
    if (!h) return nullptr;
    const size_t step = RowBytes(width);
    uint8_t* rows = reinterpret_cast<uint8_t*>(*h) + 40;
    // Whole rows where the region lies inside the picture unscaled: the suite cuts thousands
    // of frames, and a call per pixel was most of its time under the sanitizers.
    const bool inside = scale == 1 && left >= 0 && left + width <= picture.width;
    for (int y = 0; y < height; ++y) {
        // Bottom-up: DIB row 0 is the region's last row.
        const int sy = std::min((top + y) / scale, picture.height - 1);
        const uint8_t* row = &picture.pixels[size_t(sy) * picture.width * 3];
        uint8_t* out = rows + size_t(height - 1 - y) * step;
        std::memset(out + size_t(width) * 3, 0, step - size_t(width) * 3);
        if (inside) {
            std::memcpy(out, row + size_t(left) * 3, size_t(width) * 3);
            continue;
        }
        for (int x = 0; x < width; ++x, out += 3) {
            const uint8_t* in = row + size_t(std::min((left + x) / scale, picture.width - 1)) * 3;
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    return h;
}

DIBHandle BlackFrame(int width, int height) {
    DIBHandle h = NewDib(width, height);
    if (!h) return nullptr;
    std::memset(reinterpret_cast<uint8_t*>(*h) + 40, 0, RowBytes(width) * size_t(height));
    return h;
}

void FrameRelease::operator()(char** h) const {
    platform::mac::DisposeHandle(h);
}

}  // namespace murella::testing
