/*
 * Finds matching points, called twins, between neighbouring photos of a grid and keeps each pair's
 * overlap rectangles up to date. The pairs are visited in order on one pyramid level; the first
 * level starts from a rough shift, and later levels start from the overlap and transform already
 * stored in the pair's first photo. In each pair, corners of the second photo are looked up as
 * small patches in the first, and three made-up twins stand in when too few matches hold. Later
 * levels then refine the overlap from the twins, which may mark a photo that nearly covers its
 * neighbour. In single rows, columns and circles of more than two photos, such a photo is dropped
 * and its neighbours are matched with each other, so the grid can shrink during the walk.
 */
#include "StitchMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Host.h"
#include "LockedLayer.h"
#include "MotionEstimation.h"
#include "ParallelFor.h"
#include "Rect.h"
#include "RosenfeldCorner.h"
#include "pair_verdict.h"

namespace {

// Sizes the local corner arrays and is also the limit passed to the detector, so the two must
// change together.
constexpr int kMaxCorners = 40;

// A pair's results live in its first image, in one set for the neighbour on the right and another
// for the one below.
PointTwinList& TwinsOf(CStitchElement* e, unsigned long bRight) {
    return bRight ? e->m_twinRight : e->m_twinDown;
}
long& DefaultFlagOf(CStitchElement* e, unsigned long bRight) {
    return bRight ? e->m_bDefaultTwinsRight : e->m_bDefaultTwinsDown;
}
// Slots 0 and 1 serve the right neighbour, 2 and 3 the one below. The even slot is the first
// image's part, the odd one the second's.
int OverlapBase(unsigned long bRight) {
    return bRight ? 0 : 2;
}

// The overlap of a pair whose second image b lies (dx, dy) level-0 pixels from
// the first a, stored in a's slots for the direction: a's part, then b's.
void StoreOverlaps(CStitchElement* a, const CStitchElement* b, long dx, long dy,
                   unsigned long bRight) {
    // For two images 100 wide and dx = 80, a's part spans columns 80 to 99 and b's part 0 to 19.
    // The difference of the left edges gives the 80 back, which CalcOtherShiftValues relies on.
    tagRECT rcA{0, 0, static_cast<int32_t>(a->m_lWidth - 1),
                static_cast<int32_t>(a->m_lHeight - 1)};
    tagRECT rcB{0, 0, static_cast<int32_t>(b->m_lWidth - 1),
                static_cast<int32_t>(b->m_lHeight - 1)};
    tagRECT movedB = rcB, movedA = rcA;
    OffsetRect(&movedB, dx, dy);
    OffsetRect(&movedA, -dx, -dy);
    const int base = OverlapBase(bRight);
    IntersectRect(&a->m_rcOverlap[base], &rcA, &movedB);
    IntersectRect(&a->m_rcOverlap[base + 1], &rcB, &movedA);
}

tagRECT DivideRect(const tagRECT& r, long zoom) {
    return tagRECT{static_cast<int32_t>(r.left / zoom), static_cast<int32_t>(r.top / zoom),
                   static_cast<int32_t>(r.right / zoom), static_cast<int32_t>(r.bottom / zoom)};
}

// A plain difference of edges, one less than the number of pixels when both edges are counted.
long ExtentAlong(const tagRECT& r, unsigned long bRight) {
    return bRight ? r.right - r.left : r.bottom - r.top;
}

// Pairs of the grid's style, empty tile cells included; -1 for an unknown style.
long PairCount(const CStitchMatrix& m) {
    // A circle has one more pair than a plain row, the last image with the first. A tile of 2 rows
    // and 3 columns has 3 pairs downwards and 4 sideways, 7 in all.
    switch (m.m_lStyle) {
        case STITCH_HORIZONTAL:
            return m.m_lCols - 1;
        case STITCH_VERTICAL:
            return m.m_lRows - 1;
        case STITCH_360:
            return m.m_lCols;
        case STITCH_TILE:
            return (m.m_lRows - 1) * m.m_lCols + m.m_lRows * (m.m_lCols - 1);
        default:
            return -1;
    }
}

// Two different images: a circle of one image has no pair to match.
bool IsPair(const CStitchMatrix& m, long ca, long ra, long cb, long rb) {
    const CStitchElement* a = m.GetElement(ca, ra);
    const CStitchElement* b = m.GetElement(cb, rb);
    return a && b && a != b;
}

void Append(PointTwinList& list, tagPOINT inA, tagPOINT inB) {
    // Twins beyond the capacity are dropped without a sign to the caller.
    if (list.m_lCount >= PointTwinList::kCapacity) return;
    list.m_twin[list.m_lCount++] = PointTwin{inA, inB};
}

// Corners of a locked image inside r (clamped to the image); their number.
int DetectCorners(CLockedLayer& layer, const tagRECT& r, tagPOINT* out) {
    const CCornerDetector::ImageRegion region{
        std::max<long>(r.left, 0), std::min<long>(r.right, layer.Width() - 1),
        std::max<long>(r.top, 0), std::min<long>(r.bottom, layer.Height() - 1)};
    // The 1 puts the threshold at a tenth of the strongest corner. The 4 is a minimum distance
    // that GetCornerList replaces with one derived from the region. An overlap too small for the
    // detector simply yields 0 corners.
    CRosenfeldCorner detector(layer.Image(), region, CRosenfeldCorner::CRosenfeldParams{4, 1});
    return detector.GetCornerList(kMaxCorners, out);
}

tagPOINT ShiftRotated(tagPOINT q, double angle, double cx, double cy, tagPOINT s) {
    // Turns q about (cx, cy) and then adds s. At angle 0 this is q + s; at a quarter turn, x takes
    // the old y offset and y the negated x offset. The casts cut towards zero.
    const double c = std::cos(angle), sn = std::sin(angle);
    return tagPOINT{static_cast<int32_t>((q.x - cx) * c + (q.y - cy) * sn + s.x + cx),
                    static_cast<int32_t>((q.y - cy) * c - (q.x - cx) * sn + s.y + cy)};
}

// Planar telephoto motion estimated one level coarser: its translation doubles.
tagPOINT PlanarFromCoarser(const CStitchTransform& T, tagPOINT q) {
    // The linear part has no scale and carries over unchanged, but a shift of 5 pixels on the
    // coarser level is 10 on this one.
    const auto& m = T.m_dMatrix;
    return tagPOINT{static_cast<int32_t>(q.x * m[0][0] + q.y * m[0][1] + 2 * m[0][2]),
                    static_cast<int32_t>(q.x * m[1][0] + q.y * m[1][1] + 2 * m[1][2])};
}

// Gives the window as far as it lies inside the image; a prediction near the border gets a
// smaller, lopsided one.
tagRECT SearchRect(tagPOINT p, long before, long after, const tagRECT& imageRect) {
    const tagRECT r{static_cast<int32_t>(p.x - before), static_cast<int32_t>(p.y - before),
                    static_cast<int32_t>(p.x + after), static_cast<int32_t>(p.y + after)};
    tagRECT clipped;
    IntersectRect(&clipped, &r, &imageRect);
    return clipped;
}

// The pair's images locked on one level, with A's size and rectangle.
struct LockedPair {
    CLockedLayer a, b;
    long w = 0, h = 0;
    tagRECT imageRect{};

