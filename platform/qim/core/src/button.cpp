/*
 * Turns press, release and cancel input into click events for buttons, and keeps the checked state
 * of check boxes. A press captures the mouse; the release that follows becomes a click only if it
 * lands inside the button's bounds. Both routes, the mouse and Activate, run BeforeClick before
 * they notify, so handlers see the state it has set.
 */
#include "qim/button.h"

#include <memory>
#include <utility>

#include "qim/global_values.h"

namespace qim {

Button* Button::Copy() const {
  return new Button(*this);
}

void Button::Activate() {
  if (!CanTakeInput()) return;
  Ref<Element> self = Ref<Element>::Retained(this);
  BeforeClick();
  Notify(kEventKeyActivate, nullptr);
}

void Button::OnClick(std::function<void()> handler) {
  if (!handler) return;
  // Both bindings share one handler object, so any state it keeps is common to mouse clicks and
  // key activation.
  auto shared = std::make_shared<std::function<void()>>(std::move(handler));
  On(kEventClick, [shared](void*) { (*shared)(); });
  On(kEventKeyActivate, [shared](void*) { (*shared)(); });
}

int32_t Button::OnInput(int32_t kind, Point local) {
  if (kind == kInputRelease || kind == kInputCancel) {
    // Pressed state and capture are given up before the input check, so a button that stopped
    // taking input while held down does not keep the mouse.
    const bool wasPressed = pressed_;
    pressed_ = false;
    if (GetCapture() == this) SetCapture(nullptr);
    if (!CanTakeInput()) return 0;
    Ref<Element> self = Ref<Element>::Retained(this);
    NotifyMouse(kind, local);
    const Size size = GetSize();
    if (wasPressed && kind == kInputRelease && Rect{0, 0, size.width, size.height}.Contains(local)) {
      BeforeClick();
      Notify(kEventClick, nullptr);
    }
    return 1;
  }
  if (!CanTakeInput()) return 0;
  if (kind == kInputPress) {
    Ref<Element> self = Ref<Element>::Retained(this);
    pressed_ = true;
    SetCapture(this);
    NotifyMouse(kind, local);
    Notify(kEventButtonPressed, nullptr);
    return 1;
  }
  return NotifyMouse(kind, local);
}

CheckBox* CheckBox::Copy() const {
  return new CheckBox(*this);
}

void CheckBox::SetCheck(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  Invalidate();
}

}  // namespace qim
