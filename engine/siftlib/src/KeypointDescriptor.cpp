/*
 * Turns the image levels of an octave into orientations and 128-byte descriptors for the keypoints
 * in it. ComputeGradient fills one table in the object with magnitude and angle pairs;
 * ComputeOrientations and ComputeDescriptor only read it, so it must hold the keypoint's own
 * octave before either runs. HasOrientationSupport has to be true first, because both index the
 * table by the keypoint's level without checking it. An orientation from ComputeOrientations can
 * serve as the theta against which ComputeDescriptor measures positions and angles.
 */
#include "KeypointDescriptor.h"
#include "VectorClones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace tessaro {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr int kOrientationBins = 36;
constexpr int kMaxOrientations = 4;
constexpr float kPeakRatio = 0.8f;
constexpr int kSpatialBins = 4;
constexpr int kAngleBins = 8;
constexpr int kDescriptorLength = kSpatialBins * kSpatialBins * kAngleBins;
constexpr float kDescriptorClamp = 0.2f;

// exp(-d^2 * k) for the offsets d = centre + first .. centre + last: a
// Gaussian over a window factors into one such table per axis.
void GaussianFactors(std::vector<float>& out, int first, int last, float offset, float k) {
    out.resize(static_cast<size_t>(last - first + 1));
    for (int i = first; i <= last; ++i) {
        const float d = static_cast<float>(i) + offset;
        out[i - first] = std::exp(-d * d * k);
    }
}

// floor() of a value well inside the int range, without a library call.
inline int FloorToInt(float v) {
    // The cast rounds towards zero, so a negative fraction needs one less: -0.3 truncates to 0 and
    // becomes -1, while -2.0 stays -2.
    const auto truncated = static_cast<int>(v);
    return truncated - (v < static_cast<float>(truncated) ? 1 : 0);
}

// Narrows [first, last] to the offsets d whose rotated coordinate
// (a * (d + offset) + b) / binSize may fall inside the 4 x 4 grid, with a
// sample of margin either side; the exact test stays with the caller.
void GridSpan(float a, float b, float binSize, float offset, int& first, int& last) {
    // Cells reach half a bin past the grid edge through the trilinear spread.
    const float limit = (0.5f * kSpatialBins + 0.5f) * binSize;
    // With a near zero the coordinate barely changes along the row, so the row is kept or emptied
    // as a whole and the division below is avoided.
    if (std::fabs(a) < 1e-6f) {
        if (std::fabs(b) > limit) last = first - 1;
        return;
    }
    // Solves -limit <= a * (d + offset) + b <= limit for d; a negative a swaps the ends. With a =
    // 1, b = 0, offset = 0.3 and binSize = 4, limit is 10, lo is -10.3 and hi is 9.7, so the span
    // becomes at most -12 .. 11.
    float lo = (-limit - b) / a - offset;
    float hi = (limit - b) / a - offset;
    if (lo > hi) std::swap(lo, hi);
    // The span can only shrink here, so successive calls intersect their constraints.
    first = std::max(first, static_cast<int>(std::floor(lo)) - 1);
    last = std::min(last, static_cast<int>(std::ceil(hi)) + 1);
}

// Offset of level s of octave o in the gradient table, two floats per pixel.
size_t GradientOffset(const SIFTObject* object, int32_t o, int32_t s) {
    // Level smin + 1 sits at offset 0 whatever the octave, so filling the table for one octave
    // overwrites the one before.
    return 2 * static_cast<size_t>(s - object->ssParam.smin - 1) * object->GetOctavePixels(o);
}

struct SampleWindow {
    int dyFirst, dyLast, dxFirst, dxLast;
};

// Offsets in [-radius, radius] whose pixel has a gradient (1 .. size-2).
SampleWindow ClampedWindow(int xi, int yi, int radius, int w, int h) {
    // The initialisers follow the field order, y before x. For xi = 3, radius = 10 and w = 100 the
    // x offsets run from -2 to 10, that is from pixel 1 to pixel 13.
    return {std::max(-radius, 1 - yi), std::min(radius, h - 2 - yi), std::max(-radius, 1 - xi),
            std::min(radius, w - 2 - xi)};
}

void NormalizeHistogram(std::array<float, kDescriptorLength>& histogram) {
    double sum = 0.0;
    for (float v : histogram) sum += static_cast<double>(v) * v;
    // An all-zero histogram is left as it is, since dividing by its norm would produce NaN.
    if (sum <= 0.0) return;
    const auto norm = static_cast<float>(std::sqrt(sum));
    for (float& v : histogram) v /= norm;
}

