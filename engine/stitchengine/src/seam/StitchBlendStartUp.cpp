// Which neighbour an image being added is joined to, over which overlap, on
// which canvas and which element keeps the seam; the masked copy and the
// forward trim shared by the renderers; the closure of a 360-degree row.
#include <algorithm>
#include <cstring>
#include <new>

#include "FinestColorCorrection.h"
#include "ParallelFor.h"
#include "Rect.h"
#include "SmoothRender.h"
#include "StitchBlend.h"
#include "StitchOptions.h"

namespace {

long RectWidth(const tagRECT& r) {
    return long{r.right} - r.left;
}
long RectHeight(const tagRECT& r) {
    return long{r.bottom} - r.top;
}

// Disjoint inputs give an empty rectangle rather than an error, so a caller that must not go on
// without an overlap tests the result with IsRectEmpty.
tagRECT Intersection(const tagRECT& a, const tagRECT& b) {
    tagRECT r;
    IntersectRect(&r, &a, &b);
    return r;
}

bool Meets(const tagRECT& a, const tagRECT& b) {
    return IntersectRect(nullptr, &a, &b) != 0;
}

}  // namespace

// Runs fcc over the area the image shares with its predecessor in a strip. m_pScanRegion is
// indexed by the position along the strip, which is the column or the row depending on the style.
// The other styles, an image without a predecessor and an empty overlap return 0 without running
// fcc.
long CStitchBlend::StartUpColorCorrection(long col, long row, const tagRECT& rcWarp, const tagRECT&,
                                          CFinestColorCorrection* fcc, unsigned long) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    long neighbour;
    if (m.m_lStyle == STITCH_HORIZONTAL) {
        if (!m.GetElement(col - 1, row)) return 0;
        neighbour = col - 1;
    } else if (m.m_lStyle == STITCH_VERTICAL) {
        if (!m.GetElement(col, row - 1)) return 0;
        neighbour = row - 1;
    } else {
        return 0;
    }
    const tagRECT overlap = Intersection(m_pScanRegion[neighbour].m_rcBound, rcWarp);
    if (IsRectEmpty(&overlap)) return 0;
    return fcc->Run(overlap, m_rcCanvas, rcWarp);
}

// Picks the overlap and the seam's owner for each layout and leaves the work to Run. The path is
// stored on the earlier neighbour, not on the image being added. Having no neighbour to join
// counts as success and returns 0.
long CStitchBlend::StartUpSmoothStitch(long col, long row, const tagRECT& rcWarp,
                                       const tagRECT& rcExtra, CSmoothRender* onCanvas,
                                       CSmoothRender* onExtra, long start, long end) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long cols = m.m_lCols;
    switch (m.m_lStyle) {
        case STITCH_VERTICAL: {
            CStitchElement* owner = m.GetElement(col, row - 1);
            if (!owner) return 0;
            const tagRECT overlap = Intersection(m_pScanRegion[row - 1].m_rcBound, rcWarp);
            return onCanvas->Run(overlap, m_rcCanvas, rcWarp, owner, 0, start, end);
        }
        case STITCH_HORIZONTAL: {
            CStitchElement* owner = m.GetElement(col - 1, row);
            if (!owner) return 0;
            const tagRECT overlap = Intersection(m_pScanRegion[col - 1].m_rcBound, rcWarp);
            return onCanvas->Run(overlap, m_rcCanvas, rcWarp, owner, 1, start, end);
        }
        case STITCH_360: {
            CStitchElement* owner = m.GetElement(col - 1, row);
            if (!owner) return 0;
            const tagRECT& prev = m_pScanRegion[col - 1].m_rcBound;
            const tagRECT overlap = Intersection(prev, rcWarp);
            if (IsRectEmpty(&overlap)) return 0;
            // A previous image that crosses the perimeter is joined on the extra canvas, where it
            // is not cut at the closing line. With a perimeter of 3600, a neighbour spanning 3300
            // to 3900 uses onExtra, while one ending at exactly 3600 still uses onCanvas.
            if (prev.right > m_lPerimeter)
                return onExtra->Run(overlap, rcExtra, rcWarp, owner, 1, start, end);
            return onCanvas->Run(overlap, m_rcCanvas, rcWarp, owner, 1, start, end);
        }
        case STITCH_TILE: {
            long result = 0;
            if (CStitchElement* owner = m.GetElement(col - 1, row)) {
                // The new image may reach up beside several images of the left column, so the
                // overlap starts from the direct neighbour and grows upwards. The walk ends at the
                // first empty cell or the first image that does not touch rcWarp; nothing above
                // that point is considered.
                tagRECT u = m_pScanRegion[row * cols + col - 1].m_rcBound;
                for (long r = row - 1; r >= 0; --r) {
                    const tagRECT& b = m_pScanRegion[r * cols + col - 1].m_rcBound;
                    if (!m.GetElement(col - 1, r) || !Meets(b, rcWarp)) break;
                    UnionRect(&u, &u, &b);
                }
                result = onCanvas->Run(Intersection(u, rcWarp), m_rcCanvas, rcWarp, owner, 1, start,
                                       end);
                // The top seam works on the same image B as the left seam, so it is not started
                // once the left one has failed.
                if (result != 0) return result;
            }
            CStitchElement* owner = m.GetElement(col, row - 1);
            if (!owner) return result;
            tagRECT u = m_pScanRegion[(row - 1) * cols + col].m_rcBound;
            // Adds one image of the row above to the union and reports whether the walk may go on.
            // The two loops below do their work in their conditions: first to the right of col,
            // then to the left, each ending at the first cell that is empty or does not touch
            // rcWarp.
            const auto grow = [&](long c) {
                const tagRECT& b = m_pScanRegion[(row - 1) * cols + c].m_rcBound;
                if (!m.GetElement(c, row - 1) || !Meets(b, rcWarp)) return false;
                UnionRect(&u, &u, &b);
                return true;
            };
            for (long c = col + 1; c < cols && grow(c); ++c) {
            }
            for (long c = col - 1; c >= 0 && grow(c); --c) {
            }
            return onCanvas->Run(Intersection(u, rcWarp), m_rcCanvas, rcWarp, owner, 0, start, end);
        }
        default:
            return 0;
    }
}

