// An arrangement step the result view goes back to (order and tile steps).
#pragma once

#include <cstdint>

class IArrangementStep {
 public:
  virtual ~IArrangementStep() = default;
  // Rebuilds the stitcher and reloads the photos; 0 when that failed.
  virtual int32_t BackFromNextStep() = 0;
};
