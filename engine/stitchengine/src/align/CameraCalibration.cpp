/*
 * Estimates the camera's focal length in pixels from the matched points of neighbouring images. A
 * 360 row gives it directly, as the radius of the closed circle its images span; other layouts
 * search for the length at which both images of a pair see the same angles between their points.
 * Both ways work in the pixels of the given pyramid level and scale the result up by its zoom
 * ratio. Run then limits the result to between half and five times the longest image side.
 */
#include "CameraCalibration.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <numbers>
#include <vector>

#include "ParallelFor.h"

namespace {

// The inverse golden ratio. Its square equals one minus itself, which lets each step of the search
// reuse one of the two inner points.
constexpr double kGolden = 0.6180339887498949;

// Angle between two rays from the law of cosines; rounding may push the
// cosine just past +-1, which must not become NaN.
double AngleBetween(double r1, double r2, double chordSquared) {
    // Both lengths must be nonzero; CalcMacroAngle checks this before calling.
    const double cosine = (r1 * r1 + r2 * r2 - chordSquared) / (2.0 * r1 * r2);
    return std::acos(std::clamp(cosine, -1.0, 1.0));
}

}  // namespace

long CCameraCalibration::Run(long level, CameraSettings* out) {
    const double maxSide =
        static_cast<double>(std::max(CStitchPyramid::m_lMaxW, CStitchPyramid::m_lMaxH));
    out->m_lLens = m_pOptions->m_camera.m_lLens;
    double f = m_pOptions->m_matrix.m_lStyle == STITCH_360
                   ? FocalLengthFromPanorama(level)
                   : FocalLengthFromAngleDifference(level, maxSide);
    // A 360 row without usable twins totals 0 and ends up at this lower limit. For a longest side
    // of 4000 the accepted range is 2000 to 20000.
    if (!(f >= 0.5 * maxSide)) f = 0.5 * maxSide;  // NaN too
    if (f > 5.0 * maxSide) f = 5.0 * maxSide;
    out->m_dFocalLength = f;
    return 0;
}

// Adds up how far the panorama advances from image to image; the sum is the circumference, and
// dividing it by 2 pi gives the radius, which equals the focal length. Twelve images advancing 500
// pixels each give 6000 / 2 pi = 955, or about 3820 at a zoom ratio of 4.
double CCameraCalibration::FocalLengthFromPanorama(long level) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long n = m.m_lCols;
    const auto meanX = [](const PointTwinList& list, bool other, double& mean) {
        const long count = std::clamp(list.m_lCount, 0L, PointTwinList::kCapacity);
        if (count == 0) return false;
        double sum = 0.0;
        for (long k = 0; k < count; ++k)
            sum += other ? list.m_twin[k].m_ptOther.x : list.m_twin[k].m_ptThis.x;
        mean = sum / count;
        return true;
    };
    double total = 0.0;
    for (long i = 0; i < n; ++i) {
        const CStitchElement* image = m.GetElement(i, 0);
        // Adding n before the remainder keeps the index from going negative: with 12 columns,
        // column 0 gets 11.
        const CStitchElement* left = m.GetElement((i - 1 + n) % n, 0);
        if (!image || !left) continue;
        double right = 0.0, leftEdge = 0.0;
        // An image without twins on either side tells nothing about the advance.
        if (!meanX(image->m_twinRight, false, right) || !meanX(left->m_twinRight, true, leftEdge))
            continue;
        // Both means are x positions in image i: the first of the points shared with its right
        // neighbour, the second of those shared with its left one.
        total += right - leftEdge;
    }
    return total / (2 * std::numbers::pi) * static_cast<double>(CStitchPyramid::ZoomRatio(level));
}

// Golden-section search over the focal length in level pixels; it relies on the error having a
// single minimum in the range.
double CCameraCalibration::FocalLengthFromAngleDifference(long level, double maxSide) {
    const double zoom = static_cast<double>(CStitchPyramid::ZoomRatio(level));
    const double g = maxSide / zoom;
    double lo = 0.5 * g, hi = 5.0 * g;
    // With g = 1000 the range is 500 to 5000, so the inner points start at about 2218.8 and
    // 3281.2.
    const double d = (hi - lo) * kGolden;
    double x1 = hi - d, x2 = lo + d;
    double e1 = RobustEvaluate(level, x1), e2 = RobustEvaluate(level, x2);
    // The inner points lie 0.236 of the range apart, so the loop ends once the range is about 0.42
    // pixels wide.
    while (x2 - x1 > 0.1) {
        // Equal errors take the other branch, so with no linked pairs, where each error is 0, the
        // search moves to the long end.
        if (e2 > e1) {
            hi = x2;
            x2 = x1;
            e2 = e1;
            // Mirrors the kept point within the new range, so a step costs one evaluation. In the
            // example above, the first step to this side gives 500 + 3281.2 - 2218.8, about
            // 1562.3.
            x1 = lo + hi - x2;
            e1 = RobustEvaluate(level, x1);
        } else {
            lo = x1;
            x1 = x2;
            e1 = e2;
            x2 = lo + hi - x1;
            e2 = RobustEvaluate(level, x2);
        }
    }
    const double mid = (x1 + x2) * 0.5;
    // Ran into the short end: the error keeps falling there, take the long end.
    if (mid - 0.5 * g < 0.5) return 5.0 * maxSide * zoom;
    return mid * zoom;
}

