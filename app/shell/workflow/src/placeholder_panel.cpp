#include "app/shell/workflow/placeholder_panel.h"

#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/step_panels.h"
#include "qim/imgc/image_control.h"

CPlaceholderPanel::CPlaceholderPanel(int32_t slot, qim::Panel* parent)
    : COptionPanel(parent, "placeholder.aui"), slot_(slot) {
  if (!GetPanel()) return;
  if (qim::Element* name = GetPanel()->Find("view_stepname", true)) name->SetTextA(GetStepInfo(slot)->title);
  if (slot != OP_VIEW && slot != OP_VIEW_V) {
    if (qim::Element* image = GetPanel()->Find("imgc_imagcontrol", true)) image->Show(false);
  }
}

int32_t CPlaceholderPanel::ProcessMessage(uint32_t, intptr_t, intptr_t, int32_t&) {
  return 0;
}

int32_t CPlaceholderPanel::DoCommand(int32_t command, intptr_t, intptr_t, int32_t& handled) {
  // A result view saves by itself only once the real one exists; until then nothing is saved.
  (void)command;
  (void)handled;
  return 0;
}

void CPlaceholderPanel::SetStitchPict(qim::Ref<qim::Picture> picture) {
  picture_ = std::move(picture);
  qim::ImageControl* image = GetPanel() ? GetPanel()->FindAs<qim::ImageControl>("imgc_imagcontrol") : nullptr;
  if (!image) return;
  image->SetPicture(picture_.get());
  image->Fit(true);
  image->Redraw();
}

void CPlaceholderPanel::UpdateMainNeedSave() {
  if (g_pMainFrame) g_pMainFrame->SetNeedSave(needSave_);
}
