// Q14, the fixed-point format of the tracking arithmetic: a 32-bit signed integer holding
// a real value times 2^14. Constants appear as integers (1536 = 3/32, 5120 = 10/32).
#pragma once

#include <array>
#include <cstdint>

namespace murella {

inline constexpr int kQ14Shift = 14;
inline constexpr int32_t kQ14One = 1 << kQ14Shift;
inline constexpr int32_t kQ14LowMask = kQ14One - 1;

constexpr std::array<int32_t, 256> icmMakePixelTable() {
    std::array<int32_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = i * kQ14One;
    return table;
}

// Entry i is the 8-bit pixel value i in Q14.
inline constexpr std::array<int32_t, 256> icm8x32fpTab = icmMakePixelTable();

// floor(a x b / 2^14), from the high parts (arithmetic shift by 14) and the low parts
// (the 14 low bits) so that no partial product leaves 32 bits for the kernel's magnitudes
// (pixels in Q14 against weights up to 1, derivatives against pixel differences).
inline int32_t icmMulQ14(int32_t a, int32_t b) {
    const int32_t ah = a >> kQ14Shift, al = a & kQ14LowMask;
    const int32_t bh = b >> kQ14Shift, bl = b & kQ14LowMask;
    return ah * bh * kQ14One + al * bh + ah * bl + ((al * bl) >> kQ14Shift);
}

}  // namespace murella
