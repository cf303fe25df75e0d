/*
 * Halves an 8-bit one-channel image with a 5-tap Gaussian in two passes. The even part of the
 * image goes through a ring of five filtered rows in the caller's buffer, from which the
 * destination rows are summed. For an odd width or height the last two destination columns or rows
 * are then computed again from the whole source, so that step has to run second.
 */
#include "kernel/cm_pyramid.h"

#include <algorithm>

namespace murella {

namespace {

constexpr int kTaps[5] = {1, 4, 6, 4, 1};

// Reflects an index into [0, n) without repeating the edge; a single pixel reflects onto itself.
int Reflect(int i, int n) {
    // Without this exit the loop would not end for n = 1, as -1 becomes 1 and 1 becomes -1 again.
    // For n = 2 the index -2 goes to 2 and then to 0.
    if (n == 1) return 0;
    while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (n - 1) - i;
    return i;
}

// Horizontal pass of one source row of even width: one 5-tap sum per destination column. The
// sums (at most 16 x 255) and the 5 x 5 sums with the rounding (at most 65408) fit 16 bits, so
// both passes run in 16-bit lanes.
void ReduceRow(const uint8_t* s, int width, uint16_t* out) {
    const int half = width / 2;
    // On two pixels the taps fall on 0, 1, 0, 1, 0, giving 1 + 6 + 1 = 8 and 4 + 4 = 8. The edge
    // formulas below need four pixels or more.
    if (half == 1) {
        out[0] = 8 * (s[0] + s[1]);
        return;
    }
    out[0] = uint16_t(6 * s[0] + 8 * s[1] + 2 * s[2]);
    for (int x = 1; x < half - 1; ++x) {
        const uint8_t* c = s + 2 * x;
        out[x] = uint16_t(c[-2] + 4 * (c[-1] + c[1]) + 6 * c[0] + c[2]);
    }
    // The last tap has index width, which reflects onto the centre, so the centre weighs 6 + 1 =
    // 7.
    const uint8_t* c = s + width - 2;
    out[half - 1] = uint16_t(c[-2] + 4 * (c[-1] + c[1]) + 7 * c[0]);
}

// The definition at one destination pixel.
uint8_t ReducedPixel(const uint8_t* src, int srcStep, CmSize roi, int x, int y) {
    int sum = 0;
    for (int j = 0; j < 5; ++j) {
        const uint8_t* row =
            src + static_cast<int64_t>(Reflect(2 * y + j - 2, roi.height)) * srcStep;
        int rowSum = 0;
        for (int i = 0; i < 5; ++i) rowSum += kTaps[i] * row[Reflect(2 * x + i - 2, roi.width)];
        sum += kTaps[j] * rowSum;
    }
    return static_cast<uint8_t>((sum + 128) >> 8);
}

bool ValidSteps(int srcStep, int dstStep, CmSize roi) {
    return srcStep >= roi.width && dstStep >= (roi.width + 1) / 2;
}

}  // namespace

int icmPyrDownGetBufSize_Gauss5x5_C1R(int width, int height, int type, int* size) {
    if (!size) return kCmNullPointer;
    if (width < 1 || height < 1) return kCmBadSize;
    int elementBytes;
    switch (type) {
        case kCm8U:
        case kCm32F:
            elementBytes = 8;
            break;
        case kCm64F:
            elementBytes = 16;
            break;
        default:
            return kCmUnsupported;
    }
    // 640 x 480 in 8 bits gives 640 * 8 * 6 = 30720. The 64-bit product lets a result above
    // INT32_MAX be refused with *size untouched.
    const int64_t bytes = int64_t{std::max(width, height)} * elementBytes * 6;
    if (bytes > INT32_MAX) return kCmBadSize;
    *size = static_cast<int>(bytes);
    return kCmOk;
}

int icmPyrDownG5x5_8u_C1R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, CmSize roi,
                          uint8_t* buffer) {
    if (!src || !dst || !buffer) return kCmNullPointer;
    if (roi.width < 2 || roi.height < 2 || (roi.width | roi.height) & 1) return kCmBadSize;
    if (!ValidSteps(srcStep, dstStep, roi)) return kCmBadSize;
    const int dw = roi.width / 2, dh = roi.height / 2;
    uint16_t* ring[5];
    for (int k = 0; k < 5; ++k) ring[k] = reinterpret_cast<uint16_t*>(buffer) + k * dw;
    int rowsDone = 0;
    for (int y = 0; y < dh; ++y) {
        // One output row needs at most the five consecutive rows 2y - 2 to 2y + 2, so r % 5 gives
        // each its own slot. Below the last row Reflect leads back to row 2y, which is still in
        // the ring.
        const int lastNeeded = std::min(2 * y + 2, roi.height - 1);
        for (; rowsDone <= lastNeeded; ++rowsDone)
            ReduceRow(src + static_cast<int64_t>(rowsDone) * srcStep, roi.width,
                      ring[rowsDone % 5]);
        const uint16_t* r0 = ring[Reflect(2 * y - 2, roi.height) % 5];
        const uint16_t* r1 = ring[Reflect(2 * y - 1, roi.height) % 5];
        const uint16_t* r2 = ring[(2 * y) % 5];
        const uint16_t* r3 = ring[Reflect(2 * y + 1, roi.height) % 5];
        const uint16_t* r4 = ring[Reflect(2 * y + 2, roi.height) % 5];
        uint8_t* out = dst + static_cast<int64_t>(y) * dstStep;
        for (int x = 0; x < dw; ++x) {
            const auto sum = uint16_t(r0[x] + 4 * (r1[x] + r3[x]) + 6 * r2[x] + r4[x] + 128);
            out[x] = static_cast<uint8_t>(sum >> 8);
        }
    }
    return kCmOk;
}

