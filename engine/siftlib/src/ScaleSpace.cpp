/*
 * Provides the image steps from which the scale space is built: Gaussian smoothing, doubling and
 * halving. Smoothing runs in two passes, rows from the source into scratch, then columns from
 * scratch into the destination. The source is fully read before the destination is written, which
 * is what lets both be the same buffer, but scratch must be separate from the destination. Images
 * are tightly packed rows of floats in buffers that the caller owns.
 */
#include "ScaleSpace.h"
#include "VectorClones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tessaro {

namespace {

constexpr int kRadius = 5;
constexpr int kTaps = 2 * kRadius + 1;

std::array<float, kTaps> GaussianKernel(float sigma) {
    std::array<float, kTaps> kernel{};
    float sum = 0.0f;
    for (int i = -kRadius; i <= kRadius; ++i) {
        // sigma must not be zero, or the centre tap becomes 0 / 0.
        kernel[i + kRadius] = std::exp(-0.5f * static_cast<float>(i * i) / (sigma * sigma));
        sum += kernel[i + kRadius];
    }
    // Cutting the curve at five pixels loses its tails; dividing by the sum makes the taps add up
    // to 1, so flat areas keep their value.
    for (float& k : kernel) k /= sum;
    return kernel;
}

// out = sum of taps[k] * rows[k], added in tap order, for n values. Kept in
// scalars so the loop vectorises.
inline void WeightedRowSum(float* __restrict out, const std::array<const float*, kTaps>& rows,
                           const std::array<float, kTaps>& taps, size_t n) {
    const float *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3], *r4 = rows[4],
                *r5 = rows[5], *r6 = rows[6], *r7 = rows[7], *r8 = rows[8], *r9 = rows[9],
                *r10 = rows[10];
    const float f0 = taps[0], f1 = taps[1], f2 = taps[2], f3 = taps[3], f4 = taps[4], f5 = taps[5],
                f6 = taps[6], f7 = taps[7], f8 = taps[8], f9 = taps[9], f10 = taps[10];
    for (size_t x = 0; x < n; ++x)
        out[x] = f0 * r0[x] + f1 * r1[x] + f2 * r2[x] + f3 * r3[x] + f4 * r4[x] + f5 * r5[x] +
                 f6 * r6[x] + f7 * r7[x] + f8 * r8[x] + f9 * r9[x] + f10 * r10[x];
}

QUV_VECTOR_CLONES void SmoothRowsAndColumns(float* dst, float* scratch, const float* src, int32_t w,
                                            int32_t h, const std::array<float, kTaps>& f) {
    const size_t width = static_cast<size_t>(w);

    // Rows: a padded copy of each row lets the inner loop run without clamping.
    std::vector<float> padded(width + 2 * kRadius);
    for (int32_t y = 0; y < h; ++y) {
        const float* in = src + static_cast<size_t>(y) * width;
        // With kRadius values added at each end, p[x + 5] is in[x]; a row 1 2 3 is read as five
        // 1s, 1 2 3, five 3s.
        std::fill_n(padded.begin(), kRadius, in[0]);
        std::copy_n(in, width, padded.begin() + kRadius);
        std::fill_n(padded.begin() + kRadius + w, kRadius, in[w - 1]);
        float* out = scratch + static_cast<size_t>(y) * width;
        const float* p = padded.data();
        for (size_t x = 0; x < width; ++x) {
            float acc = 0.0f;
            for (int k = 0; k < kTaps; ++k) acc += f[k] * p[x + k];
            out[x] = acc;
        }
    }

    // Columns, one output row at a time from the 11 source rows around it.
    std::array<const float*, kTaps> rows{};
    for (int32_t y = 0; y < h; ++y) {
        // Row indices are clamped to the image: for y = 0 the first six pointers all name row 0.
        for (int k = 0; k < kTaps; ++k)
            rows[k] = scratch + static_cast<size_t>(std::clamp(y + k - kRadius, 0, h - 1)) * width;
        WeightedRowSum(dst + static_cast<size_t>(y) * width, rows, f, width);
    }
}

}  // namespace

void GaussianSmooth(float* dst, float* scratch, const float* src, int32_t w, int32_t h,
                    float sigma) {
    // Empty images stop here, since the padding reads in[0] and in[w - 1].
    if (w > 0 && h > 0) SmoothRowsAndColumns(dst, scratch, src, w, h, GaussianKernel(sigma));
}

void UpsampleTwice(float* dst, const float* src, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return;
    const size_t outW = 2 * static_cast<size_t>(w);
    for (int32_t y = 0; y < h; ++y) {
        const float* in = src + static_cast<size_t>(y) * w;
        float* out = dst + 2 * static_cast<size_t>(y) * outW;
        // Together with the two writes after the loop, a row 2 4 becomes 2 3 4 4.
        for (int32_t x = 0; x + 1 < w; ++x) {
            out[2 * x] = in[x];
            out[2 * x + 1] = (in[x] + in[x + 1]) * 0.5f;
        }
        out[outW - 2] = in[w - 1];
        out[outW - 1] = in[w - 1];
    }
    // Runs after the even rows are complete, because each odd row averages the even ones above and
    // below it.
    for (int32_t y = 0; y + 1 < h; ++y) {
        float* out = dst + (2 * static_cast<size_t>(y) + 1) * outW;
        const float* above = out - outW;
        const float* below = out + outW;
        for (size_t x = 0; x < outW; ++x) out[x] = (above[x] + below[x]) * 0.5f;
    }
    const float* last = dst + 2 * static_cast<size_t>(h - 1) * outW;
    std::copy_n(last, outW, dst + (2 * static_cast<size_t>(h) - 1) * outW);
}

void Subsample(float* dst, int32_t dstW, int32_t dstH, const float* src, int32_t srcW) {
    for (int32_t y = 0; y < dstH; ++y) {
        const float* in = src + 2 * static_cast<size_t>(y) * srcW;
        float* out = dst + static_cast<size_t>(y) * dstW;
        // The last read is at 2 * (dstW - 1): a source 45 wide with dstW 22 is read up to index
        // 42.
        for (int32_t x = 0; x < dstW; ++x) out[x] = in[2 * x];
    }
}

}  // namespace tessaro
