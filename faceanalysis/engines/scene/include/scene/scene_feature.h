// The scene feature vector: 107 integers from the HSL copy of a picture (3 bytes a pixel: hue,
// saturation, lightness; rows ((W x 24 + 31) / 32) x 4 bytes), each of its three histograms
// normalised so that its bins add up to about 2^24:
//   0..15    texture: four gradient bits at every second pixel. Only the ((H - 2) >> 1) x
//            ((W - 2) >> 1) positions the bins are normalised by are sampled: for an odd height
//            or width that leaves out the last odd row or column, so the 16 bins still add up to
//            2^24 and the shipped SceneMode.dat, trained on these values, stays valid.
//   16..33   edge: 16 direction codes of a reduced edge detector, bin 16 always 0, bin 17 non-edges
//   34..106  colour: 8 hue classes x 3 saturation x 3 lightness bands, then bin 72 for dark pixels
// Integer arithmetic only; every plane comes from the pool; results 0 or 2 (allocation failed).
#pragma once

#include <stdint.h>

#include "mmem/mmem.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { kSceneFeatureCount = 107, kSceneTextureBins = 16, kSceneEdgeBins = 18, kSceneColorBins = 73 };

int32_t TreskMobeyFeature(MHandle pool, int32_t height, int32_t width, const uint8_t* hsl, uint32_t count,
                          int32_t* out);
int32_t TreskTexture(MHandle pool, int32_t height, int32_t width, const uint8_t* lightness, int32_t* out16);
int32_t TreskEdge(MHandle pool, int32_t height, int32_t width, const uint8_t* lightness, int32_t* out18);
int32_t TreskColor(MHandle pool, int32_t height, int32_t width, const uint8_t* hsl, int32_t* out73);

// Reduced edge detector: edge map 0 for an edge, 255 elsewhere; direction codes 0..15. The
// thresholds are accepted and not used.
int32_t Canny(MHandle pool, const uint8_t* lightness, int32_t height, int32_t width, int32_t low, int32_t high,
              uint8_t* edgeMap, uint8_t* directions);
int32_t gaussian_smooth_int(MHandle pool, const uint8_t* plane, int32_t height, int32_t width, int16_t** out);
void derrivative_x_y(const int16_t* smoothed, int32_t height, int32_t width, int16_t** dx, int16_t** dy);
void radian_direction(const int16_t* dx, const int16_t* dy, int32_t height, int32_t width, uint8_t* codes,
                      int32_t unusedX, int32_t unusedY);
void magnitude_x_y(const int16_t* dx, const int16_t* dy, int32_t height, int32_t width, int16_t** magnitude,
                   int32_t& threshold);

uint32_t xxgluSqrtFx(uint32_t x);

// One histogram bin normalised: (count << 24) / samples, in 64 bits so that pictures of more than
// 2^24 samples keep their values.
int32_t SceneHistogramValue(uint32_t count, uint64_t samples);

#ifdef __cplusplus
}
#endif