    // 0, or -3 when either level cannot be had.
    long Open(CStitchElement* A, CStitchElement* B, long level) {
        if (const long r = a.Open(A, level); r != 0) return r;
        if (const long r = b.Open(B, level); r != 0) return r;
        // The size is taken from A because the patches are searched there, so the window and the
        // twin checks must use A's bounds.
        w = a.Width();
        h = a.Height();
        imageRect = tagRECT{0, 0, static_cast<int32_t>(w - 1), static_cast<int32_t>(h - 1)};
        return 0;
    }
};

// The twins of B's corners: each corner's patch searched in A inside `reach` pixels each way
// of where `predict(corner, &reach)` puts it, kept when `accept` takes the match's value, the
// list replaced by them in corner order and the wrong ones removed.
template <class Predict, class Accept>
void MatchCornerPatches(CStitchMatch& match, LockedPair& pair, const tagPOINT* corners, int count,
                        unsigned long bRight, Predict predict, Accept accept, PointTwinList& list) {
    // The list is emptied before the first prediction, so predict must work from copies and not
    // read the list. The callers take their shift out beforehand.
    list.m_lCount = 0;
    for (int i = 0; i < count; ++i) {
        const tagPOINT q = corners[i];
        tagRGBTRIPLE patch[8][8];
        CStitchMatch::CutPatch(pair.b.Image(), q.x, q.y, patch);
        long reach = 0;
        // The same variable holds the predicted place and then the place found by the search,
        // which becomes the twin's point in A. It also has to be computed before the window,
        // because predict fills in reach.
        tagPOINT p = predict(q, &reach);
        const tagRECT search = SearchRect(p, reach, reach, pair.imageRect);
        if (accept(match.SearchMatch(pair.a.Image(), patch, search, &p))) Append(list, p, q);
    }
    match.RemoveWrongTwins(&list, pair.w, pair.h, bRight);
}

// How much the 8x8 patches around a twin's two points differ once each channel's mean is
// removed, relative to the texture of the second photo's patch: 0 for the same picture, about 1
// and more for unrelated ones.
double PatchDisagreement(CImage* a, tagPOINT inA, CImage* b, tagPOINT inB) {
    tagRGBTRIPLE pa[8][8], pb[8][8];
    CStitchMatch::CutPatch(a, inA.x, inA.y, pa);
    CStitchMatch::CutPatch(b, inB.x, inB.y, pb);
    const auto channel = [](const tagRGBTRIPLE& t, int c) {
        return c == 0 ? t.rgbtBlue : c == 1 ? t.rgbtGreen : t.rgbtRed;
    };
    long difference = 0, texture = 0;
    for (int c = 0; c < 3; ++c) {
        long sumA = 0, sumB = 0;
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                sumA += channel(pa[j][i], c);
                sumB += channel(pb[j][i], c);
            }
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                // Scaling by 64, the number of pixels, removes the mean without fractions, and the
                // ratio cancels the factor. If half of b's patch is 100 and half 120, the sum is
                // 7040 and the deviations are 640 either way. A patch in a of 130 and 150 in the
                // same layout gives the same deviations, so a change of brightness adds no
                // difference.
                const long da = 64 * channel(pa[j][i], c) - sumA,
                           db = 64 * channel(pb[j][i], c) - sumB;
                difference += std::labs(da - db);
                texture += std::labs(db);
            }
    }
    // A completely flat patch in b has no texture to divide by and counts as disagreeing.
    return texture > 0 ? static_cast<double>(difference) / static_cast<double>(texture) : 2.0;
}

}  // namespace

