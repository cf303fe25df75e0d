// Integer Gaussian and Laplacian pyramids of the straightened seam band:
// 2-to-1 reduction with the taps 8, 5, 1 and 1-to-2 expansion with 8, 5, 1
// on the samples and 8, 8, 2 between them; every 2-D pass divides by 400.
#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>

#include "Host.h"
#include "ParallelFor.h"
#include "SmoothRender.h"
#include "StitchOptions.h"

namespace {

// One pass weighs 20 in total: 8 + 2 * (5 + 1) for reductions and even expanded samples, 2 * (8 +
// 2) for odd ones. The horizontal pass leaves its sums undivided, so the vertical pass divides by
// 20 * 20 and a fraction is lost just once.
constexpr long kFilterSum2D = 400;

// Taps read from the render's filter fields.
struct FieldTaps {
    const long* taps;
    long operator[](int i) const { return taps[i]; }
};
// The taps the blend always sets, as constants: the passes then multiply by shifts and adds,
// which vectorise.
template <long... V>
struct FixedTaps {
    // Expansion taps are interleaved: indices 0, 2 and 4 (8, 5, 1) weigh the even outputs, 1 and 3
    // (8, 2) the odd ones.
    static constexpr long kTaps[] = {V...};
    constexpr long operator[](int i) const { return kTaps[i]; }
};
using BlendReduceTaps = FixedTaps<8, 5, 1>;
using BlendExpandTaps = FixedTaps<8, 8, 5, 2, 1>;

// The vertical passes' sums: 16-bit levels through the blend's taps (sum 20, twice) stay within
// 32 bits, so four sums share a register; other levels and taps keep 64-bit sums.
template <typename T, typename Taps>
using PassSum =
    std::conditional_t<sizeof(T) <= 2 && !std::is_same_v<Taps, FieldTaps>, int32_t, int64_t>;

// Index k of n samples mirrored into range: below 0 without repeating
// sample 0, past the end about the last sample.
inline long MirrorLow(long k) {
    return k < 0 ? -k : k;
}
inline long MirrorHigh(long k, long last) {
    // With last = 4, index 5 gives 4 - 1 = 3 and 6 gives 2. A single sample has last = 0 and is
    // answered separately, since a remainder by 0 is undefined.
    return k > last ? (last ? last - k % last : 0) : k;
}
inline long Mirror(long k, long n) {
    return MirrorHigh(MirrorLow(k), n - 1);
}

// One row reduced horizontally, scaled by 20.
template <typename T, typename Taps>
void Reduce1D(const T* s, long n, Taps f, int32_t* out) {
    // Only 2 * half samples take part: with n = 9, half is 4 and m is 7, so sample 8 is not read.
    // The right-hand mirror is therefore about m, not n - 1, and index 8 reads sample 6.
    const long half = n / 2, m = 2 * half - 1;
    auto right = [m](long r) { return r > m ? m - r % m : r; };
    auto mirrored = [&](long i) {
        const long c = 2 * i;
        // The sum stays 20 times too large and must fit 32 bits, which holds for samples up to
        // about 107 million in size with taps that add up to 20.
        out[i] = static_cast<int32_t>(f[0] * s[c] + f[1] * (s[MirrorLow(c - 1)] + s[right(c + 1)]) +
                                      f[2] * (s[MirrorLow(c - 2)] + s[right(c + 2)]));
    };
    // Outputs whose five taps lie inside [0, m] need no mirroring.
    const long firstInner = std::min(1L, half), lastInner = (m - 2) / 2;
    for (long i = 0; i < firstInner; ++i) mirrored(i);
    const int32_t f0 = static_cast<int32_t>(f[0]), f1 = static_cast<int32_t>(f[1]),
                  f2 = static_cast<int32_t>(f[2]);
    for (long i = firstInner; i <= lastInner; ++i) {
        const T* p = s + 2 * i;
        out[i] = f0 * p[0] + f1 * (p[-1] + p[1]) + f2 * (p[-2] + p[2]);
    }
    for (long i = std::max(lastInner + 1, firstInner); i < half; ++i) mirrored(i);
}

// One row doubled, scaled by 20.
template <typename T, typename Taps>
void Expand1DRow(const T* x, long n, Taps e, int32_t* out) {
    auto at = [x, n](long k) -> int32_t { return x[Mirror(k, n)]; };
    auto mirrored = [&](long j) {
        // Output 2j sits on sample j and takes five taps; output 2j + 1 lies between j and j + 1
        // and takes four. Both weigh 20, so a row of 10s gives 200 throughout.
        out[2 * j] = static_cast<int32_t>(e[0] * at(j) + e[2] * (at(j - 1) + at(j + 1)) +
                                          e[4] * (at(j - 2) + at(j + 2)));
        out[2 * j + 1] =
            static_cast<int32_t>(e[1] * (at(j) + at(j + 1)) + e[3] * (at(j - 1) + at(j + 2)));
    };
    // Samples whose neighbours j - 2 .. j + 2 all exist need no mirroring.
    const long firstInner = std::min(2L, n), lastInner = n - 3;
    for (long j = 0; j < firstInner; ++j) mirrored(j);
    const int32_t e0 = static_cast<int32_t>(e[0]), e1 = static_cast<int32_t>(e[1]),
                  e2 = static_cast<int32_t>(e[2]), e3 = static_cast<int32_t>(e[3]),
                  e4 = static_cast<int32_t>(e[4]);
    for (long j = firstInner; j <= lastInner; ++j) {
        const T* p = x + j;
        out[2 * j] = e0 * p[0] + e2 * (p[-1] + p[1]) + e4 * (p[-2] + p[2]);
        out[2 * j + 1] = e1 * (p[0] + p[1]) + e3 * (p[-1] + p[2]);
    }
    // In short rows the two edge ranges overlap: for n = 3, lastInner + 1 is 1 but samples 0 and 1
    // are already done, so the max starts at 2.
    for (long j = std::max(lastInner + 1, firstInner); j < n; ++j) mirrored(j);
}

// Halves both sides of a level, rounding down, into a tightly packed dst. The vertical pass
// combines five filtered rows per output row, so it may start only when the horizontal pass has
// finished. Null levels give StitchErrFailed, a failed allocation StitchErrArgument.
template <typename T, typename Taps>
long Reduce2DWith(const T* src, long width, long height, T* dst, Taps f) {
    if (!src || !dst) return StitchErrFailed;
    const long outW = width / 2, outH = height / 2;
    // Every source row is filtered horizontally once.
    std::unique_ptr<int32_t[]> rows(new (std::nothrow) int32_t[static_cast<size_t>(outW) * height]);
    if (!rows) return StitchErrArgument;
    tessaro::ParallelForBlocks(0, height, tessaro::kRowBlock, [&](long first, long last) {
        for (long r = first; r < last; ++r)
            Reduce1D(src + int64_t{r} * width, width, f, rows.get() + int64_t{r} * outW);
    });
    // The highest row asked for is 2 * outH, at most one past the end. For height 8 that is row 8,
    // which mirrors about row 7 to 6; for height 9 row 8 exists and is read, unlike an odd last
    // column.
    auto row = [&](long r) {
        if (r < 0) r = -r;
        if (r >= height) r = height - 2;
        return rows.get() + int64_t{r} * outW;
    };
    tessaro::ParallelForBlocks(0, outH, tessaro::kRowBlock, [&](long first, long last) {
        for (long y = first; y < last; ++y) {
            const int32_t *r0 = row(2 * y - 2), *r1 = row(2 * y - 1), *r2 = row(2 * y),
                          *r3 = row(2 * y + 1), *r4 = row(2 * y + 2);
            T* out = dst + int64_t{y} * outW;
            using Sum = PassSum<T, Taps>;
            const Sum f0 = static_cast<Sum>(f[0]), f1 = static_cast<Sum>(f[1]),
                      f2 = static_cast<Sum>(f[2]);
            for (long x = 0; x < outW; ++x)
                out[x] = static_cast<T>(
                    (f0 * r2[x] + f1 * (Sum{r1[x]} + r3[x]) + f2 * (Sum{r0[x]} + r4[x])) /
                    Sum{kFilterSum2D});
        }
    });
    return StitchOk;
}

// Adds the expansion of the coarser level src to (or subtracts it from) the
// width x height level dst; an odd last column or row of dst is left as it is.
template <typename T, typename Taps>
long Expand2DWith(const T* src, long width, long height, T* dst, bool add, Taps e) {
    if (!src || !dst) return StitchErrFailed;
    const long coarseW = width / 2, coarseH = height / 2, outW = 2 * coarseW, K = coarseH - 1;
    std::unique_ptr<int32_t[]> rows(new (std::nothrow)
                                        int32_t[static_cast<size_t>(outW) * coarseH]);
    if (!rows) return StitchErrArgument;
    tessaro::ParallelForBlocks(0, coarseH, tessaro::kRowBlock, [&](long first, long last) {
        for (long k = first; k < last; ++k)
            Expand1DRow(src + int64_t{k} * coarseW, coarseW, e, rows.get() + int64_t{k} * outW);
    });
    auto row = [&](long k) { return rows.get() + int64_t{Mirror(k, K + 1)} * outW; };
    // Coarse row k writes fine rows 2k and 2k + 1 only.
    tessaro::ParallelForBlocks(0, K + 1, tessaro::kRowBlock, [&](long first, long last) {
        for (long k = first; k < last; ++k) {
            const int32_t *c0 = row(k - 2), *c1 = row(k - 1), *c2 = row(k), *c3 = row(k + 1),
                          *c4 = row(k + 2);
            // The stride is width, not outW: with width 9, outW is 8 and column 8 is skipped in
            // both rows.
            T* even = dst + int64_t{2 * k} * width;
            T* odd = even + width;
            using Sum = PassSum<T, Taps>;
            const Sum e0 = static_cast<Sum>(e[0]), e1 = static_cast<Sum>(e[1]),
                      e2 = static_cast<Sum>(e[2]), e3 = static_cast<Sum>(e[3]),
                      e4 = static_cast<Sum>(e[4]);
            for (long x = 0; x < outW; ++x) {
                // The same truncated value is subtracted when differences are built and added when
                // they are summed, so rounding cancels as long as the coarse level is the same:
                // 100 less 97 stores 3, and 3 + 97 is 100 again.
                const int32_t v0 = static_cast<int32_t>(
                    (e0 * c2[x] + e2 * (Sum{c1[x]} + c3[x]) + e4 * (Sum{c0[x]} + c4[x])) /
                    Sum{kFilterSum2D});
                const int32_t v1 = static_cast<int32_t>(
                    (e1 * (Sum{c2[x]} + c3[x]) + e3 * (Sum{c1[x]} + c4[x])) / Sum{kFilterSum2D});
                even[x] = static_cast<T>(add ? even[x] + v0 : even[x] - v0);
                odd[x] = static_cast<T>(add ? odd[x] + v1 : odd[x] - v1);
            }
        }
    });
    return StitchOk;
}

template <typename T>
long Reduce2D(const T* src, long width, long height, T* dst, const long* f) {
    if (std::equal(f, f + 3, BlendReduceTaps::kTaps))
        return Reduce2DWith(src, width, height, dst, BlendReduceTaps{});
    return Reduce2DWith(src, width, height, dst, FieldTaps{f});
}

template <typename T>
long Expand2D(const T* src, long width, long height, T* dst, bool add, const long* e) {
    if (std::equal(e, e + 5, BlendExpandTaps::kTaps))
        return Expand2DWith(src, width, height, dst, add, BlendExpandTaps{});
    return Expand2DWith(src, width, height, dst, add, FieldTaps{e});
}

// Halving by shifts matches the rounding of Reduce2DWith: a width of 101 gives 101, 50, 25. Levels
// start zeroed. On failure the levels already allocated stay, and releasing them is left to the
// caller.
template <typename T>
long AllocPyramid(std::unique_ptr<T[]>* levels, long width, long height, long count) {
    for (long l = 0; l < count; ++l) {
        levels[l].reset(new (std::nothrow) T[static_cast<size_t>(width >> l) * (height >> l)]());
        if (!levels[l]) return StitchErrArgument;
    }
    return StitchOk;
}

}  // namespace

