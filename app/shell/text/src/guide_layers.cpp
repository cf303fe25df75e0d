// The guide-line and mask layers of the manual seam step.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <span>

#include "app/shell/text/text_layer.h"
#include "off_screen.h"
#include "qim/draw/canvas.h"

using namespace text_layer_detail;

namespace {

constexpr qim::draw::Colour kRed{255, 0, 0, 255};
constexpr qim::draw::Colour kWhite{255, 255, 255, 255};
constexpr qim::draw::Colour kBlack{0, 0, 0, 255};

// Seams far outside the view reach coordinates near the 32-bit limits; sums are taken in 64
// bits and held at the limits, never wrapped.
int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

qim::Rect Square(const POINT& p, int32_t half) {
  return {Clamp32(int64_t(p.x) - half), Clamp32(int64_t(p.y) - half), Clamp32(int64_t(p.x) + half),
          Clamp32(int64_t(p.y) + half)};
}

// Cuts a segment to the box, so that a seam reaching far outside the layer is not walked pixel
// by pixel. Segments inside the box stay exactly as they are. False when nothing is left.
bool ClipSegment(qim::Point& a, qim::Point& b, const qim::Rect& box) {
  if (box.Contains(a) && box.Contains(b)) return true;
  const double x0 = a.x, y0 = a.y, dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - box.left, box.right - 1 - x0, y0 - box.top, box.bottom - 1 - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  a = {int32_t(std::lround(x0 + t0 * dx)), int32_t(std::lround(y0 + t0 * dy))};
  b = {int32_t(std::lround(x0 + t1 * dx)), int32_t(std::lround(y0 + t1 * dy))};
  return true;
}

std::span<const qim::Point> Points(const POINT* points, int count) {
  static_assert(sizeof(POINT) == sizeof(qim::Point) && alignof(POINT) == alignof(qim::Point));
  if (!points || count <= 0) return {};
  return {reinterpret_cast<const qim::Point*>(points), size_t(count)};
}

struct Guides {
  bool lines = false;
  qim::Rect frame;
  std::span<const qim::Point> lineA, lineB;
  const POINT* handles = nullptr;
  int handleCount = 0;

  static void Polyline(qim::draw::Canvas& canvas, std::span<const qim::Point> points, qim::draw::Colour ink) {
    const qim::Rect box = canvas.GetSurface().Bounds();
    const qim::Rect near{box.left - 2, box.top - 2, box.right + 2, box.bottom + 2};
    for (size_t i = 1; i < points.size(); ++i) {
      qim::Point a = points[i - 1], b = points[i];
      if (ClipSegment(a, b, near)) canvas.Line(a, b, ink);
    }
  }

  // The colour pass draws red lines and white handles in red outlines; the mask pass draws
  // the same figure in black, each handle filled over its whole outline.
  void Draw(qim::draw::Canvas& canvas, bool maskPass) const {
    canvas.Clear(kWhite);
    const qim::draw::Colour ink = maskPass ? kBlack : kRed;
    if (!lines) {
      // Edges cut off lie just outside the surface, so only the frame's own edges show.
      const qim::Rect box = canvas.GetSurface().Bounds();
      const qim::Rect cut{std::max(frame.left, box.left - 1), std::max(frame.top, box.top - 1),
                          std::min(frame.right, box.right + 1), std::min(frame.bottom, box.bottom + 1)};
      canvas.FrameRect(cut, ink);
      return;
    }
    if (lineB.size() >= 2) Polyline(canvas, lineB, ink);
    Polyline(canvas, lineA, ink);
    for (int i = 0; handles && i < handleCount; ++i) {
      if (maskPass) {
        canvas.FillRect(Square(handles[i], 3), kBlack);
      } else {
        canvas.FillRect(Square(handles[i], 2), kWhite);
        canvas.FrameRect(Square(handles[i], 3), kRed);
      }
    }
  }
};

}  // namespace

qim::Layer* CTextLayer::CreateRectLineLayer(SRect32 frame, SRect32 bounds, unsigned long /*colour*/, POINT* lineA,
                                            int countA, POINT* lineB, int countB, POINT* handles, int handleCount,
                                            bool lines) {
  if (frame.right <= frame.left || frame.bottom <= frame.top) return nullptr;
  const int32_t width = Clamp32(std::max<int64_t>(1, int64_t(bounds.right) - bounds.left));
  const int32_t height = Clamp32(std::max<int64_t>(1, int64_t(bounds.bottom) - bounds.top));
  OffScreen drawing;
  if (!drawing.Create(width, height)) return nullptr;

  for (auto [points, count] : {std::pair{lineA, countA}, std::pair{lineB, countB}, std::pair{handles, handleCount}}) {
    for (int i = 0; points && i < count; ++i) {
      points[i] = {Clamp32(int64_t(points[i].x) - bounds.left), Clamp32(int64_t(points[i].y) - bounds.top)};
    }
  }
  const Guides guides{lines,
                      {Clamp32(int64_t(frame.left) - bounds.left), Clamp32(int64_t(frame.top) - bounds.top),
                       Clamp32(int64_t(frame.right) - bounds.left), Clamp32(int64_t(frame.bottom) - bounds.top)},
                      Points(lineA, countA),
                      Points(lineB, countB),
                      handles,
                      handleCount};

  qim::draw::Canvas canvas(drawing.Surface());
  guides.Draw(canvas, false);
  qim::Ref<qim::Layer> layer(CreateLayerFromGWorld(drawing.Surface()));
  if (!layer) return nullptr;
  guides.Draw(canvas, true);
  std::vector<uint8_t> coverage;
  try {
    coverage = From32To8Normal(drawing.Surface(), {0, 0, width, height});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  qim::Layer* mask = CreateMaskLayerFromBytes(std::move(coverage), width, height);
  if (!mask) return nullptr;
  layer->SetMask(mask);
  return layer.Detach();
}

qim::Layer* CTextLayer::CreateMaskLayer(std::vector<SRect32>& rectangles, SRect32& bounds) {
  const int64_t width = int64_t(bounds.right) - bounds.left, height = int64_t(bounds.bottom) - bounds.top;
  if (width <= 0 || height <= 0) return nullptr;
  OffScreen drawing;
  if (!drawing.Create(Clamp32(width), Clamp32(height))) return nullptr;
  qim::Ref<qim::Layer> white(qim::Layer::Create({0, 0, Clamp32(width), Clamp32(height)}, 24));
  if (!white) return nullptr;
  white->Fill(0xFFFFFF);

  qim::draw::Canvas canvas(drawing.Surface());
  canvas.Clear(kWhite);
  for (const SRect32& r : rectangles)
    canvas.FillPattern({r.left, r.top, r.right, r.bottom}, qim::draw::kPatternGrey, kBlack);
  qim::Ref<qim::Layer> drawn(CreateLayerFromGWorld(drawing.Surface()));
  if (!drawn) return nullptr;
  // The red channel as it is: white stays opaque, the pattern's black dots let the picture
  // through.
  qim::Layer* mask = drawn->DeriveMask(1, false);
  if (!mask) return nullptr;
  white->SetMask(mask);
  return white.Detach();
}