// Tile join in two modes. With left set, the image is joined to its left neighbour and rcTarget is
// where image A lies. Otherwise rcWarp is joined to the canvas, and rcTarget only limits the
// overlap while m_rcCanvas places image A. Swapping the two rectangles would read image A at the
// wrong offset.
long CStitchBlend::StartUpSmoothStitchTile(long col, long row, const tagRECT& rcWarp,
                                           const tagRECT& rcTarget, CSmoothRender* render,
                                           unsigned long left, long start, long end) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    if (left != 0) {
        CStitchElement* owner = m.GetElement(col - 1, row);
        if (!owner) return 0;
        const tagRECT overlap =
            Intersection(m_pScanRegion[row * m.m_lCols + col - 1].m_rcBound, rcWarp);
        return render->Run(overlap, rcTarget, rcWarp, owner, 1, start, end);
    }
    // The row seam is kept on the first image of the upper row strip (the
    // nearest row above that holds one).
    CStitchElement* owner = nullptr;
    // Rows are tried from the nearest upwards and columns from the left. For row 2 with row 1
    // empty and row 0 filled from column 1 on, the owner is the element at column 1, row 0.
    for (long r = row - 1; r >= 0 && !owner; --r)
        for (long c = 0; c < m.m_lCols && !owner; ++c) owner = m.GetElement(c, r);
    if (!owner) return 0;
    return render->Run(Intersection(rcTarget, rcWarp), m_rcCanvas, rcWarp, owner, 0, start, end);
}

