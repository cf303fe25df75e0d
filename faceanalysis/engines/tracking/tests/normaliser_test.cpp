/*
 * Checks the integer square roots behind the variance normaliser and the factor made from them,
 * 2^28 divided by the root of the variance. A 256-entry table serves variances below 2^31, and a
 * digit-by-digit root takes over from there.
 */
#include "tracking/normaliser.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Normaliser, SquareRootTable) {
  for (int i = 0; i < 256; ++i) EXPECT_EQ(zfSquareRootTable[i], int(std::floor(16 * std::sqrt(double(i))))) << i;
}

// The root of the largest value is 2^32 - 1, and the square of its successor is 2^64, which is why
// the check is done in 128 bits.
TEST(Normaliser, DigitByDigitRootIsTheFloorOfTheRoot) {
  const uint64_t values[] = {0,
                             1,
                             2,
                             3,
                             4,
                             99,
                             100,
                             1u << 31,
                             (1ull << 31) + 1,
                             4294967295ull,
                             4294967296ull,
                             (1ull << 62) - 1,
                             1ull << 62,
                             18446744073709551615ull};
  for (uint64_t v : values) {
    const unsigned __int128 r = zf::DigitSquareRoot(v);
    EXPECT_TRUE(r * r <= v && (r + 1) * (r + 1) > v) << v;
  }
}

TEST(Normaliser, RangesOfTheVariance) {
  constexpr int32_t kOne = 1 << 28;
  struct Case {
    const char* what;
    int64_t v;
    int32_t expected;
  };
  // Shifting V by an even number of bits scales the root by a power of two: 1024 >> 4 = 64, T[64]
  // = 128, and 128 >> 2 = 32, the exact root. Zero and negative variances give 0 instead of a
  // division. The table is coarser near 2^31, giving 256 x 180 = 46080 where the exact root is
  // 46340.
  const Case cases[] = {
      {"flat window", 0, 0},
      {"negative from rounding", -5, 0},
      {"below 256: T[V] >> 4", 255, kOne / (255 >> 4)},
      {"256: T[V >> 2] >> 3", 256, kOne / (128 >> 3)},
      {"1024: T[V >> 4] >> 2", 1024, kOne / (128 >> 2)},
      {"4096: T[V >> 6] >> 1", 4096, kOne / (128 >> 1)},
      {"exactly 2^14: the direct branch T[64]", 1 << 14, kOne / 128},
      {"just below 2^16", (1 << 16) - 1, kOne / 255},
      {"2^16: 2 x T[V >> 10]", 1 << 16, kOne / (2 * 128)},
      {"2^30: 256 x T[V >> 24]", int64_t{1} << 30, kOne / (256 * 128)},
      {"just below 2^31", (int64_t{1} << 31) - 1, kOne / (256 * 180)},
      {"exactly 2^31: the digit-by-digit root", int64_t{1} << 31, kOne / 46340},
      {"far above", int64_t{1} << 50, kOne / (1 << 25)},
  };
  for (const auto& c : cases) EXPECT_EQ(zf::NormaliserFromVariance(c.v), c.expected) << c.what;
}

}  // namespace
