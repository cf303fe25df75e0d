/*
 * Stands in for a step whose slot has no registered panel: it shows the step's title in one fixed
 * layout and answers each message and command with 0.
 */
#include "app/shell/workflow/placeholder_panel.h"

#include "app/shell/workflow/step_panels.h"

CPlaceholderPanel::CPlaceholderPanel(int32_t slot, qim::Panel* parent) : COptionPanel(parent, "placeholder.aui") {
  if (!GetPanel()) return;
  if (qim::Element* name = GetPanel()->Find("view_stepname", true)) name->SetTextA(GetStepInfo(slot)->title);
}

int32_t CPlaceholderPanel::ProcessMessage(uint32_t, intptr_t, intptr_t, int32_t&) {
  return 0;
}

int32_t CPlaceholderPanel::DoCommand(int32_t, intptr_t, intptr_t, int32_t&) {
  return 0;
}
