// The renderer is tuned for speed; every pixel it draws must stay what the straightforward
// per-pixel renderer below draws, byte for byte, for any picture, view, zoom, pan and tilt.
#include "app/stitchui/fullscreen/panorama_viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace fullscreen {
namespace {

// The renderer as first written: its own tables, one pixel at a time, every offset clamped.
struct SlowRenderer {
  int32_t W, H, w, h;
  double zoom;
  int64_t viewStep;
  std::vector<double> xLen;
  std::vector<int32_t> row;  // per pixel, j x w + i, j from the bottom
  std::vector<int32_t> perY;

  SlowRenderer(int32_t W_, int32_t H_, int32_t w_, int32_t h_, double z, int64_t viewStep_)
      : W(W_), H(H_), w(w_), h(h_), zoom(z), viewStep(viewStep_) {
    const double R = W / kTwoPi, d = z * R * h / H;
    std::vector<double> ratio(size_t(w), 0.0);
    xLen.resize(size_t(w));
    for (int32_t i = 0; i < w; ++i) {
      const double c = i - w / 2;
      ratio[size_t(i)] = std::sqrt((c * c + d * d) / (R * R));
      xLen[size_t(i)] = R * std::atan(c / d);
    }
    row.resize(size_t(w) * size_t(h));
    perY.resize(row.size());
    for (int32_t j = 0; j < h; ++j) {
      for (int32_t i = 0; i < w; ++i) {
        const double y = std::clamp(H / 2 + (j - h / 2) / ratio[size_t(i)], 0.0, double(H - 1));
        const int32_t k = int32_t(y);
        row[size_t(j) * size_t(w) + size_t(i)] = k;
        perY[size_t(j) * size_t(w) + size_t(i)] = int32_t((k + 1 - y) * 8 + 0.5);
      }
    }
  }

