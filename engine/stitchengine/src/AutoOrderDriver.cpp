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
#include "Image.h"
#include "Rect.h"
#include "StitchOptions.h"

// Finds the arrangement of a set of overlapping photos from how well they match in pairs. Run sets
// the progress range and hands over to OrderByDirect, which scores the pairs or takes over an
// earlier run's lists, trims the candidates and starts the search. The candidate lists live in the
// elements, so they can outlast one CAutoOrder and serve the next run. SetApartUnlinked lowers
// m_lImageCount and PlaceSetApart restores it, so the two must enclose the work on the linked
// images. The outcome is a target cell per image, which StartupPermuteElementInfo carries out when
// no style is being tried automatically.
OrderTrace* CAutoOrder::m_pTrace = nullptr;

namespace {

// Sums of all three channels over rectangles of an image in O(1), so every
// placement's mean brightness costs four lookups.
class ChannelSums {
public:
    // The table has one more row and column than the image. Row 0 and column 0 keep the vector's
    // zeros, so Sum needs no special case for rectangles touching the top or left edge.
    explicit ChannelSums(const CImage& image)
        : m_width(image.Width()),
          m_sums(static_cast<size_t>((image.Width() + 1) * (image.Height() + 1))) {
        const long h = image.Height();
        for (long y = 0; y < h; ++y) {
            const unsigned char* row = image.m_pBits + int64_t{y} * image.m_lRowBytes;
            int64_t rowSum = 0;
            for (long x = 0; x < m_width; ++x) {
                rowSum += row[3 * x] + row[3 * x + 1] + row[3 * x + 2];
                // Entry (x + 1, y + 1) holds everything above and left of it, pixel (x, y)
                // included: the column total of the rows above plus the running sum of this row.
                At(x + 1, y + 1) = At(x + 1, y) + rowSum;
            }
        }
    }
    // Right and bottom are exclusive, and the rectangle must lie within the image. The top left
    // block is subtracted twice, with the left strip and with the top strip, so it is added back
    // once.
    int64_t Sum(const tagRECT& r) const {
        return At(r.right, r.bottom) - At(r.left, r.bottom) - At(r.right, r.top) +
               At(r.left, r.top);
    }

private:
    int64_t& At(long x, long y) { return m_sums[static_cast<size_t>(y * (m_width + 1) + x)]; }
    int64_t At(long x, long y) const { return m_sums[static_cast<size_t>(y * (m_width + 1) + x)]; }
    long m_width;
    std::vector<int64_t> m_sums;
};

// Sum over n bytes of |a - b + shift|, shift within -255..255.
int AbsDifferenceSum(const unsigned char* a, const unsigned char* b, long n, int shift) {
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
        // Widened to 16 bits, a - b + shift stays within -510..510, so neither the subtraction nor
        // the offset can overflow.
        const __m128i lo = _mm_add_epi16(
            _mm_sub_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero)), offset);
        const __m128i hi = _mm_add_epi16(
            _mm_sub_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero)), offset);
        // SSE2 has no absolute value for 16-bit lanes; the larger of v and -v gives it.
        const __m128i absLo = _mm_max_epi16(lo, _mm_sub_epi16(zero, lo));
        const __m128i absHi = _mm_max_epi16(hi, _mm_sub_epi16(zero, hi));
        // Multiplying by one and adding neighbours widens the eight 16-bit values to four 32-bit
        // sums, which a long row cannot overflow the way 16-bit lanes would.
        total = _mm_add_epi32(total, _mm_madd_epi16(absLo, ones));
        total = _mm_add_epi32(total, _mm_madd_epi16(absHi, ones));
    }
    alignas(16) int lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), total);
    sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#endif
    // Takes the last n % 16 bytes, or the whole row when SSE2 is not available; both ways give the
    // same sum.
    for (; i < n; ++i) sum += std::abs(a[i] - b[i] + shift);
    return sum;
}

// Candidate lists start with records naming no cell, so a lookup over all
// records never takes an unfilled one for a link.
std::unique_ptr<ORDER_PARAM[]> NewCandidateList(long n) {
    // At least one record is allocated, so a null pointer means only that memory ran out, even for
    // n = 0.
    std::unique_ptr<ORDER_PARAM[]> list(new (std::nothrow) ORDER_PARAM[std::max(n, 1L)]);
    if (list)
        for (long i = 0; i < std::max(n, 1L); ++i) list[i] = ORDER_PARAM{-1, -1, 0, 0, DBL_MAX};
    return list;
}

