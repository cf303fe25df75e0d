/*
 * Scores the pixels of an 8-bit grey image by how corner-like their surroundings are and picks the
 * strongest ones that lie far enough apart. cmGoodFeaturesToTrack drives the search: it has a
 * response image computed, thresholds it, collects and sorts the remaining pixels and then takes
 * them greedily. The response comes from Sobel derivatives whose products are box-summed in bands
 * of rows. The filter states carry rows from one band to the next, so bands must be fed from top
 * to bottom with the first and last ones flagged.
 */
#include "flow/cm_corners.h"

#include <algorithm>

#include "kernel/cm_box.h"
#include "kernel/cm_headers.h"
#include "kernel/cm_memory.h"
#include "kernel/cm_sobel.h"
#include "kernel/cm_threshold.h"

namespace murella {

namespace {

// Source rows per band: at least nine, and few enough that a band's derivatives, products
// and sums stay in cache at video widths.
constexpr int kBandRows = 16;
constexpr int32_t kFlatLimit = 500;
constexpr int32_t kResponseScale = 36720;

// Work rows of one band: a band of n source rows gives at most n + 1 derivative rows and
// n + 2 summed rows.
struct BandBuffers {
    int16_t* ix;
    int16_t* iy;
    int32_t* products;  // Ix^2, Ix Iy, Iy^2 interleaved
    int32_t* sums;
    // The one allocation; the other four pointers point into it, so this alone is freed.
    uint8_t* block;
};

// Takes the four buffers from one block, each part rounded up to a multiple of 32 bytes. For width
// 100 a derivative buffer needs 100 * 2 * 17 = 3400 bytes and takes 3424. On false there is
// nothing to free.
bool AllocateBands(int width, BandBuffers& b) {
    const uint64_t derivativeBytes = uint64_t(width) * sizeof(int16_t) * (kBandRows + 1);
    const uint64_t productBytes = uint64_t(width) * 3 * sizeof(int32_t) * (kBandRows + 2);
    const auto rounded = [](uint64_t n) { return (n + 31) & ~uint64_t{31}; };
    b.block =
        static_cast<uint8_t*>(cmAlloc(2 * rounded(derivativeBytes) + 2 * rounded(productBytes)));
    if (!b.block) return false;
    b.ix = reinterpret_cast<int16_t*>(b.block);
    b.iy = reinterpret_cast<int16_t*>(b.block + rounded(derivativeBytes));
    b.products = reinterpret_cast<int32_t*>(b.block + 2 * rounded(derivativeBytes));
    b.sums =
        reinterpret_cast<int32_t*>(b.block + 2 * rounded(derivativeBytes) + rounded(productBytes));
    return true;
}

// `n` counts pixels, and `out` receives three values for each. A 3 x 3 Sobel derivative of 8-bit
// data stays within 1020 either way, so a square is at most 1040400 and a sum of nine still fits
// 32 bits.
void Products(const int16_t* ix, const int16_t* iy, int32_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        const int32_t x = ix[i], y = iy[i];
        out[3 * i] = x * x;
        out[3 * i + 1] = x * y;
        out[3 * i + 2] = y * y;
    }
}

// Indices are unique, so no two candidates tie; std::sort, which is not stable, then gives the
// same order on each run.
bool CandidateBefore(const CmFeatureCandidate& a, const CmFeatureCandidate& b) {
    return a.response != b.response ? a.response > b.response : a.index < b.index;
}

}  // namespace

// Example: a = 73940, b = 40000, c = 50500 give (73440 / 36720) * 50000 - (40000 / 36720) * 40000
// = 2 * 50000 - 1 * 40000 = 60000. The divisions come before the multiplications, and moving them
// changes the results. With a below 37220 the first quotient is 0 and r cannot be positive.
int32_t icmCalcMinEigenPoly(const int32_t* sums, int32_t* dst, int width) {
    int64_t largest = 0;
    for (int x = 0; x < width; ++x) {
        const int32_t a = sums[3 * x], b = sums[3 * x + 1], c = sums[3 * x + 2];
        int64_t r = 0;
        if (a > kFlatLimit)
            r = int64_t{(a - kFlatLimit) / kResponseScale} * (c - kFlatLimit) -
                int64_t{b / kResponseScale} * b;
        largest = std::max(largest, r);
        dst[x] = static_cast<int32_t>(std::clamp<int64_t>(r, 0, INT32_MAX));
    }
    return static_cast<int32_t>(std::min<int64_t>(largest, INT32_MAX));
}