// (magnitude, angle) of every inner pixel of one w x h level.
QUV_VECTOR_CLONES void FillGradientTable(float* table, const float* level, int32_t w, int32_t h) {
    // Central differences need a neighbour on both sides, so border pixels get no entry;
    // ClampedWindow keeps the readers off them.
    for (int32_t y = 1; y < h - 1; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        for (int32_t x = 1; x < w - 1; ++x) {
            const size_t i = row + x;
            const float gx = 0.5f * (level[i + 1] - level[i - 1]);
            const float gy = 0.5f * (level[i + w] - level[i - w]);
            table[2 * i] = std::sqrt(gx * gx + gy * gy);
            table[2 * i + 1] = GradientAngle(gy, gx);
        }
    }
}

}  // namespace

void ComputeGradient(SIFTObject* object, int32_t o) {
    const auto& p = object->ssParam;
    const int32_t w = object->GetOctaveWidth(o);
    const int32_t h = object->GetOctaveHeight(o);
    for (int32_t s = p.smin + 1; s <= p.smax - 2; ++s)
        FillGradientTable(object->gradBuffer.data() + GradientOffset(object, o, s),
                          object->GetLevel(o, s), w, h);
}

bool HasOrientationSupport(const SIFTObject* object, const Keypoint& key) {
    const auto& p = object->ssParam;
    const int32_t o = key.itsOctave;
    // Tested before the octave's width and height are requested, so those are only asked for an
    // octave in range.
    if (o < p.omin || o >= p.omax) return false;
    // Keypoint positions are in input pixels, and dividing by 2^o gives octave pixels: x = 21 in
    // octave 1 becomes 10.5 and rounds to 11.
    const float scale = std::ldexp(1.0f, o);
    const auto xi = static_cast<int32_t>(key.itsX / scale + 0.5f);
    const auto yi = static_cast<int32_t>(key.itsY / scale + 0.5f);
    return xi >= 0 && xi <= object->GetOctaveWidth(o) - 1 && yi >= 0 &&
           yi <= object->GetOctaveHeight(o) - 1 && key.itsIs >= p.smin + 1 &&
           key.itsIs <= p.smax - 2;
}

