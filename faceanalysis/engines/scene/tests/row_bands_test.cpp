// The row bands of the per-pixel passes: every row exactly once, each band with its own index.
#include "row_bands.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Runs the band splitter over row counts from 1 to 4001 and records which rows and band numbers
// the callback receives.
TEST(RowBandsTest, BandsTileTheRowsOnce) {
  for (int32_t rows : {1, 63, 64, 130, 1000, 4001}) {
    SCOPED_TRACE(rows);
    std::mutex guard;
    std::vector<int32_t> seen(size_t(rows), 0);
    std::vector<int32_t> bands;
    scene::ForRowBands(rows, [&](int32_t band, int32_t first, int32_t end) {
      // The callback may run on several threads at once, and both vectors are shared.
      std::lock_guard<std::mutex> lock(guard);
      bands.push_back(band);
      for (int32_t y = first; y < end; ++y) ++seen[size_t(y)];
    });
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), rows);
    std::sort(bands.begin(), bands.end());
    ASSERT_EQ(int32_t(bands.size()), scene::BandCount(rows));
    for (size_t k = 0; k < bands.size(); ++k) EXPECT_EQ(bands[k], int32_t(k));
    EXPECT_LE(scene::BandCount(rows), scene::kMostBands);
    // Even fewer rows than one band holds still need a band, hence the floor of 1.
    EXPECT_LE(scene::BandCount(rows), std::max(1, rows / scene::kBandRows));
  }
}

}  // namespace
