/*
 * Turns a byte mask into labelled regions with area, box and redness figures, then splits,
 * measures, ranks and prunes them. The label map holds 0 for background and otherwise a region's
 * array position plus 1, and the measuring loops rely on that match. RunLabel fills the map from a
 * mask through an equivalence table, while TRegionLabel_RegionLabel_Self rebuilds the regions from
 * the map after pixels have been cut out. A removed region has a negative nIndex and keeps its
 * slot until a later step compacts the array. TRegionLabel_Init must provide both buffers before
 * labelling, and TRegionLabel_Clear gives them back.
 */
#include "redeye/region_label.h"

#include <cstring>

#include "window_access.h"

namespace redeye {

// A region is cut when the redness inside it spreads by more than this.
const int32_t g_nThre_Label_CheckRegion = 24;
// TRegionLabel_RemoveRegionSize treats these limits as exclusive, so areas 1..127 pass and a box
// may measure up to 15 pixels a side.
const int32_t g_nThre_Label_RegionSize_MaxArea = 128;
const int32_t g_nThre_Label_RegionSize_MinArea = 0;
const int32_t g_nThre_Label_RegionSize_Size = 15;

namespace {

TRegion NewRegion(int32_t area, int32_t index, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  TRegion r{};
  r.nArea = area;
  r.nIndex = index;
  r.nLeft = left, r.nTop = top, r.nRight = right, r.nBottom = bottom;
  return r;
}

void Include(TRegion& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  r.nLeft = std::min(r.nLeft, left);
  r.nTop = std::min(r.nTop, top);
  r.nRight = std::max(r.nRight, right);
  r.nBottom = std::max(r.nBottom, bottom);
}

// Parent 0 marks a root, which is why 0 cannot serve as a real label. Links lead to larger labels,
// so the walk ends.
uint32_t Root(const TLabelEquivalence* table, uint32_t l) {
  while (table[l].parent != 0) l = table[l].parent;
  return l;
}

// Works run by run from the top row down, right to left within a row: a run takes over the label
// of the runs it touches above, or gets a new one if it touches none. Missing buffers, empty sizes
// or a failed allocation give 0 regions.
int32_t RunLabel(TRegionLabel* label, const uint8_t* mask, uint8_t value, int32_t remap, void* pool, bool eight) {
  label->nCount = 0;
  const int32_t W = label->nWidth, H = label->nHeight;
  if (label->pLabelMap == nullptr || label->pRegions == nullptr || W < 1 || H < 1 || label->nCapacity < 1) return 0;
  // Labels are collected once per separate run in the row above, so W entries are enough.
  auto* collected = static_cast<uint32_t*>(MemPoolAlloc(pool, uint32_t(W) * 4));
  if (collected == nullptr) return 0;
  // An entry takes 16 bytes. Entry 0 is reserved for background, so capacity 10 allows the
  // provisional labels 9 down to 1.
  auto* table = static_cast<TLabelEquivalence*>(MemPoolAlloc(pool, uint32_t(label->nCapacity) * 16));
  if (table == nullptr) {
    MemPoolFree(pool, collected);
    return 0;
  }
  int32_t* map = label->pLabelMap;
  std::memset(map, 0, size_t(W) * size_t(H) * 4);
  // Entry 0 keeps parent 0, which lets ReIndex map background to background.
  table[0] = TLabelEquivalence{};
  // Provisional labels are handed out downwards: a larger label is an older one.
  uint32_t next = uint32_t(label->nCapacity) - 1;
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* row = mask + MaskIndex(*label, 0, y);
    int32_t* mapRow = map + int64_t{y} * W;
    for (int32_t x = W - 1; x >= 0;) {
      if (row[x] != value) {
        --x;
        continue;
      }
      const int32_t xe = x;
      while (x >= 0 && row[x] == value) --x;
      const int32_t xs = x + 1;
      int32_t n = 0;
      if (y > 0) {
        // Eight-connectivity looks one pixel further on both sides: run 3..5 reads columns 2..6 of
        // the row above.
        const int32_t a = eight ? std::max(xs - 1, 0) : xs, b = eight ? std::min(xe + 1, W - 1) : xe;
        const int32_t* up = mapRow - W;
        // A run above carries a single label, so it is read once, at its first pixel inside the
        // range.
        for (int32_t i = a; i <= b; ++i)
          if (up[i] != 0 && (i == a || up[i - 1] == 0)) collected[n++] = uint32_t(up[i]);
      }
      uint32_t chosen;
      if (n == 0) {
        if (next == 0) continue;  // label budget spent: the run stays background
        chosen = next--;
        table[chosen] = {0, uint32_t(xe - xs + 1), int16_t(xs), int16_t(xe), int16_t(y), int16_t(y)};
      } else {
        chosen = collected[0];
        if (n > 1) {
          // R becomes the largest and thus oldest root, and the labels on the paths walked are
          // hung directly below it: when roots 9 and 7 meet, 7 gets parent 9. AdjustIndexList
          // depends on parents being larger than their children.
          uint32_t R = 0;
          for (int32_t i = 0; i < n; ++i) R = std::max(R, Root(table, collected[i]));
          for (int32_t i = 0; i < n; ++i)
            for (uint32_t c = collected[i]; c != 0 && c < R;) {
              const uint32_t parent = table[c].parent;
              table[c].parent = R;
              c = parent;
            }
          chosen = R;
        }
        // With a single label above, this entry need not be a root; AdjustIndexList adds the
        // partial counts and boxes together later. minY needs no update because rows are visited
        // downwards.
        TLabelEquivalence& e = table[chosen];
        e.count += uint32_t(xe - xs + 1);
        e.minX = std::min<int16_t>(e.minX, int16_t(xs));
        e.maxX = std::max<int16_t>(e.maxX, int16_t(xe));
        e.maxY = int16_t(y);
      }
      for (int32_t i = xs; i <= xe; ++i) mapRow[i] = int32_t(chosen);
    }
  }
  label->nCount = AdjustIndexList(label->pRegions, table, label->nCapacity, int32_t(next) + 1);
  // Without remap the map keeps provisional labels, which do not match positions in pRegions.
  if (remap) ReIndex(map, table, W * H);
  MemPoolFree(pool, table);
  MemPoolFree(pool, collected);
  return label->nCount;
}

// Moves the regions with nIndex >= 0 to the front in order and rewrites the map: entries of
// removed regions become 0, the others their region's new position + 1.
int32_t CompactAndRelabel(TRegionLabel* label) {
  int32_t kept = 0;
  for (int32_t i = 0; i < label->nCount; ++i)
    if (label->pRegions[i].nIndex >= 0) label->pRegions[i].nIndex = kept++;
  const int32_t pixels = label->nWidth * label->nHeight;
  // The map has to be rewritten before the regions move, because it finds the new number at the
  // old position. With the second of three regions removed, labels 1, 2, 3 become 1, 0, 2.
  for (int32_t i = 0; i < pixels; ++i) {
    const int32_t l = label->pLabelMap[i];
    if (l > 0) label->pLabelMap[i] = l <= label->nCount ? label->pRegions[l - 1].nIndex + 1 : 0;
  }
  // A new position is not above the old one, so copying forward overwrites slots that were already
  // handled.
  for (int32_t i = 0; i < label->nCount; ++i) {
    const TRegion& r = label->pRegions[i];
    if (r.nIndex >= 0) label->pRegions[r.nIndex] = r;
  }
  label->nCount = kept;
  return kept;
}

}  // namespace

