// Luma enlargement of one band: artefact removal, pre-sharpening with a dense-edge mask,
// fixed 4-tap 2x interpolation, then the trained 2x2 filter (2x) or edge-directed
// interpolation (4x) inside the mask only.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zsr_internal.h"

namespace zsr {
namespace {

inline int Abs(int v) {
    return v < 0 ? -v : v;
}

// Bytes between luma samples of the band's input.
inline int InputStep(const _tag_ZSR_REGION* r) {
    return r->format == kZsrPacked ? 2 : 1;
}

// One 4-tap value from four samples, limited to a byte.
inline uint8_t Tap4(int far0, int near0, int near1, int far1) {
    // The weights -1, 9, 9, -1 sum to 16, so adding 8 and shifting by 4 keeps flat areas exact:
    // four samples of 100 give 1608 >> 4 = 100. The limit matters on peaks: 0, 255, 255, 0 comes
    // to 287 before it is cut to 255.
    return Clamp255((9 * (near0 + near1) - far0 - far1 + 8) >> 4);
}

inline uint8_t Quarter(int farBefore, int before, int at, int after) {
    // The weights belong to fixed positions; a caller gets the mirrored position by passing the
    // samples in reverse order. The sum is rounded and divided by 128.
    return Clamp255((kQuarterTaps[0] * farBefore + kQuarterTaps[1] * before + kQuarterTaps[2] * at +
                     kQuarterTaps[3] * after + 64) >>
                    7);
}

// The 4x4 lattice of a refined site: sample 4a + b at (b - a, a + b - 3) from (y, x).
inline void RotatedLattice(const uint8_t* w, int pitch, int y, int x, int (&p)[16]) {
    // The inner four samples are the direct neighbours of (y, x): index 5 is left, 10 right, 9
    // above and 6 below. The lattice reaches three rows and columns to each side, so the caller
    // must stay that far inside the plane.
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) p[4 * a + b] = w[ptrdiff_t(y + b - a) * pitch + x + a + b - 3];
}

// Refines the odd site (y, x), its left and its upper neighbour from the values before any
// of the three changes.
void RefineSite(uint8_t* w, int pitch, int y, int x) {
    int centre[16], left[16], up[16];
    // Here a selects the column and b the row. Around an odd site the odd distances land on even
    // rows and columns, which the interpolation copied from its source instead of computing them.
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            centre[4 * a + b] = w[ptrdiff_t(y + 2 * b - 3) * pitch + x + 2 * a - 3];
    // Both lattices contain (y, x) itself, as index 10 of the left one and index 6 of the upper
    // one, so they are gathered before c[0] is stored. They also make the reach uneven: four rows
    // up and four columns left, but three down and right.
    RotatedLattice(w, pitch, y, x - 1, left);
    RotatedLattice(w, pitch, y - 1, x, up);
    uint8_t* c = w + ptrdiff_t(y) * pitch + x;
    const uint8_t vc = ZSR_AbsnEDI_INT(centre, c[0]);
    const uint8_t vl = ZSR_AbsnEDI_INT(left, c[-1]);
    const uint8_t vu = ZSR_AbsnEDI_INT(up, c[-pitch]);
    c[0] = vc, c[-1] = vl, c[-pitch] = vu;
}

}  // namespace

