/*
 * Looks for one compact patch of high redness in a crop and measures how well it fills a disc.
 * TRedEyeFineDetect_Init allocates three planes from the pool and copies the crop.
 * TRedEyeFineDetect_InitMask_Fast then builds a redness map, thresholds it into a mask, keeps a
 * single region, and has the radius voted by edges around its centre. The steps pass results
 * through the detector's fields and planes, so their order is fixed. A rejected step clears nValid
 * and returns 0, and TRedEyeFineDetect_Clear releases the planes at the end.
 */
#include "redeye/fine_detect.h"

#include <cstdlib>
#include <cstring>

#include "redeye/image_layer.h"
#include "redeye/mem_pool.h"
#include "window_access.h"

namespace redeye {

const int32_t g_nThre_Fine_MinArea = 4;
const int32_t g_nThre_Fine_MEANGAP_INF = 10;
// On the scale of nScore, where a completely masked disc gives about 1024, this asks for a little
// over 31 percent.
const int32_t g_nThre_Fine_PupilBall = 320;

namespace {

constexpr int32_t kCentralGap = 9;
constexpr int32_t kBorderBandLow = 15, kBorderBandHigh = 85;
constexpr int32_t kFineLabelCapacity = 500;
constexpr int32_t kGradientFloor = 8;

int32_t Reject(TRedEyeFineDetect* d) {
  d->nValid = 0;
  return 0;
}

}  // namespace

int32_t TRedEyeFineDetect_Init(void* pool, TRedEyeFineDetect* detector, const EngineOffscreen* picture, int32_t fmt,
                               int32_t left, int32_t top, int32_t right, int32_t bottom) {
  TRedEyeFineDetect& d = *detector;
  d = TRedEyeFineDetect{};
  d.nWidth = right - left + 1, d.nHeight = bottom - top + 1;
  d.nX0 = left, d.nY0 = top;
  // The crop writes whole pairs, so only an even width fills every row.
  if (d.nWidth < 2 || d.nWidth % 2 != 0 || d.nHeight < 1) return 0;
  const uint32_t pixels = uint32_t(d.nWidth) * uint32_t(d.nHeight);
  d.pRedness = static_cast<uint8_t*>(MemPoolAlloc(pool, pixels));
  // Each allocation runs only if the one before succeeded, so a null pImage reveals a failure of
  // any of the three.
  d.pMask = d.pRedness ? static_cast<uint8_t*>(MemPoolAlloc(pool, pixels)) : nullptr;
  d.pImage = d.pMask ? static_cast<uint8_t*>(MemPoolAlloc(pool, pixels * 3)) : nullptr;
  if (d.pImage == nullptr) {
    TRedEyeFineDetect_Clear(pool, detector);
    return 0;
  }
  const int32_t cropped = CropImage(picture, fmt, d.pImage, left, top, right, bottom);
  if (cropped == 0) TRedEyeFineDetect_Clear(pool, detector);
  return cropped;
}

void TRedEyeFineDetect_Clear(void* pool, TRedEyeFineDetect* detector) {
  // Reverse order of allocation, because the pool takes back only its newest block. Blocks taken
  // after Init must therefore be freed before this call.
  MemPoolFree(pool, detector->pImage);
  MemPoolFree(pool, detector->pMask);
  MemPoolFree(pool, detector->pRedness);
  detector->pImage = nullptr;
  detector->pMask = nullptr;
  detector->pRedness = nullptr;
}

void TRedEyeFineDetect_InitMask_getHist(void* pool, TRedEyeFineDetect* detector, int32_t* histogram) {
  std::memset(histogram, 0, 256 * sizeof(int32_t));
  const int32_t* map = MemPoolDivisionMap(pool);
  const int32_t pixels = detector->nWidth * detector->nHeight;
  const uint8_t* p = detector->pImage;
  for (int32_t i = 0; i < pixels; ++i, p += 3) {
    // Without the division map, or when the second and third bytes add up to 126 or less, redness
    // counts as 0. Such pixels still enter bin 0, so the histogram sums to the pixel count.
    const int32_t r = map == nullptr || p[1] + p[2] <= 126 ? 0 : ByteRedness(map, p);
    detector->pRedness[i] = uint8_t(r);
    ++histogram[r];
  }
}

int32_t TRedEyeFineDetect_InitMask_getThreshold(int32_t inner, int32_t surround, const int32_t* histogram) {
  int32_t lo = 256, hi = -1;
  for (int32_t i = 0; i < 256; ++i)
    if (histogram[i] != 0) {
      lo = std::min(lo, i);
      hi = i;
    }
  // Mean bin of [first, last], 0 when those bins are empty.
  const auto mean = [histogram](int32_t first, int32_t last, bool* empty) {
    int64_t weighted = 0, count = 0;
    for (int32_t i = std::max(first, 0); i <= std::min(last, 255); ++i)
      weighted += int64_t{i} * histogram[i], count += histogram[i];
    *empty = count == 0;
    return count == 0 ? 0 : int32_t(weighted / count);
  };
  // The midpoint is the answer when no T lies strictly between surround and inner - 1: inner 30
  // and surround 28 give 29.
  int32_t result = (inner + surround) >> 1, best = -1;
  for (int32_t T = surround + 1; T < inner - 1; ++T) {
    bool lowEmpty, highEmpty;
    const int32_t m1 = mean(lo, T - 1, &lowEmpty);
    const int32_t m2 = mean(T + 1, hi, &highEmpty);
    // Picks the T with the widest gap between the mean below and the mean above; ties keep the
    // lowest. With 100 pixels at 10, 20 at 50, surround 20 and inner 60, T 21 already reaches 40
    // and wins. A T with nothing above it gets a negative or zero gap, so it loses to a real
    // split.
    const int32_t diff = highEmpty ? -m1 : m2 - m1;
    if (diff > best) best = diff, result = T;
  }
  return result;
}

int32_t TRedEyeFineDetect_InitMask_getMask(TRedEyeFineDetect* detector, int32_t threshold) {
  TRedEyeFineDetect& d = *detector;
  const int32_t w = d.nWidth, h = d.nHeight;
  std::memset(d.pMask, 0, size_t(w) * size_t(h));
  // Bounds of the middle third on each axis; a height of 30 gives rows 11 to 20.
  const int32_t rowFirst = h / 3 + 1, rowLast = 2 * h / 3, columnFirst = w / 3 + 1, columnLast = 2 * w / 3;
  int64_t in = 0, out = 0;
  int32_t inCount = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t i = y * w + x;
      const int32_t r = d.pRedness[i];
      const bool central = y >= rowFirst && y <= rowLast && x >= columnFirst && x <= columnLast;
      const uint8_t* p = d.pImage + i * 3;
      const int32_t U = p[0] - 128, V = p[1] - 128;
      // The colour test keeps U within two thirds of V on either side: V 30 allows U from -19 to
      // 19. Pixels that fail any part count towards the outer mean, wherever they lie.
      if (central && V >= 1 && r > threshold && -2 * V < 3 * U && 3 * U < 2 * V) {
        d.pMask[i] = 255;
        in += r, ++inCount;
      } else {
        out += r;
      }
    }
  const int32_t outCount = w * h - inCount;
  if (inCount == 0 || outCount == 0) return Reject(detector);
  d.nMeanIn = int32_t(in / inCount);
  d.nMeanOut = int32_t(out / outCount);
  return d.nMeanIn - d.nMeanOut > kCentralGap ? 1 : Reject(detector);
}

