// The ordering driver: pair costs, pruning, and moving the elements into the
// order that the chain or grid search found.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "AutoOrder.h"
#include "Host.h"
#include "Image.h"
#include "LockedLayer.h"
#include "ParallelFor.h"
#include "Rect.h"
#include "StitchOptions.h"

// Works out from the pixels in which order overlapping photos belong and then moves them there.
// Run sets the progress window and calls OrderByDirect, which measures ordered pairs of images,
// prunes the candidate lists kept on the elements, starts the chain or grid search and finally
// exchanges elements. In rows and columns, images without a usable link can be hidden before the
// search and put back behind the order afterwards. The stages share m_lImageCount, the candidate
// lists with their counts, and m_pResult, so their sequence matters. In automatic runs the lists
// can outlive one run and serve the next style.
OrderTrace* CAutoOrder::m_pTrace = nullptr;

namespace {

// One image's pixels as the pair search reads them (rows of B,G,R bytes,
// rowBytes apart), with the sums of all three channels over every rectangle
// in O(1), so every placement's mean brightness costs four lookups. Read
// without any call to the host, so pairs can be searched on the workers.
class AlignImage {
public:
    // The table has one row and one column more than the image. These stay zero, so Sum needs no
    // special case at the left or top edge. The entry at (x, y) holds the sum of the pixels left
    // of x and above y.
    AlignImage(const unsigned char* bits, long rowBytes, long width, long height)
        : bits(bits),
          rowBytes(rowBytes),
          width(width),
          height(height),
          m_sums(static_cast<size_t>((width + 1) * (height + 1))) {
        for (long y = 0; y < height; ++y) {
            const unsigned char* row = bits + int64_t{y} * rowBytes;
            int64_t rowSum = 0;
            for (long x = 0; x < width; ++x) {
                rowSum += row[3 * x] + row[3 * x + 1] + row[3 * x + 2];
                // rowSum covers this row up to x and the entry above covers the earlier rows, so
                // one pass over the pixels fills the table.
                At(x + 1, y + 1) = At(x + 1, y) + rowSum;
            }
        }
    }
    // r must lie inside the image, with exclusive right and bottom edges. For r from (1, 1) to (3,
    // 3) this is At(3, 3) - At(1, 3) - At(3, 1) + At(1, 1), the last term restoring the corner
    // that was subtracted twice.
    int64_t Sum(const tagRECT& r) const {
        return At(r.right, r.bottom) - At(r.left, r.bottom) - At(r.right, r.top) +
               At(r.left, r.top);
    }

    // Borrowed, not copied: whatever owns the pixels must keep them in memory while this object is
    // read.
    const unsigned char* bits;
    long rowBytes, width, height;

private:
    int64_t& At(long x, long y) { return m_sums[static_cast<size_t>(y * (width + 1) + x)]; }
    int64_t At(long x, long y) const { return m_sums[static_cast<size_t>(y * (width + 1) + x)]; }
    std::vector<int64_t> m_sums;
};

// Sum over n bytes of |a - b + shift|, shift within -255..255.
int AbsDifferenceSum(const unsigned char* a, const unsigned char* b, long n, int shift) {
    // The vector loop takes 16 bytes at a time and the last loop takes the rest, or the whole row
    // without SSE2. For n = 50 that is 48 bytes and then 2. A pixel may be split between blocks,
    // which does not matter as one shift serves all three channels.
    long i = 0;
    int sum = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i offset = _mm_set1_epi16(static_cast<short>(shift));
    const __m128i ones = _mm_set1_epi16(1);
    __m128i total = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        // Widened to 16 bits, the difference plus shift lies within -510..510, so neither this
        // addition nor the negation below can overflow.
        const __m128i lo = _mm_add_epi16(
            _mm_sub_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero)), offset);
        const __m128i hi = _mm_add_epi16(
            _mm_sub_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero)), offset);
        // SSE2 has no absolute value for 16-bit lanes, so the larger of the value and its negation
        // is taken.
        const __m128i absLo = _mm_max_epi16(lo, _mm_sub_epi16(zero, lo));
        const __m128i absHi = _mm_max_epi16(hi, _mm_sub_epi16(zero, hi));
        // Multiplying by ones adds neighbouring 16-bit values into 32-bit lanes, because a long
        // row's total would not fit in 16 bits.
        total = _mm_add_epi32(total, _mm_madd_epi16(absLo, ones));
        total = _mm_add_epi32(total, _mm_madd_epi16(absHi, ones));
    }
    alignas(16) int lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), total);
    sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#endif
    for (; i < n; ++i) sum += std::abs(a[i] - b[i] + shift);
    return sum;
}

