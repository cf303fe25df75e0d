#include "app/stitchui/fullscreen/panorama_viewer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fullscreen {

namespace {

// The blend of one pixel's three channels, first across the two columns, then across the
// two rows; the same sum as ax ay P00 + (8 - ax) ay P10 + ax (8 - ay) P01 + (8 - ax)(8 - ay) P11.
inline void BlendPixel(const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11, int32_t ax,
                       int32_t ay, uint8_t* out) {
  for (int ch = 0; ch < 3; ++ch) {
    const int32_t top = 8 * p10[ch] + ax * (p00[ch] - p10[ch]);
    const int32_t bottom = 8 * p11[ch] + ax * (p01[ch] - p11[ch]);
    out[ch] = uint8_t((8 * bottom + ay * (top - bottom) + 32) >> 6);
  }
}

// One frame row whose source rows all lie inside the picture with a row after them: no
// clamping. The last column keeps its right-hand neighbour to itself.
//
// Near the top and bottom a frame row crosses hundreds of source rows, a few pixels on each,
// which the processor's own prefetching does not foresee: the pixels of the next frame row
// (`nextRows`, when it is an interior row too) are fetched while this one is blended.
void BlendInteriorRow(const uint8_t* __restrict source, const int32_t* __restrict rows,
                      const uint8_t* __restrict weightsY, const int32_t* __restrict columns,
                      const uint8_t* __restrict weightsX, uint8_t* __restrict out, int32_t w, int64_t step,
                      int64_t tilt, int32_t lastColumn, [[maybe_unused]] const int32_t* __restrict nextRows) {
  int32_t i = 0;
#if defined(__SSE2__)
  // One pixel per vector in 16-bit lanes: its column and the next (6 lanes) from one load per
  // row. Each pixel stores 4 bytes, the 4th overwritten by the next pixel; the row's last
  // pixel and the picture's last column (whose 8-byte loads could leave the picture) go
  // the plain way.
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(32);
  for (; i < w - 1; ++i, out += 3) {
    const int32_t column = columns[i];
    const uint8_t* p00 = source + (int64_t(rows[i]) * step - tilt + column);
    if (nextRows) {
      const uint8_t* next = source + (int64_t(nextRows[i]) * step - tilt + column);
      __builtin_prefetch(next);
      __builtin_prefetch(next + step);
    }
    if (column == lastColumn) {
      BlendPixel(p00, p00, p00 + step, p00 + step, weightsX[i], weightsY[i], out);
      continue;
    }
    // P00 P10 from row k, P01 P11 from row k + 1 (loaded 2 bytes early, so as not to pass
    // the end of the row).
    const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p00)), zero);
    const __m128i below = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p00 + step - 2));
    const __m128i bottom = _mm_unpacklo_epi8(_mm_srli_epi64(below, 16), zero);
    // Across the rows, ay top + (8 - ay) bottom: at most 2040.
    const __m128i ay = _mm_set1_epi16(int16_t(weightsY[i]));
    const __m128i rowsBlended =
        _mm_add_epi16(_mm_slli_epi16(bottom, 3), _mm_mullo_epi16(_mm_sub_epi16(top, bottom), ay));
    // Across the columns, ax left + (8 - ax) right: at most 16320.
    const __m128i right = _mm_srli_si128(rowsBlended, 6);
    const __m128i ax = _mm_set1_epi16(int16_t(weightsX[i]));
    const __m128i sum = _mm_add_epi16(_mm_slli_epi16(right, 3), _mm_mullo_epi16(_mm_sub_epi16(rowsBlended, right), ax));
    const __m128i pixel = _mm_srli_epi16(_mm_add_epi16(sum, half), 6);
    const int32_t bgr = _mm_cvtsi128_si32(_mm_packus_epi16(pixel, pixel));
    std::memcpy(out, &bgr, 4);
  }
#endif
  for (; i < w; ++i, out += 3) {
    const int32_t column = columns[i];
    const uint8_t* p00 = source + (int64_t(rows[i]) * step - tilt + column);
    const uint8_t* p10 = column < lastColumn ? p00 + 3 : p00;
    BlendPixel(p00, p10, p00 + step, p10 + step, weightsX[i], weightsY[i], out);
  }
}

// One frame row near the vertical limits: each row offset is clamped to the picture, and
// on the last row the row below is the row itself, so the blend weighs the two columns alone.
void BlendClampedRow(const uint8_t* __restrict source, const int32_t* __restrict rows,
                     const uint8_t* __restrict weightsY, const int32_t* __restrict columns,
                     const uint8_t* __restrict weightsX, uint8_t* __restrict out, int32_t w, int64_t step, int64_t tilt,
                     int64_t lastRow, int32_t lastColumn) {
  for (int32_t i = 0; i < w; ++i, out += 3) {
    const int32_t ax = weightsX[i], ay = weightsY[i], column = columns[i];
    const int64_t rowStart = std::clamp(int64_t(rows[i]) * step - tilt, int64_t(0), lastRow);
    const uint8_t* p00 = source + rowStart + column;
    const uint8_t* p10 = column < lastColumn ? p00 + 3 : p00;
    const int64_t down = rowStart < lastRow ? step : 0;
    const uint8_t* p01 = p00 + down;
    const uint8_t* p11 = p10 + down;
    BlendPixel(p00, p10, p01, p11, ax, ay, out);
  }
}

}  // namespace

