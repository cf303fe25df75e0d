/*
 * Discards labelled image regions that fail tests on box shape, mean colour, redness against the
 * surroundings, or the colours of nearby pixels. A filter walks the region array, skips entries
 * whose nIndex is already negative and marks a failing one with -1, so filters can be chained.
 * Neither the array nor the label map is compacted here, which keeps map value k + 1 naming region
 * k, and the returned nCount still includes the marked regions. The colour, near-region and
 * red-point tests read figures stored in the region beforehand, while the others use the box or
 * measure pixels themselves.
 */
#include "redeye/region_filters.h"

#include <cstdlib>

#include "window_access.h"

namespace redeye {

const int32_t g_nThre_Coarse_RegionShape = 6;
const int32_t g_nThre_Coarse_RegionColor = 12;
const int32_t g_nThre_Coarse_NearRegion = 6;
const int32_t g_nThre_Coarse_RedPoint_Ratio = 67;
const int32_t g_nThre_Coarse_RedPoint_Ratio1 = 150;
const int32_t g_nThre_Coarse_BluePoint_Ratio = 40;
const int32_t g_nThre_Coarse_SkinColor_Ratio = 56;

// U and V must already be centred on zero. Factors are scaled by 8192 for red and blue and by
// 16384 for green, so 11485 stands for about 1.402.
Rgb FixedPointRgb(int32_t Y, int32_t U, int32_t V) {
  return {std::clamp(Y + ((11485 * V) >> 13), 0, 255), std::clamp(Y + ((-5638 * U - 11700 * V) >> 14), 0, 255),
          std::clamp(Y + ((14515 * U) >> 13), 0, 255)};
}

// The same conversion with factors scaled by 256. Y 100 and V 40 give red 155 here but 156 in
// FixedPointRgb, so swapping the two can push a borderline pixel across a threshold.
Rgb EightBitRgb(int32_t Y, int32_t U, int32_t V) {
  return {std::clamp((256 * Y + 358 * V) >> 8, 0, 255), std::clamp((256 * Y - 183 * V - 87 * U) >> 8, 0, 255),
          std::clamp((256 * Y + 454 * U) >> 8, 0, 255)};
}

// Hue comes out in 0..359 degrees, saturation in percent of the largest channel. For (200, 50, 80)
// d is 150, saturation 75, and hue (50 - 80) * 60 / 150 = -12, wrapped to 348.
void HueSaturation(const Rgb& c, int32_t* hue, int32_t* saturation) {
  const int32_t mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b}), d = mx - mn;
  // Grey and black have no hue; leaving here also keeps the divisions by mx and d below from
  // dividing by zero.
  if (mx <= mn || mx == 0) {
    *hue = 0, *saturation = 0;
    return;
  }
  *saturation = d * 100 / mx;
  int32_t h = c.r == mx ? (c.g - c.b) * 60 / d : c.g == mx ? (c.b - c.r) * 60 / d + 120 : (c.r - c.g) * 60 / d + 240;
  *hue = h < 0 ? h + 360 : h;
}

namespace {

int32_t RegionWidth(const TRegion& r) {
  return r.nRight - r.nLeft + 1;
}
int32_t RegionHeight(const TRegion& r) {
  return r.nBottom - r.nTop + 1;
}
bool Removed(const TRegion& r) {
  return r.nIndex < 0;
}
void Remove(TRegion& r) {
  r.nIndex = -1;
}
bool InsideBox(const Box& b, int32_t x, int32_t y) {
  return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
}

// Red straddles hue 0, so the accepted range is two pieces: 0..17 and lowestHighHue..359. Grey
// input has saturation 0 and fails.
bool RedHue(const Rgb& c, int32_t lowestHighHue) {
  int32_t hue, saturation;
  HueSaturation(c, &hue, &saturation);
  return saturation > 25 && (hue <= 17 || hue >= lowestHighHue);
}

bool Chromatic(const Rgb& c, int32_t minimumMax) {
  const int32_t mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
  return mn < mx && mx >= minimumMax;
}

}  // namespace

int32_t TRegionLabel_RemoveRegionShape(void* /*pool*/, TRegionLabel* label, int32_t ratio) {
  for (int32_t k = 0; k < label->nCount; ++k) {
    TRegion& r = label->pRegions[k];
    if (Removed(r)) continue;
    const int32_t w = r.nRight - r.nLeft, h = r.nBottom - r.nTop;
    // The first test limits elongation: with ratio 6 a 3 x 1 box gives 60 >= 60 and stays, a 4 x 1
    // box gives 80 < 102 and goes. Above ratio 10 even a square fails. The second test limits the
    // difference of the sides to 5 pixels, which is the tighter rule for big boxes.
    const bool keep = 20 * (w + 1) * (h + 1) >= ((w + 1) * (w + 1) + (h + 1) * (h + 1)) * ratio && std::abs(w - h) <= 5;
    if (!keep) Remove(r);
  }
  return label->nCount;
}

