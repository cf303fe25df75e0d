// A toolkit window's picture: its layout and the pop-ups open over it, kept up to date by
// damaged area. Both back ends use it; the display presents it, tests save it as PNG.
#pragma once

#include <string>
#include <vector>

#include "qim/render/frame.h"
#include "qim/render/renderer.h"
#include "qim/window/window.h"

namespace qim::render {

class WindowFrame {
 public:
  explicit WindowFrame(const Theme& theme = DefaultTheme()) : renderer_(theme) {}

  Renderer& GetRenderer() { return renderer_; }
  const Frame& GetFrame() const { return frame_; }

  // Brings the frame up to date with the window; returns the area that changed (all of it
  // when the size changed; empty when nothing did or the window has no root).
  Rect Update(Window& window);
  // Paints everything anew.
  void Render(Window& window);

 private:
  void PaintPopups(Window& window, const Rect& area);
  void PaintChildViews(Window& window, const Rect& area);
  // Where child views were, or are now, when any changed since the last paint.
  Rect ChildViewDamage(Window& window);

  Renderer renderer_;
  Frame frame_;
  std::vector<Rect> lastPopups_;
  std::vector<std::pair<Rect, uint64_t>> lastChildViews_;  // frame and version, in order
};

// Renders a window as it looks now (layout, then open pop-ups) into a PNG; 0 or the image-file
// error code (-1 for a window without a root).
int SnapshotWindow(Window& window, const std::string& utf8Path, const Theme& theme = DefaultTheme());

}  // namespace qim::render
