// The trained face cascade in the model-table layout of lut_cascade.h, generated at build time
// from the packaged OpenCV frontal-face cascade by tools/face-cascade-convert.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern const int32_t zfFaceModelTable[];
extern const size_t zfFaceModelTableWords;

#ifdef __cplusplus
}
#endif
