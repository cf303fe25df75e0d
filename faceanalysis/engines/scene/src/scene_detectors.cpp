// Backlight and green detectors over the HSL copy.
#include <algorithm>
#include <cstdlib>

#include "scene/scene_detectors.h"

namespace {

// Decides from the HSL copy of a picture whether it is backlit and whether it is mostly textured
// green. The backlight test averages lightness and saturation over a 7 by 10 grid, marks cells
// below the overall mean as dark, and lets Split compare the two groups. GetBacklitOrientation
// guesses from single pixels whether the picture lies on its side, and the lengths of dark runs
// from the grid's edges are then turned to match. The green test needs no grid: it counts pixels
// by hue and local contrast.
constexpr int kCellRows = 7, kCellColumns = 10, kCells = 70;

// Three bytes a pixel, rounded up to a multiple of four: a width of 5 needs 15 bytes and gets 16.
uint64_t RowBytes(int32_t width) {
  return ((uint64_t(width) * 24 + 31) / 32) * 4;
}

struct Partition {
  int32_t darkL = 0, brightL = 0, darkSat = 0;
  bool split = false;  // some cells dark, some not
};

// When the cells are all dark or all bright, split stays false and the averages stay zero, which
// keeps both divisions below away from a zero count. Callers must test split before using the
// averages.
Partition Split(const int32_t* L, const int32_t* sat, const int32_t* dark) {
  int64_t darkSum = 0, brightSum = 0, satSum = 0;
  int32_t darkCount = 0;
  for (int i = 0; i < kCells; ++i) {
    if (dark[i]) {
      darkSum += L[i];
      satSum += sat[i];
      ++darkCount;
    } else {
      brightSum += L[i];
    }
  }
  Partition p;
  p.split = darkCount > 0 && darkCount < kCells;
  if (!p.split) return p;
  p.darkL = int32_t(darkSum / darkCount);
  p.brightL = int32_t(brightSum / (kCells - darkCount));
  p.darkSat = int32_t(satSum / darkCount);
  return p;
}

}  // namespace

extern "C" {

void GetBacklitOrientation(int32_t height, int32_t width, const uint8_t* hsl, int32_t topDown, int32_t mean,
                           uint8_t* orientation) {
  // Pixels within 20 of the mean are neither dark nor bright and end a run, so slight noise around
  // the mean adds nothing.
  const int lo = std::max(mean - 20, 10), hi = std::min(mean + 20, 240);
  const uint64_t rowBytes = RowBytes(width);
  auto light = [&](int32_t y, int32_t x) { return hsl[uint64_t(y) * rowBytes + 3 * uint64_t(x) + 2]; };
  int64_t A = 0, B = 0, C = 0, D = 0, E = 0, F = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width && light(y, x) > hi; ++x) ++A;
    for (int32_t x = width - 1; x >= 0 && light(y, x) < lo; --x) ++B;
    for (int32_t x = 0; x < width && light(y, x) < lo; ++x) ++C;
    for (int32_t x = width - 1; x >= 0 && light(y, x) > hi; --x) ++D;
  }
  for (int32_t x = 0; x < width; ++x) {
    // topDown chooses the end of a column from which bright runs are counted; dark runs are
    // counted from the opposite end.
    if (topDown) {
      for (int32_t y = 0; y < height && light(y, x) > hi; ++y) ++E;
      for (int32_t y = height - 1; y >= 0 && light(y, x) < lo; --y) ++F;
    } else {
      for (int32_t y = 0; y < height && light(y, x) < lo; ++y) ++F;
      for (int32_t y = height - 1; y >= 0 && light(y, x) > hi; --y) ++E;
    }
  }
  // P is dark from the left plus bright from the right, Q the reverse. One must beat the vertical
  // runs, be over 80 times the other and exceed half the area: at 100 x 100 with P = 6000, Q may
  // be at most 74.
  const int64_t P = C + D, Q = A + B, area = int64_t(width) * height;
  *orientation = 0;
  if (E + F < P && Q * 80 < P && area < 2 * P) {
    *orientation = 1;
  } else if (E + F < Q && P * 80 < Q && area < 2 * Q) {
    *orientation = 2;
  }
}

