/*
 * Builds a four-stage eye classifier on the pool from constant tables and scores picture positions
 * with it. EX_RealTestEyeSample sums one score per feature, each feature being a difference of
 * rectangle sums read from a luma or Cr integral image at 8.8 fixed-point scale, and drops a
 * sample at the first stage it fails. The RER functions do 64-bit arithmetic and a square root on
 * values split into two 32-bit halves.
 */
#include "redeye/eye_cascade.h"

#include <algorithm>

#include "redeye/image_layer.h"
#include "redeye/mem_pool.h"

namespace redeye {

const int32_t kEyeStageFeatures[kEyeStages] = {5, 15, 60, 100};
const int32_t kEyeStageThresholds[kEyeStages] = {-301, -349, -24, 10};
// Tested against the running total after the stage's own limit; a first-stage sum of -301 meets
// its own threshold yet fails here.
const int32_t kEyeCumulativeThresholds[kEyeStages] = {-300, -100, 600, 1450};

EyeCascade* EX_LoadEyeCascade(void* pool) {
  auto* cascade = static_cast<EyeCascade*>(MemPoolAlloc(pool, sizeof(EyeCascade)));
  if (cascade == nullptr) return nullptr;
  cascade->stageCount = kEyeStages;
  cascade->stages = nullptr;
  auto* stages = static_cast<EyeCascadeStage*>(MemPoolAlloc(pool, sizeof(EyeCascadeStage) * kEyeStages));
  if (stages == nullptr) return nullptr;
  cascade->stages = stages;
  for (int32_t s = 0; s < kEyeStages; ++s) stages[s] = {kEyeStageFeatures[s], kEyeStageThresholds[s], nullptr};

  // Runs on across stages because the tables are flat: there are 180 features in all, and the
  // first of the third stage is f = 20 with its type at byte 120.
  int32_t f = 0;
  for (int32_t s = 0; s < kEyeStages; ++s) {
    auto* features =
        static_cast<EyeCascadeFeature*>(MemPoolAlloc(pool, uint32_t(sizeof(EyeCascadeFeature)) * kEyeStageFeatures[s]));
    if (features == nullptr) return nullptr;
    std::fill_n(reinterpret_cast<uint8_t*>(features), sizeof(EyeCascadeFeature) * kEyeStageFeatures[s], 0);
    stages[s].features = features;
    for (int32_t i = 0; i < kEyeStageFeatures[s]; ++i, ++f) {
      EyeCascadeFeature& feature = features[i];
      const uint8_t* type = cFType + 6 * f;
      feature.channel = type[0];
      feature.kind = int8_t(type[1]);
      feature.x = int8_t(type[2]);
      feature.y = int8_t(type[3]);
      feature.width = int8_t(type[4]);
      feature.height = int8_t(type[5]);
      feature.binCount = kEyeBins;
      feature.scores = static_cast<int32_t*>(MemPoolAlloc(pool, sizeof(int32_t) * kEyeBins));
      if (feature.scores == nullptr) return nullptr;
      feature.binOrigin = fLeftAndBin[2 * f];
      feature.binWidth = fLeftAndBin[2 * f + 1];
      for (int32_t b = 0; b < kEyeBins; ++b) feature.scores[b] = fHVals[kEyeBins * f + b];
    }
  }
  return cascade;
}

void EX_ReleaseEyeCascade(void* pool, EyeCascade* cascade) {
  if (cascade == nullptr || cascade->stages == nullptr) return;
  // Frees in the reverse order of the allocations in EX_LoadEyeCascade.
  for (int32_t s = cascade->stageCount - 1; s >= 0; --s) {
    EyeCascadeStage& stage = cascade->stages[s];
    if (stage.features == nullptr) continue;
    for (int32_t i = stage.featureCount - 1; i >= 0; --i)
      if (stage.features[i].scores != nullptr) MemPoolFree(pool, stage.features[i].scores);
    MemPoolFree(pool, stage.features);
  }
  MemPoolFree(pool, cascade->stages);
  MemPoolFree(pool, cascade);
}

namespace {

// A rounded length of an 8.8 value, at least 1.
int32_t RoundLength(int32_t v) {
  // 384, which is 1.5, becomes 2; raising 0 to 1 keeps a short length from making the divisor 0.
  const int32_t r = (v + 128) >> 8;
  return r == 0 ? 1 : r;
}

int32_t HalfLength(int32_t v) {
  // Rounding the half keeps both halves equal: a length of 5.0 yields halves of 3, so 6 pixels are
  // covered.
  const int32_t r = ((v >> 1) + 128) >> 8;
  return r == 0 ? 1 : r;
}

// The shift keeps the low 32 bits, as the feature scale was trained with.
int32_t ScaledRatio(int32_t difference, int32_t area) {
  return int32_t(uint32_t(difference) << 16) / area;
}

}  // namespace

int32_t CalHaarFeatures(const uint32_t* integral, int32_t width, int32_t /*height*/, int32_t kind, int32_t x, int32_t y,
                        int32_t w, int32_t h) {
  // Rounds to the nearest pixel and steps back one, since a rectangle sum needs the entry before
  // the rectangle: 10.0 gives 9. A position that rounds to 0 would give -1.
  const int32_t c0 = (x - 128) >> 8, r0 = (y - 128) >> 8;
  const auto J = [&](int32_t r, int32_t c) { return int32_t(integral[(r0 + r) * width + c0 + c]); };
  switch (kind) {
    case 1: {
      const int32_t ww = RoundLength(w), hh = HalfLength(h);
      // Upper half minus lower half.
      const int32_t D = J(0, 0) + J(2 * hh, 0) + 2 * J(hh, ww) - 2 * J(hh, 0) - J(0, ww) - J(2 * hh, ww);
      return ScaledRatio(D, ww * hh);
    }
    case 0: {
      const int32_t hw = HalfLength(w), fh = RoundLength(h);
      // Left half minus right half.
      const int32_t D = J(0, 0) + 2 * J(fh, hw) + J(0, 2 * hw) - J(fh, 2 * hw) - 2 * J(0, hw) - J(fh, 0);
      return ScaledRatio(D, fh * hw);
    }
    case 4: {
      const int32_t hw = HalfLength(w), hh = HalfLength(h);
      // The quadrants on the main diagonal minus the other two; the centre is a corner of all
      // four, hence the factor 4.
      const int32_t D = J(0, 0) + J(2 * hh, 2 * hw) + J(0, 2 * hw) + J(2 * hh, 0) + 4 * J(hh, hw) -
                        2 * (J(0, hw) + J(hh, 0) + J(hh, 2 * hw) + J(2 * hh, hw));
      return ScaledRatio(D, hw * hh);
    }
    default:
      return 0;
  }
}

int32_t EX_RealTestEyeSample(const EyeCascade* cascade, const uint32_t* lumaIntegral, const uint32_t* crIntegral,
                             int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t scale,
                             int32_t lumaDeviation, int32_t crDeviation, int32_t* score) {
  int32_t total = 0;
  for (int32_t s = 0; s < cascade->stageCount; ++s) {
    const EyeCascadeStage& stage = cascade->stages[s];
    int32_t sum = 0;
    for (int32_t i = 0; i < stage.featureCount; ++i) {
      const EyeCascadeFeature& f = stage.features[i];
      // A channel other than 0 and 2 keeps 0 and still takes part through the bin that 0 falls in.
      int32_t v = 0;
      if (f.channel == 0 || f.channel == 2) {
        const uint32_t* integral = f.channel == 0 ? lumaIntegral : crIntegral;
        const int32_t deviation = f.channel == 0 ? lumaDeviation : crDeviation;
        v = CalHaarFeatures(integral, width, height, f.kind, f.x * scale + x0 * 256, f.y * scale + y0 * 256,
                            f.width * scale, f.height * scale) /
            deviation;
      }
      const int32_t bin = std::clamp((v - f.binOrigin) / f.binWidth, 0, f.binCount - 1);
      sum += f.scores[bin];
    }
    // The output is written on acceptance only, so a rejected sample leaves *score as it was.
    if (sum < stage.threshold) return 0;
    total += sum;
    if (total < kEyeCumulativeThresholds[std::min(s, kEyeStages - 1)]) return 0;
  }
  *score = total;
  return 1;
}

void RER_Int64Sub(uint32_t aLow, uint32_t aHigh, uint32_t bLow, uint32_t bHigh, uint32_t* low, uint32_t* high) {
  *low = aLow - bLow;
  *high = aHigh - bHigh - (aLow < bLow ? 1u : 0u);
}

void RER_Multi32to64(uint32_t a, uint32_t b, uint32_t* low, uint32_t* high) {
  const uint32_t aL = a & 0xFFFF, aH = a >> 16, bL = b & 0xFFFF, bH = b >> 16;
  const uint32_t ll = aL * bL, lh = aL * bH, hl = aH * bL, hh = aH * bH;
  // Three terms of at most 65535 each, so the sum cannot overflow; its upper half carries into the
  // high word.
  const uint32_t middle = (ll >> 16) + (lh & 0xFFFF) + (hl & 0xFFFF);
  *low = (ll & 0xFFFF) | (middle << 16);
  *high = hh + (lh >> 16) + (hl >> 16) + (middle >> 16);
}

uint32_t RER_DivI64to32(uint32_t low, uint32_t high, uint32_t divisor) {
  if (divisor == 0) return 0xFFFFFFFFu;
  // Shift and subtract: the remainder stays below the divisor, so 33 bits hold it.
  uint64_t remainder = high % divisor;
  // Reducing high first drops quotient bits above the low 32; high 1, low 0 and divisor 2 give
  // 0x80000000.
  uint32_t quotient = 0;
  for (int bit = 31; bit >= 0; --bit) {
    remainder = (remainder << 1) | ((low >> bit) & 1u);
    quotient <<= 1;
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient |= 1u;
    }
  }
  return quotient;
}

uint32_t RER_MSRoot_Int64(uint32_t low, uint32_t high) {
  if (high == 0) return MSRoot_Long(low);
  int32_t log4 = 0;
  for (uint32_t h = high; h >= 4; h >>= 2) ++log4;
  // The start is not below the root: high = 1 gives 131071, while the root lies between 65536 and
  // 92681.
  uint32_t g = 0xFFFFFFFFu >> (15 - log4);
  for (int iteration = 1; iteration <= 15; ++iteration) {
    const uint32_t q = RER_DivI64to32(low, high, g);
    // Averages g and q without losing a carry out of 32 bits: 5 and 7 give 2 + 3 + 1 = 6.
    const uint32_t next = (g >> 1) + (q >> 1) + ((g & q & 1u) ? 1u : 0u);
    if (next == g || iteration == 15) return g;
    g = next;
  }
  return g;
}

}  // namespace redeye
