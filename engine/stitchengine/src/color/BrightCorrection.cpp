/*
 * Finds a brightness offset for each image from the grey differences in the overlaps. Run measures
 * each right and lower pair of listed images and lets RelaxionBrightness settle the offsets;
 * PanoramaRun measures around the ring and lets LoopOffsets solve it directly. A difference is
 * second image minus first, so the first image's offset should exceed the second's by that amount.
 * Offsets are zeroed before anything else, so they stay zero when correction is switched off.
 */
#include "BrightCorrection.h"

#include <cstdint>
#include <new>
#include <vector>

#include "Image.h"
#include "LockedLayer.h"
#include "Rect.h"
#include "StitchOptions.h"

namespace {

// The three channel bytes are added without dividing, which keeps full precision for the range
// test and the sums. The image must be locked while this reads it.
long GreySum(const CImage& image, long x, long y) {
    const unsigned char* p = image.m_pBits + int64_t{y} * image.m_lRowBytes + 3 * x;
    return p[0] + p[1] + p[2];
}

}  // namespace

long CBrightCorrection::MeasureBrightness(long col1, long row1, long col2, long row2) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    CStitchElement* a = m.GetElement(col1, row1);
    CStitchElement* b = m.GetElement(col2, row2);
    if (!a || !b) return 0;
    // The closing pair of a 360-degree row also lies in one row, so it counts as a right
    // neighbour.
    const bool right = row1 == row2;
    long& difference = right ? a->m_lBrightDiffRight : a->m_lBrightDiffDown;
    // Written through the reference at once, so each early return below leaves the pair at 0.
    difference = 0;
    const PointTwinList& twins = right ? a->m_twinRight : a->m_twinDown;
    const long n = twins.m_lCount;
    if (n <= 0 || n > PointTwinList::kCapacity) return 0;

    const long top = m_pOptions->m_lTopLevel;
    const long zT = 1L << top;
    const long zW = 1L << m_pOptions->m_lWorkLevel;
    long sumX = 0, sumY = 0;
    for (long i = 0; i < n; ++i) {
        sumX += twins.m_twin[i].m_ptThis.x - twins.m_twin[i].m_ptOther.x;
        sumY += twins.m_twin[i].m_ptThis.y - twins.m_twin[i].m_ptOther.y;
    }
    // Brings the mean shift of the point pairs from the work level to the top level, multiplying
    // first to lose less in the divisions. With work level 1, top level 4, four pairs and sumX =
    // 1600 this is 2 * 1600 / 16 / 4 = 50.
    const long dx = ((zW * sumX) / zT) / n;
    const long dy = ((zW * sumY) / zT) / n;

    tagRECT ra, rb, overlap;
    SetRect(&ra, 0, 0, a->m_lWidth / zT, a->m_lHeight / zT);
    SetRect(&rb, 0, 0, b->m_lWidth / zT, b->m_lHeight / zT);
    // The second image is placed in the first one's frame, so pixel (x, y) of the first matches (x
    // - dx, y - dy) of the second.
    OffsetRect(&rb, dx, dy);
    if (!IntersectRect(&overlap, &ra, &rb)) return 0;

    CLockedLayer levelA, levelB;
    if (const long r = levelA.Open(a, top)) return r;
    if (const long r = levelB.Open(b, top)) return r;
    // The levels may be a pixel short of the level-0 size divided down.
    tagRECT held;
    SetRect(&held, 0, 0, levelA.Width(), levelA.Height());
    tagRECT heldB;
    SetRect(&heldB, dx, dy, dx + levelB.Width(), dy + levelB.Height());
    tagRECT visited;
    // Clipping to both held areas keeps x and x - dx inside their own levels in the loop below.
    IntersectRect(&visited, &overlap, &held);
    IntersectRect(&visited, &visited, &heldB);

    int64_t sa = 0, sb = 0, count = 0;
    for (long y = visited.top; y < visited.bottom; ++y) {
        for (long x = visited.left; x < visited.right; ++x) {
            const long ga = GreySum(*levelA.Image(), x, y);
            const long gb = GreySum(*levelB.Image(), x - dx, y - dy);
            // One extreme pixel drops the whole pair, so both sums always cover the same places.
            if (ga < kLowestGreySum || ga > kHighestGreySum || gb < kLowestGreySum ||
                gb > kHighestGreySum)
                continue;
            sa += ga;
            sb += gb;
            ++count;
        }
    }
    const int64_t area =
        int64_t{overlap.right - overlap.left} * int64_t{overlap.bottom - overlap.top};
    // Fewer usable pixels than a tenth of the full overlap are too few to trust: an overlap of 40
    // by 30 needs at least 120.
    if (count == 0 || count < area / 10) return 0;
    // Each sum holds three channels per pixel, hence 3 * count. With 100 pixels, sa = 30000 and sb
    // = 36000 the result is 120 - 100 = 20: the second image is brighter.
    difference = static_cast<long>(sb / (3 * count) - sa / (3 * count));
    return 0;
}

