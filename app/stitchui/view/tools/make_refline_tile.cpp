// make-refline-tile FILE: writes the reference-line tile the straighten preview repeats over the
// panorama, as PNG content (the program reads it by content; the bundle names it RefLine.aue).
// White is transparent; each 64 x 64 tile draws a light line along its top and left edge with a
// dark line beside it, so the grid shows on light skies and dark ground alike.
#include <cstdio>
#include <vector>

#include "qim/codecs/image_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-refline-tile FILE\n");
    return 2;
  }
  constexpr int32_t kSide = 64;
  constexpr uint8_t kLight = 232, kDark = 72;
  std::vector<uint8_t> bgr(size_t(kSide) * kSide * 3, 255);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      uint8_t* p = &bgr[(size_t(y) * kSide + x) * 3];
      if (x == 0 || y == 0)
        p[0] = p[1] = p[2] = kLight;
      else if (x == 1 || y == 1)
        p[0] = p[1] = p[2] = kDark;
    }
  qim::codecs::ImageView view{bgr.data(), kSide, kSide, kSide * 3, 24};
  qim::codecs::EncodeOptions options;
  options.format = qim::codecs::ImageFormat::kPng;
  if (qim::codecs::EncodeImageFile(argv[1], view, options) != 0) {
    std::fprintf(stderr, "make-refline-tile: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