// Stores the geometry in either case, but returns null when a size or the capacity is below 1 or
// the pool has no room.
int32_t* TRegionLabel_Init(void* pool, TRegionLabel* label, int32_t x0, int32_t y0, int32_t width, int32_t height,
                           int32_t pitch, int32_t imageHeight, int32_t capacity) {
  *label = TRegionLabel{nullptr, nullptr, x0, y0, width, height, pitch, imageHeight, 0, capacity};
  if (width < 1 || height < 1 || capacity < 1) return nullptr;
  label->pRegions = static_cast<TRegion*>(MemPoolAlloc(pool, uint32_t(capacity) * sizeof(TRegion)));
  if (label->pRegions == nullptr) return nullptr;
  label->pLabelMap = static_cast<int32_t*>(MemPoolAlloc(pool, uint32_t(width) * uint32_t(height) * 4));
  // The label ends up with both buffers or with neither.
  if (label->pLabelMap == nullptr) {
    MemPoolFree(pool, label->pRegions);
    label->pRegions = nullptr;
  }
  return label->pLabelMap;
}

void TRegionLabel_Clear(void* pool, TRegionLabel* label) {
  MemPoolFree(pool, label->pLabelMap);
  MemPoolFree(pool, label->pRegions);
  label->pLabelMap = nullptr;
  label->pRegions = nullptr;
  // Later loops over the regions then have nothing to visit.
  label->nCount = 0;
}

