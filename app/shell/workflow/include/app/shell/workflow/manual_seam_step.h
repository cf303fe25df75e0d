// The manual seam step as the result view opens it.
#pragma once

#include <cstdint>

#include "qim/picture/picture.h"

class IManualSeamStep {
 public:
  virtual ~IManualSeamStep() = default;
  // Takes the uncropped result (with its own reference) together with the stitcher's overlaps,
  // seams and saved control points, and the unsaved flag Cancel gives back.
  virtual void EnterFromView(qim::Picture* picture, int32_t needSave) = 0;
};