int ComputeOrientations(const SIFTObject* object, const Keypoint& key, float orientations[4]) {
    const int32_t o = key.itsOctave;
    const int w = object->GetOctaveWidth(o);
    const int h = object->GetOctaveHeight(o);
    const float scale = std::ldexp(1.0f, o);
    const float x = key.itsX / scale;
    const float y = key.itsY / scale;
    const auto xi = static_cast<int>(x + 0.5f);
    const auto yi = static_cast<int>(y + 0.5f);
    // The window follows the keypoint's size in octave pixels: itsSigma = 2 in octave 0 gives
    // sigmaWindow = 3 and a radius of 9.
    const float sigmaWindow = 1.5f * key.itsSigma / scale;
    const auto radius = static_cast<int>(std::ceil(3.0f * sigmaWindow));
    const float maxR2 = static_cast<float>(radius * radius) + 0.5f;
    const float expScale = 1.0f / (2.0f * sigmaWindow * sigmaWindow);
    const float* table = object->gradBuffer.data() + GradientOffset(object, o, key.itsIs);

    std::array<float, kOrientationBins> histogram{};
    const SampleWindow win = ClampedWindow(xi, yi, radius, w, h);
    std::vector<float> weightX, weightY;
    // The rounding remainder centres the Gaussian on the true position rather than on the pixel: x
    // = 10.3 gives xi = 10 and an offset of -0.3.
    GaussianFactors(weightX, win.dxFirst, win.dxLast, static_cast<float>(xi) - x, expScale);
    GaussianFactors(weightY, win.dyFirst, win.dyLast, static_cast<float>(yi) - y, expScale);
    for (int dy = win.dyFirst; dy <= win.dyLast; ++dy) {
        const float ry = static_cast<float>(yi + dy) - y;
        const float* row = table + 2 * static_cast<size_t>(yi + dy) * w;
        const float wy = weightY[dy - win.dyFirst];
        for (int dx = win.dxFirst; dx <= win.dxLast; ++dx) {
            const float rx = static_cast<float>(xi + dx) - x;
            if (rx * rx + ry * ry > maxR2) continue;
            const float magnitude = row[2 * (xi + dx)];
            const float angle = row[2 * (xi + dx) + 1];
            // Each bin spans 10 degrees: an angle of 1.0 radian gives 5.73 and falls in bin 5.
            int bin = static_cast<int>(std::floor(kOrientationBins * angle / kTwoPi));
            if (bin >= kOrientationBins)  // an angle a hair below 2pi
                bin -= kOrientationBins;
            histogram[bin] += magnitude * (weightX[dx - win.dxFirst] * wy);
        }
    }

    for (int pass = 0; pass < 3; ++pass) {
        // The copy makes both neighbours come from the previous pass; smoothing in place would mix
        // new values with old. A lone bin of 4 becomes 1, 2, 1 after one pass.
        const std::array<float, kOrientationBins> before = histogram;
        for (int i = 0; i < kOrientationBins; ++i) {
            const float left = before[(i + kOrientationBins - 1) % kOrientationBins];
            const float right = before[(i + 1) % kOrientationBins];
            histogram[i] = (left + 2.0f * before[i] + right) / 4.0f;
        }
    }

    const float maxh = *std::max_element(histogram.begin(), histogram.end());
    // Peaks are taken in bin order, so if more than four qualify, those at the largest angles are
    // left out, not the weakest.
    int count = 0;
    // Every bin may be a peak; its neighbours are taken circularly.
    for (int i = 0; i < kOrientationBins && count < kMaxOrientations; ++i) {
        const float value = histogram[i];
        const float left = histogram[(i + kOrientationBins - 1) % kOrientationBins];
        const float right = histogram[(i + 1) % kOrientationBins];
        // The strict comparisons mean that an all-zero histogram yields no orientation, and
        // neither do two equal bins side by side.
        if (!(value > kPeakRatio * maxh && value > left && value > right)) continue;
        // Vertex of the parabola through the three bins. Both neighbours are smaller, so the
        // divisor is negative and delta stays within half a bin: 6, 10, 8 gives about 0.17, and in
        // bin 9 an orientation of 1.69 radians.
        const float delta = -0.5f * (right - left) / (right + left - 2.0f * value);
        orientations[count++] =
            kTwoPi * (static_cast<float>(i) + delta + 0.5f) / static_cast<float>(kOrientationBins);
    }
    return count;
}

