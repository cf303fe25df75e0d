/*
 * Paints random pictures of nine kinds, used as labelled examples. PaintFamily draws a picture
 * size, then a few values that hold for the whole picture, and hands Paint a function that colours
 * one pixel at a time. Everything random comes from the caller's generator, so a picture depends
 * on the generator's state, and adding, dropping or reordering a draw changes all that follows.
 * Colours are computed as doubles in blue, green, red order and limited to bytes at the end.
 */
#include "scene_families.h"

#include <algorithm>
#include <cmath>

namespace scenemodel {
namespace {

// Limits before converting, since noise can push a value outside 0 to 255 and converting such a
// double to a byte is undefined. 280 gives 255, -12 gives 0, and fractions are cut off.
uint8_t C(double v) {
  return uint8_t(std::clamp(v, 0.0, 255.0));
}

// Width falls in 160 to 239 and height in 140 to 199.
Bgr Blank(std::mt19937& r) {
  Bgr p;
  p.width = 160 + int32_t(r() % 80);
  p.height = 140 + int32_t(r() % 60);
  p.rows.assign(size_t(p.RowBytes()) * p.height, 0);
  return p;
}

// Visits pixels row by row from the top, which fixes the order of the noise draws. Each pixel
// starts black, so a channel that f leaves alone stays 0.
template <typename F>
void Paint(Bgr& p, F f) {
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width; ++x) {
      double b = 0, g = 0, rr = 0;
      f(x, y, b, g, rr);
      uint8_t* px = p.At(x, y);
      px[0] = C(b);
      px[1] = C(g);
      px[2] = C(rr);
    }
  }
}

double U(std::mt19937& r, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(r);
}

}  // namespace

// No range check: family must be 0 to 8. The returned text is static and needs no freeing.
const char* FamilyName(int family) {
  static const char* names[kFamilies] = {"ordinary", "sunset", "dark",     "dim lights", "snow",
                                         "sky",      "beach",  "document", "foliage"};
  return names[family];
}

