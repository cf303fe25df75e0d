// The working state and its sRGB transfer tables.
#include <cmath>
#include <new>

#include "app/stitchui/enhance/image_enhancement.h"

namespace {

// sRGB with the thresholds the tables were specified with.
double ToLinear(double x) {
  return x > 0.03928 ? std::pow((x + 0.055) / 1.055, 2.4) : x / 12.92;
}
double ToSrgb(double y) {
  return y > 0.00304 ? 1.055 * std::pow(y, 1.0 / 2.4) - 0.055 : 12.92 * y;
}

template <typename Out>
void FillTable(Out* table, int inputs, double inputMax, double outputMax, double (*curve)(double)) {
  for (int i = 0; i < inputs; ++i) table[i] = static_cast<Out>(curve(i / inputMax) * outputMax + 0.5);
}

// `count` is in elements, not bytes. The block comes back with undefined contents.
template <typename T>
bool Allocate(MHandle pool, T*& out, std::size_t count) {
  out = static_cast<T*>(MMemAlloc(pool, count * sizeof(T)));
  return out != nullptr;
}

template <typename T>
void Free(MHandle pool, T*& block) {
  if (block) MMemFree(pool, block);
  block = nullptr;
}

// Also works on a half-built state: pointers never reached are still null from the member
// initialisers and are skipped.
void FreeBuffers(MHandle pool, ZceExpState& s) {
  Free(pool, s.linearToSrgb8);
  Free(pool, s.srgb8ToLinear);
  Free(pool, s.linearToSrgb16);
  Free(pool, s.srgb16ToLinear);
  Free(pool, s.exposureCurve);
  Free(pool, s.brightness12);
  Free(pool, s.contrast8);
  Free(pool, s.brightness16);
  Free(pool, s.contrast16);
  for (uint32_t*& histogram : s.histogram) Free(pool, histogram);
}

}  // namespace

int ZCE_EXP_Init(MHandle pool, ZceExpState** out) {
  if (!out) return kZceBadArgument;
  *out = nullptr;
  void* block = MMemAlloc(pool, sizeof(ZceExpState));
  if (!block) return kZceNoMemory;
  // Pool blocks are not cleared, so the constructor has to run before anything else; without it
  // the clean-up below would free stray pointers.
  auto* s = new (block) ZceExpState;
  bool ok = Allocate(pool, s->linearToSrgb8, 4096) && Allocate(pool, s->srgb8ToLinear, 256) &&
            Allocate(pool, s->linearToSrgb16, 65536) && Allocate(pool, s->srgb16ToLinear, 65536) &&
            Allocate(pool, s->exposureCurve, 4096) && Allocate(pool, s->brightness12, 4096) &&
            Allocate(pool, s->contrast8, 256) && Allocate(pool, s->brightness16, 65536) &&
            Allocate(pool, s->contrast16, 65536);
  // `ok` is tested first, so no more blocks are asked for after a failure.
  for (uint32_t*& histogram : s->histogram) ok = ok && Allocate(pool, histogram, 256);
  if (!ok) {
    FreeBuffers(pool, *s);
    MMemFree(pool, s);
    return kZceNoMemory;
  }
  FillTable(s->linearToSrgb8, 4096, 4095.0, 255.0, ToSrgb);
  FillTable(s->srgb8ToLinear, 256, 255.0, 4095.0, ToLinear);
  FillTable(s->linearToSrgb16, 65536, 65535.0, 65535.0, ToSrgb);
  FillTable(s->srgb16ToLinear, 65536, 65535.0, 65535.0, ToLinear);
  // The identity, matching the initial gain of 1.0, so a state is usable before ZCE_Analysis has
  // run. The brightness and contrast tables stay unfilled; their levels of 0 mark them as not
  // built.
  for (int i = 0; i < 4096; ++i) s->exposureCurve[i] = static_cast<uint16_t>(i);
  for (uint32_t* histogram : s->histogram) MMemSet(histogram, 0, 256 * sizeof(uint32_t));
  *out = s;
  return kZceOk;
}

// `pool` must be the one given to ZCE_EXP_Init, as the blocks go back to it. A null state is
// accepted.
int ZCE_EXP_Uninit(MHandle pool, ZceExpState* state) {
  if (!state) return kZceOk;
  FreeBuffers(pool, *state);
  state->~ZceExpState();
  MMemFree(pool, state);
  return kZceOk;
}
