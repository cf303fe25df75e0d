// The inverse warps of the blend stage: every covered canvas pixel is traced
// back through a projection (a small type per surface) into the source layer
// and sampled bilinearly with 8-bit fixed-point weights through the element's
// per-channel tables. One loop walks the pixels of every projection.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Coordinate.h"
#include "Host.h"
#include "ParallelFor.h"
#include "StitchBlend.h"
#include "StitchElement.h"
#include "StitchOptions.h"

namespace {

// Nearest integer with ties to even (the processor's default rounding); a
// value that fits no 64-bit integer, NaN included, gives INT64_MIN.
inline int64_t RoundHalfEvenWarp(double v) {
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
        const int64_t ix = RoundHalfEvenWarp(xs - 0.5);
        const int64_t iy = RoundHalfEvenWarp(ys - 0.5);
        if (ix < 0 || ix > m_lMaxX || iy < 0 || iy > m_lMaxY) return false;
        const long fx = static_cast<long>(RoundHalfEvenWarp((xs - ix) * 256 - 0.5));
        const long fy = static_cast<long>(RoundHalfEvenWarp((ys - iy) * 256 - 0.5));
        const long w00 = (256 - fx) * (256 - fy);
        const long w10 = fx * (256 - fy);
        const long w01 = (256 - fx) * fy;
        const long w11 = fx * fy;
        const unsigned char* p00 = m_pBits + iy * m_lRowBytes + 3 * ix;
        const unsigned char* p01 = p00 + m_lRowBytes;
        // Unrolled, the three channels' loads and products interleave.
#pragma GCC unroll 3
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
    return Host::ShowProgress(start + (end - start) * i / n);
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

// v <- v M for a row vector v and a row-major 3 x 3 matrix m.
inline void TimesMatrix(double v[3], const double m[9]) {
    const double x = v[0] * m[0] + v[1] * m[3] + v[2] * m[6];
    const double y = v[0] * m[1] + v[1] * m[4] + v[2] * m[7];
    const double z = v[0] * m[2] + v[1] * m[5] + v[2] * m[8];
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

using Matrix3 = double[3][3];

// A projection gives the camera-frame point of canvas pixel (x, y). It is
// walked line by line, canvas columns (kAlongColumns) or rows, in strips of
// kStripLines lines: Line(i, line) prepares the terms fixed for a line (the
// strip's i-th) on the caller's thread; Point(i, x, y, p) may then run on
// several threads at once. One walked along rows gives a row's Terms(i),
// whose Point(x, p) is linear in x.

// A cylinder around the vertical axis (along columns: canvas x is the angle,
// y the height) or the horizontal one (a column of images: y is the angle, x
// the width). Row vector (A, y, B), or (x, A, B), times the image transform:
// the terms of A and B are fixed for a line, the other coordinate adds one
// term per pixel.
template <bool AlongColumns>
class Cylinder {
public:
    static constexpr bool kAlongColumns = AlongColumns;
    static constexpr long kStripLines = 1024;

    Cylinder(const Matrix3& m, double radius) : m_(m), m_dRadius(radius) {}
    void Line(long i, long line) {
        const double theta = line / m_dRadius;
        const double A = m_dRadius * std::sin(theta);
        const double B = -m_dRadius * std::cos(theta);
        m_line[i][0] = A * m_[kAngleRow][0] + B * m_[2][0];
        m_line[i][1] = A * m_[kAngleRow][1] + B * m_[2][1];
        m_line[i][2] = A * m_[kAngleRow][2] + B * m_[2][2];
    }
    // A line's point is base + along * step, along the pixel's other coordinate.
    struct LineTerms {
        double base[3];
        double step[3];
        void Point(long along, double p[3]) const {
            p[0] = base[0] + along * step[0];
            p[1] = base[1] + along * step[1];
            p[2] = base[2] + along * step[2];
        }
    };
    LineTerms Terms(long i) const {
        const double* step = m_[1 - kAngleRow];
        return {{m_line[i][0], m_line[i][1], m_line[i][2]}, {step[0], step[1], step[2]}};
    }
    void Point(long i, long x, long y, double p[3]) const {
        Terms(i).Point(kAlongColumns ? y : x, p);
    }

private:
    static constexpr int kAngleRow = kAlongColumns ? 0 : 1;
    const Matrix3& m_;
    double m_dRadius;
    double m_line[kStripLines][3];
};

// A 360 row: the closure rotation spreads linearly down each column between
// the angles at its two ends, one turn step per row, so a column's points
// follow one another and are made whole when the column is prepared.
class CylinderCircle {
public:
    static constexpr bool kAlongColumns = true;
    static constexpr long kStripLines = 32;

    CylinderCircle(const Matrix3& m, double radius, const CScanRegion& region, const double* axis)
        : m_(m),
          m_dRadius(radius),
          m_region(region),
          m_pAxis(axis),
          m_lTop(region.m_rcBound.top),
          m_lRows(region.m_rcBound.bottom - region.m_rcBound.top),
          m_points(new (std::nothrow) double[kStripLines * 3 * static_cast<size_t>(m_lRows)]) {}
    bool Ready() const { return m_points != nullptr; }
    void Line(long i, long x) {
        const LineSegment& span = m_region.ColSpan(x);
        const double theta = x / m_dRadius;
        const double A = m_dRadius * std::sin(theta);
        const double B = -m_dRadius * std::cos(theta);
        const DLineSegment& angles = m_region.ColAngle(x);
        const long y0 = span.m_lMin, y1 = span.m_lMax;
        const double s = std::fabs(angles.m_dMax - angles.m_dMin) >= 0.01 && y1 > y0
                             ? (angles.m_dMax - angles.m_dMin) / (y1 - y0)
                             : 0.0;
        double startTurn[9], turnStep[9];
        CCoordinate::AxisAngle2UOM(startTurn, m_pAxis, angles.m_dMin - s);
        CCoordinate::AxisAngle2UOM(turnStep, m_pAxis, s);
        double P[3] = {A, static_cast<double>(y0 - 1), B};
        double D[3] = {0, 1, 0};
        TimesMatrix(P, startTurn);
        TimesMatrix(D, startTurn);
        const long bottom = m_lTop + m_lRows;
        for (long y = y0; y <= y1; ++y) {
            for (int c = 0; c < 3; ++c) P[c] += D[c];
            TimesMatrix(P, turnStep);
            TimesMatrix(D, turnStep);
            if (y < m_lTop || y >= bottom) continue;
            // The camera-frame point: the transform's transpose applied to P.
            double* out = At(i, y);
            out[0] = P[0] * m_[0][0] + P[1] * m_[1][0] + P[2] * m_[2][0];
            out[1] = P[0] * m_[0][1] + P[1] * m_[1][1] + P[2] * m_[2][1];
            out[2] = P[0] * m_[0][2] + P[1] * m_[1][2] + P[2] * m_[2][2];
        }
    }
    void Point(long i, long, long y, double p[3]) const {
        const double* at = At(i, y);
        p[0] = at[0];
        p[1] = at[1];
        p[2] = at[2];
    }

private:
    double* At(long i, long y) const { return m_points.get() + 3 * (i * m_lRows + (y - m_lTop)); }

    const Matrix3& m_;
    double m_dRadius;
    const CScanRegion& m_region;
    const double* m_pAxis;
    long m_lTop;
    long m_lRows;
    std::unique_ptr<double[]> m_points;
};

// A sphere: canvas (x, y) is the point R (cos phi sin theta, sin phi,
// -cos phi cos theta) with theta = x / R, phi = y / R. Its camera-frame
// point is cos phi * P(theta) + sin phi * Q: latitude terms per row,
// longitude terms per column.
class Sphere {
public:
    static constexpr bool kAlongColumns = true;
    static constexpr long kStripLines = 1024;

    Sphere(const Matrix3& m, double radius, const tagRECT& bound)
        : m_(m),
          m_dRadius(radius),
          m_lTop(bound.top),
          m_latitude(new (std::nothrow) double[2 * static_cast<size_t>(bound.bottom - bound.top)]),
          m_Q{radius * m[1][0], radius * m[1][1], radius * m[1][2]} {
        if (!m_latitude) return;
        for (long y = bound.top; y < bound.bottom; ++y) {
            m_latitude[2 * (y - bound.top)] = std::cos(y / radius);
            m_latitude[2 * (y - bound.top) + 1] = std::sin(y / radius);
        }
    }
    bool Ready() const { return m_latitude != nullptr; }
    void Line(long i, long x) {
        const double R = m_dRadius;
        const double sinTheta = R * std::sin(x / R), cosTheta = -R * std::cos(x / R);
        m_column[i][0] = sinTheta * m_[0][0] + cosTheta * m_[2][0];
        m_column[i][1] = sinTheta * m_[0][1] + cosTheta * m_[2][1];
        m_column[i][2] = sinTheta * m_[0][2] + cosTheta * m_[2][2];
    }
    void Point(long i, long, long y, double p[3]) const {
        const double cosPhi = m_latitude[2 * (y - m_lTop)];
        const double sinPhi = m_latitude[2 * (y - m_lTop) + 1];
        const double* P = m_column[i];
        p[0] = cosPhi * P[0] + sinPhi * m_Q[0];
        p[1] = cosPhi * P[1] + sinPhi * m_Q[1];
        p[2] = cosPhi * P[2] + sinPhi * m_Q[2];
    }

private:
    const Matrix3& m_;
    double m_dRadius;
    long m_lTop;
    std::unique_ptr<double[]> m_latitude;
    double m_Q[3];
    double m_column[kStripLines][3];
};

// Walks the covered pixels of a projection's lines strip by strip, output
// row by output row inside a strip, so that the output rows and the source
// rows are read and written close together; each pixel is traced back and
// sampled. Blocks of output rows go to threads: they write disjoint output
// pixels and mask bytes. Progress is reported before each line, on the
// caller's thread. false when cancelled.
template <typename Projection>
bool WalkProjection(const CScanRegion& region, long start, long end, Projection& projection,
                    const WarpSampler& sampler, const WarpTarget& target, double fz, double cx,
                    double cy) {
    constexpr long kStrip = Projection::kStripLines;
    constexpr bool kColumns = Projection::kAlongColumns;
    const tagRECT& bound = region.m_rcBound;
    // Lines and the span across them that bounds a line's covered pixels.
    const long lineBegin = kColumns ? bound.left : bound.top;
    const long lineEnd = kColumns ? bound.right : bound.bottom;
    const long acrossBegin = kColumns ? bound.top : bound.left;
    const long acrossEnd = kColumns ? bound.bottom : bound.right;
    const long n = lineEnd - lineBegin;
    long first[kStrip], last[kStrip];
    for (long l0 = lineBegin; l0 < lineEnd; l0 += kStrip) {
        const long count = std::min(kStrip, lineEnd - l0);
        // The output rows the strip covers: all of a column strip's lines,
        // or the lines themselves.
        long top = kColumns ? bound.bottom : 0, bottom = kColumns ? long{bound.top} - 1 : -1;
        for (long i = 0; i < count; ++i) {
            if (ReportLine(start, end, l0 + i - lineBegin, n)) return false;
            const LineSegment& span = kColumns ? region.ColSpan(l0 + i) : region.RowSpan(l0 + i);
            first[i] = std::max(span.m_lMin, acrossBegin);
            last[i] = std::min(span.m_lMax, acrossEnd - 1);
            if (first[i] > last[i]) continue;
            if (kColumns) {
                top = std::min(top, first[i]);
                bottom = std::max(bottom, last[i]);
            }
            projection.Line(i, l0 + i);
        }
        if (!kColumns) bottom = count - 1;
        constexpr long kRowBlock = 16;
        tessaro::ParallelFor(0, (bottom - top + kRowBlock) / kRowBlock, [&](long block) {
            const long rowEnd = std::min(bottom, top + (block + 1) * kRowBlock - 1);
            // Copies of their own: output writes cannot be seen to change them.
            const WarpSampler source = sampler;
            const WarpTarget output = target;
            const double f = fz, x0 = cx, y0 = cy;
            const auto trace = [&](const double p[3], unsigned char* out, long x, long y) {
                double xs, ys;
                if (FilmPosition(p[0], p[1], p[2], f, x0, y0, xs, ys) && source.Sample(xs, ys, out))
                    output.Cover(x, y);
            };
            for (long r = top + block * kRowBlock; r <= rowEnd; ++r) {
                double p[3];
                if constexpr (kColumns) {
                    for (long i = 0; i < count; ++i) {
                        if (r < first[i] || r > last[i]) continue;
                        projection.Point(i, l0 + i, r, p);
                        trace(p, output.Pixel(l0 + i, r), l0 + i, r);
                    }
                } else {
                    // A row's terms stay in registers while its pixels are written.
                    const auto terms = projection.Terms(r);
                    const long y = l0 + r, xEnd = last[r];
                    unsigned char* out = output.Pixel(first[r], y);
                    for (long x = first[r]; x <= xEnd; ++x, out += 3) {
                        terms.Point(x, p);
                        trace(p, out, x, y);
                    }
                }
            }
        });
    }
    return true;
}

}  // namespace

template <typename Projection, typename... Extra>
long CStitchBlend::Project(CImage* source, CStitchElement* element, long k,
                           std::unique_ptr<CImage>& warped, std::unique_ptr<CMask>& mask,
                           unsigned long& locked, long start, long end, long brightness,
                           Extra&&... extra) {
    if (Host::ShowProgress(start)) return StitchCancelled;
    const CScanRegion& region = m_pScanRegion[k];
    const tagRECT bound = region.m_rcBound;
    if (const long rc = AllocImageAndMask(warped, mask, bound, locked)) return rc;
    const WarpSampler sampler(*source, *element, brightness);
    const WarpTarget target(*warped, *mask, bound);
    const double fz = m_pOptions->m_camera.m_dFocalLength / CStitchPyramid::ZoomRatio(m_lLevel);
    const double cx = 0.5 * (source->Width() - 1);
    const double cy = 0.5 * (source->Height() - 1);
    // Line terms of a strip are large: they live on the heap.
    const std::unique_ptr<Projection> projection(new (std::nothrow) Projection(
        element->m_tfImage.m_dMatrix, m_dRadius, std::forward<Extra>(extra)...));
    if (!projection) return StitchErrArgument;
    if constexpr (requires { projection->Ready(); })
        if (!projection->Ready()) return StitchErrArgument;
    if (!WalkProjection(region, start, end, *projection, sampler, target, fz, cx, cy))
        return StitchCancelled;
    return Host::ShowProgress(end) ? StitchCancelled : StitchOk;
}

long CStitchBlend::Project2Cylinder(CImage* source, CStitchElement* element, long k,
                                    std::unique_ptr<CImage>& warped, std::unique_ptr<CMask>& mask,
                                    unsigned long& locked, long start, long end) {
    const long style = m_pOptions->m_matrix.m_lStyle;
    const long brightness =
        style == STITCH_360 || style == STITCH_TILE ? element->m_lBrightness : 0;
    if (style == STITCH_360)
        return Project<CylinderCircle>(source, element, k, warped, mask, locked, start, end,
                                       brightness, m_pScanRegion[k], m_pdAxis.get());
    return Project<Cylinder<true>>(source, element, k, warped, mask, locked, start, end,
                                   brightness);
}

long CStitchBlend::Project2CylinderVert(CImage* source, CStitchElement* element, long k,
                                        std::unique_ptr<CImage>& warped,
                                        std::unique_ptr<CMask>& mask, unsigned long& locked,
                                        long start, long end) {
    return Project<Cylinder<false>>(source, element, k, warped, mask, locked, start, end, 0);
}

long CStitchBlend::Project2Sphere(CImage* source, CStitchElement* element, long k,
                                  std::unique_ptr<CImage>& warped, std::unique_ptr<CMask>& mask,
                                  unsigned long& locked, long start, long end) {
    return Project<Sphere>(source, element, k, warped, mask, locked, start, end, 0,
                           m_pScanRegion[k].m_rcBound);
}