void ComputeDescriptor(const SIFTObject* object, const Keypoint& key, float theta,
                       std::vector<uint8_t>& descriptor) {
    const int32_t o = key.itsOctave;
    const int w = object->GetOctaveWidth(o);
    const int h = object->GetOctaveHeight(o);
    const float scale = std::ldexp(1.0f, o);
    const float x = key.itsX / scale;
    const float y = key.itsY / scale;
    const auto xi = static_cast<int>(x + 0.5f);
    const auto yi = static_cast<int>(y + 0.5f);
    const float binSize = 3.0f * key.itsSigma / scale;
    // Half the diagonal of a square 5 bins wide, which is the 4 x 4 grid plus half a bin of spill
    // on each side, so it covers the grid at any rotation. A binSize of 6 gives 21.
    const auto radius =
        static_cast<int>(std::floor(std::sqrt(2.0f) * binSize * 5.0f / 2.0f + 0.5f));
    const float cosT = std::cos(theta);
    const float sinT = std::sin(theta);
    const float* table = object->gradBuffer.data() + GradientOffset(object, o, key.itsIs);

    // Cells one beyond the grid on every side take the spill of border
    // samples, so the spread needs no bounds tests; they are dropped after.
    constexpr int kPadded = kSpatialBins + 2;
    // by and bx run from -3 to 1, so adding 3 gives 0 to 4, and the neighbour one further on still
    // fits in the 6 cells per axis.
    std::array<float, kPadded * kPadded * kAngleBins> padded{};
    const SampleWindow win = ClampedWindow(xi, yi, radius, w, h);
    // The window weight exp(-(nx^2 + ny^2) / 8) does not depend on theta.
    const float expScale = 1.0f / (8.0f * binSize * binSize);
    std::vector<float> weightX, weightY;
    GaussianFactors(weightX, win.dxFirst, win.dxLast, static_cast<float>(xi) - x, expScale);
    GaussianFactors(weightY, win.dyFirst, win.dyLast, static_cast<float>(yi) - y, expScale);
    const float inverseBin = 1.0f / binSize;
    for (int dy = win.dyFirst; dy <= win.dyLast; ++dy) {
        const float sy = static_cast<float>(yi + dy) - y;
        const float* row = table + 2 * static_cast<size_t>(yi + dy) * w;
        const float windowY = weightY[dy - win.dyFirst];
        int dxFirst = win.dxFirst;
        int dxLast = win.dxLast;
        // The two calls bound nx and then ny, leaving only the part of the row that can satisfy
        // both. This merely saves work, and the test on bx and by still decides.
        GridSpan(cosT, sinT * sy, binSize, static_cast<float>(xi) - x, dxFirst, dxLast);
        GridSpan(-sinT, cosT * sy, binSize, static_cast<float>(xi) - x, dxFirst, dxLast);
        for (int dx = dxFirst; dx <= dxLast; ++dx) {
            const float sx = static_cast<float>(xi + dx) - x;
            const float nx = (cosT * sx + sinT * sy) * inverseBin;
            const float ny = (-sinT * sx + cosT * sy) * inverseBin;
            // Cell centres lie at half-integers: nx = 0.8 gives bx = 0 and rx = 0.3, so the cell
            // centred at 0.5 gets 0.7 of the sample and the one at 1.5 gets 0.3.
            const int bx = FloorToInt(nx - 0.5f);
            const int by = FloorToInt(ny - 0.5f);
            // Samples whose neighbouring cells all lie outside the 4 x 4 grid add nothing.
            if (bx < -3 || bx > 1 || by < -3 || by > 1) continue;
            const float magnitude = row[2 * (xi + dx)];
            // Measuring the gradient against theta makes the histogram turn with the keypoint. The
            // second test also catches a tiny negative t that rounds to exactly 2pi after the
            // addition.
            float t = theta - row[2 * (xi + dx) + 1];
            if (t < 0.0f) t += kTwoPi;
            if (t >= kTwoPi) t -= kTwoPi;
            const float nt = kAngleBins * t / kTwoPi;
            const int bt = FloorToInt(nt);
            // Fractions in [0, 1): the two neighbours weigh 1 - r and r.
            const float rx = nx - (static_cast<float>(bx) + 0.5f);
            const float ry = ny - (static_cast<float>(by) + 0.5f);
            const float rt = nt - static_cast<float>(bt);
            // weightX starts at win.dxFirst, so the index must use that and not the narrowed
            // dxFirst of this row.
            const float weight = magnitude * (weightX[dx - win.dxFirst] * windowY);
            const float wxs[2] = {1.0f - rx, rx};
            const float wys[2] = {1.0f - ry, ry};
            const float wts[2] = {1.0f - rt, rt};
            // Angle bins are circular: t = 5.9 gives nt = 7.51, which splits the sample between
            // bin 7 and bin 0.
            const int t0 = bt % kAngleBins;
            const int t1 = (bt + 1) % kAngleBins;
            float* base = padded.data() + ((by + 3) * kPadded + (bx + 3)) * kAngleBins;
            for (int ey = 0; ey < 2; ++ey) {
                for (int ex = 0; ex < 2; ++ex) {
                    float* cell = base + (ey * kPadded + ex) * kAngleBins;
                    const float spatial = weight * wxs[ex] * wys[ey];
                    cell[t0] += spatial * wts[0];
                    cell[t1] += spatial * wts[1];
                }
            }
        }
    }

    std::array<float, kDescriptorLength> histogram;
    // Copies the inner 4 x 4 cells, skipping the padding ring; this sets all 128 values, so
    // histogram needs no initialiser.
    for (int cy = 0; cy < kSpatialBins; ++cy)
        for (int cx = 0; cx < kSpatialBins; ++cx)
            std::copy_n(padded.data() + ((cy + 1) * kPadded + cx + 1) * kAngleBins, kAngleBins,
                        histogram.data() + (cy * kSpatialBins + cx) * kAngleBins);

    NormalizeHistogram(histogram);
    // Limits how much a few strong gradients can dominate. The second normalisation restores unit
    // length, so values may end above 0.2 again.
    for (float& v : histogram) v = std::min(v, kDescriptorClamp);
    NormalizeHistogram(histogram);

    // The limit of 255 is applied to the int, before the narrowing: 0.2 becomes 102, while 0.6
    // gives 307 and is stored as 255 instead of wrapping to 51.
    descriptor.resize(kDescriptorLength);
    for (int i = 0; i < kDescriptorLength; ++i)
        descriptor[i] =
            static_cast<uint8_t>(std::min(static_cast<int>(512.0f * histogram[i]), 255));
}

}  // namespace tessaro
