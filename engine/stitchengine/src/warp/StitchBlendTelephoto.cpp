// Telephoto rendering: every image is placed flat on the canvas by the affine
// part of its transform, straight into one canvas image; towards each
// neighbour a narrow band centred between the two footprints cross-fades the
// new image over what is already there.
#include <algorithm>
#include <cmath>
#include <emmintrin.h>

#include "Host.h"
#include "LockedLayer.h"
#include "StitchBlend.h"
#include "StitchOptions.h"

namespace {

// Band edges for a side without a neighbour: far enough out that clipping keeps the image's own
// edge, yet adding a band width still fits a 32-bit rectangle field.
constexpr long kNoNeighbourLow = -1073741823;
constexpr long kNoNeighbourHigh = 1073741823;

// Rounds to nearest, ties to even, in the default rounding mode; a value out of range gives
// INT64_MIN, which the index checks on the source position reject.
inline int64_t RoundHalfEven(double v) {
    return _mm_cvtsd_si64(_mm_set_sd(v));
}

// A twentieth of the smaller side, made odd so that the band has a middle pixel: 1000 and 800 give
// t = 40 and a width of 41. Sides below 40 give 1.
long BandWidth(long a, long b) {
    const long t = std::min(a, b) / 20;
    return 2 * (t / 2) + 1;
}

}  // namespace

// Cells are placed row by row, left to right. The order matters: an image fades in only over its
// left and upper bands, so those neighbours must already be on the canvas.
long CStitchBlend::RenderTelephoto() {
    CStitchOptions& o = *m_pOptions;
    const CStitchMatrix& m = o.m_matrix;
    std::unique_ptr<CImage> canvas;
    std::unique_ptr<CMask> mask;
    unsigned long locked = 0;
    if (const long r = AllocImageAndMask(canvas, mask, m_rcCanvas, locked)) return r;
    const long n = m.m_lCols * m.m_lRows;
    for (long row = 0; row < m.m_lRows; ++row)
        for (long col = 0; col < m.m_lCols; ++col) {
            const long k = row * m.m_lCols + col;
            const long start = 100 * k / n, end = 100 * (k + 1) / n;
            if (Host::ShowProgress(start)) return StitchCancelled;
            CStitchElement* e = m.GetElement(col, row);
            if (!e) continue;
            tagRECT rc = m_pScanRegion[k].m_rcBound, band, core;
            CalcBoundaryTelephoto(e, col, row, rc, band, core);
            if (const long r = ProjectForTelephoto(e, col, row, rc, band, core, canvas.get(),
                                                   mask.get(), start + (end - start) / 5, end))
                return r;
        }
    canvas->Unlock();
    o.m_rcCrop = CropPictureRect(mask.get());
    // The old result is freed only here, after the last cell, so an earlier return leaves it in
    // place.
    if (o.m_hResultDIB) Host::m_pfnMemFree(o.m_hResultDIB);
    o.m_hResultDIB = canvas->Detach();
    // Nothing of a telephoto render can be edited later: no seams, no files.
    // The pyramid levels stay for a later stitch of the same set.
    Host::ShowProgress(100);
    return 0;
}

