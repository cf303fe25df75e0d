// What a render leaves for the host: the overlap rectangles and dividing
// paths of every neighbouring pair, and the result picture fetched back from
// the host when the engine gave its own away.
#include <new>

#include "Host.h"
#include "Image.h"
#include "Rect.h"
#include "StitchOptions.h"

// Collects what the host reads after a render: overlap rectangles, dividing paths and the result
// picture. The two list functions free the caller's old array, zero the outputs and publish a new
// array once it is filled; they return 1 with a count of zero when there are no pairs, and 0 when
// memory is short. Path entries point into the elements, which keep ownership. RowHolder returns
// the first filled cell of a row, where row-wide data such as m_rcRow and m_pwPathDown is read, or
// null for an empty row.
CStitchElement* CStitchOptions::RowHolder(long row) const {
    for (long c = 0; c < m_matrix.m_lCols; ++c)
        if (CStitchElement* e = m_matrix.GetElement(c, row)) return e;
    return nullptr;
}

long CStitchOptions::CalcOverlapRects(tagRECT** rects, long* count) {
    // The caller's pointer must be null or come from new[], since it is freed before anything else
    // happens.
    delete[] * rects;
    *rects = nullptr;
    *count = 0;
    const CStitchMatrix& m = m_matrix;
    const long cols = m.m_lCols, rows = m.m_lRows;
    long n;
    switch (m.m_lStyle) {
        case STITCH_360:
            // A closed ring has as many pairs as images, because the last image also meets the
            // first.
            n = m.m_lCount;
            break;
        case STITCH_TILE:
            // Sum of rows * (cols - 1) side pairs, rows - 1 pairs down the first column and rows -
            // 1 pairs of whole rows. Three columns and two rows give 4 + 1 + 1 = 6, and (3 + 1) *
            // 2 - 2 is also 6.
            n = (cols + 1) * rows - 2;
            break;
        default:
            n = m.m_lCount - 1;
            break;
    }
    if (n <= 0) return 1;
    tagRECT* out = new (std::nothrow) tagRECT[n]();
    if (!out) return 0;
    const auto pair = [](const CStitchElement* a, const tagRECT& ra, const CStitchElement* b,
                         const tagRECT& rb) {
        // An empty cell on either side yields a zero rectangle instead of skipping the slot, so
        // later pairs keep their index.
        tagRECT r{};
        if (a && b) IntersectRect(&r, &ra, &rb);
        return r;
    };
    const auto warp = [&](long c, long r) {
        const CStitchElement* e = m.GetElement(c, r);
        return e ? e->m_rcWarp : tagRECT{};
    };
    long i = 0;
    if (m.m_lStyle == STITCH_TILE) {
        for (long r = 0; r < rows; ++r)
            for (long c = 0; c + 1 < cols; ++c)
                out[i++] =
                    pair(m.GetElement(c, r), warp(c, r), m.GetElement(c + 1, r), warp(c + 1, r));
        for (long r = 0; r + 1 < rows; ++r)
            out[i++] = pair(m.GetElement(0, r), warp(0, r), m.GetElement(0, r + 1), warp(0, r + 1));
        // After the cell pairs come the overlaps of entire rows, one for each row and the row
        // below it.
        for (long r = 0; r + 1 < rows; ++r) {
            const CStitchElement* a = RowHolder(r);
            const CStitchElement* b = RowHolder(r + 1);
            out[i++] = pair(a, a ? a->m_rcRow : tagRECT{}, b, b ? b->m_rcRow : tagRECT{});
        }
    } else if (m.m_lStyle == STITCH_VERTICAL) {
        for (long k = 0; k + 1 < m.m_lCount; ++k)
            out[i++] = pair(m.GetElement(0, k), warp(0, k), m.GetElement(0, k + 1), warp(0, k + 1));
    } else {
        for (long k = 0; k + 1 < m.m_lCount; ++k) {
            CStitchElement* a = m.GetElement(k, 0);
            tagRECT r = pair(a, warp(k, 0), m.GetElement(k + 1, 0), warp(k + 1, 0));
            if (m.m_lStyle == STITCH_360) {
                // A pair beyond the canvas's right edge has its seam on the
                // wrapped part only.
                if (r.right > m_rcCanvas.right) {
                    r = tagRECT{};
                    // This query changes the element: once the path is dropped, a later
                    // GetDividingPath reports null for the pair. Calling the two in the other
                    // order would leave the host holding a freed path.
                    if (a) a->m_pwPathRight.reset();
                } else {
                    IntersectRect(&r, &r, &m_rcCanvas);
                }
            }
            out[i++] = r;
        }
        if (m.m_lStyle == STITCH_360) {
            // The closing pair compares m_rcExtra of the last image, not its m_rcWarp, with the
            // first image's rectangle.
            const CStitchElement* last = m.GetElement(m.m_lCount - 1, 0);
            out[i++] =
                pair(last, last ? last->m_rcExtra : tagRECT{}, m.GetElement(0, 0), warp(0, 0));
        }
    }
    // Makes the rectangles relative to the canvas corner: with a canvas left of -100, a left edge
    // of 50 becomes 150. Empty ones become all zeros, as shifting would give them meaningless
    // coordinates.
    for (long k = 0; k < n; ++k)
        if (!IsRectEmpty(&out[k]))
            OffsetRect(&out[k], -m_rcCanvas.left, -m_rcCanvas.top);
        else
            out[k] = tagRECT{};
    *rects = out;
    *count = n;
    return 1;
}