struct Placement {
    long dx = 0, dy = 0;
    double cost = DBL_MAX;  // DBL_MAX: no placement overlaps enough
};

// The placement of b over a within region (offsets of b's origin in a) whose
// brightness-compensated mean difference is least; the first in row order
// among equals.
Placement BestPlacement(const AlignImage& a, const AlignImage& b, const tagRECT& region) {
    Placement best;
    const tagRECT rectA{0, 0, static_cast<int32_t>(a.width), static_cast<int32_t>(a.height)};
    const tagRECT rectB{0, 0, static_cast<int32_t>(b.width), static_cast<int32_t>(b.height)};
    for (long y = region.top; y < region.bottom; ++y) {
        for (long x = region.left; x < region.right; ++x) {
            tagRECT placed = rectB, overlap;
            OffsetRect(&placed, x, y);
            IntersectRect(&overlap, &rectA, &placed);
            const long w = overlap.right - overlap.left;
            const long h = overlap.bottom - overlap.top;
            // Placements that barely overlap or do not overlap at all are passed over. If that
            // holds for the whole region, the returned cost stays DBL_MAX.
            if (w < 3 || h < 3) continue;
            const int64_t pixels = int64_t{w} * h;
            tagRECT inB = overlap;
            OffsetRect(&inB, -x, -y);
            const long meanA = static_cast<long>(a.Sum(overlap) / (pixels * 3));
            const long meanB = static_cast<long>(b.Sum(inB) / (pixels * 3));
            // With this shift the sum compares a - meanA with b - meanB, so a difference in
            // exposure costs little. Means of 100 and 120 give a shift of 20, and a byte pair of
            // 100 and 120 then counts as 0.
            const int shift = static_cast<int>(meanB - meanA);
            int64_t sum = 0;
            double placementCost = 0;
            bool abandoned = false;
            for (long row = overlap.top; row < overlap.bottom; ++row) {
                const unsigned char* pa = a.bits + int64_t{row} * a.rowBytes + 3 * overlap.left;
                const unsigned char* pb =
                    b.bits + int64_t{row - y} * b.rowBytes + 3 * (overlap.left - x);
                sum += AbsDifferenceSum(pa, pb, 3 * w, shift);
                // Divided by the pixels of the whole overlap, not of the rows so far, the cost
                // cannot fall from row to row, so a placement that reaches the best cost can be
                // dropped early. An average difference of 1 in each channel costs 3 * 16 = 48.
                placementCost = static_cast<double>(sum) * 16.0 / static_cast<double>(pixels);
                if (placementCost >= best.cost) {
                    abandoned = true;
                    break;
                }
            }
            if (!abandoned && placementCost < best.cost) best = Placement{x, y, placementCost};
        }
    }
    return best;
}

// Candidate lists start with records naming no cell, so a lookup over all
// records never takes an unfilled one for a link.
std::unique_ptr<ORDER_PARAM[]> NewCandidateList(long n) {
    std::unique_ptr<ORDER_PARAM[]> list(new (std::nothrow) ORDER_PARAM[std::max(n, 1L)]);
    if (list)
        for (long i = 0; i < std::max(n, 1L); ++i) list[i] = ORDER_PARAM{-1, -1, 0, 0, DBL_MAX};
    return list;
}

