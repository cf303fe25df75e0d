// CFinestColorCorrection: corrects a warped image in place against the canvas
// it is about to be blended into, over the pixels valid in both masks.
#pragma once

#include <cstdint>

#include "tessaro/tessaro.h"

class CImage;
class CMask;

class CFinestColorCorrection {
public:
    // Set 0: the reference, set 1: the image to correct; channel 0 counts
    // pixel byte 2 (red), channel 1 byte 1, channel 2 byte 0 (blue).
    uint32_t m_aulHist[2][3][256] = {};
    // Filled by the renderer before Run; none is owned. Both images 24-bit and locked.
    CImage* m_pImage = nullptr;
    CMask* m_pMask = nullptr;
    CImage* m_pRefImage = nullptr;
    CMask* m_pRefMask = nullptr;

    // All three rectangles in canvas coordinates; a placement's left and top
    // are where that image's pixel (0, 0) lies. Always 0.
    long Run(const tagRECT& overlap, const tagRECT& refPlacement, const tagRECT& imagePlacement);
    void ComputeHistogram(const tagRECT& overlap, const tagRECT& refPlacement,
                          const tagRECT& imagePlacement);

    // Pixels with a mean channel value at or above this are left out as nearly white.
    static constexpr int kWhiteLimit = 251;
};