void TRedEyeFineDetect_RegionGrow(void* /*pool*/, TRedEyeFineDetect* detector, int32_t threshold) {
  TRedEyeFineDetect& d = *detector;
  const int32_t w = d.nWidth, h = d.nHeight;
  // Widens the search to the middle half, columns 7 to 21 for a width of 30. The colour limits
  // equal those of getMask after cancelling, so growth comes from the larger area and the new
  // threshold. Added pixels need not touch the mask.
  for (int32_t y = h / 4; y < 3 * h / 4; ++y)
    for (int32_t x = w / 4; x < 3 * w / 4; ++x) {
      const int32_t i = y * w + x;
      const uint8_t* p = d.pImage + i * 3;
      const int32_t U = p[0] - 128, V = p[1] - 128;
      if (d.pMask[i] == 0 && V >= 1 && -10 * V < 15 * U && 15 * U < 10 * V && d.pRedness[i] > threshold)
        d.pMask[i] = 255;
    }
}

int32_t TRedEyeFineDetect_InitMask_initRegion(void* pool, TRedEyeFineDetect* detector, TRegionLabel* label,
                                              int32_t* index) {
  TRedEyeFineDetect& d = *detector;
  const int32_t w = d.nWidth, h = d.nHeight;
  *index = 0;
  // Rejection also clears the label, so the caller must clear it only after success.
  const auto reject = [&] {
    TRegionLabel_Clear(pool, label);
    return Reject(detector);
  };
  if (label->nCount < 1) return reject();
  TRegion* regions = label->pRegions;
  TRegion& first = regions[0];
  // Only the first region is held to the border band; -1 takes it out of the choice. For a width
  // of 30, a left edge up to 4 or a right edge from 26 drops it.
  if (100 * first.nLeft <= kBorderBandLow * w || 100 * first.nRight >= kBorderBandHigh * w ||
      100 * first.nTop <= kBorderBandLow * h || 100 * first.nBottom >= kBorderBandHigh * h)
    first.nIndex = -1;
  int32_t best = -1;
  for (int32_t k = 0; k < label->nCount; ++k)
    if (regions[k].nIndex >= 0 && (best < 0 || regions[k].nArea > regions[best].nArea)) best = k;
  if (best < 0) return reject();
  // A rival above 90 percent of the largest area makes the choice ambiguous: against 100, an area
  // of 91 rejects and 90 does not.
  for (int32_t k = 0; k < label->nCount; ++k)
    if (k != best && regions[k].nIndex >= 0 && 10 * regions[k].nArea > 9 * regions[best].nArea) return reject();
  if (regions[best].nArea < g_nThre_Fine_MinArea) return reject();
  // The winner moves to slot 0 but the label map keeps its old number, which is why the original
  // position is returned through index.
  if (best > 0) regions[0] = regions[best];
  regions[0].nIndex = 0;
  label->nCount = 1;
  *index = best;
  return 1;
}

