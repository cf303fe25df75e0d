#include "app/stitchui/fullscreen/panorama_viewer.h"

#include <algorithm>
#include <cmath>

namespace fullscreen {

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
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < w; ++i) {
      // Odd sizes make the halves' truncation reach just past the picture: keep to its rows.
      const double y = std::clamp(H / 2 + (j - h / 2) / ratio[size_t(i)], 0.0, double(H - 1));
      const int32_t k = int32_t(y);
      const size_t at = size_t(j) * size_t(w) + size_t(i);
      row[at] = k;
      perY[at] = uint8_t((k + 1 - y) * 8 + 0.5);
    }
  }
  x.assign(size_t(w), 0);
  perX.assign(size_t(w), 0);
}

void ViewerTables::Free() {
  xLen.clear(), newX.clear(), row.clear(), perY.clear(), x.clear(), perX.clear();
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
    if (x > W) x -= W;
    else if (x < 0) x += W;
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
  const int32_t* columns = t.x.data();
  const uint8_t* weightsX = t.perX.data();
  for (int32_t r = 0; r < h; ++r) {
    const int32_t j = h - 1 - r;
    const int32_t* rows = &t.row[size_t(j) * size_t(w)];
    const uint8_t* weightsY = &t.perY[size_t(j) * size_t(w)];
    uint8_t* out = frame.pixels + t.newX[size_t(r)];
    for (int32_t i = 0; i < w; ++i, out += 3) {
      const int32_t ax = weightsX[i];
      const int32_t column = columns[i];
      int64_t rowStart = int64_t(rows[i]) * step - tilt;
      rowStart = rowStart < 0 ? 0 : rowStart;
      const uint8_t* p00 = source.pixels + (rowStart < lastRow ? rowStart : lastRow) + column;
      const uint8_t* p10 = column < lastColumn ? p00 + 3 : p00;
      if (rowStart >= lastRow) {
        const int32_t a = 8 * ax, b = 64 - a;
        out[0] = uint8_t((a * p00[0] + b * p10[0] + 32) >> 6);
        out[1] = uint8_t((a * p00[1] + b * p10[1] + 32) >> 6);
        out[2] = uint8_t((a * p00[2] + b * p10[2] + 32) >> 6);
        continue;
      }
      const int32_t ay = weightsY[i];
      const int32_t w00 = ax * ay, w10 = (8 - ax) * ay, w01 = ax * (8 - ay), w11 = (8 - ax) * (8 - ay);
      const uint8_t* p01 = p00 + step;
      const uint8_t* p11 = p10 + step;
      out[0] = uint8_t((w00 * p00[0] + w10 * p10[0] + w01 * p01[0] + w11 * p11[0] + 32) >> 6);
      out[1] = uint8_t((w00 * p00[1] + w10 * p10[1] + w01 * p01[1] + w11 * p11[1] + 32) >> 6);
      out[2] = uint8_t((w00 * p00[2] + w10 * p10[2] + w01 * p01[2] + w11 * p11[2] + 32) >> 6);
    }
  }
  return true;
}

}  // namespace fullscreen
