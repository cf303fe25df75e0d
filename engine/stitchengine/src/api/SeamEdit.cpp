// PSGetBestPoints, PSGetBestPointsEx: well-spread point pairs of one pair of
// neighbours for fine-tuning. PSAdjustPath: re-routes a seam through a point
// the user moved and patches the re-blended overlap into the result picture.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Image.h"
#include "Mask.h"
#include "MotionEstimation.h"
#include "Rect.h"
#include "SmoothRender.h"
#include "StitchBlend.h"
#include "StitchOptions.h"
#include "Boundary.h"
#include "tessaro/tessaro.h"

namespace {

// Counted in working-level pixels, because ChooseThree compares it with twin coordinates and with
// widths already divided by z.
constexpr long kEdgeMargin = 32;

// Compares the two shorter sides with the longest one; a surplus under one pixel counts as a line.
// Points (0,0), (10,0), (0,10) give 34.14 - 28.28 = 5.86, so 0. Two equal points give a surplus of
// 0 and so always count as a line.
long IsColine(tagPOINT a, tagPOINT b, tagPOINT c) {
    const auto side = [](tagPOINT p, tagPOINT q) {
        const double dx = static_cast<double>(p.x) - q.x, dy = static_cast<double>(p.y) - q.y;
        return std::sqrt(dx * dx + dy * dy);
    };
    const double ab = side(a, b), bc = side(b, c), ac = side(a, c);
    const double longest = std::max({ab, bc, ac});
    return ab + bc + ac - 2 * longest < 1.0 ? 1 : 0;
}

struct PairOf {
    CStitchElement* cell = nullptr;
    CStitchElement* neighbour = nullptr;
};

// Either pointer may come back null, and callers must test both. In a 360 style the right
// neighbour of the last column is column 0: with 5 columns, (4 + 1) % 5 = 0. The max with 1 keeps
// the modulo from dividing by zero.
PairOf FindPair(const CStitchOptions& o, tagPOINT cell, unsigned long bRight) {
    const CStitchMatrix& m = o.m_matrix;
    PairOf p;
    p.cell = m.GetElement(cell.x, cell.y);
    if (bRight) {
        const long col =
            m.m_lStyle == STITCH_360 ? (cell.x + 1) % std::max(m.m_lCols, 1L) : cell.x + 1;
        p.neighbour = m.GetElement(col, cell.y);
    } else {
        p.neighbour = m.GetElement(cell.x, cell.y + 1);
    }
    return p;
}

// The three twins A, B, C spread along and across the seam (indices).
void ChooseThree(const PointTwinList& list, long wE, long wN, unsigned long bRight, long& A,
                 long& B, long& C) {
    const long n = list.m_lCount;
    // A and B need a coordinate above 0 and C one below 65535 to be replaced. If no twin is a
    // candidate, all three stay at index 0 and the branch for equal indices below sorts them out.
    long bestA = 0, bestB = 0, bestC = 65535;
    A = B = C = 0;
    for (long i = 0; i < n; ++i) {
        const tagPOINT t = list.m_twin[i].m_ptThis, o = list.m_twin[i].m_ptOther;
        // Both ends of a twin must clear the margin. For a right pair that means y of at least 32;
        // for a lower pair with a width of 400, x of at most 368.
        const bool candidate = bRight ? t.y >= kEdgeMargin && o.y >= kEdgeMargin
                                      : t.x <= wE - kEdgeMargin && o.x <= wN - kEdgeMargin;
        if (!candidate) continue;
        const long along = bRight ? t.y : t.x, across = bRight ? t.x : t.y;
        // A is the farthest twin along the seam, C the nearest and B the farthest across it. The
        // comparisons are strict, so the lowest index wins a tie, and one twin may win more than
        // one role.
        if (along > bestA) bestA = along, A = i;
        if (along < bestC) bestC = along, C = i;
        if (across > bestB) bestB = across, B = i;
    }
    const auto pt = [&](long i) { return list.m_twin[i].m_ptThis; };
    // One twin won every role: B keeps it, while A and C take the first two other indices. With
    // all three at 0 the result is A = 1, B = 0, C = 2.
    if (A == B && B == C) {
        long others[2] = {-1, -1}, found = 0;
        for (long i = 0; i < n && found < 2; ++i)
            if (i != A) others[found++] = i;
        if (others[0] >= 0) A = others[0];
        if (others[1] >= 0) C = others[1];
        return;
    }
    if (A != B && B != C && A != C && !IsColine(pt(A), pt(B), pt(C))) return;
    // Takes the first unused twin off the line through A and C. If each one lies on that line, the
    // loop runs out and F is the last unused twin, so the indices still end up distinct.
    long F = -1;
    for (long i = 0; i < n; ++i) {
        if (i == A || i == B || i == C) continue;
        F = i;
        if (!IsColine(pt(A), pt(C), pt(i))) break;
    }
    if (F < 0) return;
    // B gives way when it repeats A or C or lies on their line. When A and C are the same twin, C
    // gives way instead.
    if (C != A)
        B = F;
    else if (A == B)
        A = F;
    else
        C = F;
}

long Scaled(long v, long z) {
    return v * z;
}

// Writes two consecutive points, the cell's and then the neighbour's, scaled from the working
// level to full size. With z = 4, (10,20) becomes (40,80).
void Emit(const PointTwin& t, long z, tagPOINT* out) {
    out[0] = tagPOINT{static_cast<int32_t>(Scaled(t.m_ptThis.x, z)),
                      static_cast<int32_t>(Scaled(t.m_ptThis.y, z))};
    out[1] = tagPOINT{static_cast<int32_t>(Scaled(t.m_ptOther.x, z)),
                      static_cast<int32_t>(Scaled(t.m_ptOther.y, z))};
}

// Writes three pairs, so out needs room for six points. Exactly three twins are passed on as they
// are; more go through ChooseThree. An error return leaves out untouched.
long GetBestPoints(CStitchOptions* o, tagPOINT cell, unsigned long bRight, tagPOINT* out) {
    const PairOf p = FindPair(*o, cell, bRight);
    if (!p.cell || !p.neighbour) return StitchErrInput;
    // Level 0 is full size and each level halves it, so level 2 gives z = 4. Image widths are
    // divided by z before they are compared with twins.
    const long z = 1L << o->m_lWorkLevel;
    const PointTwinList& list = bRight ? p.cell->m_twinRight : p.cell->m_twinDown;
    // Fewer twins than pairs to propose: nothing sound to offer.
    if (list.m_lCount < 3 || list.m_lCount > PointTwinList::kCapacity) return StitchErrInput;
    long A = 0, B = 1, C = 2;
    if (list.m_lCount != 3)
        ChooseThree(list, p.cell->m_lWidth / z, p.neighbour->m_lWidth / z, bRight, A, B, C);
    Emit(list.m_twin[A], z, out);
    Emit(list.m_twin[B], z, out + 2);
    Emit(list.m_twin[C], z, out + 4);
    return 0;
}

// Writes five pairs, so out needs room for ten points. Above five twins it selects, at five it
// passes them on, and below five it fills the free slots of the element's own list. m_lCount is
// not raised, so those made-up twins stay outside the counted ones and are worked out again on the
// next call.
long GetBestPointsEx(CStitchOptions* o, tagPOINT cell, unsigned long bRight, tagPOINT* out) {
    const PairOf p = FindPair(*o, cell, bRight);
    if (!p.cell || !p.neighbour) return StitchErrInput;
    const long z = 1L << o->m_lWorkLevel;
    PointTwinList& list = bRight ? p.cell->m_twinRight : p.cell->m_twinDown;
    const long n = list.m_lCount;
    if (n < 3 || n > PointTwinList::kCapacity) return StitchErrInput;
    const auto pt = [&](long i) { return list.m_twin[i].m_ptThis; };
    long chosen[5] = {0, 1, 2, 3, 4};
    if (n > 5) {
        long A, B, C;
        ChooseThree(list, p.cell->m_lWidth / z, p.neighbour->m_lWidth / z, bRight, A, B, C);
        const long mx = (pt(A).x + pt(B).x + pt(C).x) / 3, my = (pt(A).y + pt(B).y + pt(C).y) / 3;
        // Picks the extreme that lies farther from the mean, with a tie going to the high one. For
        // 10, 20 and 90 the mean is 40; the distances are 30 and 50, so the result is 90.
        const auto farther = [](long a, long b, long c, long mean) {
            const long lo = std::min({a, b, c}), hi = std::max({a, b, c});
            return mean - lo > hi - mean ? lo : hi;
        };
        const long X = farther(pt(A).x, pt(B).x, pt(C).x, mx);
        const long Y = farther(pt(A).y, pt(B).y, pt(C).y, my);
        const auto dist = [&](long i, long x, long y) {
            return std::labs(pt(i).x - x) + std::labs(pt(i).y - y);
        };
        // D is the unused twin nearest to the corner (X,Y), measured as |dx| + |dy|. More than
        // five twins guarantee that at least one is left after A, B and C.
        long D = 0, best = -1;
        for (long i = 0; i < n; ++i) {
            if (i == A || i == B || i == C) continue;
            if (best < 0 || dist(i, X, Y) < best) best = dist(i, X, Y), D = i;
        }
        const long cx = (pt(A).x + pt(B).x + pt(C).x + pt(D).x) / 4;
        const long cy = (pt(A).y + pt(B).y + pt(C).y + pt(D).y) / 4;
        // E is the unused twin nearest to the centre of the other four. previous holds the twin
        // that E last displaced, and stays -1 if the first one visited was already the nearest.
        long E = -1, previous = -1, bestE = -1;
        for (long i = 0; i < n; ++i) {
            if (i == A || i == B || i == C || i == D) continue;
            if (E < 0 || dist(i, cx, cy) < bestE) {
                previous = E;
                E = i;
                bestE = dist(i, cx, cy);
            }
        }
        if (E < 0) E = 0;
        // Favours spread over closeness to the centre: if E is 5 from D and previous is 40 from
        // it, previous is taken.
        if (previous >= 0 && dist(E, pt(D).x, pt(D).y) < dist(previous, pt(D).x, pt(D).y))
            E = previous;
        const long picks[5] = {A, B, C, D, E};
        std::copy(picks, picks + 5, chosen);
    } else if (n < 5) {
        // Made-up twins in the free slots: neighbour points spread from the
        // given ones, mapped into the cell's image by the pair's link.
        const auto other = [&](long i) { return list.m_twin[i].m_ptOther; };
        if (n == 4) {
            long sx = 0, sy = 0;
            for (long i = 0; i < 4; ++i) sx += other(i).x, sy += other(i).y;
            list.m_twin[4].m_ptOther =
                tagPOINT{static_cast<int32_t>(sx >> 2), static_cast<int32_t>(sy >> 2)};
        } else {
            // The fourth point goes to the corner far from the mean and the fifth to the mean of
            // all four. For (0,0), (10,0) and (0,10) the mean is (3,3), so the fourth is (10,10)
            // and the fifth (20 >> 2, 20 >> 2) = (5,5).
            const long ox = (other(0).x + other(1).x + other(2).x) / 3;
            const long oy = (other(0).y + other(1).y + other(2).y) / 3;
            const auto farther = [](long a, long b, long c, long mean) {
                const long lo = std::min({a, b, c}), hi = std::max({a, b, c});
                return mean - lo > hi - mean ? lo : hi;
            };
            const tagPOINT s3{
                static_cast<int32_t>(farther(other(0).x, other(1).x, other(2).x, ox)),
                static_cast<int32_t>(farther(other(0).y, other(1).y, other(2).y, oy))};
            list.m_twin[3].m_ptOther = s3;
            list.m_twin[4].m_ptOther = tagPOINT{
                static_cast<int32_t>((long{other(0).x} + other(1).x + other(2).x + s3.x) >> 2),
                static_cast<int32_t>((long{other(0).y} + other(1).y + other(2).y + s3.y) >> 2)};
        }
        const CStitchTransform& T = bRight ? p.cell->m_tfRight : p.cell->m_tfDown;
        const tagRECT& ov = p.cell->m_rcOverlap[bRight ? 0 : 2];
        // The overlap is kept in level-0 pixels: bring it to the working level.
        const tagRECT box{ov.left / static_cast<int32_t>(z), ov.top / static_cast<int32_t>(z),
                          ov.right / static_cast<int32_t>(z), ov.bottom / static_cast<int32_t>(z)};
        for (long slot = n; slot < 5; ++slot) {
            const tagPOINT q = list.m_twin[slot].m_ptOther;
            tagPOINT t;
            if (o->m_camera.m_lLens == LENS_TELEPHOTO) {
                const auto& M = T.m_dMatrix;
                t = tagPOINT{static_cast<int32_t>(M[0][0] * q.x + M[0][1] * q.y + 2 * M[0][2]),
                             static_cast<int32_t>(M[1][0] * q.x + M[1][1] * q.y + 2 * M[1][2])};
            } else {
                // Focal length and image centres are full-size values, so they are divided by z to
                // match the twin q. A width of 801 at z = 4 puts the centre at 800 * 0.5 / 4 =
                // 100.
                const double cxE = (p.cell->m_lWidth - 1) * 0.5 / z,
                             cyE = (p.cell->m_lHeight - 1) * 0.5 / z;
                const double cxN = (p.neighbour->m_lWidth - 1) * 0.5 / z;
                const double cyN = (p.neighbour->m_lHeight - 1) * 0.5 / z;
                t = CMotionEstimation::RotatePoint(&T, o->m_camera.m_dFocalLength / z, 0, q, cxE,
                                                   cyE, cxN, cyN);
            }
            // std::clamp needs a low bound no greater than the high one, so an empty overlap skips
            // it. Right and bottom are exclusive, hence the - 1.
            if (box.right > box.left && box.bottom > box.top) {
                t.x = std::clamp(t.x, box.left, box.right - 1);
                t.y = std::clamp(t.y, box.top, box.bottom - 1);
            }
            list.m_twin[slot].m_ptThis = t;
        }
    }
    for (long i = 0; i < 5; ++i) Emit(list.m_twin[chosen[i]], z, out + 2 * i);
    return 0;
}

// The two kept images of a seam with their masks and canvas rectangles.
struct KeptPair {
    CImage imageE, imageN;
    CMask maskE, maskN;
    // Set for seams between single images. A row seam leaves both at zero and works from the
    // m_rcRow rectangles instead.
    tagRECT rectE{}, rectN{};
};

bool LoadKept(const CFileManager& files, long imageId, long maskId, CImage& image, CMask& mask) {
    return files.LoadImageFile(imageId, &image) && files.LoadMaskFile(maskId, &mask);
}

// Finds the two images beside the seam, loads their kept files, lets CSmoothRender search a path
// through points[0], then copies the overlap into the result picture. A rejected point is no
// error: the return is 0 and *pAccepted is 0. With bCheckOnly it stops after the search and leaves
// the picture alone.
long AdjustPath(CStitchOptions* o, tagPOINT cell, unsigned long bRight, tagPOINT* points,
                long bCheckOnly, long* pAccepted, void** path, DIBHandle* result) {
    CStitchMatrix& m = o->m_matrix;
    // A telephoto render keeps no seams.
    if (o->m_lMethod == METHOD_TELEPHOTO || o->m_camera.m_lLens == LENS_TELEPHOTO)
        return StitchErrInput;
    // In a tile grid, rows are joined as whole strips, so a downward seam belongs to the row and
    // not to the cell the user clicked. owner is then moved to the cell whose element holds the
    // row.
    const bool rowSeam = m.m_lStyle == STITCH_TILE && !bRight;
    tagPOINT owner = cell;
    CStitchElement* E;
    CStitchElement* N;
    if (rowSeam) {
        E = o->RowHolder(cell.y);
        N = o->RowHolder(cell.y + 1);
        for (long c = 0; c < m.m_lCols && E; ++c)
            if (m.GetElement(c, cell.y) == E) owner = tagPOINT{static_cast<int32_t>(c), cell.y};
    } else {
        const PairOf p = FindPair(*o, cell, bRight);
        E = p.cell;
        N = p.neighbour;
    }
    if (!E || !N) return StitchErrInput;
    const unsigned short* own = rowSeam ? E->m_pwPathDown.get() : E->m_pwPathRight.get();
    // Only the element's own path may be rewritten in place.
    if (*path != own) return StitchErrArgument;
    const CFileManager& files = o->m_fileManager;
    KeptPair kept;
    tagRECT overlap, searchE, searchN, rcNOnCanvas;
    bool loaded;
    if (rowSeam) {
        loaded =
            LoadKept(files, E->m_lRowImageFile, E->m_lRowMaskFile, kept.imageE, kept.maskE) &&
            LoadKept(files, E->m_lNextRowImageFile, E->m_lNextRowMaskFile, kept.imageN, kept.maskN);
        // The row files are searched from their own origin. An overlap from (100,580) to (900,640)
        // on the canvas becomes (0,0) to (800,60) for both images, and its canvas rectangle is
        // kept for the final copy.
        IntersectRect(&overlap, &E->m_rcRow, &N->m_rcRow);
        searchE = searchN =
            tagRECT{0, 0, overlap.right - overlap.left, overlap.bottom - overlap.top};
        rcNOnCanvas = overlap;
    } else {
        // The last column of a full circle meets column 0, so its side of the seam comes from the
        // element's extra image and rectangle instead of the usual warp.
        const bool closing = m.m_lStyle == STITCH_360 && bRight && cell.x == m.m_lCols - 1;
        loaded = (closing ? LoadKept(files, E->m_lExtraImageFile, E->m_lExtraMaskFile, kept.imageE,
                                     kept.maskE)
                          : LoadKept(files, E->m_lWarpImageFile, E->m_lWarpMaskFile, kept.imageE,
                                     kept.maskE)) &&
                 LoadKept(files, N->m_lWarpImageFile, N->m_lWarpMaskFile, kept.imageN, kept.maskN);
        kept.rectE = closing ? E->m_rcExtra : E->m_rcWarp;
        kept.rectN = N->m_rcWarp;
        IntersectRect(&overlap, &kept.rectE, &kept.rectN);
        // The overlap is in canvas coordinates and is shifted into each image's own. With
        // overlap.left 700, rectE.left 100 and rectN.left 700, the search starts at x = 600 in E
        // and x = 0 in N.
        searchE = overlap;
        OffsetRect(&searchE, -kept.rectE.left, -kept.rectE.top);
        searchN = overlap;
        OffsetRect(&searchN, -kept.rectN.left, -kept.rectN.top);
        rcNOnCanvas = kept.rectN;
    }
    if (!loaded) return StitchErrArgument;
    const long w = searchE.right - searchE.left, h = searchE.bottom - searchE.top;
    // points[0] is relative to the overlap. A point on its border is turned down before any
    // search: with w = 200, x = 0 and x = 199 are both refused.
    if (points[0].x == 0 || points[0].y == 0 || points[0].x == w - 1 || points[0].y == h - 1) {
        *pAccepted = 0;
        return 0;
    }
    // The picture to patch is had before the path is rewritten, so a host
    // that cannot give it leaves the seam as it was.
    if (!bCheckOnly && !o->m_hResultDIB && !o->GetResultDIBDataFromOutside()) return StitchErrInput;
    // The seam search only ever clears the flag.
    unsigned long accepted = 1;
    long r;
    {
        CSmoothRender seam(o, &kept.imageE, &kept.maskE, &kept.imageN, &kept.maskN);
        // Points at the element's own array, which the check above proved to be the one the host
        // passed in. The search therefore works on the path both sides already hold.
        unsigned short* target = const_cast<unsigned short*>(own);
        r = seam.SearchRun(owner, rowSeam || (m.m_lStyle == STITCH_VERTICAL) ? 0 : (bRight ? 1 : 0),
                           searchE, searchN, points, bCheckOnly ? 1 : 0, &accepted, &target);
    }
    *pAccepted = accepted ? 1 : 0;
    if (r != 0 || !accepted || bCheckOnly) return r;
    CImage picture;
    if (picture.Attach(o->m_hResultDIB) != 0) return StitchErrArgument;
    if (picture.Lock() != 0 || kept.imageN.Lock() != 0) {
        picture.Detach();
        return StitchErrArgument;
    }
    // A scratch mask the size of the picture, needed by CopySubImage and dropped on return.
    CMask pictureMask(static_cast<unsigned long>(picture.Width()),
                      static_cast<unsigned long>(picture.Height()));
    CStitchBlend::CopySubImage(overlap, rcNOnCanvas, o->m_rcCanvas, &kept.imageN, &kept.maskN,
                               &picture, &pictureMask);
    kept.imageN.Unlock();
    picture.Unlock();
    // The picture is detached on each way out after a successful attach, so the handle stays with
    // the options. Here it is also given to the host, and both then refer to the same picture.
    o->m_hResultDIB = picture.Detach();
    *result = o->m_hResultDIB;
    return 0;
}

}  // namespace

