// What the smile and blink engines share around their scans: pool images and the checks of a
// detection's picture and faces.
#pragma once

#include <cstdint>

#include <opencv2/core/core_c.h>

#include "conversion/engine_input.h"
#include "mmem/mmem.h"
#include "tracking/work_image.h"

namespace lutcascade {

// A zeroed one-channel image in one pool block (header, then rows padded to 4 bytes); null
// when the pool has no room. Freed with FreePoolImage, which also clears the pointer.
WorkImage* CreatePoolImage(MHandle pool, int32_t width, int32_t height, uint32_t depth);
void FreePoolImage(MHandle pool, WorkImage** image);

// An OpenCV memory storage of the default block size; null when OpenCV has no memory for it
// (it reports that by throwing).
CvMemStorage* NewEngineStorage();

// A picture the conversion writes (codes 1-6 and 8-16: code 7 converts nothing, and a search
// would judge the previous face's working image again) and 1 to 20 faces, each with
// orientation 1 to 3 and a rectangle of at least two columns and rows inside the picture.
bool ValidDetectionInput(const EngineOffscreen* picture, const FaceList* faces);

}  // namespace lutcascade
