// The renderers of rows, columns, 360-degree rows and tile grids: each image
// in grid order is warped, colour-corrected against the canvas, kept in
// temporary files for seam edits, seamed with what is already placed and
// copied onto the canvas; at the end the canvas is cropped and becomes the
// instance's result picture.
#include <new>
#include <numbers>

#include "FinestColorCorrection.h"
#include "Host.h"
#include "LockedLayer.h"
#include "Rect.h"
#include "SmoothRender.h"
#include "StitchBlend.h"
#include "StitchOptions.h"
#include "WarpedFileWriter.h"

// An image with its mask, as the renderers pass them around.
struct CStitchBlend::MaskedImage {
    std::unique_ptr<CImage> image;
    std::unique_ptr<CMask> mask;
    unsigned long locked = 0;
    tagRECT rect{};

    explicit operator bool() const { return image && mask; }
    // Unlocks before freeing, then leaves the pair empty and reusable. The destructor runs it too,
    // so an early return from a renderer gives back whatever the pair held.
    void Reset() {
        if (image && locked) image->Unlock();
        image.reset();
        mask.reset();
        locked = 0;
    }
    ~MaskedImage() { Reset(); }
};

namespace {

// Starts keeping the warped image and its mask in two new temporary files (for seam editing
// and fine-tuning; an instance without them keeps none).
long KeepWarped(CStitchOptions& o, CStitchElement& e, CStitchBlend::MaskedImage& warped,
                CWarpedFileWriter& writer) {
    // Without kept files the writer is not started, yet WarpedKept and the seam hooks still call
    // its Finish, so that has to succeed for an idle writer.
    if (!o.m_bKeepWarpedFiles) return 0;
    CFileManager& files = o.m_fileManager;
    e.m_lWarpImageFile = files.GetFileID();
    if (e.m_lWarpImageFile < 0) return StitchErrFailed;
    e.m_lWarpMaskFile = files.GetFileID();
    if (e.m_lWarpMaskFile < 0) return StitchErrFailed;
    // The writer works from the warped pair while the seam is searched, so the pair must stay
    // alive and unchanged until Finish.
    if (!writer.Start(files, e.m_lWarpImageFile, e.m_lWarpMaskFile, *warped.image, *warped.mask))
        return StitchErrFailed;
    return 0;
}

// A seam edit reads the kept files back: a render that cannot write them fails.
long WarpedKept(CWarpedFileWriter& writer) {
    return writer.Finish() ? 0 : StitchErrFailed;
}

void CorrectColours(CStitchBlend& blend, long col, long row, const tagRECT& rcWarp,
                    CStitchBlend::MaskedImage& warped, CStitchBlend::MaskedImage& target) {
    CFinestColorCorrection fcc;
    fcc.m_pImage = warped.image.get();
    fcc.m_pMask = warped.mask.get();
    fcc.m_pRefImage = target.image.get();
    fcc.m_pRefMask = target.mask.get();
    blend.StartUpColorCorrection(col, row, rcWarp, target.rect, &fcc, 1);
}

}  // namespace

// Everything one render owns; a failed render gives it all back and puts
// the previous render's files and paths back into the elements.
struct CStitchBlend::RenderState {
    explicit RenderState(CStitchBlend& blend) : m_blend(blend) {}
    ~RenderState() {
        // A backup still held means the render did not reach the end of FinishRender, which clears
        // it; this one test covers the early returns of both renderers.
        if (backup) m_blend.ReturnOriginFile(backup.get());
    }

    CStitchBlend& m_blend;
    std::unique_ptr<PathDataMemo[]> backup;
    MaskedImage canvas, warped, extra, strip;
};

void CStitchBlend::SetPerimeter() {
    const double zoom = static_cast<double>(CStitchPyramid::ZoomRatio(m_lLevel));
    // A focal length of 1000 at zoom 2 gives 2 * pi * 500 = 3141.59, rounded to 3142. The radius
    // is then taken back from that whole number, about 500.06, so a full turn is exactly
    // m_lPerimeter pixels.
    m_lPerimeter =
        static_cast<long>(2 * std::numbers::pi * m_pOptions->m_camera.m_dFocalLength / zoom + 0.5);
    m_dRadius = m_lPerimeter * 0.5 / std::numbers::pi;
}