long CStitchMatch::Run(long level, unsigned long bFirst, long progressFrom, long progressTo) {
    return bFirst ? StartUpMatchFirstTime(level, progressFrom, progressTo)
                  : StartUpMatch(level, progressFrom, progressTo);
}

long CStitchMatch::StartUpMatchFirstTime(long level, long progressFrom, long progressTo) {
    return MatchPairs(level, true, progressFrom, progressTo);
}

long CStitchMatch::StartUpMatch(long level, long progressFrom, long progressTo) {
    return MatchPairs(level, false, progressFrom, progressTo);
}

// Walks the grid's pairs in a fixed order on one level. It returns 0 when all went through or the
// style is unknown, StitchCancelled when the host stops it, and otherwise the first nonzero result
// of a pair's search, which ends the walk.
long CStitchMatch::MatchPairs(long level, bool firstLevel, long progressFrom, long progressTo) {
    CStitchMatrix& m = m_pOptions->m_matrix;
    const long n = PairCount(m);
    if (n < 0) return 0;
    long k = 0;
    // Reports the share done before the coming pair: from 20 to 60 with 4 pairs gives 20, 30, 40
    // and 50. A grid with a single image has n = 0, which must not reach the division. A nonzero
    // answer from the host means cancel.
    const auto report = [&]() {
        const long percent =
            n > 0 ? progressFrom + (progressTo - progressFrom) * k / n : progressFrom;
        ++k;
        return Host::ShowProgress(std::min(percent, progressTo));
    };
    const auto search = [&](long ca, long ra, long cb, long rb, unsigned long bRight) {
        return firstLevel ? SearchCandidatesFirstTime(ca, ra, cb, rb, level, bRight)
                          : SearchCandidates(ca, ra, cb, rb, level, bRight);
    };
    if (m.m_lStyle == STITCH_TILE) {
        const auto pair = [&](long ca, long ra, long cb, long rb, unsigned long bRight) -> long {
            // Progress moves before the pair is tested, because PairCount includes empty cells
            // too.
            if (report()) return StitchCancelled;
            if (!IsPair(m, ca, ra, cb, rb)) return 0;
            return search(ca, ra, cb, rb, bRight);
        };
        // All sideways pairs come first, then all downward ones. No image is dropped from a tile,
        // so its bounds stay fixed during these loops.
        for (long r = 0; r < m.m_lRows; ++r)
            for (long c = 0; c + 1 < m.m_lCols; ++c)
                if (const long res = pair(c, r, c + 1, r, 1); res != 0) return res;
        for (long c = 0; c < m.m_lCols; ++c)
            for (long r = 0; r + 1 < m.m_lRows; ++r)
                if (const long res = pair(c, r, c, r + 1, 0); res != 0) return res;
        return 0;
    }
    const bool vertical = m.m_lStyle == STITCH_VERTICAL;
    const bool circle = m.m_lStyle == STITCH_360;
    // Undoes the lock that SearchCandidates leaves on a pair's second photo. Calling it with
    // nothing kept does no harm.
    const auto giveBackKept = [&] {
        if (m_pKept) m_pKept->UnlockHDib(static_cast<int>(level));
        m_pKept = nullptr;
    };
    // The destructor runs on each way out of the loop, including cancel and a failed search, so no
    // kept photo stays locked behind.
    struct GiveBackAtEnd {
        decltype(giveBackKept)& giveBack;
        ~GiveBackAtEnd() { giveBack(); }
    } atEnd{giveBackKept};
    for (long i = 0;;) {
        // The grid may shrink while images are dropped: bounds are read anew.
        const long pairs = circle ? m.m_lCols : (vertical ? m.m_lRows : m.m_lCols) - 1;
        if (i >= pairs) break;
        if (report()) return StitchCancelled;
        const long ca = vertical ? 0 : i, ra = vertical ? i : 0;
        // The remainder matters only in a circle: with 4 columns, i = 3 pairs the last image with
        // column 0.
        const long cb = vertical ? 0 : (i + 1) % m.m_lCols, rb = vertical ? i + 1 : 0;
        const unsigned long bRight = vertical ? 0 : 1;
        if (!IsPair(m, ca, ra, cb, rb)) {
            ++i;
            continue;
        }
        // A kept photo is given back by the pair that opens it first.
        if (m_pKept != m.GetElement(ca, ra)) giveBackKept();
        m_pKept = nullptr;
        // In a row or column the second photo of one pair is the first of the next, so it stays
        // locked between the two. The flag is cleared right after the search so that no other call
        // keeps a photo.
        m_bKeepSecond = !firstLevel;
        const long res = search(ca, ra, cb, rb, bRight);
        m_bKeepSecond = false;
        if (res != 0) return res;
        // Later levels drop an image that nearly covers its predecessor; the same index then
        // holds the next pair.
        const bool bIsFirst = cb == 0 && rb == 0;
        // The order of the tests counts, as IsOverlapTooLarge can change the grid and must not run
        // on the first level. The index stays put only when it reports a dropped image. The
        // closing pair of a circle moves on in any case, since nothing follows it.
        if (firstLevel || !IsOverlapTooLarge(ca, ra, cb, rb, level, bRight) || (circle && bIsFirst))
            ++i;
    }
    return 0;
}