// Filters r->in in place. Results collect in the mask plane first, so each window still sees
// unfiltered neighbours; the plane is only borrowed, and ZSR_PreProcess clears it before building
// the real mask. The outer two rows and columns keep their input values.
void ZSR_DeCompressiondArtifactsY(_tag_ZSR_REGION* r, int level, const Tables& tables) {
    const int t = InputStep(r), rows = r->inRows, width = r->inWidth;
    if (rows < 5 || width < 5) return;
    ptrdiff_t off[kDiamond];
    for (int i = 0; i < kDiamond; ++i)
        off[i] = ptrdiff_t(kDiamondDy[i]) * r->inPitch + ptrdiff_t(kDiamondDx[i]) * t;
    for (int y = 2; y <= rows - 3; ++y) {
        const uint8_t* row = r->in + ptrdiff_t(y) * r->inPitch;
        uint8_t* dst = r->mask + ptrdiff_t(y) * r->maskPitch;
        for (int x = 2; x <= width - 3; ++x) {
            const uint8_t* c = row + ptrdiff_t(x) * t;
            int s[kDiamond], sum = 0;
            for (int i = 0; i < kDiamond; ++i) sum += s[i] = c[off[i]];
            const float m = float(sum) * kThirteenth;
            const int mi = int(m + 0.5f);
            int dev = 0;
            for (int i = 0; i < kDiamond; ++i) dev += Abs(s[i] - mi);
            const float d = float(dev) * kThirteenth;
            // A mean absolute deviation above the level counts as detail, and the pixel passes
            // through unchanged.
            if (d > float(level)) {
                dst[x] = *c;
                continue;
            }
            int code = 0;
            // Bit i tells whether sample i lies above the unrounded mean, so the code describes
            // the pattern of the window and not its brightness. The folded code selects one row of
            // kDiamond weights.
            for (int i = 0; i < kDiamond; ++i) code |= (float(s[i]) > m ? 1 : 0) << i;
            // The deviation picks the table: 6 uses dcParaDa, 12 uses dcParaDb and 20 uses
            // dcParaD. With a level of 8 or less only the first table can be reached.
            const float* coef = (d <= 8.f    ? tables.dcParaDa
                                 : d <= 16.f ? tables.dcParaDb
                                             : tables.dcParaD) +
                                FoldCode(code) * kDiamond;
            float v = 0;
            for (int i = 0; i < kDiamond; ++i) v += coef[i] * float(s[i]);
            dst[x] = ClampTrunc(v);
        }
    }
    // This range must match the one filtered above, because outside it the mask plane holds
    // nothing meaningful yet. Only luma bytes are written, so in packed input the bytes between
    // them survive.
    for (int y = 2; y <= rows - 3; ++y) {
        uint8_t* row = r->in + ptrdiff_t(y) * r->inPitch;
        const uint8_t* src = r->mask + ptrdiff_t(y) * r->maskPitch;
        for (int x = 2; x <= width - 3; ++x) row[ptrdiff_t(x) * t] = src[x];
    }
}

// Leaves three results: the mask with 255 around dense edges, the pre-sharpened input in
// r->scratch, and the 2x interpolation in r->work. Both later refinement steps depend on the mask,
// and the trained filter also reads the scratch copy.
void ZSR_PreProcess(_tag_ZSR_REGION* r, float strength, bool centred) {
    const int t = InputStep(r), rows = r->inRows, width = r->inWidth, pitch = r->maskPitch;
    // A quarter of the strength in 16.16 fixed point; strength 1 gives 16384.
    const int k = int(strength * 0.25f * 65536.f + 0.5f);
    const int threshold = r->format == kZsrPacked ? 3 : 4;
    if (width < 2 || rows < 1) return;  // an empty frame has no first and last pixel
    uint8_t* pre = r->work;             // input resolution, input work pitch, for now
    // The scratch plane holds edge flags until the mask is built, and the sharpened copy after
    // that.
    std::memset(r->scratch, 0, size_t(pitch) * size_t(rows));
    for (int y = 0; y < rows; ++y) {
        const uint8_t* in = r->in + ptrdiff_t(y) * r->inPitch;
        uint8_t* out = pre + ptrdiff_t(y) * pitch;
        uint8_t* flag = r->scratch + ptrdiff_t(y) * pitch;
        if (y == 0 || y == rows - 1) {
            for (int x = 0; x < width; ++x) out[x] = in[ptrdiff_t(x) * t];
            continue;
        }
        out[0] = in[0];
        out[width - 1] = in[ptrdiff_t(width - 1) * t];
        for (int x = 1; x < width - 1; ++x) {
            const uint8_t* c = in + ptrdiff_t(x) * t;
            const int L = c[-r->inPitch] + c[r->inPitch] + c[-t] + c[t] - 4 * c[0];
            const int a = Abs(L);
            if (a >= threshold) {
                // Subtracting the Laplacian moves the pixel away from its neighbours' mean. With
                // strength 1, a pixel of 100 whose neighbours sum to 380 has L = -20 and becomes
                // 105.
                out[x] = Clamp255((c[0] * 65536 - L * k + 32768) >> 16);
                // The magnitude can reach 4 * 255 = 1020, so the upper bound leaves out the most
                // extreme isolated dots as well as weak texture.
                if (a >= 41 && a <= 799) flag[x] = 1;
            } else {
                out[x] = c[0];
            }
        }
    }
    std::memset(r->mask, 0, size_t(pitch) * size_t(rows));
    // The limits keep the 5x5 window inside the plane and leave further rows and right-hand
    // columns unmasked.
    for (int y = 5; y <= rows - 6; ++y) {
        for (int x = 2; x <= width - 9; ++x) {
            if (!r->scratch[ptrdiff_t(y) * pitch + x]) continue;
            int count = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    count += r->scratch[ptrdiff_t(y + dy) * pitch + x + dx];
            // The count includes the pixel itself and can reach 25. Sparse flags and nearly solid
            // patches are both rejected.
            if (count < 4 || count > 16) continue;
            // The whole window is marked, so neighbouring hits merge into one area. The refinement
            // steps test for exactly 255.
            for (int dy = -2; dy <= 2; ++dy)
                std::memset(r->mask + ptrdiff_t(y + dy) * pitch + x - 2, 255, 5);
        }
    }
    // The flags are finished with by now, and the interpolation below overwrites r->work, so the
    // sharpened rows have to move here first.
    std::memcpy(r->scratch, pre, size_t(pitch) * size_t(rows));
    // The centred kernel is fitted to unsharpened input: it makes up for the averaging itself.
    if (centred)
        ZSR_CentredUp2x(r->in, t, width, rows, r->inPitch, r->work, r->workPitch);
    else
        ZSR_Bicubic_SeqBuf(r->scratch, r->work, width, rows, pitch, r->workWidth, r->workRows,
                           r->workPitch);
}