// Needs the means and redness that TRegionLabel_Statistic stores, since it reads no pixels.
int32_t TRegionLabel_RemoveRegionColor(void* /*pool*/, TRegionLabel* label, int32_t chroma) {
  for (int32_t k = 0; k < label->nCount; ++k) {
    TRegion& r = label->pRegions[k];
    if (Removed(r)) continue;
    const int32_t Y = r.nMeanY, V = r.nMeanCr, U = r.nMeanCb;
    const Rgb c = FixedPointRgb(Y, U, V);
    // chroma is a percentage of luma: with chroma 12 and Y 100, V must exceed 12. V must also be
    // more than 1.2 times |U|, whichever sign U has.
    const bool keep = 100 * V > Y * chroma && 10 * V > 12 * std::abs(U) && V > 7 && Y >= 25 &&
                      r.nRedIn - r.nRedOut >= 11 && Chromatic(c, 48) && RedHue(c, 310);
    if (!keep) Remove(r);
  }
  return label->nCount;
}

int32_t TRegionLabel_RemoveNearRegion(void* /*pool*/, TRegionLabel* label, int32_t minDistance) {
  TRegion* regions = label->pRegions;
  // Regions are judged from last to first against neighbours at lower positions, so within a pair
  // it is the later region that can go. Those neighbours are not judged yet, so one that is
  // removed later in the pass has still had its effect.
  for (int32_t k = label->nCount - 1; k >= 0; --k) {
    TRegion& r = regions[k];
    if (Removed(r)) continue;
    const Box w = Widened(*label, r, std::max({RegionWidth(r), RegionHeight(r), minDistance}));
    for (int32_t y = w.top; y <= w.bottom && !Removed(r); ++y)
      for (int32_t x = w.left; x <= w.right && !Removed(r); ++x) {
        const int32_t l = LabelAt(*label, x, y);
        if (l < 1 || l > k) continue;
        // The neighbour must be strictly ahead both in its own redness and in its lead over its
        // surroundings; a tie in either leaves the region in place.
        const TRegion& other = regions[l - 1];
        if (!Removed(other) && other.nRedIn > r.nRedIn &&
            int32_t(other.nRedIn) - other.nRedOut > int32_t(r.nRedIn) - r.nRedOut)
          Remove(r);
      }
  }
  return label->nCount;
}

// Measures regions of area 8 or less again in a window close around them; larger ones pass
// untouched. Without the division map nothing is judged.
int32_t TRegionLabel_CheckRegionNeighbor(void* pool, TRegionLabel* label, const uint8_t* image) {
  const int32_t* map = MemPoolDivisionMap(pool);
  if (map == nullptr) return label->nCount;
  for (int32_t k = 0; k < label->nCount; ++k) {
    TRegion& r = label->pRegions[k];
    if (Removed(r) || r.nArea > 8) continue;
    const Box w = Widened(*label, r, std::max({RegionWidth(r), RegionHeight(r), 2}));
    int32_t in = 0, out = 0, outside = 0, cold = 0, yellow = 0;
    for (int32_t y = w.top; y <= w.bottom; ++y)
      for (int32_t x = w.left; x <= w.right; ++x) {
        const uint8_t* p = PixelAt(*label, image, x, y);
        const int32_t red = SignedRedness(map, p);
        if (LabelAt(*label, x, y) == k + 1) {
          in += red;
          continue;
        }
        out += red, ++outside;
        const int32_t Y = p[2], U = p[0] - 128, V = p[1] - 128;
        // One pixel can count as both cold and yellow, since the two tests are independent.
        if (V < 0 && (100 * V < -20 * Y || 10 * U < -Y)) ++cold;
        if (100 * U < -30 * Y && U < -V) ++yellow;
      }
    in = r.nArea ? in / r.nArea : in;
    out = outside ? out / outside : out;
    // The limits scale with area: a region of 4 pixels tolerates 18 cold and 12 yellow ones. A
    // survivor takes over the redness measured here, which is what later filters then read.
    if (in - out >= 12 && 100 * cold <= 450 * r.nArea && 100 * yellow <= 300 * r.nArea) {
      r.nRedIn = int16_t(in);
      r.nRedOut = int16_t(out);
    } else {
      Remove(r);
    }
  }
  return label->nCount;
}

