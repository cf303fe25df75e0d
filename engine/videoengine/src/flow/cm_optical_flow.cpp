/*
 * Follows points from one 8-bit image into a second by pyramidal Lucas-Kanade tracking.
 * cmCalcOpticalFlowPyrLK checks its arguments, divides one work block, builds or adopts both
 * pyramids and then hands the points one after another to TrackPoint. TrackPoint goes from the
 * coarsest level to the full image, sampling a patch in each image and solving a 2 x 2 system for
 * the step that reduces their difference. The patches in PatchWork are overwritten for each point
 * and level, so points cannot share one in parallel. Pixels and gradients are Q14 integers, and
 * their sums become float row by row.
 */
#include "flow/cm_optical_flow.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "kernel/cm_fixed.h"
#include "kernel/cm_headers.h"
#include "kernel/cm_memory.h"
#include "kernel/cm_pyramid.h"

namespace murella {

namespace {

constexpr int kAllFlags = kCmFlowPyramidAReady | kCmFlowPyramidBReady | kCmFlowInitialGuesses;
// Bounds the loop when the caller gave only an accuracy, since the steps need not ever fall below
// it.
constexpr int kAccuracyOnlyIterations = 100;
constexpr float kOscillation = 0.01f;
constexpr float kQ14ToFloat = 1.0f / kQ14One;
// Two side weights and the centre add up to 8192, one half in Q14. The differences span two
// pixels, so a ramp rising by 1 per pixel gives 2 * 1/2 = 1.
constexpr int32_t kScharrSide = 1536;    // 3/32
constexpr int32_t kScharrCentre = 5120;  // 10/32
// A level one pixel wide or high loses every point (no gradient across it), and by level 31
// any image is one pixel: levels above that change nothing and are not built.
constexpr int kMostLevels = 31;
// Half windows beyond this need more than the kernel allocates at once (and keep the patch
// sizes inside int).
constexpr int kLargestHalfWindow = 1 << 13;

// Rows start at multiples of 8 bytes: width 45 gets step 48.
int32_t LevelStep(int width) {
    return (width + 7) & ~7;
}

// Rounds up, so 45 goes to 23, 12, 6, 3, 2, 1 and then stays at 1; a level never becomes empty.
CmSize NextLevelSize(CmSize s) {
    return {(s.width + 1) >> 1, (s.height + 1) >> 1};
}

uint64_t BufferBytes(const CmMat& m) {
    return uint64_t(icmRowStep(m)) * uint64_t(m.rows);
}

// Levels 0 to `levels` of one image: level 0 is the image, the rest lie in `buffer`; they
// are reduced from each other unless `ready`.
int icmInitPyramidalAlgorithm(const CmMat& image, uint8_t* buffer, int levels, bool ready,
                              uint8_t* reduceBuffer, CmLevel* out) {
    // Level 0 refers to the caller's pixels without copying, so the image must outlive the
    // tracking.
    out[0] = {image.data, icmRowStep(image), {image.cols, image.rows}};
    int64_t offset = 0;
    for (int l = 1; l <= levels; ++l) {
        const CmSize size = NextLevelSize(out[l - 1].size);
        uint8_t* data = buffer + offset;
        out[l] = {data, LevelStep(size.width), size};
        offset += int64_t{out[l].step} * size.height;
        // For a ready pyramid the positions are still worked out but the pixels are taken as they
        // are. The buffer must therefore have been filled with these same sizes, steps and
        // offsets.
        if (ready) continue;
        const int rc = icmPyrDown_Gauss5x5_8u_C1R(out[l - 1].data, out[l - 1].step, data,
                                                  out[l].step, out[l - 1].size, reduceBuffer);
        if (rc != kCmOk) return rc;
    }
    return kCmOk;
}

// Per-row sums of Q14 products, 64-bit per row, collected in float.
struct GradientSums {
    float xx = 0, xy = 0, yy = 0;
};

// The work of one point at one level.
struct PatchWork {
    CmSize win;     // half window
    CmSize patch;   // (2 wx + 1) x (2 wy + 1)
    int32_t* wide;  // the first image's patch with a one-pixel margin
    int32_t* ix;
    int32_t* iy;
    int32_t* i;        // the first image's patch
    int32_t* j;        // the second image's patch
    int32_t* scratch;  // two rows of the wide patch
};

// Sums the products of the derivatives over the part of the patch that `b` covers, in patch
// coordinates. Each row is added exactly in 64 bits before it is converted, which keeps float
// rounding to one addition per row.
GradientSums SumGradients(const PatchWork& w, CmRect b) {
    GradientSums g;
    for (int y = b.y; y < b.y + b.height; ++y) {
        const int32_t* ix = w.ix + y * w.patch.width;
        const int32_t* iy = w.iy + y * w.patch.width;
        int64_t xx = 0, xy = 0, yy = 0;
        for (int x = b.x; x < b.x + b.width; ++x) {
            xx += icmMulQ14(ix[x], ix[x]);
            xy += icmMulQ14(ix[x], iy[x]);
            yy += icmMulQ14(iy[x], iy[x]);
        }
        g.xx += float(xx) * kQ14ToFloat;
        g.xy += float(xy) * kQ14ToFloat;
        g.yy += float(yy) * kQ14ToFloat;
    }
    return g;
}

// Sum of (I - J) Ix and (I - J) Iy over the bounds.
void SumMismatch(const PatchWork& w, CmRect b, float& bx, float& by) {
    bx = by = 0;
    for (int y = b.y; y < b.y + b.height; ++y) {
        const int row = y * w.patch.width;
        int64_t sx = 0, sy = 0;
        for (int x = b.x + row; x < b.x + b.width + row; ++x) {
            // First image minus second: with this sign the solved step is added to the position in
            // the second image.
            const int32_t it = w.i[x] - w.j[x];
            sx += icmMulQ14(it, w.ix[x]);
            sy += icmMulQ14(it, w.iy[x]);
        }
        bx += float(sx) * kQ14ToFloat;
        by += float(sy) * kQ14ToFloat;
    }
}

// The root of the summed squares in grey levels, not an average, so it grows with the patch: four
// pixels that each differ by 3 give 6.
float PatchError(const PatchWork& w, CmRect b) {
    float sum = 0;
    for (int y = b.y; y < b.y + b.height; ++y) {
        for (int x = b.x; x < b.x + b.width; ++x) {
            const float d =
                float(w.i[y * w.patch.width + x] - w.j[y * w.patch.width + x]) * kQ14ToFloat;
            sum += d * d;
        }
    }
    return std::sqrt(sum);
}

bool SameRect(CmRect a, CmRect b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Rectangles that do not meet give a zero width or height. The gradient sums are then 0, and
// TrackPoint drops the point through its determinant test.
CmRect Overlap(CmRect a, CmRect b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width),
              y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

// `win` is the half window: centre (10.7, 4.2) with half window 5 x 5 gives (5, -1), one row above
// the image.
CmPoint TopLeftPixel(CmPoint2D32f centre, CmSize win) {
    return {int(std::floor(centre.x)) - win.width, int(std::floor(centre.y)) - win.height};
}

struct Criteria {
    int iterations;
    float epsilonSquared;
};

// One point through every level; false when it is lost. `v` enters as the start in image B
// (full scale) and leaves as the position found.
bool TrackPoint(const CmLevel* levelsA, const CmLevel* levelsB, const float* scales, int levels,
                CmPoint2D32f a, CmPoint2D32f& v, const Criteria& criteria, PatchWork& w,
                float* error) {
    // The extra half makes up for the doubling at the top of the loop, which also happens at the
    // first level. With levels = 2, x = 100 becomes 100 * 0.25 * 0.5 = 12.5 and is doubled to 25.
    v = {v.x * scales[levels] * 0.5f, v.y * scales[levels] * 0.5f};
    CmRect bounds{};
    for (int l = levels; l >= 0; --l) {
        v = {v.x * 2, v.y * 2};
        const CmPoint2D32f u = {a.x * scales[l], a.y * scales[l]};
        const CmSize wideSize = {w.patch.width + 2, w.patch.height + 2};
        if (!icmGetRectSubPix_8u32f_C1R(levelsA[l], u, wideSize, w.wide)) return false;
        // The derivatives of the first image are taken once per level, since its patch does not
        // move. The one-pixel margin of the wide patch lets them cover the full patch.
        icmCalcIxIy_32fixed(w.wide, wideSize, w.ix, w.iy, w.i, w.scratch);
        const CmRect boundsI = icmIntersect(TopLeftPixel(u, w.win), w.patch, levelsA[l].size);

        // A negative size never equals a result of Overlap, so the first iteration always computes
        // the gradient sums.
        CmRect previous = {0, 0, -1, -1};
        float gxx = 0, gxy = 0, gyy = 0, inverse = 0;
        float previousDx = 0, previousDy = 0;
        for (int iteration = 0; iteration < criteria.iterations; ++iteration) {
            if (!icmGetRectSubPix_8u32f_C1R(levelsB[l], v, w.patch, w.j)) return false;
            bounds =
                Overlap(boundsI, icmIntersect(TopLeftPixel(v, w.win), w.patch, levelsB[l].size));
            // The sums depend only on which patch pixels lie inside both images. They are computed
            // again when that area changes as v moves, and reused otherwise.
            if (!SameRect(bounds, previous)) {
                const GradientSums g = SumGradients(w, bounds);
                gxx = g.xx, gxy = g.xy, gyy = g.yy;
                const float d = gxx * gyy - gxy * gxy;
                // A flat area, or a straight edge with gradient in one direction only, has a
                // determinant near 0 and does not fix a unique step.
                if (d < FLT_EPSILON) return false;
                inverse = 1.0f / d;
                previous = bounds;
            }
            float bx, by;
            SumMismatch(w, bounds, bx, by);
            // Solves gxx dx + gxy dy = bx, gxy dx + gyy dy = by. With gxx = 4, gxy = 2, gyy = 2
            // and bx = by = 2 the determinant is 4, dx = (4 - 4) / 4 = 0 and dy = (8 - 4) / 4 = 1.
            const float dx = (gyy * bx - gxy * by) * inverse;
            const float dy = (gxx * by - gxy * bx) * inverse;
            v = {v.x + dx, v.y + dy};
            // Compares squares and so needs no root. With an iteration-only criterion the limit is
            // 0 and this test never holds.
            if (dx * dx + dy * dy < criteria.epsilonSquared) break;
            // Two steps that nearly cancel mean the point is swinging between two places; going
            // back half a step settles on the middle. Steps of +0.300 and -0.295 add up to 0.005,
            // and the result lies 0.1525 from where the first step began.
            if (iteration > 0 && std::fabs(dx + previousDx) < kOscillation &&
                std::fabs(dy + previousDy) < kOscillation) {
                v = {v.x - dx * 0.5f, v.y - dy * 0.5f};
                break;
            }
            previousDx = dx, previousDy = dy;
        }
    }
    // Here the patches and bounds are those of level 0. The second patch was sampled before the
    // last step, so the error belongs to the position just before it.
    if (error) *error = PatchError(w, bounds);
    return true;
}

// No buffer is not an error: `out` stays null and the caller uses storage from its own work block.
int CheckPyramidBuffer(const CmArr* buffer, CmMat& header, const CmMat*& out) {
    out = nullptr;
    if (!buffer) return kCmOk;
    out = cmGetMat(buffer, &header);
    return out && out->data ? kCmOk : kCmNullPointer;
}

}  // namespace

// Bytes for levels 1 to `levels`; level 0 is the image itself and is not counted. Must add up the
// same steps and sizes as icmInitPyramidalAlgorithm. For 45 x 30 and 2 levels: 24 * 15 + 16 * 8 =
// 488.
int64_t icmPyramidBytes(CmSize size, int levels) {
    int64_t bytes = 0;
    for (int l = 0; l < levels; ++l) {
        size = NextLevelSize(size);
        bytes += int64_t{LevelStep(size.width)} * size.height;
    }
    return bytes;
}

// The part of a window at p that lies in the level, in window coordinates. For p = (-2, 5), an 11
// x 11 window and a 100 x 10 level, the result is x 2, y 0, width 9, height 5.
CmRect icmIntersect(CmPoint p, CmSize window, CmSize levelSize) {
    const int x0 = std::max(-p.x, 0), y0 = std::max(-p.y, 0);
    const int x1 = std::min(window.width, levelSize.width - p.x);
    const int y1 = std::min(window.height, levelSize.height - p.y);
    return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

bool icmGetRectSubPix_8u32f_C1R(const CmLevel& level, CmPoint2D32f centre, CmSize win,
                                int32_t* patch) {
    const int w = level.size.width, h = level.size.height;
    // A point that has left the area of the level's pixels is lost (this also keeps NaN out).
    // The area is [0, w) x [0, h): a level-0 point on the last column, scaled down, lies
    // beyond the last column of a coarser level but before its width.
    if (!(centre.x >= 0 && centre.y >= 0 && centre.x < float(w) && centre.y < float(h)))
        return false;
    // For a window 5 wide centred at 10.25 the left edge is 8.25, so x = 8 and fx = 0.25 * 16384 =
    // 4096.
    const float cx = centre.x - float((win.width - 1) >> 1);
    const float cy = centre.y - float((win.height - 1) >> 1);
    const float floorX = std::floor(cx), floorY = std::floor(cy);
    const int x = int(floorX), y = int(floorY);
    // The sampled pixels are columns x .. x + win.width and rows y .. y + win.height.

    const int32_t fx = int32_t((cx - floorX) * float(kQ14One));
    const int32_t fy = int32_t((cy - floorY) * float(kQ14One));
    // Only one product is rounded and the other three weights are derived by subtraction, so the
    // four always add up to exactly kQ14One. An even area of grey g thus yields g * 16384 at any
    // fraction.
    const int32_t w11 = icmMulQ14(fx, fy);
    const int32_t w10 = fx - w11;
    const int32_t w01 = fy - w11;
    const int32_t w00 = (kQ14One - fy) - w10;
    // A Q14 product of a pixel in Q14 (icm8x32fpTab) and a weight is exactly pixel x weight.
    if (x >= 0 && y >= 0 && x + win.width < w && y + win.height < h) {
        // Interpolation reads one column and one row beyond the window, which is why the test
        // above uses a strict less-than. Inside, no clamping is needed.
        const uint8_t* src = level.data + int64_t{y} * level.step + x;
        for (int j = 0; j < win.height; ++j, src += level.step, patch += win.width) {
            const uint8_t* below = src + level.step;
            for (int i = 0; i < win.width; ++i)
                patch[i] = src[i] * w00 + src[i + 1] * w10 + below[i] * w01 + below[i + 1] * w11;
        }
        return true;
    }
    // Clipped (icmAdjustRect): every sampled column and row clamped into the image.
    for (int j = 0; j < win.height; ++j, patch += win.width) {
        const uint8_t* row0 = level.data + int64_t{std::clamp(y + j, 0, h - 1)} * level.step;
        const uint8_t* row1 = level.data + int64_t{std::clamp(y + j + 1, 0, h - 1)} * level.step;
        for (int i = 0; i < win.width; ++i) {
            const int c0 = std::clamp(x + i, 0, w - 1), c1 = std::clamp(x + i + 1, 0, w - 1);
            patch[i] = row0[c0] * w00 + row0[c1] * w10 + row1[c0] * w01 + row1[c1] * w11;
        }
    }
    return true;
}

// Each derivative is a difference along one axis smoothed along the other. `ix`, `iy` and `inner`
// come out two pixels smaller each way than `patch`, and `inner` is the patch without its margin,
// aligned with the derivatives.
void icmCalcIxIy_32fixed(const int32_t* patch, CmSize patchSize, int32_t* ix, int32_t* iy,
                         int32_t* inner, int32_t* scratch) {
    const int pw = patchSize.width, innerWidth = pw - 2;
    // Vertical smoothing and difference of one row for every column, then the horizontal pass.
    int32_t* smooth = scratch;
    // The vertical pass needs all `pw` columns, margin included, because the horizontal pass reads
    // a neighbour on either side; hence two full rows of scratch.
    int32_t* difference = scratch + pw;
    for (int y = 1; y < patchSize.height - 1; ++y) {
        const int32_t* above = patch + (y - 1) * pw;
        const int32_t* at = above + pw;
        const int32_t* below = at + pw;
        for (int x = 0; x < pw; ++x) {
            smooth[x] =
                icmMulQ14(kScharrSide, above[x] + below[x]) + icmMulQ14(kScharrCentre, at[x]);
            difference[x] = below[x] - above[x];
        }
        const int out = (y - 1) * innerWidth;
        for (int x = 1; x < pw - 1; ++x) {
            ix[out + x - 1] = smooth[x + 1] - smooth[x - 1];
            iy[out + x - 1] = icmMulQ14(kScharrSide, difference[x - 1] + difference[x + 1]) +
                              icmMulQ14(kScharrCentre, difference[x]);
            inner[out + x - 1] = at[x];
        }
    }
}

// Nothing is written to the point, status or error arrays before the checks, the allocation and
// the pyramids have succeeded. After that a lost point has status 0, its start position in
// `pointsB` and an untouched error entry.
int cmCalcOpticalFlowPyrLK(const CmArr* imageA, const CmArr* imageB, CmArr* pyramidA,
                           CmArr* pyramidB, const CmPoint2D32f* pointsA, CmPoint2D32f* pointsB,
                           int count, CmSize winSize, int levels, char* status, float* error,
                           CmTermCriteria criteria, int flags) {
    CmMat headerA, headerB, headerPA, headerPB;
    const CmMat* a = cmGetMat(imageA, &headerA);
    const CmMat* b = cmGetMat(imageB, &headerB);
    const CmMat* pa = nullptr;
    const CmMat* pb = nullptr;
    if (!a || !b || !a->data || !b->data || !pointsA || !pointsB || !status) return kCmNullPointer;
    if (CheckPyramidBuffer(pyramidA, headerPA, pa) != kCmOk ||
        CheckPyramidBuffer(pyramidB, headerPB, pb) != kCmOk)
        return kCmNullPointer;
    const int type8u = CmMakeType(kCm8U, 1);
    if ((a->type & kCmMatTypeMask) != type8u || (b->type & kCmMatTypeMask) != type8u)
        return kCmTypeMismatch;
    if (a->rows != b->rows || a->cols != b->cols || icmRowStep(*a) != icmRowStep(*b))
        return kCmSizeMismatch;
    const CmSize size = {a->cols, a->rows};
    // `levels` is not validated until further down, so it is clamped here to keep the size
    // calculation bounded.
    const uint64_t pyramidBytes =
        uint64_t(icmPyramidBytes(size, std::clamp(levels, 0, kMostLevels)));
    for (const CmMat* p : {pa, pb}) {
        if (p && (CmTypeDepth(p->type) != kCm8U || BufferBytes(*p) < pyramidBytes))
            return kCmUnsupported;
    }
    if (winSize.width < 2 || winSize.height < 2) return kCmBadSize;
    if (flags < 0 || flags > kAllFlags || ((flags & kCmFlowPyramidAReady) && !pa) ||
        ((flags & kCmFlowPyramidBReady) && !pb))
        return kCmBadFlag;
    Criteria stop;
    switch (criteria.type) {
        case kCmTermIterations:
            stop = {criteria.maxIterations, 0};
            break;
        case kCmTermAccuracy:
            stop = {kAccuracyOnlyIterations, criteria.epsilon * criteria.epsilon};
            break;
        case kCmTermBoth:
            stop = {criteria.maxIterations, criteria.epsilon * criteria.epsilon};
            break;
        default:
            return kCmBadFlag;
    }
    if (levels < 0 || count < 1) return kCmBadParameter;
    levels = std::min(levels, kMostLevels);
    if (winSize.width > kLargestHalfWindow || winSize.height > kLargestHalfWindow)
        return kCmNoMemory;

    // One work block: the levels and scales, the patches, the reduction buffer and the
    // pyramid storage the caller did not give.
    const CmSize patch = {2 * winSize.width + 1, 2 * winSize.height + 1};
    const uint64_t patchValues = uint64_t(patch.width) * patch.height;
    const uint64_t wideValues = uint64_t(patch.width + 2) * (patch.height + 2);
    int reduceBytes = 0;
    icmPyrDownGetBufSize_Gauss5x5_C1R(size.width, size.height, kCm8U, &reduceBytes);
    const auto rounded = [](uint64_t n) { return (n + 31) & ~uint64_t{31}; };
    const uint64_t levelBytes =
        rounded(sizeof(CmLevel) * (levels + 1) * 2 + sizeof(float) * (levels + 1));
    const uint64_t scratchValues = 2 * uint64_t(patch.width + 2);
    const uint64_t patchBytes =
        rounded(sizeof(int32_t) * (wideValues + 4 * patchValues + scratchValues));
    // A pyramid supplied by the caller takes no room in the work block.
    const uint64_t ownA = pa ? 0 : rounded(pyramidBytes), ownB = pb ? 0 : rounded(pyramidBytes);
    auto* block = static_cast<uint8_t*>(
        cmAlloc(levelBytes + patchBytes + rounded(reduceBytes) + ownA + ownB));
    if (!block) return kCmNoMemory;
    // The parts are laid out in the order their sizes were summed: levels of A, levels of B,
    // scales, patches, reduction buffer, own pyramids. Changing a size above means changing the
    // pointers here.
    auto* levelsA = reinterpret_cast<CmLevel*>(block);
    CmLevel* levelsB = levelsA + levels + 1;
    auto* scales = reinterpret_cast<float*>(levelsB + levels + 1);
    PatchWork work;
    work.win = winSize;
    work.patch = patch;
    work.wide = reinterpret_cast<int32_t*>(block + levelBytes);
    work.ix = work.wide + wideValues;
    work.iy = work.ix + patchValues;
    work.i = work.iy + patchValues;
    work.j = work.i + patchValues;
    work.scratch = work.j + patchValues;
    uint8_t* reduce = block + levelBytes + patchBytes;
    uint8_t* storageA = pa ? pa->data : reduce + rounded(reduceBytes);
    // `ownA` is 0 when the caller supplied pyramid A, so B's storage then follows the reduction
    // buffer directly.
    uint8_t* storageB = pb ? pb->data : reduce + rounded(reduceBytes) + ownA;

    int rc = icmInitPyramidalAlgorithm(*a, storageA, levels, flags & kCmFlowPyramidAReady, reduce,
                                       levelsA);
    if (rc == kCmOk)
        rc = icmInitPyramidalAlgorithm(*b, storageB, levels, flags & kCmFlowPyramidBReady, reduce,
                                       levelsB);
    if (rc == kCmOk) {
        scales[0] = 1.0f;
        for (int l = 1; l <= levels; ++l) scales[l] = scales[l - 1] * 0.5f;
        for (int i = 0; i < count; ++i) {
            CmPoint2D32f v = (flags & kCmFlowInitialGuesses) ? pointsB[i] : pointsA[i];
            // Stores the start first, so that a lost point still has a defined position.
            // TrackPoint changes `v` even when it fails, so `v` is copied out only on success.
            if (!(flags & kCmFlowInitialGuesses)) pointsB[i] = pointsA[i];
            const bool followed = TrackPoint(levelsA, levelsB, scales, levels, pointsA[i], v, stop,
                                             work, error ? error + i : nullptr);
            if (followed) pointsB[i] = v;
            status[i] = followed ? 1 : 0;
        }
    }
    cmFree(&block);
    return rc;
}

}  // namespace murella