// Source samples land on even rows and columns, and odd positions are computed between them, first
// along the even rows and then down all columns. With a width of 8, positions 0, 2, 4, 6 are
// copied, 3 uses four taps, 1 and 5 average their two neighbours, and 7 repeats 6. The layout
// expects even destination sizes, and src must not overlap dst.
void ZSR_Bicubic_SeqBuf(const uint8_t* src, uint8_t* dst, int srcWidth, int srcRows, int srcPitch,
                        int dstWidth, int dstRows, int dstPitch) {
    if (srcWidth < 1 || srcRows < 1 || dstWidth < 2 || dstRows < 2) return;
    const int w = dstWidth;
    for (int y = 0; y < srcRows && 2 * y < dstRows; ++y) {
        const uint8_t* s = src + ptrdiff_t(y) * srcPitch;
        uint8_t* d = dst + ptrdiff_t(2 * y) * dstPitch;
        for (int x = 0; x < srcWidth && 2 * x < w; ++x) d[2 * x] = s[x];
        if (w >= 3) d[1] = uint8_t((d[0] + d[2] + 1) >> 1);
        for (int x = 3; x <= w - 5; x += 2) d[x] = Tap4(d[x - 3], d[x - 1], d[x + 1], d[x + 3]);
        if (w >= 4) d[w - 3] = uint8_t((d[w - 4] + d[w - 2] + 1) >> 1);
        d[w - 1] = d[w - 2];
    }
    auto row = [&](int y) { return dst + ptrdiff_t(y) * dstPitch; };
    const int rows = dstRows;
    // The vertical pass needs the even rows complete at full width, since it reads the
    // horizontally computed samples too. The borders follow the same pattern as in a row.
    if (rows >= 3) {
        for (int x = 0; x < w; ++x) row(1)[x] = uint8_t((row(0)[x] + row(2)[x] + 1) >> 1);
    }
    for (int y = 3; y <= rows - 5; y += 2) {
        const uint8_t *a = row(y - 3), *b = row(y - 1), *c = row(y + 1), *e = row(y + 3);
        uint8_t* d = row(y);
        for (int x = 0; x < w; ++x) d[x] = Tap4(a[x], b[x], c[x], e[x]);
    }
    if (rows >= 4) {
        for (int x = 0; x < w; ++x)
            row(rows - 3)[x] = uint8_t((row(rows - 4)[x] + row(rows - 2)[x] + 1) >> 1);
    }
    std::memcpy(row(rows - 1), row(rows - 2), size_t(w));
}

