// Refinement of the coarse regions by two bounded scanline fills: an expansion into
// colour-continuous neighbours that drops the regions leaking past 200 pixels or a 16-pixel
// extent (lips, clothes, backgrounds), then a growth that adds the neighbours red enough to
// continue a region smoothly and drops those that grow too large.
//
// Rules:
// - The scratch plane has the mask's geometry; its contents are meaningless afterwards.
// - Both fills keep pending segments on one 8,192-byte pool block and never leave their windows
//   (the region's centre +-16 for the expansion, its box +-5 for the growth).
// - Without a stack block or division map nothing is filled and the regions stand as they are.
#pragma once

#include <cstdint>

#include "redeye/region_label.h"

namespace redeye {

extern const int32_t g_nThre_Label_RegionRefine_MaxArea;
extern const int32_t g_nThre_Label_RegionRefine_MinArea;
extern const int32_t g_nThre_Label_RegionRefine_Size;
extern const int32_t g_nThre_Label_RegionRefine1_GrowY;
extern const int32_t g_nThre_Label_RegionRefine_GrowUV;

// Expansion, size filter (compacting), relabelling, growth, size filter (marking); the count of
// the last filter, or -1 when a step leaves no region.
int32_t TRegionLabel_RegionRefine_Optimized(void* pool, TRegionLabel* label, const uint8_t* image, uint8_t* scratch,
                                            int32_t lumaStep, int32_t chromaStep);
// Grows nArea and the box of the small regions over their colour-continuous patch; the map is
// not changed. Returns 0.
int32_t TRegionLabel_RegionExpand_4YUV(void* pool, TRegionLabel* label, const uint8_t* image, uint8_t* scratch,
                                       int32_t lumaStep, int32_t chromaStep, int32_t maxArea, int32_t minArea,
                                       int32_t size);
// Adds joining pixels to each region in the map; returns nCount.
int32_t TRegionLabel_RegionGrow_Optimized(void* pool, TRegionLabel* label, const uint8_t* image, uint8_t* scratch,
                                          int32_t lumaStep, int32_t rednessStep, int32_t maxArea, int32_t size);

}  // namespace redeye