bool CSmoothRender::PyramidLimitsMet(long bandWidth, long pathRows) {
    // Levels 0 and 1 are reduced (3 x 3 at least); level 2 is expanded (2 wide, 3 high).
    return bandWidth >= 9 && pathRows >= 12;
}

// All three sets are tried even after a failure, and whatever was allocated is kept until
// ReleaseMemoryForPyramid or a later reset.
long CSmoothRender::AllocMemoryForPyramid() {
    const long rcA = AllocPyramid(m_ppsPyramidA, m_lBandWidth, m_lPathRows, m_lLevels);
    const long rcB = AllocPyramid(m_ppsPyramidB, m_lBandWidth, m_lPathRows, m_lLevels);
    const long rcW = AllocPyramid(m_pplPyramidW, m_lBandWidth, m_lPathRows, m_lLevels);
    return rcA || rcB || rcW ? StitchErrArgument : StitchOk;
}

void CSmoothRender::ReleaseMemoryForPyramid() {
    for (long l = 0; l < kLevels; ++l) {
        m_ppsPyramidA[l].reset();
        m_ppsPyramidB[l].reset();
        m_pplPyramidW[l].reset();
    }
}

// Level 0 of A and B must be filled before. The levels are built upwards, since each is reduced
// from the one just made. A failure frees all three pyramids, the weights included.
long CSmoothRender::StartupGaussianPyramid() {
    for (long l = 1; l < m_lLevels; ++l) {
        for (auto* pyramid : {m_ppsPyramidA, m_ppsPyramidB})
            if (Reduce2D(pyramid[l - 1].get(), LevelWidth(l - 1), LevelHeight(l - 1),
                         pyramid[l].get(), m_alReduceFilter) != StitchOk) {
                ReleaseMemoryForPyramid();
                return StitchErrArgument;
            }
    }
    return StitchOk;
}

