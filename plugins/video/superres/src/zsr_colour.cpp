#include "superres/zsr_colour.h"

#include <vector>

#include "zsr_internal.h"

namespace zsr {
namespace {

constexpr int kChannels = 3;
// Source rows an output row pair reads: two before to two after their source row.
constexpr int kWindowRows = 5;
constexpr int kFractionBits = 14;  // kQuarterTaps down and across: 128 x 128

// Output position p (row or column) lies a quarter of a source pixel before (even p) or after
// (odd p) source pixel p / 2: kQuarterTaps from two before to one after it, or mirrored.
inline int TapSource(int p, int tap, int count) {
    const int s = p / 2 + (p & 1 ? 2 - tap : tap - 2);
    return s < 0 ? 0 : s >= count ? count - 1 : s;
}

}  // namespace

void ColourEnlargedLuma(const uint8_t* bgr, ptrdiff_t bgrPitch, int width, int height,
                        const uint8_t* enlarged, ptrdiff_t enlargedPitch, uint8_t* out,
                        ptrdiff_t outPitch) {
    if (width < 1 || height < 1) return;
    const size_t rowValues = size_t(width) * kChannels;
    // The channel differences of the source rows in reach, each row at (row % kWindowRows);
    // they are interpolated down the rows, then across.
    std::vector<int16_t> window(rowValues * kWindowRows);
    std::vector<int32_t> down(rowValues);
    int rowsDone = 0;
    for (int oy = 0; oy < 2 * height; ++oy) {
        for (; rowsDone < height && rowsDone <= oy / 2 + 2; ++rowsDone) {
            const uint8_t* s = bgr + ptrdiff_t(rowsDone) * bgrPitch;
            int16_t* d = &window[rowValues * size_t(rowsDone % kWindowRows)];
            for (int x = 0; x < width; ++x, s += kChannels, d += kChannels) {
                const int luma = FrameLuma(s[0], s[1], s[2]);
                for (int c = 0; c < kChannels; ++c) d[c] = int16_t(s[c] - luma);
            }
        }
        const int16_t* rows[4];
        for (int i = 0; i < 4; ++i)
            rows[i] = &window[rowValues * size_t(TapSource(oy, i, height) % kWindowRows)];
        for (size_t v = 0; v < rowValues; ++v)
            down[v] = kQuarterTaps[0] * rows[0][v] + kQuarterTaps[1] * rows[1][v] +
                      kQuarterTaps[2] * rows[2][v] + kQuarterTaps[3] * rows[3][v];

        const uint8_t* luma = enlarged + ptrdiff_t(oy) * enlargedPitch;
        uint8_t* o = out + ptrdiff_t(oy) * outPitch;
        for (int ox = 0; ox < 2 * width; ++ox, o += kChannels) {
            size_t columns[4];
            for (int j = 0; j < 4; ++j) columns[j] = size_t(TapSource(ox, j, width)) * kChannels;
            const int32_t base = (int32_t(luma[2 * ox]) << kFractionBits) +
                                 (int32_t(1) << (kFractionBits - 1));
            for (int c = 0; c < kChannels; ++c) {
                int32_t sum = base;
                for (int j = 0; j < 4; ++j) sum += kQuarterTaps[j] * down[columns[j] + size_t(c)];
                o[c] = Clamp255(sum >> kFractionBits);
            }
        }
    }
}

}  // namespace zsr
