/*
 * Finds keypoint candidates as extrema of the differences between neighbouring scale levels, then
 * refines them to sub-sample positions. The steps share the object's difference images and
 * rawKeypoints and depend on their order: ComputeDifferences fills the images from finished
 * levels, FindExtrema appends grid positions, and RefineLocalExtrema drops the unstable ones and
 * frees the images. The last octave, omax, is left out throughout.
 */
#include "Extrema.h"

#include <cmath>
#include <utility>

namespace tessaro {

namespace {

constexpr float kDoGThreshold = 0.0025f;
constexpr double kContrastThreshold = 0.0025;
constexpr double kEdgeScoreLimit = 12.1;
constexpr double kMaxOffset = 1.5;
constexpr double kPivotEpsilon = 1e-10;
constexpr int32_t kExtremumBorder = 5;

// True when v beats all 26 neighbours strictly: above them for a maximum,
// below them for a minimum.
template <bool kMaximum>
bool BeatsNeighbours(const float* planes[3], size_t i, size_t w, float v) {
    for (int plane = 0; plane < 3; ++plane) {
        const float* d = planes[plane] + i;
        for (ptrdiff_t dy = -1; dy <= 1; ++dy) {
            const float* row = d + dy * static_cast<ptrdiff_t>(w);
            for (ptrdiff_t dx = -1; dx <= 1; ++dx) {
                if (plane == 1 && dy == 0 && dx == 0) continue;
                // Negated comparisons, so a tie or a NaN neighbour also disqualifies v.
                if (kMaximum ? !(v > row[dx]) : !(v < row[dx])) return false;
            }
        }
    }
    return true;
}

// Solves the 3 x 3 system a.b = r by Gaussian elimination with partial
// pivoting; a pivot column below 1e-10 in magnitude makes b zero.
void SolveOffset(double a[3][4], double b[3]) {
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        if (std::fabs(a[pivot][col]) < kPivotEpsilon) {
            // The keypoint then stays on its grid sample and is judged by its unrefined value.
            b[0] = b[1] = b[2] = 0.0;
            return;
        }
        if (pivot != col) std::swap(a[pivot], a[col]);
        for (int r = col + 1; r < 3; ++r) {
            const double factor = a[r][col] / a[col][col];
            for (int c = col; c < 4; ++c) a[r][c] -= factor * a[col][c];
        }
    }
    for (int r = 2; r >= 0; --r) {
        double v = a[r][3];
        for (int c = r + 1; c < 3; ++c) v -= a[r][c] * b[c];
        b[r] = v / a[r][r];
    }
}

// One refinement step per extremum; keeps the stable, well-localised ones.
bool RefineKeypoint(SIFTObject* object, Keypoint& key) {
    const ScaleSpaceParam& p = object->ssParam;
    const int32_t o = key.itsOctave;
    const int32_t w = object->GetOctaveWidth(o);
    const int32_t h = object->GetOctaveHeight(o);
    const int32_t x = key.itsIx;
    const int32_t y = key.itsIy;
    const int32_t s = key.itsIs;
    // FindExtrema picks s from smin + 1 to smax - 2, so both neighbouring differences exist; its
    // border keeps the pixel neighbours inside the image.
    const float* below = object->GetDoG(o, s - 1);
    const float* here = object->GetDoG(o, s);
    const float* above = object->GetDoG(o, s + 1);
    const size_t i = static_cast<size_t>(y) * w + x;
    const size_t up = w;
    auto at = [](const float* img, size_t index) { return static_cast<double>(img[index]); };

    // Central differences with a step of one sample: octave pixels for x and y, levels for s.
    const double d = at(here, i);
    const double dx = 0.5 * (at(here, i + 1) - at(here, i - 1));
    const double dy = 0.5 * (at(here, i + up) - at(here, i - up));
    const double ds = 0.5 * (at(above, i) - at(below, i));
    const double dxx = at(here, i + 1) + at(here, i - 1) - 2.0 * d;
    const double dyy = at(here, i + up) + at(here, i - up) - 2.0 * d;
    const double dss = at(above, i) + at(below, i) - 2.0 * d;
    const double dxy = 0.25 * (at(here, i + up + 1) + at(here, i - up - 1) - at(here, i + up - 1) -
                               at(here, i - up + 1));
    const double dxs =
        0.25 * (at(above, i + 1) + at(below, i - 1) - at(above, i - 1) - at(below, i + 1));
    const double dys =
        0.25 * (at(above, i + up) + at(below, i - up) - at(above, i - up) - at(below, i + up));

    // Sets the gradient of the fitted quadratic to zero: Hessian times b equals minus the
    // gradient, held in the fourth column.
    double system[3][4] = {{dxx, dxy, dxs, -dx}, {dxy, dyy, dys, -dy}, {dxs, dys, dss, -ds}};
    double b[3];
    SolveOffset(system, b);

    // A zero Hessian determinant means an unbounded edge score: rejected.
    const double determinant = dxx * dyy - dxy * dxy;
    // Squared trace over determinant grows with the ratio of the two curvatures: at ratio 1 it is
    // 4, at ratio 10 it is 11 * 11 / 10 = 12.1, where the limit starts to reject. Curvatures of
    // opposite sign make the determinant negative.
    const double score = determinant != 0.0 ? (dxx + dyy) * (dxx + dyy) / determinant : -1.0;
    const double xr = x + b[0];
    const double yr = y + b[1];
    const double sr = s + b[2];
    // Value of the quadratic at the offset. In one dimension with d = 0.010, dx = 0.002 and dxx =
    // -0.010, b is 0.2 and the contrast 0.0102.
    const double contrast = d + 0.5 * (dx * b[0] + dy * b[1] + ds * b[2]);

    const bool keep = std::fabs(contrast) > kContrastThreshold && score >= 0.0 &&
                      score < kEdgeScoreLimit && std::fabs(b[0]) < kMaxOffset &&
                      std::fabs(b[1]) < kMaxOffset && std::fabs(b[2]) < kMaxOffset &&
                      xr >= kExtremumBorder && xr <= w - kExtremumBorder && yr >= kExtremumBorder &&
                      yr <= h - kExtremumBorder && sr >= p.smin && sr <= p.smax;
    if (!keep) return false;
    // Octave samples are 2^o input pixels apart: in octave -1, position 41 becomes 20.5.
    const double scale = std::ldexp(1.0, o);
    key.itsX = static_cast<float>(xr * scale);
    key.itsY = static_cast<float>(yr * scale);
    key.itsS = static_cast<float>(sr);
    // The cast drops the fraction, so a refined level of 1.7 takes the scale of level 1.
    key.itsSigma = object->GetScaleFromIndex(o, static_cast<int32_t>(key.itsS));
    return true;
}

}  // namespace

