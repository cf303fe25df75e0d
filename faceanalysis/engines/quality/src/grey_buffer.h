// Heap grey images for the measures: a checked malloc (null on failure, never thrown) and the
// k-fold block-mean reduction.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <memory>

namespace quality {

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};

template <typename T>
using HeapArray = std::unique_ptr<T[], FreeDeleter>;

// count elements, uninitialised; null when count is not positive or the heap is exhausted.
template <typename T>
HeapArray<T> AllocateArray(int64_t count) {
  if (count <= 0) return HeapArray<T>();
  return HeapArray<T>(static_cast<T*>(malloc(static_cast<size_t>(count) * sizeof(T))));
}

constexpr int32_t kMinimumSide = 16;

inline bool LargeEnough(const uint8_t* grey, int32_t w, int32_t h) {
  return grey != nullptr && w >= kMinimumSide && h >= kMinimumSide;
}

inline int32_t StrideFor(int32_t width) {
  return (width + 3) & ~3;
}

struct GreyImage {
  HeapArray<uint8_t> owned;  // null when the image is the caller's
  const uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
};

// Each pixel of the result is the integer mean of a k x k block (k >= 2); width / k by height / k.
// pixels stays null when the heap is exhausted.
GreyImage ReduceByBlocks(const uint8_t* grey, int32_t w, int32_t h, int32_t stride, int32_t k);

// The image a histogram measure works on: reduced by k when k >= 2, else the grey image itself.
GreyImage ReducedOrSame(const uint8_t* grey, int32_t w, int32_t h, int32_t stride, int32_t k);

struct Histogram {
  uint32_t count[256] = {};
  int32_t minimum = 255;
  int32_t maximum = 0;
  int32_t mean = 0;  // integer mean
  int64_t pixels = 0;
};

Histogram MakeHistogram(const uint8_t* image, int32_t w, int32_t h, int32_t stride);

// Five-tap binomial smoothing of the histogram, rounded to multiples of 16; the two bins at
// either end are kept.
void SmoothHistogram(const uint32_t* h, int64_t* smoothed);

}  // namespace quality
