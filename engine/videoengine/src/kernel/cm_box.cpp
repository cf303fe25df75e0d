/*
 * Sums each pixel's 3 x 3 neighbourhood per channel, at a cost per row that does not depend on the
 * window height. A source row is summed sideways into a ring slot, the slot is pushed into the
 * vertical window, and the running total gains it and loses the row that drops out. Window and
 * total live in the state between calls, so the bands of an image must come top to bottom through
 * one state.
 */
#include "kernel/cm_box.h"

namespace murella {

namespace {

constexpr int kChannels = 3;

}  // namespace

int icmBlurInitAlloc(int width, int type, int channels, CmSize size, CmFilterState** state) {
    if (!state) return kCmNullPointer;
    *state = nullptr;
    if (width < 1) return kCmBadSize;
    if (type != kCmFilter32s || channels != kChannels || size.width != 3 || size.height != 3)
        return kCmUnsupported;
    return icmFilterInitAlloc(width, type, channels, size, {1, 1},
                              CmKernelKind(kCmKernelBox, kCmKernelBox), sizeof(int32_t), state);
}

void icmHorizBlur_3x3Kernel_C3R(const int32_t* src, int32_t* dst, int width) {
    const int n = width * kChannels;
    // Both neighbours of a lone pixel are the pixel itself; the general path would read src[3] to
    // src[5], past the row.
    if (width == 1) {
        for (int i = 0; i < kChannels; ++i) dst[i] = 3 * src[i];
        return;
    }
    // The missing left neighbour is the edge pixel again, hence its weight of 2. With width 2 the
    // middle loop runs zero times and the two edge loops cover the row.
    for (int i = 0; i < kChannels; ++i) dst[i] = 2 * src[i] + src[i + kChannels];
    for (int i = kChannels; i < n - kChannels; ++i)
        dst[i] = src[i - kChannels] + src[i] + src[i + kChannels];
    for (int i = n - kChannels; i < n; ++i) dst[i] = src[i - kChannels] + 2 * src[i];
}

void icmVertBlur_3x3Kernel_C3R(const int32_t* entering, const int32_t* leaving, int32_t* total,
                               int32_t* dst, int n) {
    // No row leaves until the window has held three, so the first pushes only add.
    if (leaving) {
        for (int i = 0; i < n; ++i) dst[i] = total[i] += entering[i] - leaving[i];
    } else {
        for (int i = 0; i < n; ++i) dst[i] = total[i] += entering[i];
    }
}

int icmBlur_32s_CnR(const int32_t* src, int srcStep, int32_t* dst, int dstStep, CmSize roi,
                    CmFilterState* state, int bandFlag) {
    if (!src || !dst) return kCmNullPointer;
    if (!state) return kCmNoState;
    const int rowBytes = roi.width * kChannels * int(sizeof(int32_t));
    if (roi.width < 1 || roi.height < 1 || roi.width > state->maxWidth || srcStep < rowBytes ||
        dstStep < rowBytes)
        return kCmBadSize;
    const int n = roi.width * kChannels;
    auto row = [state](int slot) { return reinterpret_cast<int32_t*>(icmRingRow(state, slot)); };
    auto* total = reinterpret_cast<int32_t*>(icmTotalRow(state));
    auto* out = reinterpret_cast<uint8_t*>(dst);
    // Pushes a row into the window and keeps the total over it; a full window is one output row.
    const auto push = [&](int slot) {
        const int leaving = icmRingPush(state, slot);
        // Until three rows are in, the result goes back onto the total itself, which changes
        // nothing, and the output pointer stays put.
        int32_t* target = state->windowRows == 3 ? reinterpret_cast<int32_t*>(out) : total;
        icmVertBlur_3x3Kernel_C3R(row(slot), leaving >= 0 ? row(leaving) : nullptr, total, target,
                                  n);
        if (state->windowRows == 3) out += dstStep;
    };
    if (bandFlag & kCmBandFirst) icmRingStart(state);
    for (int r = 0; r < roi.height; ++r) {
        const int slot = icmRingTake(state);
        icmHorizBlur_3x3Kernel_C3R(
            reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(src) +
                                             int64_t{r} * srcStep),
            row(slot), roi.width);
        if (state->windowRows == 0) {
            // The first row repeated above: the total starts at twice it.
            for (int i = 0; i < n; ++i) total[i] = 0;
            // This extra push stands for the row above the image. For rows a, b the total goes a,
            // 2a, then 2a + b, which is output row 0.
            push(slot);
        }
        push(slot);
    }
    // Pushes the bottom slot again as the row below the image, giving the last output row; a
    // one-row image yields 3a here.
    if (bandFlag & kCmBandLast) push(state->window[state->windowRows - 1]);
    return kCmOk;
}

}  // namespace murella