extern "C" long PSGetBestPoints(StitchHandle h, tagPOINT cell, unsigned long bRight,
                                tagPOINT* out) {
    if (!h || !out) return StitchErrArgument;
    return GuardEntryPoint([&] { return GetBestPoints(h, cell, bRight, out); });
}

extern "C" long PSGetBestPointsEx(StitchHandle h, tagPOINT cell, unsigned long bRight,
                                  tagPOINT* out, long* outCount) {
    if (!h || !out || !outCount) return StitchErrArgument;
    return GuardEntryPoint([&] {
        const long r = GetBestPointsEx(h, cell, bRight, out);
        if (r == 0) *outCount = 5;
        return r;
    });
}

extern "C" long PSAdjustPath(StitchHandle h, tagPOINT cell, unsigned long bRight, tagPOINT* points,
                             long bCheckOnly, long* pAccepted, void** path, DIBHandle* result) {
    if (!h || !pAccepted || !path || !points) return StitchErrArgument;
    // A null path means there is no seam to edit, which is answered as not accepted and not as an
    // error.
    if (!*path) {
        *pAccepted = 0;
        return 0;
    }
    // A check alone delivers no picture, so result may be null then.
    if (!bCheckOnly && !result) return StitchErrArgument;
    return GuardEntryPoint(
        [&] { return AdjustPath(h, cell, bRight, points, bCheckOnly, pAccepted, path, result); });
}
