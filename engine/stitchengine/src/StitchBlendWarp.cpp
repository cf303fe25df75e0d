// The three inverse warps of the blend stage: every covered canvas pixel is
// traced back into the source layer and sampled bilinearly with 8-bit
// fixed-point weights through the element's per-channel tables.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Coordinate.h"
#include "ParallelFor.h"
#include "StitchBlend.h"
#include "StitchElement.h"
#include "StitchOptions.h"

namespace {

// Nearest integer with ties to even (the processor's default rounding); a
// value that fits no 64-bit integer, NaN included, gives INT64_MIN.
inline int64_t RoundHalfEven(double v) {
    return _mm_cvtsd_si64(_mm_set_sd(v));
}

// The source layer and the per-image colour terms of one warp.
class WarpSampler {
public:
    WarpSampler(const CImage& source, const CStitchElement& element, long brightness)
        : m_pBits(source.m_pBits),
          m_lRowBytes(source.m_lRowBytes),
          m_lMaxX(source.Width() - 2),
          m_lMaxY(source.Height() - 2),
          m_pLut(element.m_abyLut),
          m_lBrightness(brightness) {}

    // Writes the sample of source position (xs, ys) into out; false (out
    // untouched) when the position has no 2 x 2 neighbourhood in the source.
    [[gnu::always_inline]] bool Sample(double xs, double ys, unsigned char* out) const {
        if (!(xs >= 0) || !(ys >= 0)) return false;
        const int64_t ix = RoundHalfEven(xs - 0.5);
        const int64_t iy = RoundHalfEven(ys - 0.5);
        if (ix < 0 || ix > m_lMaxX || iy < 0 || iy > m_lMaxY) return false;
        const long fx = static_cast<long>(RoundHalfEven((xs - ix) * 256 - 0.5));
        const long fy = static_cast<long>(RoundHalfEven((ys - iy) * 256 - 0.5));
        const long w00 = (256 - fx) * (256 - fy);
        const long w10 = fx * (256 - fy);
        const long w01 = (256 - fx) * fy;
        const long w11 = fx * fy;
        const unsigned char* p00 = m_pBits + iy * m_lRowBytes + 3 * ix;
        const unsigned char* p01 = p00 + m_lRowBytes;
        for (int c = 0; c < 3; ++c) {
            const unsigned char* lut = m_pLut[c];
            long v = (lut[p00[c]] * w00 + lut[p00[c + 3]] * w10 + lut[p01[c + 3]] * w11 +
                      lut[p01[c]] * w01) >>
                     16;
            v += m_lBrightness;
            out[c] = static_cast<unsigned char>(std::clamp(v, 0L, 255L));
        }
        return true;
    }

private:
    const unsigned char* m_pBits;
    int64_t m_lRowBytes;
    int64_t m_lMaxX;
    int64_t m_lMaxY;
    const unsigned char (*m_pLut)[256];
    long m_lBrightness;
};

// Output pixel and mask bit of canvas pixel (x, y) of a warped image whose
// pixel (0, 0) is canvas pixel (left, top).
class WarpTarget {
public:
    WarpTarget(CImage& image, CMask& mask, const tagRECT& bound)
        : m_image(image), m_mask(mask), m_lLeft(bound.left), m_lTop(bound.top) {}