// Removes a region when too many other pixels nearby resemble it, first in a box around its
// centre, then in the ring outside that box. It relies on the stored means and redness.
int32_t TRegionLabel_CheckRedPoint(void* /*pool*/, TRegionLabel* label, const uint8_t* image, int32_t innerRatio,
                                   int32_t ringRatio) {
  for (int32_t k = 0; k < label->nCount; ++k) {
    TRegion& r = label->pRegions[k];
    if (Removed(r)) continue;
    int32_t s = std::max(RegionWidth(r), RegionHeight(r)), reach = 2 * s;
    if (s <= 1) s = 2, reach = 4;
    const int32_t cx = (r.nLeft + r.nRight) >> 1, cy = (r.nTop + r.nBottom) >> 1;
    const Box inner = ClipBox(*label, cx - reach, cy - reach, cx + reach, cy + reach);
    int32_t regionHue = 0, unused;
    const Rgb mean = EightBitRgb(r.nMeanY, r.nMeanCb, r.nMeanCr);
    if (Chromatic(mean, 0)) HueSaturation(mean, &regionHue, &unused);
    // Bounds for a pixel's redness 255 * V / (Y + 1): above hi it counts outright, at lo or below
    // it does not, and in between the hue decides. With nRedIn 60 and nRedOut 20, lo is 50 and hi
    // is 72.
    const int32_t lo = (3 * r.nRedIn + r.nRedOut) >> 2, hi = r.nRedIn + 12;
    const auto redLike = [&](const uint8_t* p) {
      const int32_t U = p[0] - 128, V = p[1] - 128, Y = p[2];
      if (V <= 0 || 10 * V <= 12 * U || Y < 25 || Y <= r.nMeanY - 16) return false;
      if (255 * V > 180 * (Y + 1) || 255 * V > hi * (Y + 1)) return true;
      if (255 * V <= lo * (Y + 1)) return false;
      const Rgb c = EightBitRgb(Y, U, V);
      if (!Chromatic(c, 53)) return false;
      int32_t hue, saturation;
      HueSaturation(c, &hue, &saturation);
      // The difference is taken around the hue circle: region hue 358 and pixel hue 2 give -356,
      // wrapped to 4, which still matches.
      int32_t delta = hue - regionHue;
      if (delta < 0) delta += 360;
      return delta <= 4 || delta >= 356;
    };
    int32_t count1 = 0;
    for (int32_t y = inner.top; y <= inner.bottom; ++y)
      for (int32_t x = inner.left; x <= inner.right; ++x)
        if (LabelAt(*label, x, y) != k + 1 && redLike(PixelAt(*label, image, x, y))) ++count1;
    // innerRatio is a percentage of the area: with 67 and area 30, 21 such pixels remove the
    // region and 20 do not.
    if (100 * count1 > r.nArea * innerRatio) {
      Remove(r);
      continue;
    }
    const Box ring = ClipBox(*label, cx - 3 * s, cy - 3 * s, cx + 3 * s, cy + 3 * s);
    int32_t count2 = 0;
    for (int32_t y = ring.top; y <= ring.bottom; ++y)
      for (int32_t x = ring.left; x <= ring.right; ++x)
        if (!InsideBox(inner, x, y) && redLike(PixelAt(*label, image, x, y))) ++count2;
    // Unclipped, the ring holds 20 * s * s + 4 * s pixels, so the second condition asks for nearly
    // half of it. Without it a small region, whose area limit is low, would go because of a few
    // stray pixels.
    if (100 * count2 > r.nArea * ringRatio && count2 > 9 * s * s) Remove(r);
  }
  return label->nCount;
}