long CStitchMatch::SearchCandidatesFirstTime(long colA, long rowA, long colB, long rowB, long level,
                                             unsigned long bRight) {
    CStitchElement* A = m_pOptions->m_matrix.GetElement(colA, rowA);
    LockedPair pair;
    if (const long r = pair.Open(A, m_pOptions->m_matrix.GetElement(colB, rowB), level); r != 0)
        return r;

    PointTwinList& list = TwinsOf(A, bRight);
    long& defaults = DefaultFlagOf(A, bRight);
    const double angle = bRight ? A->m_dAngleRight : A->m_dAngleDown;
    const double cx = 0.5 * pair.w, cy = 0.5 * pair.h;
    // Taken before the list is refilled. The first twin must hold the rough shift when the first
    // level begins, and CalcOverlapRegions below reads that twin too.
    tagPOINT s = list.m_lCount > 0 ? list.m_twin[0].m_ptThis : tagPOINT{0, 0};
    defaults = 0;

    CalcOverlapRegions(colA, rowA, colB, rowB, level, bRight);
    tagRECT R =
        DivideRect(A->m_rcOverlap[OverlapBase(bRight) + 1], CStitchPyramid::ZoomRatio(level));
    // Above this limit the inset of 2 on each side leaves enough for the detector: an extent of 13
    // keeps columns 2 to 11. A narrower overlap gets shifted defaults without any search.
    if (ExtentAlong(R, bRight) <= 12) {
        SetShiftDefaultFeatures(&list, R, bRight, &s);
        defaults = 1;
        return 0;
    }
    R = tagRECT{R.left + 2, R.top + 2, R.right - 2, R.bottom - 2};
    tagPOINT corners[kMaxCorners];
    const int count = DetectCorners(pair.b, R, corners);
    // Fewer than three corners, or corners on one line, are too weak a base for a motion, so the
    // guess with its rotation fills the list.
    if (count < 3 || CMatchRansac::IsCoLine(count, corners)) {
        SetRotateShiftDefaultFeatures(&list, R, bRight, &s, angle, cx, cy);
        defaults = 1;
        return 0;
    }
    const bool telephoto = Telephoto();
    // The reach is 11 pixels each way for telephoto and 5 otherwise. Telephoto pairs are predicted
    // by the shift alone, other pairs also by the known angle about the centre of A.
    const auto predict = [&](tagPOINT q, long* reach) {
        *reach = (telephoto ? 7 : 1) + 4;
        return telephoto ? tagPOINT{q.x + s.x, q.y + s.y} : ShiftRotated(q, angle, cx, cy, s);
    };
    // A telephoto pair's flat patches match anywhere: only textured ones count.
    const auto accept = [&](double v) { return !(v < 0.0 || (telephoto && v <= 8.0)); };
    MatchCornerPatches(*this, pair, corners, count, bRight, predict, accept, list);
    // Tested after the wrong twins are gone. With two or fewer left, even the good ones are
    // overwritten by the three defaults.
    if (list.m_lCount <= 2) {
        SetRotateShiftDefaultFeatures(&list, R, bRight, &s, angle, cx, cy);
        defaults = 1;
    }
    return 0;
}

