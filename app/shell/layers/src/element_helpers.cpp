/*
 * Walks a panel tree to hide its tips, selects a radio button by name, and carries a combo box's
 * selection from one event to the next.
 */
#include "app/shell/layers/element_helpers.h"
#include "qim/as.h"

void HideTips(qim::Panel* panel) {
  if (!panel) return;
  for (int32_t i = 0; i < panel->ChildCount(); ++i) {
    qim::Element* child = panel->ChildAt(i);
    child->HideTip();
    // The null check above ends the recursion.
    HideTips(qim::As<qim::Panel>(child));
  }
}

void TurnOnRadioGrpBtn(qim::RadioGroup* group, std::string_view name) {
  if (!group) return;
  group->Select(name);
}

void ComboBoxProc(qim::ComboBox* combo, int32_t code, void* /*data*/) {
  static int32_t remembered = -1;
  if (!combo) return;
  if (code == kComboEventWillPopUp) {
    remembered = combo->GetSel();
  } else if (code == kComboEventPopUpClosed && remembered != -1) {
    combo->SetSel(remembered);
  }
}
