/*
 * Makes synthetic red-eye pictures from small grey faces. LoadLfwFaces reads the grid of faces;
 * PaintFace enlarges and tints one, paints two pupils through PaintRedPupil, reddens the lips if
 * asked, and lists the spots that are eyes and those that are not. The random draws come from the
 * caller's generator, so their order decides the result for a given seed.
 */
#include "face_painting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "facetest/face_data.h"

namespace eyetrain {

LfwFaces LoadLfwFaces(const std::string& path) {
  LfwFaces out;
  facetest::NpyArray array;
  std::string error;
  // A file of another shape gives count 0, which callers test, because PaintFace relies on 625
  // values per face.
  if (!facetest::ReadNpy(path, array, error) || array.shape.size() != 3 || array.shape[1] != 25 || array.shape[2] != 25)
    return out;
  out.count = int(array.shape[0]);
  out.pixels = std::move(array.values);
  return out;
}

void PaintRedPupil(uint8_t* bgr, int32_t width, int32_t height, int32_t x, int32_t y, int32_t radius) {
  const double r = radius, glint = std::max(1.0, r / 4.0);
  const double gx = x - r / 3.0, gy = y - r / 3.0;
  for (int32_t v = y - radius - 2; v <= y + radius + 2; ++v)
    for (int32_t u = x - radius - 2; u <= x + radius + 2; ++u) {
      // The centre may lie near or beyond the border; pixels outside the picture are skipped.
      if (u < 0 || v < 0 || u >= width || v >= height) continue;
      const double d = std::hypot(u - x, v - y);
      // Coverage falls over one pixel at the rim: with radius 6 it is 1 up to distance 5.5, 0.5 at
      // 6 and 0 from 6.5.
      const double alpha = std::clamp(r + 0.5 - d, 0.0, 1.0);
      if (alpha <= 0) continue;
      uint8_t* p = bgr + (size_t(v) * width + u) * 3;
      // Darker red towards the rim, as a lit retina looks through the pupil.
      const double shade = 1.0 - 0.3 * std::min(d / std::max(r, 1.0), 1.0);
      double colour[3] = {45 * shade, 40 * shade, 205 * shade};
      // At radius 3 the highlight is centred one pixel up and left, with radius 1; smaller pupils
      // get none.
      if (radius >= 3 && std::hypot(u - gx, v - gy) <= glint) colour[0] = colour[1] = colour[2] = 235;
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(p[c] * (1 - alpha) + colour[c] * alpha));
    }
}

PaintedFace PaintFace(const LfwFaces& faces, int index, int32_t side, std::mt19937& rng, bool redLips) {
  PaintedFace out;
  out.side = side;
  out.bgr.resize(size_t(side) * side * 3);
  const double* grey = faces.pixels.data() + size_t(index) * 625;
  const double k = 25.0 / side;
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      // Maps pixel centres, not corners, to the 25-cell grid: at side 250, x = 0 gives -0.45,
      // clamped to 0.
      const double sx = std::clamp((x + 0.5) * k - 0.5, 0.0, 24.0), sy = std::clamp((y + 0.5) * k - 0.5, 0.0, 24.0);
      // Stopping at 23 keeps x0 + 1 and y0 + 1 inside the grid; at sx = 24 the weight fx becomes 1
      // and selects the last column.
      const int x0 = std::min(int(sx), 23), y0 = std::min(int(sy), 23);
      const double fx = sx - x0, fy = sy - y0;
      const double g = grey[y0 * 25 + x0] * (1 - fx) * (1 - fy) + grey[y0 * 25 + x0 + 1] * fx * (1 - fy) +
                       grey[(y0 + 1) * 25 + x0] * (1 - fx) * fy + grey[(y0 + 1) * 25 + x0 + 1] * fx * fy;
      uint8_t* p = out.bgr.data() + (size_t(y) * side + x) * 3;
      p[0] = uint8_t(std::lround(std::clamp(g * 0.70, 0.0, 1.0) * 255));
      p[1] = uint8_t(std::lround(std::clamp(g * 0.82, 0.0, 1.0) * 255));
      p[2] = uint8_t(std::lround(std::clamp(g, 0.0, 1.0) * 255));
    }
  std::uniform_real_distribution<double> spread(0.8, 1.25), shift(-0.4, 0.4);
  const double unit = side / 25.0;
  // One draw serves both eyes: side 400 with spread 1 gives 6.06, so radius 6.
  const int32_t radius = std::clamp(int32_t(std::lround(side / 66.0 * spread(rng))), 2, 12);
  for (double ex : {7.5, 17.0}) {
    const EyeSpot eye{int32_t(std::lround((ex + shift(rng)) * unit)), int32_t(std::lround((8.5 + shift(rng)) * unit)),
                      radius};
    PaintRedPupil(out.bgr.data(), side, side, eye.x, eye.y, eye.radius);
    out.eyes.push_back(eye);
  }
  if (redLips) {
    const double cx = 12.3 * unit, cy = 18.3 * unit, ax = 3.6 * unit, ay = 1.1 * unit;
    for (int32_t y = int32_t(cy - ay) - 1; y <= int32_t(cy + ay) + 1; ++y)
      for (int32_t x = int32_t(cx - ax) - 1; x <= int32_t(cx + ax) + 1; ++x) {
        const double q = ((x - cx) / ax) * ((x - cx) / ax) + ((y - cy) / ay) * ((y - cy) / ay);
        if (q > 1 || x < 0 || y < 0 || x >= side || y >= side) continue;
        uint8_t* p = out.bgr.data() + (size_t(y) * side + x) * 3;
        p[0] = uint8_t(p[0] * 0.45), p[1] = uint8_t(p[1] * 0.4), p[2] = uint8_t(std::min(255.0, p[2] * 1.05 + 40));
      }
  }
  // Grid positions, scaled like the eyes; the first is the centre of the lips ellipse.
  for (const auto& [fx, fy] : std::vector<std::pair<double, double>>{
           {12.3, 18.3}, {10.5, 18.3}, {14.5, 18.3}, {12.3, 13.5}, {6.0, 14.0}, {18.5, 14.0}, {12.3, 3.5}, {12.3, 8.5}})
    out.nonEyes.push_back({int32_t(std::lround(fx * unit)), int32_t(std::lround(fy * unit)), radius});
  return out;
}

}  // namespace eyetrain