// Copies the valid pixels of rc from source to dest. All three rectangles are in canvas
// coordinates; rcSource and rcDest only supply the origins, and the sizes come from the images and
// masks. A missing image, mask or pixel buffer makes the call do nothing, and the caller is not
// told.
void CStitchBlend::CopySubImage(const tagRECT& rc, const tagRECT& rcSource, const tagRECT& rcDest,
                                const CImage* source, const CMask* sourceMask, CImage* dest,
                                CMask* destMask) {
    if (!source || !sourceMask || !dest || !destMask || !source->m_pBits || !dest->m_pBits) return;
    // Only pixels that exist in both images are copied.
    const long left = std::max({long{rc.left}, long{rcSource.left}, long{rcDest.left}});
    const long top = std::max({long{rc.top}, long{rcSource.top}, long{rcDest.top}});
    // Image and mask may differ in size, so the smallest extent wins. With rc.right at 900 and a
    // source 700 wide placed at 100, the copy ends at column 800.
    const long right =
        std::min({long{rc.right}, rcSource.left + static_cast<long>(sourceMask->m_lWidth),
                  rcDest.left + static_cast<long>(destMask->m_lWidth),
                  rcSource.left + source->Width(), rcDest.left + dest->Width()});
    const long bottom =
        std::min({long{rc.bottom}, rcSource.top + static_cast<long>(sourceMask->m_lHeight),
                  rcDest.top + static_cast<long>(destMask->m_lHeight),
                  rcSource.top + source->Height(), rcDest.top + dest->Height()});
    // This must come before the cast below: a right edge left of the source's origin would turn
    // into a huge unsigned column.
    if (left >= right) return;
    const auto sEnd = static_cast<unsigned long>(right - rcSource.left);
    // Added to a source column, this gives the destination column. With the source at 500 and the
    // destination at 200 it is 300, so column 10 goes to 310. It can be negative, which is why the
    // sum is formed in signed arithmetic.
    const long toDest = long{rcSource.left} - rcDest.left;
    const auto copyRows = [&](long first, long last) {
        for (long y = first; y < last; ++y) {
            const unsigned long sy = static_cast<unsigned long>(y - rcSource.top);
            const unsigned long dy = static_cast<unsigned long>(y - rcDest.top);
            const unsigned char* srcRow =
                source->m_pBits + int64_t{static_cast<long>(sy)} * source->m_lRowBytes;
            unsigned char* dstRow =
                dest->m_pBits + int64_t{static_cast<long>(dy)} * dest->m_lRowBytes;
            // Runs of valid source pixels, copied whole.
            for (auto sx = static_cast<unsigned long>(left - rcSource.left); sx < sEnd;) {
                // Skips the invalid pixels, then finds the end of the valid run. For mask bits 0 0
                // 1 1 1 0 1 1, the first pass copies columns 2 to 4 and the second columns 6 and
                // 7.
                const unsigned long first = sourceMask->RunEnd(sy, sx, sEnd, false);
                if (first == sEnd) break;
                sx = sourceMask->RunEnd(sy, first, sEnd, true);
                const auto dx = static_cast<unsigned long>(static_cast<long>(first) + toDest);
                // Source and destination may be the same image, so the byte ranges, three bytes
                // per pixel, can overlap; memcpy would not allow that.
                std::memmove(dstRow + 3 * dx, srcRow + 3 * first, 3 * (sx - first));
                // Bits are only set here, so the destination keeps its own pixels and validity
                // where the source has none.
                destMask->SetRun(dy, dx, dx + (sx - first));
            }
        }
    };
    // Each destination row is written by one thread only; a copy within one
    // image could read rows another thread writes, so it stays in order.
    if (source == dest || sourceMask == destMask)
        copyRows(top, bottom);
    else
        tessaro::ParallelForBlocks(top, bottom, tessaro::kRowBlock, copyRows);
}

// Cuts an image where three consecutive images cover the same spot, so that each seam deals with
// two images only. Returns 1 with the trimmed copy, 0 when there is nothing to cut and the caller
// keeps its image, or the allocation's error code.
long CStitchBlend::ModifyOneWarpImageForeward(long col, long row, unsigned long horizontal,
                                              const CImage* warped, const CMask* mask,
                                              std::unique_ptr<CImage>& trimmed,
                                              std::unique_ptr<CMask>& trimmedMask) {
    trimmed.reset();
    trimmedMask.reset();
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const bool wrap = m.m_lStyle == STITCH_360 && col == 1;
    CStitchElement *twoBack, *oneBack, *current = m.GetElement(col, row);
    if (horizontal) {
        if (!wrap && col - 2 < 0) return 0;
        twoBack = m.GetElement(wrap ? m.m_lCols - 1 : col - 2, row);
        oneBack = m.GetElement(col - 1, row);
    } else {
        if (row - 2 < 0) return 0;
        twoBack = m.GetElement(col, row - 2);
        oneBack = m.GetElement(col, row - 1);
    }
    if (!twoBack || !oneBack || !current) return 0;
    // In the wrap case the image two back is the last of the row, taken at its position moved back
    // by one perimeter. m_rcExtra must therefore be set beforehand, and warped must be that extra
    // image rather than the current one.
    const tagRECT rc2 = wrap ? twoBack->m_rcExtra : twoBack->m_rcWarp;
    const tagRECT rc1 = oneBack->m_rcWarp;
    const tagRECT rc0 = current->m_rcWarp;
    const tagRECT A = Intersection(rc2, rc1);
    const tagRECT C = Intersection(rc1, rc0);
    tagRECT AC;
    // Only whether the two overlaps meet matters. With images at 0 to 100, 80 to 180 and 90 to
    // 260, the overlaps 80 to 100 and 90 to 180 share 90 to 100, and the third image is cut to
    // start at 100.
    if (!IntersectRect(&AC, &A, &C)) return 0;

    tagRECT source, copy;
    // At the closure the extra image gives way instead of the current one: it ends where the
    // second image begins to overlap the first.
    if (wrap) {
        source = rc2;
        copy = rc2;
        copy.right = C.left;
    } else {
        source = rc0;
        copy = rc0;
        if (horizontal)
            copy.left = A.right;
        else
            copy.top = A.bottom;
    }
    // Nothing left of the image after the cut: keep it whole.
    if (RectWidth(copy) <= 0 || RectHeight(copy) <= 0) return 0;
    unsigned long locked = 0;
    if (const long r = AllocImageAndMask(trimmed, trimmedMask, copy, locked)) return r;
    CopySubImage(copy, source, copy, warped, mask, trimmed.get(), trimmedMask.get());
    // The stored rectangle changes only after the trimmed copy exists, so a failed allocation
    // leaves the element's geometry matching its uncut image.
    if (wrap)
        twoBack->m_rcExtra.right = C.left;
    else if (horizontal)
        current->m_rcWarp.left = A.right;
    else
        current->m_rcWarp.top = A.bottom;
    return 1;
}

