// Splits the rows of a picture into bands worked on by parallel threads: every per-pixel pass of
// the scene engine reads and writes its own rows only, so the bands give the same bytes as one
// pass. Without threads (none could be started) the bands run one after the other.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace scene {

// At most this many bands; small pictures get fewer (at least kBandRows rows a band).
constexpr int32_t kMostBands = 16;
constexpr int32_t kBandRows = 64;

inline int32_t BandCount(int32_t rows) {
  const int32_t cores = std::max(1, int32_t(std::thread::hardware_concurrency()));
  return std::clamp(rows / kBandRows, 1, std::min(cores, kMostBands));
}

// Calls work(band, first row, end row) for each of BandCount(rows) bands and returns when all
// have finished.
template <typename Work>
void ForRowBands(int32_t rows, Work&& work) {
  const int32_t bands = BandCount(rows);
  const auto run = [&](int32_t band) {
    work(band, int32_t(int64_t(rows) * band / bands), int32_t(int64_t(rows) * (band + 1) / bands));
  };
  std::vector<std::thread> threads;
  int32_t started = 1;
  try {
    threads.reserve(size_t(bands - 1));
    for (; started < bands; ++started) threads.emplace_back(run, started);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  run(0);
  for (int32_t band = started; band < bands; ++band) run(band);
  for (std::thread& t : threads) t.join();
}

}  // namespace scene
