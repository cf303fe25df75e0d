// Automatic exposure: histograms in linear light, the decision, and the tone or gain curve.
#include <algorithm>
#include <cmath>

#include "pixel_region.h"

namespace {

using zce::PixelRegion;

// Linear luminance weights over 1024 (blue, green, red).
constexpr int kBlueWeight = 117, kGreenWeight = 601, kRedWeight = 306;

// Two tables stand for all of them, because ZCE_EXP_Init hands out a state only when every block
// was allocated.
bool ExposureState(const ZceExpState* state) {
  return state && state->srgb8ToLinear && state->exposureCurve;
}

void ClearHistograms(ZceExpState& s) {
  for (uint32_t* histogram : s.histogram) std::fill_n(histogram, 256, 0u);
}

// Adds to the histograms without clearing them, which lets several parts build up one measurement.
void Measure(ZceExpState& s, const PixelRegion& r) {
  const uint16_t* toLinear = s.srgb8ToLinear;
  uint32_t* blue = s.histogram[0];
  uint32_t* green = s.histogram[1];
  uint32_t* red = s.histogram[2];
  uint32_t* luminance = s.histogram[3];
  for (int32_t y = 0; y < r.height; ++y) {
    const uint8_t* p = r.Row(y);
    if (r.format == kZceFormatBgr24) {
      for (int32_t x = 0; x < r.width; ++x, p += 3) {
        const uint32_t lb = toLinear[p[0]], lg = toLinear[p[1]], lr = toLinear[p[2]];
        ++blue[lb >> 4];
        ++green[lg >> 4];
        ++red[lr >> 4];
        // The weights total 1024, so 10 bits of the shift remove them and 4 more make the bin.
        // White gives 1024 x 4095 >> 14 = 255.
        ++luminance[(kBlueWeight * lb + kGreenWeight * lg + kRedWeight * lr) >> 14];
      }
    } else {
      for (int32_t x = 0; x < r.width; ++x) {
        const uint32_t bin = toLinear[p[x]] >> 4;
        // Grey counts in all four histograms, so ZCE_Analysis needs no case for it.
        ++blue[bin], ++green[bin], ++red[bin], ++luminance[bin];
      }
    }
  }
}

// The bin below which more than 2 % of the pixels lie counted from the top, less one.
int UpperPoint(const uint32_t* histogram, int64_t threshold) {
  int64_t count = histogram[255];
  int p = 254;
  while (count <= threshold) {
    count += histogram[p];
    // Ends the walk at bin 0, so an empty histogram gives 0 rather than a negative index.
    if (p == 0) break;
    --p;
  }
  return p;
}

// Lays a soft curve first: the identity below the knee, then a quadratic that would reach full
// scale at t = 1. For h = 2 the knee is 8190.5 / 4, cut to 2047, where the quadratic gives about
// 0.5, so the two pieces meet.
void BuildBrightenCurve(uint16_t* curve, double g) {
  const double h = std::min(g, 2.0);
  const double a = (1 - h) / 9, c = (17 * h - 8) / 9, d = 4095 * h + 0.5;
  const int knee = static_cast<int>(d / 4);
  for (int i = 0; i < 4096; ++i) {
    if (i < knee) {
      curve[i] = static_cast<uint16_t>(i);
      continue;
    }
    const double t = i / d;
    const double v = std::min(((1 - c - a) * t + c) * t + a, 1.0);
    curve[i] = static_cast<uint16_t>(v * 4095 + 0.5);
  }
  // An input scaling by g in front of the soft curve; ascending, so every entry read is
  // still the soft curve's (i x g >= i).
  const int n = static_cast<int>(std::min(4095 / g, 4096.0));
  for (int i = 0; i < n; ++i) curve[i] = curve[static_cast<int>(i * g + 0.5)];
  for (int i = n; i < 4096; ++i) curve[i] = 4095;
}

// Scales by g up to a quarter of the range, then follows a quadratic. `b` and `e` are chosen so
// that it meets the straight part there and still ends at 4095, which keeps white white.
void BuildDarkenCurve(uint16_t* curve, double g) {
  const double b = (1 - g) * 16 / 9, e = g - b / 2;
  for (int i = 0; i < 1024; ++i) curve[i] = static_cast<uint16_t>(i * g + 0.5);
  for (int i = 1024; i < 4096; ++i) {
    const double t = i / 4095.0;
    curve[i] = static_cast<uint16_t>(((b * t + e) * t + (1 - b - e)) * 4095 + 0.5);
  }
  // Tone values become gains (x 4095) so one gain per pixel keeps its hue.
  for (int i = 1; i < 4096; ++i) curve[i] = static_cast<uint16_t>(uint32_t{curve[i]} * 4095 / i);
}

// `gain` decides how the curve is read, as tone values from 1 up and as gains below 1, so the two
// must change together.
void Apply(const ZceExpState& s, const PixelRegion& r) {
  const uint16_t* toLinear = s.srgb8ToLinear;
  const uint8_t* toSrgb = s.linearToSrgb8;
  const uint16_t* curve = s.exposureCurve;
  if (s.gain >= 1.0 || r.format == kZceFormatGray8) {
    // Every channel on its own: one table for all 256 values.
    uint8_t map[256];
    for (int v = 0; v < 256; ++v) {
      const uint32_t l = toLinear[v];
      // The shift divides by 4096 while a gain tops out at 4095, so the index stays inside the
      // table: 4095 x 4095 >> 12 = 4094.
      map[v] = s.gain >= 1.0 ? toSrgb[curve[l]] : toSrgb[(l * curve[l]) >> 12];
    }
    const int64_t bytes = int64_t{r.width} * zce::BytesPerPixel(r.format);
    for (int32_t y = 0; y < r.height; ++y) {
      uint8_t* p = r.Row(y);
      for (int64_t i = 0; i < bytes; ++i) p[i] = map[p[i]];
    }
    return;
  }
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* p = r.Row(y);
    for (int32_t x = 0; x < r.width; ++x, p += 3) {
      const uint32_t lb = toLinear[p[0]], lg = toLinear[p[1]], lr = toLinear[p[2]];
      // One gain, looked up by the pixel's luminance, serves all three channels and so keeps their
      // linear proportions. The weights total 1024, so the index is at most 4095.
      const uint32_t k = curve[(kBlueWeight * lb + kGreenWeight * lg + kRedWeight * lr) >> 10];
      p[0] = toSrgb[(lb * k) >> 12];
      p[1] = toSrgb[(lg * k) >> 12];
      p[2] = toSrgb[(lr * k) >> 12];
    }
  }
}