    unsigned char* Pixel(long x, long y) const {
        return m_image.m_pBits + int64_t{y - m_lTop} * m_image.m_lRowBytes +
               3 * int64_t{x - m_lLeft};
    }
    void Cover(long x, long y) const {
        m_mask.SetPixel(static_cast<unsigned long>(y - m_lTop),
                        static_cast<unsigned long>(x - m_lLeft), true);
    }

private:
    CImage& m_image;
    CMask& m_mask;
    long m_lLeft;
    long m_lTop;
};

// Progress before line i of n, in the warp's range.
inline bool ReportLine(long start, long end, long i, long n) {
    return CStitchOptions::ShowProgress(start + (end - start) * i / n);
}

// Walks the covered pixels of a column-ordered warp in strips of columns,
// row by row inside a strip, so that the output rows and the source rows
// are read and written close together. setup(i, x) prepares column x (the
// strip's i-th); pixel(i, x, y) warps one pixel and may run on several
// threads at once. Progress is reported before each column, on the caller's
// thread. false when cancelled.
constexpr long kStripColumns = 1024;

template <typename Setup, typename Pixel>
bool WalkColumnStrips(const CScanRegion& region, long start, long end, Setup&& setup,
                      Pixel&& pixel) {
    const tagRECT& bound = region.m_rcBound;
    const long n = bound.right - bound.left;
    long first[kStripColumns], last[kStripColumns];
    for (long x0 = bound.left; x0 < bound.right; x0 += kStripColumns) {
        const long count = std::min(kStripColumns, long{bound.right} - x0);
        long top = bound.bottom, bottom = long{bound.top} - 1;
        for (long i = 0; i < count; ++i) {
            if (ReportLine(start, end, x0 + i - bound.left, n)) return false;
            const LineSegment& span = region.ColSpan(x0 + i);
            first[i] = std::max(span.m_lMin, long{bound.top});
            last[i] = std::min(span.m_lMax, long{bound.bottom} - 1);
            if (first[i] > last[i]) continue;
            top = std::min(top, first[i]);
            bottom = std::max(bottom, last[i]);
            setup(i, x0 + i);
        }
        // Rows write disjoint output pixels and mask bytes: blocks of them go to threads.
        constexpr long kRowBlock = 16;
        tessaro::ParallelFor(0, (bottom - top + kRowBlock) / kRowBlock, [&](long block) {
            const long yEnd = std::min(bottom, top + (block + 1) * kRowBlock - 1);
            for (long y = top + block * kRowBlock; y <= yEnd; ++y)
                for (long i = 0; i < count; ++i)
                    if (y >= first[i] && y <= last[i]) pixel(i, x0 + i, y);
        });
    }
    return true;
}

// v <- v M for a row vector v and a row-major 3 x 3 matrix m.
inline void TimesMatrix(double v[3], const double m[9]) {
    const double x = v[0] * m[0] + v[1] * m[3] + v[2] * m[6];
    const double y = v[0] * m[1] + v[1] * m[4] + v[2] * m[7];
    const double z = v[0] * m[2] + v[1] * m[5] + v[2] * m[8];
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

// Camera-frame point (X, Y, Z) to a source position: only points in front
// of the camera (Z < 0) have one.
inline bool FilmPosition(double X, double Y, double Z, double fz, double cx, double cy, double& xs,
                         double& ys) {
    if (!(Z < 0)) return false;
    const double scale = -fz / Z;
    xs = cx + X * scale;
    ys = cy + Y * scale;
    return true;
}

}  // namespace

long CStitchBlend::Project2Cylinder(CImage* source, CStitchElement* element, long k,
                                    std::unique_ptr<CImage>& warped, std::unique_ptr<CMask>& mask,
                                    unsigned long& locked, long start, long end) {
    if (CStitchOptions::ShowProgress(start)) return StitchCancelled;
    const CScanRegion& region = m_pScanRegion[k];
    const tagRECT bound = region.m_rcBound;
    if (const long rc = AllocImageAndMask(warped, mask, bound, locked)) return rc;
    const long style = m_pOptions->m_matrix.m_lStyle;
    const long brightness =
        style == STITCH_360 || style == STITCH_TILE ? element->m_lBrightness : 0;
    const WarpSampler sampler(*source, *element, brightness);
    const WarpTarget target(*warped, *mask, bound);
    const double fz = m_pOptions->m_camera.m_dFocalLength / CStitchPyramid::ZoomRatio(m_lLevel);
    const double cx = 0.5 * (source->Width() - 1);
    const double cy = 0.5 * (source->Height() - 1);
    const auto& m = element->m_tfImage.m_dMatrix;
    if (style != STITCH_360) {
        // Row vector (A, y, B) times the image transform: the terms of A and
        // B are fixed for a column, y adds one term per row.
        double column[kStripColumns][3];
        const bool done = WalkColumnStrips(
            region, start, end,
            [&](long i, long x) {
                const double theta = x / m_dRadius;
                const double A = m_dRadius * std::sin(theta);
                const double B = -m_dRadius * std::cos(theta);
                column[i][0] = A * m[0][0] + B * m[2][0];
                column[i][1] = A * m[0][1] + B * m[2][1];
                column[i][2] = A * m[0][2] + B * m[2][2];
            },
            [&](long i, long x, long y) {
                double xs, ys;
                if (FilmPosition(column[i][0] + y * m[1][0], column[i][1] + y * m[1][1],
                                 column[i][2] + y * m[1][2], fz, cx, cy, xs, ys) &&
                    sampler.Sample(xs, ys, target.Pixel(x, y)))
                    target.Cover(x, y);
            });
        if (!done) return StitchCancelled;
        return CStitchOptions::ShowProgress(end) ? StitchCancelled : StitchOk;
    }
    // 360 row: the closure rotation spreads linearly down each column
    // between the angles at its two ends; one turn step per row.
    const long n = bound.right - bound.left;
    double turnStep[9];
    for (long x = bound.left; x < bound.right; ++x) {
        if (ReportLine(start, end, x - bound.left, n)) return StitchCancelled;
        const LineSegment& span = region.ColSpan(x);
        if (span.IsEmpty()) continue;
        const double theta = x / m_dRadius;
        const double A = m_dRadius * std::sin(theta);
        const double B = -m_dRadius * std::cos(theta);
        double xs, ys;
        const DLineSegment& angles = region.ColAngle(x);
        const long y0 = span.m_lMin, y1 = span.m_lMax;
        const double s = std::fabs(angles.m_dMax - angles.m_dMin) >= 0.01 && y1 > y0
                             ? (angles.m_dMax - angles.m_dMin) / (y1 - y0)
                             : 0.0;
        double startTurn[9];
        CCoordinate::AxisAngle2UOM(startTurn, m_pdAxis.get(), angles.m_dMin - s);
        CCoordinate::AxisAngle2UOM(turnStep, m_pdAxis.get(), s);
        double P[3] = {A, static_cast<double>(y0 - 1), B};
        double D[3] = {0, 1, 0};
        TimesMatrix(P, startTurn);
        TimesMatrix(D, startTurn);
        for (long y = y0; y <= y1; ++y) {
            for (int i = 0; i < 3; ++i) P[i] += D[i];
            TimesMatrix(P, turnStep);
            TimesMatrix(D, turnStep);
            if (y < bound.top || y >= bound.bottom) continue;
            // The camera-frame point: the transform's transpose applied to P.
            const double X = P[0] * m[0][0] + P[1] * m[1][0] + P[2] * m[2][0];
            const double Y = P[0] * m[0][1] + P[1] * m[1][1] + P[2] * m[2][1];
            const double Z = P[0] * m[0][2] + P[1] * m[1][2] + P[2] * m[2][2];
            if (!FilmPosition(X, Y, Z, fz, cx, cy, xs, ys)) continue;
            unsigned char* out = target.Pixel(x, y);
            if (sampler.Sample(xs, ys, out)) target.Cover(x, y);
        }
    }
    return CStitchOptions::ShowProgress(end) ? StitchCancelled : StitchOk;
}

long CStitchBlend::Project2CylinderVert(CImage* source, CStitchElement* element, long k,
                                        std::unique_ptr<CImage>& warped,
                                        std::unique_ptr<CMask>& mask, unsigned long& locked,
                                        long start, long end) {
    if (CStitchOptions::ShowProgress(start)) return StitchCancelled;
    const CScanRegion& region = m_pScanRegion[k];
    const tagRECT bound = region.m_rcBound;
    if (const long rc = AllocImageAndMask(warped, mask, bound, locked)) return rc;
    const WarpSampler sampler(*source, *element, 0);
    const WarpTarget target(*warped, *mask, bound);
    const double fz = m_pOptions->m_camera.m_dFocalLength / CStitchPyramid::ZoomRatio(m_lLevel);
    const double cx = 0.5 * (source->Width() - 1);
    const double cy = 0.5 * (source->Height() - 1);
    const auto& m = element->m_tfImage.m_dMatrix;
    const long n = bound.bottom - bound.top;
    for (long y = bound.top; y < bound.bottom; ++y) {
        if (ReportLine(start, end, y - bound.top, n)) return StitchCancelled;
        const LineSegment& span = region.RowSpan(y);
        if (span.IsEmpty()) continue;
        const double theta = y / m_dRadius;
        const double A = m_dRadius * std::sin(theta);
        const double B = -m_dRadius * std::cos(theta);
        // Row vector (x, A, B) times the transform; x adds one term per column.
        const double X0 = A * m[1][0] + B * m[2][0];
        const double Y0 = A * m[1][1] + B * m[2][1];
        const double Z0 = A * m[1][2] + B * m[2][2];
        const long xBegin = std::max(span.m_lMin, long{bound.left});
        const long xEnd = std::min(span.m_lMax, long{bound.right} - 1);
        unsigned char* out = target.Pixel(xBegin, y);
        for (long x = xBegin; x <= xEnd; ++x, out += 3) {
            double xs, ys;
            if (!FilmPosition(X0 + x * m[0][0], Y0 + x * m[0][1], Z0 + x * m[0][2], fz, cx, cy, xs,
                              ys))
                continue;
            if (sampler.Sample(xs, ys, out)) target.Cover(x, y);
        }
    }
    return CStitchOptions::ShowProgress(end) ? StitchCancelled : StitchOk;
}

long CStitchBlend::Project2Sphere(CImage* source, CStitchElement* element, long k,
                                  std::unique_ptr<CImage>& warped, std::unique_ptr<CMask>& mask,
                                  unsigned long& locked, long start, long end) {
    if (CStitchOptions::ShowProgress(start)) return StitchCancelled;
    const CScanRegion& region = m_pScanRegion[k];
    const tagRECT bound = region.m_rcBound;
    if (const long rc = AllocImageAndMask(warped, mask, bound, locked)) return rc;
    const WarpSampler sampler(*source, *element, 0);
    const WarpTarget target(*warped, *mask, bound);
    const double fz = m_pOptions->m_camera.m_dFocalLength / CStitchPyramid::ZoomRatio(m_lLevel);
    const double cx = 0.5 * (source->Width() - 1);
    const double cy = 0.5 * (source->Height() - 1);
    const auto& m = element->m_tfImage.m_dMatrix;
    const double R = m_dRadius;
    // Canvas (x, y) is the sphere point R (cos phi sin theta, sin phi,
    // -cos phi cos theta) with theta = x / R, phi = y / R. Its camera-frame
    // point is cos phi * P(theta) + sin phi * Q: latitude terms per row,
    // longitude terms per column.
    const long rows = bound.bottom - bound.top;
    std::unique_ptr<double[]> latitude(new (std::nothrow) double[2 * static_cast<size_t>(rows)]);
    if (!latitude) return StitchErrArgument;
    for (long y = bound.top; y < bound.bottom; ++y) {
        latitude[2 * (y - bound.top)] = std::cos(y / R);
        latitude[2 * (y - bound.top) + 1] = std::sin(y / R);
    }
    const double Q[3] = {R * m[1][0], R * m[1][1], R * m[1][2]};
    double column[kStripColumns][3];
    const bool done = WalkColumnStrips(
        region, start, end,
        [&](long i, long x) {
            const double sinTheta = R * std::sin(x / R), cosTheta = -R * std::cos(x / R);
            column[i][0] = sinTheta * m[0][0] + cosTheta * m[2][0];
            column[i][1] = sinTheta * m[0][1] + cosTheta * m[2][1];
            column[i][2] = sinTheta * m[0][2] + cosTheta * m[2][2];
        },
        [&](long i, long x, long y) {
            const double cosPhi = latitude[2 * (y - bound.top)];
            const double sinPhi = latitude[2 * (y - bound.top) + 1];
            const double* P = column[i];
            double xs, ys;
            if (FilmPosition(cosPhi * P[0] + sinPhi * Q[0], cosPhi * P[1] + sinPhi * Q[1],
                             cosPhi * P[2] + sinPhi * Q[2], fz, cx, cy, xs, ys) &&
                sampler.Sample(xs, ys, target.Pixel(x, y)))
                target.Cover(x, y);
        });
    if (!done) return StitchCancelled;
    return CStitchOptions::ShowProgress(end) ? StitchCancelled : StitchOk;
}