// Moves the keep cheapest of the first count records to the front (the
// first of equal costs stays first) and counts those below the limit.
long SortAndCountGood(ORDER_PARAM* list, long count, long keep, double limit) {
    // keep must not exceed count. Records past keep stay in the list unsorted, where FindRecord
    // can still reach them.
    for (long i = 0; i < keep; ++i) {
        long cheapest = i;
        for (long j = i + 1; j < count; ++j)
            if (list[j].dCost < list[cheapest].dCost) cheapest = j;
        std::swap(list[i], list[cheapest]);
    }
    // The kept records are now in rising cost, so the good ones form a prefix and their number can
    // serve as the length in use. Costs of 20, 45 and 90 with a limit of 60 give 2.
    long good = 0;
    for (long i = 0; i < keep; ++i)
        if (list[i].dCost < limit) ++good;
    return good;
}

}  // namespace

// options is borrowed and must outlive this object, whose destructor still reaches the matrix
// through it. The image count starts as the number of grid cells; SetApartUnlinked lowers it for
// the time of a search.
CAutoOrder::CAutoOrder(CStitchOptions* options, long gridCols)
    : m_pOptions(options),
      m_lImageCount(options->m_matrix.m_lCols * options->m_matrix.m_lRows),
      m_lGridCols(gridCols) {}

CAutoOrder::~CAutoOrder() {
    ReleaseTemporaryData();
}

long CAutoOrder::Style() const {
    return m_pOptions->m_matrix.m_lStyle;
}

long CAutoOrder::Cols() const {
    return m_pOptions->m_matrix.m_lCols;
}

CStitchElement* CAutoOrder::ElementAt(long col, long row) const {
    return m_pOptions->m_matrix.GetElement(col, row);
}

int CAutoOrder::IsPrimeNumber(int n) {
    // A divisor above the square root pairs with one below it, so trying up to the root is enough:
    // 49 is caught at 7. 0 and 1 skip the loop and count as prime.
    const int limit = static_cast<int>(std::sqrt(static_cast<double>(n)));
    for (int i = 2; i <= limit; ++i)
        if (n % i == 0) return 0;
    return 1;
}

long CAutoOrder::Run(long maxCols, long maxRows, unsigned long autoStyle) {
    m_lMaxCols = maxCols;
    m_lMaxRows = maxRows;
    m_bAutoStyle = autoStyle;
    m_bReuse = 0;
    // The styles' windows join up into one progress bar. With 12 images, tile takes 0 to 80,
    // horizontal 80 to 90 and vertical 90 to 100. With 7, which cannot fill a grid of several rows
    // and columns, horizontal takes 0 to 50 and vertical the rest. m_bReuse goes with the first
    // case, where later styles can work from the tile run's lists.
    if (autoStyle) {
        const bool prime = IsPrimeNumber(static_cast<int>(m_lImageCount)) != 0;
        const long style = Style();
        if (prime) {
            m_lProgressStart = style == STITCH_VERTICAL ? 50 : 0;
            m_lProgressEnd = style == STITCH_VERTICAL ? 100 : 50;
        } else {
            m_bReuse = 1;
            m_lProgressStart = style == STITCH_TILE ? 0 : style == STITCH_HORIZONTAL ? 80 : 90;
            m_lProgressEnd = style == STITCH_TILE ? 80 : style == STITCH_HORIZONTAL ? 90 : 100;
        }
    }
    if (m_pTrace) *m_pTrace = OrderTrace{};
    return OrderByDirect();
}

