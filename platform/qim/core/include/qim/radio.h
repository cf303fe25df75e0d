// Radio buttons and the groups that keep one of them selected.
#pragma once

#include <string>
#include <string_view>

#include "qim/button.h"
#include "qim/panel.h"

namespace qim {

class RadioGroup;

// A click selects the button in its nearest enclosing group, which then sends event 1002
// with the button's name when the selection changed.
class RadioButton : public CheckBox {
 public:
  RadioButton() : CheckBox(kKindRadioButton) {}
  RadioButton* Copy() const override;
  // QIM_RADIO_SET: SetCheck (inherited) sets or clears this button alone.
  RadioGroup* GetGroup() const;

 protected:
  RadioButton(const RadioButton&) = default;
  void BeforeClick() override;
};

class RadioGroup : public Panel {
 public:
  RadioGroup() : Panel(kKindRadioGroup) {}
  RadioGroup* Copy() const override;

  // QIM_RADIOGROUP_SELECT: checks the button of that name (found nested) and clears the
  // others; no event. False when the group has no such radio button.
  bool Select(std::string_view name);
  // The checked button's name; empty when none is checked.
  std::string GetSelectedName() const;
  RadioButton* GetSelected() const;

 protected:
  RadioGroup(const RadioGroup&) = default;

 private:
  friend class RadioButton;
  // Checks `button`, clears the other buttons of the group; true when the selection changed.
  bool Check(RadioButton* button);
};

}  // namespace qim
