// The open-eye cascade of the blink engine: OpenCV's packaged haarcascade_eye.xml converted
// with face-cascade-convert --format lut (window 20 x 20) and fitted to the engine's scaled eye
// search (training/regenerate-eye-table).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lutcascade {
extern const int32_t cascEye[];
extern const size_t cascEyeWords;
}  // namespace lutcascade