void ComputeDifferences(SIFTObject* object) {
    const ScaleSpaceParam& p = object->ssParam;
    for (int32_t o = p.omin; o < p.omax; ++o) {
        const size_t pixels = object->GetOctavePixels(o);
        // Stops before smax because the upper level is s + 1; there is one difference image fewer
        // than levels.
        for (int32_t s = p.smin; s < p.smax; ++s) {
            const float* lower = object->GetLevel(o, s);
            const float* upper = object->GetLevel(o, s + 1);
            float* dog = object->GetDoG(o, s);
            for (size_t i = 0; i < pixels; ++i) dog[i] = upper[i] - lower[i];
        }
    }
}

void FindExtrema(SIFTObject* object) {
    const ScaleSpaceParam& p = object->ssParam;
    for (int32_t o = p.omin; o < p.omax; ++o) {
        const int32_t w = object->GetOctaveWidth(o);
        const int32_t h = object->GetOctaveHeight(o);
        // Needs a difference image on either side. With smin = -1 and smax = 3 the images are -1
        // to 2, and 0 and 1 are searched.
        for (int32_t s = p.smin + 1; s <= p.smax - 2; ++s) {
            const float* planes[3] = {object->GetDoG(o, s - 1), object->GetDoG(o, s),
                                      object->GetDoG(o, s + 1)};
            // A height below 11 gives an empty loop; at h = 11 only y = 5 is visited.
            for (int32_t y = kExtremumBorder; y <= h - 1 - kExtremumBorder; ++y) {
                for (int32_t x = kExtremumBorder; x <= w - 1 - kExtremumBorder; ++x) {
                    const size_t i = static_cast<size_t>(y) * w + x;
                    const float v = planes[1][i];
                    const bool found =
                        v >= kDoGThreshold
                            ? BeatsNeighbours<true>(planes, i, w, v)
                            : v <= -kDoGThreshold && BeatsNeighbours<false>(planes, i, w, v);
                    if (found) {
                        Keypoint key;
                        key.itsOctave = o;
                        key.itsIx = x;
                        key.itsIy = y;
                        key.itsIs = s;
                        object->rawKeypoints.push_back(std::move(key));
                    }
                }
            }
        }
    }
}

void RefineLocalExtrema(SIFTObject* object) {
    auto& raw = object->rawKeypoints;
    size_t kept = 0;
    // Compacts in place and keeps the order; kept never passes read, so no unread entry is
    // overwritten.
    for (size_t read = 0; read < raw.size(); ++read) {
        if (!RefineKeypoint(object, raw[read])) continue;
        // Skips moving an entry onto itself, which could leave its vector member in an unspecified
        // state.
        if (kept != read) raw[kept] = std::move(raw[read]);
        ++kept;
    }
    raw.resize(kept);
    // Frees the difference images, so FindExtrema must have run before this and cannot follow it.
    object->octaveDoGs = {};
}

}  // namespace tessaro