// A connectivity other than 4 is treated as 8.
int32_t TRegionLabel_RegionLabel(void* pool, TRegionLabel* label, const uint8_t* mask, int32_t connectivity,
                                 uint8_t value, int32_t remap) {
  return connectivity == 4 ? TRegionLabel_RegionLabel4(label, mask, value, remap, pool)
                           : TRegionLabel_RegionLabel8(label, mask, value, remap, pool);
}

int32_t TRegionLabel_RegionLabel4(TRegionLabel* label, const uint8_t* mask, uint8_t value, int32_t remap, void* pool) {
  return RunLabel(label, mask, value, remap, pool, false);
}

int32_t TRegionLabel_RegionLabel8(TRegionLabel* label, const uint8_t* mask, uint8_t value, int32_t remap, void* pool) {
  return RunLabel(label, mask, value, remap, pool, true);
}

// Turns provisional entries into regions and reuses parent for the result, the region's position
// plus 1. With capacity 10 and lowest 7, roots 9 and 8 become regions 1 and 2, and label 7 with
// parent 9 becomes 1 and adds its count and box there. Going downwards is what makes a parent
// ready before its children.
int32_t AdjustIndexList(TRegion* regions, TLabelEquivalence* table, int32_t capacity, int32_t lowest) {
  uint32_t k = 1;
  for (int32_t l = capacity - 1; l >= lowest && l > 0; --l) {
    TLabelEquivalence& e = table[l];
    if (e.parent == 0) {
      e.parent = k;
      regions[k - 1] = NewRegion(int32_t(e.count), int32_t(k - 1), e.minX, e.minY, e.maxX, e.maxY);
      ++k;
    } else {
      // The parent is older, so its word is already final.
      e.parent = table[e.parent].parent;
      TRegion& r = regions[e.parent - 1];
      r.nArea += int32_t(e.count);
      Include(r, e.minX, e.minY, e.maxX, e.maxY);
    }
  }
  return int32_t(k - 1);
}

// Has to run after AdjustIndexList; before that, parent is a link between labels and not a region
// number.
int32_t ReIndex(int32_t* labelMap, const TLabelEquivalence* table, int32_t pixelCount) {
  for (int32_t i = 0; i < pixelCount; ++i) labelMap[i] = int32_t(table[labelMap[i]].parent);
  return 1;
}