// Matches a pair on a later level. It needs the overlap slots and the direction's transform in A
// to be filled already. Default twins still count as success; only a failed lock gives a nonzero
// result.
long CStitchMatch::SearchCandidates(long colA, long rowA, long colB, long rowB, long level,
                                    unsigned long bRight) {
    CStitchElement* A = m_pOptions->m_matrix.GetElement(colA, rowA);
    CStitchElement* B = m_pOptions->m_matrix.GetElement(colB, rowB);
    {
        LockedPair pair;
        if (const long r = pair.Open(A, B, level); r != 0) return r;
        const long w = pair.w, h = pair.h;
        const tagRECT inner{2, 2, static_cast<int32_t>(w - 2), static_cast<int32_t>(h - 2)};
        const long zoom = CStitchPyramid::ZoomRatio(level);

        // This is B's part in level-0 pixels. A tenth is cut from the end that lies at A's far
        // border before scaling down: columns 0 to 19 become 0 to 18.
        tagRECT R = A->m_rcOverlap[OverlapBase(bRight) + 1];
        if (bRight)
            R.right -= (R.right - R.left) / 10;
        else
            R.bottom -= (R.bottom - R.top) / 10;
        R = DivideRect(R, zoom);
        PointTwinList& list = TwinsOf(A, bRight);
        long& defaults = DefaultFlagOf(A, bRight);
        defaults = 0;
        CStitchTransform T = bRight ? A->m_tfRight : A->m_tfDown;

        // Centres and focal length are brought to this level's pixels, so a photo 101 wide has its
        // centre at 25 for zoom 2.
        const double cAx = (A->m_lWidth - 1) * 0.5 / zoom, cAy = (A->m_lHeight - 1) * 0.5 / zoom;
        const double cBx = (B->m_lWidth - 1) * 0.5 / zoom, cBy = (B->m_lHeight - 1) * 0.5 / zoom;
        const double focal = m_pOptions->m_camera.m_dFocalLength;
        const double f = focal / zoom;
        const CMatchRansac ransac(cAx, cAy, cBx, cBy, f, Telephoto());

        const auto useDefaults = [&]() {
            SetRotateDefaultFeatures(&list, R, bRight, &T, cAx, cAy, cBx, cBy, f);
            defaults = 1;
        };
        // A pair whose matches at the working level fit no transform, or are judged chance ones,
        // shows no common detail; the host says it is placed side by side, and so it is: its
        // second photo joins the first at a narrow strip instead of where the coarse guess put
        // it, which may lie over it. Too few matches prove nothing (a flat overlap), nor do they
        // along a tile's short edge: the coarse guess stands there.
        const bool layApart = level == m_pOptions->m_lWorkLevel &&
                              m_pOptions->m_bSideBySideWhenUnrelated &&
                              m_pOptions->m_matrix.m_lStyle != STITCH_TILE;
        const auto sideBySide = [&]() {
            // A photo 800 wide gets a strip of 80 and a shift of 720, so B's first 80 columns land
            // on A's last 80. The floor of 16 takes over below 160: a width of 100 gives a shift
            // of 84.
            const long along = bRight ? w : h, strip = std::max(along / 10, 16L);
            const tagRECT edge =
                bRight ? tagRECT{0, 0, static_cast<int32_t>(strip), static_cast<int32_t>(h)}
                       : tagRECT{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(strip)};
            tagPOINT shift = bRight ? tagPOINT{static_cast<int32_t>(w - strip), 0}
                                    : tagPOINT{0, static_cast<int32_t>(h - strip)};
            SetShiftDefaultFeatures(&list, edge, bRight, &shift);
            defaults = 1;
        };
        bool measured = false;
        // An extent of 13 still leaves columns 4 to 10 after the uneven inset below, 7 in all, and
        // the detector needs 5.
        if (ExtentAlong(R, bRight) < 13) {
            useDefaults();
        } else {
            R = tagRECT{R.left + 4, R.top + 4, R.right - 3, R.bottom - 3};
            tagPOINT corners[kMaxCorners];
            const int count = DetectCorners(pair.b, R, corners);
            if (count < 3) {
                useDefaults();
            } else {
                // Each corner's patch search on its own, then the twins in corner order.
                tagPOINT found[kMaxCorners];
                double value[kMaxCorners];
                // Each task writes only its own entries of found and value and reads the rest.
                // CutPatch, SearchMatch and RotatePoint run on several workers at once here, so
                // they must not change shared state.
                tessaro::ParallelFor(0, count, [&](long i) {
                    const tagPOINT q = corners[i];
                    tagRGBTRIPLE patch[8][8];
                    CutPatch(pair.b.Image(), q.x, q.y, patch);
                    tagPOINT p;
                    long radius;
                    if (Telephoto()) {
                        p = PlanarFromCoarser(T, q);
                        radius = 7;
                    } else {
                        // The full focal length goes in together with the level.
                        // SetRotateDefaultFeatures does it the other way round, with the divided
                        // length and level 0; the two forms must not be mixed.
                        p = CMotionEstimation::RotatePoint(&T, focal, level, q, cAx, cAy, cBx, cBy);
                        radius = 15;
                    }
                    // The window reaches one pixel further right and down than left and up: 11 and
                    // 12 for telephoto, 19 and 20 otherwise.
                    const tagRECT search = SearchRect(p, radius + 4, radius + 5, pair.imageRect);
                    value[i] = SearchMatch(pair.a.Image(), patch, search, &p);
                    found[i] = p;
                });
                list.m_lCount = 0;
                // Runs after the workers are done, so twins keep the corners' order whatever order
                // the searches ended in. Matches of value 8 or less, or right at A's border, are
                // left out.
                for (int i = 0; i < count; ++i)
                    if (value[i] > 8.0 && PtInRect(&inner, found[i]))
                        Append(list, found[i], corners[i]);
                RemoveWrongTwins(&list, w, h, bRight);
                // Counted before RANSAC shortens the list, because the choice between side by side
                // and defaults depends on how many matches there were to fit.
                const long candidates = list.m_lCount;
                measured = list.m_lCount > 2 && StartUpRansac(ransac, &list) == 1;
                // The twins of the working level are the ones the panorama is built from: a pair
                // of photos that do not overlap must not be joined by chance matches.
                // Patch search prefers the place nearest to the prediction, so chance matches
                // agree with the predicted transform as well: only twins whose patches also look
                // alike count.
                if (measured && level == m_pOptions->m_lWorkLevel) {
                    // The alike twins only feed the verdict. When the pair passes, the list keeps
                    // all the twins RANSAC left, including those not alike.
                    std::vector<PointTwin> alike;
                    for (long k = 0; k < list.m_lCount; ++k)
                        if (PatchDisagreement(pair.a.Image(), list.m_twin[k].m_ptThis,
                                              pair.b.Image(), list.m_twin[k].m_ptOther) <=
                            tessaro::kMaxPatchDisagreement)
                            alike.push_back(list.m_twin[k]);
                    const tessaro::PairMatches matches{
                        alike.data(),   static_cast<long>(alike.size()),
                        candidates,     R,
                        bRight ? w : h, bRight != 0};
                    measured = tessaro::JudgePair(matches) == tessaro::PairVerdict::kOverlaps;
                }
                // With three or more candidates that failed, the photos are laid side by side if
                // that is allowed here. Otherwise the prediction from the transform stands in.
                if (!measured && layApart && candidates > 2) {
                    sideBySide();
                } else if (!measured) {
                    useDefaults();
                    // Defaults stay inside the first image.
                    for (long k = 0; k < list.m_lCount; ++k) {
                        // Only the coordinate along the joining direction is capped: in a photo
                        // 400 wide, x = 410 becomes 396.
                        tagPOINT& t = list.m_twin[k].m_ptThis;
                        if (bRight)
                            t.x = std::min<int32_t>(t.x, static_cast<int32_t>(w - 4));
                        else
                            t.y = std::min<int32_t>(t.y, static_cast<int32_t>(h - 4));
                    }
                }
            }
        }
        // Must happen before the pair closes at the end of this block. MatchPairs then either
        // passes the photo to the next pair or unlocks it.
        if (m_bKeepSecond) {
            pair.b.KeepOnClose();
            m_pKept = B;
        }
    }
    // Runs after both photos are closed, as it needs only the twins. It must come before
    // IsOverlapTooLarge, which reads the marks set here.
    RefineOverlapRegion(&TwinsOf(A, bRight), level, A, B, bRight);
    return 0;
}

