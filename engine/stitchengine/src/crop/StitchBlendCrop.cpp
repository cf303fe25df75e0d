// The automatic crop: a tidy rectangle of covered canvas pixels found from the
// canvas mask, edges across the panorama's run first; the photos' places on
// the canvas tell a row or column whether it keeps its end photos.
#include <algorithm>
#include <bit>
#include <vector>

#include "ParallelFor.h"
#include "StitchBlend.h"
#include "StitchOptions.h"

namespace {

class MaskCounts {
public:
    explicit MaskCounts(const CMask& mask)
        : m_mask(mask), W(static_cast<long>(mask.m_lWidth)), H(static_cast<long>(mask.m_lHeight)) {}

    bool Bit(long x, long y) const {
        return m_mask.GetPixel(static_cast<unsigned long>(y), static_cast<unsigned long>(x)) != 0;
    }
    // Set pixels of row y with a <= x < b, a byte at a time inside the range.
    long Row(long y, long a, long b) const {
        const unsigned char* row = m_mask.m_pBits.get() + y * m_mask.m_lRowBytes;
        long count = 0, x = a;
        for (; x < b && x % 8; ++x) count += Bit(x, y);
        for (; x + 8 <= b; x += 8) count += std::popcount(static_cast<unsigned>(row[x / 8]));
        for (; x < b; ++x) count += Bit(x, y);
        return count;
    }
    long Col(long x, long a, long b) const {
        long count = 0;
        for (long y = a; y < b; ++y) count += Bit(x, y);
        return count;
    }
    // Pixels of the first run of a row (column); -1 when a later run follows.
    long SingleRunRow(long y) const {
        return SingleRun(W, [&](long i) { return Bit(i, y); });
    }
    long SingleRunCol(long x) const {
        return SingleRun(H, [&](long i) { return Bit(x, i); });
    }

