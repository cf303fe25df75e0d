// Pool, images and pictures shared by the recognition engine's tests.
#pragma once

#include <cstdint>
#include <vector>

#include "mmem/mmem.h"
#include "tracking/work_image.h"

namespace zffrtest {

struct Pool {
  std::vector<uint8_t> buffer;
  MHandle handle;
  explicit Pool(size_t bytes = 16 << 20) : buffer(bytes), handle(MMemMgrCreate(buffer.data(), uint32_t(bytes))) {}
};

// A pool image released with its scope.
struct Image {
  MHandle pool;
  WorkImage* image;
  Image(MHandle p, int32_t width, int32_t height, uint32_t depth = kWorkDepth8U)
      : pool(p), image(zfCreatePoolImage(p, width, height, depth)) {}
  ~Image() { zfReleasePoolImage(pool, &image); }
  uint8_t& at(int32_t x, int32_t y) { return image->pixels[int64_t{y} * image->rowStep + x]; }
  float& f(int32_t x, int32_t y) { return reinterpret_cast<float*>(image->pixels + int64_t{y} * image->rowStep)[x]; }
};

// A textured grey pattern without symmetry, so a wrong pixel mapping shows.
inline uint8_t Texture(int32_t x, int32_t y) {
  return uint8_t((x * 37 + y * 101 + (x * y) % 29) & 0xFF);
}

}  // namespace zffrtest