// Opens the element's layer for m_lLevel and projects it into warped, with start and mid as the
// progress range. METHOD_WIDEANGLE decides first, so the matrix style matters just for other
// methods. The caller must test the result before using warped.
long CStitchBlend::WarpCell(CStitchElement* e, long k, MaskedImage& warped, long start, long mid) {
    CLockedLayer layer;
    if (const long r = layer.Open(e, m_lLevel)) return r;
    const long style = m_pOptions->m_matrix.m_lStyle;
    const long method = m_pOptions->m_lMethod;
    long r;
    if (method == METHOD_WIDEANGLE)
        r = Project2Sphere(layer.Image(), e, k, warped.image, warped.mask, warped.locked, start,
                           mid);
    else if (style == STITCH_VERTICAL)
        r = Project2CylinderVert(layer.Image(), e, k, warped.image, warped.mask, warped.locked,
                                 start, mid);
    else
        r = Project2Cylinder(layer.Image(), e, k, warped.image, warped.mask, warped.locked, start,
                             mid);
    warped.rect = m_pScanRegion[k].m_rcBound;
    return r;
}

long CStitchBlend::RenderAuto() {
    CStitchOptions& o = *m_pOptions;
    const CStitchMatrix& m = o.m_matrix;
    const long cols = m.m_lCols, rows = m.m_lRows, style = m.m_lStyle;
    SetPerimeter();
    const long cells = cols * rows;
    const long n = cells + (style == STITCH_360 ? 1 : 0);
    // The first image counts one share of progress and later steps three, the closing seam of a
    // 360-degree row included. For n = 4, d is 10 and the steps run 0 to 10, 10 to 40, 40 to 70
    // and 70 to 100.
    const double d = 3.0 * n - 2;

    RenderState st(*this);
    if (const long r = BackupForAdjustPath(st.backup)) return r;
    st.extra.rect = tagRECT{-1, -1, -1, -1};
    bool extraInUse = false;

    for (long row = 0; row < rows; ++row)
        for (long col = 0; col < cols; ++col) {
            const long k = row * cols + col;
            const long start = k == 0 ? 0 : static_cast<long>((3.0 * k - 2) * 100 / d);
            const long end =
                k == 0 ? static_cast<long>(100 / d) : static_cast<long>((3.0 * k + 1) * 100 / d);
            CStitchElement* e = m.GetElement(col, row);
            if (!e) continue;
            // Warping takes the share up to mid, the seam the rest: the step from 10 to 40 splits
            // at 22.
            const long mid = start + ((end - start) * (k == 0 ? 3 : 2)) / 5;
            MaskedImage& warped = st.warped;
            if (const long r = WarpCell(e, k, warped, start, mid)) return r;
            tagRECT rcWarp = warped.rect;

            if (st.canvas) CorrectColours(*this, col, row, rcWarp, warped, st.canvas);
            if (k > 1) {
                MaskedImage trimmed;
                const long t = ModifyOneWarpImageForeward(col, row, style != STITCH_VERTICAL,
                                                          warped.image.get(), warped.mask.get(),
                                                          trimmed.image, trimmed.mask);
                // A negative result is an error, 1 puts the trimmed pair in place of the warped
                // one, and any other value leaves the warped one in use.
                if (t < 0) return t;
                if (t == 1) {
                    // The old image must be unlocked before its pointer is replaced. The locked
                    // flag of trimmed stays 0, so warped takes over the duty to unlock. The new
                    // bounds also go into the scan region, which AllocExtraImagePanorama reads.
                    warped.Reset();
                    warped.image = std::move(trimmed.image);
                    warped.mask = std::move(trimmed.mask);
                    warped.locked = 1;
                    rcWarp = e->m_rcWarp;
                    warped.rect = rcWarp;
                    m_pScanRegion[k].m_rcBound = rcWarp;
                }
            }
            // The files are written while the seam is searched, up to its blend.
            CWarpedFileWriter writer;
            // Comes after correction and trimming, so that the files hold the image as it enters
            // the seam search.
            if (const long r = KeepWarped(o, *e, warped, writer)) return r;
            if (st.canvas) {
                CSmoothRender onCanvas(&o, st.canvas.image.get(), st.canvas.mask.get(),
                                       warped.image.get(), warped.mask.get());
                CSmoothRender onExtra(&o, st.extra.image.get(), st.extra.mask.get(),
                                      warped.image.get(), warped.mask.get());
                // Whichever seam blends first waits for the writer, which is still reading the
                // warped pixels.
                onCanvas.m_beforeBlend = onExtra.m_beforeBlend = [&] { return writer.Finish(); };
                if (const long r = StartUpSmoothStitch(col, row, rcWarp, st.extra.rect, &onCanvas,
                                                       &onExtra, mid, end))
                    return r;
            } else {
                // The canvas appears with the first image found, which therefore meets no colour
                // reference and no seam.
                if (const long r = AllocImageAndMask(st.canvas.image, st.canvas.mask, m_rcCanvas,
                                                     st.canvas.locked))
                    return r;
                st.canvas.rect = m_rcCanvas;
            }
            if (const long r = WarpedKept(writer)) return r;
            // An image reaching past the perimeter goes whole onto the extra canvas, until
            // SmoothExtraImagePanorama joins that to the main one.
            if (style == STITCH_360 && rcWarp.right > m_lPerimeter) {
                if (!st.extra) {
                    if (const long r = AllocExtraImagePanorama(st.extra.image, st.extra.mask,
                                                               st.extra.rect, st.extra.locked))
                        return r;
                }
                CopySubImage(rcWarp, rcWarp, st.extra.rect, warped.image.get(), warped.mask.get(),
                             st.extra.image.get(), st.extra.mask.get());
                extraInUse = true;
            } else {
                // Also after the extra canvas came into use: an image that
                // ends before the perimeter still belongs on the canvas.
                CopySubImage(rcWarp, rcWarp, m_rcCanvas, warped.image.get(), warped.mask.get(),
                             st.canvas.image.get(), st.canvas.mask.get());
            }
            warped.Reset();
        }

    if (style == STITCH_360 && extraInUse) {
        // The closing seam reports in the range left over: three cells with n = 4 give 87 to 100.
        const long r =
            SmoothExtraImagePanorama(st.extra.rect, st.extra.image.get(), st.extra.mask.get(),
                                     m_rcCanvas, st.canvas.image.get(), st.canvas.mask.get(),
                                     50 + 50 * cells / n, 50 + (50 * cells + 50) / n);
        if (r != 0) return r;
        st.extra.Reset();
    }
    return FinishRender(st);
}

