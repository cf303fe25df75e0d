// What the fine-tune step needs of the manual seam step that opened it: the re-stitch with the
// three point pairs, and saving.
#pragma once

#include <cstdint>

#include "app/shared/geometry_types.h"

class IFineTuneHost {
 public:
  virtual ~IFineTuneHost() = default;
  // Three pairs (first-photo point, second-photo point), rows counted from the bottom.
  virtual void SetAlignPoint(const POINT pairs[6]) = 0;
  // Re-stitches with the pairs set last; 1 when the step now shows the new panorama.
  virtual int32_t FineTune() = 0;
  virtual int32_t SavePanorama() = 0;
};
