// Image measures of the photo quality engine. Each takes an 8-bit grey image of w x h pixels whose
// rows lie `stride` bytes apart (row 0 is the bottom row of the picture) and answers with a defect bit.
// Rules every measure keeps:
// - pictures below 16 x 16 pixels get no bit;
// - work memory comes from the C heap and is released before return; when an allocation fails
//   the measure answers 0 (no defect);
// - nothing survives a call: values one step hands to the next travel through out-parameters,
//   so the measures may run on different pictures in different threads.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kQualitySlightlyBlurred = 4,
  kQualityBlurred = 8,
  kQualityBacklit = 16,
  kQualityUnderExposed = 32,
  kQualityOverExposed = 64,
  kQualityNoisy = 128,
};

// Blur: 0, 4 (slightly blurred) or 8 (blurred), measured at two scales.
uint32_t ImageBlurEsti(const uint8_t* grey, int32_t w, int32_t h, int32_t stride);
// Blur level 0 .. 4 at one scale; the largest of the four direction values goes to *maxBlur
// (0 sharp .. 1 fully blurred). A direction without any neighbour difference counts as 1.
int32_t BlurEsti(const uint8_t* grey, int32_t w, int32_t h, int32_t stride, double* maxBlur);
// Level of two scales: a and its largest direction value A at the finer, b at the coarser scale,
// difference = B - A; large for pictures above 1,200,000 pixels.
int32_t CombineBlurLevels(int32_t a, int32_t b, double difference, int32_t large);
// Nine-tap averaging along one direction; taps outside the picture count 0, the sum is always
// divided by 9. The output is packed (row stride w).
void LowPassV(const uint8_t* grey, int32_t stride, uint8_t* out, int32_t w, int32_t h);
void LowPassH(const uint8_t* grey, int32_t stride, uint8_t* out, int32_t w, int32_t h);
void LowPass45(const uint8_t* grey, int32_t stride, uint8_t* out, int32_t w, int32_t h);
void LowPass135(const uint8_t* grey, int32_t stride, uint8_t* out, int32_t w, int32_t h);

// Noise: 0 or 128. Large pictures are reduced to about 480,000 pixels first.
uint32_t NoiseLevelDetector(const uint8_t* grey, int32_t w, int32_t h, int32_t stride);
// Noise value (> 0 means noisy); estimates[1 .. 9] receive the successive deviation estimates.
float NoiseLevel2(const uint8_t* image, int32_t w, int32_t h, int32_t stride, float estimates[10]);
// Sample variance of the n x n values (row after row).
float dataCalculator(const int32_t* values, int32_t n);
// Tapered weights for bins 0 .. bins - 1: 1 up to sigma, a cosine taper up to factor x sigma, then 0.
int32_t GLweightCal(const uint32_t* histogram, float* weights, int32_t bins, float factor, float sigma);
// Weighted root mean square of the bin positions.
float SLCalculator(const uint32_t* histogram, int32_t bins, const float* weights);

// Exposure: 0, 32 (under-exposed) or 64 (over-exposed).
uint32_t ImageExpDetector(const uint8_t* grey, int32_t w, int32_t h, int32_t stride);
// Exposure value in [-1, 1]: below 0 too dark, above 0 too bright, 0 no defect.
float ImageEXpDetect(const uint8_t* image, int32_t w, int32_t h, int32_t stride);

// What the two-peak backlight score learnt of the histogram; the share score reads it.
typedef struct BacklightPeaks {
  int32_t brightPeak;       // grey level of the bright peak
  float peakRatio;          // min(dark / (bright + 1), bright / (dark + 1)) of the peak counts
  int32_t peakCount;        // peaks of the smoothed histogram
  int32_t darkPeakCount;    // of those, in its dark part
  int32_t valley;           // grey level of the least count between 32 and the bright peak
  int32_t mode;             // grey level of the largest count
  int32_t darkPeakBelow30;  // 1 when a peak lies among grey levels 0 .. 29
} BacklightPeaks;

// Backlight: 0 or 16, from three scores by a two-of-three rule.
uint32_t ImageBLDetect(const uint8_t* grey, int32_t w, int32_t h, int32_t stride);
// Scores in [0, 1]: region brightness, two histogram peaks, histogram shares.
float ImageBLDetect1(const uint8_t* image, int32_t w, int32_t h, int32_t stride);
float ImageBLDetect2(const uint8_t* image, int32_t w, int32_t h, int32_t stride, BacklightPeaks* peaks);
float ImageBLDetect3(const uint8_t* image, int32_t w, int32_t h, int32_t stride, const BacklightPeaks* peaks);
// The two-of-three rule on the three scores: 0 or 16.
uint32_t CombineBacklightScores(float a, float b, float c);

#ifdef __cplusplus
}
#endif
