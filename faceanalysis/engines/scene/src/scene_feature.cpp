// The 107-value feature vector: texture, edge and colour histograms over the HSL copy.
#include <cstdlib>
#include <cstring>

#include "row_bands.h"
#include "scene/scene_feature.h"

namespace {

// Turns an HSL picture into 107 histogram values: 16 for texture, 18 for edges and 73 for colour.
// TreskMobeyFeature first extracts a lightness plane without row padding, which the texture and
// edge parts read, while the colour part reads the padded HSL rows directly. The edge part runs
// smoothing, derivatives, directions and magnitudes in that order over shared buffers, and then
// counts directions at pixels above a threshold taken from the picture itself. The three parts
// scale their counts through SceneHistogramValue, so pictures of different sizes give comparable
// values.
constexpr uint8_t kHueClass[256] = {
#define R15(v) v, v, v, v, v, v, v, v, v, v, v, v, v, v, v
    // 0..14 -> 0
    R15(0),
    // 15..28 -> 1
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    // 29..53 -> 2
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    // 54..110 -> 3
    R15(3),
    R15(3),
    R15(3),
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    // 111..135 -> 4
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    4,
    // 136..192 -> 5
    R15(5),
    R15(5),
    R15(5),
    5,
    5,
    5,
    5,
    5,
    5,
    5,
    5,
    5,
    5,
    5,
    5,
    // 193..209 -> 6
    6,
    6,
    6,
    6,
    6,
    6,
    6,
    6,
    6,
    6,
    6,
    6,
    6,
    6,
    6,
    6,
    6,
    // 210..224 -> 7
    R15(7),
    // 225..255 -> 0
    R15(0),
    R15(0),
    0,
#undef R15
};
// TreskColor indexes the table with a raw hue byte and no range check, so all 256 values need an
// entry.
static_assert(sizeof(kHueClass) == 256);

// floor(16 x sqrt(i)), the seed of the integer square root.
struct SqrtTable {
  // Each entry keeps four fractional bits: v[2] is 22, because 22 x 22 = 484 fits in 512 and 23 x
  // 23 = 529 does not.
  uint32_t v[256];
  constexpr SqrtTable() : v() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = 0;
      while ((r + 1) * (r + 1) <= 256 * i) ++r;
      v[i] = r;
    }
  }
};
// Built at compile time, so the worker threads that take square roots read a finished constant
// table.
constexpr SqrtTable kSqrtTable;

template <typename T>
T* PoolArray(MHandle pool, uint64_t count) {
  // The size is checked in 64 bits before the cast to 32, which would otherwise cut a large
  // request down to a small block. An empty picture also gives null, and callers report both as
  // result 2.
  if (count == 0 || count * sizeof(T) > 0xFFFFFFF0u) return nullptr;
  return static_cast<T*>(MMemAlloc(pool, static_cast<uint32_t>(count * sizeof(T))));
}

uint64_t HslRowBytes(int32_t width) {
  return ((uint64_t(width) * 24 + 31) / 32) * 4;
}

void Normalise(const uint32_t* counts, int32_t bins, uint64_t samples, int32_t* out) {
  for (int32_t i = 0; i < bins; ++i) out[i] = SceneHistogramValue(counts[i], samples);
}

}  // namespace

