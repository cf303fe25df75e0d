/*
 * Computes a first x or y derivative of an 8-bit image that may arrive in several bands of rows.
 * Setup builds both 1-D kernels and stores their codes in the filter state. Each source row is
 * then filtered horizontally into a ring row of that state, and each output row is combined from
 * the three rows in the window. The window lives on between calls, so the bands of an image must
 * come in order with the same state.
 */
#include "kernel/cm_sobel.h"

namespace murella {

namespace {

constexpr int kMaxAperture = 7;

// Which 3-tap kernel a 1-D kernel is, or 0.
int KernelCode(const int* k) {
    if (k[0] == 1 && k[1] == 2 && k[2] == 1) return kCmKernelSmooth;
    if (k[0] == -1 && k[1] == 0 && k[2] == 1) return kCmKernelDifference;
    return 0;
}

}  // namespace

int icmCalcKer(int order, int aperture, int* kernel) {
    if (!kernel) return kCmNullPointer;
    if (aperture < 1 || aperture > kMaxAperture || !(aperture & 1)) return kCmBadParameter;
    // An aperture of n has n - 1 convolution steps, so aperture 1 allows order 0 only and yields
    // the kernel (1).
    if (order < 0 || order > 2 || order > aperture - 1) return kCmBadParameter;
    kernel[0] = 1;
    int length = 1;
    for (int k = 0; k < aperture - 1; ++k) {
        // Convolve with (1, 1) for the smoothing factors, then with (-1, 1) `order` times.
        const int sign = k < aperture - 1 - order ? 1 : -1;
        kernel[length] = 0;
        // Runs from the top down so that kernel[i - 1] still holds the value of the previous step.
        // For aperture 3 and order 1 the kernel goes from (1) to (1, 1) to (-1, 0, 1).
        for (int i = length; i > 0; --i) kernel[i] = kernel[i] * sign + kernel[i - 1];
        kernel[0] *= sign;
        ++length;
    }
    return kCmOk;
}

int icmSobelInitAlloc(int width, int type, int aperture, int xOrder, int yOrder,
                      CmFilterState** state) {
    if (!state) return kCmNullPointer;
    *state = nullptr;
    if (width < 1) return kCmBadSize;
    int horizontal[kMaxAperture], vertical[kMaxAperture];
    int rc = icmCalcKer(xOrder, aperture, horizontal);
    if (rc == kCmOk) rc = icmCalcKer(yOrder, aperture, vertical);
    if (rc != kCmOk) return rc;
    if (type != kCmFilter8u || aperture != 3 || xOrder + yOrder != 1) return kCmUnsupported;
    // One order is 0 and the other 1 here, so the kernels are (1, 2, 1) and (-1, 0, 1) and both
    // get a code other than 0.
    const int kind = CmKernelKind(KernelCode(horizontal), KernelCode(vertical));
    return icmFilterInitAlloc(width, type, 1, {3, 3}, {1, 1}, kind, sizeof(int16_t), state);
}

void icmHorizSobel_3x3Kernel_C1R(const uint8_t* src, int16_t* dst, int width, int kernel) {
    // With edges repeated all three taps hit the same pixel: 1 + 2 + 1 = 4 or -1 + 1 = 0. The
    // general code would read src[1], past the row.
    if (width == 1) {
        dst[0] = static_cast<int16_t>(kernel == kCmKernelSmooth ? 4 * src[0] : 0);
        return;
    }
    const int last = width - 1;
    if (kernel == kCmKernelSmooth) {
        dst[0] = static_cast<int16_t>(3 * src[0] + src[1]);
        for (int x = 1; x < last; ++x)
            dst[x] = static_cast<int16_t>(src[x - 1] + 2 * src[x] + src[x + 1]);
        dst[last] = static_cast<int16_t>(src[last - 1] + 3 * src[last]);
    } else {
        dst[0] = static_cast<int16_t>(src[1] - src[0]);
        for (int x = 1; x < last; ++x) dst[x] = static_cast<int16_t>(src[x + 1] - src[x - 1]);
        dst[last] = static_cast<int16_t>(src[last] - src[last - 1]);
    }
}

void icmVertSobel_3x3Kernel_C1R(const int16_t* top, const int16_t* middle, const int16_t* bottom,
                                int16_t* dst, int width, int kernel) {
    if (kernel == kCmKernelSmooth) {
        for (int x = 0; x < width; ++x)
            dst[x] = static_cast<int16_t>(top[x] + 2 * middle[x] + bottom[x]);
    } else {
        for (int x = 0; x < width; ++x) dst[x] = static_cast<int16_t>(bottom[x] - top[x]);
    }
}

int icmSobel_8u16s_C1R(const uint8_t* src, int srcStep, int16_t* dst, int dstStep, CmSize roi,
                       CmFilterState* state, int bandFlag) {
    if (!src || !dst) return kCmNullPointer;
    if (!state) return kCmNoState;
    if (roi.width < 1 || roi.height < 1 || roi.width > state->maxWidth || srcStep < roi.width ||
        dstStep < roi.width * int(sizeof(int16_t)))
        return kCmBadSize;
    const int horizontal = CmHorizontalKernel(state->kernelKind);
    const int vertical = CmVerticalKernel(state->kernelKind);
    auto row = [state](int slot) { return reinterpret_cast<int16_t*>(icmRingRow(state, slot)); };
    auto* out = reinterpret_cast<uint8_t*>(dst);
    const auto emit = [&] {
        icmVertSobel_3x3Kernel_C1R(row(state->window[0]), row(state->window[1]),
                                   row(state->window[2]), reinterpret_cast<int16_t*>(out),
                                   roi.width, vertical);
        // The step is in bytes, which is why out is a byte pointer.
        out += dstStep;
    };
    if (bandFlag & kCmBandFirst) icmRingStart(state);
    for (int r = 0; r < roi.height; ++r) {
        const int slot = icmRingTake(state);
        icmHorizSobel_3x3Kernel_C1R(src + static_cast<int64_t>(r) * srcStep, row(slot), roi.width,
                                    horizontal);
        if (state->windowRows == 0) icmRingPush(state, slot);  // the first row repeated above
        icmRingPush(state, slot);
        // The first image row enters the window twice, so output begins with the second source
        // row, one row behind the input.
        if (state->windowRows == 3) emit();
    }
    // The last output row has no source row below it and is written only here. An image of a
    // single row passes through the window as three copies of itself.
    if (bandFlag & kCmBandLast) {
        icmRingPush(state, state->window[state->windowRows - 1]);  // the last row repeated below
        emit();
    }
    return kCmOk;
}

}  // namespace murella
