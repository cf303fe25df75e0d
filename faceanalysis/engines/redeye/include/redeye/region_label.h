// Region labelling of the red-eye stages: a byte mask into a label map and region records,
// relabelling in place, trimming of uneven regions, the size filter, colour statistics and the
// ranking of the survivors. The refinement and the candidate filters (region_refine.h,
// region_filters.h) work on the same state.
//
// Rules:
// - The labeller describes a window of a CbCrY image (Cb, Cr, Y per pixel): window pixel (x, y)
//   is image pixel (nX0 + x, nY0 + y) of rows nPitch pixels long; the mask has the same geometry
//   with one byte per pixel. The label map holds nWidth x nHeight labels: 0 background, k + 1 a
//   pixel of region k.
// - Every block comes from the pool and is released in reverse order. A failed allocation gives
//   no regions (count 0), never a write through a null block.
// - Redness: signed = ((Cr - 128) x map[256 + Y]) >> 15, about 255 (Cr - 128) / (Y + 1);
//   byte = ((Cr - 128) x map[Y]) >> 15, plus 128, clamped to 0..255 (map: the pool's division map).
#pragma once

#include <cstdint>

namespace redeye {

// One region; 56 bytes.
struct TRegion {
  int32_t nArea;
  int32_t nIndex;                        // position in the array; -1 removed by a filter
  int32_t nLeft, nTop, nRight, nBottom;  // inclusive, window coordinates
  int16_t nMeanY, nMeanCr, nMeanCb;      // means of Y, Cr - 128, Cb - 128
  int16_t nRedIn, nRedOut;               // mean redness inside and around
  int16_t nWeight;                       // read only by TRegionLabel_RemoveWorst
  uint16_t nStatus;                      // kept by the driver
  uint16_t nMate;                        // kept by the driver and the mate search
  int32_t nPair[4];                      // kept by the driver
};
static_assert(sizeof(TRegion) == 56);

struct TRegionLabel {
  TRegion* pRegions;
  int32_t* pLabelMap;
  int32_t nX0, nY0;
  int32_t nWidth, nHeight;
  int32_t nPitch;
  int32_t nImageHeight;
  int32_t nCount;     // regions in pRegions, removed ones included until a compaction
  int32_t nCapacity;  // size of pRegions and label budget of the run labeller
};

// Provisional label record of the run labeller: 16 bytes.
struct TLabelEquivalence {
  uint32_t parent;  // 0 for a root; after AdjustIndexList the final region number
  uint32_t count;
  int16_t minX, maxX;
  int16_t minY, maxY;
};

extern const int32_t g_nThre_Label_CheckRegion;
extern const int32_t g_nThre_Label_RegionSize_MaxArea;
extern const int32_t g_nThre_Label_RegionSize_MinArea;
extern const int32_t g_nThre_Label_RegionSize_Size;

// Takes the region array, then the label map; returns the map, or null (nothing held) when the
// pool has no room.
int32_t* TRegionLabel_Init(void* pool, TRegionLabel* label, int32_t x0, int32_t y0, int32_t width, int32_t height,
                           int32_t pitch, int32_t imageHeight, int32_t capacity);
void TRegionLabel_Clear(void* pool, TRegionLabel* label);

// Run labelling of the mask bytes equal to value (connectivity 4, else 8); sets and returns
// nCount. Regions are numbered by their oldest run: top row first, right to left within a row.
int32_t TRegionLabel_RegionLabel(void* pool, TRegionLabel* label, const uint8_t* mask, int32_t connectivity,
                                 uint8_t value, int32_t remap);
int32_t TRegionLabel_RegionLabel4(TRegionLabel* label, const uint8_t* mask, uint8_t value, int32_t remap, void* pool);
int32_t TRegionLabel_RegionLabel8(TRegionLabel* label, const uint8_t* mask, uint8_t value, int32_t remap, void* pool);
// Resolves provisional labels capacity - 1 down to lowest into regions; returns their count.
int32_t AdjustIndexList(TRegion* regions, TLabelEquivalence* table, int32_t capacity, int32_t lowest);
int32_t ReIndex(int32_t* labelMap, const TLabelEquivalence* table, int32_t pixelCount);

// Relabels the nonzero map entries into connected regions in raster order; returns nCount. A
// pixel that would open a region beyond the capacity becomes background.
int32_t TRegionLabel_RegionLabel_Self(void* pool, TRegionLabel* label, int32_t connectivity);
void TRegionLabel_CheckRegion(void* pool, TRegionLabel* label, const uint8_t* image, int32_t threshold);
int32_t TRegionLabel_SplitRegion(void* pool, TRegionLabel* label, const uint8_t* image);
// Label, split, size filter; the region count or -1, -2, -3 for the first step that left none.
int32_t TRegionLabel_SplitRegion_First(void* pool, TRegionLabel* label, const uint8_t* image, const uint8_t* mask);
int32_t TRegionLabel_RemoveRegionSize(void* pool, TRegionLabel* label, int32_t maxArea, int32_t minArea, int32_t size,
                                      int32_t compact);
void TRegionLabel_Statistic(void* pool, TRegionLabel* label, const uint8_t* image);
void TRegionLabel_Statistic1(void* pool, TRegionLabel* label, const uint8_t* image);
// Drops removed regions and orders the rest by 32 x area + nRedIn - nRedOut, best first.
int32_t TRegionLabel_SortEvaluation(void* pool, TRegionLabel* label);
int32_t TRegionLabel_RemoveWorst(void* pool, TRegionLabel* label);

}  // namespace redeye