// `*largest` is only ever raised, so the caller sets its starting value. After the argument
// checks, a failure ends the loop and falls through to the frees at the end.
int icmMinEigenVal_8u32s_C1R(const uint8_t* src, int srcStep, int32_t* dst, int dstStep, CmSize roi,
                             int* largest) {
    if (!src || !dst || !largest) return kCmNullPointer;
    if (roi.width < 1 || roi.height < 1) return kCmBadSize;
    CmFilterState* sobelX = nullptr;
    CmFilterState* sobelY = nullptr;
    CmFilterState* box = nullptr;
    BandBuffers b{};
    int rc = icmSobelInitAlloc(roi.width, kCmFilter8u, 3, 1, 0, &sobelX);
    if (rc == kCmOk) rc = icmSobelInitAlloc(roi.width, kCmFilter8u, 3, 0, 1, &sobelY);
    if (rc == kCmOk) rc = icmBlurInitAlloc(roi.width, kCmFilter32s, 3, {3, 3}, &box);
    if (rc == kCmOk && !AllocateBands(roi.width, b)) rc = kCmNoMemory;

    const int derivativeStep = roi.width * int(sizeof(int16_t));
    const int productStep = roi.width * 3 * int(sizeof(int32_t));
    for (int r0 = 0; rc == kCmOk && r0 < roi.height; r0 += kBandRows) {
        const int n = std::min(kBandRows, roi.height - r0);
        // An image of 16 rows or fewer is a single band and carries both flags.
        const int flag = (r0 == 0 ? kCmBandFirst : 0) | (r0 + n == roi.height ? kCmBandLast : 0);
        const uint8_t* band = src + int64_t{r0} * srcStep;
        rc = icmSobel_8u16s_C1R(band, srcStep, b.ix, derivativeStep, {roi.width, n}, sobelX, flag);
        if (rc == kCmOk)
            rc = icmSobel_8u16s_C1R(band, srcStep, b.iy, derivativeStep, {roi.width, n}, sobelY,
                                    flag);
        const bool first = flag & kCmBandFirst, last = flag & kCmBandLast;
        // A 3 x 3 filter cannot finish a row before the row below arrives, so the first band
        // yields one row fewer and the last band one more.
        const int derivativeRows = n - first + last;
        if (rc != kCmOk || derivativeRows == 0) continue;
        Products(b.ix, b.iy, b.products, roi.width * derivativeRows);
        rc = icmBlur_32s_CnR(b.products, productStep, b.sums, productStep,
                             {roi.width, derivativeRows}, box, flag);
        // The summed rows start one row above the derivative rows, which start one above the band.
        const int firstRow = first ? 0 : r0 - 2;
        // For 40 rows the bands start at 0, 16 and 32. They yield 15, 16 and 9 derivative rows and
        // 14, 16 and 10 summed rows, written to rows 0-13, 14-29 and 30-39, so the output has no
        // gap or overlap.
        const int sumRows = derivativeRows - first + last;
        for (int y = 0; rc == kCmOk && y < sumRows; ++y) {
            auto* out = reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(dst) +
                                                   int64_t{firstRow + y} * dstStep);
            *largest =
                std::max(*largest, icmCalcMinEigenPoly(b.sums + y * roi.width * 3, out, roi.width));
        }
    }
    icmFilterFree(&sobelX);
    icmFilterFree(&sobelY);
    icmFilterFree(&box);
    cmFree(&b.block);
    return rc;
}

