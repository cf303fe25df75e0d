// The open-eye cascade of the blink engine, converted by the build from OpenCV's packaged
// haarcascade_eye.xml with face-cascade-convert --format lut (window 20 x 20).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lutcascade {
extern const int32_t cascEye[];
extern const size_t cascEyeWords;
}  // namespace lutcascade
