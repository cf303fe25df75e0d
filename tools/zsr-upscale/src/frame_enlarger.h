// A picture enlarged twice the way the video plug-in enlarges its frames: BGR to YUY2, the
// enlarger with its trained tables, its luma given the picture's own colour at full resolution
// (zsr::ColourEnlargedLuma); or the plain bilinear doubling of the YUY2 frame, back to BGR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qim/codecs/image_file.h"
#include "superres/zsr.h"

namespace zsr_upscale {

// 24-bit blue, green, red, rows top-down and tight (width x 3 bytes apart).
struct BgrPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// A decoded picture (8-bit grey or 24-bit) as BGR, its sides cut down to a multiple of
// `multiple` (its last columns and rows dropped).
BgrPicture FromDecoded(const qim::codecs::DecodedImage& image, int multiple);

// A decoded picture (8-bit grey or 24-bit) as BGR, an odd side made even by repeating its last
// column or row, so that an enlargement cut back to twice the picture's size keeps every pixel.
BgrPicture EvenByRepeatingEdges(const qim::codecs::DecodedImage& image);

// The run parameters the plug-in passes (sharpening strength 0, pre-processing 0.5, method 1,
// 2x).
_tag_ZSR_PARAM PlugInParameters(int deblockLevel);

// Enlarges an even-sized picture (at least 2 x 2). linear: LinearUpConvertYUY2D; otherwise
// the enlarger with the parameter blob and run parameters (set up and released around the
// run). False, with the reason in error, when the enlarger refuses. enlargeMs, when given,
// receives the milliseconds of the enlargement: of the YUY2 frame and the colour step that
// makes the BGR result (trained), or of the YUY2 frame alone (linear).
bool EnlargeTwice(const BgrPicture& in, bool linear, const std::vector<uint8_t>& blob,
                  const _tag_ZSR_PARAM& param, BgrPicture& out, std::string& error,
                  double* enlargeMs = nullptr);

}  // namespace zsr_upscale