// Old label values are ignored: touching non-zero pixels form one region, so former neighbours
// merge. The scan looks back to the left and upper pixels, which already carry new labels. The
// region array is built anew, so earlier statistics are lost.
int32_t TRegionLabel_RegionLabel_Self(void* pool, TRegionLabel* label, int32_t connectivity) {
  const int32_t W = label->nWidth, H = label->nHeight;
  TRegion* regions = label->pRegions;
  label->nCount = 0;
  // During this scan a negative nIndex is a link, not a removal: ~nIndex is the region merged
  // into, so -1 leads to region 0 and -4 to region 3.
  const auto rootOf = [regions](int32_t r) {
    while (regions[r].nIndex < 0) r = ~regions[r].nIndex;
    return r;
  };
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      int32_t& entry = LabelAt(*label, x, y);
      if (entry == 0) continue;
      int32_t roots[4];
      int32_t n = 0;
      const auto look = [&](int32_t nx, int32_t ny) {
        if (nx < 0 || ny < 0 || nx >= W) return;
        const int32_t l = LabelAt(*label, nx, ny);
        if (l == 0) return;
        const int32_t r = rootOf(l - 1);
        // A root reached through two neighbours is listed once; otherwise its area would be added
        // twice.
        for (int32_t i = 0; i < n; ++i)
          if (roots[i] == r) return;
        roots[n++] = r;
      };
      look(x - 1, y);
      look(x, y - 1);
      if (connectivity == 8) {
        look(x - 1, y - 1);
        look(x + 1, y - 1);
      }
      if (n == 0) {
        // The capacity also covers provisional regions that are merged afterwards.
        if (label->nCount >= label->nCapacity) {
          entry = 0;  // no room for another region: the pixel joins none
          continue;
        }
        regions[label->nCount] = NewRegion(1, label->nCount, x, y, x, y);
        entry = ++label->nCount;
        continue;
      }
      // The lowest position wins, so links lead downwards and cannot form a loop.
      const int32_t target = *std::min_element(roots, roots + n);
      TRegion& t = regions[target];
      for (int32_t i = 0; i < n; ++i) {
        if (roots[i] == target) continue;
        TRegion& r = regions[roots[i]];
        t.nArea += r.nArea;
        Include(t, r.nLeft, r.nTop, r.nRight, r.nBottom);
        r.nIndex = ~t.nIndex;
      }
      t.nArea += 1;
      Include(t, x, y, x, y);
      entry = target + 1;
    }
  }
  const int32_t count = label->nCount;
  if (count == 0) return 0;
  auto* rootTable = static_cast<int32_t*>(MemPoolAlloc(pool, uint32_t(count) * 4));
  auto* position = static_cast<int32_t*>(rootTable ? MemPoolAlloc(pool, uint32_t(count) * 4) : nullptr);
  // Without both tables the map cannot be renumbered, so it is cleared to agree with an empty
  // region list.
  if (position == nullptr) {
    MemPoolFree(pool, rootTable);
    std::memset(label->pLabelMap, 0, size_t(W) * size_t(H) * 4);
    label->nCount = 0;
    return 0;
  }
  // Roots are resolved first because compacting overwrites the links. If region 1 of three was
  // merged into 0, rootTable is 1, 1, 3 and region 2 gets position 2, so label 3 becomes 2.
  for (int32_t i = 0; i < count; ++i) rootTable[i] = rootOf(i) + 1;
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (rootTable[i] != i + 1) continue;
    position[i] = kept + 1;
    regions[kept] = regions[i];
    regions[kept].nIndex = kept;
    ++kept;
  }
  for (int32_t i = 0; i < W * H; ++i) {
    const int32_t l = label->pLabelMap[i];
    if (l > 0) label->pLabelMap[i] = position[rootTable[l - 1] - 1];
  }
  MemPoolFree(pool, position);
  MemPoolFree(pool, rootTable);
  label->nCount = kept;
  return kept;
}

