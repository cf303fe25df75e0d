// Small packed Y0 Cb Y1 Cr pictures for the red-eye tests: rows of whole pairs and no slack after
// the last row, so a read past the picture is an AddressSanitizer report.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "conversion/engine_input.h"
#include "redeye/image_layer.h"
#include "redeye/mem_pool.h"

namespace redeyetest {

struct Ycc {
  uint8_t y, cb, cr;
};

// Skin (R 180, G 138, B 126) and a red pupil as the detection tests paint them.
inline constexpr Ycc kSkin{150, 115, 150};
inline constexpr Ycc kRedPupil{90, 112, 200};

class YcbycrPicture {
 public:
  YcbycrPicture(int32_t width, int32_t height, Ycc fill = {128, 128, 128})
      : pitch_(((width + 1) / 2) * 4), bytes_(new uint8_t[size_t(pitch_) * size_t(height)]) {
    record_ = EngineOffscreen{width, height, 13, pitch_, bytes_.get(), 0, 0, nullptr, 0, 0, 0};
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) Set(x, y, fill);
    if (width % 2 != 0)
      for (int32_t y = 0; y < height; ++y) Set(width, y, fill);
  }

  // Sets the pixel's luma and its pair's chroma.
  void Set(int32_t x, int32_t y, Ycc c) {
    uint8_t* pair = bytes_.get() + size_t(y) * size_t(pitch_) + size_t(x >> 1) * 4;
    pair[(x & 1) ? 2 : 0] = c.y;
    pair[1] = c.cb;
    pair[3] = c.cr;
  }

  // A disc of colour c (pairs the disc touches take its chroma).
  void Disc(int32_t cx, int32_t cy, int32_t radius, Ycc c) {
    for (int32_t y = cy - radius; y <= cy + radius; ++y)
      for (int32_t x = cx - radius; x <= cx + radius; ++x)
        if (x >= 0 && y >= 0 && x < record_.width && y < record_.height &&
            (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
          Set(x, y, c);
  }

  // Paints pixel (x, y) with colour(x, y); a pair's chroma is the mean of its two pixels'.
  template <typename Colour>
  void PaintWith(Colour colour) {
    for (int32_t y = 0; y < record_.height; ++y)
      for (int32_t x = 0; x < record_.width; x += 2) {
        const Ycc a = colour(x, y), b = colour(x + 1, y);
        uint8_t* pair = Pair(x, y);
        pair[0] = a.y, pair[2] = b.y;
        pair[1] = uint8_t((a.cb + b.cb + 1) / 2);
        pair[3] = uint8_t((a.cr + b.cr + 1) / 2);
      }
  }

  uint8_t* Pair(int32_t x, int32_t y) { return bytes_.get() + size_t(y) * size_t(pitch_) + size_t(x >> 1) * 4; }
  EngineOffscreen* Record() { return &record_; }
  int32_t Pitch() const { return pitch_; }

 private:
  int32_t pitch_;
  std::unique_ptr<uint8_t[]> bytes_;
  EngineOffscreen record_;
};

// A pupil of colour `pupil` up to radius `solid` that fades linearly into `around` by radius
// `edge`, as a flash pupil looks through a lens.
inline Ycc SoftPupil(double x, double y, double cx, double cy, double solid, double edge, Ycc pupil, Ycc around) {
  const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
  const double t = std::clamp((d - solid) / (edge - solid), 0.0, 1.0);
  const auto mix = [t](uint8_t a, uint8_t b) { return uint8_t(std::lround(a + (b - a) * t)); };
  return {mix(pupil.y, around.y), mix(pupil.cb, around.cb), mix(pupil.cr, around.cr)};
}

// A CbCrY working image filled with one colour.
struct CbCrYImage {
  CbCrYImage(int32_t w, int32_t h, Ycc fill) : width(w), height(h), bytes(size_t(w) * size_t(h) * 3) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) Set(x, y, fill);
  }
  void Set(int32_t x, int32_t y, Ycc c) {
    uint8_t* p = &bytes[(size_t(y) * size_t(width) + size_t(x)) * 3];
    p[0] = c.cb, p[1] = c.cr, p[2] = c.y;
  }
  void Rect(int32_t x0, int32_t y0, int32_t w, int32_t h, Ycc c) {
    for (int32_t y = y0; y < y0 + h; ++y)
      for (int32_t x = x0; x < x0 + w; ++x) Set(x, y, c);
  }
  void Disc(int32_t cx, int32_t cy, int32_t radius, Ycc c) {
    for (int32_t y = cy - radius; y <= cy + radius; ++y)
      for (int32_t x = cx - radius; x <= cx + radius; ++x)
        if (x >= 0 && y >= 0 && x < width && y < height && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
          Set(x, y, c);
  }
  int32_t width, height;
  std::vector<uint8_t> bytes;
};

// A work buffer laid out as a pool for one test.
class Pool {
 public:
  explicit Pool(uint32_t size = 1u << 20) : bytes_(size) { redeye::MemPoolInit(bytes_.data(), size); }
  void* get() { return bytes_.data(); }
  uint32_t Blocks() { return redeye::MemPoolBlockCount(bytes_.data()); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace redeyetest