long CAutoOrder::OrderByDirect() {
    // One image (or none) is in order already; the searches need two.
    if (m_lImageCount < 2) return 0;
    const long style = Style();
    // A reusing run skips the pixel search: a row takes the lists as they stand on the elements,
    // while a column first converts them.
    if (ReuseRun() && style != STITCH_TILE) {
        if (style == STITCH_VERTICAL) {
            // The grid is one column now: lower neighbours become successors.
            const long take = std::min(m_lImageCount - 1, kMaxCandidates);
            // Copying take records is enough, since PostProcessCorrel cut the downward lists to at
            // most kMaxCandidates in use.
            for (long j = 0; j < m_lImageCount; ++j) {
                CStitchElement* e = ElementAt(0, j);
                if (!e || !e->m_pOrderDown || !e->m_pOrderRight) continue;
                for (long i = 0; i < take; ++i) {
                    ORDER_PARAM record = e->m_pOrderDown[i];
                    // Cells recorded along a row are turned to match the column: (3, 0) becomes
                    // (0, 3).
                    std::swap(record.lCol, record.lRow);
                    e->m_pOrderRight[i] = record;
                }
                e->m_lOrderRightCount = e->m_lOrderDownCount;
            }
        }
    } else if (const long r = StartupCalcCorrel(); r != 0) {
        return r;
    }
    // One photo of another place would otherwise leave the whole set without an order. A column
    // reusing the tile run's lists holds lower neighbours only in its first records.
    std::vector<tagPOINT> apart;
    if ((style == STITCH_HORIZONTAL || style == STITCH_VERTICAL) &&
        !(ReuseRun() && style == STITCH_VERTICAL))
        apart = SetApartUnlinked();

    long found = PostProcessCorrel();
    bool searched = false;
    // A result of -4 means that no single chain can hold the images, and the search below is then
    // skipped.
    if (found == 0 && style != STITCH_TILE) found = FindPrevData();
    if (found == 0) {
        found = style == STITCH_TILE ? MatchTileImagesDirect() : MatchImagesDirect();
        searched = true;
    }
    // Needed whatever the search returned, since it also brings hidden images back and restores
    // the image count. It must come before the elements are moved, because the move looks them up
    // by cell.
    PlaceSetApart(apart, found == 0);
    // -4 is no error for the caller: FindPrevData has already given the elements their present
    // cells as their order.
    if (!searched) return found == -4 ? 0 : found;
    if (m_pTrace) {
        m_pTrace->orderFound = found == 0;
        m_pTrace->averageCost = m_dAverageCost;
    }
    if (found == 0) {
        // An automatic run leaves the elements where they are, with the found cells in their order
        // fields. ReleaseTemporaryData decides whether the lists survive for the next style.
        if (!m_bAutoStyle) return StartupPermuteElementInfo();
        ReleaseTemporaryData();
        return 0;
    }
    return found == -4 ? 0 : found;
}

