// Small model tables written by the tests, and integral images of pixels the tests draw.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zftest {

struct Rect {
  int x, y, w, h;
};

struct MicroFeature {
  int kind;
  Rect first, second;
  int cx = 0, cy = 0;  // kind 3
  int32_t origin = 0;  // bin origin
  int32_t scale = 1 << 21;
  int32_t lut = 0;  // every look-up entry
};

inline uint32_t RectWord(const Rect& r) {
  return uint32_t(r.x) | uint32_t(r.y) << 8 | uint32_t(r.w) << 16 | uint32_t(r.h) << 24;
}

// One table with a stage per entry of stages; features are sorted by kind as the layout asks.
inline std::vector<int32_t> MicroTable(const std::vector<std::vector<MicroFeature>>& stages, int side = 20,
                                       int32_t stageWord = 358) {
  std::vector<int32_t> words = {0, int32_t(stages.size()), side, side};
  for (const auto& stage : stages) {
    std::array<int32_t, 7> counts{};
    for (const auto& f : stage) ++counts[f.kind];
    words.push_back(int32_t(stage.size()));
    for (int k = 1; k <= 6; ++k) words.push_back(counts[k]);
    words.push_back(stageWord);
    for (int kind = 1; kind <= 6; ++kind)
      for (const auto& f : stage) {
        if (f.kind != kind) continue;
        words.push_back(int32_t(RectWord(f.first)));
        words.push_back(int32_t(RectWord(f.second)));
        if (kind == 3) words.push_back(f.cx | f.cy << 8);
        for (int b = 0; b < 48; ++b) words.push_back(f.lut);
        words.push_back(f.origin);
        words.push_back(f.scale);
      }
  }
  return words;
}

// A grey picture and its integral image of (w + 1) x (h + 1) elements.
struct Picture {
  int width, height;
  std::vector<uint8_t> pixels;
  std::vector<int32_t> sum;

  Picture(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0) {}
  uint8_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
  void Integrate() {
    sum.assign(size_t(width + 1) * (height + 1), 0);
    for (int y = 0; y < height; ++y) {
      int32_t row = 0;
      for (int x = 0; x < width; ++x) {
        row += at(x, y);
        sum[size_t(y + 1) * (width + 1) + x + 1] = sum[size_t(y) * (width + 1) + x + 1] + row;
      }
    }
  }
  // Pixel sum of [x0, x1) x [y0, y1), counted pixel by pixel.
  int64_t Sum(int x0, int y0, int x1, int y1) {
    int64_t s = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) s += at(x, y);
    return s;
  }
};

}  // namespace zftest