uint32_t BacklitDetectorOnHSL(MHandle pool, int32_t height, int32_t width, const uint8_t* hsl, int32_t topDown,
                              uint32_t* backlit) {
  // Integer division leaves up to 9 columns and 6 rows at the far edges outside the grid.
  const int32_t cw = width / kCellColumns, ch = height / kCellRows;
  if (cw < 1 || ch < 1) return 0x2004;
  auto* tables = static_cast<int32_t*>(MMemAlloc(pool, 3 * kCells * sizeof(int32_t)));
  if (!tables) return 2;
  int32_t* L = tables;
  int32_t* sat = tables + kCells;
  int32_t* dark = tables + 2 * kCells;
  *backlit = 0;

  const uint64_t rowBytes = RowBytes(width);
  const int64_t cellArea = int64_t(cw) * ch;
  for (int r = 0; r < kCellRows; ++r) {
    for (int c = 0; c < kCellColumns; ++c) {
      int64_t lightSum = 0, satSum = 0;
      for (int32_t y = r * ch; y < r * ch + ch; ++y) {
        const uint8_t* p = hsl + uint64_t(y) * rowBytes + 3 * uint64_t(c * cw);
        for (int32_t x = 0; x < cw; ++x, p += 3) {
          satSum += p[1];
          lightSum += p[2];
        }
      }
      L[r * kCellColumns + c] = int32_t(lightSum / cellArea);
      sat[r * kCellColumns + c] = int32_t(satSum / cellArea);
    }
  }
  int32_t total = 0;
  for (int i = 0; i < kCells; ++i) total += L[i];
  const int32_t M = total / kCells;
  // The comparison is strict, so a picture with equal cells has no dark ones and leaves as not
  // backlit at the first split test.
  for (int i = 0; i < kCells; ++i) dark[i] = L[i] < M;

  Partition part = Split(L, sat, dark);
  if (!part.split) {
    MMemFree(pool, tables);
    return 0;
  }
  uint8_t orientation = 0;
  GetBacklitOrientation(height, width, hsl, topDown, M, &orientation);

  // With a dark average saturation of 120, a dark cell at saturation 150 and lightness 40 moves to
  // the bright side. The averages must then be taken again, and the dark group may have become
  // empty.
  const int32_t satFloor = std::max(part.darkSat, 100);
  if (satFloor <= 199) {
    // Saturated, not too dark cells are coloured objects rather than shadow.
    for (int i = 0; i < kCells; ++i) {
      if (dark[i] && satFloor < sat[i] && sat[i] <= 239 && L[i] > 30) dark[i] = 0;
    }
    part = Split(L, sat, dark);
    if (!part.split) {
      MMemFree(pool, tables);
      return 0;
    }
  }
  // Fixed point with 1024 as one; the added 1 avoids dividing by zero. At darkL 40, brightL 120
  // gives 2997 and fails the 3000 limit below, while 121 gives 3022 and passes.
  const int64_t ratio = int64_t(part.brightL) * 1024 / (part.darkL + 1);

  int32_t runRight = 0, runLeft = 0, runLast = 0, runFirst = 0;
  for (int r = 0; r < kCellRows; ++r) {
    for (int c = kCellColumns - 1; c >= 0 && dark[r * kCellColumns + c]; --c) ++runRight;
    for (int c = 0; c < kCellColumns && dark[r * kCellColumns + c]; ++c) ++runLeft;
  }
  for (int c = 0; c < kCellColumns; ++c) {
    for (int r = kCellRows - 1; r >= 0 && dark[r * kCellColumns + c]; --r) ++runLast;
    for (int r = 0; r < kCellRows && dark[r * kCellColumns + c]; ++r) ++runFirst;
  }
  int32_t w = width, h = height;
  if (orientation == 1) {
    std::swap(w, h);
    // The four counts move round in a cycle, so they are saved first; assigning in place would
    // overwrite one still needed.
    const int32_t first = runFirst, right = runRight, last = runLast, left = runLeft;
    runFirst = right;
    runRight = last;
    runLast = left;
    runLeft = first;
  } else if (orientation == 2) {
    std::swap(w, h);
    const int32_t first = runFirst, left = runLeft, last = runLast, right = runRight;
    runFirst = left;
    runLeft = last;
    runLast = right;
    runRight = first;
  }
  if (topDown) std::swap(runFirst, runLast);
  // An upright picture gets a bonus on both vertical counts: 300 x 400 has cw 30 and adds 3 to
  // each. Their mutual order is unchanged, but side runs must now be longer to reject.
  if (w < h) {
    runFirst += (h - w) / cw;
    runLast += (h - w) / cw;
  }
  const int32_t side = std::max(runLeft, runRight);
  const int verdict = side > runFirst ? -1 : runLast > runFirst ? 2 : 1;
  *backlit = ratio >= 3000 && part.darkL < 69 && verdict != -1;
  MMemFree(pool, tables);
  return 0;
}

void GreenDetector(MHandle, int32_t height, int32_t width, const uint8_t* hsl, uint8_t* green) {
  *green = 0;
  // Signed, because the row above is reached through the negative index 2 - rowBytes.
  const int64_t rowBytes = int64_t(RowBytes(width));
  // 64-bit counts: candidates x 1000 leaves 32 bits on pictures of a few megapixels.
  uint64_t candidates = 0, textured = 0;
  // The outermost pixels are skipped since the contrast test reads all four neighbours.
  for (int32_t y = 1; y < height - 1; ++y) {
    const uint8_t* row = hsl + y * rowBytes;
    for (int32_t x = 1; x < width - 1; ++x) {
      const uint8_t* p = row + 3 * int64_t(x);
      const int hue = p[0], sat = p[1], light = p[2];
      if (sat <= 45 || light < 35 || light > 180) continue;
      if (!((hue >= 49 && hue <= 87) || (hue >= 90 && hue <= 130))) continue;
      ++candidates;
      // Second difference of lightness: p[-1] and p[5] are the left and right pixels' lightness.
      // Neighbours 100 and 108 around 110 give 12, enough for the limit of 11, while an even ramp
      // gives 0.
      const int dx = std::abs(p[-1] - 2 * light + p[5]);
      const int dy = std::abs(p[2 - rowBytes] - 2 * light + p[2 + rowBytes]);
      if (std::max(dx, dy) >= 11) ++textured;
    }
  }
  // Green needs at least 30 percent of the whole area, border included, as candidates, and about
  // 40 percent of those textured.
  const uint64_t area = uint64_t(width) * uint64_t(height);
  if (area == 0) return;
  *green = candidates * 1000 / area > 299 && textured * 1000 / (candidates + 1) > 399;
}

}  // extern "C"