// Settles the offsets by repeated small corrections. Offsets are updated in place, so images later
// in a sweep already see their neighbours' new values; the number of sweeps is fixed and there is
// no convergence test.
void CBrightCorrection::RelaxionBrightness(CProcessingList* list) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long count = list->Count();
    if (count == 0) return;
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
        for (long i = 0; i < count; ++i) {
            long c, r;
            list->Get(i, &c, &r);
            CStitchElement* e = m.GetElement(c, r);
            if (!e) continue;
            const long b = e->m_lBrightness;
            long sum = 0, terms = 0;
            if (list->IsInList(c - 1, r))
                if (const CStitchElement* l = m.GetElement(c - 1, r)) {
                    // Each term is the mismatch left with one neighbour and is zero once the
                    // offsets cancel the measured difference. The sign turns with the side,
                    // because the difference is stored on the left or upper image.
                    sum += l->m_lBrightDiffRight + b - l->m_lBrightness;
                    ++terms;
                }
            if (list->IsInList(c + 1, r))
                if (const CStitchElement* rn = m.GetElement(c + 1, r)) {
                    sum += b - e->m_lBrightDiffRight - rn->m_lBrightness;
                    ++terms;
                }
            if (list->IsInList(c, r - 1))
                if (const CStitchElement* u = m.GetElement(c, r - 1)) {
                    sum += u->m_lBrightDiffDown + b - u->m_lBrightness;
                    ++terms;
                }
            if (list->IsInList(c, r + 1))
                if (const CStitchElement* d = m.GetElement(c, r + 1)) {
                    sum += b - e->m_lBrightDiffDown - d->m_lBrightness;
                    ++terms;
                }
            // Moves by half the mean mismatch. For two images at 0 with a difference of 20 the
            // first goes to 10, then the second sees 20 + 0 - 10 = 10 and goes to -5.
            if (terms > 0) e->m_lBrightness = b - sum / (2 * terms);
        }
        long total = 0;
        for (long i = 0; i < count; ++i) {
            long c, r;
            list->Get(i, &c, &r);
            if (const CStitchElement* e = m.GetElement(c, r)) total += e->m_lBrightness;
        }
        // Only differences between offsets matter, so the common part is taken out after each
        // sweep to stop the whole set drifting. In the example above the mean is 2, leaving 8 and
        // -7.
        const long mean = total / count;
        for (long i = 0; i < count; ++i) {
            long c, r;
            list->Get(i, &c, &r);
            if (CStitchElement* e = m.GetElement(c, r)) e->m_lBrightness -= mean;
        }
    }
}

long CBrightCorrection::Run() try {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    CProcessingList list(m.m_lCols * m.m_lRows);
    m.GetProcessingList(&list);
    for (long i = 0; i < list.Count(); ++i) {
        long c, r;
        list.Get(i, &c, &r);
        if (CStitchElement* e = m.GetElement(c, r)) e->m_lBrightness = 0;
    }
    if (!m_pOptions->m_bBrightCorrect) return 0;
    // Each pair is measured once, from its left or upper image, which is where RelaxionBrightness
    // looks for the difference.
    for (long r = 0; r < m.m_lRows; ++r) {
        for (long c = 0; c < m.m_lCols; ++c) {
            if (!list.IsInList(c, r)) continue;
            if (list.IsInList(c + 1, r))
                if (const long code = MeasureBrightness(c, r, c + 1, r)) return code;
            if (list.IsInList(c, r + 1))
                if (const long code = MeasureBrightness(c, r, c, r + 1)) return code;
        }
    }
    RelaxionBrightness(&list);
    return 0;
} catch (const std::bad_alloc&) {
    return StitchErrArgument;
}

// Worked example for d = {10, 5, -9}: the total is 6, so each step absorbs 2. The raw offsets are
// 9, 1 and -2, their mean is 2, and the result is 7, -1 and -4. The steps are then 8, 3 and -11,
// each d[c] minus 2.
void CBrightCorrection::LoopOffsets(const long* d, long n, long* offsets) {
    if (n <= 0) return;
    long total = 0;
    for (long c = 0; c < n; ++c) total += d[c];
    long acc = 0, sum = 0;
    for (long c = 0; c < n; ++c) {
        // Starting from the last difference instead of zero only adds a constant, which the mean
        // removes at the end.
        acc -= d[(c + n - 1) % n];
        offsets[c] = acc + (c * total) / n;
        sum += offsets[c];
    }
    const long mean = sum / n;
    for (long c = 0; c < n; ++c) offsets[c] -= mean;
}

long CBrightCorrection::PanoramaRun() try {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long n = m.m_lCols;
    for (long c = 0; c < n; ++c)
        if (CStitchElement* e = m.GetElement(c, 0)) e->m_lBrightness = 0;
    if (!m_pOptions->m_bBrightCorrect || n <= 0) return 0;
    std::vector<long> d(static_cast<size_t>(n), 0), offsets(static_cast<size_t>(n), 0);
    for (long c = 0; c < n; ++c) {
        // The modulo pairs the last image with the first, which closes the loop that LoopOffsets
        // expects.
        if (const long code = MeasureBrightness(c, 0, (c + 1) % n, 0)) return code;
        // An empty cell leaves its entry at 0, so the loop still has n differences.
        if (const CStitchElement* e = m.GetElement(c, 0))
            d[static_cast<size_t>(c)] = e->m_lBrightDiffRight;
    }
    LoopOffsets(d.data(), n, offsets.data());
    for (long c = 0; c < n; ++c)
        if (CStitchElement* e = m.GetElement(c, 0))
            e->m_lBrightness = offsets[static_cast<size_t>(c)];
    return 0;
} catch (const std::bad_alloc&) {
    return StitchErrArgument;
}
