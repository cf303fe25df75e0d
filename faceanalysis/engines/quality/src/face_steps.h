// The closed-eye step's face search and eye check, kept apart from the engine because the face
// tracker's and the blink engine's headers each declare the face rectangle.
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

// How many of the upright faces show an open eye, through the blink engine on a private pool;
// -1 when the blink engine cannot run.
int32_t CountOpenFaces(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, const FaceBox* faces,
                       int32_t count);

}  // namespace quality
