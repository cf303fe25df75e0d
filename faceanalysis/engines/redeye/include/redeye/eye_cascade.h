// Eye verification: whether a square window around a point of the picture looks like an eye.
// A luma and a Cr sample around the point are taken upright and at 45 degrees, each tried in
// four quarter turns and at the window sides that match the pupil radius; windows with an
// implausible brightness, redness or contrast are rejected before a four-stage boosted cascade of
// binned Haar features over both channels decides.
//
// Rules:
// - The cascade is built per engine call into the caller's pool (EX_LoadEyeCascade) from the
//   trained tables cFType, fLeftAndBin, fHVals and released in exactly the reverse order.
// - ValidateSingle takes its blocks after everything its caller holds and gives them back before
//   it returns; -4 when the pool cannot give them.
// - Integer arithmetic only: 8.8 fixed point feature geometry, 64-bit variances on word pairs.
// - Samples keep the neutral value 128 where the window leaves the picture; nothing outside the
//   picture is ever read.
#pragma once

#include <cstdint>

#include "conversion/engine_input.h"

namespace redeye {

constexpr int32_t kEyeStages = 4;
constexpr int32_t kEyeFeatures = 180;
constexpr int32_t kEyeBins = 16;
constexpr int32_t kEyeBaseWindow = 24;

// Features per stage, in stage order, and the stage thresholds (a sum below rejects).
extern const int32_t kEyeStageFeatures[kEyeStages];
extern const int32_t kEyeStageThresholds[kEyeStages];
// Thresholds of the running total after each stage.
extern const int32_t kEyeCumulativeThresholds[kEyeStages];
extern const int32_t nDirection[8];
extern const int32_t iWindowSize[10];

// Trained tables: per feature f, cFType bytes 6f..6f+5 (channel 0 luma / 2 Cr, kind 0, 1 or 4,
// x, y, width, height in the 24 x 24 base window); fLeftAndBin 2f bin origin, 2f + 1 bin width;
// fHVals 16f + b the score of bin b.
extern const uint8_t cFType[kEyeFeatures * 6];
extern const int16_t fLeftAndBin[kEyeFeatures * 2];
extern const int16_t fHVals[kEyeFeatures * kEyeBins];

struct EyeCascadeFeature {
  uint8_t channel;
  int8_t kind;
  int8_t x, y, width, height;
  int32_t binCount;
  int32_t binOrigin;
  int32_t binWidth;
  int32_t* scores;
};

struct EyeCascadeStage {
  int32_t featureCount;
  int32_t threshold;
  EyeCascadeFeature* features;
};

struct EyeCascade {
  int32_t stageCount;
  EyeCascadeStage* stages;
};

EyeCascade* EX_LoadEyeCascade(void* pool);
void EX_ReleaseEyeCascade(void* pool, EyeCascade* cascade);

// 1 eye, 0 no eye, -4 pool exhausted.
int32_t ValidateSingle(void* pool, const EyeCascade* cascade, const EngineOffscreen* picture, int32_t fmt, int32_t x,
                       int32_t y, int32_t radius);

// The sample geometry for a pupil radius: radius raised to 3, the sample step (a power of two so
// that 10 r fits in 96 sample pixels), the even sample size n and the sample side n + 4.
struct EyeSampleGeometry {
  int32_t radius, step, n, side;
};
EyeSampleGeometry GetEyeSampleGeometry(int32_t radius);
// The window sides ValidateSingle tests for this geometry, in order; returns their number.
int32_t GetEyeWindowSides(const EyeSampleGeometry& g, int32_t* sides);

// The mean and contrast gates of the centred window [a, b] x [a, b] of a side x side integral
// image of channel 0 (luma) or 2 (Cr); squareSum: the window's sum of squares. True when the
// window passes, with its deviation x 256.
bool EyeWindowGate(const uint32_t* integral, int32_t side, int32_t a, int32_t b, uint32_t squareSum, int32_t channel,
                   int32_t* deviation);

// 1 when every stage passes (score written), else 0. scale: window side x 256 / 24; deviations:
// standard deviation x 256.
int32_t EX_RealTestEyeSample(const EyeCascade* cascade, const uint32_t* lumaIntegral, const uint32_t* crIntegral,
                             int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t scale,
                             int32_t lumaDeviation, int32_t crDeviation, int32_t* score);
// Haar feature value of kind 0 (columns), 1 (rows) or 4 (quadrants); x, y, w, h in 8.8.
int32_t CalHaarFeatures(const uint32_t* integral, int32_t width, int32_t height, int32_t kind, int32_t x, int32_t y,
                        int32_t w, int32_t h);

// Inclusive integral image of the square image turned by code 0, 2 (quarter left), 4 (half) or
// -2 (quarter right).
int32_t IntegralTwoImage_Fast(const uint8_t* image, int32_t width, int32_t height, uint32_t* integral, int32_t code);
// Entry k: sum of squares over the centred window of side 2k.
int32_t IntegralSquareTwoImage_Fast(const uint8_t* image, int32_t width, int32_t height, uint32_t* table);
// Inclusive integral images of an image and of its squares.
void IntegralTwoImage(const uint8_t* image, int32_t width, int32_t height, uint32_t* integral,
                      uint32_t* squareIntegral);

// Samples n x n luma and Cr (rows bottom-up) around (x, y) over sourceSize picture pixels every
// step pixels: code 0 upright, -1 turned by 45 degrees. Does nothing for another format.
int32_t Downsample_Y_Cr(const EngineOffscreen* picture, int32_t fmt, int32_t x, int32_t y, int32_t sourceSize,
                        int32_t code, uint8_t* luma, uint8_t* cr, int32_t n, int32_t step);
void Downsample_Y_Cr_YCBYCR(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t cx, int32_t cy,
                            int32_t sourceSize, int32_t code, uint8_t* luma, uint8_t* cr, int32_t n, int32_t step);

// 64-bit arithmetic on (low, high) word pairs.
void RER_Int64Sub(uint32_t aLow, uint32_t aHigh, uint32_t bLow, uint32_t bHigh, uint32_t* low, uint32_t* high);
void RER_Multi32to64(uint32_t a, uint32_t b, uint32_t* low, uint32_t* high);
uint32_t RER_MSRoot_Int64(uint32_t low, uint32_t high);
// The quotient's low 32 bits.
uint32_t RER_DivI64to32(uint32_t low, uint32_t high, uint32_t divisor);

}  // namespace redeye
