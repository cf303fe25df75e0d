/*
 * Computes where each image lands on the shared canvas and how far it reaches along canvas rows
 * and columns. Run and PanoramaRun go through the same stages: trace each image into a closed
 * outline, take the bounding rectangles and their union as the canvas, then fill the scan regions
 * and copy the rectangles to the images. Each stage reads what the one before left in the outlines
 * and regions, so their order is fixed. CodingEdges also sets the perimeter, radius and height
 * limits for later steps.
 */
#include "StitchLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>

#include "Coordinate.h"
#include "StitchOptions.h"

namespace {

// A range starts inside out, so the first real coordinate replaces both ends.
constexpr long kEmptyLo = 2147483647;
constexpr long kEmptyHi = -2147483647;
// Canvas coordinates stay far inside 32 bits.
constexpr double kCoordinateLimit = 1e9;

// Nearest integer, halves to even; non-finite or huge values are pinned.
long RoundToPixel(double v) {
    // NaN has to be caught first, because clamp lets it through and lrint has no defined result
    // for it.
    if (!std::isfinite(v)) return 0;
    return std::lrint(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

// Moves an outline along the axis that runs round the cylinder: y for a vertical column, x
// otherwise. Ranges kept by the caller are not updated.
void ShiftAlongTurn(CStitchLayout::Outline& o, bool alongY, long by) {
    for (long i = 0; i < o.count; ++i) {
        int32_t& v = alongY ? o.points[i].y : o.points[i].x;
        v = static_cast<int32_t>(v + by);
    }
}

// Measures the points afresh, which is needed after the seam step because that moves only some of
// them.
void RangeAlongTurn(const CStitchLayout::Outline& o, bool alongY, long& lo, long& hi) {
    lo = kEmptyLo;
    hi = kEmptyHi;
    for (long i = 0; i < o.count; ++i) {
        const long v = alongY ? o.points[i].y : o.points[i].x;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

// The count is raised only once every requested array exists, so a failed call leaves an outline
// that loops treat as empty. Calling it again frees the earlier points, as the second trace of
// PanoramaRun does.
bool AllocateOutline(CStitchLayout::Outline& o, long count, bool withAngles) {
    o.count = 0;
    o.points.reset(new (std::nothrow) tagPOINT[count]);
    if (withAngles) o.angles.reset(new (std::nothrow) double[count]);
    if (!o.points || (withAngles && !o.angles)) return false;
    o.count = count;
    return true;
}

}  // namespace

long CStitchLayout::CellCount() const {
    return m_pOptions->m_matrix.m_lCols * m_pOptions->m_matrix.m_lRows;
}

// Splits a row-major index: with 3 columns, k = 5 is column 2, row 1. Callers skip a null cell but
// its index stays used, so outlines and regions line up with the grid.
CStitchElement* CStitchLayout::ElementAt(long k) const {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    return m.m_lCols > 0 ? m.GetElement(k % m.m_lCols, k / m.m_lCols) : nullptr;
}

void CStitchLayout::StoreWarpRectangles() const {
    for (long k = 0; k < CellCount(); ++k)
        if (CStitchElement* e = ElementAt(k)) e->m_rcWarp = m_pRegions[k].m_rcBound;
}

long CStitchLayout::Run() {
    std::unique_ptr<Outline[]> outlines(new (std::nothrow) Outline[CellCount()]);
    if (!outlines) return StitchErrArgument;
    const long r = m_pOptions->m_camera.m_lLens == LENS_TELEPHOTO
                       ? CodingEdgesTelephoto(outlines.get())
                       : CodingEdges(outlines.get());
    if (r != 0) return r;
    // Bounds come before spans, because ScanLines sizes each region from its m_rcBound.
    ExtractBorder(outlines.get(), m_pRegions);
    if (const long s = ScanLines(outlines.get(), m_pRegions, false)) return s;
    StoreWarpRectangles();
    return 0;
}

// The first trace ignores the closure rotation and serves to find each image's rectangle. The
// second walks those rectangles and tilts every border point, so the first regions must live until
// it is done. The second ExtractBorder then overwrites the canvas of the first.
long CStitchLayout::PanoramaRun(const double* axis, double angle) {
    const long n = CellCount();
    std::unique_ptr<CScanRegion[]> first(new (std::nothrow) CScanRegion[n]);
    std::unique_ptr<Outline[]> outlines(new (std::nothrow) Outline[n]);
    if (!first || !outlines) return StitchErrArgument;
    if (const long r = CodingEdges(outlines.get())) return r;
    ExtractBorder(outlines.get(), first.get());
    if (const long r = ScanLines(outlines.get(), first.get(), false)) return r;
    if (const long r = CodingEdgesPanorama(outlines.get(), first.get(), axis, angle)) return r;
    first.reset();
    ExtractBorder(outlines.get(), m_pRegions);
    if (const long r = ScanLines(outlines.get(), m_pRegions, true)) return r;
    StoreWarpRectangles();
    return 0;
}

// Traces every image border through the projection, then settles which turn of the cylinder each
// outline belongs to. Positions are only known modulo the perimeter, so neighbours can come out a
// full turn apart.
long CStitchLayout::CodingEdges(Outline* outlines) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const double zoom = static_cast<double>(1L << m_lLevel);
    const double focal = m_pOptions->m_camera.m_dFocalLength;
    // Rounded to whole pixels so that wrapping by it is exact: a focal length of 1000 at level 1
    // gives 3141.59, kept as 3142.
    m_lPerimeter = static_cast<long>(2 * std::numbers::pi * focal / zoom + 0.5);
    // Without a focal length there is no surface to lay the images on.
    if (!(focal > 0) || m_lPerimeter < 2) return StitchErrFailed;
    // Derived from the rounded perimeter, not the focal length, so that the two agree: 3142 gives
    // 500.06 instead of 500, and height limits of -2500 and 2500.
    m_dRadius = m_lPerimeter * 0.5 / 3.141592653589793;
    m_lMinV = static_cast<long>(-5.0 * m_dRadius);
    m_lMaxV = static_cast<long>(5.0 * m_dRadius);
    const CProjection projection(m.m_lStyle, m_pOptions->m_lMethod);
    const bool alongY = m.m_lStyle == STITCH_VERTICAL;
    const long n = CellCount();
    std::unique_ptr<long[]> lows(new (std::nothrow) long[n]);
    std::unique_ptr<long[]> highs(new (std::nothrow) long[n]);
    if (!lows || !highs) return StitchErrArgument;

    for (long k = 0; k < n; ++k) {
        lows[k] = kEmptyLo;
        highs[k] = kEmptyHi;
        const CStitchElement* e = ElementAt(k);
        if (!e) continue;
        const long w = static_cast<long>(e->m_lWidth / zoom);
        const long h = static_cast<long>(e->m_lHeight / zoom);
        // An image of less than 2 x 2 pixels has no outline to trace.
        if (w < 2 || h < 2) return StitchErrFailed;
        // The centre of the full-size image scaled down, not of the truncated grid. A width of 803
        // at zoom 4 gives w = 200 and cx = 100.25, where the grid's own centre is 99.5.
        const double cx = (e->m_lWidth - 1) * 0.5 / zoom, cy = (e->m_lHeight - 1) * 0.5 / zoom;
        Outline& o = outlines[k];
        if (!AllocateOutline(o, 2 * (w + h), false)) return StitchErrArgument;
        long lo = kEmptyLo, hi = kEmptyHi, i = 0;
        const auto add = [&](long x, long y) {
            const FilmCoord film{x - cx, y - cy, focal / zoom};
            PictureCoord pic{0, 0, m_dRadius};
            projection.Film2Picture(&film, &pic, &e->m_tfImage);
            GetPointOnEdge(&o.points[i++], pic, lo, hi);
        };
        // The four sides form one closed loop, as ScanLines joins each point to the next and the
        // last to the first. Each corner is stored twice, once by each side that meets there.
        for (long x = 0; x < w; ++x) add(x, 0);
        for (long y = 0; y < h; ++y) add(w - 1, y);
        for (long x = w - 1; x >= 0; --x) add(x, h - 1);
        for (long y = h - 1; y >= 0; --y) add(0, y);
        // More than half a turn is taken to mean that the image lies across the seam. With a
        // perimeter of 3142, points at 3100 to 3141 and 0 to 200 become 3100 to 3342, one piece
        // again.
        if (hi - lo > m_lPerimeter / 2) {
            for (long p = 0; p < o.count; ++p) {
                int32_t& v = alongY ? o.points[p].y : o.points[p].x;
                if (v < m_lPerimeter / 2) v = static_cast<int32_t>(v + m_lPerimeter);
            }
            RangeAlongTurn(o, alongY, lo, hi);
        }
        lows[k] = lo;
        highs[k] = hi;
    }

    if (m.m_lStyle == STITCH_VERTICAL) {
        const long last = m.m_lRows - 1;
        for (long k = 0; k < last && highs[k] > highs[last]; ++k)
            if (ElementAt(k)) ShiftAlongTurn(outlines[k], true, -m_lPerimeter);
    }
    if (m.m_lStyle == STITCH_VERTICAL || m.m_lStyle == STITCH_HORIZONTAL) {
        const long count = alongY ? m.m_lRows : m.m_lCols;
        for (long k = 1; k < count; ++k) {
            if (!ElementAt(k) || !ElementAt(k - 1)) continue;
            // A gap after the previous image means this one sits a turn too far on. With a
            // perimeter of 3142 and a neighbour ending at 300, an image at 3000 to 3342 moves to
            // -142 to 200. Its range is measured again because the next image is compared with it.
            if (highs[k - 1] < lows[k]) {
                ShiftAlongTurn(outlines[k], alongY, -m_lPerimeter);
                RangeAlongTurn(outlines[k], alongY, lows[k], highs[k]);
            }
        }
    }
    return 0;
}

// Flat layout: the first two rows of the image's matrix map pixels straight to the canvas, with no
// projection or wrapping.
long CStitchLayout::CodingEdgesTelephoto(Outline* outlines) {
    const double zoom = static_cast<double>(1L << m_lLevel);
    for (long k = 0; k < CellCount(); ++k) {
        const CStitchElement* e = ElementAt(k);
        if (!e) continue;
        const long w = static_cast<long>(e->m_lWidth / zoom);
        const long h = static_cast<long>(e->m_lHeight / zoom);
        if (w < 2 || h < 2) return StitchErrFailed;
        const auto& g = e->m_tfImage.m_dMatrix;
        Outline& o = outlines[k];
        if (!AllocateOutline(o, 2 * (w + h), false)) return StitchErrArgument;
        long i = 0;
        // Each point is computed from the start corner, not from the point before, so rounding
        // does not build up along a side.
        const auto edge = [&](double x, double y, double dx, double dy, long steps) {
            for (long s = 0; s < steps; ++s)
                o.points[i++] = tagPOINT{static_cast<int32_t>(RoundToPixel(x + dx * s - 0.5)),
                                         static_cast<int32_t>(RoundToPixel(y + dy * s))};
        };
        const double wl = w - 1, hl = h - 1;
        edge(g[0][2], g[1][2], g[0][0], g[1][0], w);
        edge(g[0][0] * wl + g[0][2], g[1][0] * wl + g[1][2], g[0][1], g[1][1], h);
        edge(g[0][0] * wl + g[0][1] * hl + g[0][2], g[1][0] * wl + g[1][1] * hl + g[1][2], -g[0][0],
             -g[1][0], w);
        edge(g[0][1] * hl + g[0][2], g[1][1] * hl + g[1][2], -g[0][1], -g[1][1], h);
    }
    return 0;
}

// Follows the rectangle from the first trace, not the image border, and replaces the outline of
// that trace. Right and bottom are exclusive, so those sides run just outside the last pixels.
long CStitchLayout::CodingEdgesPanorama(Outline* outlines, const CScanRegion* first,
                                        const double* axis, double angle) {
    for (long k = 0; k < CellCount(); ++k) {
        if (!ElementAt(k)) continue;
        const tagRECT& b = first[k].m_rcBound;
        const long w = b.right - b.left, h = b.bottom - b.top;
        Outline& o = outlines[k];
        if (!AllocateOutline(o, 2 * (w + h), true)) return StitchErrArgument;
        long lo = kEmptyLo, hi = kEmptyHi, i = 0;
        const auto add = [&](long x, long y) {
            GetPointOnEdgePanorama(&o.points[i], &o.angles[i],
                                   PictureCoord{double(x), double(y), m_dRadius}, lo, hi, axis,
                                   angle);
            ++i;
        };
        for (long j = 0; j < w; ++j) add(b.left + j, b.top);
        for (long j = 0; j < h; ++j) add(b.right, b.top + j);
        for (long j = 0; j < w; ++j) add(b.left + w - 1 - j, b.bottom);
        for (long j = 0; j < h; ++j) add(b.left, b.top + h - 1 - j);
        if (hi - lo > m_lPerimeter / 2)
            for (long p = 0; p < o.count; ++p)
                if (o.points[p].x < m_lPerimeter / 2)
                    o.points[p].x = static_cast<int32_t>(o.points[p].x + m_lPerimeter);
    }
    return 0;
}

// Wraps the coordinate along the turn and limits the other, which could otherwise stretch the
// canvas enormously. The remainder keeps its sign, so -10 stays -10.
void CStitchLayout::GetPointOnEdge(tagPOINT* pt, const PictureCoord& pic, long& lo,
                                   long& hi) const {
    long x = RoundToPixel(pic.x), y = RoundToPixel(pic.y);
    if (m_pOptions->m_matrix.m_lStyle == STITCH_VERTICAL) {
        y %= m_lPerimeter;
        x = std::clamp(x, m_lMinV, m_lMaxV);
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    } else {
        x %= m_lPerimeter;
        y = std::clamp(y, m_lMinV, m_lMaxV);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    pt->x = static_cast<int32_t>(x);
    pt->y = static_cast<int32_t>(y);
}

// Spreads the rotation evenly along the turn: with 0.02 radians in total and a perimeter of 3142,
// x = 1571 gets 0.01. The angle is taken before the last projection overwrites pic with the
// rotated position.
void CStitchLayout::GetPointOnEdgePanorama(tagPOINT* pt, double* a, PictureCoord pic, long& lo,
                                           long& hi, const double* axis, double angle) const {
    const CProjection projection(m_pOptions->m_matrix.m_lStyle, m_pOptions->m_lMethod);
    CartesianCoord c{0, 0, 0};
    projection.Picture2Cartesian(&pic, &c);
    *a = angle * pic.x / m_lPerimeter;
    double m[9];
    CCoordinate::AxisAngle2UOM(m, axis, *a);
    const CartesianCoord r{m[0] * c.x + m[1] * c.y + m[2] * c.z,
                           m[3] * c.x + m[4] * c.y + m[5] * c.z,
                           m[6] * c.x + m[7] * c.y + m[8] * c.z};
    projection.Cartesian2Picture(&r, &pic);
    GetPointOnEdge(pt, pic, lo, hi);
}

void CStitchLayout::ExtractBorder(const Outline* outlines, CScanRegion* regions) const {
    tagRECT canvas{2147483647, 2147483647, -2147483647, -2147483647};
    for (long k = 0; k < CellCount(); ++k) {
        if (!ElementAt(k)) continue;
        const Outline& o = outlines[k];
        tagRECT b{2147483647, 2147483647, -2147483647, -2147483647};
        for (long i = 0; i < o.count; ++i) {
            b.left = std::min(b.left, o.points[i].x);
            b.top = std::min(b.top, o.points[i].y);
            // Right and bottom are one past the last pixel: points from 10 to 19 give 10 and 20.
            b.right = std::max(b.right, o.points[i].x + 1);
            b.bottom = std::max(b.bottom, o.points[i].y + 1);
        }
        regions[k].m_rcBound = b;
        canvas.left = std::min(canvas.left, b.left);
        canvas.top = std::min(canvas.top, b.top);
        canvas.right = std::max(canvas.right, b.right);
        canvas.bottom = std::max(canvas.bottom, b.bottom);
    }
    // A circle wider than one turn is cut to a single turn. The 64-bit subtraction matters when no
    // cell holds an image, as the start values would overflow 32 bits.
    if (m_pOptions->m_matrix.m_lStyle == STITCH_360 &&
        int64_t{canvas.right} - canvas.left > m_lPerimeter) {
        canvas.left = 0;
        canvas.right = static_cast<int32_t>(m_lPerimeter);
    }
    *m_prcCanvas = canvas;
}

// The outlines must be the ones the bounds were taken from, or points would fall outside their
// region.
long CStitchLayout::ScanLines(const Outline* outlines, CScanRegion* regions,
                              bool withAngles) const {
    for (long k = 0; k < CellCount(); ++k) {
        if (!ElementAt(k)) continue;
        CScanRegion& region = regions[k];
        const tagRECT bound = region.m_rcBound;
        if (!region.Create(bound)) return StitchErrArgument;
        const Outline& o = outlines[k];
        for (long i = 0; i < o.count; ++i) {
            const long j = (i + 1) % o.count;
            const long x = o.points[i].x, y = o.points[i].y;
            const long xn = o.points[j].x, yn = o.points[j].y;
            LineSegment& row = region.RowSpan(y);
            row.m_lMin = std::min(row.m_lMin, x);
            row.m_lMax = std::max(row.m_lMax, x);
            LineSegment& col = region.ColSpan(x);
            // Done before the span is widened below; afterwards neither comparison could be true.
            if (withAngles) {
                if (y < col.m_lMin) region.ColAngle(x).m_dMin = o.angles[i];
                if (y > col.m_lMax) region.ColAngle(x).m_dMax = o.angles[j];
            }
            col.m_lMin = std::min(col.m_lMin, y);
            col.m_lMax = std::max(col.m_lMax, y);
            // From (10, 5) to (13, 6), columns 11 and 12 have no point of their own and must be
            // filled in.
            if (std::labs(x - xn) >= 2 || std::labs(y - yn) >= 2) {
                if (withAngles)
                    ProcessInterruptPanorama(region, x, y, xn, yn, o.angles[i], o.angles[j]);
                else
                    ProcessInterrupt(region, x, y, xn, yn);
            }
        }
    }
    return 0;
}

// Fills only what lies strictly between the two points, as ScanLines enters the points themselves.
// The minimum is offered the larger coordinate and the maximum the smaller, so the span never
// reaches beyond the segment: from (10, 5) to (13, 7), column 11 is offered 7 as minimum and 5 as
// maximum.
void CStitchLayout::ProcessInterrupt(CScanRegion& region, long x0, long y0, long x1, long y1) {
    const long xmin = std::min(x0, x1), xmax = std::max(x0, x1);
    const long ymin = std::min(y0, y1), ymax = std::max(y0, y1);
    for (long x = xmin + 1; x < xmax; ++x) {
        LineSegment& s = region.ColSpan(x);
        s.m_lMin = std::min(s.m_lMin, ymax);
        s.m_lMax = std::max(s.m_lMax, ymin);
    }
    for (long y = ymin + 1; y < ymax; ++y) {
        LineSegment& s = region.RowSpan(y);
        s.m_lMin = std::min(s.m_lMin, xmax);
        s.m_lMax = std::max(s.m_lMax, xmin);
    }
}

// Fills like ProcessInterrupt, but replaces an angle only together with its limit, so each column
// angle set here belongs to the end point that supplied the limit. Row spans carry no angle.
void CStitchLayout::ProcessInterruptPanorama(CScanRegion& region, long x0, long y0, long x1,
                                             long y1, double a0, double a1) {
    const long xmin = std::min(x0, x1), xmax = std::max(x0, x1);
    const long ymin = std::min(y0, y1), ymax = std::max(y0, y1);
    const double aLow = y0 >= y1 ? a0 : a1;   // angle of the end with the larger y
    const double aHigh = y0 >= y1 ? a1 : a0;  // angle of the end with the smaller y
    for (long x = xmin + 1; x < xmax; ++x) {
        LineSegment& s = region.ColSpan(x);
        if (ymax < s.m_lMin) {
            s.m_lMin = ymax;
            region.ColAngle(x).m_dMin = aLow;
        }
        if (ymin > s.m_lMax) {
            s.m_lMax = ymin;
            region.ColAngle(x).m_dMax = aHigh;
        }
    }
    for (long y = ymin + 1; y < ymax; ++y) {
        LineSegment& s = region.RowSpan(y);
        s.m_lMin = std::min(s.m_lMin, xmax);
        s.m_lMax = std::max(s.m_lMax, xmin);
    }
}