long CAutoOrder::StartupCalcCorrel() {
    const long n = m_lImageCount;
    const long start = m_bAutoStyle ? m_lProgressStart : 0;
    // Four fifths of the window go to the pair search, and SearchProgress hands out the rest. A
    // window of 0 to 50 gives a span of 40.
    const long span = m_bAutoStyle ? (m_lProgressEnd - m_lProgressStart) * 4 / 5 : 80;
    // The first report is not followed by a check: a cancel there is seen next time.
    Host::ShowProgress(start);
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long cells = m.m_lCols * m.m_lRows;
    const bool tile = m.m_lStyle == STITCH_TILE;
    // Every image's top level, read from here on without the host: the levels stay
    // loaded for the later stages.
    std::vector<std::unique_ptr<CLockedLayer>> layers(static_cast<size_t>(cells));
    // AlignImage holds bare pointers into the pixels, so the layers are kept open in the vector
    // above until the last pair is measured.
    std::vector<std::unique_ptr<AlignImage>> images(static_cast<size_t>(cells));
    for (long k = 0; k < cells; ++k) {
        CStitchElement* e = ElementAt(k % m.m_lCols, k / m.m_lCols);
        if (!e) continue;
        auto layer = std::make_unique<CLockedLayer>();
        if (const long r = layer->Open(e, m_pOptions->m_lTopLevel); r != 0) return r;
        layer->KeepOnClose();
        const CImage& image = *layer->Image();
        images[static_cast<size_t>(k)] = std::make_unique<AlignImage>(
            image.m_pBits, image.m_lRowBytes, layer->Width(), layer->Height());
        layers[static_cast<size_t>(k)] = std::move(layer);
    }
    struct Found {
        Placement right, down;
    };
    std::vector<Found> found(static_cast<size_t>(cells));
    for (long k = 0; k < cells; ++k) {
        const long col = k % m.m_lCols, row = k / m.m_lCols;
        // Outside automatic runs with 8 images, image 2 owns 20 to 30, and its pair with cell 4
        // reports 20 + 10 * 4 / 8 = 25.
        const long p0 = start + span * k / n;
        const long p1 = start + span * (k + 1) / n;
        if (Host::ShowProgress(p0)) return StitchCancelled;
        CStitchElement* e = ElementAt(col, row);
        if (!e) continue;
        e->m_pOrderRight = NewCandidateList(n - 1);
        e->m_lOrderRightCount = 0;
        if (!e->m_pOrderRight) return StitchErrArgument;
        if (tile) {
            e->m_pOrderDown = NewCandidateList(n - 1);
            e->m_lOrderDownCount = 0;
            if (!e->m_pOrderDown) return StitchErrArgument;
        }
        // This image against every other on the workers; the lists are filled
        // in the cells' order afterwards, with the reports the pairs make.
        const AlignImage& a = *images[static_cast<size_t>(k)];
        const tagRECT rightRegion = CorrelRegion(a.width, a.height, 0);
        const tagRECT downRegion = CorrelRegion(a.width, a.height, 1);
        tessaro::ParallelFor(0, cells, [&](long t) {
            const AlignImage* b = images[static_cast<size_t>(t)].get();
            if (t == k || !b) return;
            // Workers write to separate slots, so they need no lock. Results of the previous k are
            // overwritten before they are read, because the fill below skips the same cells as
            // this loop.
            Found& f = found[static_cast<size_t>(t)];
            f.right = BestPlacement(a, *b, rightRegion);
            if (tile) f.down = BestPlacement(a, *b, downRegion);
        });
        const auto append = [&](long t, unsigned long vertical, const Placement& p,
                                ORDER_PARAM* list, long& count) {
            // Pairs without enough overlap are stored too, at DBL_MAX, and are left for the
            // pruning to sort out.
            list[count++] = ORDER_PARAM{t % m.m_lCols, t / m.m_lCols, p.dx, p.dy, p.cost};
            if (m_pTrace) m_pTrace->pairs.push_back({k, t, vertical, p.dx, p.dy, p.cost});
        };
        for (long t = 0; t < cells; ++t) {
            if (t == k) continue;
            if (Host::ShowProgress(p0 + (p1 - p0) * t / n)) return StitchCancelled;
            if (!images[static_cast<size_t>(t)]) continue;
            const Found& f = found[static_cast<size_t>(t)];
            append(t, 0, f.right, e->m_pOrderRight.get(), e->m_lOrderRightCount);
            if (tile) append(t, 1, f.down, e->m_pOrderDown.get(), e->m_lOrderDownCount);
        }
    }
    return Host::ShowProgress(start + span) ? StitchCancelled : 0;
}

// Offsets start at 0 along the joining direction, so b is tried as the right or lower neighbour,
// and the opposite case is measured when the two images change roles. Right and bottom limits are
// exclusive. For 160x120 images in a row of up to 10, dx runs 0 to 151 and dy -12 to 11. In a
// column dx runs -16 to 15 and dy 0 to 111, which leaves 9 rows of a to overlap.
tagRECT CAutoOrder::CorrelRegion(long w, long h, unsigned long bVertical) const {
    const long style = Style();
    if (style == STITCH_VERTICAL || (style == STITCH_TILE && bVertical))
        return tagRECT{static_cast<int32_t>(std::min(-(w / 10), -6L)), 0,
                       static_cast<int32_t>(std::max(w / 10, 6L)),
                       static_cast<int32_t>(std::max(5 * h / 6, h - 8))};
    // Circles and larger sets search a slightly smaller range: a width of 160 gives dx 0 to 147.
    if (style == STITCH_360 || m_lImageCount > 10)
        return tagRECT{0, static_cast<int32_t>(std::min(-(h / 10), -4L)),
                       static_cast<int32_t>(std::max(3 * w / 4, w - 12)),
                       static_cast<int32_t>(std::max(h / 10, 4L))};
    return tagRECT{0, static_cast<int32_t>(std::min(-(h / 10), -6L)),
                   static_cast<int32_t>(std::max(7 * w / 8, w - 8)),
                   static_cast<int32_t>(std::max(h / 10, 6L))};
}

tagRECT CAutoOrder::CalcCorrelRegion(CImage* a, unsigned long bVertical) {
    return CorrelRegion(a->Width(), a->Height(), bVertical);
}