int icmPyrDownBorder_8u_C1R(const uint8_t* src, int srcStep, CmSize roi, uint8_t* dst,
                            int dstStep) {
    if (!src || !dst) return kCmNullPointer;
    if (roi.width < 1 || roi.height < 1 || !ValidSteps(srcStep, dstStep, roi)) return kCmBadSize;
    const int dw = (roi.width + 1) / 2, dh = (roi.height + 1) / 2;
    // For width 5 the even part covers 4 pixels and writes columns 0 and 1. Column 1 used a
    // reflected pixel where source column 4 exists, and column 2 was not written, hence two
    // columns.
    if (roi.width & 1) {
        for (int y = 0; y < dh; ++y) {
            uint8_t* out = dst + static_cast<int64_t>(y) * dstStep;
            for (int x = std::max(dw - 2, 0); x < dw; ++x)
                out[x] = ReducedPixel(src, srcStep, roi, x, y);
        }
    }
    if (roi.height & 1) {
        for (int y = std::max(dh - 2, 0); y < dh; ++y) {
            uint8_t* out = dst + static_cast<int64_t>(y) * dstStep;
            for (int x = 0; x < dw; ++x) out[x] = ReducedPixel(src, srcStep, roi, x, y);
        }
    }
    return kCmOk;
}

int icmPyrDown_Gauss5x5_8u_C1R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep,
                               CmSize roi, uint8_t* buffer) {
    if (!src || !dst || !buffer) return kCmNullPointer;
    if (roi.width < 1 || roi.height < 1 || !ValidSteps(srcStep, dstStep, roi)) return kCmBadSize;
    const CmSize even = {roi.width & ~1, roi.height & ~1};
    // A width or height of 1 leaves no even part, and the border step then fills the whole
    // destination.
    if (even.width > 0 && even.height > 0) {
        const int rc = icmPyrDownG5x5_8u_C1R(src, srcStep, dst, dstStep, even, buffer);
        if (rc != kCmOk) return rc;
    }
    return icmPyrDownBorder_8u_C1R(src, srcStep, roi, dst, dstStep);
}

}  // namespace murella