void TRedEyeFineDetect_InitMask_getCenter(TRedEyeFineDetect* detector, const TRegionLabel* label, int32_t index) {
  TRedEyeFineDetect& d = *detector;
  const int32_t pixels = d.nWidth * d.nHeight;
  std::memset(d.pMask, 0, size_t(pixels));
  int64_t in = 0, out = 0;
  int32_t inCount = 0;
  for (int32_t i = 0; i < pixels; ++i) {
    // The map holds region position plus one. Rebuilding the mask from it drops the other regions,
    // and the two means are then taken over the whole crop.
    if (label->pLabelMap[i] == index + 1) {
      d.pMask[i] = 255;
      in += d.pRedness[i], ++inCount;
    } else {
      out += d.pRedness[i];
    }
  }
  d.nMeanIn = inCount ? int32_t(in / inCount) : 0;
  d.nMeanOut = pixels - inCount ? int32_t(out / (pixels - inCount)) : 0;
}

void GetRedEdgeImage_Sub2(const TRedEyeFineDetect* detector, TRedEdgeGeometry* g) {
  const TRedEyeFineDetect& d = *detector;
  // About 1.5 times the region's mean half side. A box of 8 x 8 gives 6, a radius band of 4 to 7
  // and 8 bins.
  g->expected = (((3 * (d.nRight - d.nLeft) + 3) >> 1) + ((3 * (d.nBottom - d.nTop) + 3) >> 1)) >> 2;
  const int32_t rmin = 8 * g->expected / 10, rmax = 12 * g->expected / 10;
  g->minRadius2 = rmin * rmin;
  g->maxRadius2 = rmax * rmax;
  g->bins = rmax + 1;
  g->centerX = d.nCenterX, g->centerY = d.nCenterY;
  // Stays one pixel inside the crop because the gradient reads all four neighbours.
  g->left = std::max(d.nCenterX - g->bins, 1);
  g->right = std::min(d.nCenterX + g->bins, d.nWidth - 2);
  g->top = std::max(d.nCenterY - g->bins, 1);
  g->bottom = std::min(d.nCenterY + g->bins, d.nHeight - 2);
}

