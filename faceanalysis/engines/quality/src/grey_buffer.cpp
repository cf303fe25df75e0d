/*
 * Shrinks grey images by block averaging and turns them into 256-bin histograms with their range,
 * mean and a smoothed form. Reduced images own their pixels, while unreduced ones borrow the
 * caller's, and both come back as the same type so that callers can treat them alike.
 */
#include "grey_buffer.h"

#include <string.h>

namespace quality {

// Columns and rows left over by the division are dropped: a width of 17 with k = 2 gives 8. A side
// shorter than k makes the size 0, and the result is then the same empty image as on a failed
// allocation.
GreyImage ReduceByBlocks(const uint8_t* grey, int32_t w, int32_t h, int32_t stride, int32_t k) {
  GreyImage out;
  out.width = w / k;
  out.height = h / k;
  out.stride = StrideFor(out.width);
  out.owned = AllocateArray<uint8_t>(int64_t{out.stride} * out.height);
  if (!out.owned) return GreyImage{};
  out.pixels = out.owned.get();
  HeapArray<uint32_t> sums = AllocateArray<uint32_t>(out.width);
  if (!sums) return GreyImage{};
  const uint32_t area = static_cast<uint32_t>(k) * static_cast<uint32_t>(k);
  for (int32_t y = 0; y < out.height; ++y) {
    memset(sums.get(), 0, sizeof(uint32_t) * static_cast<size_t>(out.width));
    for (int32_t dy = 0; dy < k; ++dy) {
      const uint8_t* row = grey + static_cast<int64_t>(y * k + dy) * stride;
      for (int32_t x = 0; x < out.width; ++x) {
        const uint8_t* block = row + x * k;
        uint32_t s = 0;
        for (int32_t dx = 0; dx < k; ++dx) s += block[dx];
        // Sums for a whole row of blocks build up together, so the source is read row by row.
        sums[x] += s;
      }
    }
    uint8_t* dst = out.owned.get() + static_cast<int64_t>(y) * out.stride;
    for (int32_t x = 0; x < out.width; ++x) dst[x] = static_cast<uint8_t>(sums[x] / area);
  }
  return out;
}

// A borrowed result is valid only as long as the caller's buffer.
GreyImage ReducedOrSame(const uint8_t* grey, int32_t w, int32_t h, int32_t stride, int32_t k) {
  if (k >= 2) return ReduceByBlocks(grey, w, h, stride, k);
  GreyImage same;
  same.pixels = grey;
  same.width = w;
  same.height = h;
  same.stride = stride;
  return same;
}

Histogram MakeHistogram(const uint8_t* image, int32_t w, int32_t h, int32_t stride) {
  Histogram hist;
  uint64_t total = 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = image + static_cast<int64_t>(y) * stride;
    for (int32_t x = 0; x < w; ++x) ++hist.count[row[x]];
  }
  // Bins are visited upwards, so the last filled one leaves the maximum. Without pixels the
  // minimum stays 255 and the maximum 0.
  for (int32_t i = 0; i < 256; ++i) {
    if (hist.count[i] == 0) continue;
    if (i < hist.minimum) hist.minimum = i;
    hist.maximum = i;
    total += uint64_t{hist.count[i]} * static_cast<uint64_t>(i);
  }
  hist.pixels = int64_t{w} * h;
  hist.mean = hist.pixels > 0 ? static_cast<int32_t>(total / static_cast<uint64_t>(hist.pixels)) : 0;
  return hist;
}

void SmoothHistogram(const uint32_t* h, int64_t* smoothed) {
  for (int32_t i : {0, 1, 254, 255}) smoothed[i] = h[i];
  for (int32_t i = 2; i <= 253; ++i) {
    const int64_t weighted =
        int64_t{h[i - 2]} + 4 * int64_t{h[i - 1]} + 6 * int64_t{h[i]} + 4 * int64_t{h[i + 1]} + int64_t{h[i + 2]};
    // Adding 8 before clearing the low four bits rounds to the nearest 16: 39 becomes 32 and 40
    // becomes 48, while anything under 8 vanishes.
    smoothed[i] = (weighted / 16 + 8) & ~int64_t{15};
  }
}

}  // namespace quality