// Closes the ring. The part of the extra canvas up to the perimeter goes onto the canvas; the rest
// is moved back by one perimeter, saved as the last element's extra image and seamed to the first
// image, whose blended overlap is then copied to the canvas.
long CStitchBlend::SmoothExtraImagePanorama(const tagRECT& rcExtra, CImage* extra, CMask* extraMask,
                                            const tagRECT& rcCanvas, CImage* canvas,
                                            CMask* canvasMask, long start, long end) {
    CStitchOptions& o = *m_pOptions;
    const CStitchMatrix& m = o.m_matrix;
    const long L = m_lPerimeter;
    tagRECT leftPart = rcExtra;
    leftPart.right = static_cast<int32_t>(std::min<long>(leftPart.right, L));
    CopySubImage(leftPart, rcExtra, rcCanvas, extra, extraMask, canvas, canvasMask);

    tagRECT rcRight = rcExtra;
    rcRight.left = static_cast<int32_t>(std::max<long>(rcRight.left, L));
    // An extra canvas exists only when some image reaches past the perimeter.
    if (rcRight.right <= L || RectWidth(rcRight) <= 0) return StitchErrFailed;
    std::unique_ptr<CImage> wrapped;
    std::unique_ptr<CMask> wrappedMask;
    unsigned long locked = 0;
    if (const long r = AllocImageAndMask(wrapped, wrappedMask, rcRight, locked)) return r;
    CopySubImage(rcRight, rcExtra, rcRight, extra, extraMask, wrapped.get(), wrappedMask.get());

    // Only the rectangle moves; the pixels were cut out above in unshifted coordinates. With a
    // perimeter of 3600, a remainder at 3600 to 3900 now lies at 0 to 300, over the start of the
    // row.
    OffsetRect(&rcRight, -L, 0);
    CStitchElement* first = m.GetElement(0, 0);
    CStitchElement* last = m.GetElement(m.m_lCols - 1, 0);
    if (!first || !last) return StitchErrFailed;
    tagRECT overlap = Intersection(rcRight, first->m_rcWarp);
    // Stored before the trim because ModifyOneWarpImageForeward reads this rectangle and, when it
    // cuts, narrows it.
    last->m_rcExtra = rcRight;
    std::unique_ptr<CImage> trimmed;
    std::unique_ptr<CMask> trimmedMask;
    const long t =
        ModifyOneWarpImageForeward(1, 0, 1, wrapped.get(), wrappedMask.get(), trimmed, trimmedMask);
    if (t < 0) return t;
    if (t == 1) {
        wrapped = std::move(trimmed);
        wrappedMask = std::move(trimmedMask);
        // The trim has moved the right edge, so both the placement and the overlap must be taken
        // again to fit the smaller image.
        rcRight = last->m_rcExtra;
        overlap = Intersection(rcRight, first->m_rcWarp);
    }
    CFileManager& files = o.m_fileManager;
    last->m_lExtraImageFile = files.GetFileID();
    last->m_lExtraMaskFile = files.GetFileID();
    if (last->m_lExtraImageFile < 0 || last->m_lExtraMaskFile < 0 ||
        !files.SaveImageFile(last->m_lExtraImageFile, wrapped.get()) ||
        !files.SaveMaskFile(last->m_lExtraMaskFile, wrappedMask.get()))
        return StitchErrFailed;
    last->m_rcExtra = rcRight;

    CImage firstImage;
    CMask firstMask;
    if (!files.LoadImageFile(first->m_lWarpImageFile, &firstImage) ||
        !files.LoadMaskFile(first->m_lWarpMaskFile, &firstMask) || firstImage.Lock() != 0)
        return StitchErrInput;
    // The first image is locked from here on, so the result is carried in r to the single exit
    // after Unlock. Without an overlap, nothing is blended and 0 is returned.
    long r = 0;
    if (!IsRectEmpty(&overlap)) {
        CSmoothRender seam(&o, wrapped.get(), wrappedMask.get(), &firstImage, &firstMask);
        r = seam.Run(overlap, rcRight, first->m_rcWarp, last, 1, start, end);
        // The seam wrote into the separately loaded first image, so the canvas gets the blend only
        // through this copy.
        CopySubImage(overlap, first->m_rcWarp, rcCanvas, &firstImage, &firstMask, canvas,
                     canvasMask);
    }
    firstImage.Unlock();
    return r;
}
