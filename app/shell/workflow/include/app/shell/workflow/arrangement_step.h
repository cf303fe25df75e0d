// An arrangement step (order and tile steps): the photo step hands it the photos it loaded, and
// the result view goes back to it.
#pragma once

#include <cstdint>
#include <vector>

class CThumbnail;

class IArrangementStep {
 public:
  virtual ~IArrangementStep() = default;
  // The photo step's photos in the engine's order with the engine's grid (`rows` by `columns`;
  // a row or a column of photos has no grid to keep). The step copies what it keeps; an empty
  // list changes nothing.
  virtual void TakePhotos(const std::vector<CThumbnail*>& photos, long rows, long columns) = 0;
  // Adds the files dropped on the program to the photos on show, once the photo step has sent
  // them through Next (the tile board lays out only what the photo step hands it).
  virtual void TakeDroppedFiles() = 0;
  // Rebuilds the stitcher and reloads the photos; 0 when that failed.
  virtual int32_t BackFromNextStep() = 0;
};
