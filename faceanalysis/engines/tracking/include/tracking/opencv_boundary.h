// Where the face engines meet OpenCV: the engines' pool images described as CvMat headers, and the
// guard that keeps OpenCV's exceptions from leaving an engine entry point.
#pragma once

#include <opencv2/core/core_c.h>
#include <opencv2/core/types_c.h>
#include <opencv2/imgproc/imgproc_c.h>

#include "tracking/work_image.h"

namespace zf {

// A header over the image's own pixels, nothing copied. OpenCV has no 64-bit integer type: a
// signed 64-bit image is described as two-channel 32-bit, so element size and row step are
// right, and nothing in OpenCV computes on it.
CvMat WorkImageAsMat(const WorkImage& image);

// Bytes of one element of the matrix (all channels).
inline int MatElementBytes(const CvMat& mat) {
  return CV_ELEM_SIZE(mat.type);
}

// Elements from one row of the matrix to the next.
inline int MatRowElements(const CvMat& mat) {
  return mat.step / MatElementBytes(mat);
}

// Runs body. An OpenCV error (cv::Exception: OpenCV reports allocation failures this way too)
// or a failed allocation becomes memoryCode: the engines' only code for "could not be done
// with the memory at hand".
template <typename Body>
int GuardEngineCall(int memoryCode, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return memoryCode;
  }
}

}  // namespace zf
