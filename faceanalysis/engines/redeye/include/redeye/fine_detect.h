// Fine red-eye detection: whether a crop around one coarse candidate (at most 128 x 128 picture
// pixels) holds one compact red pupil, and if so its centre, radius and the mean byte redness
// inside and around it. Five steps: a redness histogram split, a central mask with a minimum
// contrast, one dominant region, a minimum mean gap, and radial redness edges voted by radius
// whose disc the region must fill.
//
// Use: TRedEyeFineDetect_Init, TRedEyeFineDetect_InitMask_Fast; on 1 read nCenterX + nX0,
// nCenterY + nY0, nRadius, nMeanIn, nMeanOut; then TRedEyeFineDetect_Clear. Every rejection,
// and a pool without room, gives 0 and leaves the pool as it was.
#pragma once

#include <cstdint>

#include "conversion/engine_input.h"
#include "redeye/region_label.h"

namespace redeye {

struct TRedEyeFineDetect {
  uint8_t* pImage;    // the crop as a CbCrY image
  uint8_t* pRedness;  // byte redness per pixel
  uint8_t* pMask;     // 0 or 255
  int32_t nValid;     // informative: 0 once a step rejected the candidate
  int32_t nWidth, nHeight;
  int32_t nX0, nY0;  // crop origin in the picture
  int32_t nMeanIn, nMeanOut;
  int32_t nLeft, nRight, nTop, nBottom;  // box of the chosen region, crop coordinates
  int32_t nRadius;
  int32_t nCenterX, nCenterY;
  int32_t nScore;  // disc fill, 1,024 = full
};

extern const int32_t g_nThre_Fine_MinArea;
extern const int32_t g_nThre_Fine_MEANGAP_INF;
extern const int32_t g_nThre_Fine_PupilBall;

// Crops [left, right] x [top, bottom]; returns the crop's result (0 when the planes or the crop
// could not be made; the detector then rejects).
int32_t TRedEyeFineDetect_Init(void* pool, TRedEyeFineDetect* detector, const EngineOffscreen* picture, int32_t fmt,
                               int32_t left, int32_t top, int32_t right, int32_t bottom);
void TRedEyeFineDetect_Clear(void* pool, TRedEyeFineDetect* detector);
// The whole decision with the candidate's inner and surround byte redness; 1 pupil, 0 rejected.
int32_t TRedEyeFineDetect_InitMask_Fast(void* pool, TRedEyeFineDetect* detector, int32_t inner, int32_t surround);

void TRedEyeFineDetect_InitMask_getHist(void* pool, TRedEyeFineDetect* detector, int32_t* histogram);
int32_t TRedEyeFineDetect_InitMask_getThreshold(int32_t inner, int32_t surround, const int32_t* histogram);
int32_t TRedEyeFineDetect_InitMask_getMask(TRedEyeFineDetect* detector, int32_t threshold);
void TRedEyeFineDetect_RegionGrow(void* pool, TRedEyeFineDetect* detector, int32_t threshold);
int32_t TRedEyeFineDetect_InitMask_initRegion(void* pool, TRedEyeFineDetect* detector, TRegionLabel* label,
                                              int32_t* index);
void TRedEyeFineDetect_InitMask_getCenter(TRedEyeFineDetect* detector, const TRegionLabel* label, int32_t index);
int32_t TRedEyeFineDetect_DetectPupilBall_Fast(void* pool, TRedEyeFineDetect* detector, int32_t threshold);

// Geometry of the radial edge model around the chosen box.
struct TRedEdgeGeometry {
  int32_t centerX, centerY;
  int32_t minRadius2, maxRadius2;
  int32_t bins;
  int32_t expected;
  int32_t left, right, top, bottom;  // scan range, inclusive
};
void GetRedEdgeImage_Sub2(const TRedEyeFineDetect* detector, TRedEdgeGeometry* geometry);
void GetRedEdgeImage_Sub(const TRedEdgeGeometry& geometry, int32_t width, uint32_t* histogram, const uint8_t* redness);
// The pupil radius, or 0 when no edge supports any radius.
int32_t GetRedEdgeImage(void* pool, TRedEyeFineDetect* detector);

}  // namespace redeye
