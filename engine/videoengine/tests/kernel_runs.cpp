/*
 * Feeds whole images through the stateful 3-row filters band by band, and through the 5 x 5
 * reduction in one call, and returns tightly packed vectors that tests can compare directly.
 * RunBands tracks the input and output rows and picks the band flags, while a callback hands each
 * band to the kernel. One filter state serves all bands of a run, so they must go from top to
 * bottom. A kernel error turns into an empty vector.
 */
#include "kernel_runs.h"

#include <gtest/gtest.h>

#include "kernel/cm_box.h"
#include "kernel/cm_memory.h"
#include "kernel/cm_pyramid.h"
#include "kernel/cm_sobel.h"

namespace murella::testing {

namespace {

// Output rows of a band (see cm_filter_state.h).
int BandOutputRows(int rows, int flag) {
    // The last row of a band needs the row below it, so output lags input by one row until the
    // last band makes up for it. Bands of 9 and 20 rows give 8 + 21 = 29 rows; a single band
    // carries both flags and gives as many rows as it takes.
    return rows - ((flag & kCmBandFirst) ? 1 : 0) + ((flag & kCmBandLast) ? 1 : 0);
}

template <typename Run>
bool RunBands(int height, std::vector<int> bands, Run&& run) {
    if (bands.empty()) bands = {height};
    int first = 0, outRow = 0;
    for (size_t i = 0; i < bands.size(); ++i) {
        const int flag = (i == 0 ? kCmBandFirst : 0) | (i + 1 == bands.size() ? kCmBandLast : 0);
        if (run(first, bands[i], outRow, flag) != kCmOk) return false;
        outRow += BandOutputRows(bands[i], flag);
        first += bands[i];
    }
    EXPECT_EQ(first, height);
    EXPECT_EQ(outRow, height);
    return true;
}

}  // namespace

std::vector<int16_t> BandedSobel(const _tagIPLIMAGE* image, int xOrder, int yOrder,
                                 const std::vector<int>& bands) {
    const int w = image->width, h = image->height;
    CmFilterState* state = nullptr;
    if (icmSobelInitAlloc(w, kCmFilter8u, 3, xOrder, yOrder, &state) != kCmOk) return {};
    std::vector<int16_t> out(size_t(w) * h);
    const bool ok = RunBands(h, bands, [&](int first, int rows, int outRow, int flag) {
        // The output is placed by outRow, not by first, because of that one-row lag. Steps are in
        // bytes, hence w * 2, while the offset into out counts values.
        return icmSobel_8u16s_C1R(image->imageData + int64_t{first} * image->widthStep,
                                  image->widthStep, out.data() + size_t(outRow) * w, w * 2,
                                  {w, rows}, state, flag);
    });
    icmFilterFree(&state);
    return ok ? out : std::vector<int16_t>{};
}

std::vector<int32_t> BandedBox(const std::vector<int32_t>& values, CmSize size,
                               const std::vector<int>& bands) {
    CmFilterState* state = nullptr;
    if (icmBlurInitAlloc(size.width, kCmFilter32s, 3, {3, 3}, &state) != kCmOk) return {};
    const int rowValues = size.width * 3;
    std::vector<int32_t> out(values.size());
    const bool ok = RunBands(size.height, bands, [&](int first, int rows, int outRow, int flag) {
        return icmBlur_32s_CnR(values.data() + size_t(first) * rowValues, rowValues * 4,
                               out.data() + size_t(outRow) * rowValues, rowValues * 4,
                               {size.width, rows}, state, flag);
    });
    icmFilterFree(&state);
    return ok ? out : std::vector<int32_t>{};
}

std::vector<uint8_t> Reduced(const _tagIPLIMAGE* image) {
    const int w = image->width, h = image->height, dw = (w + 1) / 2, dh = (h + 1) / 2;
    int bufferBytes = 0;
    if (icmPyrDownGetBufSize_Gauss5x5_C1R(w, h, kCm8U, &bufferBytes) != kCmOk) return {};
    void* buffer = cmAlloc(uint64_t(bufferBytes));
    std::vector<uint8_t> out(size_t(dw) * dh);
    const int rc = icmPyrDown_Gauss5x5_8u_C1R(image->imageData, image->widthStep, out.data(), dw,
                                              {w, h}, static_cast<uint8_t*>(buffer));
    cmFree(&buffer);
    return rc == kCmOk ? out : std::vector<uint8_t>{};
}

}  // namespace murella::testing
