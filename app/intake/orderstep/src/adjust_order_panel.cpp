#include "app/intake/orderstep/adjust_order_panel.h"

#include "app/intake/orderstep/arrangement_commands.h"
#include "app/shell/layers/element_helpers.h"
#include "app/shell/message_box.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/step_panels.h"
#include "qim/global_values.h"
#include "qim/window/window_events.h"

namespace intake {

namespace {

constexpr int32_t kMsg360Count = 19;
constexpr int32_t kPano360 = 2, kPanoVertical = 3;
constexpr size_t k360Photos = 6;

CAdjustOrderPanel* Self(void* user) { return static_cast<CAdjustOrderPanel*>(static_cast<CQUVQimCallbackMap*>(user)); }

template <int32_t (CAdjustOrderPanel::*Handler)(qim::Element*, int32_t, void*)>
int32_t Trampoline(qim::Element* element, int32_t code, void* data, void* user) {
  return user ? (Self(user)->*Handler)(element, code, data) : 0;
}

}  // namespace

CAdjustOrderPanel::CAdjustOrderPanel(qim::Panel* parent, const char* layout) : COptionPanel(parent, layout) {
  InitCallBack(GetPanel());
  Initialize();
}

CAdjustOrderPanel::~CAdjustOrderPanel() {
  bin_.reset();
  InitCallBack(nullptr);
}

void CAdjustOrderPanel::RegisterCallBacks() {
  AddCallBack("butn_stitch", &Trampoline<&CAdjustOrderPanel::ButnStitchProc>);
  AddCallBack("butn_back", &Trampoline<&CAdjustOrderPanel::ButnBackProc>);
}

int32_t CAdjustOrderPanel::Initialize() {
  qim::Panel* root = GetPanel();
  if (!root) return 0;
  auto* smallStrip = root->FindAs<qim::Album>("albumtable");
  auto* largeStrip = root->FindAs<qim::Album>("album_L");
  back_ = root->Find("butn_back", true);
  stitch_ = root->Find("butn_stitch", true);
  if (!smallStrip || !largeStrip) {
    if (stitch_) stitch_->Enable(false);
    return 0;
  }
  root->Show(true);
  if (!bin_) bin_ = std::make_unique<CPictureBin>();
  bin_->Init(root, smallStrip, largeStrip);
  UpdateStitchBtnState();
  return 1;
}

CacheHold CAdjustOrderPanel::Hold() {
  return [this](bool hold) {
    if (bin_) bin_->HoldCache(hold);
  };
}

void CAdjustOrderPanel::ActiveSelf() {
  COptionPanel::ActiveSelf();
  if (GetParent()) GetParent()->Redraw();
  if (bin_) bin_->ActiveSelf();
}

void CAdjustOrderPanel::DeactiveSelf() {
  if (bin_) bin_->DeactiveSelf();
  COptionPanel::DeactiveSelf();
}

void CAdjustOrderPanel::SetThumbInitVec(std::vector<CThumbnail*>& thumbnails) {
  if (thumbnails.empty() || !bin_) return;
  bin_->SetThumbVec(thumbnails);
  UpdateStitchBtnState();
}

void CAdjustOrderPanel::UpdateStitchBtnState() {
  if (stitch_) stitch_->Enable(bin_ && bin_->GetThumbCount() >= 2);
}

int32_t CAdjustOrderPanel::ButnStitchProc(qim::Element*, int32_t code, void*) {
  if (code != qim::kEventClick || !g_pMainFrame) return 0;
  const int32_t type = g_pMainFrame->GetPanoramaType();
  if (type == kPano360 && (!bin_ || bin_->GetThumbCount() < k360Photos)) {
    QMessageBox(kMsg360Count, kMbIconWarning);
    return 0;
  }
  if (!bin_) return 0;
  bin_->SaveCurThumbName();
  const long count = long(bin_->GetThumbCount());
  long columns = 1, rows = 1;
  StripGrid(type, count, columns, rows);
  StitchIntoResultView(columns, rows, int32_t(count), Hold(),
                       [type](DIBHandle) { return type == kPanoVertical ? OP_VIEW_V : OP_VIEW; });
  return 0;
}

int32_t CAdjustOrderPanel::ButnBackProc(qim::Element*, int32_t code, void*) {
  // The photos stay loaded; the photo step decides what becomes of them.
  if (code == qim::kEventClick && g_pMainFrame) g_pMainFrame->ActivateOptionPanel(OP_GETPHOTO);
  return 0;
}

int32_t CAdjustOrderPanel::BackFromNextStep() {
  if (!bin_) return 0;
  bin_->EnableResumeCacheThread(1);
  bin_->PauseCacheThread(0);
  return bin_->BackFromNextStep();
}

int32_t CAdjustOrderPanel::ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  handled = 0;
  if (message == qim::kMsgKeyDown && word == qim::kCharReturn) {
    if (stitch_ && stitch_->IsEnabled() && !qim::GetCapture()) ButnStitchProc(stitch_, qim::kEventClick, nullptr);
    handled = 1;
  } else if (message == qim::kMsgKeyDown) {
    if (bin_) bin_->OnKeyDown(message, word, lparam, handled);
  } else if (message == qim::kMsgBoundsChanged) {
    if (bin_) bin_->OnSize();
  }
  return 0;
}

void CAdjustOrderPanel::PropertysProc() {
  if (!bin_) return;
  CheckPhotoProperties(bin_->GetThumbByIndex(bin_->GetCurrentPos()), Hold());
}

int32_t CAdjustOrderPanel::DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) {
  if (command == CMD_QUERYSTATE) {
    ClearArrangementMasks(word, lparam);
    return 0;
  }
  if (word != CMD_SOURCE_MENU) return 0;
  if (command == CMD_STARTOVER) {
    handled = 1;
    ButnBackProc(back_, qim::kEventClick, nullptr);
  } else if (command == CMD_OPENPANORAMA) {
    handled = 1;
    HideTips(GetPanel());
    OpenPanoramaHeld(Hold());
  } else if (command == CMD_PROPERTIES) {
    handled = 1;
    PropertysProc();
  }
  return 0;
}

void RegisterOrderStep() {
  for (int32_t slot : {OP_ADJUSTORDER, OP_ADJUSTORDER_V}) {
    RegisterStepPanel(slot, [](int32_t, qim::Panel* parent, const char* layout) -> COptionPanel* {
      return new CAdjustOrderPanel(parent, layout);
    });
  }
}

}  // namespace intake
