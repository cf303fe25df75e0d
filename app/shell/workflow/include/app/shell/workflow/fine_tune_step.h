// The fine-tune step as the manual seam step opens it on a pair of neighbouring photos.
#pragma once

#include <cstdint>

#include "app/shared/geometry_types.h"
#include "qim/picture/picture.h"

class IFineTuneStep {
 public:
  virtual ~IFineTuneStep() = default;
  // Called in this order once the step is active: the pair's cell, its two photos and the
  // engine's three point pairs.
  virtual void SetCell(POINT cell) = 0;
  // Each side keeps its own reference (null drops it); both are fitted.
  virtual int32_t SetPict(qim::Picture* photo1, qim::Picture* photo2) = 0;
  // Three pairs (first-photo point, second-photo point), rows counted from the bottom.
  virtual void Set3Point(const POINT pairs[6]) = 0;
};
