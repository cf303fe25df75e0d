// Eye matching: after the driver has confirmed its eyes, pairs them (eye_pair.h), searches beside
// every single eye for a region that looks like it (a redness-contrast map picks the positions, a
// block difference of luma and Cr compares them), finds the pupil inside the best match, rejects
// it when it overlaps a listed candidate, verifies it with the eye cascade and appends it as a new
// eye paired with the first; finally, per pair, a single eye lying inside the pair's face band
// (between the eyes along their axis, away from the eye line across it) is rejected.
//
// Rules: internal format kRedEyeYcbycr, every block from the caller's pool in stack order, integer
// arithmetic; the list never grows beyond 200 records.
#pragma once

#include <cstdint>

#include "conversion/engine_input.h"
#include "redeye/eye_cascade.h"
#include "redeye/redeye_engine.h"
#include "redeye/region_label.h"

namespace redeye {

struct EyeRect {
  int32_t left, right, top, bottom;
};

struct EyeMatch {
  const EngineOffscreen* picture;
  int32_t fmt;
  int32_t x, y, radius;
  int32_t inner, surround;
  int32_t axisY, axisX;
  EyeRect eye;
  EyeRect mate;
  EyeRect windows[2];
  int32_t windowCount;
  void* pool;
  RedEyeProgressProc progress;
  void* userData;
  int32_t progressValue;
  int32_t scale;
  int32_t yLevel, xLevel;
  uint8_t* mask;
};

struct MateFeatureMap {
  const EngineOffscreen* picture;
  void* pool;
  EyeRect eye;     // tuned
  EyeRect window;  // tuned
  int32_t templateWidth, templateHeight;
  int32_t mapWidth, mapHeight;
  int32_t xLevel, yLevel;
  int32_t memoryLevel;
  int32_t windowFlags;
};

struct EyeRefine {
  const EngineOffscreen* picture;
  int32_t fmt;
  int32_t x, y, radius;
  uint8_t* mask;
  int32_t left, top, width, height;
  int32_t level;
  int32_t centerX, centerY, resultRadius, inner, surround;
  void* pool;
};

struct EyeFaceRect {
  int32_t cx, cy;
  int32_t alongLow, alongHigh, acrossLow, acrossHigh;
  int32_t dx, dy, length, q;
  int32_t cosine, sine;  // of the eye axis, scaled by 1,024
};

// Number of mates appended; invalidated receives the number of single eyes set to status 2.
int32_t EyeMate_Match(void* pool, const EyeCascade* cascade, RedEyeProgressProc progress, void* userData,
                      const EngineOffscreen* picture, int32_t fmt, TRegion* list, int32_t count, int32_t* invalidated);

int32_t EyePose_GetEyeRect(int32_t x, int32_t y, int32_t radius, int32_t width, int32_t height, EyeRect* rect);
int32_t log2_ll(int32_t v);

EyeMatch* EyeMatch_Init(void* pool, RedEyeProgressProc progress, int32_t progressValue, void* userData,
                        const EngineOffscreen* picture, int32_t fmt, int32_t x, int32_t y, int32_t radius,
                        int32_t axisY, int32_t axisX, const EyeRect* eye, int32_t inner, int32_t surround);
void EyeMatch_Release(EyeMatch* match);
int32_t EyeMatch_Search(EyeMatch* match);
int32_t EyeMatch_getSearchWindow(EyeMatch* match);
int32_t EyeMatch_similarityYCBYCR(const uint8_t* a, const uint8_t* b, int32_t width, int32_t height, int32_t pitch,
                                  int32_t rowStep, int32_t columnStep);

MateFeatureMap* MateFeatureMap_Init(void* pool, const EngineOffscreen* picture, const EyeRect* eye,
                                    const EyeRect* window, int32_t flags);
int32_t MateFeatureMap_tuneRect(MateFeatureMap* map, const EyeRect& eye, const EyeRect& window);

EyeRefine* EyeRefine_Init(void* pool, const EngineOffscreen* picture, int32_t fmt, int32_t x, int32_t y, int32_t radius,
                          int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t EyeRefine_Run(EyeRefine* refine);
void EyeRefine_Release(EyeRefine* refine);

void getFaceRectFromEyes(EyeFaceRect* face, int32_t x1, int32_t y1, int32_t r1, int32_t x2, int32_t y2, int32_t r2);
int32_t isInsideFace(const EyeFaceRect* face, int32_t x, int32_t y, int32_t r, int32_t* distance);
int32_t searchInvalidSingleEye(void* pool, const EyeFaceRect* face, int32_t k, int32_t p, const TRegion* list,
                               int32_t n);

}  // namespace redeye