// The weights are only smoothed, with no Laplacian step. ReconstructLaplacePyramid sums in these
// same arrays, so by then they must hold the levels to be summed instead.
long CSmoothRender::StartupWeightedGaussianPyramid() {
    for (long l = 1; l < m_lLevels; ++l)
        if (Reduce2D(m_pplPyramidW[l - 1].get(), LevelWidth(l - 1), LevelHeight(l - 1),
                     m_pplPyramidW[l].get(), m_alReduceFilter) != StitchOk) {
            ReleaseMemoryForPyramid();
            return StitchErrArgument;
        }
    return StitchOk;
}

// Turns the Gaussian levels in place into differences from their expanded coarser level; the
// coarsest stays as it is. Upward order matters: level l must still be Gaussian when it is
// expanded into l - 1, and is changed one turn later. Cancelling leaves the pyramids allocated,
// whereas a failed expansion frees them.
long CSmoothRender::StartupLaplacePyramid(long progressStart, long progressEnd) {
    if (Host::ShowProgress(progressStart)) return StitchCancelled;
    const float step = static_cast<float>(progressEnd - progressStart) / (m_lLevels - 1);
    float position = static_cast<float>(progressStart);
    for (long l = 1; l < m_lLevels; ++l) {
        for (auto* pyramid : {m_ppsPyramidA, m_ppsPyramidB})
            if (Expand2D(pyramid[l].get(), LevelWidth(l - 1), LevelHeight(l - 1),
                         pyramid[l - 1].get(), false, m_alExpandFilter) != StitchOk) {
                ReleaseMemoryForPyramid();
                return StitchErrArgument;
            }
        position += step;
        if (Host::ShowProgress(static_cast<long>(position))) return StitchCancelled;
    }
    return Host::ShowProgress(progressEnd) ? StitchCancelled : StitchOk;
}

// Sums the levels in m_pplPyramidW from the coarsest down: level l must be complete before it is
// expanded into l - 1. The finished band ends up in level 0.
long CSmoothRender::ReconstructLaplacePyramid(long progressStart, long progressEnd) {
    if (Host::ShowProgress(progressStart)) return StitchCancelled;
    const float step = static_cast<float>(progressEnd - progressStart) / (m_lLevels - 1);
    float position = static_cast<float>(progressStart);
    for (long l = m_lLevels - 1; l >= 1; --l) {
        if (Expand2D(m_pplPyramidW[l].get(), LevelWidth(l - 1), LevelHeight(l - 1),
                     m_pplPyramidW[l - 1].get(), true, m_alExpandFilter) != StitchOk) {
            ReleaseMemoryForPyramid();
            return StitchErrArgument;
        }
        position += step;
        if (Host::ShowProgress(static_cast<long>(position))) return StitchCancelled;
    }
    // The accumulated float may truncate to just under the end, so the end value is reported by
    // itself.
    return Host::ShowProgress(progressEnd) ? StitchCancelled : StitchOk;
}
