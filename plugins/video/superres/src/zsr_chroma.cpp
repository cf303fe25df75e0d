// Chroma (and plain luma) enlargement in integers: 2x bilinear with rounding, 4x linear with
// truncation, and the centred 2x of a run's packed chroma.
#include <cstring>

#include "zsr_internal.h"

namespace zsr {
namespace {

// Widens one row of `count` samples `step` bytes apart to 2 x count samples.
inline void Widen2x(const uint8_t* s, uint8_t* d, int count, int step) {
    // Stops one short because each output pair needs a right neighbour: samples 10 and 13 give 10,
    // then (10 + 13 + 1) >> 1 = 12.
    for (int k = 0; k + 1 < count; ++k) {
        const int a = s[k * step], b = s[(k + 1) * step];
        d[2 * k * step] = uint8_t(a);
        d[(2 * k + 1) * step] = uint8_t((a + b + 1) >> 1);
    }
    // The last sample has no right neighbour, so it fills both of its outputs; a row of one sample
    // becomes two equal ones.
    if (count > 0) d[2 * (count - 1) * step] = d[(2 * count - 1) * step] = s[(count - 1) * step];
}

inline void Widen4x(const uint8_t* s, uint8_t* d, int count) {
    // The blends between two samples are rounded down: 10 and 13 give 10, 10 (43 >> 2), 11 (23 >>
    // 1) and 12 (49 >> 2).
    for (int k = 0; k + 1 < count; ++k) {
        const int a = s[k], b = s[k + 1];
        d[4 * k] = uint8_t(a);
        d[4 * k + 1] = uint8_t((3 * a + b) >> 2);
        d[4 * k + 2] = uint8_t((a + b) >> 1);
        d[4 * k + 3] = uint8_t((a + 3 * b) >> 2);
    }
    if (count > 0) std::memset(d + 4 * (count - 1), s[count - 1], 4);
}

}  // namespace

// Odd rows between two widened rows are their rounded means; the caller copies the last row.
void BilinearUp2x(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int count, int rows,
                  int step) {
    // The widened rows must all be in place on the even output rows first, because the second loop
    // reads its neighbours back from dst, not from src.
    for (int r = 0; r < rows; ++r)
        Widen2x(src + ptrdiff_t(r) * srcPitch, dst + ptrdiff_t(2 * r) * dstPitch, count, step);
    for (int r = 0; r + 1 < rows; ++r) {
        const uint8_t* a = dst + ptrdiff_t(2 * r) * dstPitch;
        const uint8_t* b = a + 2 * ptrdiff_t(dstPitch);
        uint8_t* m = dst + ptrdiff_t(2 * r + 1) * dstPitch;
        // Only every step-th byte is written, so the other components of a packed row keep their
        // values.
        for (int k = 0; k < 2 * count; ++k)
            m[k * step] = uint8_t((a[k * step] + b[k * step] + 1) >> 1);
    }
}

void ZSR_BilinearUp_UV_YUY2(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width,
                            int rows) {
    if (width < 2 || rows < 1) return;
    BilinearUp2x(src + 1, srcPitch, dst + 1, dstPitch, width / 2, rows, 4);
    BilinearUp2x(src + 3, srcPitch, dst + 3, dstPitch, width / 2, rows, 4);
    // The last output row has no widened row below it and repeats the one above. The copy takes
    // whole packed rows, luma included, so a caller that also doubles luma must do that before
    // this call.
    std::memcpy(dst + ptrdiff_t(2 * rows - 1) * dstPitch, dst + ptrdiff_t(2 * rows - 2) * dstPitch,
                size_t(width) * 4);
}

void ZSR_CentredUp_UV_YUY2(const uint8_t* frame, int srcPitch, uint8_t* dst, int dstPitch,
                           int width, int frameRows, int top, int bottom) {
    const int n = width / 2;  // macro-pixels of an input row
    if (n < 1 || frameRows < 1) return;
    auto clampRow = [&](int y) { return y < 0 ? 0 : y >= frameRows ? frameRows - 1 : y; };
    auto clampColumn = [&](int k) { return k < 0 ? 0 : k >= n ? n - 1 : k; };
    // Rows count from the top of the whole frame in both pictures, so a band reads the real rows
    // beyond its edges and gets the same chroma as a whole-frame run.
    for (int y = 2 * top; y < 2 * bottom; ++y) {
        // Output row y lies a quarter of an input row before (even) or after (odd) row y / 2:
        // kQuarterTaps from 2 rows before to 1 after it, or mirrored.
        const uint8_t* rows[4];
        // Output row 4 reads input rows 0, 1, 2, 3 and output row 5 reads 4, 3, 2, 1, so in both
        // the largest weight, 126, falls on row 2.
        for (int i = 0; i < 4; ++i)
            rows[i] = frame + ptrdiff_t(clampRow(y / 2 + (y & 1 ? 2 - i : i - 2))) * srcPitch;
        uint8_t* out = dst + ptrdiff_t(y) * dstPitch;
        for (int m = 0; m < 2 * n; ++m) {
            int columns[4];
            for (int j = 0; j < 4; ++j)
                columns[j] = 4 * clampColumn(m / 2 + (m & 1 ? 2 - j : j - 2));
            for (int c = 1; c <= 3; c += 2) {
                int sum = 0;
                for (int i = 0; i < 4; ++i) {
                    int across = 0;
                    for (int j = 0; j < 4; ++j) across += kQuarterTaps[j] * rows[i][columns[j] + c];
                    sum += kQuarterTaps[i] * across;
                }
                // The taps add up to 128 in each direction, so the sum is scaled by 16384 and is
                // rounded once, here, by adding half of that. Negative taps can push the result
                // outside 0 to 255 at a sharp edge, hence the clamp.
                out[4 * m + c] = Clamp255((sum + 8192) >> 14);
            }
        }
    }
}

void ZSR_BilinearUp_UV_YV12(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width,
                            int rows) {
    if (width < 1 || rows < 1) return;
    BilinearUp2x(src, srcPitch, dst, dstPitch, width, rows, 1);
    std::memcpy(dst + ptrdiff_t(2 * rows - 1) * dstPitch, dst + ptrdiff_t(2 * rows - 2) * dstPitch,
                size_t(width) * 2);
}

void ZSR_BilinearUp4X_UV_YV12(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch,
                              int width, int rows) {
    if (width < 1 || rows < 1) return;
    const int outWidth = 4 * width;
    for (int r = 0; r < rows; ++r)
        Widen4x(src + ptrdiff_t(r) * srcPitch, dst + ptrdiff_t(4 * r) * dstPitch, width);
    // Fills the three rows between widened rows with the same truncating weights as Widen4x, so it
    // needs rows 0, 4, 8 and so on finished.
    for (int r = 0; r + 1 < rows; ++r) {
        const uint8_t* a = dst + ptrdiff_t(4 * r) * dstPitch;
        const uint8_t* b = a + 4 * ptrdiff_t(dstPitch);
        uint8_t* m1 = dst + ptrdiff_t(4 * r + 1) * dstPitch;
        uint8_t* m2 = m1 + dstPitch;
        uint8_t* m3 = m2 + dstPitch;
        for (int k = 0; k < outWidth; ++k) {
            m1[k] = uint8_t((3 * a[k] + b[k]) >> 2);
            m2[k] = uint8_t((a[k] + b[k]) >> 1);
            m3[k] = uint8_t((a[k] + 3 * b[k]) >> 2);
        }
    }
    // Nothing lies below the last widened row, so its three followers repeat it; with two input
    // rows, output rows 5 to 7 copy row 4.
    const uint8_t* last = dst + ptrdiff_t(4 * rows - 4) * dstPitch;
    for (int i = 1; i <= 3; ++i)
        std::memcpy(dst + ptrdiff_t(4 * rows - 4 + i) * dstPitch, last, size_t(outWidth));
}

}  // namespace zsr
