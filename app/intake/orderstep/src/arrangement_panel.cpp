/*
 * Connects the buttons, keys and menu commands of the arrangement step to the board that holds the
 * photos. Input comes in through the registered button callbacks, ProcessMessage or DoCommand; the
 * Return key and the start-over command reuse the button handlers by passing them a made-up click.
 * The board is looked up through Board() when it is needed and tested for null, so the panel also
 * works while there is none.
 */
#include "app/intake/orderstep/arrangement_panel.h"

#include "app/shell/layers/element_helpers.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/panel_support.h"
#include "app/shell/workflow/step_panels.h"
#include "qim/global_values.h"
#include "qim/window/window_events.h"

namespace intake {

namespace {

using panel_support::Trampoline;

}  // namespace

CArrangementPanel::CArrangementPanel(qim::Panel* parent, const char* layout) : COptionPanel(parent, layout) {
  InitCallBack(GetPanel());
}

CArrangementPanel::~CArrangementPanel() {
  InitCallBack(nullptr);
}

void CArrangementPanel::RegisterCallBacks() {
  AddCallBack("butn_stitch", &Trampoline<&CArrangementPanel::ButnStitchProc>);
  AddCallBack("butn_back", &Trampoline<&CArrangementPanel::ButnBackProc>);
}

bool CArrangementPanel::FindButtons() {
  if (!GetPanel()) return false;
  back_ = GetPanel()->Find("butn_back", true);
  stitch_ = GetPanel()->Find("butn_stitch", true);
  return true;
}

// The returned function captures this panel and must not outlive it. It looks the board up at each
// call, so a hold or release without a board does nothing.
CacheHold CArrangementPanel::Hold() {
  return [this](bool hold) {
    if (CArrangementBoard* board = Board()) board->HoldCache(hold);
  };
}

void CArrangementPanel::ActiveSelf() {
  COptionPanel::ActiveSelf();
  if (GetParent()) GetParent()->Redraw();
  if (CArrangementBoard* board = Board()) board->ActiveSelf();
}

// Mirrors ActiveSelf: there the base class goes first and the board last, here the board goes
// first.
void CArrangementPanel::DeactiveSelf() {
  if (CArrangementBoard* board = Board()) board->DeactiveSelf();
  COptionPanel::DeactiveSelf();
}

void CArrangementPanel::UpdateStitchBtnState() {
  if (stitch_) stitch_->Enable(Board() && Board()->GetThumbCount() >= FewestPhotos());
}

int32_t CArrangementPanel::ButnBackProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventClick && g_pMainFrame) g_pMainFrame->ActivateOptionPanel(OP_GETPHOTO);
  return 0;
}

int32_t CArrangementPanel::BackFromNextStep() {
  return Board() ? Board()->BackFromNextStep() : 0;
}

int32_t CArrangementPanel::ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  handled = 0;
  CArrangementBoard* board = Board();
  if (message == qim::kMsgKeyDown && word == qim::kCharReturn) {
    // Return stands for a click on the stitch button, but only while that button is enabled and
    // nothing holds the mouse capture. It counts as handled either way and does not reach the
    // board's key handling.
    if (stitch_ && stitch_->IsEnabled() && !qim::GetCapture()) ButnStitchProc(stitch_, qim::kEventClick, nullptr);
    handled = 1;
  } else if (message == qim::kMsgKeyDown) {
    if (board) board->OnKeyDown(message, word, lparam, handled);
  } else if (message == qim::kMsgBoundsChanged) {
    if (board) board->OnSize();
  }
  return 0;
}

void CArrangementPanel::PropertysProc() {
  if (CArrangementBoard* board = Board()) CheckPhotoProperties(board->GetThumbByIndex(board->GetCurrentPos()), Hold());
}

int32_t CArrangementPanel::DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) {
  // Answered before the source test below, because for this command word and lparam are passed on
  // as data. The other commands act only when word is CMD_SOURCE_MENU.
  if (command == CMD_QUERYSTATE) {
    ClearArrangementMasks(word, lparam);
    return 0;
  }
  if (word != CMD_SOURCE_MENU) return 0;
  if (command == CMD_STARTOVER) {
    handled = 1;
    // back_ may be null here, since ButnBackProc ignores its element.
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

}  // namespace intake
