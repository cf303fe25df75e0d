// The automatic crop: a tidy rectangle of covered canvas pixels found from the
// canvas mask alone, edges across the panorama's run first.
#include <algorithm>
#include <bit>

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

}  // namespace

tagRECT CStitchBlend::CropPictureRect(const CMask* mask) const {
    const long style = m_pOptions->m_matrix.m_lStyle;
    if (!mask || !mask->m_pBits || style < STITCH_HORIZONTAL || style > STITCH_TILE)
        return tagRECT{};
    const MaskCounts counts(*mask);
    return style == STITCH_VERTICAL ? CropAcrossColumns(counts) : CropAcrossRows(counts, style);
}
