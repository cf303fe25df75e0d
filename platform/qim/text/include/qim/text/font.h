// A face at a pixel size: line metrics, run measurement and anti-aliased drawing of UTF-16
// runs at sub-pixel positions. Sizes are in pixels (a point is a pixel at scale 1).
//
// Characters the face lacks are drawn in a fall-back face that has them. Control characters
// (line breaks, tabs) take no room and draw nothing: callers break lines themselves.
// One Font is used by one thread at a time; different Fonts may be used by different threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "qim/draw/canvas.h"
#include "qim/text/face.h"

namespace qim::text {

// Pixel rectangle with fractional edges, relative to the run's origin on the baseline,
// y growing downwards.
struct RunBox {
  double left = 0, top = 0, right = 0, bottom = 0;
  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
};

struct RunMetrics {
  double advance = 0;  // where the next run would start
  RunBox typographic;  // 0 .. advance across, -ascent .. descent down
  RunBox ink;          // the union of the glyphs' outlines; empty (all 0) for blank runs
  // The tallest ascent and deepest descent of the faces the run's characters come from: the
  // font's own at least, more when a fall-back face is taller.
  double ascent = 0, descent = 0;
};

class Font {
 public:
  // Sizes of 0 or less, or not finite, make a font that measures and draws nothing.
  Font(const FaceRequest& request, double pixelSize);
  Font(const FaceInfo& face, const FaceRequest& style, double pixelSize);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  bool IsValid() const;
  const FaceInfo& GetFace() const;
  double GetSize() const;

  double Ascent() const;   // above the baseline, positive
  double Descent() const;  // below the baseline, positive
  double LineHeight() const { return Ascent() + Descent(); }

  RunMetrics Measure(std::u16string_view run) const;
  double Advance(std::u16string_view run) const { return Measure(run).advance; }
  // Draws the run with its origin at (x, baseline).
  void Draw(draw::Canvas& canvas, double x, double baseline, std::u16string_view run, draw::Colour colour) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qim::text
