/*
 * Holds child elements by reference, lays them out by their anchors and finds them by name or
 * point. On a geometry change it works out how much its size differs from the last layout and
 * passes that difference to LayoutChild. A child that moves or resizes announces it in turn, so
 * nested panels follow. Later children count as being on top, which is why hit testing walks the
 * list backwards.
 */
#include "qim/panel.h"

#include <algorithm>

namespace qim {

// Makes a deep copy, cloning each child through its own Copy. laidOutSize_ comes along so that the
// next resize is measured from the size these children were laid out for.
Panel::Panel(const Panel& other) : Element(other), margins_(other.margins_), laidOutSize_(other.laidOutSize_) {
  children_.reserve(other.children_.size());
  for (const Ref<Element>& child : other.children_) {
    Ref<Element> copy = Ref<Element>::Adopt(child->Copy());
    copy->parent_ = this;
    children_.push_back(std::move(copy));
  }
}

Panel::~Panel() {
  // Children may outlive the panel through other references, and must not keep a pointer to it.
  for (Ref<Element>& child : children_) child->parent_ = nullptr;
}

Panel* Panel::Copy() const {
  return new Panel(*this);
}

bool Panel::BindCallback(std::string_view name, ElementCallback callback, void* user) const {
  Element* element = Find(name, true);
  if (!element) return false;
  element->SetCallback(callback, user);
  return true;
}

Element* Panel::Find(std::string_view name, bool nested) const {
  for (const Ref<Element>& child : children_) {
    if (child->GetName() == name) return child.get();
    if (nested) {
      if (auto* panel = dynamic_cast<const Panel*>(child.get())) {
        if (Element* found = panel->Find(name, true)) return found;
      }
    }
  }
  return nullptr;
}

Element* Panel::ChildAt(int32_t index) const {
  return index >= 0 && index < ChildCount() ? children_[size_t(index)].get() : nullptr;
}

int32_t Panel::IndexOf(const Element* child) const {
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == child) return int32_t(i);
  }
  return -1;
}

void Panel::SetClientSize(const Margins& margins) {
  if (margins_ == margins) return;
  margins_ = margins;
  const std::vector<Ref<Element>> children = children_;
  for (const Ref<Element>& child : children) {
    // The panel's size has not changed, so the deltas are zero and only centred and stretched
    // children react to new margins.
    if (child->parent_ == this) LayoutChild(*child, 0, 0);
  }
  Invalidate();
}

// Keeps right and bottom from falling below left and top: a width of 10 with margins of 8 on both
// sides gives 8 to 8, not 8 to 2.
Rect Panel::GetClientRect() const {
  const Size size = GetSize();
  return {margins_.left, margins_.top, std::max(margins_.left, size.width - margins_.right),
          std::max(margins_.top, size.height - margins_.bottom)};
}

void Panel::EnableTips(bool on) {
  Element::EnableTips(on);
  for (const Ref<Element>& child : children_) child->EnableTips(on);
}

Element* Panel::HitTest(Point windowPoint) {
  if (!Element::HitTest(windowPoint)) return nullptr;
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if (Element* hit = (*it)->HitTest(windowPoint)) return hit;
  }
  return this;
}

void Panel::OnGeometryChanged() {
  const Size size = GetSize();
  const int32_t dw = size.width - laidOutSize_.width;
  const int32_t dh = size.height - laidOutSize_.height;
  laidOutSize_ = size;
  // A handler reached from a child's announcement may change the child list.
  const std::vector<Ref<Element>> children = children_;
  for (const Ref<Element>& child : children) {
    // Skips a child that a handler has removed since the snapshot was taken.
    if (child->parent_ == this) LayoutChild(*child, dw, dh);
  }
}

void Panel::Insert(Ref<Element> child, int32_t position) {
  const auto count = int32_t(children_.size());
  if (position < 0 || position > count) position = count;
  child->parent_ = this;
  children_.insert(children_.begin() + position, std::move(child));
}

void Panel::Remove(Element* child) {
  auto it =
      std::find_if(children_.begin(), children_.end(), [child](const Ref<Element>& c) { return c.get() == child; });
  if (it == children_.end()) return;
  // Cleared before the erase, which may drop the last reference and destroy the child.
  child->parent_ = nullptr;
  children_.erase(it);
}

// Applies the two anchors separately, one per axis. With dw = 20, a far anchor moves the child by
// 20 and a grow anchor widens it by 20; centring an extent of 30 between 0 and 100 puts it at 35.
// Position and size are stored together, so a change of both is announced only once.
void Panel::LayoutChild(Element& child, int32_t dw, int32_t dh) {
  const Rect client = GetClientRect();
  Point pos = child.pos_;
  Size size = child.size_;
  auto place = [](int32_t mode, int32_t delta, int32_t lo, int32_t hi, int32_t& at, int32_t& extent) {
    switch (mode) {
      case kAnchorFar:
        at += delta;
        break;
      case kAnchorCentre:
        at = lo + (hi - lo - extent) / 2;
        break;
      case kAnchorStretch:
        at = lo;
        extent = hi - lo;
        break;
      case kAnchorGrow:
        extent = std::max(extent + delta, 0);
        break;
      default:
        break;
    }
  };
  place(child.anchorH_, dw, client.left, client.right, pos.x, size.width);
  place(child.anchorV_, dh, client.top, client.bottom, pos.y, size.height);
  if (pos == child.pos_ && size == child.size_) return;
  child.Invalidate();
  child.pos_ = pos;
  child.size_ = size;
  child.GeometryChanged();
}

}  // namespace qim