// Clears weak pixels in the map alone; areas and boxes keep their old values until the regions are
// rebuilt.
void TRegionLabel_CheckRegion(void* pool, TRegionLabel* label, const uint8_t* image, int32_t threshold) {
  const int32_t* map = MemPoolDivisionMap(pool);
  if (map == nullptr) return;
  for (int32_t k = 0; k < label->nCount; ++k) {
    const TRegion& r = label->pRegions[k];
    if (r.nArea <= 4) continue;
    int32_t largest = 0, smallest = 255;
    for (int32_t y = r.nTop; y <= r.nBottom; ++y)
      for (int32_t x = r.nLeft; x <= r.nRight; ++x)
        if (LabelAt(*label, x, y) == k + 1) {
          const int32_t red = SignedRedness(map, PixelAt(*label, image, x, y));
          largest = std::max(largest, red);
          smallest = std::min(smallest, red);
        }
    if (largest - smallest <= threshold) continue;
    for (int32_t y = r.nTop; y <= r.nBottom; ++y)
      for (int32_t x = r.nLeft; x <= r.nRight; ++x) {
        int32_t& entry = LabelAt(*label, x, y);
        // The cut lies a quarter of the way from smallest to largest: 20 and 60 put it at 30, so
        // 29 is cleared and 30 stays.
        if (entry == k + 1 && 4 * SignedRedness(map, PixelAt(*label, image, x, y)) < 3 * smallest + largest) entry = 0;
      }
  }
}

// Relabelling must follow the cut, which may have left a region in several pieces.
int32_t TRegionLabel_SplitRegion(void* pool, TRegionLabel* label, const uint8_t* image) {
  TRegionLabel_CheckRegion(pool, label, image, g_nThre_Label_CheckRegion);
  return TRegionLabel_RegionLabel_Self(pool, label, 8);
}

// Remapping is switched on because the split compares map entries with k + 1. The negative codes
// tell which stage came up empty. The size step marks without compacting, so the count returned on
// success includes marked regions.
int32_t TRegionLabel_SplitRegion_First(void* pool, TRegionLabel* label, const uint8_t* image, const uint8_t* mask) {
  if (TRegionLabel_RegionLabel(pool, label, mask, 4, 255, 1) < 1) return -1;
  if (TRegionLabel_SplitRegion(pool, label, image) < 1) return -2;
  if (TRegionLabel_RemoveRegionSize(pool, label, g_nThre_Label_RegionSize_MaxArea, g_nThre_Label_RegionSize_MinArea,
                                    g_nThre_Label_RegionSize_Size, 0) < 1)
    return -3;
  return label->nCount;
}

int32_t TRegionLabel_RemoveRegionSize(void* /*pool*/, TRegionLabel* label, int32_t maxArea, int32_t minArea,
                                      int32_t size, int32_t compact) {
  for (int32_t i = 0; i < label->nCount; ++i) {
    TRegion& r = label->pRegions[i];
    const bool passes =
        minArea < r.nArea && r.nArea < maxArea && r.nRight - r.nLeft < size && r.nBottom - r.nTop < size;
    // A region that passes is left as it is, so an earlier removal is not undone.
    if (!passes) r.nIndex = -1;
  }
  return compact < 1 ? label->nCount : CompactAndRelabel(label);
}

