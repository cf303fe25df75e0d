// Push buttons and check boxes.
#pragma once

#include <functional>

#include "qim/element.h"

namespace qim {

// Press: capture, mouse down, event 2. Release inside after a press: mouse up, then the click
// (event 1000). A cancel (kind 13) or a release outside never clicks.
class Button : public Element {
 public:
  explicit Button(Kind kind = kKindButton) : Element(kind) {}
  Button* Copy() const override;

  bool IsPressed() const { return pressed_; }
  // The user activated the button from the keyboard: handled like a click, sent as 1008.
  void Activate();
  // Runs `handler` on every click, by mouse (1000) or keyboard (1008).
  void OnClick(std::function<void()> handler);

 protected:
  Button(const Button& other) : Element(other) {}  // a copy is never pressed
  int32_t OnInput(int32_t kind, Point local) override;
  // Runs before the click event is sent.
  virtual void BeforeClick() {}

 private:
  bool pressed_ = false;
};

class CheckBox : public Button {
 public:
  explicit CheckBox(Kind kind = kKindCheckBox) : Button(kind) {}
  CheckBox* Copy() const override;

  bool GetCheck() const { return checked_; }  // QIM_CHECK_GET
  void SetCheck(bool checked);                // QIM_CHECK_SET (no event)

 protected:
  CheckBox(const CheckBox&) = default;
  void BeforeClick() override { SetCheck(!checked_); }

 private:
  bool checked_ = false;
};

}  // namespace qim