int cmCornerMinEigenVal(const CmArr* image, CmArr* response, int blockSize, int aperture,
                        int* largest) {
    CmMat srcHeader, dstHeader;
    const CmMat* src = cmGetMat(image, &srcHeader);
    CmMat* dst = cmGetMat(response, &dstHeader);
    if (!src || !dst || !src->data || !dst->data || !largest) return kCmNullPointer;
    if (CmTypeChannels(src->type) != 1 || CmTypeDepth(src->type) != kCm8U) return kCmUnsupported;
    if ((dst->type & kCmMatTypeMask) != CmMakeType(kCm32S, 1)) return kCmUnsupported;
    if (src->rows != dst->rows || src->cols != dst->cols) return kCmSizeMismatch;
    if (blockSize != 3 || aperture != 3) return kCmUnsupported;
    return icmMinEigenVal_8u32s_C1R(src->data, icmRowStep(*src),
                                    reinterpret_cast<int32_t*>(dst->data), icmRowStep(*dst),
                                    {src->cols, src->rows}, largest);
}

// The index packs row and column with the image width, not the step; cmGoodFeaturesToTrack unpacks
// it with the same width.
int icmSelectFeatures(const int32_t* response, int step, CmSize size, CmFeatureCandidate* out) {
    int n = 0;
    for (int y = 1; y < size.height - 1; ++y) {
        const auto* row = reinterpret_cast<const int32_t*>(
            reinterpret_cast<const uint8_t*>(response) + int64_t{y} * step);
        for (int x = 1; x < size.width - 1; ++x)
            if (row[x] > 0) out[n++] = {row[x], y * size.width + x};
    }
    return n;
}

void icmSortFeatures(CmFeatureCandidate* candidates, int n) {
    std::sort(candidates, candidates + n, CandidateBefore);
}

int cmGoodFeaturesToTrack(const CmArr* image, CmPoint2D32f* corners, int* count, float quality,
                          int minDistance) {
    CmMat header;
    const CmMat* src = cmGetMat(image, &header);
    if (!src || !src->data || !corners || !count) return kCmNullPointer;
    if (CmTypeChannels(src->type) != 1) return kCmNotOneChannel;
    if (CmTypeDepth(src->type) != kCm8U) return kCmNullPointer;
    if (*count < 1) return kCmUnsupported;
    // Kept because `*count` is cleared next, so that a failure from here on reports 0 corners.
    const int wanted = *count;
    *count = 0;

    const CmSize size = {src->cols, src->rows};
    CmMat* response = cmCreateMat(size.height, size.width, CmMakeType(kCm32S, 1));
    // Matches the loops of icmSelectFeatures, which skip a one-pixel border: 640 x 480 gives 638 *
    // 478 = 304964 candidates at most.
    const int64_t room = int64_t{std::max(size.width - 2, 0)} * std::max(size.height - 2, 0);
    auto* candidates =
        static_cast<CmFeatureCandidate*>(cmAlloc(uint64_t(room) * sizeof(CmFeatureCandidate)));
    int rc = response && candidates ? kCmOk : kCmNullPointer;
    int largest = 0;
    if (rc == kCmOk) rc = cmCornerMinEigenVal(src, response, 3, 3, &largest);
    if (rc == kCmOk)
        rc = cmThreshold(response, response, static_cast<int32_t>(float(largest) * quality));
    if (rc == kCmOk) {
        const int n = icmSelectFeatures(reinterpret_cast<const int32_t*>(response->data),
                                        icmRowStep(*response), size, candidates);
        icmSortFeatures(candidates, n);
        const int64_t minSquared = int64_t{minDistance} * minDistance;
        int found = 0;
        // Greedy choice: going from strong to weak, a candidate is tested against the corners
        // already taken, so a stronger corner is never displaced by a weaker one.
        for (int i = 0; i < n && found < wanted; ++i) {
            const int x = candidates[i].index % size.width, y = candidates[i].index / size.width;
            bool isolated = true;
            for (int k = 0; k < found && isolated; ++k) {
                const int64_t dx = x - int(corners[k].x), dy = y - int(corners[k].y);
                // A distance of exactly minDistance is enough: with minDistance 5, offsets 3 and 4
                // give 25 >= 25.
                isolated = dx * dx + dy * dy >= minSquared;
            }
            if (isolated) corners[found++] = {float(x), float(y)};
        }
        *count = found;
    }
    cmReleaseMat(&response);
    cmFree(&candidates);
    return rc;
}

}  // namespace murella