// On entry rc is the cell's full footprint; on return it is clipped to the band's outer edges.
// Neighbours are read from the unclipped scan regions, so two adjacent cells compute the same
// centre and width for their shared band.
void CStitchBlend::CalcBoundaryTelephoto(CStitchElement* element, long col, long row, tagRECT& rc,
                                         tagRECT& band, tagRECT& core) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long cols = m.m_lCols, k = row * cols + col;
    const long z = CStitchPyramid::ZoomRatio(m_lLevel);
    const long w = element->m_lWidth / z, h = element->m_lHeight / z;
    long xL = kNoNeighbourLow, yU = kNoNeighbourLow, xR = kNoNeighbourHigh, yD = kNoNeighbourHigh;
    long bL = 1, bU = 1, bR = 1, bD = 1;
    const bool tile = m.m_lStyle == STITCH_TILE;
    if (const CStitchElement* n = m.GetElement(col - 1, row)) {
        bL = BandWidth(w, n->m_lWidth / z);
        // With rc.left 900, the neighbour's right edge 1100 and a width of 51, the centre is 1000
        // and the band covers columns 975 to 1025; core.left becomes 1026.
        xL = (long{rc.left} + m_pScanRegion[k - 1].m_rcBound.right) / 2 - bL / 2;
    }
    if (const CStitchElement* n = m.GetElement(col + 1, row)) {
        bR = BandWidth(w, n->m_lWidth / z);
        const long c = (long{rc.right} + m_pScanRegion[k + 1].m_rcBound.left) / 2;
        // In the tile style the image runs two band widths past the centre instead of half of one,
        // so it also lies under the next image beyond the cross-fade.
        xR = tile ? c + 2 * bR : c + bR / 2;
    }
    if (const CStitchElement* n = m.GetElement(col, row - 1)) {
        bU = BandWidth(h, n->m_lHeight / z);
        yU = (long{rc.top} + m_pScanRegion[k - cols].m_rcBound.bottom) / 2 - bU / 2;
    }
    if (const CStitchElement* n = m.GetElement(col, row + 1)) {
        bD = BandWidth(h, n->m_lHeight / z);
        const long c = (long{rc.bottom} + m_pScanRegion[k + cols].m_rcBound.top) / 2;
        yD = tile ? c + 2 * bD : c + bD / 2;
    }
    core = tagRECT{static_cast<int32_t>(xL + bL), static_cast<int32_t>(yU + bU),
                   static_cast<int32_t>(xR - bR), static_cast<int32_t>(yD - bD)};
    band = tagRECT{static_cast<int32_t>(xL), static_cast<int32_t>(yU), static_cast<int32_t>(xR),
                   static_cast<int32_t>(yD)};
    rc.left = static_cast<int32_t>(std::max<long>(rc.left, xL));
    // xR is the last column to draw, while rc.right is exclusive, hence the + 1.
    rc.right = static_cast<int32_t>(std::min<long>(rc.right, xR + 1));
    rc.top = static_cast<int32_t>(std::max<long>(rc.top, yU));
    rc.bottom = static_cast<int32_t>(std::min<long>(rc.bottom, yD + 1));
}

