// A float buffer from the engine's pool, released with its scope, and its OpenCV header.
#pragma once

#include <opencv2/core/core_c.h>

#include <cstddef>

#include "mmem/zf_cv_alloc.h"

namespace zffr {

class PoolFloats {
 public:
  PoolFloats(MHandle pool, size_t count)
      : pool_(pool), data_(static_cast<float*>(zf_cvAlloc(pool, count * sizeof(float)))) {}
  ~PoolFloats() {
    void* block = data_;
    zf_cvFree(pool_, &block);
  }
  PoolFloats(const PoolFloats&) = delete;
  PoolFloats& operator=(const PoolFloats&) = delete;

  explicit operator bool() const { return data_ != nullptr; }
  float* data() const { return data_; }
  float& operator[](size_t i) const { return data_[i]; }

 private:
  MHandle pool_;
  float* data_;
};

// A continuous rows x cols float matrix header over data.
inline CvMat FloatMat(float* data, int rows, int cols) {
  return cvMat(rows, cols, CV_32FC1, data);
}

}  // namespace zffr