// dx and dy stay untouched when no placement overlaps enough. cost is then DBL_MAX, so check it
// before using them.
void CAutoOrder::CoarseAlign(CImage* a, CImage* b, long& dx, long& dy, double& cost,
                             unsigned long bVertical) {
    const AlignImage imageA(a->m_pBits, a->m_lRowBytes, a->Width(), a->Height());
    const AlignImage imageB(b->m_pBits, b->m_lRowBytes, b->Width(), b->Height());
    const Placement best =
        BestPlacement(imageA, imageB, CorrelRegion(imageA.width, imageA.height, bVertical));
    cost = best.cost;
    if (best.cost < DBL_MAX) {
        dx = best.dx;
        dy = best.dy;
    }
}

// Sorts and cuts the candidate lists. Outside tile grids it also looks for the tail: a single
// image without a good successor must end the chain, and MatchImagesDirect can start from it when
// no head is known.
long CAutoOrder::PostProcessCorrel() {
    const long style = Style();
    const double limit = style == STITCH_TILE ? kNoTileLinkCost : kNoLinkCost;
    const bool fewer = m_lImageCount >= 21;
    const bool reuseRowOrColumn =
        ReuseRun() && (style == STITCH_HORIZONTAL || style == STITCH_VERTICAL);
    CStitchElement* firstWithoutGood = nullptr;
    long firstKeep = 0;
    const CStitchMatrix& m = m_pOptions->m_matrix;
    for (long row = 0; row < m.m_lRows; ++row) {
        for (long col = 0; col < m.m_lCols; ++col) {
            CStitchElement* e = ElementAt(col, row);
            if (!e || !e->m_pOrderRight) continue;
            long keep = std::min(e->m_lOrderRightCount, kMaxCandidates);
            // Larger sets keep one candidate less, which narrows the search. Lists taken over from
            // the tile run have been through this cut already.
            if (fewer && !reuseRowOrColumn) keep = std::max(keep - 1, 0L);
            const long good =
                SortAndCountGood(e->m_pOrderRight.get(), e->m_lOrderRightCount, keep, limit);
            if (style == STITCH_TILE || good > 0) {
                e->m_lOrderRightCount = good;
            } else if (!firstWithoutGood) {
                firstWithoutGood = e;
                firstKeep = keep;
                m_lTailCol = col;
                m_lTailRow = row;
                e->m_lOrderRightCount = 0;
            } else {
                // Two ends without a good successor: none of them is the tail.
                m_lTailCol = m_lTailRow = -1;
                // Both get their costly candidates back, because two images with empty lists would
                // rule out a full chain. With keep = 5, the first one goes from 0 to 5 records in
                // use.
                firstWithoutGood->m_lOrderRightCount = firstKeep;
                e->m_lOrderRightCount = keep;
            }
            if (style == STITCH_TILE && e->m_pOrderDown) {
                long keepDown = std::min(e->m_lOrderDownCount, kMaxCandidates);
                if (fewer) keepDown = std::max(keepDown - 1, 0L);
                e->m_lOrderDownCount = SortAndCountGood(e->m_pOrderDown.get(), e->m_lOrderDownCount,
                                                        keepDown, kNoTileLinkCost);
            }
        }
    }
    return 0;
}

long CAutoOrder::StartupPermuteElementInfo() {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    // One exchange per pass, then the scan starts afresh, because the exchange changes what the
    // cells hold. With 8 images, pass 4 reports 95.
    for (long pass = 0;; ++pass) {
        if (Host::ShowProgress(90 + 10 * pass / m_lImageCount)) return StitchCancelled;
        bool exchanged = false;
        for (long row = 0; row < m.m_lRows && !exchanged; ++row) {
            for (long col = 0; col < m.m_lCols && !exchanged; ++col) {
                CStitchElement* e = ElementAt(col, row);
                if (!e || (e->m_lOrderCol == col && e->m_lOrderRow == row)) continue;
                CStitchElement* there = ElementAt(e->m_lOrderCol, e->m_lOrderRow);
                if (!there) continue;
                PermuteElementParam(e, there);
                exchanged = true;
            }
        }
        if (!exchanged) break;
    }
    return Host::ShowProgress(100) ? StitchCancelled : 0;
}

