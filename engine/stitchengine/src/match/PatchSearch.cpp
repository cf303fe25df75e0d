// The 8x8 patch search behind every point twin, and the fine-tune point match.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "LockedLayer.h"
#include "Rect.h"
#include "StitchMatch.h"

namespace {

constexpr int kPatch = 8;
constexpr int kPatchValues = kPatch * kPatch * 3;   // 192
// The largest sum that SearchMatch accepts outside telephoto mode, an average difference of 24
// over the 192 values.
constexpr int kMaxMeanAbsDiff = kPatchValues * 24;  // 4608
constexpr int kRowValues = kPatch * 3;

// The sum over a window's 8 rows of 24 values of |value - window mean - patch deviation|, the
// means and deviations in the rows' byte order, eight values a register. A difference lies
// within +-510 and a lane's sum over the rows within 16 bits.
int WindowDistance(const unsigned char* top, long rowBytes, const __m128i (&mean)[3],
                   const __m128i (&dev)[kPatch][3]) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sum[3] = {zero, zero, zero};
    for (int j = 0; j < kPatch; ++j) {
        const unsigned char* row = top + j * rowBytes;
        // Loads of 16 and 8 bytes make exactly the 24 of a row, so nothing behind the window is
        // read.
        const __m128i first16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        const __m128i last8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 16));
        const __m128i values[3] = {_mm_unpacklo_epi8(first16, zero),
                                   _mm_unpackhi_epi8(first16, zero),
                                   _mm_unpacklo_epi8(last8, zero)};
        for (int k = 0; k < 3; ++k) {
            const __m128i diff = _mm_sub_epi16(_mm_sub_epi16(values[k], mean[k]), dev[j][k]);
            // SSE2 has no absolute value for 16-bit lanes; the larger of diff and its negative
            // gives it.
            sum[k] = _mm_add_epi16(sum[k], _mm_max_epi16(diff, _mm_sub_epi16(zero, diff)));
        }
    }
    // Multiplying by ones adds neighbouring 16-bit lanes into 32-bit ones, so the final sum has
    // room.
    const __m128i ones = _mm_set1_epi16(1);
    __m128i total =
        _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(sum[0], ones), _mm_madd_epi16(sum[1], ones)),
                      _mm_madd_epi16(sum[2], ones));
    // Two folds, first of the halves and then of the neighbours, leave the full sum in the lowest
    // lane.
    total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(1, 0, 3, 2)));
    total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(total);
}

}  // namespace

// Copies the block from (x - 4, y - 4) to (x + 3, y + 3), the same centre rule that SearchMatch
// reports by. Positions outside the image repeat the border pixel: x = 0 reads columns 0, 0, 0, 0,
// 0, 1, 2, 3.
void CStitchMatch::CutPatch(CImage* image, long x, long y, tagRGBTRIPLE (*patch)[8]) {
    const long w = image->m_pbmi->bmiHeader.biWidth;
    const long h = image->m_pbmi->bmiHeader.biHeight;
    for (int j = 0; j < kPatch; ++j) {
        const long py = std::clamp(y - 4 + j, 0L, h - 1);
        const unsigned char* row = image->m_pBits + py * image->m_lRowBytes;
        for (int i = 0; i < kPatch; ++i) {
            const unsigned char* p = row + 3 * std::clamp(x - 4 + i, 0L, w - 1);
            patch[j][i] = tagRGBTRIPLE{p[0], p[1], p[2]};
        }
    }
}

