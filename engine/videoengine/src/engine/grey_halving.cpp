/*
 * Halves two rows of blue, green, red bytes into one row of grey and counts its dark pixels, with
 * SSSE3 shuffles where the processor has them. Each pass splits 16 input pixels per row into
 * colours, averages 2 x 2 blocks, then weights the means to grey. The return value is how many
 * output pixels are done; GreyZoomRow finishes the rest, so both paths must round alike.
 */
#include "engine/grey_halving.h"

#if defined(__x86_64__)
#include <tmmintrin.h>

namespace {

// 16 pixels of blue, green, red bytes to a register a colour.
struct Planes {
    __m128i blue, green, red;
};

// The bytes of three registers that the masks pick, one a lane (-1: none).
__attribute__((target("ssse3"))) __m128i Pick(const __m128i (&in)[3], __m128i fromA, __m128i fromB,
                                              __m128i fromC) {
    return _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(in[0], fromA), _mm_shuffle_epi8(in[1], fromB)),
        _mm_shuffle_epi8(in[2], fromC));
}

__attribute__((target("ssse3"))) Planes Deinterleave(const uint8_t* p) {
    // Exactly 48 bytes are read, 16 whole pixels, so nothing past them need exist.
    const __m128i in[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
    constexpr char n = -1;
    // A pixel's blue is byte 3i: pixel 6 has byte 18, which is byte 2 of the second register.
    // Lanes masked with -1 become zero, so the OR merges the three parts.
    return {Pick(in, _mm_setr_epi8(0, 3, 6, 9, 12, 15, n, n, n, n, n, n, n, n, n, n),
                 _mm_setr_epi8(n, n, n, n, n, n, 2, 5, 8, 11, 14, n, n, n, n, n),
                 _mm_setr_epi8(n, n, n, n, n, n, n, n, n, n, n, 1, 4, 7, 10, 13)),
            Pick(in, _mm_setr_epi8(1, 4, 7, 10, 13, n, n, n, n, n, n, n, n, n, n, n),
                 _mm_setr_epi8(n, n, n, n, n, 0, 3, 6, 9, 12, 15, n, n, n, n, n),
                 _mm_setr_epi8(n, n, n, n, n, n, n, n, n, n, n, 2, 5, 8, 11, 14)),
            Pick(in, _mm_setr_epi8(2, 5, 8, 11, 14, n, n, n, n, n, n, n, n, n, n, n),
                 _mm_setr_epi8(n, n, n, n, n, 1, 4, 7, 10, 13, n, n, n, n, n, n),
                 _mm_setr_epi8(n, n, n, n, n, n, n, n, n, n, 0, 3, 6, 9, 12, 15))};
}

// (2 + the 2 x 2 block sums) >> 2 of one colour: eight 16-bit means.
__attribute__((target("ssse3"))) __m128i Means(__m128i top, __m128i bottom) {
    const __m128i ones = _mm_set1_epi8(1);
    // The unsigned bytes must come first in maddubs. The largest sum, 4 x 255 + 2 = 1022, fits a
    // 16-bit lane.
    const __m128i sums =
        _mm_add_epi16(_mm_maddubs_epi16(top, ones), _mm_maddubs_epi16(bottom, ones));
    return _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(2)), 2);
}

// CM_Grey of four pixels from their (red, green) and (blue, 512) pairs.
__m128i Weighted(__m128i redGreen, __m128i blueRound) {
    // The weights add up to 1024 and 512 rounds the shift by 10, so white gives (255 x 1024 + 512)
    // >> 10 = 255.
    const __m128i sum = _mm_add_epi32(
        _mm_madd_epi16(redGreen, _mm_setr_epi16(306, 601, 306, 601, 306, 601, 306, 601)),
        _mm_madd_epi16(blueRound, _mm_setr_epi16(117, 1, 117, 1, 117, 1, 117, 1)));
    return _mm_srli_epi32(sum, 10);
}

__attribute__((target("ssse3"))) long Halve(const uint8_t* top, const uint8_t* bottom, long width,
                                            uint8_t* grey, uint64_t& dark) {
    const long n = width & ~7L;
    const __m128i round = _mm_set1_epi16(512);
    const __m128i notDark = _mm_set1_epi16(~7);
    const __m128i zero = _mm_setzero_si128();
    __m128i darkSums = zero;  // two 64-bit counts
    for (long x = 0; x < n; x += 8, top += 48, bottom += 48) {
        const Planes t = Deinterleave(top), b = Deinterleave(bottom);
        const __m128i blue = Means(t.blue, b.blue), green = Means(t.green, b.green),
                      red = Means(t.red, b.red);
        const __m128i low =
            Weighted(_mm_unpacklo_epi16(red, green), _mm_unpacklo_epi16(blue, round));
        const __m128i high =
            Weighted(_mm_unpackhi_epi16(red, green), _mm_unpackhi_epi16(blue, round));
        // Values are at most 255, so neither pack saturates.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(low, high), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(grey + x), bytes);
        // Clearing the low three bits of the OR leaves zero only if all three means are 7 or less:
        // 7, 7, 8 gives 15, then 8, not dark.
        const __m128i light = _mm_and_si128(_mm_or_si128(_mm_or_si128(blue, green), red), notDark);
        const __m128i darkLanes = _mm_and_si128(_mm_cmpeq_epi16(light, zero), _mm_set1_epi16(1));
        // The sum of absolute differences against zero adds up the ones in each 64-bit half.
        darkSums = _mm_add_epi64(darkSums, _mm_sad_epu8(darkLanes, zero));
    }
    dark += uint64_t(_mm_cvtsi128_si64(darkSums)) +
            uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(darkSums, darkSums)));
    return n;
}

}  // namespace

long GreyHalving(const uint8_t* top, const uint8_t* bottom, long width, uint8_t* grey,
                 uint64_t& dark) {
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    // Tested once per process; Halve must not run without SSSE3.
    return shuffles ? Halve(top, bottom, width, grey, dark) : 0;
}

#else

long GreyHalving(const uint8_t*, const uint8_t*, long, uint8_t*, uint64_t&) {
    return 0;
}

#endif