void ViewerTables::Build(int32_t W, int32_t H, int32_t w, int32_t h, double z, int64_t viewRowStep) {
  Free();
  if (W < 1 || H < 1 || w < 1 || h < 1 || z <= 0) return;
  panoWidth = W, panoHeight = H, viewWidth = w, viewHeight = h, zoom = z;
  radius = W / kTwoPi;
  distance = z * radius * h / H;
  const double r2 = radius * radius, d2 = distance * distance;

  std::vector<double> ratio(static_cast<size_t>(w));
  xLen.resize(size_t(w));
  for (int32_t i = 0; i < w; ++i) {
    const double c = i - w / 2;
    ratio[size_t(i)] = std::sqrt((c * c + d2) / r2);
    xLen[size_t(i)] = radius * std::atan(c / distance);
  }
  newX.resize(size_t(h));
  for (int32_t j = 0; j < h; ++j) newX[size_t(j)] = j * viewRowStep;

  row.resize(size_t(w) * size_t(h));
  perY.resize(row.size());
  rowSpan.assign(size_t(h), {H, 0});
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < w; ++i) {
      // Odd sizes make the halves' truncation reach just past the picture: keep to its rows.
      const double y = std::clamp(H / 2 + (j - h / 2) / ratio[size_t(i)], 0.0, double(H - 1));
      const int32_t k = int32_t(y);
      const size_t at = size_t(j) * size_t(w) + size_t(i);
      row[at] = k;
      perY[at] = uint8_t((k + 1 - y) * 8 + 0.5);
      rowSpan[size_t(j)] = {std::min(rowSpan[size_t(j)].first, k), std::max(rowSpan[size_t(j)].last, k)};
    }
  }
  x.assign(size_t(w), 0);
  perX.assign(size_t(w), 0);
}

void ViewerTables::Free() {
  xLen.clear(), newX.clear(), row.clear(), perY.clear(), rowSpan.clear(), x.clear(), perX.clear();
  xLen.shrink_to_fit(), row.shrink_to_fit(), perY.shrink_to_fit();
  panoWidth = panoHeight = viewWidth = viewHeight = 0;
}

int32_t VerticalLimit(int32_t panoHeight, double zoom) {
  const double m = panoHeight / 2 - panoHeight / (2 * zoom);
  return m > 0 ? int32_t(m) : 0;
}

bool PanoramaViewer(const ViewerSource& source, ViewerTables& t, int32_t& xOffset, int32_t& yOffset, int32_t& atLimit,
                    ViewerFrame& frame) {
  if (!source.pixels || source.width < 1 || source.height < 1 || !frame.pixels) return false;
  const int32_t W = source.width, H = source.height, w = t.viewWidth, h = t.viewHeight;
  if (t.Empty() || t.panoWidth != W || t.panoHeight != H || frame.width != w || frame.height != h) return false;

  const int32_t limit = VerticalLimit(H, t.zoom);
  yOffset = std::clamp(yOffset, -limit, limit);
  atLimit = (yOffset == -limit || yOffset == limit) ? 1 : 0;
  while (xOffset < 0) xOffset += W;
  xOffset %= W;

  for (int32_t i = 0; i < w; ++i) {
    double x = t.xLen[size_t(i)] + xOffset;
    if (x > W)
      x -= W;
    else if (x < 0)
      x += W;
    const int32_t k = int32_t(x);
    const int32_t c = k % W;
    if (c < W - 1) {
      t.x[size_t(i)] = 3 * c;
      t.perX[size_t(i)] = uint8_t((k - x + 1) * 8 + 0.5);
    } else {
      // The last column is not blended with the first.
      t.x[size_t(i)] = 3 * (W - 1);
      t.perX[size_t(i)] = 8;
    }
  }

  const int64_t step = source.rowStep;
  const int64_t lastRow = int64_t(H - 1) * step;
  const int64_t tilt = int64_t(yOffset) * step;
  const int32_t lastColumn = 3 * (W - 1);
  const auto interior = [&](size_t j) {
    const ViewerTables::RowSpan span = t.rowSpan[j];
    return int64_t(span.first) * step - tilt >= 0 && int64_t(span.last) * step - tilt < lastRow;
  };
  for (int32_t r = 0; r < h; ++r) {
    const size_t j = size_t(h - 1 - r);
    const int32_t* rows = &t.row[j * size_t(w)];
    const uint8_t* weightsY = &t.perY[j * size_t(w)];
    uint8_t* out = frame.pixels + t.newX[size_t(r)];
    if (interior(j)) {
      const int32_t* nextRows = j > 0 && interior(j - 1) ? rows - w : nullptr;
      BlendInteriorRow(source.pixels, rows, weightsY, t.x.data(), t.perX.data(), out, w, step, tilt, lastColumn,
                       nextRows);
    } else {
      BlendClampedRow(source.pixels, rows, weightsY, t.x.data(), t.perX.data(), out, w, step, tilt, lastRow,
                      lastColumn);
    }
  }
  return true;
}

}  // namespace fullscreen