extern "C" {

// A share of the samples with 2^24 as one: 1 of 4 gives 4194304. The shift is done in 64 bits,
// where any 32-bit count fits, and no samples gives 0 instead of a division by zero.
int32_t SceneHistogramValue(uint32_t count, uint64_t samples) {
  if (samples == 0) return 0;
  return static_cast<int32_t>((uint64_t(count) << 24) / samples);
}

// Returns the square root rounded down. For 1000 the shift is 2, v[250] is 252 and the seed is 31;
// the Newton steps give 32, and the correction brings it back to 31, as 32 x 32 exceeds 1000.
uint32_t xxgluSqrtFx(uint32_t x) {
  if (x < 256) return kSqrtTable.v[x] >> 4;
  // Seed from the table at x reduced to 8 bits by an even shift, then Newton steps.
  uint32_t shift = 0;
  while ((x >> shift) >= 256) shift += 2;
  // The shift is even so that its root is a whole shift of half the size; the final shift by 4
  // drops the table's fractional bits.
  uint64_t r = (uint64_t(kSqrtTable.v[x >> shift]) << (shift / 2)) >> 4;
  if (r == 0) r = 1;
  // Newton steps may land beside the exact root, so the two loops after them settle it. r is 64
  // bits wide because (r + 1) squared can reach 2^32.
  for (int step = 0; step < 2; ++step) r = (r + x / r + 1) >> 1;
  while (r * r > x) --r;
  while ((r + 1) * (r + 1) <= x) ++r;
  return static_cast<uint32_t>(r);
}

// Classifies the pixels at odd rows and columns by which of four differences across their 3 x 3
// surroundings reach 5. Each direction sets one bit: differences of 7, -5, 2 and 4 give 8 + 4, bin
// 12.
int32_t TreskTexture(MHandle, int32_t height, int32_t width, const uint8_t* g, int32_t* out16) {
  uint32_t counts[16] = {};
  const int32_t rows = (height - 2) >> 1, columns = (width - 2) >> 1;
  const int64_t w = width;
  for (int32_t i = 0; i < rows; ++i) {
    const uint8_t* above = g + (2 * i) * w;
    const uint8_t* row = above + w;
    const uint8_t* below = row + w;
    for (int32_t j = 0; j < columns; ++j) {
      const int32_t x = 2 * j + 1;
      const int h = row[x + 1] - row[x - 1];
      const int v = below[x] - above[x];
      const int d = below[x + 1] - above[x - 1];
      const int a = below[x - 1] - above[x + 1];
      ++counts[(std::abs(h) >= 5) << 3 | (std::abs(v) >= 5) << 2 | (std::abs(d) >= 5) << 1 | (std::abs(a) >= 5)];
    }
  }
  // For sides below 2 the halved counts are negative; they become 0 before the unsigned cast, so
  // the output is all zeros.
  Normalise(counts, 16, uint64_t(rows > 0 ? rows : 0) * uint64_t(columns > 0 ? columns : 0), out16);
  return 0;
}

// Applies weights 1-2-1 along rows into a scratch plane, then along columns into the buffer that
// out already points to. Both passes round down: 10, 20, 40 gives 22. At the edges the weight of
// the absent neighbour goes to the edge pixel, hence 3-1. Results stay within 0 to 255.
int32_t gaussian_smooth_int(MHandle pool, const uint8_t* g, int32_t height, int32_t width, int16_t** out) {
  const int64_t w = width;
  auto* t = PoolArray<uint8_t>(pool, uint64_t(w) * uint64_t(height));
  if (!t) return 2;
  scene::ForRowBands(height, [&](int32_t, int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) {
      const uint8_t* in = g + y * w;
      uint8_t* o = t + y * w;
      if (width == 1) {
        o[0] = in[0];
        continue;
      }
      o[0] = uint8_t((3 * in[0] + in[1]) >> 2);
      for (int32_t x = 1; x < width - 1; ++x) o[x] = uint8_t((in[x - 1] + 2 * in[x] + in[x + 1]) >> 2);
      o[width - 1] = uint8_t((in[width - 2] + 3 * in[width - 1]) >> 2);
    }
  });
  int16_t* s = *out;
  // A separate pass, since it reads rows above and below that may belong to another band; the
  // first pass must have finished in full.
  scene::ForRowBands(height, [&](int32_t, int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) {
      const uint8_t* mid = t + y * w;
      int16_t* o = s + y * w;
      if (height == 1) {
        for (int32_t x = 0; x < width; ++x) o[x] = mid[x];
      } else if (y == 0) {
        for (int32_t x = 0; x < width; ++x) o[x] = int16_t((3 * mid[x] + mid[x + w]) >> 2);
      } else if (y == height - 1) {
        for (int32_t x = 0; x < width; ++x) o[x] = int16_t((mid[x - w] + 3 * mid[x]) >> 2);
      } else {
        for (int32_t x = 0; x < width; ++x) o[x] = int16_t((mid[x - w] + 2 * mid[x] + mid[x + w]) >> 2);
      }
    }
  });
  MMemFree(pool, t);
  return 0;
}

// Inner pixels take the difference of their two neighbours without halving, edge pixels the
// one-sided difference. A single row or column gives 0 in that direction, and with smoothed input
// the values stay within -255 to 255.
void derrivative_x_y(const int16_t* s, int32_t height, int32_t width, int16_t** dxOut, int16_t** dyOut) {
  const int64_t w = width;
  int16_t* dx = *dxOut;
  int16_t* dy = *dyOut;
  scene::ForRowBands(height, [&](int32_t, int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) {
      const int16_t* row = s + y * w;
      int16_t* o = dx + y * w;
      if (width == 1) {
        o[0] = 0;
      } else {
        o[0] = int16_t(row[1] - row[0]);
        for (int32_t x = 1; x < width - 1; ++x) o[x] = int16_t(row[x + 1] - row[x - 1]);
        o[width - 1] = int16_t(row[width - 1] - row[width - 2]);
      }
      const int16_t* up = y == 0 ? row : row - w;
      const int16_t* down = y == height - 1 ? row : row + w;
      int16_t* v = dy + y * w;
      for (int32_t x = 0; x < width; ++x) v[x] = int16_t(down[x] - up[x]);
    }
  });
}