// Moves the keep cheapest of the first count records to the front (the
// first of equal costs stays first) and counts those below the limit.
long SortAndCountGood(ORDER_PARAM* list, long count, long keep, double limit) {
    for (long i = 0; i < keep; ++i) {
        long cheapest = i;
        for (long j = i + 1; j < count; ++j)
            if (list[j].dCost < list[cheapest].dCost) cheapest = j;
        std::swap(list[i], list[cheapest]);
    }
    long good = 0;
    for (long i = 0; i < keep; ++i)
        if (list[i].dCost < limit) ++good;
    return good;
}

}  // namespace

// Keeps the options pointer without owning it. The destructor still reaches the elements through
// it, so the options must outlive this object.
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

// Trial division up to the square root. For 0 to 3 the loop does not run and the answer is 1, so
// those counts are treated as prime.
int CAutoOrder::IsPrimeNumber(int n) {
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
    // A prime count has no grid of several rows and columns, so horizontal takes progress 0 to 50
    // and vertical 50 to 100. Otherwise tile takes 0 to 80, horizontal 80 to 90 and vertical 90 to
    // 100. The last two are short because they reuse the tile run's lists instead of comparing
    // pixels again.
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
    // The tile run has measured the pairs in both directions. A horizontal run can use the right
    // lists as they stand, while a vertical run first has to move the lower neighbours into them.
    if (ReuseRun() && style != STITCH_TILE) {
        if (style == STITCH_VERTICAL) {
            // The grid is one column now: lower neighbours become successors.
            const long take = std::min(m_lImageCount - 1, kMaxCandidates);
            for (long j = 0; j < m_lImageCount; ++j) {
                CStitchElement* e = ElementAt(0, j);
                if (!e || !e->m_pOrderDown || !e->m_pOrderRight) continue;
                for (long i = 0; i < take; ++i) {
                    ORDER_PARAM record = e->m_pOrderDown[i];
                    // The records name cells of a single row, but the images now stand in a single
                    // column, so (3, 0) has to become (0, 3) for ElementAt to find the image.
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
    if (found == 0 && style != STITCH_TILE) found = FindPrevData();
    if (found == 0) {
        found = style == STITCH_TILE ? MatchTileImagesDirect() : MatchImagesDirect();
        searched = true;
    }
    // Must run on failure too: it brings the images set apart back into the grid and restores
    // m_lImageCount, whatever the search returned.
    PlaceSetApart(apart, found == 0);
    if (!searched) return found == -4 ? 0 : found;
    if (m_pTrace) {
        m_pTrace->orderFound = found == 0;
        m_pTrace->averageCost = m_dAverageCost;
    }
    if (found == 0) {
        // Outside automatic style the images are moved now. In automatic style they stay where
        // they are, with only their target cells recorded.
        if (!m_bAutoStyle) return StartupPermuteElementInfo();
        ReleaseTemporaryData();
        return 0;
    }
    // A result of -4 is reported to the caller as 0; other codes pass through unchanged.
    return found == -4 ? 0 : found;
}

long CAutoOrder::StartupCalcCorrel() {
    const long n = m_lImageCount;
    const long start = m_bAutoStyle ? m_lProgressStart : 0;
    // Comparing takes four fifths of the run's progress range and SearchProgress continues from
    // there. A tile run with 0 to 80 compares up to 64.
    const long span = m_bAutoStyle ? (m_lProgressEnd - m_lProgressStart) * 4 / 5 : 80;
    // The first report is not followed by a check: a cancel there is seen next time.
    CStitchOptions::ShowProgress(start);
    const CStitchMatrix& m = m_pOptions->m_matrix;
    long k = 0;
    for (long row = 0; row < m.m_lRows; ++row) {
        for (long col = 0; col < m.m_lCols; ++col, ++k) {
            const long p0 = start + span * k / n;
            const long p1 = start + span * (k + 1) / n;
            if (CStitchOptions::ShowProgress(p0)) return StitchCancelled;
            CStitchElement* e = ElementAt(col, row);
            if (!e) continue;
            // An image gets at most one record for each other image, so n - 1 places are enough
            // for CalcCorrelation to append without a bounds check.
            e->m_pOrderRight = NewCandidateList(n - 1);
            e->m_lOrderRightCount = 0;
            if (!e->m_pOrderRight) return StitchErrArgument;
            if (m.m_lStyle == STITCH_TILE) {
                e->m_pOrderDown = NewCandidateList(n - 1);
                e->m_lOrderDownCount = 0;
                if (!e->m_pOrderDown) return StitchErrArgument;
            }
            long t = 0;
            for (long row2 = 0; row2 < m.m_lRows; ++row2) {
                for (long col2 = 0; col2 < m.m_lCols; ++col2, ++t) {
                    if (col2 == col && row2 == row) continue;
                    // The share p0..p1 of this image is divided among its partners. With 4 images
                    // and a span of 80, image 1 covers 20 to 40 and partner 2 reports 30.
                    if (CStitchOptions::ShowProgress(p0 + (p1 - p0) * t / n))
                        return StitchCancelled;
                    if (!ElementAt(col2, row2)) continue;
                    if (const long r = CalcCorrelation(col, row, col2, row2); r != 0) return r;
                }
            }
        }
    }
    return CStitchOptions::ShowProgress(start + span) ? StitchCancelled : 0;
}

// Measures one direction only: the second image as right or lower neighbour of the first. The
// opposite case is a separate call with the arguments exchanged, and its record goes into the
// other image's list.
long CAutoOrder::CalcCorrelation(long col, long row, long col2, long row2) {
    CStitchElement* first = ElementAt(col, row);
    CStitchElement* second = ElementAt(col2, row2);
    const int level = static_cast<int>(m_pOptions->m_lTopLevel);
    DIBHandle a = first->LockHDib(level);
    if (!a) return StitchErrInput;
    DIBHandle b = second->LockHDib(level);
    if (!b) {
        first->UnlockHDib(level);
        return StitchErrInput;
    }
    CImage imageA, imageB;
    if (imageA.Attach(a) != 0 || imageB.Attach(b) != 0 || imageA.Lock() != 0) {
        first->UnlockHDib(level);
        second->UnlockHDib(level);
        return StitchErrInput;
    }
    // The sums and the row comparison read three bytes per pixel, so other depths are refused
    // before any pixel is touched.
    if (imageB.Lock() != 0 || imageA.BitCount() != 24 || imageB.BitCount() != 24) {
        imageA.Unlock();
        first->UnlockHDib(level);
        second->UnlockHDib(level);
        return StitchErrInput;
    }
    const auto append = [&](unsigned long vertical, ORDER_PARAM* list, long& count) {
        long dx = 0, dy = 0;
        double cost = 0;
        CoarseAlign(&imageA, &imageB, dx, dy, cost, vertical);
        list[count++] = ORDER_PARAM{col2, row2, dx, dy, cost};
        if (m_pTrace)
            m_pTrace->pairs.push_back(
                {IndexOf(col, row), IndexOf(col2, row2), vertical, dx, dy, cost});
    };
    // In vertical style this list holds lower neighbours, since CalcCorrelRegion goes by the style
    // there. m_pOrderRight therefore means "successor" in every style but tile, where the down
    // list is filled as well.
    append(0, first->m_pOrderRight.get(), first->m_lOrderRightCount);
    if (Style() == STITCH_TILE) append(1, first->m_pOrderDown.get(), first->m_lOrderDownCount);
    imageB.Unlock();
    imageA.Unlock();
    // The levels stay loaded for the following pairs.
    imageA.Detach();
    imageB.Detach();
    return 0;
}

// The range of offsets of the second image, with right and bottom exclusive. Along the run it
// starts at 0, so the second image never comes before the first; across the run it allows a tenth
// either way, with a minimum. For up to ten images of 80 x 60 outside vertical and 360 style, x
// runs from 0 to 71 and y from -8 to 7, which leaves at least 9 common columns.
tagRECT CAutoOrder::CalcCorrelRegion(CImage* a, unsigned long bVertical) {
    const long w = a->Width();
    const long h = a->Height();
    const long style = Style();
    if (style == STITCH_VERTICAL || (style == STITCH_TILE && bVertical))
        return tagRECT{static_cast<int32_t>(std::min(-(w / 10), -6L)), 0,
                       static_cast<int32_t>(std::max(w / 10, 6L)),
                       static_cast<int32_t>(std::max(5 * h / 6, h - 8))};
    if (style == STITCH_360 || m_lImageCount > 10)
        return tagRECT{0, static_cast<int32_t>(std::min(-(h / 10), -4L)),
                       static_cast<int32_t>(std::max(3 * w / 4, w - 12)),
                       static_cast<int32_t>(std::max(h / 10, 4L))};
    return tagRECT{0, static_cast<int32_t>(std::min(-(h / 10), -6L)),
                   static_cast<int32_t>(std::max(7 * w / 8, w - 8)),
                   static_cast<int32_t>(std::max(h / 10, 6L))};
}

void CAutoOrder::CoarseAlign(CImage* a, CImage* b, long& dx, long& dy, double& cost,
                             unsigned long bVertical) {
    // If no placement overlaps by 3 x 3 pixels, the cost stays DBL_MAX and the offsets stay as the
    // caller set them; such a record fails every limit.
    cost = DBL_MAX;
    const tagRECT region = CalcCorrelRegion(a, bVertical);
    const tagRECT rectA{0, 0, static_cast<int32_t>(a->Width()), static_cast<int32_t>(a->Height())};
    const tagRECT rectB{0, 0, static_cast<int32_t>(b->Width()), static_cast<int32_t>(b->Height())};
    const ChannelSums sumsA(*a), sumsB(*b);
    for (long y = region.top; y < region.bottom; ++y) {
        for (long x = region.left; x < region.right; ++x) {
            tagRECT placed = rectB, overlap;
            OffsetRect(&placed, x, y);
            IntersectRect(&overlap, &rectA, &placed);
            const long w = overlap.right - overlap.left;
            const long h = overlap.bottom - overlap.top;
            if (w < 3 || h < 3) continue;
            const int64_t pixels = int64_t{w} * h;
            // The same overlap in the second image's own coordinates, as its sums know nothing of
            // the offset.
            tagRECT inB = overlap;
            OffsetRect(&inB, -x, -y);
            const long meanA = static_cast<long>(sumsA.Sum(overlap) / (pixels * 3));
            const long meanB = static_cast<long>(sumsB.Sum(inB) / (pixels * 3));
            const int shift = static_cast<int>(meanB - meanA);
            int64_t sum = 0;
            double placementCost = 0;
            bool abandoned = false;
            for (long row = overlap.top; row < overlap.bottom; ++row) {
                const unsigned char* pa =
                    a->m_pBits + int64_t{row} * a->m_lRowBytes + 3 * overlap.left;
                const unsigned char* pb =
                    b->m_pBits + int64_t{row - y} * b->m_lRowBytes + 3 * (overlap.left - x);
                sum += AbsDifferenceSum(pa, pb, 3 * w, shift);
                // Divides by the pixels of the whole overlap, not of the rows read so far, so the
                // value can only grow from row to row. Once it reaches the best cost, the
                // placement cannot win and the remaining rows are skipped. An average difference
                // of 1 per channel gives 3 * 16 = 48.
                placementCost = static_cast<double>(sum) * 16.0 / static_cast<double>(pixels);
                if (placementCost >= cost) {
                    abandoned = true;
                    break;
                }
            }
            // Strictly less, so the first of several equal placements is kept.
            if (!abandoned && placementCost < cost) {
                cost = placementCost;
                dx = x;
                dy = y;
            }
        }
    }
}

// Cuts each list to its cheapest candidates. In row and column styles it also looks for the tail,
// the one image without a good successor.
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
            // Large sets keep one candidate less to limit the search. Reused lists were already
            // shortened in the tile run and must not lose another.
            if (fewer && !reuseRowOrColumn) keep = std::max(keep - 1, 0L);
            const long good =
                SortAndCountGood(e->m_pOrderRight.get(), e->m_lOrderRightCount, keep, limit);
            if (style == STITCH_TILE || good > 0) {
                // For a tile the count may become 0, as an image at the right edge has no right
                // neighbour.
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
                // The first such image was emptied as the supposed tail. It gets its kept records
                // back, costly as they are, so that the search can still continue from it.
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
    // Makes one exchange per pass and then scans again from the start, because the exchange
    // changes which image stands in which cell. It ends when a pass finds nothing to move, so no
    // two images may name the same target cell.
    for (long pass = 0;; ++pass) {
        if (CStitchOptions::ShowProgress(90 + 10 * pass / m_lImageCount)) return StitchCancelled;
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
    return CStitchOptions::ShowProgress(100) ? StitchCancelled : 0;
}

void CAutoOrder::ReleaseTemporaryData() {
    CStitchMatrix& m = m_pOptions->m_matrix;
    // In a reusing sequence the lists must survive until the vertical run, which comes last. This
    // also holds when the destructor calls here.
    if (!(ReuseRun() && Style() != STITCH_VERTICAL)) {
        for (long i = 0; i < m.m_lLength; ++i) {
            m.m_pElements[i].m_pOrderRight.reset();
            m.m_pElements[i].m_pOrderDown.reset();
        }
    }
    m_ppPrevList.reset();
    m_plPrevCount.reset();
}

std::vector<tagPOINT> CAutoOrder::SetApartUnlinked() {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long n = m_lImageCount;
    std::vector<bool> linked(static_cast<size_t>(n), false);
    for (long row = 0; row < m.m_lRows; ++row)
        for (long col = 0; col < m.m_lCols; ++col) {
            const CStitchElement* e = ElementAt(col, row);
            if (!e || !e->m_pOrderRight) continue;
            // Reads all n - 1 records rather than the counted ones; unfilled records are
            // recognised by their column of -1.
            for (long i = 0; i < n - 1; ++i) {
                const ORDER_PARAM& c = e->m_pOrderRight[i];
                if (c.lCol < 0 || c.dCost >= kNoLinkCost) continue;
                // A good record links both of its ends, so an image that is only somebody's
                // successor, such as the last of a row, is not set apart.
                linked[static_cast<size_t>(IndexOf(col, row))] = true;
                linked[static_cast<size_t>(IndexOf(c.lCol, c.lRow))] = true;
            }
        }
    std::vector<tagPOINT> apart;
    for (long row = 0; row < m.m_lRows; ++row)
        for (long col = 0; col < m.m_lCols; ++col)
            if (ElementAt(col, row) && !linked[static_cast<size_t>(IndexOf(col, row))])
                apart.push_back(tagPOINT{static_cast<int32_t>(col), static_cast<int32_t>(row)});
    // With fewer than two linked images there is nothing to order without the others, so nothing
    // is changed and all stay in the search.
    if (apart.empty() || n - static_cast<long>(apart.size()) < 2) return {};
    // From here on ElementAt is expected to give null for these cells, which is how the loops
    // below and the search pass over them.
    for (const tagPOINT& cell : apart) ElementAt(cell.x, cell.y)->m_bExist = 0;
    m_lImageCount -= static_cast<long>(apart.size());
    // The others' candidates no longer name them: the records in use keep their order.
    for (long row = 0; row < m.m_lRows; ++row)
        for (long col = 0; col < m.m_lCols; ++col) {
            CStitchElement* e = ElementAt(col, row);
            if (!e || !e->m_pOrderRight) continue;
            ORDER_PARAM* list = e->m_pOrderRight.get();
            long inUse = 0;
            for (long i = 0; i < e->m_lOrderRightCount; ++i)
                if (list[i].lCol >= 0 && ElementAt(list[i].lCol, list[i].lRow)) ++inUse;
            // Covers the full old length, since n still holds the count before the reduction. The
            // survivors move to the front, where FindRecord, which now scans fewer records, still
            // reaches them.
            std::stable_partition(list, list + n - 1, [&](const ORDER_PARAM& c) {
                return c.lCol >= 0 && ElementAt(c.lCol, c.lRow) != nullptr;
            });
            e->m_lOrderRightCount = inUse;
        }
    return apart;
}

void CAutoOrder::PlaceSetApart(const std::vector<tagPOINT>& apart, bool ordered) {
    if (apart.empty()) return;
    CStitchMatrix& m = m_pOptions->m_matrix;
    const long linked = m_lImageCount;
    const long n = linked + static_cast<long>(apart.size());
    std::unique_ptr<MATCH_DATA[]> result;
    if (ordered && m_pResult) {
        // Consumers of the order read one entry per image.
        result.reset(new (std::nothrow) MATCH_DATA[n]);
        if (result) std::copy(m_pResult.get(), m_pResult.get() + linked, result.get());
    }
    const bool column = Style() == STITCH_VERTICAL;
    for (size_t j = 0; j < apart.size(); ++j) {
        const tagPOINT cell = apart[j];
        // Goes to the array directly, because ElementAt does not hand out an element whose
        // m_bExist is 0.
        CStitchElement& e = m.m_pElements[IndexOf(cell.x, cell.y)];
        e.m_bExist = 1;
        // The images set apart follow the ordered ones: with four linked images and one apart, it
        // gets position 4. Without an order they keep their own cell.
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

// The search covers records beyond the counted candidates too, so a link that was trimmed away is
// still found with its cost. The pointer leads into the list and is good only until that is sorted
// or released.
const ORDER_PARAM* CAutoOrder::FindRecord(const ORDER_PARAM* list, long col, long row) const {
    if (!list) return nullptr;
    for (long i = 0; i < m_lImageCount - 1; ++i)
        if (list[i].lCol == col && list[i].lRow == row) return &list[i];
    return nullptr;
}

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

// The chain must hold m_lImageCount entries. An equal total does not replace the result, so the
// first of equally cheap chains stays; best and m_pResult change together.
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

// Continues where StartupCalcCorrel stopped: for a run from 0 to 80 it gives first 64, step 16 and
// last 80. Outside automatic style it ends at 90, where StartupPermuteElementInfo takes over.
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
