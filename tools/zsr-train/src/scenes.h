// Training scenes drawn at high resolution: text in the installed fonts, anti-aliased lines,
// polygons, curves, circles, gradients, stripes and noise. The same index always gives the
// same picture on a machine with the same fonts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zsr_train {

// 8-bit grey, rows top-down, width bytes apart.
struct GreyImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t at(int y, int x) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

GreyImage RenderScene(int index, int size);

// Frees the drawing library's and the font library's caches (so leak checks see none); call
// once no scene is being drawn.
void ReleaseSceneFonts();

// Each output pixel is the rounded mean of a 2 x 2 block (odd edges are dropped).
GreyImage AreaDownscale2x(const GreyImage& image);

}  // namespace zsr_train
