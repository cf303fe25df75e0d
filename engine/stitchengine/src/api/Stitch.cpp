// PSAutoStitch, PSAutoStitchBySpecifiedBrightness and PSAutoStyleStitch:
// alignment and blending of a loaded set, and the outputs a host receives.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "AutoOrder.h"
#include "AutoStyle.h"
#include "Host.h"
#include "StitchAlign.h"
#include "StitchBlend.h"
#include "StitchOptions.h"
#include "Boundary.h"
#include "StitchOutputs.h"
#include "tessaro/tessaro.h"

namespace {

// The grid and element order before a stitch, put back when it fails.
class GridSnapshot {
public:
    // Copies the path of every element up to m_lLength, not just the m_lCount in the grid, so that
    // images outside the grid can be put back too.
    explicit GridSnapshot(const CStitchMatrix& m)
        : m_lCols(m.m_lCols), m_lRows(m.m_lRows), m_lCount(m.m_lCount) {
        for (long i = 0; i < m.m_lLength; ++i) {
            m_paths.emplace_back();
            std::memcpy(m_paths.back().data(), m.m_pElements[i].m_szPath, kPathSlotBytes);
        }
    }

    // Rebuilds the saved order by swaps, using the path as the identity of an element. With A, B,
    // C saved and C, A, B present, slot 0 swaps with slot 1 to give A, C, B, then slot 1 swaps
    // with slot 2. Slots before i are already settled, so the search starts at i + 1 and ends as
    // soon as slot i matches.
    void Restore(CStitchMatrix& m) const {
        m.m_lCols = m_lCols;
        m.m_lRows = m_lRows;
        m.m_lCount = m_lCount;
        const long n = std::min<long>(m.m_lLength, static_cast<long>(m_paths.size()));
        for (long i = 0; i < n; ++i) {
            CStitchElement& e = m.m_pElements[i];
            for (long j = i + 1;
                 j < n && std::memcmp(e.m_szPath, m_paths[i].data(), kPathSlotBytes); ++j)
                if (!std::memcmp(m.m_pElements[j].m_szPath, m_paths[i].data(), kPathSlotBytes))
                    CAutoOrder::PermuteElementParam(&e, &m.m_pElements[j]);
        }
        // The saved grid is in use again as a whole, so each of its elements gets its flag back.
        for (long i = 0; i < m_lCount && i < m.m_lLength; ++i) m.m_pElements[i].m_bInUse = 1;
    }

private:
    long m_lCols, m_lRows, m_lCount;
    std::vector<std::array<char, kPathSlotBytes>> m_paths;
};

// Alignment then blending; a failure reports 100 and leaves the caller's
// grid and order.
long AlignAndBlend(CStitchOptions* o, const GridSnapshot& before) {
    long r;
    {
        // The inner block ends the aligner's life before the blend starts. Blending runs only on a
        // zero result from the alignment, whose links it builds on.
        CStitchAlign align(o);
        r = align.Run();
    }
    if (r == 0) {
        CStitchBlend blend(o, o->m_lWorkLevel);
        r = blend.Run(0);
    }
    if (r != 0) {
        before.Restore(o->m_matrix);
        Host::ShowProgress(100);
    }
    return r;
}

// Takes over the host's grid, stitches and delivers. On a failed stitch it returns before
// DeliverResults, so none of the host's outputs are written and the matrix is already restored.
long AutoStitch(CStitchOptions* o, long fill, long* cols, long* rows, unsigned char paths[][1024],
                DIBHandle* result, tagRECT** overlaps, long* overlapCount,
                unsigned short*** dividingPaths, long* dividingPathCount, tagRECT* crop) {
    CStitchMatrix& m = o->m_matrix;
    o->m_clrFill = static_cast<unsigned long>(fill);
    if (!o->CreateTempDir()) return StitchErrFailed;
    // The grid must be the loaded set.
    if (*cols <= 0 || *rows <= 0 || *cols * *rows != m.m_lCount || m.m_lCount > m.m_lLength)
        return StitchErrArgument;
    // Has to come before the grid is overwritten, or Restore would bring back the new one. oldCols
    // and oldRows are something else: the host's grid, which DeliverResults compares with the
    // final one.
    const GridSnapshot before(m);
    const long oldCols = *cols, oldRows = *rows;
    m.m_lCols = *cols;
    m.m_lRows = *rows;
    m.m_lCount = *cols * *rows;
    if (const long r = AlignAndBlend(o, before)) return r;
    DeliverResults(o, false, oldCols, oldRows, cols, rows, paths, result, overlaps, overlapCount,
                   dividingPaths, dividingPathCount, crop);
    return 0;
}

// Starts from an unordered set: loads the paths as one row, builds the pyramids, lets
// AutoStyleOptimizeRun settle style and order, then aligns, blends and delivers. It needs at least
// two images, and sizes is handed on for the pyramid layers.
long AutoStyleStitch(CStitchOptions* o, long fill, tagPOINT* sizes, long* cols, long* rows,
                     unsigned char paths[][1024], tagStitchStyle* style, DIBHandle* result,
                     tagRECT* crop, tagRECT** overlaps, long* overlapCount,
                     unsigned short*** dividingPaths, long* dividingPathCount) {
    CStitchMatrix& m = o->m_matrix;
    const long n = *cols * *rows;
    if (*cols <= 0 || *rows <= 0 || n < 2) return StitchErrInput;
    o->m_clrFill = static_cast<unsigned long>(fill);
    // A set loaded before is replaced, never leaked.
    ReleaseElementMemory(o);
    std::unique_ptr<CStitchElement[]> elements(new (std::nothrow) CStitchElement[n]);
    if (!elements) return StitchErrArgument;
    for (long i = 0; i < n; ++i) CopyPathSlot(elements[i].m_szPath, paths[i]);
    m.SetElements(std::move(elements), n);
    // All images stand in one row until the style search decides on a grid, so 6 images start as 6
    // by 1.
    m.m_lCount = m.m_lCols = n;
    m.m_lRows = 1;
    o->CalcPyramidLayer(n, sizes);
    long r = m.BuildAllPyramids(1, o->m_lTopLevel, o->m_lOutputSize);
    if (r == 0) {
        Host::m_pUserDataMemo = nullptr;
        // Turns the focal length into pixels of the larger image side: 24 with a side of 3600
        // gives 24 / 36 * 3600 = 2400.
        if (o->m_camera.m_lLens == LENS_WIDEANGLE)
            o->m_camera.m_dFocalLength = o->m_camera.m_dFocalLength / 36.0 *
                                         std::max(CStitchPyramid::m_lMaxW, CStitchPyramid::m_lMaxH);
        if (o->m_camera.m_lLens == LENS_TELEPHOTO) o->m_bTelephoto = 1;
        if (!o->CreateTempDir()) return StitchErrFailed;
        r = AutoStyleOptimizeRun(o, n, n, 0, 100);
    }
    if (r != 0) {
        Host::ShowProgress(100);
        return r;
    }
    *style = static_cast<tagStitchStyle>(m.m_lStyle);
    // Taken after the style search, so a failed alignment or blend goes back to the grid and order
    // that search found, not to the host's input order.
    const GridSnapshot before(m);
    if (const long e = AlignAndBlend(o, before)) return e;
    // alwaysGrid is true because the order was found here: the host needs the paths even if the
    // grid has the shape it passed in.
    DeliverResults(o, true, *cols, *rows, cols, rows, paths, result, overlaps, overlapCount,
                   dividingPaths, dividingPathCount, crop);
    return 0;
}

}  // namespace