// Codes 0 to 15 number sectors of 22.5 degrees. c is the sector within a quarter turn, a negative
// dx mirrors it and a positive dy adds 8: dx -10 and dy 3 give c 0, then 7, then 15.
void radian_direction(const int16_t* dx, const int16_t* dy, int32_t height, int32_t width, uint8_t* codes, int32_t,
                      int32_t) {
  constexpr int64_t kTan = 3474675;  // tan 22.5 degrees x 2^23
  scene::ForRowBands(height, [&](int32_t, int32_t first, int32_t end) {
    for (int64_t i = int64_t(first) * width; i < int64_t(end) * width; ++i) {
      // 64 bits are needed as 255 shifted by 23 nearly fills 31 bits and the product with kTan
      // goes beyond. A zero gradient gets code 1, but its magnitude of 0 never exceeds the
      // threshold, so TreskEdge does not count it as a direction.
      const int64_t a = std::abs(dx[i]), b = std::abs(dy[i]);
      int c = 0;
      if (a >= b) {
        c = (b << 23) < a * kTan ? 0 : 1;
      } else {
        c = (a << 23) < b * kTan ? 3 : 2;
      }
      codes[i] = uint8_t((dx[i] < 0 ? 7 - c : c) + (dy[i] > 0 ? 8 : 0));
    }
  });
}

// The threshold is the root of about twice the mean squared gradient. Width and height must not be
// zero, as both are divisors; Canny's allocation fails first for an empty picture.
void magnitude_x_y(const int16_t* dx, const int16_t* dy, int32_t height, int32_t width, int16_t** magnitude,
                   int32_t& threshold) {
  const int64_t w = width;
  const int64_t k = 262144 / width;
  int16_t* m16 = *magnitude;
  // One slot a band keeps the threads from writing to a shared sum. Integer addition after the
  // join gives the same total for any number of bands.
  uint64_t bandTerms[scene::kMostBands] = {};
  scene::ForRowBands(height, [&](int32_t band, int32_t first, int32_t end) {
    uint64_t terms = 0;
    for (int32_t y = first; y < end; ++y) {
      uint64_t rowSum = 0;
      for (int32_t x = 0; x < width; ++x) {
        const int64_t i = y * w + x;
        const uint32_t m = uint32_t(dx[i] * dx[i] + dy[i] * dy[i]);
        rowSum += m;
        m16[i] = int16_t(xxgluSqrtFx(m));
      }
      // About 2 x rowSum / width, with the precision kept for small and large sums.
      if (rowSum < 1024) {
        // The shifts in each branch cancel k's factor 2^18 down to 2. With width 256, k is 1024,
        // and a rowSum of 512 gives 32 x 1024 >> 13 = 4, which is 2 x 512 / 256.
        terms += (k * int64_t(rowSum >> 4)) >> 13;
      } else if (rowSum <= 65536) {
        terms += (k * int64_t(rowSum >> 10)) >> 7;
      } else {
        terms += (k * int64_t(rowSum >> 12)) >> 5;
      }
    }
    bandTerms[band] = terms;
  });
  uint64_t terms = 0;
  for (uint64_t t : bandTerms) terms += t;
  const uint64_t mean = terms / uint64_t(height);
  threshold = int32_t(xxgluSqrtFx(mean > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(mean)));
}

int32_t Canny(MHandle pool, const uint8_t* lightness, int32_t height, int32_t width, int32_t, int32_t, uint8_t* edgeMap,
              uint8_t* directions) {
  const uint64_t n = uint64_t(width) * uint64_t(height);
  auto* planes = PoolArray<int16_t>(pool, 3 * n);
  if (!planes) return 2;
  int16_t* smoothed = planes;
  int16_t* dx = planes + n;
  int16_t* dy = planes + 2 * n;
  if (gaussian_smooth_int(pool, lightness, height, width, &smoothed) != 0) {
    MMemFree(pool, planes);
    return 2;
  }
  derrivative_x_y(smoothed, height, width, &dx, &dy);
  radian_direction(dx, dy, height, width, directions, -1, -1);
  int32_t threshold = 0;
  // The magnitudes overwrite the smoothed plane, which is no longer needed once the derivatives
  // exist. Moving this call before derrivative_x_y would destroy that function's input.
  magnitude_x_y(dx, dy, height, width, &smoothed, threshold);
  // An edge is marked 0 and everything else 255. Magnitude alone decides, with no thinning or
  // linking of edges, and the two numbers passed by TreskEdge are not read.
  scene::ForRowBands(height, [&](int32_t, int32_t first, int32_t end) {
    for (uint64_t i = uint64_t(first) * uint64_t(width); i < uint64_t(end) * uint64_t(width); ++i)
      edgeMap[i] = smoothed[i] > threshold ? 0 : 255;
  });
  MMemFree(pool, planes);
  return 0;
}

