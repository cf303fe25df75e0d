// The closed-eye step's face search, kept in its own file because the face tracker's and the
// blink engine's headers each declare the face rectangle.
#pragma once

#include <stdint.h>

namespace quality {

constexpr int32_t kMostFaces = 3;

struct FaceBox {
  int32_t left, top, right, bottom;  // inclusive
};

// Faces of a packed 4:2:2 picture, at most kMostFaces, through a face tracker on a private pool
// made and released inside the call. The count, or -1 when the tracker cannot run.
int32_t FindFaces(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, FaceBox* faces);

}  // namespace quality