// Fills the outputs in order: picture and crop, then seams, then grid and paths. The overlap and
// path arrays remain members of the options, and the host receives pointers to them, not copies.
// Outputs other than result may be null and are then skipped.
void DeliverResults(CStitchOptions* o, bool alwaysGrid, long oldCols, long oldRows, long* cols,
                    long* rows, unsigned char paths[][1024], DIBHandle* result, tagRECT** overlaps,
                    long* overlapCount, unsigned short*** dividingPaths, long* dividingPathCount,
                    tagRECT* crop) {
    CStitchMatrix& m = o->m_matrix;
    *result = o->m_hResultDIB;
    if (crop) *crop = o->m_rcCrop;
    const bool telephoto =
        o->m_lMethod == METHOD_TELEPHOTO || o->m_camera.m_lLens == LENS_TELEPHOTO;
    if (telephoto) {
        // A telephoto render has no seams: the host gets empty lists.
        if (overlaps) *overlaps = nullptr;
        if (overlapCount) *overlapCount = 0;
        if (dividingPaths) *dividingPaths = nullptr;
        if (dividingPathCount) *dividingPathCount = 0;
        if (!alwaysGrid) return;
    } else {
        if (overlaps && overlapCount) {
            o->CalcOverlapRects(&o->m_prcOverlap, overlapCount);
            *overlaps = o->m_prcOverlap;
        }
        if (dividingPaths && dividingPathCount) {
            o->GetDividingPath(&o->m_ppwDividingPath, &o->m_lDividingPathCount);
            *dividingPaths = o->m_ppwDividingPath;
            *dividingPathCount = o->m_lDividingPathCount;
        }
    }
    // A stitch that dropped images has a smaller grid. Only then, or with alwaysGrid, are the
    // leftovers released and the host's grid and paths rewritten.
    const bool changed = m.m_lCols != oldCols || m.m_lRows != oldRows;
    if (!paths || !cols || !rows || !(changed || alwaysGrid)) return;
    DeleteMemoryForAutoStitch(o, oldCols, oldRows);
    *cols = m.m_lCols;
    *rows = m.m_lRows;
    for (long i = 0; i < m.m_lCount && i < m.m_lLength; ++i)
        std::memcpy(paths[i], m.m_pElements[i].m_szPath, kPathSlotBytes);
}

