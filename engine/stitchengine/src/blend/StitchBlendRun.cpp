// The blend stage driver: global coordinates, canvas layout and brightness,
// then the renderer of the instance's method; and the backups that let a
// failed re-stitch leave the previous result in force.
#include <cstring>
#include <new>
#include <utility>

#include "BrightCorrection.h"
#include "CoarseColorCorrection.h"
#include "Coordinate.h"
#include "Host.h"
#include "StitchBlend.h"
#include "StitchLayout.h"
#include "StitchOptions.h"

namespace {

// Drives one blend from coordinates to rendered picture and undoes it when a step fails. Run
// snapshots the cells and both canvas rectangles, recomputes coordinates, layout and brightness,
// checks the canvas size and calls the renderer for the method; a failure after the snapshot
// copies the memo back. Memo arrays are indexed by row * columns + column with empty cells
// counted, so the grid must not change between saving and restoring. The last three functions give
// seam data and temporary files the same treatment by moving the RenderBlock part of each cell out
// and back.
constexpr long kMinCanvasSide = 32;

// Calls visit(element, k) for every cell holding an image, k counting every cell.
template <typename F>
void ForEachImageCell(const CStitchMatrix& m, F&& visit) {
    // In a grid three columns wide the cell at column 1, row 2 gets k = 7 whether or not earlier
    // cells are empty, so k stays a stable index into the memo arrays.
    for (long r = 0; r < m.m_lRows; ++r)
        for (long c = 0; c < m.m_lCols; ++c)
            if (CStitchElement* e = m.GetElement(c, r)) visit(*e, r * m.m_lCols + c);
}

long CellCount(const CStitchMatrix& m) {
    return m.m_lCols * m.m_lRows;
}

// Copies every cell's geometry, brightness and colour tables and the two
// canvas rectangles; false when memory is short.
bool SnapshotCells(const CStitchOptions& o, std::unique_ptr<FTDataMemo[]>& memo,
                   tagRECT* lastCanvas, tagRECT* canvas) {
    memo.reset(new (std::nothrow) FTDataMemo[CellCount(o.m_matrix)]);
    if (!memo) return false;
    ForEachImageCell(o.m_matrix, [&](CStitchElement& e, long k) {
        FTDataMemo& b = memo[k];
        b.m_tfImage = e.m_tfImage;
        b.m_rcWarp = e.m_rcWarp;
        b.m_lBrightness = e.m_lBrightness;
        b.m_lBrightDiffRight = e.m_lBrightDiffRight;
        b.m_lBrightDiffDown = e.m_lBrightDiffDown;
        std::memcpy(b.m_abyLut, e.m_abyLut, sizeof b.m_abyLut);
    });
    *lastCanvas = o.m_rcLastCanvas;
    *canvas = o.m_rcCanvas;
    return true;
}

}  // namespace

long CStitchBlend::Run(unsigned long mode) {
    CStitchOptions& o = *m_pOptions;
    const CStitchMatrix& m = o.m_matrix;
    if (m.m_lCols <= 0 || m.m_lRows <= 0) return StitchErrFailed;
    // One region per cell, holes included. The layout gets the raw pointer, so the array has to
    // exist before CStitchLayout is constructed.
    m_pScanRegion.reset(new (std::nothrow) CScanRegion[CellCount(m)]);
    if (!m_pScanRegion) return StitchErrArgument;

    std::unique_ptr<FTDataMemo[]> memo;
    tagRECT savedLast{}, savedCanvas{};
    // A first stitch that fails keeps the rectangles that the files of the
    // previous render belong to, so seam edits still find their overlaps.
    if (mode == 0) {
        // Nothing has been changed yet at this point, so a plain return is enough; the fail path
        // is only needed once the coordinates start to move.
        if (!SnapshotCells(o, memo, &savedLast, &savedCanvas)) return StitchErrArgument;
    } else {
        // On an error this call has already put the colour tables back and dropped the memo, hence
        // the direct return.
        if (const long r = BackupForFineTune(memo, &savedLast, &savedCanvas)) return r;
        // The old picture is given up only when the host has a callback to supply it again. The
        // fail path does not bring the handle back; GetResultDIBDataFromOutside can refetch the
        // picture.
        if (o.m_hResultDIB && Host::m_pfnGetResultDIBData) {
            Host::m_pfnMemFree(o.m_hResultDIB);
            o.m_hResultDIB = nullptr;
        }
    }
    // A render that fails at any step puts every cell back as it was.
    const auto fail = [&](long code) {
        if (memo) ReturnOriginData(memo.get(), &savedLast, &savedCanvas);
        return code;
    };

    CCoordinate coordinate(&o);
    double angle = 0;
    long r;
    if (m.m_lStyle == STITCH_360) {
        m_pdAxis.reset(new (std::nothrow) double[3]{0, 1, 0});
        if (!m_pdAxis) return fail(StitchErrArgument);
        // The angle goes in by address and is passed on to layout.PanoramaRun with the same axis,
        // so the coordinates must be computed before the layout.
        r = coordinate.PanoramaRun(m_pdAxis.get(), &angle, m_lLevel);
    } else {
        r = coordinate.Run();
    }
    if (r != 0) return fail(r);

    CStitchLayout layout(&m_rcCanvas, m_pScanRegion.get(), &o, m_lLevel);
    CBrightCorrection brightness(&o);
    if (m.m_lStyle == STITCH_360) {
        r = layout.PanoramaRun(m_pdAxis.get(), angle);
        if (r == 0) r = brightness.PanoramaRun();
    } else {
        r = layout.Run();
        if (r == 0) r = brightness.Run();
    }
    if (r != 0) return fail(r);

    // Widened before subtracting and multiplying: 70000 by 70000 is 4.9 billion pixels, more than
    // a 32-bit long can hold.
    const int64_t width = int64_t{m_rcCanvas.right} - m_rcCanvas.left;
    const int64_t height = int64_t{m_rcCanvas.bottom} - m_rcCanvas.top;
    // A side of 32 passes and 31 fails. An empty or inverted rectangle gives a side of zero or
    // less and is turned away by the same test.
    if (width < kMinCanvasSide || height < kMinCanvasSide || width * height > kMaxCanvasPixels)
        return fail(StitchErrFailed);
    // The options receive the new canvas only after the size test and before the renderers start;
    // if a renderer fails, both rectangles go back to their saved values.
    o.m_rcCanvas = m_rcCanvas;
    o.m_rcLastCanvas = o.m_rcCanvas;

    switch (o.m_lMethod) {
        case METHOD_TELEPHOTO:
            r = RenderTelephoto();
            break;
        case METHOD_WIDEANGLE:
            r = RenderWideAngle();
            break;
        default:
            r = RenderAuto();
            break;
    }
    return r != 0 ? fail(r) : 0;
}

