// A smile engine in a pool, with hand-made cascades to put in place of its trained ones, and
// pictures that give every window a contrast.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cascade/lut_table.h"
#include "facetest/engine_inputs.h"
#include "facetest/face_data.h"
#include "facetest/test_pool.h"
#include "smile/zssd.h"

namespace smiletest {

using Pool = facetest::TestPool;

// One stage of one feature comparing the window's right half with its left half: look-up bin 0
// (left brighter) scores `left`, every other bin `right`. The stage passes a sum above 0.
inline std::vector<int32_t> HalvesTable(int32_t left, int32_t right) {
  lutcascade::TableFeature f;
  f.type = 4;
  f.rects[0] = {0, 0, 10, 0};
  f.rects[1] = {10, 0, 10, 14};
  f.lutOffset = 0;
  f.lutScale = 1 << 20;
  f.lut.fill(right);
  f.lut[0] = left;
  return lutcascade::BuildLutTable(20, 14, {lutcascade::TableStage{0, {f}}}, 4);
}
inline std::vector<int32_t> AcceptAll() {
  return HalvesTable(1000, 1000);
}
inline std::vector<int32_t> RejectAll() {
  return HalvesTable(-1000, -1000);
}

struct Engine {
  Pool pool;
  ZssdEngine* engine = nullptr;
  explicit Engine(int32_t model = 0) { EXPECT_EQ(ZSSD_InitSmileEngine(pool.handle, &engine, model), 0); }
  ~Engine() {
    EXPECT_EQ(ZSSD_UninitSmileEngine(pool.handle, &engine), 0);
    EXPECT_EQ(engine, nullptr);
  }
  // Puts a hand-made table in place of one of the engine's cascades, bound as the engine binds.
  void Replace(lutcascade::ScaledLutCascade*& slot, const std::vector<int32_t>& table) {
    lutcascade::FreeCascade(&slot, pool.handle);
    slot = lutcascade::zfLoadHidScaledHaarCascade(table.data(), table.size(), 6, pool.handle);
    ASSERT_NE(slot, nullptr);
    lutcascade::zfInitialOneTimeForSetImages(slot, engine->sumImage, engine->sqsumImage, 1.15f, 5, 3);
    lutcascade::zfInitialSetImagesFix(slot, engine->sumImage, engine->sqsumImage, lutcascade::factorTable115, 5, 3);
  }
};

// A picture of grey noise: no window is flat.
inline qim::codecs::DecodedImage NoisePicture(int32_t width, int32_t height, uint32_t seed = 7) {
  qim::codecs::DecodedImage p = facetest::SolidPicture(width, height, 0, 0, 0);
  std::mt19937 random(seed);
  for (size_t i = 0; i < p.pixels.size(); i += 3) p.pixels[i] = p.pixels[i + 1] = p.pixels[i + 2] = uint8_t(random());
  return p;
}

}  // namespace smiletest