Bgr PaintFamily(int family, std::mt19937& r) {
  Bgr p = Blank(r);
  // Standard deviation 1, so the factor in front of each noise call is the spread in colour steps.
  std::normal_distribution<double> noise(0, 1);
  const double W = p.width, H = p.height;
  switch (family) {
    case 1: {  // orange-red sky over a dark horizon, a low sun
      const double horizon = U(r, 0.55, 0.8) * H, sunX = U(r, 0.2, 0.8) * W, sunR = U(r, 6, 18);
      const double warm = U(r, 0.8, 1.2);
      Paint(p, [&](int32_t x, int32_t y, double& b, double& g, double& rr) {
        if (y > horizon) {
          b = g = rr = 15 + 8 * noise(r);
          return;
        }
        // Runs from 0 at the top to 1 at the horizon, taking red from 200 to 250 and blue from 40
        // to 70.
        const double t = y / horizon;
        rr = 200 + 50 * t;
        g = (60 + 110 * t) * warm;
        b = 40 + 30 * t + 4 * noise(r);
        // The centre lies sunR above the horizon, so the disc just touches it.
        if (std::hypot(x - sunX, y - horizon + sunR) < sunR) rr = 255, g = 230, b = 150;
      });
      break;
    }
    case 2: {  // night: dark ground with scattered small lights
      const double base = U(r, 8, 40), lights = U(r, 0.002, 0.02);
      Paint(p, [&](int32_t, int32_t, double& b, double& g, double& rr) {
        b = g = rr = base + 6 * noise(r);
        // The share of lit pixels is 0.2 to 2 percent; at 0.01 a 200 by 160 picture has about 320.
        if (U(r, 0, 1) < lights) b = g = rr = U(r, 150, 255);
      });
      break;
    }
    case 3: {  // dim blue evening with warm windows in rows
      const double base = U(r, 45, 75);
      Paint(p, [&](int32_t x, int32_t y, double& b, double& g, double& rr) {
        b = base + 30;
        g = base;
        rr = base - 20;
        // Windows are 6 pixels wide every 18 and 8 high every 16, below the top third. At height
        // 180 the first lit rows are 64 to 71.
        if ((x / 6) % 3 == 0 && (y / 8) % 2 == 0 && y > H / 3) rr = 220, g = 180, b = 80;
        b += 5 * noise(r);
      });
      break;
    }
    case 4: {  // snow: bright white-blue with faint grey shapes
      const double tint = U(r, 0, 20);
      Paint(p, [&](int32_t x, int32_t y, double& b, double& g, double& rr) {
        const double shade = 20 * std::sin(x * 0.05 + y * 0.02);
        b = 245 + shade / 4;
        g = 235 - tint / 2 + shade / 4;
        rr = 225 - tint + shade / 4 + 3 * noise(r);
      });
      break;
    }
    case 5: {  // blue sky with white clouds
      const double fx = U(r, 0.02, 0.06), fy = U(r, 0.02, 0.06), ph = U(r, 0, 6);
      Paint(p, [&](int32_t x, int32_t y, double& b, double& g, double& rr) {
        // The product peaks at 1, so cloud runs from 0 to 0.7, and red from 80 in clear sky to 199
        // in the thickest cloud.
        const double cloud = std::max(0.0, std::sin(x * fx + ph) * std::sin(y * fy) - 0.3);
        b = 230 + 25 * cloud;
        g = 150 + 100 * cloud + 10 * y / H;
        rr = 80 + 170 * cloud;
      });
      break;
    }
    case 6: {  // beach: sand below, sea band, pale sky
      // sea is the row where the sky ends and sand the row where the water ends. Their ranges do
      // not overlap, so the water band covers at least a tenth of the height.
      const double sea = U(r, 0.3, 0.45) * H, sand = U(r, 0.55, 0.7) * H;
      Paint(p, [&](int32_t, int32_t y, double& b, double& g, double& rr) {
        if (y < sea) {
          b = 240, g = 220, rr = 200;
        } else if (y < sand) {
          b = 200, g = 160, rr = 40;
        } else {
          b = 150, g = 200, rr = 230;
        }
        b += 8 * noise(r);
        g += 8 * noise(r);
      });
      break;
    }
    case 7: {  // document: dark text strokes on white
      const double line = U(r, 9, 16);
      Paint(p, [&](int32_t x, int32_t y, double& b, double& g, double& rr) {
        // The first test inks the top rows of each text line, the second breaks them into strokes.
        // Adding y shifts the strokes from row to row, so they slant. With line at 10, rows 0 to 2
        // and 10 to 12 carry ink.
        const bool ink = std::fmod(y, line) < 2.5 && std::fmod(x * 0.7 + y, 7) < 4;
        b = g = rr = ink ? 30 : 245;
      });
      break;
    }
    case 8: {  // autumn foliage: textured red, orange and yellow
      Paint(p, [&](int32_t, int32_t, double& b, double& g, double& rr) {
        // One draw sets red and green together, so colours stay between red (170, 40) and
        // yellow-orange (240, 170). Squaring keeps green low for longer: 0.5 gives 205 and 72.5.
        const double leaf = U(r, 0, 1);
        rr = 170 + 70 * leaf;
        g = 40 + 130 * leaf * leaf;
        b = 20 + 20 * noise(r);
      });
      break;
    }
    // Also catches family 0 and any number without a case.
    default: {  // ordinary: smooth coloured regions with some texture
      const double c[3][3] = {{U(r, 0, 255), U(r, 0, 255), U(r, 0, 255)},
                              {U(r, 0, 255), U(r, 0, 255), U(r, 0, 255)},
                              {U(r, 0, 255), U(r, 0, 255), U(r, 0, 255)}};
      const double fx = U(r, 0.01, 0.1), tex = U(r, 0, 25);
      Paint(p, [&](int32_t x, int32_t y, double& b, double& g, double& rr) {
        // Wavy patches take the first colour; the rest splits at mid-height into the second and
        // third.
        const int region = (std::sin(x * fx) + std::cos(y * fx * 1.3)) > 0.5 ? 0 : y < H / 2 ? 1 : 2;
        b = c[region][0] + tex * noise(r);
        g = c[region][1] + tex * noise(r);
        rr = c[region][2] + tex * noise(r);
      });
      break;
    }
  }
  return p;
}

}  // namespace scenemodel