// Takes the snapshot first because the colour run overwrites m_abyLut. The second argument of
// colour.Run makes it quiet, so this step shows no progress and cannot be cancelled from there.
long CStitchBlend::BackupForFineTune(std::unique_ptr<FTDataMemo[]>& memo, tagRECT* lastCanvas,
                                     tagRECT* canvas) {
    CStitchOptions& o = *m_pOptions;
    if (!SnapshotCells(o, memo, lastCanvas, canvas)) return StitchErrArgument;
    CCoarseColorCorrection colour(&o);
    const long r = colour.Run(o.m_lWorkLevel, 1);
    if (r != 0) {
        // Among the saved fields the colour run assigns only the tables, so they alone are copied
        // back.
        ForEachImageCell(o.m_matrix, [&](CStitchElement& e, long k) {
            std::memcpy(e.m_abyLut, memo[k].m_abyLut, sizeof e.m_abyLut);
        });
        memo.reset();
    }
    return r;
}

// Mirror of SnapshotCells: a field added to one must be added to the other, or a failed render
// leaves that field at its new value.
void CStitchBlend::ReturnOriginData(const FTDataMemo* memo, const tagRECT* lastCanvas,
                                    const tagRECT* canvas) {
    CStitchOptions& o = *m_pOptions;
    ForEachImageCell(o.m_matrix, [&](CStitchElement& e, long k) {
        const FTDataMemo& b = memo[k];
        e.m_tfImage = b.m_tfImage;
        e.m_rcWarp = b.m_rcWarp;
        e.m_lBrightness = b.m_lBrightness;
        e.m_lBrightDiffRight = b.m_lBrightDiffRight;
        e.m_lBrightDiffDown = b.m_lBrightDiffDown;
        std::memcpy(e.m_abyLut, b.m_abyLut, sizeof e.m_abyLut);
    });
    o.m_rcLastCanvas = *lastCanvas;
    o.m_rcCanvas = *canvas;
}

// Moves the seam data into the memo and leaves the cells ready for a new render. Afterwards the
// memo goes either to DeleteOldTempFile, which discards it, or to ReturnOriginFile, which
// reinstates it.
long CStitchBlend::BackupForAdjustPath(std::unique_ptr<PathDataMemo[]>& memo) {
    memo.reset(new (std::nothrow) PathDataMemo[CellCount(m_pOptions->m_matrix)]);
    if (!memo) return StitchErrArgument;
    ForEachImageCell(m_pOptions->m_matrix, [&](CStitchElement& e, long k) {
        memo[k] = std::move(static_cast<RenderBlock&>(e));
        // Moving an integer leaves the source value standing. Without this reset the cell and the
        // memo would name the same files, and ReturnOriginFile would delete the very files it is
        // about to reinstate.
        e.ForEachFileId([](long& id) { id = -1; });
    });
    return 0;
}

void CStitchBlend::DeleteOldTempFile(PathDataMemo* memo) {
    ForEachImageCell(m_pOptions->m_matrix, [&](CStitchElement&, long k) {
        // An id of -1 means no file. Each id is set to -1 once removed, so a second call on the
        // same memo removes nothing twice.
        memo[k].ForEachFileId([&](long& id) {
            if (id != -1) m_pOptions->RemoveFile(id);
            id = -1;
        });
        memo[k].m_pwPathRight.reset();
        memo[k].m_pwPathDown.reset();
    });
}

void CStitchBlend::ReturnOriginFile(PathDataMemo* memo) {
    ForEachImageCell(m_pOptions->m_matrix, [&](CStitchElement& e, long k) {
        // The files made since the backup must go before the move below, which overwrites their
        // ids.
        e.ForEachFileId([&](long& id) {
            if (id != -1) m_pOptions->RemoveFile(id);
        });
        static_cast<RenderBlock&>(e) = std::move(memo[k]);
    });
}
