// The landmark engine's built-in tables: cascade_open_eye converted by the build from OpenCV's
// packaged haarcascade_eye.xml (face-cascade-convert --format landmark), the other three trained
// with lutboost-train --format landmark and committed (tables/, regenerate-tables).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lutcascade {
extern const int32_t cascade_eye_pair[];
extern const size_t cascade_eye_pairWords;
extern const int32_t cascade_open_eye[];
extern const size_t cascade_open_eyeWords;
extern const int32_t cascade_close_eye[];
extern const size_t cascade_close_eyeWords;
extern const int32_t cascade_nose[];
extern const size_t cascade_noseWords;
}  // namespace lutcascade
