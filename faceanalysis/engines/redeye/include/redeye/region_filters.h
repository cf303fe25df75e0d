// The eight filters that remove red regions unlike a pupil in an eye: elongated, of the wrong
// hue, next to a redder candidate, without contrast to a small neighbourhood, inside a larger red
// area, ringed by blue or green, not ringed by skin, or without an eye's dark-and-light contrast.
//
// Rules:
// - Each filter visits the regions in array order, skips removed ones (nIndex < 0), removes a
//   region by setting nIndex to -1 and returns nCount (removed regions included).
// - No filter changes the label map; every window is clipped to the labeller's window.
#pragma once

#include <cstdint>

#include "redeye/region_label.h"

namespace redeye {

extern const int32_t g_nThre_Coarse_RegionShape;
extern const int32_t g_nThre_Coarse_RegionColor;
extern const int32_t g_nThre_Coarse_NearRegion;
extern const int32_t g_nThre_Coarse_RedPoint_Ratio;
extern const int32_t g_nThre_Coarse_RedPoint_Ratio1;
extern const int32_t g_nThre_Coarse_BluePoint_Ratio;
extern const int32_t g_nThre_Coarse_SkinColor_Ratio;

int32_t TRegionLabel_RemoveRegionShape(void* pool, TRegionLabel* label, int32_t ratio);
int32_t TRegionLabel_RemoveRegionColor(void* pool, TRegionLabel* label, int32_t chroma);
int32_t TRegionLabel_RemoveNearRegion(void* pool, TRegionLabel* label, int32_t minDistance);
// Examines regions of at most 8 pixels; survivors get signed-redness nRedIn and nRedOut.
int32_t TRegionLabel_CheckRegionNeighbor(void* pool, TRegionLabel* label, const uint8_t* image);
int32_t TRegionLabel_CheckRedPoint(void* pool, TRegionLabel* label, const uint8_t* image, int32_t innerRatio,
                                   int32_t ringRatio);
int32_t TRegionLabel_CheckBluePoint(void* pool, TRegionLabel* label, const uint8_t* image, int32_t ratio);
int32_t TRegionLabel_CheckSkinColor(void* pool, TRegionLabel* label, const uint8_t* image, int32_t ratio);
int32_t TRegionLabel_CheckContrast(const uint8_t* image, TRegionLabel* label);

// Colour helpers of the filters, for pixels given as Y and zero-centred U = Cb - 128,
// V = Cr - 128; channels clamped to 0..255.
struct Rgb {
  int32_t r, g, b;
};
Rgb FixedPointRgb(int32_t Y, int32_t U, int32_t V);
Rgb EightBitRgb(int32_t Y, int32_t U, int32_t V);
// Hue 0..359 and saturation 0..100; both 0 when max <= min or max = 0.
void HueSaturation(const Rgb& c, int32_t* hue, int32_t* saturation);

}  // namespace redeye