// Builds the first row that has images straight on the canvas; later rows are stitched in a strip
// of their own, which is then seamed to the canvas as one image. So images are matched within a
// row first, and the rows to each other afterwards.
long CStitchBlend::RenderWideAngle() {
    CStitchOptions& o = *m_pOptions;
    const CStitchMatrix& m = o.m_matrix;
    const long cols = m.m_lCols, rows = m.m_lRows;
    SetPerimeter();

    RenderState st(*this);
    if (const long r = BackupForAdjustPath(st.backup)) return r;
    std::unique_ptr<tagRECT[]> rowRects(new (std::nothrow) tagRECT[rows]());
    if (!rowRects) return StitchErrArgument;
    // Rows with no image keep the zeroed rectangle, which the render loop recognises as empty. The
    // row's union is stored in its first element present, not in the others.
    for (long r = 0; r < rows; ++r) {
        CStitchElement* first = nullptr;
        for (long c = 0; c < cols; ++c) {
            if (!m.GetElement(c, r)) continue;
            const tagRECT& b = m_pScanRegion[r * cols + c].m_rcBound;
            if (!first) {
                first = m.GetElement(c, r);
                rowRects[r] = b;
            } else {
                UnionRect(&rowRects[r], &rowRects[r], &b);
            }
        }
        if (first) first->m_rcRow = rowRects[r];
    }

    // The first row counts one share and later ones two: three rows give 0 to 20, 20 to 60 and 60
    // to 100.
    const double T = 2.0 * rows - 1;
    if (const long r =
            AllocImageAndMask(st.canvas.image, st.canvas.mask, m_rcCanvas, st.canvas.locked))
        return r;
    st.canvas.rect = m_rcCanvas;
    long previousRow = -1;  // the last row strip joined to the canvas
    for (long r = 0; r < rows; ++r) {
        const long rowStart = r == 0 ? 0 : static_cast<long>((2.0 * r - 1) * 100 / T);
        const long rowEnd =
            r == 0 ? static_cast<long>(100 / T) : static_cast<long>((2.0 * r + 1) * 100 / T);
        // A row without images has no strip and no row seam.
        if (IsRectEmpty(&rowRects[r])) continue;
        const bool onCanvas = previousRow < 0;
        if (!onCanvas) {
            if (const long e =
                    AllocImageAndMask(st.strip.image, st.strip.mask, rowRects[r], st.strip.locked))
                return e;
            st.strip.rect = rowRects[r];
        }
        MaskedImage& target = onCanvas ? st.canvas : st.strip;
        long lastEnd = rowStart;
        for (long c = 0; c < cols; ++c) {
            const long k = r * cols + c;
            const double span = rowEnd - rowStart;
            // Strip images get three fifths of the row's span and the row seam the rest. For 20 to
            // 60 and four columns the images end at 26, 32, 38 and 44, and the seam runs from 44
            // to 60.
            const long start = static_cast<long>(
                onCanvas ? rowStart + c * span / cols : rowStart + 3.0 * c * span / (5.0 * cols));
            const long end =
                static_cast<long>(onCanvas ? rowStart + (c + 1) * span / cols
                                           : rowStart + 3.0 * (c + 1) * span / (5.0 * cols));
            CStitchElement* e = m.GetElement(c, r);
            if (!e) continue;
            const long mid = c == 0 ? end : start + (2 * (end - start)) / 5;
            MaskedImage& warped = st.warped;
            if (const long code = WarpCell(e, k, warped, start, mid)) return code;
            const tagRECT rcWarp = warped.rect;
            CorrectColours(*this, c, r, rcWarp, warped, target);
            CWarpedFileWriter writer;
            if (const long code = KeepWarped(o, *e, warped, writer)) return code;
            CSmoothRender seam(&o, target.image.get(), target.mask.get(), warped.image.get(),
                               warped.mask.get());
            seam.m_beforeBlend = [&] { return writer.Finish(); };
            if (const long code =
                    StartUpSmoothStitchTile(c, r, rcWarp, target.rect, &seam, 1, mid, end))
                return code;
            if (const long code = WarpedKept(writer)) return code;
            CopySubImage(rcWarp, rcWarp, target.rect, warped.image.get(), warped.mask.get(),
                         target.image.get(), target.mask.get());
            warped.Reset();
            lastEnd = end;
        }
        if (!onCanvas) {
            CSmoothRender seam(&o, st.canvas.image.get(), st.canvas.mask.get(),
                               st.strip.image.get(), st.strip.mask.get());
            // The strip is joined using the rectangle of the last non-empty row, which need not be
            // r - 1. The column passed is cols, one past the cells of the row.
            if (const long code = StartUpSmoothStitchTile(
                    cols, r, rowRects[r], rowRects[previousRow], &seam, 0, lastEnd, rowEnd))
                return code;
            CopySubImage(rowRects[r], rowRects[r], m_rcCanvas, st.strip.image.get(),
                         st.strip.mask.get(), st.canvas.image.get(), st.canvas.mask.get());
            // AllocImageAndMask drops old pointers without unlocking, so the strip has to be reset
            // before the next row.
            st.strip.Reset();
        }
        previousRow = r;
    }
    return FinishRender(st);
}

long CStitchBlend::FinishRender(RenderState& st) {
    CStitchOptions& o = *m_pOptions;
    if (st.canvas.locked) st.canvas.image->Unlock();
    st.canvas.locked = 0;
    o.m_rcCrop = CropPictureRect(st.canvas.mask.get());
    if (o.m_hResultDIB) Host::m_pfnMemFree(o.m_hResultDIB);
    // Detach hands the picture to the options, which keep it until the next successful render
    // frees it. The image must be unlocked by then, and locked is already 0 so that Reset does not
    // unlock again.
    o.m_hResultDIB = st.canvas.image->Detach();
    st.canvas.Reset();
    DeleteOldTempFile(st.backup.get());
    // Clearing the backup commits the render; otherwise ~RenderState would put the previous files
    // and paths back into the elements.
    st.backup.reset();
    // The pyramid levels stay: a later stitch or fine-tune of the same set
    // aligns on them again and could not rebuild them.
    Host::ShowProgress(100);
    return 0;
}