bool ExposureRegion(const PixelRegion& r) {
  return zce::IsEightBit(r.format);
}

}  // namespace

int ZCE_PreExpEffectImage(MHandle, ZceExpState* state, const ZceImage* image) {
  PixelRegion region;
  // Checked before anything is cleared, so a refused image leaves the earlier measurement as it
  // was.
  if (!ExposureState(state) || !zce::MakeRegion(image, region) || !ExposureRegion(region)) return kZceBadArgument;
  ClearHistograms(*state);
  state->width = region.width;
  state->height = region.height;
  Measure(*state, region);
  return kZceOk;
}

int ZCE_PreExposureSubImage(MHandle, ZceExpState* state, const ZceSubImage* image, int clear) {
  PixelRegion region;
  if (!ExposureState(state) || !zce::MakeRegion(image, region) || !ExposureRegion(region)) return kZceBadArgument;
  if (clear) ClearHistograms(*state);
  state->width = image->fullWidth;
  state->height = image->fullHeight;
  Measure(*state, region);
  return kZceOk;
}

int ZCE_Analysis(MHandle, ZceExpState* state) {
  if (!ExposureState(state)) return kZceBadArgument;
  // One fiftieth is the 2 %. For parts the size is the full image's, so the share is right only
  // once the parts measured cover it.
  const int64_t threshold = int64_t{state->width} * state->height / 50;
  int m = 0;
  // The highest point of the four wins, so the brightest channel sets the gain.
  for (const uint32_t* histogram : state->histogram) m = std::max(m, UpperPoint(histogram, threshold));
  // The quotient is an integer: m = 60 gives 4 and a gain of 3.6, while m = 200 gives 1 and 0.9.
  // With m = 0 there is nothing to scale by, and the gain stays 1.
  double g = m == 0 ? 1.0 : (255 / m) * 0.9;
  g = std::clamp(g, 0.0625, 16.0);
  // The root softens darkening: 0.9 becomes about 0.949.
  if (g < 1.0) g = std::sqrt(g);
  state->gain = g;
  if (g >= 1.0)
    BuildBrightenCurve(state->exposureCurve, g);
  else
    BuildDarkenCurve(state->exposureCurve, g);
  return kZceOk;
}

// Applies the gain and curve the last ZCE_Analysis left in the state, so that call belongs between
// measuring and this one.
int ZCE_RunExpEffectImage(MHandle, ZceExpState* state, ZceImage* image) {
  PixelRegion region;
  if (!ExposureState(state) || !zce::MakeRegion(image, region) || !ExposureRegion(region)) return kZceBadArgument;
  Apply(*state, region);
  return kZceOk;
}

// Parts corrected from one state share a single decision, so the same value comes out alike in
// each of them.
int ZCE_RunExposureSubImage(MHandle, ZceExpState* state, ZceSubImage* image) {
  PixelRegion region;
  if (!ExposureState(state) || !zce::MakeRegion(image, region) || !ExposureRegion(region)) return kZceBadArgument;
  Apply(*state, region);
  return kZceOk;
}
