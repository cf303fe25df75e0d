// Coarse red-eye candidates: the colour tests that mark pixels which may belong to a red (or
// golden) pupil in a downscaled CbCrY image, the pipelines that turn the mask into a short ranked
// list of regions, and the grid of 25 search blocks of the whole-picture search.
//
// Per search: TRedEyeCoarseDetect_Init, TRegionLabel_Init on the embedded labeller (origin 0, 0,
// the image size, pitch = width, capacity 1,500), one pipeline, copy the candidates,
// TRegionLabel_Clear, TRedEyeCoarseDetect_Clear. After a run the first nCount records of
// label.pRegions are the candidates, best first, with byte-redness nRedIn and nRedOut.
//
// Pipeline results: the candidate count, or the negative code of the first step that left no
// region (-1..-3 labelling, -4 refinement, -5 shape, -6 colour, -7 near, -10 neighbourhood,
// -11 red point, -12 blue point, -13 skin, -102 contrast). A detector without its mask or
// labeller finds nothing (-1).
#pragma once

#include <cstdint>

#include "conversion/engine_input.h"
#include "redeye/image_layer.h"
#include "redeye/region_label.h"

namespace redeye {

struct TRedEyeCoarseDetect {
  const uint8_t* pImage;  // the caller's CbCrY image
  uint8_t* pMask;         // 0 or 255 per pixel, from the pool
  int32_t nWidth, nHeight;
  TRegionLabel label;
};

// Positional prior weights of the 5 x 5 block grid, row by row.
extern const int32_t g_nDistributing[25];

// Null mask when the pool has no room (the detector then finds nothing).
void TRedEyeCoarseDetect_Init(void* pool, TRedEyeCoarseDetect* detector, const uint8_t* image, int32_t width,
                              int32_t height);
void TRedEyeCoarseDetect_Clear(void* pool, TRedEyeCoarseDetect* detector);
void TRedEyeCoarseDetect_ColorDetect(TRedEyeCoarseDetect* detector);
void TGoldedEyeCoarseDetect_ColorDetect(TRedEyeCoarseDetect* detector);
int32_t TRedEyeCoarseDetect_Run(void* pool, TRedEyeCoarseDetect* detector);
int32_t TRedEyeCoarseDetect_Min_Run(void* pool, TRedEyeCoarseDetect* detector);
// At most 50 candidates.
int32_t TGoldenEyeCoarseDetect_Run(void* pool, TRedEyeCoarseDetect* detector);

// Builds the columns x rows (5 x 5) blocks over the picture for base size 512 x 384 and the
// given overlap, sorted by skin weight (strongest first); writes the picture's downscale factor.
void TRedEyeCoarseDetect_InitBlock(RedEyeBlock* blocks, const EngineOffscreen* picture, int32_t fmt, int32_t baseWidth,
                                   int32_t baseHeight, int32_t overlap, int32_t columns, int32_t rows, int32_t* factor);

// Two-valued mask operations on a half-size plane ((nWidth >> 1) x (nHeight >> 1)); r >= 1.
void TRedEyeCoarseDetect_Expand(void* pool, TRedEyeCoarseDetect* detector, uint8_t* plane, int32_t r);
void TRedEyeCoarseDetect_Shrink(void* pool, TRedEyeCoarseDetect* detector, uint8_t* plane, int32_t r);
// Sets to 255 every enclosed region of 0 that does not touch the plane's border. It labels
// with the embedded labeller itself: call it while that labeller is not in use.
void TRedEyeCoarseDetect_FillHoles_Single(void* pool, TRedEyeCoarseDetect* detector, uint8_t* plane);
int32_t TRedEyeCoarseDetect_GetSkinCount(const EngineOffscreen* picture, int32_t fmt, int32_t x, int32_t y,
                                         int32_t width, int32_t height, int32_t step);

}  // namespace redeye