int32_t TRegionLabel_CheckBluePoint(void* /*pool*/, TRegionLabel* label, const uint8_t* image, int32_t ratio) {
  for (int32_t k = 0; k < label->nCount; ++k) {
    TRegion& r = label->pRegions[k];
    if (Removed(r)) continue;
    int32_t s = std::max(RegionWidth(r), RegionHeight(r)), t = 3 * s;
    if (s <= 1) s = 2, t = 6;
    const int32_t m = (t + 1) >> 1;
    const Box outer = Widened(*label, r, m);
    // The band examined lies between this hole and the outer box: s = 5 gives t = 15 and m = 8, so
    // it is 3 pixels wide. The hole may reach past the image because it is used for comparison
    // alone.
    const Box hole{r.nLeft - s, r.nTop - s, r.nRight + s, r.nBottom + s};
    int32_t blue = 0;
    for (int32_t y = outer.top; y <= outer.bottom; ++y)
      for (int32_t x = outer.left; x <= outer.right; ++x) {
        if (InsideBox(hole, x, y)) continue;
        const uint8_t* p = PixelAt(*label, image, x, y);
        const int32_t U = p[0] - 128, V = p[1] - 128, Y = p[2];
        if ((U >= 8 && U > V && 100 * U > 24 * Y && Y > 64) ||
            (V < 0 && Y >= 49 && (100 * V < -30 * Y || 100 * U < -12 * Y)))
          ++blue;
      }
    if (100 * blue > ratio * r.nArea) Remove(r);
  }
  return label->nCount;
}

int32_t TRegionLabel_CheckSkinColor(void* /*pool*/, TRegionLabel* label, const uint8_t* image, int32_t ratio) {
  for (int32_t k = 0; k < label->nCount; ++k) {
    TRegion& r = label->pRegions[k];
    if (Removed(r)) continue;
    const int32_t s = std::max({RegionWidth(r), RegionHeight(r), 2});
    const Box outer = Widened(*label, r, 2 * s);
    const Box hole{r.nLeft - s, r.nTop - s, r.nRight + s, r.nBottom + s};
    int32_t total = 0, notSkin = 0;
    for (int32_t y = outer.top; y <= outer.bottom; ++y)
      for (int32_t x = outer.left; x <= outer.right; ++x) {
        if (InsideBox(hole, x, y)) continue;
        ++total;
        const uint8_t* p = PixelAt(*label, image, x, y);
        const Rgb c = FixedPointRgb(p[2], p[0] - 128, p[1] - 128);
        int32_t hue, sat;
        HueSaturation(c, &hue, &sat);
        const int32_t value = std::max({c.r, c.g, c.b}) * 100 / 255;
        // For hues up to 49 the limits combine: hue 40, saturation 60, value 90 sum to 190 and
        // pass as skin, while hue 49, saturation 70, value 90 reach 218 and do not.
        if (sat <= 2 || (hue >= 51 && hue <= 279) || (hue >= 281 && hue <= 299 && sat > 30 && value > 60) ||
            (sat > 80 && value > 40) || (hue <= 49 && sat + value + 2 * hue - 40 > 200))
          ++notSkin;
      }
    // Equality removes too, so a ring without pixels gives 0 >= 0 and the region goes.
    if (100 * notSkin >= ratio * total) Remove(r);
  }
  return label->nCount;
}

int32_t TRegionLabel_CheckContrast(const uint8_t* image, TRegionLabel* label) {
  for (int32_t k = 0; k < label->nCount; ++k) {
    TRegion& r = label->pRegions[k];
    if (Removed(r)) continue;
    const Box w = Widened(*label, r, 4);
    int32_t maxY = 0, minY = 255, largestCr = 0, reddestY = 0, reddestCb = 128, smallestBackgroundCr = 255;
    for (int32_t y = w.top; y <= w.bottom; ++y)
      for (int32_t x = w.left; x <= w.right; ++x) {
        const uint8_t* p = PixelAt(*label, image, x, y);
        maxY = std::max<int32_t>(maxY, p[2]);
        minY = std::min<int32_t>(minY, p[2]);
        const int32_t l = LabelAt(*label, x, y);
        // Luma and Cb are taken along with the largest Cr, so the colour test below describes one
        // real pixel. Among equal Cr values the first in scan order stays.
        if (l == k + 1 && p[1] > largestCr) largestCr = p[1], reddestY = p[2], reddestCb = p[0];
        if (l == 0) smallestBackgroundCr = std::min<int32_t>(smallestBackgroundCr, p[1]);
      }
    const int32_t V = largestCr - 128, U = reddestCb - 128, Y = reddestY;
    const Rgb c = FixedPointRgb(Y, U, V);
    // A flat window fails: with maxY 200, minY 140 removes the region and 139 passes. If no
    // background pixel is seen, smallestBackgroundCr stays 255, the difference is negative and the
    // region is removed.
    const bool remove = 10 * minY >= 7 * maxY || largestCr < 148 || largestCr - smallestBackgroundCr < 18 ||
                        !(80 * V > 12 * Y && 10 * V > 12 * std::abs(U) && Y >= 25) || !Chromatic(c, 48) ||
                        !RedHue(c, 320);
    if (remove) Remove(r);
  }
  return label->nCount;
}

}  // namespace redeye