// Makes two outputs per input sample, placed symmetrically around it, so no input value is copied
// through as in ZSR_Bicubic_SeqBuf. Samples beyond an edge repeat the edge sample. There is no
// destination size to check against: dst must hold 2 * srcWidth by 2 * srcRows.
void ZSR_CentredUp2x(const uint8_t* src, int srcStep, int srcWidth, int srcRows, int srcPitch,
                     uint8_t* dst, int dstPitch) {
    if (srcWidth < 1 || srcRows < 1) return;
    auto s = [&](const uint8_t* row, int x) {
        return int(row[ptrdiff_t(x < 0 ? 0 : x >= srcWidth ? srcWidth - 1 : x) * srcStep]);
    };
    for (int y = 0; y < srcRows; ++y) {
        const uint8_t* in = src + ptrdiff_t(y) * srcPitch;
        uint8_t* out = dst + ptrdiff_t(2 * y) * dstPitch;
        for (int x = 0; x < srcWidth; ++x) {
            const int a = s(in, x - 2), b = s(in, x - 1), c = s(in, x), d = s(in, x + 1),
                      e = s(in, x + 2);
            // The second output uses the same weights read from the right, which mirrors its
            // position around c.
            out[2 * x] = Quarter(a, b, c, d);
            out[2 * x + 1] = Quarter(e, d, c, b);
        }
    }
    // Down the columns, a strip at a time: the widened input rows sit in the even rows that
    // the result overwrites, so each strip keeps the five rows it reads in a window.
    constexpr int kStrip = 64;
    const int width = 2 * srcWidth;
    auto widened = [&](int y) {
        return dst + ptrdiff_t(2 * (y < 0 ? 0 : y >= srcRows ? srcRows - 1 : y)) * dstPitch;
    };
    for (int x0 = 0; x0 < width; x0 += kStrip) {
        const int n = width - x0 < kStrip ? width - x0 : kStrip;
        uint8_t window[5][kStrip];  // widened rows y - 2 .. y + 2
        // The window is preloaded one slot late, with rows -2 to 1 in slots 1 to 4. The first
        // shift then moves them to slots 0 to 3, and row 2 fills the last slot.
        for (int k = 0; k < 4; ++k) std::memcpy(window[k + 1], widened(k - 2) + x0, size_t(n));
        for (int y = 0; y < srcRows; ++y) {
            std::memmove(window[0], window[1], sizeof window - kStrip);
            // Row y + 2 must be loaded before the writes below. Near the bottom it is clamped to
            // the last widened row, which gets overwritten only in the final step, after this
            // copy.
            std::memcpy(window[4], widened(y + 2) + x0, size_t(n));
            uint8_t* even = dst + ptrdiff_t(2 * y) * dstPitch + x0;
            uint8_t* odd = even + dstPitch;
            for (int i = 0; i < n; ++i) {
                even[i] = Quarter(window[0][i], window[1][i], window[2][i], window[3][i]);
                odd[i] = Quarter(window[4][i], window[3][i], window[2][i], window[1][i]);
            }
        }
    }
}

void ZSR_TrainingUpscaleDMD(uint8_t* block, const uint8_t (&samples)[kDiamond], int pitch,
                            const Tables& tables) {
    // One class owns four consecutive weight rows, one for each pixel of the 2x2 block in the
    // order top left, top right, bottom left, bottom right. All four are computed from the same
    // samples.
    const float* coef = tables.srParaD + DiamondClass(samples) * kSRRecord;
    uint8_t* const at[4] = {block, block + 1, block + pitch, block + pitch + 1};
    for (int k = 0; k < 4; ++k, coef += kDiamond) {
        float v = 0;
        for (int i = 0; i < kDiamond; ++i) v += coef[i] * float(samples[i]);
        *at[k] = ClampTrunc(v);
    }
}

void ZSR_VideoTrainSpatialUpScaler(_tag_ZSR_REGION* r, const Tables& tables) {
    // The samples are the pre-sharpened input (the scratch copy), as the tables were fitted:
    // read in place, the sites above and to the left would feed their own results back.
    const int pitch = r->workPitch;
    ptrdiff_t off[kDiamond];
    // Mask and scratch share the input-resolution pitch, so these offsets must not be built from
    // the work pitch.
    for (int i = 0; i < kDiamond; ++i)
        off[i] = ptrdiff_t(kDiamondDy[i]) * r->maskPitch + kDiamondDx[i];
    for (int y = 4; y < r->workRows - 4; y += 2) {
        const uint8_t* mask = r->mask + ptrdiff_t(y / 2) * r->maskPitch;
        const uint8_t* input = r->scratch + ptrdiff_t(y / 2) * r->maskPitch;
        uint8_t* row = r->work + ptrdiff_t(y) * pitch;
        for (int x = 4; x < r->workWidth - 4; x += 2) {
            // Unmasked blocks keep the centred interpolation.
            if (mask[x / 2] != 255) continue;
            uint8_t s[kDiamond];
            for (int i = 0; i < kDiamond; ++i) s[i] = input[x / 2 + off[i]];
            ZSR_TrainingUpscaleDMD(row + x, s, pitch, tables);
        }
    }
}

