#include "qim/render/window_frame.h"

#include <algorithm>

#include "qim/draw/canvas.h"
#include "qim/window/keyboard_focus.h"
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

void WindowFrame::PaintChildViews(Window& window, const Rect& area) {
  lastChildViews_.clear();
  draw::Surface surface = frame_.GetSurface();
  for (const auto& view : window.ChildViews()) {
    lastChildViews_.emplace_back(view->GetFrame(), view->Version());
    const Rect frame = view->GetFrame();
    const Size size = view->PictureSize();
    if (!view->IsVisible() || size.width != frame.right - frame.left || size.height != frame.bottom - frame.top)
      continue;
    const Rect clip = frame.Intersect(area).Intersect(surface.Bounds());
    const std::vector<uint8_t>& argb = view->Picture();
    for (int32_t y = clip.top; y < clip.bottom; ++y) {
      const uint8_t* source =
          argb.data() + (size_t(y - frame.top) * size_t(size.width) + size_t(clip.left - frame.left)) * 4;
      uint8_t* target = surface.Row(y) + ptrdiff_t(clip.left) * 4;
      for (int32_t x = clip.left; x < clip.right; ++x, source += 4, target += 4) {
        target[0] = source[1], target[1] = source[2], target[2] = source[3], target[3] = 255;
      }
    }
  }
}

Rect WindowFrame::ChildViewDamage(Window& window) {
  std::vector<std::pair<Rect, uint64_t>> now;
  for (const auto& view : window.ChildViews()) now.emplace_back(view->GetFrame(), view->Version());
  if (now == lastChildViews_) return {};
  Rect damage;
  for (const auto& [rect, version] : lastChildViews_) damage = damage.Union(rect);
  for (const auto& [rect, version] : now) damage = damage.Union(rect);
  return damage;
}

void WindowFrame::Render(Window& window) {
  Panel* root = window.GetRoot();
  if (!root) return;
  renderer_.SetDefaultButton(GetDefaultButton(window));
  renderer_.Render(*root, frame_);
  for (PopupSurface* popup : window.Popups()) {
    if (popup->GetRoot()) popup->GetRoot()->TakeInvalidRect();
  }
  const Rect all{0, 0, frame_.GetSize().width, frame_.GetSize().height};
  PaintChildViews(window, all);
  PaintPopups(window, all);
}

Rect WindowFrame::Update(Window& window) {
  Panel* root = window.GetRoot();
  if (!root) return {};
  renderer_.SetDefaultButton(GetDefaultButton(window));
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
  // Child views lie between the layout and the pop-ups: what they changed is painted like a
  // pop-up's damage.
  popupDamage = popupDamage.Union(ChildViewDamage(window)).Intersect(all);
  const Rect layoutDamage = renderer_.Update(*root, frame_);
  if (!layoutDamage.IsEmpty()) {
    PaintChildViews(window, layoutDamage);
    PaintPopups(window, layoutDamage);
  }
  if (!popupDamage.IsEmpty()) {
    renderer_.Paint(*root, frame_, popupDamage);
    PaintChildViews(window, popupDamage);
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
