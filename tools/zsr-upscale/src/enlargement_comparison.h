// The plug-in's enlargement measured against OpenCV's Lanczos (INTER_LANCZOS4) and the
// enlarger's own linear mode: a picture halved by averaging 2 x 2 blocks, enlarged again by
// each, and compared with the picture (PSNR over the blue, green and red bytes, and over the
// luma). The plug-in's frames are YUY2, whose chroma has half the columns of the luma: the
// linear mode gets its input's chroma at a quarter of the picture's columns; the enlarger's
// result takes its colour from the halved picture itself.
#pragma once

#include <vector>

#include "frame_enlarger.h"

namespace zsr_upscale {

enum Contender { kLanczos, kLinear, kZsr, kContenders };

struct Comparison {
    double psnr[kContenders] = {};      // blue, green and red
    double lumaPsnr[kContenders] = {};  // the luma of the plug-in's colour conversion
    // The fastest of the runs: Lanczos BGR in and out, the linear mode on the YUY2 frame, the
    // enlarger on the YUY2 frame with the colour step to BGR.
    double milliseconds[kContenders] = {};
};

// The picture's sides must be multiples of 4. Each contender runs `runs` times; Lanczos on one
// thread, as the enlarger runs. False, with the reason in error, when the enlarger refuses.
bool CompareEnlargements(const BgrPicture& original, const std::vector<uint8_t>& blob,
                         const _tag_ZSR_PARAM& param, int runs, Comparison& result,
                         std::string& error);

}  // namespace zsr_upscale