// Estimates the middle of a 4x4 lattice along the direction with the smallest differences and
// mixes it with the present value, more strongly the clearer that direction is. On the straight
// lattice of RefineSite d1 and d2 run along the two diagonals; on the rotated one they run
// horizontally and vertically.
uint8_t ZSR_AbsnEDI_INT(const int (&p)[16], uint8_t fallback) {
    const int f = fallback;
    const int d1 = Abs(p[4] - p[9]) + Abs(p[9] - p[14]) + Abs(p[5] - p[10]) + Abs(p[1] - p[6]) +
                   Abs(p[6] - p[11]);
    const int d2 = Abs(p[8] - p[5]) + Abs(p[5] - p[2]) + Abs(p[9] - p[6]) + Abs(p[13] - p[10]) +
                   Abs(p[10] - p[7]);
    if (d1 + d2 == 0) return fallback;
    // Four directions between the two main ones, each with a candidate averaged from the two
    // opposite samples across the middle.
    const int k[4] = {
        Abs(p[0] - p[6]) + Abs(p[5] - p[11]) + Abs(p[4] - p[10]) + Abs(p[9] - p[15]),
        Abs(p[12] - p[10]) + Abs(p[9] - p[7]) + Abs(p[8] - p[6]) + Abs(p[5] - p[3]),
        Abs(p[10] - p[3]) + Abs(p[6] - p[13]) + Abs(p[2] - p[9]) + Abs(p[12] - p[5]),
        Abs(p[0] - p[9]) + Abs(p[5] - p[14]) + Abs(p[1] - p[10]) + Abs(p[6] - p[15]),
    };
    const int candidate[4] = {(p[4] + p[11] + 1) >> 1, (p[8] + p[7] + 1) >> 1,
                              (p[13] + p[2] + 1) >> 1, (p[14] + p[1] + 1) >> 1};
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (k[i] < k[best]) best = i;
    const int kMin = k[best], kAvg = (k[0] + k[1] + k[2] + k[3] + 2) >> 2;
    const int dMin = d1 < d2 ? d1 : d2, dMax = d1 < d2 ? d2 : d1;
    int v, result;
    // Compares dMin / dMax with kMin / kAvg by cross-multiplication, which avoids dividing by
    // zero. The main directions win only if their ratio is strictly smaller.
    if (kAvg * dMin < kMin * dMax) {
        // The pair along the smoother direction is used alone when its differences are at most
        // half of the other's; otherwise the two pairs mix 3 to 2 in its favour.
        if (d2 <= d1) {
            v = 2 * d2 <= d1 ? (p[6] + p[9] + 1) >> 1
                             : (2 * (p[5] + p[10]) + 3 * (p[6] + p[9]) + 5) / 10;
        } else {
            v = 2 * d1 > d2 ? (3 * (p[5] + p[10]) + 2 * (p[6] + p[9]) + 5) / 10
                            : (p[5] + p[10] + 1) >> 1;
        }
        // With f = 100 and v = 120, differences of 10 and 40 give 120, 10 and 30 give 110, and 10
        // and 19 give 105.
        result = 4 * dMin <= dMax ? v : 2 * dMin <= dMax ? (f + v + 1) >> 1 : (3 * f + v + 2) >> 2;
    } else {
        v = candidate[best];
        result = 4 * kMin <= kAvg ? v : 2 * kMin <= kAvg ? (f + v + 1) >> 1 : (3 * f + v + 2) >> 2;
    }
    return Clamp255(result);
}

