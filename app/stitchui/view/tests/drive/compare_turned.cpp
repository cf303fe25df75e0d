// compare-turned BEFORE AFTER DEGREES: whether AFTER is BEFORE turned DEGREES clockwise about its
// centre. Both must have the same size. BEFORE is turned both ways (bilinear) and compared with
// AFTER by the mean absolute luminance difference over the middle half of the picture (away
// from the corners the turn fills); the clockwise turn must differ less than half as much as
// the counter-clockwise one. Prints one key=value line; exit 0 when it holds, 1 when not, 2 on
// a bad command line or unreadable file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qim/codecs/image_file.h"

namespace {

struct Luma {
  int32_t width = 0, height = 0;
  std::vector<float> values;
  float At(int32_t x, int32_t y) const { return values[size_t(y) * width + x]; }
};

bool Load(const char* path, Luma& out) {
  qim::codecs::DecodedImage image;
  if (qim::codecs::DecodeImageFile(path, image) != 0 || image.bitsPerPixel != 24) return false;
  out.width = image.width, out.height = image.height;
  out.values.resize(size_t(image.width) * image.height);
  for (size_t i = 0; i < out.values.size(); ++i) {
    const uint8_t* p = &image.pixels[i * 3];
    out.values[i] = 0.114f * p[0] + 0.587f * p[1] + 0.299f * p[2];
  }
  return true;
}

// Mean |after - before turned by `degrees` clockwise| over the middle half.
double Difference(const Luma& before, const Luma& after, double degrees) {
  const double a = degrees * 3.141592653589793 / 180, c = std::cos(a), s = std::sin(a);
  const double cx = before.width * 0.5, cy = before.height * 0.5;
  double sum = 0;
  int64_t n = 0;
  for (int32_t y = after.height / 4; y < after.height * 3 / 4; ++y) {
    for (int32_t x = after.width / 4; x < after.width * 3 / 4; ++x) {
      // Clockwise on screen (y down) moves (1, 0) to (cos, sin); here the inverse.
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double sx = dx * c + dy * s + cx - 0.5, sy = -dx * s + dy * c + cy - 0.5;
      const int32_t x0 = int32_t(std::floor(sx)), y0 = int32_t(std::floor(sy));
      if (x0 < 0 || y0 < 0 || x0 + 1 >= before.width || y0 + 1 >= before.height) continue;
      const double fx = sx - x0, fy = sy - y0;
      const double v = (before.At(x0, y0) * (1 - fx) + before.At(x0 + 1, y0) * fx) * (1 - fy) +
                       (before.At(x0, y0 + 1) * (1 - fx) + before.At(x0 + 1, y0 + 1) * fx) * fy;
      sum += std::fabs(v - after.At(x, y));
      ++n;
    }
  }
  return n ? sum / double(n) : 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: compare-turned BEFORE AFTER DEGREES\n");
    return 2;
  }
  Luma before, after;
  if (!Load(argv[1], before) || !Load(argv[2], after)) {
    std::fprintf(stderr, "compare-turned: cannot read %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  const double degrees = std::atof(argv[3]);
  const bool sameSize = before.width == after.width && before.height == after.height;
  const double clockwise = sameSize ? Difference(before, after, degrees) : 0;
  const double other = sameSize ? Difference(before, after, -degrees) : 0;
  std::printf("before=%dx%d after=%dx%d clockwise_error=%.2f counter_clockwise_error=%.2f\n", before.width,
              before.height, after.width, after.height, clockwise, other);
  return sameSize && clockwise < 0.5 * other ? 0 : 1;
}
