// The outside calls of one grading, gathered in a table: the engine passes the real face
// tracker, blink engine, red-eye engine and heap; tests pass stand-ins for what a photo cannot
// steer (a blink engine that fails, a red eye on a backlit picture, an exhausted heap).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "face_steps.h"
#include "quality/zpqd.h"
#include "redeye/redeye_engine.h"

namespace quality {

struct QualitySteps {
  decltype(&FindFaces) findFaces;
  decltype(&CountOpenFaces) countOpenFaces;
  decltype(&redeye::ZRER_AutoDetect_EX) detectRedEyes;
  // The red-eye work buffer and the grey image: a block `free` releases, or null.
  void* (*allocate)(size_t bytes);
};

constexpr uint32_t kRedEyeWorkBytes = 307200;
constexpr int32_t kMostRedEyes = 10;

// ZPQD_ImageQualityDetector over the given steps.
uint32_t GradePicture(const QualitySteps& steps, const EngineOffscreen* picture, QualityResult* result);

}  // namespace quality