int32_t TreskEdge(MHandle pool, int32_t height, int32_t width, const uint8_t* lightness, int32_t* out18) {
  const uint64_t n = uint64_t(width) * uint64_t(height);
  auto* maps = PoolArray<uint8_t>(pool, 2 * n);
  if (!maps) return 2;
  uint8_t* edgeMap = maps;
  uint8_t* directions = maps + n;
  if (const int32_t result = Canny(pool, lightness, height, width, 90, 192, edgeMap, directions); result != 0) {
    MMemFree(pool, maps);
    return result;
  }
  // Separate counters for each band avoid a race on shared bins; they are added after the join.
  uint32_t bandCounts[scene::kMostBands][18] = {};
  scene::ForRowBands(height, [&](int32_t band, int32_t first, int32_t end) {
    // Directions fill bins 0 to 15 and non-edges bin 17, so bin 16 stays zero but still holds its
    // place in the vector.
    for (uint64_t i = uint64_t(first) * uint64_t(width); i < uint64_t(end) * uint64_t(width); ++i)
      ++bandCounts[band][edgeMap[i] ? 17 : directions[i]];
  });
  uint32_t counts[18] = {};
  for (const auto& c : bandCounts)
    for (int k = 0; k < 18; ++k) counts[k] += c[k];
  Normalise(counts, 18, n, out18);
  MMemFree(pool, maps);
  return 0;
}

// Samples the first pixel of each 2 x 2 block. Pixels with lightness up to 31 share bin 72; the
// others use 72 bins of hue class, saturation band and lightness band. Hue 60, saturation 100,
// lightness 200 gives 27 + 3 + 2 = 32.
int32_t TreskColor(MHandle, int32_t height, int32_t width, const uint8_t* hsl, int32_t* out73) {
  uint32_t counts[73] = {};
  const uint64_t rowBytes = HslRowBytes(width);
  const int32_t rows = height >> 1, columns = width >> 1;
  for (int32_t i = 0; i < rows; ++i) {
    const uint8_t* p = hsl + uint64_t(2 * i) * rowBytes;
    for (int32_t j = 0; j < columns; ++j, p += 6) {
      const uint8_t hue = p[0], sat = p[1], light = p[2];
      if (light <= 31) {
        ++counts[72];
        continue;
      }
      const int satBand = sat < 53 ? 0 : sat < 181 ? 1 : 2;
      const int lightBand = light < 81 ? 0 : light < 181 ? 1 : 2;
      ++counts[9 * kHueClass[hue] + 3 * satBand + lightBand];
    }
  }
  Normalise(counts, 73, uint64_t(rows) * uint64_t(columns), out73);
  return 0;
}

int32_t TreskMobeyFeature(MHandle pool, int32_t height, int32_t width, const uint8_t* hsl, uint32_t, int32_t* out) {
  const uint64_t n = uint64_t(width) * uint64_t(height);
  auto* lightness = PoolArray<uint8_t>(pool, n);
  if (!lightness) return 2;
  const uint64_t rowBytes = HslRowBytes(width);
  scene::ForRowBands(height, [&](int32_t, int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) {
      const uint8_t* p = hsl + uint64_t(y) * rowBytes + 2;
      uint8_t* o = lightness + uint64_t(y) * uint64_t(width);
      for (int32_t x = 0; x < width; ++x) o[x] = p[3 * x];
    }
  });
  // The parts sit at offsets 0, 16 and 34, so out needs room for 107 values. After a failure the
  // later parts are not run and their places in out are left untouched.
  int32_t result = TreskTexture(pool, height, width, lightness, out);
  if (result == 0) result = TreskEdge(pool, height, width, lightness, out + 16);
  if (result == 0) result = TreskColor(pool, height, width, hsl, out + 34);
  MMemFree(pool, lightness);
  return result;
}

}  // extern "C"
