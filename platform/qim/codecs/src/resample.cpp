/*
 * Scales interleaved 8-bit images, either by copying the nearest source pixel or by a weighted
 * average done one axis at a time. For the average, a table of source positions and weights is
 * built per axis first. Each output row is then blended from source rows into a single float row,
 * whose columns are blended into the output bytes. Values are rounded to bytes just once, after
 * both passes, and no more than one float row is held.
 */
#include "qim/codecs/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qim::codecs {
namespace {

// Source taps of every output position along one axis.
struct Taps {
  // Output position o reads count[o] neighbouring source positions from first[o], with its weights
  // starting at weights[weightStart[o]]. They add up to 1 apart from float rounding, so flat areas
  // keep their value.
  std::vector<int32_t> first;
  std::vector<int32_t> count;
  std::vector<int32_t> weightStart;
  std::vector<float> weights;
};

Taps MakeTaps(int32_t srcSize, int32_t dstSize) {
  Taps taps;
  taps.first.resize(static_cast<size_t>(dstSize));
  taps.count.resize(static_cast<size_t>(dstSize));
  taps.weightStart.resize(static_cast<size_t>(dstSize));
  const double scale = static_cast<double>(srcSize) / dstSize;
  for (int32_t o = 0; o < dstSize; ++o) {
    taps.weightStart[static_cast<size_t>(o)] = static_cast<int32_t>(taps.weights.size());
    if (scale > 1.0) {
      // Area average: the output pixel covers [o * scale, (o + 1) * scale) of the source.
      const double begin = o * scale, end = std::min<double>(srcSize, (o + 1) * scale);
      const int32_t first = static_cast<int32_t>(begin);
      // Taking ceil(end) - 1 leaves out a pixel that the range only touches. From 5 to 2 pixels,
      // scale is 2.5: output 0 takes pixels 0 to 2 with weights 0.4, 0.4 and 0.2, output 1 takes 2
      // to 4 with 0.2, 0.4 and 0.4.
      const int32_t last = std::min(srcSize - 1, static_cast<int32_t>(std::ceil(end)) - 1);
      for (int32_t i = first; i <= last; ++i) {
        const double overlap = std::min<double>(end, i + 1) - std::max<double>(begin, i);
        taps.weights.push_back(static_cast<float>(overlap / scale));
      }
      taps.first[static_cast<size_t>(o)] = first;
      taps.count[static_cast<size_t>(o)] = last - first + 1;
    } else {
      // Bilinear between the two nearest source centres.
      const double centre = std::clamp((o + 0.5) * scale - 0.5, 0.0, static_cast<double>(srcSize - 1));
      const int32_t first = std::min(static_cast<int32_t>(centre), srcSize - 1);
      const float fraction = static_cast<float>(centre - first);
      taps.first[static_cast<size_t>(o)] = first;
      // A second tap is added only if it has weight and exists. From 2 to 4 pixels, output 1 has
      // its centre at 0.25 and weights 0.75 and 0.25, while output 0 is clamped to centre 0 and
      // takes one tap.
      if (fraction > 0.0f && first + 1 < srcSize) {
        taps.weights.push_back(1.0f - fraction);
        taps.weights.push_back(fraction);
        taps.count[static_cast<size_t>(o)] = 2;
      } else {
        taps.weights.push_back(1.0f);
        taps.count[static_cast<size_t>(o)] = 1;
      }
    }
  }
  return taps;
}

inline uint8_t ToByte(float v) {
  return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

void ResampleNearest(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, ptrdiff_t srcStride, uint8_t* dst,
                     int32_t dstWidth, int32_t dstHeight, ptrdiff_t dstStride, int32_t channels) {
  // Byte offsets of the source pixels, the same for each row. The pixel under the output pixel's
  // centre is taken, so 5 to 2 picks columns 1 and 3; the result stays below srcWidth.
  std::vector<int32_t> columns(static_cast<size_t>(dstWidth));
  for (int32_t x = 0; x < dstWidth; ++x)
    columns[static_cast<size_t>(x)] =
        static_cast<int32_t>((2 * int64_t{x} + 1) * srcWidth / (2 * int64_t{dstWidth})) * channels;
  for (int32_t y = 0; y < dstHeight; ++y) {
    const int64_t sy = (2 * int64_t{y} + 1) * srcHeight / (2 * int64_t{dstHeight});
    const uint8_t* s = src + sy * srcStride;
    uint8_t* d = dst + y * dstStride;
    for (int32_t x = 0; x < dstWidth; ++x, d += channels)
      std::memcpy(d, s + columns[static_cast<size_t>(x)], static_cast<size_t>(channels));
  }
}

}  // namespace

void ResamplePixels(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, ptrdiff_t srcStride, uint8_t* dst,
                    int32_t dstWidth, int32_t dstHeight, ptrdiff_t dstStride, int32_t channels,
                    ResampleQuality quality) {
  // Empty sizes leave dst untouched and keep the divisions by the output size away from zero.
  if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
  if (quality == ResampleQuality::kNearest) {
    ResampleNearest(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, channels);
    return;
  }
  const Taps rows = MakeTaps(srcHeight, dstHeight);
  const Taps cols = MakeTaps(srcWidth, dstWidth);
  const size_t rowValues = static_cast<size_t>(srcWidth) * static_cast<size_t>(channels);
  std::vector<float> row(rowValues);
  for (int32_t y = 0; y < dstHeight; ++y) {
    // Vertical pass into one float row, then horizontal pass into the output row.
    std::fill(row.begin(), row.end(), 0.0f);
    const size_t yi = static_cast<size_t>(y);
    for (int32_t t = 0; t < rows.count[yi]; ++t) {
      const float w = rows.weights[static_cast<size_t>(rows.weightStart[yi] + t)];
      // The stride is signed, so rows may run upwards in memory if src points at row 0.
      const uint8_t* s = src + (rows.first[yi] + t) * srcStride;
      for (size_t i = 0; i < rowValues; ++i) row[i] += w * s[i];
    }
    uint8_t* d = dst + y * dstStride;
    for (int32_t x = 0; x < dstWidth; ++x) {
      const size_t xi = static_cast<size_t>(x);
      const float* r = row.data() + static_cast<size_t>(cols.first[xi]) * static_cast<size_t>(channels);
      const float* w = cols.weights.data() + cols.weightStart[xi];
      for (int32_t c = 0; c < channels; ++c) {
        float sum = 0.0f;
        for (int32_t t = 0; t < cols.count[xi]; ++t) sum += w[t] * r[t * channels + c];
        d[x * channels + c] = ToByte(sum);
      }
    }
  }
}

}  // namespace qim::codecs