// Matches two images that became neighbours when the one between them was dropped. The offset is
// in this level's pixels, and CalcOtherShiftValues must have stored the pair's overlap first. It
// works like the first level's search, but from a shift already measured and without rotation.
long CStitchMatch::SearchModifyCandidates(tagPOINT offset, long colA, long rowA, long colB,
                                          long rowB, long level, unsigned long bRight) {
    CStitchElement* A = m_pOptions->m_matrix.GetElement(colA, rowA);
    CStitchElement* B = m_pOptions->m_matrix.GetElement(colB, rowB);
    {
        LockedPair pair;
        if (const long r = pair.Open(A, B, level); r != 0) return r;
        PointTwinList& list = TwinsOf(A, bRight);
        long& defaults = DefaultFlagOf(A, bRight);
        defaults = 0;
        tagRECT R =
            DivideRect(A->m_rcOverlap[OverlapBase(bRight) + 1], CStitchPyramid::ZoomRatio(level));

        bool measured = false;
        if (ExtentAlong(R, bRight) > 12) {
            R = tagRECT{R.left + 4, R.top + 4, R.right - 3, R.bottom - 3};
            tagPOINT corners[kMaxCorners];
            const int count = DetectCorners(pair.b, R, corners);
            if (count > 2 && !CMatchRansac::IsCoLine(count, corners)) {
                const auto predict = [&](tagPOINT q, long* reach) {
                    *reach = 11;
                    return tagPOINT{q.x + offset.x, q.y + offset.y};
                };
                // The match may lie up to 11 pixels from the shifted corner, and any value from 0
                // up is taken.
                MatchCornerPatches(
                    *this, pair, corners, count, bRight, predict, [](double v) { return v >= 0.0; },
                    list);
                measured = list.m_lCount >= 3;
            }
        }
        if (!measured) {
            // When the overlap was wide enough for a search, R is already the inset rectangle, so
            // the defaults fall inside that.
            SetShiftDefaultFeatures(&list, R, bRight, &offset);
            defaults = 1;
        }
    }
    RefineOverlapRegion(&TwinsOf(A, bRight), level, A, B, bRight);
    return 0;
}

// Drops an image marked by RefineOverlapRegion. The result is 1 only when A was dropped and its
// neighbours were matched again; the caller then stays at the same index. It is 0 when nothing
// changed, when the last image was cut off or when the new match failed.
unsigned long CStitchMatch::IsOverlapTooLarge(long colA, long rowA, long colB, long rowB,
                                              long level, unsigned long bRight) {
    CStitchMatrix& m = m_pOptions->m_matrix;
    CStitchElement* A = m.GetElement(colA, rowA);
    CStitchElement* B = m.GetElement(colB, rowB);
    if (!A || !B) return 0;
    // Telephoto panoramas, tiles and grids of two images keep all their images.
    if (Telephoto() || m.m_lStyle == STITCH_TILE || m.m_lCount == 2) return 0;
    if (A->m_bInUse && B->m_bInUse) return 0;
    const bool vertical = !bRight;

    if (A->m_bInUse) {
        // B was marked: only the last image of a row or column can go here.
        const bool last = vertical ? rowB == m.m_lRows - 1 : colB == m.m_lCols - 1;
        // Cutting the last image only lowers the counts; its element stays in the array behind the
        // end. A marked B elsewhere stays for now and is dropped when it comes up as the first
        // image of the next pair.
        if (m.m_lStyle != STITCH_360 && last) {
            (vertical ? m.m_lRows : m.m_lCols) -= 1;
            m.m_lCount -= 1;
        }
        return 0;
    }

    // A nearly covers its predecessor P: drop A and match P with B.
    const long colP = vertical ? colA : colA - 1, rowP = vertical ? rowA - 1 : rowA;
    // Without a predecessor there is nothing to join B to, so A stays.
    if (!m.GetElement(colP, rowP)) return 0;
    // B's mark came from its overlap with A, which is leaving, so it is cleared; the new match
    // with P may set it again.
    B->m_bInUse = 1;
    // Must come before the rotation below, since it reads A's and P's overlaps by grid position
    // and those positions then hold other images.
    const tagPOINT offset = CalcOtherShiftValues(colP, rowP, colA, rowA, colB, rowB, level, bRight);
    const long indexA = vertical ? rowA : colA;
    const long end = vertical ? m.m_lRows : m.m_lCols;
    const bool wrapPair = m.m_lStyle == STITCH_360 && indexA == end - 1;
    // The dropped image moves behind the end and the later ones close up. With 5 images and A at
    // index 2, B goes from 3 to 2 and A to 4, outside the new count of 4. In a circle's closing
    // pair A is already last, so nothing moves.
    if (!wrapPair) {
        CStitchElement* first = &m.m_pElements[indexA];
        std::rotate(first, first + 1, &m.m_pElements[end]);
    }
    (vertical ? m.m_lRows : m.m_lCols) -= 1;
    m.m_lCount -= 1;
    // After the shift B sits where A was. In the closing pair of a circle, column 4 with 4 columns
    // left wraps to 0, which is B's place.
    const long colNext = vertical ? colA : colA % m.m_lCols;
    return SearchModifyCandidates(offset, colP, rowP, colNext, rowA, level, bRight) == 0 ? 1 : 0;
}