long CStitchOptions::GetDividingPath(unsigned short*** paths, long* count) {
    delete[] * paths;
    *paths = nullptr;
    *count = 0;
    const CStitchMatrix& m = m_matrix;
    const long cols = m.m_lCols, rows = m.m_lRows;
    long n;
    switch (m.m_lStyle) {
        case STITCH_360:
            n = m.m_lCount;
            break;
        case STITCH_TILE:
            // Here a row boundary has one path, not two rectangles: rows * (cols - 1) + (rows -
            // 1). Three columns and two rows give 5 paths beside 6 rectangles, so the two lists
            // cannot share an index throughout.
            n = cols * rows - 1;
            break;
        default:
            n = m.m_lCount - 1;
            break;
    }
    if (n <= 0) return 1;
    unsigned short** out = new (std::nothrow) unsigned short*[n]();
    if (!out) return 0;
    const auto right = [&](long c, long r) -> unsigned short* {
        const CStitchElement* e = m.GetElement(c, r);
        return e ? e->m_pwPathRight.get() : nullptr;
    };
    long i = 0;
    if (m.m_lStyle == STITCH_TILE) {
        for (long r = 0; r < rows; ++r)
            for (long c = 0; c + 1 < cols; ++c) out[i++] = right(c, r);
        for (long r = 0; r + 1 < rows; ++r) {
            const CStitchElement* holder = RowHolder(r);
            out[i++] = holder ? holder->m_pwPathDown.get() : nullptr;
        }
    } else if (m.m_lStyle == STITCH_VERTICAL) {
        // A column's seams are those of each image with the one below.
        for (long k = 0; k < n; ++k) {
            // In a single column the seam with the image below is kept in m_pwPathRight, not in
            // m_pwPathDown.
            const CStitchElement* e = m.GetElement(0, k);
            out[i++] = e ? e->m_pwPathRight.get() : nullptr;
        }
    } else {
        // In a 360-degree row n includes the last image, whose right path is the seam with the
        // first.
        for (long k = 0; k < n; ++k) out[i++] = right(k, 0);
    }
    *paths = out;
    *count = n;
    return 1;
}

long CStitchOptions::GetResultDIBDataFromOutside() {
    // A result of 0 also covers the case where a picture is already held, so callers should look
    // at m_hResultDIB before treating it as a failure.
    if (m_hResultDIB || !Host::m_pfnGetResultDIBData) return 0;
    CImage picture;
    if (picture.Create(m_rcCanvas.right - m_rcCanvas.left, m_rcCanvas.bottom - m_rcCanvas.top,
                       24) != 0)
        return 0;
    if (Host::m_pfnGetResultDIBData(picture.m_hDib, Host::m_pUserData) != 0)
        return 0;  // picture freed
    // Detach hands the handle over to the options; otherwise the local image would free it on
    // leaving the function.
    m_hResultDIB = picture.Detach();
    return 1;
}