// Each masked input pixel owns a 2x2 cell whose top left sample is the copied one. RefineSite at
// the odd corner updates the other three. Starting at 5 and stopping 5 short keeps its lattices
// inside the plane.
void ZSR_VideoSpatialUpScaler_Fast(_tag_ZSR_REGION* r) {
    for (int y = 5; y < r->workRows - 5; y += 2) {
        const uint8_t* mask = r->mask + ptrdiff_t((y - 1) / 2) * r->maskPitch;
        for (int x = 5; x < r->workWidth - 5; x += 2)
            if (mask[x / 2] == 255) RefineSite(r->work, r->workPitch, y, x);
    }
}

void ZSR_VideoSpatialUpScaler2X_Fast(const uint8_t* intermediate, _tag_ZSR_REGION* r) {
    // The intermediate has half the output pitch, so the caller must have restored the full-size
    // geometry in r before this call.
    ZSR_Bicubic_SeqBuf(intermediate, r->work, r->workWidth / 2, r->workRows / 2, r->outPitch / 2,
                       r->workWidth, r->workRows, r->workPitch);
    // One mask pixel now covers 4x4 work samples: y = 9 maps to mask row 2, and x = 9 and 11 both
    // map to column 2.
    for (int y = 9; y < r->workRows - 9; y += 4) {
        const uint8_t* mask = r->mask + ptrdiff_t((y - 1) / 4) * r->maskPitch;
        for (int x = 9; x < r->workWidth - 9; x += 2) {
            if (mask[x / 4] != 255) continue;
            // Both rows are refined before x advances, and the lower site reads results of the
            // upper one. Splitting this into two row loops would change the output.
            RefineSite(r->work, r->workPitch, y, x);
            RefineSite(r->work, r->workPitch, y + 2, x);
        }
    }
}

void ZSR_VideoLumUpscaler(_tag_ZSR_REGION* r, const _tag_ZSR_PARAM* param, const Tables& tables) {
    // Runs first because it rewrites r->in, which the following stages read. Levels outside 1 to
    // 64 switch it off.
    if (param->deblockLevel >= 1 && param->deblockLevel <= 64)
        ZSR_DeCompressiondArtifactsY(r, param->deblockLevel, tables);
    const float s = param->sharpenStrength, p = param->preprocessStrength;
    const int method = param->sharpenMethod;
    if (param->scale == 2) {
        ZSR_PreProcess(r, p, true);
        ZSR_VideoTrainSpatialUpScaler(r, tables);
        // Packed output takes luma at every second byte, planar output at every byte. Any method
        // other than 1 or 2 falls to the simple sharpener.
        if (r->format == kZsrPacked) {
            if (method == 1)
                ZSR_VideoSharpenEdge_YUY2_S6_old(r, s);
            else if (method == 2)
                ZSR_VideoSharpenEdge_YUY2_S4_old(r, s);
            else
                ZSR_VideoSharpenEdge_Simple(r, s, 2);
        } else {
            if (method == 1)
                ZSR_VideoSharpenEdge_S4(r, s, 1);
            else if (method == 2)
                ZSR_VideoSharpenEdge_S4_Fast(r, 1);
            else
                ZSR_VideoSharpenEdge_Simple(r, s, 1);
        }
    } else if (param->scale == 4 && r->format == kZsrPlanar) {
        // For the first step the region describes a 2x image, so the output and work sizes and
        // pitches are halved. The full values are kept for the second step.
        const _tag_ZSR_REGION full = *r;
        r->outWidth /= 2, r->outRows /= 2, r->outPitch /= 2, r->workWidth /= 2, r->workRows /= 2,
            r->workPitch /= 2;
        ZSR_PreProcess(r, p, false);
        ZSR_VideoSpatialUpScaler_Fast(r);
        // The intermediate keeps the band's margins, so the second step reads only rows
        // written here and its rows line up with the band's input rows.
        _tag_ZSR_REGION intermediate = *r;
        intermediate.kind = 1;
        intermediate.outRows = r->workRows;
        ZSR_VideoSharpenEdge_S4(&intermediate, 0.5f, 1);
        // r->out now holds the 2x intermediate. The second step reads all it needs from there into
        // r->work before the final sharpening overwrites r->out.
        r->outWidth = full.outWidth, r->outRows = full.outRows, r->outPitch = full.outPitch;
        r->workWidth = full.workWidth, r->workRows = full.workRows, r->workPitch = full.workPitch;
        ZSR_VideoSpatialUpScaler2X_Fast(r->out, r);
        ZSR_VideoSharpenEdge_Simple(r, s, 1);
    }
}

}  // namespace zsr