void CStitchMatch::CalcOverlapRegions(long colA, long rowA, long colB, long rowB, long level,
                                      unsigned long bRight) {
    CStitchElement* A = m_pOptions->m_matrix.GetElement(colA, rowA);
    CStitchElement* B = m_pOptions->m_matrix.GetElement(colB, rowB);
    const PointTwinList& list = TwinsOf(A, bRight);
    const long zoom = CStitchPyramid::ZoomRatio(level);
    // The first twin's difference is the shift on this level. (50, 2) against (0, 0) at zoom 8
    // puts B at (400, 16) in level-0 pixels.
    const tagPOINT t = list.m_twin[0].m_ptThis, o = list.m_twin[0].m_ptOther;
    StoreOverlaps(A, B, (t.x - o.x) * zoom, (t.y - o.y) * zoom, bRight);
}

void CStitchMatch::RefineOverlapRegion(PointTwinList* list, long level, CStitchElement* a,
                                       CStitchElement* b, unsigned long bRight) {
    const long n = std::clamp(list->m_lCount, 0L, PointTwinList::kCapacity);
    // Without twins there is no mean to take, and the overlap found earlier stays.
    if (n == 0) return;
    long sx = 0, sy = 0;
    for (long k = 0; k < n; ++k) {
        sx += list->m_twin[k].m_ptThis.x - list->m_twin[k].m_ptOther.x;
        sy += list->m_twin[k].m_ptThis.y - list->m_twin[k].m_ptOther.y;
    }
    const long zoom = CStitchPyramid::ZoomRatio(level);
    // The mean is cut to whole level pixels before scaling: a sum of 301 over 3 twins gives 100,
    // which is 400 at zoom 4.
    const long dx = zoom * (sx / n), dy = zoom * (sy / n);

    CStitchMatrix& m = m_pOptions->m_matrix;
    const double ratio =
        bRight ? static_cast<double>(dx) / a->m_lWidth : static_cast<double>(dy) / a->m_lHeight;
    // A second image moved by less than a tenth of the first one's size nearly covers it: 80 on a
    // width of 1000 is 0.08. Zero in m_bInUse is the mark that IsOverlapTooLarge acts on.
    if (ratio < 0.1 && m.m_lStyle != STITCH_TILE && m.m_lCount > 2) {
        // In a circle's closing pair b is the grid's first image, so the last one is marked in its
        // place.
        const bool wrapPair = m.m_lStyle == STITCH_360 && b == m.GetElement(0, 0);
        (wrapPair ? a : b)->m_bInUse = 0;
    }
    StoreOverlaps(a, b, dx, dy, bRight);
}

// Chains two known shifts. If A lies 60 from P and B lies 700 from A, B lies 760 from P. The sum
// is stored as the overlap of P and B in level-0 pixels and returned in this level's pixels.
tagPOINT CStitchMatch::CalcOtherShiftValues(long colP, long rowP, long colA, long rowA, long colB,
                                            long rowB, long level, unsigned long bRight) {
    CStitchMatrix& m = m_pOptions->m_matrix;
    CStitchElement* P = m.GetElement(colP, rowP);
    CStitchElement* A = m.GetElement(colA, rowA);
    CStitchElement* B = m.GetElement(colB, rowB);
    const int base = OverlapBase(bRight);
    const tagRECT* pa = &P->m_rcOverlap[base];
    const tagRECT* ab = &A->m_rcOverlap[base];
    // The edges of a stored pair of rectangles differ by the shift, and this holds for negative
    // shifts too: tops of 0 and 5 give -5.
    const long dx = (pa[0].left - pa[1].left) + (ab[0].left - ab[1].left);
    const long dy = (pa[0].top - pa[1].top) + (ab[0].top - ab[1].top);
    StoreOverlaps(P, B, dx, dy, bRight);
    const long zoom = CStitchPyramid::ZoomRatio(level);
    return tagPOINT{static_cast<int32_t>(dx / zoom), static_cast<int32_t>(dy / zoom)};
}