// Inverse mapping, column by column: each covered canvas pixel is traced back into the source
// layer, sampled bilinearly and written, or faded over what earlier cells left there.
long CStitchBlend::ProjectForTelephoto(CStitchElement* element, long col, long row,
                                       const tagRECT& rc, const tagRECT& band, const tagRECT& core,
                                       CImage* canvas, CMask* mask, long start, long end) {
    if (Host::ShowProgress(start)) return StitchCancelled;
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long k = row * m.m_lCols + col;
    CLockedLayer layer;
    if (const long r = layer.Open(element, m_lLevel)) return r;
    const CImage& source = *layer.Image();
    const long W = layer.Width(), H = layer.Height();
    const auto& t = element->m_tfImage.m_dMatrix;
    const double det = t[0][0] * t[1][1] - t[0][1] * t[1][0];
    // A placement that folds the image onto a line has no inverse.
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return StitchErrFailed;
    // Inverse of the 2 x 2 part; it is applied after the translation t[0][2], t[1][2] has been
    // subtracted.
    const double a = t[1][1] / det, b = -t[0][1] / det, c = -t[1][0] / det, d = t[0][0] / det;
    // Ramps in 64 bits: the bands of an image without a neighbour are huge.
    const int64_t sx =
        core.left - int64_t{band.left} > 0 ? 256 / (core.left - int64_t{band.left}) : 256;
    const int64_t sy =
        core.top - int64_t{band.top} > 0 ? 256 / (core.top - int64_t{band.top}) : 256;
    const CScanRegion& region = m_pScanRegion[k];
    // Clipping can leave rc empty; the loop then does not run and the division by width is not
    // reached.
    const long width = long{rc.right} - rc.left;
    const int64_t canvasRowBytes = canvas->m_lRowBytes;
    const long brightness = element->m_lBrightness;
    for (long x = rc.left; x < rc.right; ++x) {
        const long i = x - rc.left;
        if (Host::ShowProgress(start + (i * (end - start)) / width)) return StitchCancelled;
        if (x < region.m_rcBound.left || x >= region.m_rcBound.right) continue;
        const LineSegment& span = region.ColSpan(x);
        if (span.IsEmpty()) continue;
        // The span and band.bottom are inclusive, rc.bottom is exclusive.
        const long y0 = std::max({span.m_lMin, long{band.top}, long{rc.top}});
        const long y1 = std::min({span.m_lMax, long{band.bottom}, long{rc.bottom} - 1});
        const int64_t rampX = (x - int64_t{band.left}) * sx;
        const double dx = x - t[0][2];
        const long cx = x - m_rcCanvas.left;
        for (long y = y0; y <= y1; ++y) {
            const double dy = y - t[1][2];
            const double u = a * dx + b * dy, v = c * dx + d * dy;
            // Written as negated comparisons so that NaN is rejected too.
            if (!(u >= 0) || !(v >= 0)) continue;
            // Acts as a floor: 2.3 gives 2. An odd whole number such as 3.0 also gives 2, but fx
            // then becomes 256 and the full weight falls on the next pixel. The limits W - 2 and H
            // - 2 keep that next pixel and row inside the source.
            const int64_t ix = RoundHalfEven(u - 0.5), iy = RoundHalfEven(v - 0.5);
            if (ix < 0 || ix > W - 2 || iy < 0 || iy > H - 2) continue;
            const long fx = static_cast<long>(RoundHalfEven((u - ix) * 256 - 0.5));
            const long fy = static_cast<long>(RoundHalfEven((v - iy) * 256 - 0.5));
            // The four weights add up to 65536, which the shift by 16 divides out: fx = 76, fy = 0
            // gives 46080 + 19456.
            const long w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy);
            const long w01 = (256 - fx) * fy, w11 = fx * fy;
            const unsigned char* p00 = source.m_pBits + iy * source.m_lRowBytes + 3 * ix;
            const unsigned char* p01 = p00 + source.m_lRowBytes;
            const long cy = y - m_rcCanvas.top;
            unsigned char* out = canvas->m_pBits + cy * canvasRowBytes + 3 * int64_t{cx};
            // Read before this image sets its own bit, so it tells whether an earlier image has
            // drawn here. An uncovered pixel is written at full strength even inside a band, as
            // there is nothing to fade from.
            const bool covered =
                mask->GetPixel(static_cast<unsigned long>(cy), static_cast<unsigned long>(cx));
            const int64_t rampY = (y - int64_t{band.top}) * sy;
            for (int ch = 0; ch < 3; ++ch) {
                long value =
                    (p00[ch] * w00 + p00[ch + 3] * w10 + p01[ch + 3] * w11 + p01[ch] * w01) >> 16;
                value = std::clamp(value + brightness, 0L, 255L);
                // Where the left and upper bands cross, only the horizontal ramp applies. Ten
                // columns into a 51-wide band the step is 5 and the weight 50, so 200 over 100
                // gives 119.
                if (covered && x < core.left)
                    value = static_cast<long>((value * rampX + out[ch] * (256 - rampX)) >> 8);
                else if (covered && y < core.top)
                    value = static_cast<long>((value * rampY + out[ch] * (256 - rampY)) >> 8);
                out[ch] = static_cast<unsigned char>(std::clamp(value, 0L, 255L));
            }
            if (!covered)
                mask->SetPixel(static_cast<unsigned long>(cy), static_cast<unsigned long>(cx),
                               true);
        }
    }
    layer.Close();
    if (Host::ShowProgress(end)) return StitchCancelled;
    return 0;
}
