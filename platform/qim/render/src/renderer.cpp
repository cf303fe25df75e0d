/*
 * Paints an element tree into a frame, either whole through Render or just its damaged part
 * through Update, and lays open combo lists and tips over it. Each element is drawn by the painter
 * registered for its kind, parents before children, and overlays come last so that no element
 * covers them. Hover, default button and look changes only invalidate elements; the pixels change
 * at the next Update. Overlay rectangles from the last paint are remembered, which is how Update
 * finds the area a closed or moved overlay leaves behind.
 */
#include "qim/render/renderer.h"

#include <algorithm>
#include <cmath>

#include "qim/global_values.h"
#include "qim/panel.h"
#include "qim/window/application.h"
#include "qim/window/keyboard_focus.h"
#include "painter_registry.h"

namespace qim::render {

// An item drawn above the tree, with rect in frame coordinates; list is filled for combo lists
// alone and stays default for tips.
struct Renderer::Overlay {
  enum Kind { kComboList, kTip } kind;
  Ref<Element> owner;
  Rect rect;
  ComboListLayout list;
};

std::map<Kind, Painter>& Painters() {
  static std::map<Kind, Painter> painters = [] {
    std::map<Kind, Painter> p;
    AddControlPainters(p);
    AddImagePainters(p);
    AddAlbumPainters(p);
    AddIconPainters(p);
    return p;
  }();
  return painters;
}

// Painters() puts the built-in painters in before it returns, so a painter registered here
// replaces the built-in one for its kind.
void Renderer::RegisterPainter(Kind kind, Painter painter) {
  Painters()[kind] = painter;
}

// The one-pixel border belongs to no item. With rect.top 100 and itemHeight 18, y = 137 gives (137
// - 101) / 18 = 2. The blank row of an empty list gives -1, since index 0 is not below a count of
// 0.
int32_t ComboListLayout::ItemAt(Point p, int32_t count) const {
  const Rect inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  if (!inner.Contains(p) || itemHeight <= 0) return -1;
  const int32_t index = (p.y - inner.top) / itemHeight;
  return index < count ? index : -1;
}

ComboListLayout LayOutComboList(const ComboBox& combo, Size frame, const Theme& theme) {
  const Rect box = combo.GetWindowRect();
  const int64_t wanted = int64_t(std::max(combo.GetCount(), 1)) * theme.listItemHeight + 2;
  const int32_t height = int32_t(std::min<int64_t>(wanted, std::max(frame.height, 0)));
  ComboListLayout layout;
  layout.itemHeight = theme.listItemHeight;
  // Opens downwards if the list fits there or would not fit above either. In a frame 300 high, a
  // box from 200 to 220 with a list of 92 would end at 312, so the list goes above, starting at
  // 108.
  const bool below = box.bottom + height <= frame.height || box.top - height < 0;
  const int32_t top = below ? box.bottom : box.top - height;
  layout.rect = {box.left, top, box.right, top + height};
  return layout;
}

Renderer::Renderer(const Theme& theme)
    : theme_(theme),
      font_(std::make_unique<text::Font>(text::FaceRequest{}, theme.textSize)),
      boldFont_(std::make_unique<text::Font>(text::FaceRequest{"", true, false}, theme.textSize)) {}

Renderer::~Renderer() = default;

const text::Font& Renderer::UiFont(bool bold) const {
  return bold ? *boldFont_ : *font_;
}

void Renderer::SetLook(Element& element, const Look& look) {
  // The table is keyed by address, and the Ref stored beside the look holds the element, so the
  // key stays tied to that element.
  looks_[&element] = {Ref<Element>::Retained(&element), look};
  element.Invalidate();
}

// Null when no look was set. The result points into the table, so a later SetLook for the same
// element changes what it shows.
const Look* Renderer::GetLook(const Element& element) const {
  const auto it = looks_.find(&element);
  return it == looks_.end() ? nullptr : &it->second.second;
}

namespace {

// Controls that look different under the mouse; for anything else hovering changes nothing,
// so moving over a large panel or picture repaints nothing.
bool ShowsHover(Kind kind) {
  switch (kind) {
    case kKindButton:
    case kKindCheckBox:
    case kKindRadioButton:
    case kKindComboBox:
    case kKindSlider:
    case kKindScrollBar:
    case kKindSplitter:
      return true;
    default:
      return false;
  }
}

// The ring is two nested one-pixel frames, at insets 2 and 3.
constexpr int32_t kFocusRingInset = 2;

// Only the front window shows where its keyboard focus is.
bool InActiveWindow(Element& element) {
  // An element that belongs to no window gets no ring either.
  const Window* window = Application::Get().FindWindowOf(element);
  return window && window->IsActive();
}

}  // namespace

void Renderer::SetHover(Element* element) {
  // Treated as leaving, so moving from a button onto a panel still clears the button's highlight.
  if (element && !ShowsHover(element->GetKind())) element = nullptr;
  if (hover_.get() == element) return;
  // Both the old and the new element are invalidated, as one loses the highlight and the other
  // gains it.
  if (hover_) hover_->Invalidate();
  hover_ = Ref<Element>::Retained(element);
  if (hover_) hover_->Invalidate();
}

void Renderer::SetDefaultButton(Element* element) {
  if (defaultButton_.get() == element) return;
  if (defaultButton_) defaultButton_->Invalidate();
  defaultButton_ = Ref<Element>::Retained(element);
  if (defaultButton_) defaultButton_->Invalidate();
}

void Renderer::Render(Element& root, Frame& frame) {
  frame.Resize(root.GetSize());
  // The pending damage is taken and dropped because the whole frame is painted next.
  root.TakeInvalidRect();
  Paint(root, frame, {0, 0, frame.GetSize().width, frame.GetSize().height});
}

// Returns the repainted area in frame coordinates, empty when nothing had to change, so the caller
// can copy just that part to the screen.
Rect Renderer::Update(Element& root, Frame& frame) {
  if (frame.GetSize() != root.GetSize()) {
    Render(root, frame);
    return {0, 0, frame.GetSize().width, frame.GetSize().height};
  }
  const Point rootPos = root.GetLocalPos();
  // Brings the damage into frame coordinates, where the root's corner is 0, 0: with the root at
  // (10, 20), damage starting at (15, 25) starts at (5, 5).
  Rect damage = root.TakeInvalidRect().Offset(-rootPos.x, -rootPos.y);
  std::vector<Rect> now;
  for (const Overlay& o : CollectOverlays(root, frame.GetSize(), {0, 0})) {
    now.push_back(o.rect);
    // An open list shows its combo box's selection: a change to the box repaints the list.
    const Rect owner = o.owner->GetWindowRect().Offset(-rootPos.x, -rootPos.y);
    if (o.kind == Overlay::kComboList && !damage.Intersect(owner).IsEmpty()) damage = damage.Union(o.rect);
  }
  // Old and new places are both added: a closed tip is missing from now, but its last rectangle
  // still has to be painted over with the tree.
  if (now != lastOverlays_) {
    for (const Rect& r : lastOverlays_) damage = damage.Union(r);
    for (const Rect& r : now) damage = damage.Union(r);
  }
  damage = damage.Intersect({0, 0, frame.GetSize().width, frame.GetSize().height});
  if (!damage.IsEmpty()) Paint(root, frame, damage);
  return damage;
}

void Renderer::Paint(Element& root, Frame& frame, const Rect& area) {
  draw::Surface surface = frame.GetSurface();
  draw::Canvas canvas(surface);
  canvas.SetClip(area);
  const Rect clip = canvas.GetClip();
  if (clip.IsEmpty()) return;
  canvas.Clear(theme_.window);
  // The root lies at the frame's origin whatever its own position.
  PaintOver(root, frame, clip, {0, 0});
  // Recorded at every paint as the state the next Update compares with.
  lastOverlays_.clear();
  for (const Overlay& o : CollectOverlays(root, frame.GetSize(), {0, 0})) lastOverlays_.push_back(o.rect);
}

// Paints without clearing first, so what the frame already holds stays wherever the tree draws
// nothing. The root's top-left lands on at, and lastOverlays_ is left alone.
void Renderer::PaintOver(Element& root, Frame& frame, const Rect& area, Point at) {
  draw::Surface surface = frame.GetSurface();
  draw::Canvas canvas(surface);
  canvas.SetClip(area);
  const Rect clip = canvas.GetClip();
  if (clip.IsEmpty()) return;
  PaintContext context{canvas, theme_, *this};
  const Point rootPos = root.GetLocalPos();
  // PaintElement adds the root's own position again, so it is subtracted here: at (30, 40) with
  // the root at (5, 5) passes (25, 35).
  PaintElement(context, root, {at.x - rootPos.x, at.y - rootPos.y}, clip);
  // The walk leaves the clip of the last element behind; overlays may reach beyond it and need the
  // full area.
  canvas.SetClip(clip);
  PaintOverlays(context, CollectOverlays(root, frame.GetSize(), at));
}

void Renderer::PaintElement(PaintContext& context, Element& element, Point parentPos, const Rect& clip) {
  if (!element.IsVisible()) return;
  const Point local = element.GetLocalPos();
  const Size size = element.GetSize();
  const Rect box = Rect::FromPosSize({parentPos.x + local.x, parentPos.y + local.y}, size);
  const Rect visible = box.Intersect(clip);
  if (visible.IsEmpty()) return;
  context.canvas.SetClip(visible);
  const auto& painters = Painters();
  // A kind without a painter draws nothing itself, but its children and focus ring still follow.
  if (const auto it = painters.find(element.GetKind()); it != painters.end()) it->second(context, element, box);
  if (auto* panel = dynamic_cast<Panel*>(&element)) {
    // Painting never changes the tree; holding the children keeps a callback-free walk safe.
    for (int32_t i = 0; i < panel->ChildCount(); ++i) {
      // Passing visible on as the clip keeps a child from drawing outside any of its ancestors.
      if (Element* child = panel->ChildAt(i)) PaintElement(context, *child, {box.left, box.top}, visible);
    }
  }
  if (GetFocus() == &element && IsFocusRingShown() && InActiveWindow(element)) {
    // Over the element and its children, so a focused album or tree shows it too; inside the
    // element's own border, which still tells a default button.
    context.canvas.SetClip(visible);
    for (const int32_t inset : {kFocusRingInset, kFocusRingInset + 1}) {
      context.canvas.FrameRect({box.left + inset, box.top + inset, box.right - inset, box.bottom - inset},
                               theme_.accent);
    }
  }
}

std::vector<Renderer::Overlay> Renderer::CollectOverlays(Element& root, Size frame, Point at) const {
  std::vector<Overlay> overlays;
  std::vector<Overlay> tips;
  const Point rootLocal = root.GetLocalPos();
  // Subtracting this turns window coordinates into frame ones: root at (5, 5) and at (30, 40) give
  // (-25, -35), so a window x of 15 becomes 40.
  const Point rootPos{rootLocal.x - at.x, rootLocal.y - at.y};
  // A lambda cannot name itself, so it receives itself as self in order to recurse.
  auto visit = [&](auto&& self, Element& e) -> void {
    // Skips the whole subtree, so an open list inside a hidden panel is not shown.
    if (!e.IsVisible()) return;
    if (e.GetKind() == kKindComboBox) {
      auto& combo = static_cast<ComboBox&>(e);
      if (combo.IsListOpen()) {
        ComboListLayout list = LayOutComboList(combo, frame, theme_);
        list.rect = list.rect.Offset(-rootPos.x, -rootPos.y);
        overlays.push_back({Overlay::kComboList, Ref<Element>::Retained(&e), list.rect, list});
      }
    }
    if (e.IsTipShown() && !e.GetTip().empty()) {
      const Rect box = e.GetWindowRect().Offset(-rootPos.x, -rootPos.y);
      const auto width = int32_t(std::ceil(font_->Advance(e.GetTip()))) + 10;
      const auto height = int32_t(std::ceil(font_->LineHeight())) + 6;
      // Shifts the tip left to keep it in the frame: 60 wide at x = 170 in a frame of 200 moves to
      // 140. The inner max keeps the upper bound from falling below 0, which std::clamp requires.
      int32_t left = std::clamp(box.left, 0, std::max(frame.width - width, 0));
      int32_t top = box.bottom + 2;
      // Without room below, the tip goes above its element, but never past the frame's top.
      if (top + height > frame.height) top = std::max(box.top - height - 2, 0);
      tips.push_back({Overlay::kTip, Ref<Element>::Retained(&e), {left, top, left + width, top + height}, {}});
    }
    if (auto* panel = dynamic_cast<Panel*>(&e)) {
      for (int32_t i = 0; i < panel->ChildCount(); ++i) {
        if (Element* child = panel->ChildAt(i)) self(self, *child);
      }
    }
  };
  visit(visit, root);
  overlays.insert(overlays.end(), tips.begin(), tips.end());  // tips above lists
  return overlays;
}

void Renderer::PaintOverlays(PaintContext& context, const std::vector<Overlay>& overlays) {
  const Rect clip = context.canvas.GetClip();
  for (const Overlay& o : overlays) {
    context.canvas.SetClip(clip.Intersect(o.rect));
    // Overlays outside the area being painted are passed over.
    if (context.canvas.GetClip().IsEmpty()) continue;
    if (o.kind == Overlay::kComboList) {
      PaintComboList(context, static_cast<const ComboBox&>(*o.owner), o.list);
    } else {
      PaintTip(context, *o.owner, o.rect);
    }
  }
  context.canvas.SetClip(clip);
}

}  // namespace qim::render