// Dropped images sit behind the kept ones, so the range runs from the new length to the old. A row
// cut from 6 to 4 releases elements 4 and 5; a grid that kept its length or grew gives an empty
// range. Vertical sets count rows, and tile sets release nothing.
void DeleteMemoryForAutoStitch(CStitchOptions* o, long oldCols, long oldRows) {
    CStitchMatrix& m = o->m_matrix;
    long from, to;
    if (m.m_lStyle == STITCH_TILE) return;
    if (m.m_lStyle == STITCH_VERTICAL) {
        from = m.m_lRows;
        to = oldRows;
    } else {
        from = m.m_lCols;
        to = oldCols;
    }
    for (long i = from; i < to && i < m.m_lLength; ++i)
        DeleteMemoryForOneElement(o, &m.m_pElements[i]);
}

extern "C" long PSAutoStitch(StitchHandle h, long fill, long* cols, long* rows,
                             unsigned char paths[][1024], DIBHandle* result, tagRECT** overlaps,
                             long* overlapCount, unsigned short*** dividingPaths,
                             long* dividingPathCount, tagRECT* crop) {
    if (!h || !result || !cols || !rows) return StitchErrArgument;
    return GuardEntryPoint([&] {
        return AutoStitch(h, fill, cols, rows, paths, result, overlaps, overlapCount, dividingPaths,
                          dividingPathCount, crop);
    });
}

extern "C" long PSAutoStitchBySpecifiedBrightness(StitchHandle h, long fill, tagPOINT* cell,
                                                  long* cols, long* rows,
                                                  unsigned char paths[][1024], DIBHandle* result,
                                                  tagRECT** overlaps, long* overlapCount,
                                                  unsigned short*** dividingPaths,
                                                  long* dividingPathCount, tagRECT* crop) {
    if (!h || !result || !cols || !rows) return StitchErrArgument;
    return GuardEntryPoint([&] {
        CStitchMatrix& m = h->m_matrix;
        // Clears the flags of earlier calls first, so that at most one element is the reference. A
        // null cell leaves none set.
        for (long i = 0; i < m.m_lCount && i < m.m_lLength; ++i)
            m.m_pElements[i].m_bBrightnessRef = 0;
        if (cell) {
            // The lambda's returns must all deduce to the same type, hence the explicit long.
            if (cell->x < 0 || cell->x >= *cols || cell->y < 0 || cell->y >= *rows)
                return long{StitchErrRange};
            // Elements are stored row by row: with 4 columns, cell (2,1) is index 2 + 4 * 1 = 6.
            const long index = cell->x + *cols * cell->y;
            if (index < m.m_lLength) m.m_pElements[index].m_bBrightnessRef = 1;
        }
        return AutoStitch(h, fill, cols, rows, paths, result, overlaps, overlapCount, dividingPaths,
                          dividingPathCount, crop);
    });
}

// Unlike the two entry points above, this one insists on paths, since the set is loaded from them,
// and also on sizes and style.
extern "C" long PSAutoStyleStitch(StitchHandle h, long fill, tagPOINT* sizes, long* cols,
                                  long* rows, unsigned char paths[][1024], tagStitchStyle* style,
                                  DIBHandle* result, tagRECT* crop, tagRECT** overlaps,
                                  long* overlapCount, unsigned short*** dividingPaths,
                                  long* dividingPathCount) {
    if (!h || !paths || !sizes || !cols || !rows || !result || !style) return StitchErrInput;
    return GuardEntryPoint([&] {
        return AutoStyleStitch(h, fill, sizes, cols, rows, paths, style, result, crop, overlaps,
                               overlapCount, dividingPaths, dividingPathCount);
    });
}
