#include "qim/render/window_frame.h"

#include <algorithm>

#include "qim/draw/canvas.h"
#include "qim/window/popup.h"

namespace qim::render {

// Every open pop-up, bottom first, so each is painted over the ones below it; an edge along
// the inside of each sets it apart from what lies under it.
void WindowFrame::PaintPopups(Window& window, const Rect& area) {
  lastPopups_.clear();
  for (PopupSurface* popup : window.Popups()) {
    if (!popup->GetRoot()) continue;
    const Rect rect = popup->GetRect();
    renderer_.PaintOver(*popup->GetRoot(), frame_, area, {rect.left, rect.top});
    draw::Surface surface = frame_.GetSurface();
    draw::Canvas canvas(surface);
    canvas.SetClip(area);
    canvas.FrameRect(rect, renderer_.GetTheme().border);
    lastPopups_.push_back(rect);
  }
}

void WindowFrame::Render(Window& window) {
  Panel* root = window.GetRoot();
  if (!root) return;
  renderer_.Render(*root, frame_);
  for (PopupSurface* popup : window.Popups()) {
    if (popup->GetRoot()) popup->GetRoot()->TakeInvalidRect();
  }
  PaintPopups(window, {0, 0, frame_.GetSize().width, frame_.GetSize().height});
}

Rect WindowFrame::Update(Window& window) {
  Panel* root = window.GetRoot();
  if (!root) return {};
  const Rect all{0, 0, root->GetSize().width, root->GetSize().height};
  if (frame_.GetSize() != root->GetSize()) {
    Render(window);
    return all;
  }
  // What the pop-ups changed: their own invalid areas, and where one opened or closed.
  Rect popupDamage;
  std::vector<Rect> now;
  for (PopupSurface* popup : window.Popups()) {
    if (!popup->GetRoot()) continue;
    // A pop-up that just opened is painted whole; what it invalidated while being built
    // (before it was placed) does not count.
    const Rect invalid = popup->GetRoot()->TakeInvalidRect();
    const Rect rect = popup->GetRect();
    if (std::find(lastPopups_.begin(), lastPopups_.end(), rect) != lastPopups_.end()) {
      popupDamage = popupDamage.Union(invalid);
    }
    now.push_back(rect);
  }
  if (now != lastPopups_) {
    for (const Rect& r : lastPopups_) popupDamage = popupDamage.Union(r);
    for (const Rect& r : now) popupDamage = popupDamage.Union(r);
  }
  popupDamage = popupDamage.Intersect(all);
  const Rect layoutDamage = renderer_.Update(*root, frame_);
  if (!layoutDamage.IsEmpty()) PaintPopups(window, layoutDamage);
  if (!popupDamage.IsEmpty()) {
    renderer_.Paint(*root, frame_, popupDamage);
    PaintPopups(window, popupDamage);
  }
  return layoutDamage.Union(popupDamage);
}

int SnapshotWindow(Window& window, const std::string& utf8Path, const Theme& theme) {
  if (!window.GetRoot()) return -1;
  WindowFrame frame(theme);
  frame.Render(window);
  return frame.GetFrame().SavePng(utf8Path);
}

}  // namespace qim::render
