// What the smile and blink engines share around their scans: the memory storage and the checks
// of a detection's picture and faces (pool images are tracking/work_image's).
#pragma once

#include <cstdint>

#include <opencv2/core/core_c.h>

#include "conversion/engine_input.h"
#include "mmem/mmem.h"
#include "tracking/work_image.h"

namespace lutcascade {

// An OpenCV memory storage of the default block size; null when OpenCV has no memory for it
// (it reports that by throwing).
CvMemStorage* NewEngineStorage();

// A picture the conversion writes (codes 1-6 and 8-16: code 7 converts nothing, and a search
// would judge the previous face's working image again) and 1 to 20 faces, each with
// orientation 1 to 3 and a rectangle of at least two columns and rows inside the picture.
bool ValidDetectionInput(const EngineOffscreen* picture, const FaceList* faces);

}  // namespace lutcascade
