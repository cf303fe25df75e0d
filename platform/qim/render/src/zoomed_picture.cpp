#include "zoomed_picture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "qim/draw/pixel_blend.h"
#include "qim/pc/row_bands.h"

namespace qim::render {
namespace {

// Where one output column (or row) samples a layer: two neighbouring source indices and
// the weight of the second in 1/256.
struct Tap {
  int32_t i0 = 0, i1 = 0;
  uint32_t w = 0;
};

// Taps for output positions [from, to) along one axis; positions whose centre misses the
// layer get no tap. Returns the first and last covered output positions through `first`
// and `last` (last < first when none).
std::vector<Tap> BuildTaps(int32_t from, int32_t to, int64_t origin, int32_t num, int32_t den, int32_t layerStart,
                           int32_t layerLength, bool smooth, int32_t& first, int32_t& last) {
  std::vector<Tap> taps(size_t(std::max(to - from, 0)));
  first = to, last = from - 1;
  const double scale = double(num) / den;
  for (int32_t p = from; p < to; ++p) {
    const double centre = (double(p) + 0.5 - double(origin)) / scale - layerStart;
    if (centre < 0 || centre >= layerLength) continue;
    Tap t;
    if (smooth) {
      const double s = centre - 0.5;
      const double f = std::floor(s);
      t.i0 = int32_t(std::clamp<double>(f, 0, layerLength - 1));
      t.i1 = int32_t(std::clamp<double>(f + 1, 0, layerLength - 1));
      t.w = uint32_t(std::lround((s - f) * 256));
      if (t.w == 256) t.i0 = t.i1, t.w = 0;
    } else {
      // The nearest pixel, in exact integer arithmetic.
      const int64_t i = ((int64_t(p) - origin) * den) / num - layerStart;
      t.i0 = t.i1 = int32_t(std::clamp<int64_t>(i, 0, layerLength - 1));
    }
    taps[size_t(p - from)] = t;
    first = std::min(first, p);
    last = std::max(last, p);
  }
  return taps;
}

// A window-sized paint of a large picture (the result view's first paint, every scroll and zoom)
// took some 15 ms on one thread: its rows are drawn in bands.
constexpr int64_t kPixelsABand = int64_t{1} << 17;

inline uint32_t Lerp2(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t wx, uint32_t wy) {
  const uint32_t top = a * (256 - wx) + b * wx;
  const uint32_t bottom = c * (256 - wx) + d * wx;
  return (top * (256 - wy) + bottom * wy + 32768) >> 16;
}

void DrawLayer(const draw::Surface& surface, const Rect& clip, const LayerView& layer, const ZoomedPlacement& at,
               bool smooth, const uint8_t table[256]) {
  const PixelView& px = layer.colour;
  if (!px.pixels || px.width <= 0 || px.height <= 0) return;
  int32_t x0, x1, y0, y1;
  const auto cols =
      BuildTaps(clip.left, clip.right, at.originX, at.numerator, at.denominator, layer.left, px.width, smooth, x0, x1);
  const auto rows =
      BuildTaps(clip.top, clip.bottom, at.originY, at.numerator, at.denominator, layer.top, px.height, smooth, y0, y1);
  if (x1 < x0 || y1 < y0) return;
  const PixelView& mk = layer.mask;
  const bool hasMask = mk.pixels != nullptr;
  const int32_t bpp = px.depth / 8;
  const uint32_t opacity = uint32_t(std::clamp(layer.opacity, 0, 255));
  auto maskAt = [&](int32_t x, int32_t y) -> uint32_t {
    return x < mk.width && y < mk.height ? mk.pixels[ptrdiff_t(y) * mk.stride + x] : 0;
  };
  pc::ForRowBands(y0, y1, int64_t(x1 - x0 + 1) * (y1 - y0 + 1), kPixelsABand, [&](int32_t firstRow, int32_t lastRow) {
    for (int32_t y = firstRow; y <= lastRow; ++y) {
      const Tap& ty = rows[size_t(y - clip.top)];
      const uint8_t* r0 = px.pixels + ptrdiff_t(ty.i0) * px.stride;
      const uint8_t* r1 = px.pixels + ptrdiff_t(ty.i1) * px.stride;
      uint8_t* out = surface.Row(y) + ptrdiff_t(x0) * 4;
      for (int32_t x = x0; x <= x1; ++x, out += 4) {
        const Tap& tx = cols[size_t(x - clip.left)];
        uint32_t alpha = opacity;
        if (hasMask) {
          const uint32_t m =
              Lerp2(maskAt(tx.i0, ty.i0), maskAt(tx.i1, ty.i0), maskAt(tx.i0, ty.i1), maskAt(tx.i1, ty.i1), tx.w, ty.w);
          alpha = draw::Div255(m * opacity);
        }
        if (alpha == 0) continue;
        uint32_t b, g, r;
        if (bpp == 3) {
          const uint8_t *a = r0 + tx.i0 * 3, *bb = r0 + tx.i1 * 3, *c = r1 + tx.i0 * 3, *d = r1 + tx.i1 * 3;
          b = Lerp2(a[0], bb[0], c[0], d[0], tx.w, ty.w);
          g = Lerp2(a[1], bb[1], c[1], d[1], tx.w, ty.w);
          r = Lerp2(a[2], bb[2], c[2], d[2], tx.w, ty.w);
        } else {
          b = g = r = Lerp2(r0[tx.i0], r0[tx.i1], r1[tx.i0], r1[tx.i1], tx.w, ty.w);
        }
        const draw::Colour colour{table[r], table[g], table[b], 255};
        if (alpha == 255) {
          out[0] = colour.r, out[1] = colour.g, out[2] = colour.b, out[3] = 255;
        } else {
          draw::BlendPixelAt(out, draw::PixelFormat::kRgba32, colour, alpha);
        }
      }
    }
  });
}

}  // namespace

void DrawZoomedPicture(const draw::Surface& surface, const Rect& clip, const PictureView& picture,
                       const ZoomedPlacement& placement, bool canvasWhite, const uint8_t table[256]) {
  const Rect area = clip.Intersect(surface.Bounds());
  if (area.IsEmpty() || placement.numerator <= 0 || placement.denominator <= 0) return;
  // Bilinear while reducing and up to twice the size; beyond that pixels show as squares.
  const bool smooth = int64_t(placement.numerator) <= 2 * int64_t(placement.denominator);
  if (canvasWhite) {
    int32_t c0, c1, r0, r1;
    BuildTaps(area.left, area.right, placement.originX, placement.numerator, placement.denominator, 0, picture.width,
              false, c0, c1);
    BuildTaps(area.top, area.bottom, placement.originY, placement.numerator, placement.denominator, 0, picture.height,
              false, r0, r1);
    if (c0 <= c1 && r0 <= r1) {
      for (int32_t y = r0; y <= r1; ++y) {
        std::fill_n(surface.Row(y) + ptrdiff_t(c0) * 4, size_t(c1 - c0 + 1) * 4, uint8_t(255));
      }
    }
  }
  for (const LayerView& layer : picture.layers) DrawLayer(surface, area, layer, placement, smooth, table);
}

}  // namespace qim::render