void GetRedEdgeImage_Sub(const TRedEdgeGeometry& g, int32_t width, uint32_t* histogram, const uint8_t* redness) {
  for (int32_t y = g.top; y <= g.bottom; ++y)
    for (int32_t x = g.left; x <= g.right; ++x) {
      const int64_t dx = x - g.centerX, dy = y - g.centerY, d2 = dx * dx + dy * dy;
      if (d2 < g.minRadius2 || d2 > g.maxRadius2) continue;
      const uint8_t* r = redness + y * width + x;
      const int64_t gx = int64_t{r[1]} - r[-1], gy = int64_t{r[-width]} - r[width];
      const int64_t c = dy * gy - dx * gx;
      const int64_t strength = std::abs(gx) + std::abs(gy);
      // Accepts gradients within about 26.6 degrees of the radius, pointing inward or outward. At
      // dx 4, dy 0 with gx -20, gy 5 gives 32000 > 27200 and votes 25 into bin 4, while gy 10
      // gives 32000 on both sides and fails.
      if (5 * c * c > 4 * (gx * gx + gy * gy) * d2 && strength > kGradientFloor) {
        const uint32_t bin = MSRoot_Int(uint32_t(d2));
        if (int32_t(bin) < g.bins) histogram[bin] += uint32_t(strength);
      }
    }
}

int32_t GetRedEdgeImage(void* pool, TRedEyeFineDetect* detector) {
  TRedEdgeGeometry g;
  GetRedEdgeImage_Sub2(detector, &g);
  auto* histogram = static_cast<uint32_t*>(MemPoolAlloc(pool, uint32_t(g.bins) * 4));
  if (histogram == nullptr) return 0;
  std::memset(histogram, 0, size_t(g.bins) * 4);
  GetRedEdgeImage_Sub(g, detector->nWidth, histogram, detector->pRedness);
  const int32_t rmin = 8 * g.expected / 10, rmax = 12 * g.expected / 10;
  int64_t best = 0;
  int32_t radius = 0;
  for (int32_t rho = std::max(rmin, 1); rho < rmax; ++rho)
    if (100 * int64_t{histogram[rho]} > best * rho) {
      best = 100 * int64_t{histogram[rho]} / rho;
      radius = rho;
    }
  MemPoolFree(pool, histogram);
  return best == 0 ? 0 : radius;
}

