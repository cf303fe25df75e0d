#include "superres/zsr_colour.h"

#include <vector>

#include "zsr_internal.h"

namespace zsr {
namespace {

constexpr int kChannels = 3;
// Source rows an output row pair reads: two before to two after their source row.
constexpr int kWindowRows = 5;
constexpr int kFractionBits = 14;  // kQuarterTaps down and across: 128 x 128

// Output row p lies a quarter of a source row before (even p) or after (odd p) source row
// p / 2: kQuarterTaps from two before to one after it, or mirrored; columns alike.
inline int TapSource(int p, int tap, int count) {
    const int s = p / 2 + (p & 1 ? 2 - tap : tap - 2);
    return s < 0 ? 0 : s >= count ? count - 1 : s;
}

}  // namespace

void ColourEnlargedLuma(const uint8_t* bgr, ptrdiff_t bgrPitch, int width, int height,
                        const uint8_t* enlarged, ptrdiff_t enlargedPitch, uint8_t* out,
                        ptrdiff_t outPitch) {
    if (width < 1 || height < 1) return;
    const size_t outValues = size_t(width) * 2 * kChannels;
    // One source row's channel differences with two pixels of its edges repeated each side.
    std::vector<int16_t> padded(size_t(width + 4) * kChannels);
    // The source rows in reach widened across, each row at (row % kWindowRows); the output
    // rows are interpolated down from them.
    std::vector<int32_t> window(outValues * kWindowRows);
    int rowsDone = 0;
    for (int oy = 0; oy < 2 * height; ++oy) {
        for (; rowsDone < height && rowsDone <= oy / 2 + 2; ++rowsDone) {
            const uint8_t* s = bgr + ptrdiff_t(rowsDone) * bgrPitch;
            int16_t* d = &padded[2 * kChannels];
            for (int x = 0; x < width; ++x, s += kChannels, d += kChannels) {
                const int luma = FrameLuma(s[0], s[1], s[2]);
                for (int c = 0; c < kChannels; ++c) d[c] = int16_t(s[c] - luma);
            }
            for (int c = 0; c < kChannels; ++c) {
                padded[size_t(c)] = padded[size_t(kChannels + c)] =
                    padded[size_t(2 * kChannels + c)];
                const size_t last = size_t(width + 1) * kChannels + size_t(c);
                padded[last + kChannels] = padded[last + 2 * kChannels] = padded[last];
            }
            int32_t* w = &window[outValues * size_t(rowsDone % kWindowRows)];
            for (int x = 0; x < width; ++x) {
                const int16_t* p = &padded[size_t(x) * kChannels];  // source pixel x - 2
                for (int c = 0; c < kChannels; ++c) {
                    const int far0 = p[c], near0 = p[kChannels + c], at = p[2 * kChannels + c],
                              near1 = p[3 * kChannels + c], far1 = p[4 * kChannels + c];
                    w[size_t(2 * x) * kChannels + size_t(c)] =
                        kQuarterTaps[0] * far0 + kQuarterTaps[1] * near0 + kQuarterTaps[2] * at +
                        kQuarterTaps[3] * near1;
                    w[size_t(2 * x + 1) * kChannels + size_t(c)] =
                        kQuarterTaps[0] * far1 + kQuarterTaps[1] * near1 + kQuarterTaps[2] * at +
                        kQuarterTaps[3] * near0;
                }
            }
        }
        const int32_t* rows[4];
        for (int i = 0; i < 4; ++i)
            rows[i] = &window[outValues * size_t(TapSource(oy, i, height) % kWindowRows)];
        const uint8_t* luma = enlarged + ptrdiff_t(oy) * enlargedPitch;
        uint8_t* o = out + ptrdiff_t(oy) * outPitch;
        for (size_t ox = 0, v = 0; v < outValues; ++ox) {
            const int32_t base =
                (int32_t(luma[2 * ox]) << kFractionBits) + (int32_t(1) << (kFractionBits - 1));
            for (int c = 0; c < kChannels; ++c, ++v)
                o[v] =
                    Clamp255((base + kQuarterTaps[0] * rows[0][v] + kQuarterTaps[1] * rows[1][v] +
                              kQuarterTaps[2] * rows[2][v] + kQuarterTaps[3] * rows[3][v]) >>
                             kFractionBits);
        }
    }
}

}  // namespace zsr
