// Work on the rows of a picture spread over the processors in bands, for loops whose rows are
// independent (each writes only its own rows). The caller's thread takes the first band and
// returns once every band is done. A band is at least `pixelsABand` pixels, so that a small
// picture stays on the caller's thread; a thread that cannot be started leaves its band to the
// caller.
#pragma once

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace qim::pc {

// rows(firstRow, lastRow) for bands covering [first, last], a picture of `pixels` pixels.
template <class Rows>
void ForRowBands(int32_t first, int32_t last, int64_t pixels, int64_t pixelsABand, Rows&& rows) {
  const int64_t count = int64_t{last} - first + 1;
  if (count <= 0) return;
  const int64_t processors = std::max(1u, std::thread::hardware_concurrency());
  const int64_t bands = std::clamp<int64_t>(pixels / std::max<int64_t>(pixelsABand, 1), 1, std::min(processors, count));
  const auto band = [&](int64_t b) {
    rows(int32_t(first + count * b / bands), int32_t(first + count * (b + 1) / bands - 1));
  };
  std::vector<std::thread> helpers;
  helpers.reserve(size_t(bands));
  for (int64_t b = 1; b < bands; ++b) {
    try {
      helpers.emplace_back(band, b);
    } catch (const std::system_error&) {
      band(b);
    }
  }
  band(0);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace qim::pc
