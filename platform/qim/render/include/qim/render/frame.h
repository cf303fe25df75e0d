// A window's picture: RGBA pixels the renderer paints and the display presents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qim/draw/surface.h"
#include "qim/geometry.h"

namespace qim::render {

class Frame {
 public:
  Frame() = default;
  explicit Frame(Size size) { Resize(size); }

  // Negative sides count as 0. The pixels are undefined until painted.
  void Resize(Size size);
  Size GetSize() const { return size_; }
  draw::Surface GetSurface();
  const uint8_t* Pixels() const { return pixels_.data(); }
  ptrdiff_t Stride() const { return ptrdiff_t(size_.width) * 4; }

  // Writes the frame as a 24-bit PNG (frames are opaque); 0 or the image-file error code.
  int SavePng(const std::string& utf8Path) const;
  // Reads a PNG (or any image file) into the frame; 0 or the image-file error code.
  int LoadImage(const std::string& utf8Path);

 private:
  Size size_{};
  std::vector<uint8_t> pixels_;
};

// How far two frames differ: pixels whose largest channel difference exceeds `tolerance`.
// Frames of different sizes differ in every pixel of the larger.
int64_t CountDifferentPixels(const Frame& a, const Frame& b, int32_t tolerance);

}  // namespace qim::render