// Stores mean colour and mean redness inside the region, and the redness of the window around it.
// Pixels of other regions count as outside.
void TRegionLabel_Statistic(void* pool, TRegionLabel* label, const uint8_t* image) {
  const int32_t* map = MemPoolDivisionMap(pool);
  if (map == nullptr) return;
  for (int32_t k = 0; k < label->nCount; ++k) {
    TRegion& r = label->pRegions[k];
    if (r.nIndex < 0) continue;
    const Box w = Widened(*label, r, 2 * std::max(r.nRight - r.nLeft + 1, r.nBottom - r.nTop + 1));
    int32_t sumY = 0, sumCr = 0, sumCb = 0, redIn = 0, redOut = 0, pixels = 0;
    for (int32_t y = w.top; y <= w.bottom; ++y)
      for (int32_t x = w.left; x <= w.right; ++x, ++pixels) {
        const uint8_t* p = PixelAt(*label, image, x, y);
        const int32_t red = SignedRedness(map, p);
        if (LabelAt(*label, x, y) == k + 1) {
          sumY += p[2], sumCr += p[1] - 128, sumCb += p[0] - 128, redIn += red;
        } else {
          redOut += red;
        }
      }
    // Division truncates toward zero, and a count of zero hands back the sum instead of dividing.
    const auto mean = [](int32_t sum, int32_t n) { return int16_t(n == 0 ? sum : sum / n); };
    r.nMeanY = mean(sumY, r.nArea);
    r.nMeanCr = mean(sumCr, r.nArea);
    r.nMeanCb = mean(sumCb, r.nArea);
    r.nRedIn = mean(redIn, r.nArea);
    // The outside count is derived from nArea, so the area has to agree with the map.
    r.nRedOut = mean(redOut, pixels - r.nArea);
  }
}

// Replaces nRedIn and nRedOut with means of ByteRedness and leaves the colour means alone. Pixels
// are counted by label, so a stale nArea does no harm here.
void TRegionLabel_Statistic1(void* pool, TRegionLabel* label, const uint8_t* image) {
  const int32_t* map = MemPoolDivisionMap(pool);
  if (map == nullptr) return;
  for (int32_t k = 0; k < label->nCount; ++k) {
    TRegion& r = label->pRegions[k];
    if (r.nIndex < 0) continue;
    const Box w = Widened(*label, r, 2 * std::max(r.nRight - r.nLeft + 1, r.nBottom - r.nTop + 1));
    int32_t in = 0, out = 0, nIn = 0, nOut = 0;
    for (int32_t y = w.top; y <= w.bottom; ++y)
      for (int32_t x = w.left; x <= w.right; ++x) {
        const int32_t red = ByteRedness(map, PixelAt(*label, image, x, y));
        if (LabelAt(*label, x, y) == k + 1)
          in += red, ++nIn;
        else
          out += red, ++nOut;
      }
    r.nRedIn = int16_t(nIn ? in / nIn : 0);
    r.nRedOut = int16_t(nOut ? out / nOut : 0);
  }
}

// Drops removed regions, then orders the rest by falling score. The map is not rewritten, so its
// entries still refer to the positions before the call.
int32_t TRegionLabel_SortEvaluation(void* /*pool*/, TRegionLabel* label) {
  TRegion* regions = label->pRegions;
  int32_t kept = 0;
  for (int32_t i = 0; i < label->nCount; ++i)
    if (regions[i].nIndex >= 0) regions[kept++] = regions[i];
  label->nCount = kept;
  // One pixel of area weighs as much as 32 steps of redness: area 10 with a lead of 20 scores 340
  // and beats area 9 with a lead of 50, at 338.
  const auto score = [](const TRegion& r) { return 32 * r.nArea + r.nRedIn - r.nRedOut; };
  for (int32_t i = 0; i < kept; ++i) {
    for (int32_t j = i + 1; j < kept; ++j)
      if (score(regions[i]) < score(regions[j])) std::swap(regions[i], regions[j]);
    regions[i].nIndex = i;
  }
  return kept;
}

// nWeight must be set beforehand: without a positive weight the cutoff is 0 and the whole list
// goes. With a best weight of 100 the cutoff is 700 >> 4 = 43, so 43 is removed and 44 stays.
int32_t TRegionLabel_RemoveWorst(void* /*pool*/, TRegionLabel* label) {
  int32_t best = 0;
  for (int32_t i = 0; i < label->nCount; ++i) best = std::max<int32_t>(best, label->pRegions[i].nWeight);
  for (int32_t i = 0; i < label->nCount; ++i)
    if (label->pRegions[i].nWeight <= (7 * best) >> 4) label->pRegions[i].nIndex = -1;
  return CompactAndRelabel(label);
}

}  // namespace redeye