  void Render(const uint8_t* source, int64_t step, int32_t& xOffset, int32_t& yOffset, int32_t& atLimit,
              uint8_t* frame) const {
    const double m = H / 2 - H / (2 * zoom);
    const int32_t limit = m > 0 ? int32_t(m) : 0;
    yOffset = std::clamp(yOffset, -limit, limit);
    atLimit = (yOffset == -limit || yOffset == limit) ? 1 : 0;
    while (xOffset < 0) xOffset += W;
    xOffset %= W;
    const int64_t lastRow = int64_t(H - 1) * step;
    std::vector<int32_t> columns(static_cast<size_t>(w)), perX(static_cast<size_t>(w));
    for (int32_t i = 0; i < w; ++i) {
      double x = xLen[size_t(i)] + xOffset;
      if (x > W)
        x -= W;
      else if (x < 0)
        x += W;
      const int32_t k = int32_t(x);
      const int32_t c = k % W;
      columns[size_t(i)] = c < W - 1 ? 3 * c : 3 * (W - 1);
      perX[size_t(i)] = c < W - 1 ? int32_t((k - x + 1) * 8 + 0.5) : 8;
    }
    for (int32_t r = 0; r < h; ++r) {
      for (int32_t i = 0; i < w; ++i) {
        const size_t at = size_t(h - 1 - r) * size_t(w) + size_t(i);
        const int32_t ax = perX[size_t(i)], ay = perY[at], column = columns[size_t(i)];
        const int64_t s = std::clamp(int64_t(row[at]) * step - int64_t(yOffset) * step, int64_t(0), lastRow);
        const uint8_t* p00 = source + s + column;
        const uint8_t* p10 = column < 3 * (W - 1) ? p00 + 3 : p00;
        const int64_t down = s < lastRow ? step : 0;
        uint8_t* out = frame + r * viewStep + 3 * i;
        for (int ch = 0; ch < 3; ++ch) {
          out[ch] = uint8_t((ax * ay * p00[ch] + (8 - ax) * ay * p10[ch] + ax * (8 - ay) * p00[down + ch] +
                             (8 - ax) * (8 - ay) * p10[down + ch] + 32) >>
                            6);
        }
      }
    }
  }
};

// Noise, so that every weight and every neighbour shows in the result.
std::vector<uint8_t> NoisePicture(int32_t W, int32_t H, uint32_t seed) {
  std::vector<uint8_t> pixels(size_t(DibRowStep(W) * H));
  std::mt19937 random(seed);
  for (uint8_t& byte : pixels) byte = uint8_t(random());
  return pixels;
}

struct Turn {
  int32_t pan, tilt;
};

// Both renderers on one picture and view, over zooms and turns.
void CompareOver(int32_t W, int32_t H, int32_t w, int32_t h, const std::vector<double>& zooms,
                 const std::vector<Turn>& turns) {
  const std::vector<uint8_t> picture = NoisePicture(W, H, uint32_t(W * 31 + H));
  const ViewerSource source{picture.data(), W, H, DibRowStep(W)};
  const int64_t viewStep = DibRowStep(w);
  for (double zoom : zooms) {
    const SlowRenderer slow(W, H, w, h, zoom, viewStep);
    ViewerTables tables;
    tables.Build(W, H, w, h, zoom, viewStep);
    for (const Turn& turn : turns) {
      // Unwritten bytes (the rows' padding) must stay as they were in both.
      std::vector<uint8_t> expected(size_t(viewStep * h), 0xA5), actual(expected);
      int32_t xSlow = turn.pan, ySlow = turn.tilt, limitSlow = -1;
      slow.Render(picture.data(), source.rowStep, xSlow, ySlow, limitSlow, expected.data());
      int32_t x = turn.pan, y = turn.tilt, atLimit = -1;
      ViewerFrame frame{actual.data(), w, h, viewStep};
      EXPECT_TRUE(PanoramaViewer(source, tables, x, y, atLimit, frame));
      const auto where = ::testing::Message() << W << "x" << H << " in " << w << "x" << h << " zoom " << zoom << " pan "
                                              << turn.pan << " tilt " << turn.tilt;
      EXPECT_EQ(x, xSlow) << where;
      EXPECT_EQ(y, ySlow) << where;
      EXPECT_EQ(atLimit, limitSlow) << where;
      const auto differ = std::mismatch(expected.begin(), expected.end(), actual.begin());
      if (differ.first != expected.end()) {
        const int64_t at = differ.first - expected.begin();
        ADD_FAILURE() << where << ": first difference at row " << at / viewStep << ", byte " << at % viewStep;
      }
    }
  }
}

const std::vector<double> kZooms = {1.0, 1.125, 1.5, 2.0, 2.875, 3.0};

// Pans on, around and across the seam; tilts inside, on and far past both limits.
std::vector<Turn> TurnsFor(int32_t W) {
  return {{0, 0},   {W / 2, 0},      {W - 1, 0},         {W - 2, 3},
          {-1, -2}, {3 * W + 5, 1},  {-W - 7, -1000000}, {W / 3, 1000000},
          {1, -40}, {W / 2 + 1, 40}, {W - 1, 1000000},   {0, -1000000}};
}

TEST(PanoramaViewerIdentity, MatchesTheStraightforwardRendererByteForByte) {
  struct Case {
    int32_t W, H, w, h;
  };
  // Wide and narrow pictures, odd sizes (padded rows), views wider and narrower than the
  // picture, views taller than it, single pixels.
  const Case cases[] = {
      {997, 301, 320, 200}, {1200, 400, 161, 99}, {640, 480, 640, 480}, {64, 480, 90, 300}, {361, 37, 33, 120},
      {3, 2, 17, 5},        {1, 1, 4, 3},         {200, 100, 1, 1},     {50, 49, 400, 7},
  };
  for (const Case& c : cases) CompareOver(c.W, c.H, c.w, c.h, kZooms, TurnsFor(c.W));
}

// A screen-sized view of a large panorama, as the full-screen viewer draws it.
TEST(PanoramaViewerIdentity, MatchesOnAScreenSizedView) {
  const int32_t W = 6000, H = 1200;
  CompareOver(W, H, 1920, 1080, {1.0, 2.875}, {{W - 3, -1000000}, {17, 13}});
}

}  // namespace
}  // namespace fullscreen