// Looks in rect for a place where the patch fits, near the position given in point. Patch and
// windows are compared with their colour means taken off, so an even change in brightness costs
// little. Success moves point and returns the patch's contrast, at least 8; a rectangle too small
// gives 0 and other refusals -1, with point left as it was.
double CStitchMatch::SearchMatch(CImage* image, tagRGBTRIPLE (*patch)[8], const tagRECT& rect,
                                 tagPOINT* point) {
    if (rect.right - rect.left < kPatch || rect.bottom - rect.top < kPatch) return 0.0;
    // Windows never read past the image, whatever rectangle the caller passes.
    const tagRECT bounds{0, 0, static_cast<int32_t>(image->m_pbmi->bmiHeader.biWidth),
                         static_cast<int32_t>(image->m_pbmi->bmiHeader.biHeight)};
    tagRECT r;
    IntersectRect(&r, &rect, &bounds);
    const long W = r.right - r.left, H = r.bottom - r.top;
    if (W < kPatch || H < kPatch) return -1.0;

    int mean[3] = {0, 0, 0};
    for (int j = 0; j < kPatch; ++j)
        for (int i = 0; i < kPatch; ++i) {
            mean[0] += patch[j][i].rgbtBlue;
            mean[1] += patch[j][i].rgbtGreen;
            mean[2] += patch[j][i].rgbtRed;
        }
    // Adding 32 before the shift rounds the division by 64 to nearest: 6431 gives 100, 6432 gives
    // 101.
    for (int& m : mean) m = (32 + m) >> 6;
    // A patch row's deviations from the mean in the bytes' order.
    int16_t dev[kPatch][kRowValues];
    long long S = 0;
    for (int j = 0; j < kPatch; ++j)
        for (int i = 0; i < kPatch; ++i) {
            dev[j][3 * i] = static_cast<int16_t>(patch[j][i].rgbtBlue - mean[0]);
            dev[j][3 * i + 1] = static_cast<int16_t>(patch[j][i].rgbtGreen - mean[1]);
            dev[j][3 * i + 2] = static_cast<int16_t>(patch[j][i].rgbtRed - mean[2]);
            for (int c = 0; c < 3; ++c) S += dev[j][3 * i + c] * dev[j][3 * i + c];
        }
    const double VP = static_cast<double>(S) / 192.0;
    // A patch whose values stray less than 8 from the mean, as a root mean square, has too little
    // detail to be placed.
    if (VP < 64.0) return -1.0;
    __m128i devRows[kPatch][3];
    for (int j = 0; j < kPatch; ++j)
        for (int k = 0; k < 3; ++k)
            devRows[j][k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&dev[j][8 * k]));

    const long nx = W - 7, ny = H - 7;
    const size_t windows = static_cast<size_t>(nx * ny);
    std::vector<int> D(windows);
    std::vector<double> VW(windows);

    // Running 8-wide sums along each row, then 8-tall sums down each column.
    const size_t rowSums = static_cast<size_t>(H * nx);
    // The first three hold blue, green and red sums, the last the squares of all three together;
    // an entry is filed under the column where its window starts.
    std::vector<int32_t> hs[4];
    for (auto& v : hs) v.assign(rowSums, 0);
    for (long y = 0; y < H; ++y) {
        const unsigned char* row = image->m_pBits + (r.top + y) * image->m_lRowBytes + 3 * r.left;
        int32_t s[4] = {0, 0, 0, 0};
        for (long x = 0; x < W; ++x) {
            const unsigned char* p = row + 3 * x;
            s[0] += p[0];
            s[1] += p[1];
            s[2] += p[2];
            s[3] += p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
            // From the ninth pixel on, the one eight places back leaves the sum.
            if (x >= kPatch) {
                const unsigned char* q = p - 3 * kPatch;
                s[0] -= q[0];
                s[1] -= q[1];
                s[2] -= q[2];
                s[3] -= q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
            }
            if (x >= kPatch - 1)
                for (int c = 0; c < 4; ++c) hs[c][static_cast<size_t>(y * nx + x - 7)] = s[c];
        }
    }
    for (long x = 0; x < nx; ++x) {
        int32_t s[4] = {0, 0, 0, 0};
        for (long y = 0; y < H; ++y) {
            for (int c = 0; c < 4; ++c) s[c] += hs[c][static_cast<size_t>(y * nx + x)];
            if (y >= kPatch)
                for (int c = 0; c < 4; ++c)
                    s[c] -= hs[c][static_cast<size_t>((y - kPatch) * nx + x)];
            if (y < kPatch - 1) continue;
            const long wy = y - 7;
            const size_t k = static_cast<size_t>(wy * nx + x);
            const int mu[3] = {(s[0] + 32) >> 6, (s[1] + 32) >> 6, (s[2] + 32) >> 6};
            // Mean of the squares minus square of the mean, averaged over the three colours;
            // 0.015625 is 1 / 64. It is the window's counterpart to VP and is held against the
            // same 64 below.
            VW[k] = (s[3] * 0.015625 - (mu[0] * mu[0] + mu[1] * mu[1] + mu[2] * mu[2])) / 3.0;
            const auto b = static_cast<int16_t>(mu[0]), g = static_cast<int16_t>(mu[1]),
                       red = static_cast<int16_t>(mu[2]);
            // Eight lanes hold two and two thirds pixels, so the three registers start at blue,
            // red and green in turn.
            const __m128i meanRow[3] = {_mm_setr_epi16(b, g, red, b, g, red, b, g),
                                        _mm_setr_epi16(red, b, g, red, b, g, red, b),
                                        _mm_setr_epi16(g, red, b, g, red, b, g, red)};
            D[k] = WindowDistance(
                image->m_pBits + (r.top + wy) * image->m_lRowBytes + 3 * (r.left + x),
                image->m_lRowBytes, meanRow, devRows);
        }
    }

    int dMin = 268435455;
    // Exact hits are left out of the minimum, since a limit of 0 would refuse every window; they
    // still pass the limit themselves. A dMin of 1000 admits distances below 1500.
    for (int d : D)
        if (d != 0 && d < dMin) dMin = d;
    const auto limit = static_cast<unsigned>(1.5 * dMin);

    long best = -1;
    long bestDistance = nx * ny;  // a window must be closer than this to be taken
    for (long y = 0; y < ny; ++y)
        for (long x = 0; x < nx; ++x) {
            const size_t k = static_cast<size_t>(y * nx + x);
            const int d = D[k];
            if (static_cast<unsigned>(d) >= limit || VW[k] < 64.0) continue;
            // Only a strict minimum among the direct neighbours is taken, so two equal neighbours
            // rule each other out.
            if (x > 0 && d >= D[k - 1]) continue;
            if (x + 1 < nx && d >= D[k + 1]) continue;
            if (y > 0 && d >= D[k - static_cast<size_t>(nx)]) continue;
            if (y + 1 < ny && d >= D[k + static_cast<size_t>(nx)]) continue;
            const long cx = r.left + x + 4, cy = r.top + y + 4;
            const long distance = std::labs(cx - point->x) + std::labs(cy - point->y);
            // The candidate nearest to the caller's point wins, not the one with the smallest D;
            // on a tie the first in row order stays.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = static_cast<long>(k);
            }
        }
    if (best < 0) return -1.0;
    // A poor fit is refused without moving the caller's point.
    if (!Telephoto() && D[static_cast<size_t>(best)] > kMaxMeanAbsDiff) return -1.0;
    // best counts windows row by row: with nx = 10, 23 is column 3 of row 2. The 4 leads from the
    // window's corner to its centre.
    point->x = static_cast<int32_t>(r.left + best % nx + 4);
    point->y = static_cast<int32_t>(r.top + best / nx + 4);
    return std::sqrt(VP);
}

