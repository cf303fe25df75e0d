/*
 * Makes radio buttons exclusive within their nearest enclosing group. BeforeClick has the group
 * check this button and uncheck its others, then notifies the group if the choice changed, all
 * before the button's own click event goes out. Buttons of a nested group belong to that group, so
 * the outer one passes over them.
 */
#include "qim/radio.h"

namespace qim {

namespace {

template <class Visit>
void ForEachDescendant(const Panel& panel, Visit&& visit) {
  for (int32_t i = 0; i < panel.ChildCount(); ++i) {
    Element* child = panel.ChildAt(i);
    visit(*child);
    if (auto* sub = dynamic_cast<const Panel*>(child)) ForEachDescendant(*sub, visit);
  }
}

}  // namespace

RadioButton* RadioButton::Copy() const {
  return new RadioButton(*this);
}

RadioGroup* RadioButton::GetGroup() const {
  for (Panel* p = GetParent(); p; p = p->GetParent()) {
    if (auto* group = dynamic_cast<RadioGroup*>(p)) return group;
  }
  return nullptr;
}

void RadioButton::BeforeClick() {
  RadioGroup* group = GetGroup();
  if (!group) {
    SetCheck(true);
    return;
  }
  if (group->Check(this)) {
    // The copy gives handlers a writable buffer apart from the button's own name; it is valid only
    // during the call.
    std::string name = GetName();
    group->Notify(kEventRadioChanged, name.data());
  }
}

RadioGroup* RadioGroup::Copy() const {
  return new RadioGroup(*this);
}

bool RadioGroup::Select(std::string_view name) {
  auto* button = dynamic_cast<RadioButton*>(Find(name, true));
  if (!button || button->GetGroup() != this) return false;
  // The result is ignored and no event is sent: only a click or key activation reports a changed
  // choice.
  Check(button);
  return true;
}

RadioButton* RadioGroup::GetSelected() const {
  RadioButton* selected = nullptr;
  ForEachDescendant(*this, [&](Element& e) {
    auto* button = dynamic_cast<RadioButton*>(&e);
    if (!selected && button && button->GetCheck() && button->GetGroup() == this) selected = button;
  });
  return selected;
}

std::string RadioGroup::GetSelectedName() const {
  RadioButton* selected = GetSelected();
  return selected ? selected->GetName() : std::string();
}

bool RadioGroup::Check(RadioButton* button) {
  // Must be read before the loop below, which checks this button.
  const bool changed = !button->GetCheck();
  ForEachDescendant(*this, [&](Element& e) {
    auto* other = dynamic_cast<RadioButton*>(&e);
    if (other && other->GetGroup() == this) other->SetCheck(other == button);
  });
  return changed;
}

}  // namespace qim