namespace {

// The three default places in the second image.
void DefaultOthers(PointTwinList* list, const tagRECT& rect, unsigned long bRight) {
    const long w = rect.right - rect.left, h = rect.bottom - rect.top;
    const auto pt = [](long x, long y) {
        return tagPOINT{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    };
    // Replaces whatever the list held. The three points form a triangle, not a line: for a right
    // neighbour, a rectangle 30 wide and 60 high from (0, 0) gives (10, 20), (20, 30) and (10,
    // 40).
    list->m_lCount = 3;
    if (bRight) {
        list->m_twin[0].m_ptOther = pt(rect.left + w / 3, rect.top + h / 3);
        list->m_twin[1].m_ptOther = pt(rect.right - w / 3, rect.top + h / 2);
        list->m_twin[2].m_ptOther = pt(rect.left + w / 3, rect.bottom - h / 3);
    } else {
        list->m_twin[0].m_ptOther = pt(rect.left + w / 3, rect.top + h / 3);
        list->m_twin[1].m_ptOther = pt(rect.left + w / 2, rect.bottom - h / 3);
        list->m_twin[2].m_ptOther = pt(rect.right - w / 3, rect.top + h / 3);
    }
}

}  // namespace

void CStitchMatch::SetShiftDefaultFeatures(PointTwinList* list, const tagRECT& rect,
                                           unsigned long bRight, tagPOINT* offset) {
    const tagPOINT s = *offset;  // offset may point into the list
    DefaultOthers(list, rect, bRight);
    for (int k = 0; k < 3; ++k) {
        const tagPOINT o = list->m_twin[k].m_ptOther;
        list->m_twin[k].m_ptThis = tagPOINT{o.x + s.x, o.y + s.y};
    }
}

void CStitchMatch::SetRotateShiftDefaultFeatures(PointTwinList* list, const tagRECT& rect,
                                                 unsigned long bRight, tagPOINT* offset,
                                                 double angle, double centerX, double centerY) {
    // Copied first for the same reason as above: DefaultOthers and the loop rewrite the list.
    const tagPOINT s = *offset;
    DefaultOthers(list, rect, bRight);
    for (int k = 0; k < 3; ++k)
        list->m_twin[k].m_ptThis =
            ShiftRotated(list->m_twin[k].m_ptOther, angle, centerX, centerY, s);
}

void CStitchMatch::SetRotateDefaultFeatures(PointTwinList* list, const tagRECT& rect,
                                            unsigned long bRight, CStitchTransform* rotation,
                                            double centerAX, double centerAY, double centerBX,
                                            double centerBY, double focal) {
    DefaultOthers(list, rect, bRight);
    // The transform must come from the next coarser level in the telephoto case, as its
    // translation is doubled. In the other case the centres and the focal length are already in
    // this level's pixels, so level 0 is passed to leave them as they are.
    for (int k = 0; k < 3; ++k) {
        const tagPOINT o = list->m_twin[k].m_ptOther;
        list->m_twin[k].m_ptThis =
            Telephoto() ? PlanarFromCoarser(*rotation, o)
                        : CMotionEstimation::RotatePoint(rotation, focal, 0, o, centerAX, centerAY,
                                                         centerBX, centerBY);
    }
}

void CStitchMatch::RemoveWrongTwins(PointTwinList* list, long width, long height,
                                    unsigned long bRight) {
    long kept = 0;
    const long n = std::clamp(list->m_lCount, 0L, PointTwinList::kCapacity);
    for (long k = 0; k < n; ++k) {
        const PointTwin t = list->m_twin[k];
        // The second image must lie to the right of or below the first, so a twin's point in the
        // first may not have the smaller coordinate along that direction. Sideways drift has to
        // stay under a quarter of the size: at a height of 400, a drift of 100 is already wrong.
        const bool wrong = bRight ? t.m_ptThis.x < t.m_ptOther.x ||
                                        std::labs(long(t.m_ptThis.y) - t.m_ptOther.y) >= height / 4
                                  : t.m_ptThis.y < t.m_ptOther.y ||
                                        std::labs(long(t.m_ptThis.x) - t.m_ptOther.x) >= width / 4;
        // Kept twins move forward in place and stay in order; kept never passes k, so no unread
        // twin is overwritten.
        if (!wrong) list->m_twin[kept++] = t;
    }
    list->m_lCount = kept;
}

// Reduces the list to the twins that agree on one transform. It returns 1 when more than two
// remain. The estimator is taken by value, so the caller's object does not receive the data.
unsigned long CStitchMatch::StartUpRansac(CMatchRansac ransac, PointTwinList* list) {
    const long n = std::clamp(list->m_lCount, 0L, PointTwinList::kCapacity);
    std::vector<tagPOINT> points(static_cast<size_t>(2 * n));
    std::vector<tagPOINT*> items(static_cast<size_t>(n));
    // Each item points at two neighbouring points, the one in the first image and then the one in
    // the second. The vector has its full size beforehand, because growing it would leave these
    // pointers dangling.
    for (long k = 0; k < n; ++k) {
        points[static_cast<size_t>(2 * k)] = list->m_twin[k].m_ptThis;
        points[static_cast<size_t>(2 * k + 1)] = list->m_twin[k].m_ptOther;
        items[static_cast<size_t>(k)] = &points[static_cast<size_t>(2 * k)];
    }
    ransac.SetData(static_cast<int>(n), 3, items.data());
    // When no model is found, the list is left as it was.
    if (!ransac.RansacRun(16.0, 0.99, 500)) return 0;
    long kept = 0;
    for (long k = 0; k < n; ++k)
        if (ransac.m_pbInlier[static_cast<size_t>(k)]) list->m_twin[kept++] = list->m_twin[k];
    // The shorter list is stored even when the result is 0, so after a failure the caller may find
    // only one or two twins and has to refill it.
    list->m_lCount = kept;
    return kept > 2 ? 1 : 0;
}