// Refines pointInCell in image A against a patch cut around pointInNeighbour in B, the image to
// the right or below. A search without a result is no error: it returns 0 and leaves the point
// alone.
long CStitchMatch::AutoMatchForFineTune(tagPOINT cell, unsigned long bRight, long radius,
                                        tagPOINT* pointInNeighbour, tagPOINT* pointInCell) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    CStitchElement* A = m.GetElement(cell.x, cell.y);
    if (!A || !pointInNeighbour || !pointInCell) return StitchErrInput;
    CStitchElement* B = nullptr;
    if (bRight) {
        // Only a full-circle row links its last image back to the first.
        const bool wraps = m.m_lStyle == STITCH_360;
        if (cell.x + 1 < m.m_lCols || wraps) B = m.GetElement((cell.x + 1) % m.m_lCols, cell.y);
    } else {
        B = m.GetElement(cell.x, cell.y + 1);
    }
    if (!B) return StitchErrInput;

    CLockedLayer layerA, layerB;
    if (const long r = layerA.Open(A, 0); r != 0) return r;
    if (const long r = layerB.Open(B, 0); r != 0) return r;

    // Keeps the whole patch inside the image; the inner max holds the upper limit at 4 or more, as
    // std::clamp needs, when the image is under 8 pixels wide.
    const long tx = std::clamp<long>(pointInNeighbour->x, 4, std::max(4L, layerB.Width() - 4));
    const long ty = std::clamp<long>(pointInNeighbour->y, 4, std::max(4L, layerB.Height() - 4));
    tagRGBTRIPLE patch[8][8];
    CutPatch(layerB.Image(), tx, ty, patch);

    const long ax = pointInCell->x, ay = pointInCell->y;
    // The margins make room for whole windows: before clipping, radius 10 gives 29 columns and 22
    // window centres, from ax - 10 to ax + 11.
    tagRECT search{static_cast<int32_t>(ax - radius - 4), static_cast<int32_t>(ay - radius - 4),
                   static_cast<int32_t>(ax + radius + 5), static_cast<int32_t>(ay + radius + 5)};
    const tagRECT imageRect{0, 0, static_cast<int32_t>(layerA.Width() - 1),
                            static_cast<int32_t>(layerA.Height() - 1)};
    IntersectRect(&search, &search, &imageRect);
    tagPOINT p = *pointInCell;
    // The refusals 0 and -1 fail this test as well, so one comparison covers every case in which
    // the point must stay.
    if (SearchMatch(layerA.Image(), patch, search, &p) > 8.0) *pointInCell = p;
    return 0;
}
