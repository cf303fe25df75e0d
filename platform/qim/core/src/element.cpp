/*
 * Base behaviour for controls: place in the tree, geometry, invalidation, events and input.
 * Positions are relative to the parent, and GetPos adds them up along the chain. Geometry setters,
 * input and hook installation become ElementCall records that go through Dispatch, either to an
 * installed hook or straight to BaseCall, so a hook can change or swallow them. Areas that need
 * painting are gathered on the root until TakeInvalidRect collects them.
 */
#include "qim/element.h"

#include <algorithm>
#include <utility>

#include "qim/global_values.h"
#include "qim/panel.h"
#include "qim/pc/utf.h"
#include "qim/tab_stop.h"
#include "qim/timer.h"

namespace qim {

namespace {

Size NonNegative(Size s) {
  return {std::max(s.width, 0), std::max(s.height, 0)};
}

}  // namespace

Element::Element(Kind kind) : Object(kind) {}

// Takes over what describes the element, but not its parent, timer, callback, bound handlers or
// hook; those belong to the original alone.
Element::Element(const Element& other)
    : Object(other),
      name_(other.name_),
      visible_(other.visible_),
      enabled_(other.enabled_),
      pos_(other.pos_),
      size_(other.size_),
      limits_(other.limits_),
      anchorH_(other.anchorH_),
      anchorV_(other.anchorV_),
      text_(other.text_),
      ellipsis_(other.ellipsis_),
      tip_(other.tip_),
      tipsEnabled_(other.tipsEnabled_) {
  // The tab stop setting goes through free functions and is not among the members copied above, so
  // an opt-out has to be carried over separately.
  if (!IsTabStop(other)) SetTabStop(*this, false);
}

Element::~Element() {
  if (hasTimer_) Timers().Kill(*this);
  // Capture and focus are plain global pointers that do not keep the element alive, so they would
  // dangle if they were not cleared here.
  if (GetCapture() == this) SetCapture(nullptr);
  if (GetFocus() == this) SetFocus(nullptr);
  SetTabStop(*this, true);
}

Element* Element::GetRoot() {
  Element* e = this;
  while (e->parent_) e = e->parent_;
  return e;
}

// Moves the element under a new parent, leaving the old one first. It refuses itself and its own
// descendants as parent, because that would close a loop in the chain that GetRoot and GetPos
// follow until they meet null.
bool Element::InsertInto(Panel* parent, int32_t position) {
  if (!parent) return false;
  for (Element* p = parent; p; p = p->parent_) {
    if (p == this) return false;
  }
  Ref<Element> self = Ref<Element>::Retained(this);  // survives leaving the old parent
  if (parent_) {
    Invalidate();
    parent_->Remove(this);
  }
  parent->Insert(self, position);
  ApplyAnchors();
  Invalidate();
  return true;
}

bool Element::InsertAfter(Panel* parent, Element* sibling) {
  if (!parent || !sibling || sibling->parent_ != parent || sibling == this) return false;
  if (parent_ == parent) {
    Ref<Element> self = Ref<Element>::Retained(this);
    parent->Remove(this);
  }
  return InsertInto(parent, parent->IndexOf(sibling) + 1);
}

void Element::Detach() {
  if (!parent_) return;
  // Must come before the removal: without the parent, the window rectangle and the root would no
  // longer be those of the tree that has to repaint.
  Invalidate();
  Ref<Element> self = Ref<Element>::Retained(this);
  parent_->Remove(this);
}

void Element::Show(bool show) {
  if (visible_ == show) return;
  visible_ = show;
  if (!show) tipShown_ = false;
  Invalidate();
}

bool Element::IsShownInTree() const {
  for (const Element* e = this; e; e = e->parent_) {
    if (!e->visible_) return false;
  }
  return true;
}

void Element::Enable(bool enable) {
  if (enabled_ == enable) return;
  enabled_ = enable;
  Invalidate();
}

bool Element::IsEnabledInTree() const {
  for (const Element* e = this; e; e = e->parent_) {
    if (!e->enabled_) return false;
  }
  return true;
}

Point Element::GetPos() const {
  Point p = pos_;
  for (const Element* e = parent_; e; e = e->parent_) {
    p.x += e->pos_.x;
    p.y += e->pos_.y;
  }
  return p;
}

void Element::SetOrigin(Point origin) {
  Dispatch({ElementCallId::kSetOrigin, 0, origin, {}});
}
void Element::SetNewPos(Point pos) {
  Dispatch({ElementCallId::kSetNewPos, 0, pos, {}});
}
void Element::SetNewSize(Size size) {
  Dispatch({ElementCallId::kSetNewSize, 0, {}, size});
}
void Element::GeometryChanged() {
  Dispatch({ElementCallId::kGeometryChanged, 0, {}, {}});
}
void Element::SetLocalPos(Point pos) {
  Dispatch({ElementCallId::kSetLocalPos, 0, pos, {}});
}
void Element::SetLocalSize(Size size) {
  Dispatch({ElementCallId::kSetLocalSize, 0, {}, size});
}

void Element::SetAnchor(int32_t mode) {
  anchorH_ = mode;
  ApplyAnchors();
}

void Element::SetAnchor2(int32_t mode) {
  anchorV_ = mode;
  ApplyAnchors();
}

// The deltas are zero because no parent has been resized, so only centre and stretch anchors have
// an effect here; far and grow anchors act on a size difference.
void Element::ApplyAnchors() {
  if (parent_ && (anchorH_ != kAnchorNone || anchorV_ != kAnchorNone)) parent_->LayoutChild(*this, 0, 0);
}

void Element::Redraw() {
  ++redrawRequests_;
  Invalidate();
}

void Element::Update() {
  OnUpdate();
  Redraw();
}

// Marks the whole element, or the given local part, for painting. The part is shifted to window
// coordinates and clipped to the element: a local left edge of 5 in an element at 100 becomes 105.
// The result is merged into the root's single rectangle.
void Element::Invalidate(const Rect* local) {
  Rect area = GetWindowRect();
  if (local) area = local->Offset(area.left, area.top).Intersect(area);
  if (area.IsEmpty()) return;
  Element* root = GetRoot();
  root->invalid_ = root->invalid_.Union(area);
}

// Returns the gathered area and empties it in one step. Call it on the root, since Invalidate
// writes only there.
Rect Element::TakeInvalidRect() {
  return std::exchange(invalid_, Rect{});
}

void Element::SetText(std::u16string_view text) {
  if (text_ == text) return;
  text_.assign(text);
  TextChanged();
  Invalidate();
}

void Element::SetTextA(std::string_view utf8) {
  SetText(pc::ToUtf16(utf8));
}

// Without a usable buffer this returns the full length, not counting the terminator. Otherwise it
// copies at most maxChars - 1 units and ends them with a zero: "hello" with maxChars 4 stores
// "hel" and returns 3.
int32_t Element::GetText(char16_t* buffer, int32_t maxChars) const {
  const auto length = int32_t(text_.size());
  if (!buffer || maxChars <= 0) return length;
  const int32_t n = std::min(length, maxChars - 1);
  std::copy_n(text_.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

bool Element::ShowTip() {
  if (tip_.empty() || !tipsEnabled_) return false;
  tipShown_ = true;
  return true;
}

void Element::EnableTips(bool on) {
  tipsEnabled_ = on;
  if (!on) tipShown_ = false;
}

void Element::SetCallback(ElementCallback callback, void* user) {
  callback_ = callback;
  callbackUser_ = callback ? user : nullptr;
}

// Runs the callback first, then the handlers bound to this code in binding order. A nonzero answer
// does not stop the rest; the first nonzero one is returned.
int32_t Element::Notify(int32_t code, void* data) {
  if (!callback_ && handlers_.empty()) return 0;
  Ref<Element> self = Ref<Element>::Retained(this);  // a handler may drop the last other reference
  int32_t answer = callback_ ? callback_(this, code, data, callbackUser_) : 0;
  // The count is fixed up front, so a handler bound during this loop first runs at the next
  // notification.
  for (size_t i = 0, bound = handlers_.size(); i < bound; ++i) {
    if (handlers_[i].first != code) continue;
    // This copy of the shared pointer keeps the function alive if a Bind call inside it makes the
    // vector reallocate.
    const auto run = handlers_[i].second;
    const int32_t handlerAnswer = (*run)(data);
    if (answer == 0) answer = handlerAnswer;
  }
  return answer;
}

void Element::Bind(int32_t code, std::function<int32_t(void*)> handler) {
  if (handler) handlers_.emplace_back(code, std::make_shared<std::function<int32_t(void*)>>(std::move(handler)));
}

void Element::SetHook(ElementHook hook, void* user) {
  hook_ = hook;
  hookUser_ = hook ? user : nullptr;
  // Sent after the hook is stored, so a new hook sees this as its first call. When the hook is
  // cleared, the call ends in BaseCall, which does nothing with it.
  Dispatch({ElementCallId::kSetHook, 0, {}, {}});
}

void Element::GetHook(ElementHook* hook, void** user) const {
  if (hook) *hook = hook_;
  if (user) *user = hookUser_;
}

int32_t Element::Input(int32_t kind, Point local) {
  return Dispatch({ElementCallId::kInput, kind, local, {}});
}

Element* Element::HitTest(Point windowPoint) {
  if (!CanTakeInput()) return nullptr;
  return GetWindowRect().Contains(windowPoint) ? this : nullptr;
}

void Element::SetTimer(int32_t interval) {
  Timers().Start(*this, interval);
  hasTimer_ = true;
}

void Element::KillTimer() {
  if (!hasTimer_) return;
  Timers().Kill(*this);
  hasTimer_ = false;
}

bool Element::HasTimer() const {
  return hasTimer_ && Timers().IsRunning(*this);
}

int32_t Element::OnInput(int32_t kind, Point local) {
  if (!CanTakeInput()) return 0;
  return NotifyMouse(kind, local);
}

// Translates an input kind to its mouse event; a cancel is reported as a mouse up. The result says
// whether the kind was known, not what the handlers answered, and handlers get a pointer to a copy
// of the point that lives only for the call.
int32_t Element::NotifyMouse(int32_t kind, Point local) {
  int32_t code;
  switch (kind) {
    case kInputMove:
      code = kEventMouseMove;
      break;
    case kInputPress:
      code = kEventMouseDown;
      break;
    case kInputRelease:
    case kInputCancel:
      code = kEventMouseUp;
      break;
    default:
      return 0;
  }
  Point point = local;
  Notify(code, &point);
  return 1;
}

int32_t Element::Dispatch(const ElementCall& call) {
  if (!hook_) return BaseCall(*this, call);
  Ref<Element> self = Ref<Element>::Retained(this);
  // The hook is handed BaseCall and decides whether and when the default action runs.
  return hook_(*this, call, hookUser_, &Element::BaseCall);
}

int32_t Element::BaseCall(Element& e, const ElementCall& call) {
  switch (call.id) {
    case ElementCallId::kSetHook:
      return 0;
    case ElementCallId::kInput:
      return e.OnInput(call.inputKind, call.point);
    case ElementCallId::kGeometryChanged:
      // Children are laid out first, then the new area is marked, so handlers of the event find
      // the finished layout.
      e.OnGeometryChanged();
      e.Invalidate();
      e.Notify(kEventGeometryChanged, nullptr);
      return 0;
    case ElementCallId::kSetNewPos:
    case ElementCallId::kSetOrigin:
      // Stores the position without repainting or announcing it; a caller that wants either must
      // follow up with GeometryChanged.
      e.pos_ = call.point;
      return 0;
    case ElementCallId::kSetNewSize:
      e.size_ = NonNegative(call.size);
      return 0;
    case ElementCallId::kSetLocalPos:
      if (e.pos_ == call.point) return 0;
      // Marks the old area while the old position still holds. GeometryChanged then marks the new
      // area, and passes through Dispatch again, so a hook sees a second call.
      e.Invalidate();
      e.pos_ = call.point;
      e.GeometryChanged();
      return 0;
    case ElementCallId::kSetLocalSize: {
      const Size size = NonNegative(call.size);
      if (e.size_ == size) return 0;
      e.Invalidate();
      e.size_ = size;
      e.GeometryChanged();
      return 0;
    }
  }
  return 0;
}

}  // namespace qim