void CAutoOrder::ReleaseTemporaryData() {
    CStitchMatrix& m = m_pOptions->m_matrix;
    // Reusing runs other than vertical leave the candidate lists on the elements for the style
    // that follows. The predecessor lists are dropped in any case, as FindPrevData builds them
    // anew.
    if (!(ReuseRun() && Style() != STITCH_VERTICAL)) {
        for (long i = 0; i < m.m_lLength; ++i) {
            m.m_pElements[i].m_pOrderRight.reset();
            m.m_pElements[i].m_pOrderDown.reset();
        }
    }
    m_ppPrevList.reset();
    m_plPrevCount.reset();
}

// Hides the images that have no link below kNoLinkCost in either direction and returns their cells
// for PlaceSetApart. Nothing is hidden if fewer than two images would remain.
std::vector<tagPOINT> CAutoOrder::SetApartUnlinked() {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long n = m_lImageCount;
    std::vector<bool> linked(static_cast<size_t>(n), false);
    for (long row = 0; row < m.m_lRows; ++row)
        for (long col = 0; col < m.m_lCols; ++col) {
            const CStitchElement* e = ElementAt(col, row);
            if (!e || !e->m_pOrderRight) continue;
            // n - 1 is the full length of a list, so records beyond the count in use are examined
            // as well.
            for (long i = 0; i < n - 1; ++i) {
                const ORDER_PARAM& c = e->m_pOrderRight[i];
                if (c.lCol < 0 || c.dCost >= kNoLinkCost) continue;
                linked[static_cast<size_t>(IndexOf(col, row))] = true;
                linked[static_cast<size_t>(IndexOf(c.lCol, c.lRow))] = true;
            }
        }
    std::vector<tagPOINT> apart;
    for (long row = 0; row < m.m_lRows; ++row)
        for (long col = 0; col < m.m_lCols; ++col)
            if (ElementAt(col, row) && !linked[static_cast<size_t>(IndexOf(col, row))])
                apart.push_back(tagPOINT{static_cast<int32_t>(col), static_cast<int32_t>(row)});
    if (apart.empty() || n - static_cast<long>(apart.size()) < 2) return {};
    // From here on ElementAt gives null for these cells, which the filter below and the searches
    // depend on.
    for (const tagPOINT& cell : apart) ElementAt(cell.x, cell.y)->m_bExist = 0;
    m_lImageCount -= static_cast<long>(apart.size());
    // The others' candidates no longer name them: the records in use keep their order.
    for (long row = 0; row < m.m_lRows; ++row)
        for (long col = 0; col < m.m_lCols; ++col) {
            CStitchElement* e = ElementAt(col, row);
            if (!e || !e->m_pOrderRight) continue;
            ORDER_PARAM* list = e->m_pOrderRight.get();
            // Counted before the partition, because that moves records across the end of the part
            // in use.
            long inUse = 0;
            for (long i = 0; i < e->m_lOrderRightCount; ++i)
                if (list[i].lCol >= 0 && ElementAt(list[i].lCol, list[i].lRow)) ++inUse;
            // The whole list is partitioned because FindRecord reads m_lImageCount - 1 records,
            // which is now fewer. With 6 images and one set apart, the 4 records naming remaining
            // images move to the first 4 places, exactly those that FindRecord scans for a count
            // of 5.
            std::stable_partition(list, list + n - 1, [&](const ORDER_PARAM& c) {
                return c.lCol >= 0 && ElementAt(c.lCol, c.lRow) != nullptr;
            });
            e->m_lOrderRightCount = inUse;
        }
    return apart;
}