// Sums, over the linked pairs of images, how much the two images disagree about the angle between
// every two of their twins at focal length f. The cost grows with the square of the twin count.
double CCameraCalibration::RobustEvaluate(long level, double f) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long zoom = CStitchPyramid::ZoomRatio(level);
    // The linked pairs in the order their angles are summed.
    struct Link {
        const CStitchElement* A;
        const CStitchElement* B;
        const PointTwinList* twins;
        long count;
        size_t firstTerm;  // of its terms, pair (i, j > i) after those of pairs (i' < i, j)
        long firstRow;     // of its rows of terms, one per twin i
    };
    std::vector<Link> links;
    size_t terms = 0;
    long rows = 0;
    const auto link = [&](long ca, long ra, long cb, long rb, unsigned long bRight) {
        const CStitchElement* A = m.GetElement(ca, ra);
        const CStitchElement* B = m.GetElement(cb, rb);
        if (!A || !B) return;
        const PointTwinList& list = bRight ? A->m_twinRight : A->m_twinDown;
        const long n = std::clamp(list.m_lCount, 0L, PointTwinList::kCapacity);
        // The running totals are stored before this link is added, so they are its starting
        // offsets.
        links.push_back(Link{A, B, &list, n, terms, rows});
        terms += static_cast<size_t>(n * (n - 1) / 2);
        rows += n;
    };
    switch (m.m_lStyle) {
        case STITCH_HORIZONTAL:
            for (long i = 0; i + 1 < m.m_lCols; ++i) link(i, 0, i + 1, 0, 1);
            break;
        case STITCH_VERTICAL:
            for (long i = 0; i + 1 < m.m_lRows; ++i) link(0, i, 0, i + 1, 0);
            break;
        case STITCH_360:
            for (long i = 0; i < m.m_lCols; ++i) link(i, 0, (i + 1) % m.m_lCols, 0, 1);
            break;
        case STITCH_TILE:
            for (long r = 0; r < m.m_lRows; ++r)
                for (long c = 0; c + 1 < m.m_lCols; ++c) link(c, r, c + 1, r, 1);
            for (long c = 0; c < m.m_lCols; ++c)
                for (long r = 0; r + 1 < m.m_lRows; ++r) link(c, r, c, r + 1, 0);
            break;
        default:
            break;
    }
    // Every pair of twins' term on the workers, then the sums in a single pass's order, so
    // they round the same at any thread count.
    const auto term = std::make_unique_for_overwrite<double[]>(terms);
    tessaro::ParallelFor(0, rows, [&](long row) {
        // Finds the last link starting at or before this row. Links without twins share their
        // start with the next one and are passed over: counts 4, 0, 3 start at rows 0, 4, 4, and
        // row 4 finds the third link.
        const Link& l = *std::prev(std::upper_bound(
            links.begin(), links.end(), row, [](long r, const Link& k) { return r < k.firstRow; }));
        const long i = row - l.firstRow;
        // Image centre scaled to the level's pixels, so the twins become offsets from the optical
        // axis.
        const double cxA = (l.A->m_lWidth - 1) * 0.5 / zoom,
                     cyA = (l.A->m_lHeight - 1) * 0.5 / zoom;
        const double cxB = (l.B->m_lWidth - 1) * 0.5 / zoom,
                     cyB = (l.B->m_lHeight - 1) * 0.5 / zoom;
        const PointTwin& ti = l.twins->m_twin[i];
        // Skips the terms of the earlier rows, which shrink by one each time: with 5 twins, row 2
        // starts at 7, after 4 + 3. No two rows write the same slot, so the workers need no lock.
        double* out = &term[l.firstTerm + static_cast<size_t>(i * (2 * l.count - i - 1) / 2)];
        for (long j = i + 1; j < l.count; ++j) {
            const PointTwin& tj = l.twins->m_twin[j];
            *out++ = CalcMacroAngle(ti.m_ptThis.x - cxA, ti.m_ptThis.y - cyA, ti.m_ptOther.x - cxB,
                                    ti.m_ptOther.y - cyB, tj.m_ptThis.x - cxA, tj.m_ptThis.y - cyA,
                                    tj.m_ptOther.x - cxB, tj.m_ptOther.y - cyB, f);
        }
    });
    double sum = 0.0;
    for (const Link& l : links) {
        // The subtotal per link is part of the summing order; adding straight into sum could round
        // differently.
        double angles = 0.0;
        const size_t pairs = static_cast<size_t>(l.count * (l.count - 1) / 2);
        for (size_t k = 0; k < pairs; ++k) angles += term[l.firstTerm + k];
        sum += angles;
    }
    return sum;
}

// Compares the angle between two scene points as seen from each image. Turning the camera about
// its centre leaves that angle unchanged, so the right f makes alpha and beta agree.
double CCameraCalibration::CalcMacroAngle(double ax1, double ay1, double bx1, double by1,
                                          double ax2, double ay2, double bx2, double by2,
                                          double f) {
    const double r1 = std::sqrt(ax1 * ax1 + ay1 * ay1 + f * f);
    const double r2 = std::sqrt(bx1 * bx1 + by1 * by1 + f * f);
    const double r3 = std::sqrt(ax2 * ax2 + ay2 * ay2 + f * f);
    const double r4 = std::sqrt(bx2 * bx2 + by2 * by2 + f * f);
    if (r1 == 0.0 || r2 == 0.0 || r3 == 0.0 || r4 == 0.0) return 0.0;
    const double alpha =
        AngleBetween(r1, r3, (ax1 - ax2) * (ax1 - ax2) + (ay1 - ay2) * (ay1 - ay2));
    const double beta = AngleBetween(r2, r4, (bx1 - bx2) * (bx1 - bx2) + (by1 - by2) * (by1 - by2));
    // Angles shrink as f grows, so their bare difference would favour long focal lengths; the ray
    // lengths grow with f and offset this. At f = 1000, points 100 apart in one image and 110 in
    // the other, measured from the centre, give 4011 * 0.00989, about 39.7.
    return (r1 + r2 + r3 + r4) * std::fabs(alpha - beta);
}