int32_t TRedEyeFineDetect_DetectPupilBall_Fast(void* pool, TRedEyeFineDetect* detector, int32_t threshold) {
  TRedEyeFineDetect& d = *detector;
  d.nCenterX = (d.nLeft + d.nRight) >> 1;
  d.nCenterY = (d.nTop + d.nBottom) >> 1;
  const int32_t R = GetRedEdgeImage(pool, detector);
  if (R <= 0) return Reject(detector);
  d.nRadius = R;
  d.nMeanIn = d.nMeanOut = 0;
  int64_t in = 0, out = 0;
  int32_t inCount = 0, outCount = 0;
  uint32_t core = 0;
  const int32_t x0 = std::max(d.nCenterX - 2 * R, 0), x1 = std::min(d.nCenterX + 2 * R, d.nWidth - 1);
  const int32_t y0 = std::max(d.nCenterY - 2 * R, 0), y1 = std::min(d.nCenterY + 2 * R, d.nHeight - 1);
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) {
      const int32_t d2 = (x - d.nCenterX) * (x - d.nCenterX) + (y - d.nCenterY) * (y - d.nCenterY);
      if (d2 > 4 * R * R) continue;
      const int32_t i = y * d.nWidth + x;
      // Masked pixels count as inside up to 2R, unmasked ones as outside only between R and 2R.
      // Unmasked pixels within R enter neither mean but lower the score by missing from core.
      if (d.pMask[i] != 0) {
        in += d.pRedness[i], ++inCount;
        if (d2 <= R * R) ++core;
      } else if (d2 > R * R) {
        out += d.pRedness[i], ++outCount;
      }
    }
  if (inCount) d.nMeanIn = int32_t(in / inCount);
  if (outCount) d.nMeanOut = int32_t(out / outCount);
  // 14336 / 44 is 1024 / (22 / 7), so the score is the masked share of the disc times 1024. R 5
  // with 40 core pixels gives 521.
  d.nScore = int32_t(core * 14336u / (44u * uint32_t(R * R)));
  return d.nScore > threshold ? 1 : Reject(detector);
}

int32_t TRedEyeFineDetect_InitMask_Fast(void* pool, TRedEyeFineDetect* detector, int32_t inner, int32_t surround) {
  TRedEyeFineDetect& d = *detector;
  d.nRadius = 0;
  if (d.pImage == nullptr || d.pMask == nullptr || d.pRedness == nullptr) return Reject(detector);
  auto* histogram = static_cast<int32_t*>(MemPoolAlloc(pool, 256 * 4));
  if (histogram == nullptr) return Reject(detector);
  TRedEyeFineDetect_InitMask_getHist(pool, detector, histogram);
  const int32_t threshold = TRedEyeFineDetect_InitMask_getThreshold(inner, surround, histogram);
  // Has to go back before the label is allocated, or it would no longer be the newest block.
  MemPoolFree(pool, histogram);
  d.nValid = 1;
  if (!TRedEyeFineDetect_InitMask_getMask(detector, threshold)) return 0;
  TRedEyeFineDetect_RegionGrow(pool, detector, (d.nMeanIn + d.nMeanOut) >> 1);
  TRegionLabel label;
  if (TRegionLabel_Init(pool, &label, 0, 0, d.nWidth, d.nHeight, d.nWidth, d.nHeight, kFineLabelCapacity) == nullptr)
    return Reject(detector);
  TRegionLabel_RegionLabel(pool, &label, d.pMask, 8, 255, 1);
  int32_t index = 0;
  if (!TRedEyeFineDetect_InitMask_initRegion(pool, detector, &label, &index)) return 0;
  const TRegion& chosen = label.pRegions[0];
  d.nLeft = chosen.nLeft, d.nTop = chosen.nTop, d.nRight = chosen.nRight, d.nBottom = chosen.nBottom;
  // Reads the label map, so it must come before the clear; the box was copied out above for the
  // same reason.
  TRedEyeFineDetect_InitMask_getCenter(detector, &label, index);
  TRegionLabel_Clear(pool, &label);
  // getMask applied the same gap of 10 to its first mask; here it is tested again for the one
  // region that is left.
  if (d.nMeanIn < d.nMeanOut + g_nThre_Fine_MEANGAP_INF) return Reject(detector);
  return TRedEyeFineDetect_DetectPupilBall_Fast(pool, detector, g_nThre_Fine_PupilBall);
}

}  // namespace redeye