// If an order was found, the images go behind it: with 5 linked and 2 set apart they get positions
// 5 and 6. Otherwise they keep their own cells.
void CAutoOrder::PlaceSetApart(const std::vector<tagPOINT>& apart, bool ordered) {
    if (apart.empty()) return;
    CStitchMatrix& m = m_pOptions->m_matrix;
    const long linked = m_lImageCount;
    const long n = linked + static_cast<long>(apart.size());
    std::unique_ptr<MATCH_DATA[]> result;
    // KeepIfCheaper sized m_pResult while these images were hidden, so it has no room for them.
    if (ordered && m_pResult) {
        // Consumers of the order read one entry per image.
        result.reset(new (std::nothrow) MATCH_DATA[n]);
        if (result) std::copy(m_pResult.get(), m_pResult.get() + linked, result.get());
    }
    const bool column = Style() == STITCH_VERTICAL;
    for (size_t j = 0; j < apart.size(); ++j) {
        const tagPOINT cell = apart[j];
        // Taken from the array directly, since ElementAt does not return the element until
        // m_bExist is set again.
        CStitchElement& e = m.m_pElements[IndexOf(cell.x, cell.y)];
        e.m_bExist = 1;
        const long position = linked + static_cast<long>(j);
        e.m_lOrderCol = !ordered ? cell.x : column ? 0 : position;
        e.m_lOrderRow = !ordered ? cell.y : column ? position : 0;
        if (result)
            result[position] =
                MATCH_DATA{cell.x, cell.y, 0, 0, 0, 0, position, kNoLinkCost, kNoLinkCost};
    }
    m_lImageCount = n;
    if (result) m_pResult = std::move(result);
}

// Makes the present cell the target of each element, so the order fields are usable even though no
// order was found.
void CAutoOrder::KeepPresentOrder() {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    for (long row = 0; row < m.m_lRows; ++row)
        for (long col = 0; col < m.m_lCols; ++col)
            if (CStitchElement* e = ElementAt(col, row)) {
                e->m_lOrderCol = col;
                e->m_lOrderRow = row;
            }
}

bool CAutoOrder::InChain(const MATCH_DATA* chain, long count, long col, long row) const {
    for (long i = 0; i < count; ++i)
        if (chain[i].lCol == col && chain[i].lRow == row) return true;
    return false;
}

// Looks beyond the count in use, so a link that pruning left out is still found, for instance the
// one that closes a circle. Unfilled records name cell -1 and do not match.
const ORDER_PARAM* CAutoOrder::FindRecord(const ORDER_PARAM* list, long col, long row) const {
    if (!list) return nullptr;
    for (long i = 0; i < m_lImageCount - 1; ++i)
        if (list[i].lCol == col && list[i].lRow == row) return &list[i];
    return nullptr;
}

// The link is directed: the list of from is searched for to, so swapping the two asks for a
// different placement.
const ORDER_PARAM* CAutoOrder::LinkBetween(const MATCH_DATA& from, const MATCH_DATA& to,
                                           unsigned long bVertical) const {
    const CStitchElement* e = ElementAt(from.lCol, from.lRow);
    if (!e) return nullptr;
    return FindRecord(bVertical ? e->m_pOrderDown.get() : e->m_pOrderRight.get(), to.lCol, to.lRow);
}

double CAutoOrder::CalcOrderSum(MATCH_DATA* chain, long count, unsigned long backward) {
    return Style() == STITCH_TILE ? TileOrderSum(chain, count)
                                  : RowOrderSum(chain, count, backward);
}

// chain must hold m_lImageCount entries. The comparison is strict, so the first of equally cheap
// orders stays. best belongs to the caller, and lowering it tightens the bound for the rest of the
// search.
long CAutoOrder::KeepIfCheaper(MATCH_DATA* chain, unsigned long backward, double& best,
                               bool& kept) {
    kept = false;
    const long n = m_lImageCount;
    if (!m_pResult) {
        m_pResult.reset(new (std::nothrow) MATCH_DATA[n]);
        if (!m_pResult) return StitchErrArgument;
    }
    const double total = CalcOrderSum(chain, n, backward);
    if (total < best) {
        std::copy(chain, chain + n, m_pResult.get());
        best = total;
        kept = true;
    }
    return 0;
}

// Continues where StartupCalcCorrel stops. A window of 0 to 80 gives first 64, step 16 and last
// 80. Outside automatic runs the search has 80 to 90, and the exchange of elements reports the
// final 10.
void CAutoOrder::SearchProgress(long& first, long& step, long& last) const {
    if (m_bAutoStyle) {
        step = (m_lProgressEnd - m_lProgressStart) / 5;
        first = m_lProgressStart + (m_lProgressEnd - m_lProgressStart) * 4 / 5;
    } else {
        step = 10;
        first = 80;
    }
    last = first + step;
}