    const CMask& m_mask;
    const long W, H;

private:
    template <typename F>
    static long SingleRun(long n, F bit) {
        long i = 0;
        while (i < n && !bit(i)) ++i;
        long run = 0;
        while (i < n && bit(i)) ++i, ++run;
        while (i < n && !bit(i)) ++i;
        return i < n ? -1 : run;
    }
};

// The run a row (column) needs to bound the crop: 99 % of the reference
// row's pixels, and never none, or an uncovered row would qualify when the
// reference row is empty.
long NinetyNinePercent(long count) {
    return std::max(99 * count / 100, 1L);
}

tagRECT CropAcrossRows(const MaskCounts& m, long style) {
    const long W = m.W, H = m.H;
    const long x20 = W / 5, y20 = H / 5, x80 = 4 * W / 5, y80 = 4 * H / 5;
    long threshold = style == STITCH_360 ? std::max(W, 1L) : NinetyNinePercent(m.Row(y20, 0, W));
    long top = y20;
    for (long y = 0; y < y20; ++y)
        if (m.SingleRunRow(y) >= threshold) {
            top = y;
            break;
        }
    if (style != STITCH_360) threshold = NinetyNinePercent(m.Row(y80, 0, W));
    long bottom = y80 + 1;
    for (long y = H - 1; y > y80; --y)
        if (m.SingleRunRow(y) >= threshold) {
            bottom = y + 1;
            break;
        }
    if (style == STITCH_360)
        return tagRECT{0, static_cast<int32_t>(top), static_cast<int32_t>(W),
                       static_cast<int32_t>(bottom)};

    const long h = bottom - top;
    long left = x20;
    for (long x = 0; x < x20; ++x)
        if (m.Col(x, top, bottom) >= h) {
            left = x;
            break;
        }
    long right = x80 + 1;
    for (long x = W - 1; x > x80; --x)
        if (m.Col(x, top, bottom) >= h) {
            right = x + 1;
            break;
        }

    auto full = [&](long y) { return m.Row(y, left, right) == right - left; };
    // Grow the top over full rows above it, or pull it down to the first full row.
    const long firstTop = top;
    if (firstTop > 0 && !full(firstTop - 1)) {
        for (long y = firstTop; y < bottom; ++y)
            if (full(y)) {
                top = y;
                break;
            }
    } else {
        long y = firstTop - 1;
        while (y >= 0 && full(y)) --y;
        if (y >= 0) top = y + 1;
    }
    // The same for the bottom.
    const long firstBottom = bottom;
    if (firstBottom < H && !full(firstBottom)) {
        for (long y = firstBottom - 1; y > top; --y)
            if (full(y)) {
                bottom = y + 1;
                break;
            }
    } else {
        long y = firstBottom;
        while (y < H && full(y)) ++y;
        if (y < H) bottom = y;
    }
    return tagRECT{static_cast<int32_t>(left), static_cast<int32_t>(top),
                   static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
}

tagRECT CropAcrossColumns(const MaskCounts& m) {
    const long W = m.W, H = m.H;
    const long x20 = W / 5, y20 = H / 5, x80 = 4 * W / 5, y80 = 4 * H / 5;
    long threshold = NinetyNinePercent(m.Col(x20, 0, H));
    long left = x20;
    for (long x = 0; x < x20; ++x)
        if (m.SingleRunCol(x) >= threshold) {
            left = x;
            break;
        }
    threshold = NinetyNinePercent(m.Col(x80, 0, H));
    long right = x80 + 1;
    for (long x = W - 1; x > x80; --x)
        if (m.SingleRunCol(x) >= threshold) {
            right = x + 1;
            break;
        }
    const long w = right - left;
    long top = y20;
    for (long y = 0; y < y20; ++y)
        if (m.Row(y, left, right) >= w) {
            top = y;
            break;
        }
    long bottom = y80 + 1;
    for (long y = H - 1; y > y80; --y)
        if (m.Row(y, left, right) >= w) {
            bottom = y + 1;
            break;
        }
    auto full = [&](long x) { return m.Col(x, top, bottom) == bottom - top; };
    long x = left - 1;
    while (x >= 0 && full(x)) --x;
    if (x >= 0) left = x + 1;
    x = right;
    while (x < W && full(x)) ++x;
    if (x < W) right = x;
    return tagRECT{static_cast<int32_t>(left), static_cast<int32_t>(top),
                   static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
}

bool Empty(const tagRECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Blocks of rows are checked on the workers, each answering for its own.
bool AllCovered(const MaskCounts& m, const tagRECT& r) {
    const long rows = r.bottom - r.top;
    std::vector<char> blockCovered(
        static_cast<size_t>((rows + tessaro::kRowBlock - 1) / tessaro::kRowBlock), 1);
    tessaro::ParallelForBlocks(r.top, r.bottom, tessaro::kRowBlock, [&](long first, long last) {
        for (long y = first; y < last; ++y)
            if (m.Row(y, r.left, r.right) != r.right - r.left) {
                blockCovered[static_cast<size_t>((first - r.top) / tessaro::kRowBlock)] = 0;
                return;
            }
    });
    return std::all_of(blockCovered.begin(), blockCovered.end(), [](char c) { return c != 0; });
}

// The largest rectangle of covered pixels inside r (the first found of equal
// areas): per row, the covered heights of its columns, and the widest span of
// each height by a stack.
tagRECT LargestCoveredInside(const MaskCounts& m, const tagRECT& r) {
    const long w = r.right - r.left;
    std::vector<long> heights(static_cast<size_t>(w) + 1, 0);  // one sentinel column
    std::vector<long> stack;
    tagRECT best{r.left, r.top, r.left, r.top};
    long bestArea = 0;
    for (long y = r.top; y < r.bottom; ++y) {
        for (long i = 0; i < w; ++i)
            heights[static_cast<size_t>(i)] =
                m.Bit(r.left + i, y) ? heights[static_cast<size_t>(i)] + 1 : 0;
        stack.clear();
        for (long i = 0; i <= w; ++i) {
            while (!stack.empty() &&
                   heights[static_cast<size_t>(stack.back())] >= heights[static_cast<size_t>(i)]) {
                const long height = heights[static_cast<size_t>(stack.back())];
                stack.pop_back();
                const long start = stack.empty() ? 0 : stack.back() + 1;
                if (height * (i - start) > bestArea) {
                    bestArea = height * (i - start);
                    best = tagRECT{static_cast<int32_t>(r.left + start),
                                   static_cast<int32_t>(y + 1 - height),
                                   static_cast<int32_t>(r.left + i), static_cast<int32_t>(y + 1)};
                }
            }
            stack.push_back(i);
        }
    }
    return best;
}

// A full circle keeps its width: the longest run of full rows inside r.
tagRECT FullRowsInside(const MaskCounts& m, const tagRECT& r) {
    tagRECT best{r.left, r.top, r.right, r.top};
    for (long y = r.top; y < r.bottom;) {
        if (m.Row(y, 0, m.W) != m.W) {
            ++y;
            continue;
        }
        const long start = y;
        while (y < r.bottom && m.Row(y, 0, m.W) == m.W) ++y;
        if (y - start > best.bottom - best.top)
            best.top = static_cast<int32_t>(start), best.bottom = static_cast<int32_t>(y);
    }
    return best;
}

// r grown side by side while the row or column it takes in is covered.
tagRECT GrownWhileCovered(const MaskCounts& m, tagRECT r) {
    for (bool grown = true; grown;) {
        grown = false;
        if (r.left > 0 && m.Col(r.left - 1, r.top, r.bottom) == r.bottom - r.top)
            --r.left, grown = true;
        if (r.right < m.W && m.Col(r.right, r.top, r.bottom) == r.bottom - r.top)
            ++r.right, grown = true;
        if (r.top > 0 && m.Row(r.top - 1, r.left, r.right) == r.right - r.left)
            --r.top, grown = true;
        if (r.bottom < m.H && m.Row(r.bottom, r.left, r.right) == r.right - r.left)
            ++r.bottom, grown = true;
    }
    return r;
}

// The rectangle holds no uncovered pixel: the rules above check only the
// edges they move, so a ragged outline can leave empty corners inside. The
// covered rectangle left then grows where the rules stopped a fifth in.
tagRECT Covered(const MaskCounts& m, const tagRECT& r, long style) {
    if (Empty(r) || AllCovered(m, r)) return r;
    if (style == STITCH_360) return FullRowsInside(m, r);
    const tagRECT inside = LargestCoveredInside(m, r);
    return Empty(inside) ? inside : GrownWhileCovered(m, inside);
}

// The lines of the panorama's run (columns of a row, rows of a column) from the
// second photo's start to the last but one's end: outside them lies what only
// the first and the last photo show. Empty when the grid has no such photos.
struct Span {
    long first = 0, last = 0;
};

Span OwnPartsOfTheEndPhotos(const CStitchMatrix& grid, const tagRECT& canvas, bool alongX,
                            long lines) {
    const long n = alongX ? grid.m_lCols : grid.m_lRows;
    const auto element = [&](long k) {
        return alongX ? grid.GetElement(k, 0) : grid.GetElement(0, k);
    };
    if (n < 2 || !element(1) || !element(n - 2)) return {};
    const tagRECT& second = element(1)->m_rcWarp;
    const tagRECT& lastButOne = element(n - 2)->m_rcWarp;
    const long first = alongX ? second.left - canvas.left : second.top - canvas.top;
    const long last = alongX ? lastButOne.right - canvas.left : lastButOne.bottom - canvas.top;
    return Span{std::clamp(first, 0L, lines), std::clamp(last, 0L, lines)};
}

// The tallest band covered over every line from just before the span to just
// after it, so that it shows every photo, widened while its lines stay covered:
// lines [first, last) along the run, each covered over [lo, hi) across it.
struct Band {
    long first, last, lo, hi;
};

template <typename BitAt>  // BitAt(line, i): pixel i across line `line`
Band EveryPhotoBand(long lines, long across, Span span, BitAt bit) {
    const long first = std::max(span.first - 1, 0L), last = std::min(span.last + 1, lines);
    Band band{first, last, 0, 0};
    for (long i = 0; i < across;) {
        const auto coveredAcross = [&](long at) {
            for (long line = first; line < last; ++line)
                if (!bit(line, at)) return false;
            return true;
        };
        if (!coveredAcross(i)) {
            ++i;
            continue;
        }
        const long lo = i;
        while (i < across && coveredAcross(i)) ++i;
        if (i - lo > band.hi - band.lo) band.lo = lo, band.hi = i;
    }
    const auto coveredLine = [&](long line) {
        for (long i = band.lo; i < band.hi; ++i)
            if (!bit(line, i)) return false;
        return true;
    };
    while (band.first > 0 && coveredLine(band.first - 1)) --band.first;
    while (band.last < lines && coveredLine(band.last)) ++band.last;
    return band;
}

}  // namespace

// Rows and columns keep every photo where the crop of the rules above would
// leave the first or the last out (a long row that drifts): the band they all
// share, when it holds at least half the height of that crop.
tagRECT CStitchBlend::CropPictureRect(const CMask* mask) const {
    const long style = m_pOptions->m_matrix.m_lStyle;
    if (!mask || !mask->m_pBits || style < STITCH_HORIZONTAL || style > STITCH_TILE)
        return tagRECT{};
    const MaskCounts m(*mask);
    const bool column = style == STITCH_VERTICAL;
    const tagRECT cut = Covered(m, column ? CropAcrossColumns(m) : CropAcrossRows(m, style), style);
    if (style != STITCH_HORIZONTAL && !column) return cut;
    const Span span =
        OwnPartsOfTheEndPhotos(m_pOptions->m_matrix, m_rcCanvas, !column, column ? m.H : m.W);
    const long cutStart = column ? cut.top : cut.left, cutEnd = column ? cut.bottom : cut.right;
    if (span.last <= span.first || (cutStart < span.first && cutEnd > span.last)) return cut;
    const Band band =
        column ? EveryPhotoBand(m.H, m.W, span, [&](long y, long x) { return m.Bit(x, y); })
               : EveryPhotoBand(m.W, m.H, span, [&](long x, long y) { return m.Bit(x, y); });
    const long cutHeight = column ? cut.right - cut.left : cut.bottom - cut.top;
    if (band.hi <= band.lo || 2 * (band.hi - band.lo) < cutHeight) return cut;
    return column ? tagRECT{static_cast<int32_t>(band.lo), static_cast<int32_t>(band.first),
                            static_cast<int32_t>(band.hi), static_cast<int32_t>(band.last)}
                  : tagRECT{static_cast<int32_t>(band.first), static_cast<int32_t>(band.lo),
                            static_cast<int32_t>(band.last), static_cast<int32_t>(band.hi)};
}
