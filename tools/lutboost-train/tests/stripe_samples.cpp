/*
 * Draws each crop as a bright patch with a dark stripe, adds noise per pixel and saves it as an
 * 8-bit grey PNG, stopping at the first file that fails.
 */
#include "stripe_samples.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "qim/codecs/image_writer.h"

namespace lutboost {

bool WriteStripeSamples(const std::string& dir, int count, uint32_t seed) {
  // With ec the call does not throw; a folder that could not be made shows up when the first file
  // is written.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 12.0);
  const int width = 24, height = 17;
  for (int n = 0; n < count; ++n) {
    const int base = 165 + int(random() % 60);
    const int dark = 30 + int(random() % 70);
    const int thickness = 2 + int(random() % 2);
    // Gives 6, 7 or 8. With top 6 and thickness 3, rows 6 to 8 are dark.
    const int top = 7 + int(random() % 3) - 1;
    std::vector<uint8_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int value = (y >= top && y < top + thickness ? dark : base) + int(noise(random));
        // Noise can leave the byte range: base 224 plus 36 is 260, stored as 255.
        pixels[size_t(y) * width + x] = uint8_t(std::clamp(value, 0, 255));
      }
    char name[32];
    std::snprintf(name, sizeof name, "/stripe_%04d.png", n);
    qim::codecs::ImageView view{pixels.data(), width, height, width, 8};
    qim::codecs::EncodeOptions options;
    options.format = qim::codecs::ImageFormat::kPng;
    if (qim::codecs::EncodeImageFile(dir + name, view, options) != 0) return false;
  }
  return true;
}

}  // namespace lutboost
