// Brightness (in linear light) and contrast (direct) through tables.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pixel_region.h"

namespace {

using zce::PixelRegion;

// Fills table[0..top] with the mirrored power curve 1 - (1 - x)^e, so a positive level lifts dark
// values most while both ends stay fixed.
template <typename T>
int FillBrightness(T* table, int level, int top) {
  if (!table) return kZceBadArgument;
  // Level 100 gives an exponent of 2.4, level -100 its reciprocal and level 0 exactly 1. The
  // divisor stays above 1 for negative levels.
  const double e = level >= 0 ? 1 + 0.014 * level : 1 / (1 - 0.014 * level);
  // Below 0.018 a straight line replaces the power. This slope makes both meet at 0.018 and keeps
  // the curve from getting too steep there when e is below 1.
  const double slope = std::pow(0.018, e) / 0.018;
  for (int i = 0; i <= top; ++i) {
    const double x = double(i) / top;
    const double f = x > 0.018 ? std::pow(x, e) : x * slope;
    // Written from the top down. At level 100 with top 4095, i = 2048 gives f * top of about 776,
    // so table[2047] becomes 3319.
    table[top - i] = static_cast<T>(top - static_cast<int>(f * top + 0.5));
  }
  return kZceOk;
}

// Moves values away from the middle for a positive level and towards it for a negative one. The
// shift is a triangle, largest at one and three quarters of the range and nil at 0 and the middle.
template <typename T>
int FillContrast(T* table, int level, int quarter) {
  if (!table) return kZceBadArgument;
  const double s = level / 200.0;
  const int half = 2 * quarter, top = 4 * quarter - 1;
  for (int i = 0; i <= top; ++i) {
    // With quarter 64 and level 100, s is 0.5: 64 becomes 64 - 32 = 32, and 192 becomes 192 + 32 =
    // 224.
    const int v = i < half ? i - static_cast<int>((quarter - std::abs(i - quarter)) * s)
                           : i + static_cast<int>((quarter - std::abs(i - 3 * quarter)) * s);
    // Clamping must precede the cast: at level 400 entry 192 would be 320, which wraps in eight
    // bits.
    table[i] = static_cast<T>(std::clamp(v, 0, top));
  }
  return kZceOk;
}

// Every 8-bit channel through `map`.
void Map8(const PixelRegion& r, const uint8_t* map) {
  // Counts pixel bytes only, so padding at the row end is left alone.
  const int64_t bytes = int64_t{r.width} * zce::BytesPerPixel(r.format);
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* p = r.Row(y);
    for (int64_t i = 0; i < bytes; ++i) p[i] = map[p[i]];
  }
}

// Every 16-bit channel (host order) through `map(v)`.
template <typename Map>
void Map16(const PixelRegion& r, Map map) {
  const int64_t channels = int64_t{r.width} * (zce::BytesPerPixel(r.format) / 2);
  for (int32_t y = 0; y < r.height; ++y) {
    uint8_t* row = r.Row(y);
    for (int64_t i = 0; i < channels; ++i) {
      uint16_t v;
      // memcpy is used because a row may start at an odd address, where a direct 16-bit access is
      // not allowed.
      std::memcpy(&v, row + 2 * i, 2);
      v = map(v);
      std::memcpy(row + 2 * i, &v, 2);
    }
  }
}

bool ToneState(const ZceExpState* s) {
  return s && s->srgb8ToLinear && s->brightness12 && s->contrast8;
}

int Brighten(ZceExpState* s, const PixelRegion& r, int level) {
  if (level == 0) return kZceOk;
  if (zce::IsEightBit(r.format)) {
    // The table is kept between calls and refilled only when the level differs, so code that
    // changes brightness12 must keep brightnessLevel12 in step.
    if (s->brightnessLevel12 != level) {
      ZCE_BrighnessTable(s->brightness12, level);
      s->brightnessLevel12 = level;
    }
    uint8_t map[256];
    // Folds the three steps, to linear, through the curve and back, into one lookup per byte
    // value.
    for (int v = 0; v < 256; ++v) map[v] = s->linearToSrgb8[s->brightness12[s->srgb8ToLinear[v]]];
    Map8(r, map);
    return kZceOk;
  }
  if (s->brightnessLevel16 != level) {
    ZCE_BrighnessTable16(s->brightness16, level);
    s->brightnessLevel16 = level;
  }
  const uint16_t *toLinear = s->srgb16ToLinear, *table = s->brightness16, *toSrgb = s->linearToSrgb16;
  Map16(r, [&](uint16_t v) { return toSrgb[table[toLinear[v]]]; });
  return kZceOk;
}

// Works on the stored values directly, without the trip through linear light that Brighten makes.
int Contrast(ZceExpState* s, const PixelRegion& r, int level) {
  if (level == 0) return kZceOk;
  if (zce::IsEightBit(r.format)) {
    if (s->contrastLevel8 != level) {
      ZCE_ContrastTable(s->contrast8, level);
      s->contrastLevel8 = level;
    }
    Map8(r, s->contrast8);
    return kZceOk;
  }
  if (s->contrastLevel16 != level) {
    ZCE_ContrastTable16(s->contrast16, level);
    s->contrastLevel16 = level;
  }
  const uint16_t* table = s->contrast16;
  Map16(r, [&](uint16_t v) { return table[v]; });
  return kZceOk;
}

// Checks state and descriptor for the four entry points. MakeRegion takes only four formats, so an
// effect may treat whatever is not 8-bit as 16-bit.
template <typename Descriptor>
int Run(ZceExpState* s, const Descriptor* image, int level, int (*effect)(ZceExpState*, const PixelRegion&, int)) {
  PixelRegion region;
  if (!ToneState(s) || !zce::MakeRegion(image, region)) return kZceBadArgument;
  return effect(s, region, level);
}

}  // namespace

int ZCE_BrighnessTable(uint16_t* table, int level) {
  return FillBrightness(table, level, 4095);
}
int ZCE_BrighnessTable16(uint16_t* table, int level) {
  return FillBrightness(table, level, 65535);
}
int ZCE_ContrastTable(uint8_t* table, int level) {
  return FillContrast(table, level, 64);
}
int ZCE_ContrastTable16(uint16_t* table, int level) {
  return FillContrast(table, level, 16384);
}

int ZCE_RunBrightnessEffectImage(MHandle, ZceExpState* state, ZceImage* image, int level) {
  return Run(state, image, level, Brighten);
}
int ZCE_RunBrightnessEffectSubImage(MHandle, ZceExpState* state, ZceSubImage* image, int level) {
  return Run(state, image, level, Brighten);
}
int ZCE_RunContrastEffectImage(MHandle, ZceExpState* state, ZceImage* image, int level) {
  return Run(state, image, level, Contrast);
}
int ZCE_RunContrastEffectSubImage(MHandle, ZceExpState* state, ZceSubImage* image, int level) {
  return Run(state, image, level, Contrast);
}
