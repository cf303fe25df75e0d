#include "app/intake/tilestep/adjust_order_tile_panel.h"

#include <cstring>

#include "app/shared/movable_memory.h"
#include "app/shell/layers/element_helpers.h"
#include "app/shell/message_box.h"
#include "app/shell/pictures/dib.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/step_panels.h"
#include "qim/global_values.h"
#include "qim/window/window_events.h"

namespace intake {

namespace {

constexpr int32_t kMsgNotTileable = 217, kMsgNoRectangle = 219;
constexpr uint32_t kFewestTiles = 4;

CAdjustOrderTilePanel* Self(void* user) {
  return static_cast<CAdjustOrderTilePanel*>(static_cast<CQUVQimCallbackMap*>(user));
}

template <int32_t (CAdjustOrderTilePanel::*Handler)(qim::Element*, int32_t, void*)>
int32_t Trampoline(qim::Element* element, int32_t code, void* data, void* user) {
  return user ? (Self(user)->*Handler)(element, code, data) : 0;
}

// Whether a stitched picture is taller than wide.
bool IsPortrait(DIBHandle dib) {
  BITMAPINFOHEADER header{};
  std::memcpy(&header, MemLock(dib), sizeof header);
  MemUnlock(dib);
  return header.biWidth < header.biHeight;
}

}  // namespace

CAdjustOrderTilePanel::CAdjustOrderTilePanel(qim::Panel* parent, const char* layout) : COptionPanel(parent, layout) {
  InitCallBack(GetPanel());
  Initialize();
}

CAdjustOrderTilePanel::~CAdjustOrderTilePanel() {
  board_.reset();
  InitCallBack(nullptr);
}

void CAdjustOrderTilePanel::RegisterCallBacks() {
  AddCallBack("butn_stitch", &Trampoline<&CAdjustOrderTilePanel::ButnStitchProc>);
  AddCallBack("butn_back", &Trampoline<&CAdjustOrderTilePanel::ButnBackProc>);
}

int32_t CAdjustOrderTilePanel::Initialize() {
  qim::Panel* root = GetPanel();
  if (!root) return 0;
  auto* album = root->FindAs<qim::Album>("albumtable");
  back_ = root->Find("butn_back", true);
  stitch_ = root->Find("butn_stitch", true);
  if (!album) {
    if (stitch_) stitch_->Enable(false);
    return 0;
  }
  root->Show(true);
  if (!board_) board_ = std::make_unique<CPictureBinTile>();
  board_->Init(root, album, nullptr);
  UpdateStitchBtnState();
  return 1;
}

CacheHold CAdjustOrderTilePanel::Hold() {
  return [this](bool hold) {
    if (board_) board_->HoldCache(hold);
  };
}

void CAdjustOrderTilePanel::ActiveSelf() {
  COptionPanel::ActiveSelf();
  if (GetParent()) GetParent()->Redraw();
  if (board_) board_->ActiveSelf();
}

void CAdjustOrderTilePanel::DeactiveSelf() {
  if (board_) board_->DeactiveSelf();
  COptionPanel::DeactiveSelf();
}

void CAdjustOrderTilePanel::SetThumbInitVec(std::vector<CThumbnail*>& thumbnails, long rows, long columns) {
  if (thumbnails.empty() || !board_) return;
  board_->SetThumbVec(thumbnails, rows, columns);
  UpdateStitchBtnState();
}

void CAdjustOrderTilePanel::UpdateStitchBtnState() {
  if (stitch_) stitch_->Enable(board_ && board_->GetThumbCount() >= kFewestTiles);
}

int32_t CAdjustOrderTilePanel::ButnStitchProc(qim::Element*, int32_t code, void*) {
  if (code != qim::kEventClick || !g_pMainFrame || !board_) return 0;
  if (!board_->CanTileStitch()) {
    QMessageBox(kMsgNotTileable, kMbIconWarning);
    return 0;
  }
  long rows = 0, columns = 0;
  if (!board_->IsOrderOK(&rows, &columns)) {
    QMessageBox(kMsgNoRectangle, kMbIconWarning);
    return 0;
  }
  MainFrame& frame = *g_pMainFrame;
  frame.m_nTileRows = int32_t(rows);
  frame.m_nTileCols = int32_t(columns);
  board_->SaveCurThumbName();
  StitchIntoResultView(columns, rows, int32_t(board_->GetThumbCount()), Hold(), [&frame](DIBHandle result) {
    frame.m_bPortrait = IsPortrait(result) ? 1 : 0;
    return frame.m_bPortrait ? OP_VIEW_V : OP_VIEW;
  });
  return 0;
}

int32_t CAdjustOrderTilePanel::ButnBackProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventClick && g_pMainFrame) g_pMainFrame->ActivateOptionPanel(OP_GETPHOTO);
  return 0;
}

int32_t CAdjustOrderTilePanel::BackFromNextStep() { return board_ ? board_->BackFromNextStep() : 0; }

int32_t CAdjustOrderTilePanel::ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  handled = 0;
  if (message == qim::kMsgKeyDown && word == qim::kCharReturn) {
    if (stitch_ && stitch_->IsEnabled() && !qim::GetCapture()) ButnStitchProc(stitch_, qim::kEventClick, nullptr);
    handled = 1;
  } else if (message == qim::kMsgKeyDown) {
    if (board_) board_->OnKeyDown(message, word, lparam, handled);
  } else if (message == qim::kMsgBoundsChanged) {
    if (board_) board_->OnSize();
  }
  return 0;
}

void CAdjustOrderTilePanel::PropertysProc() {
  if (board_) CheckPhotoProperties(board_->GetThumbByIndex(board_->GetCurrentPos()), Hold());
}

int32_t CAdjustOrderTilePanel::DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) {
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

void RegisterTileStep() {
  RegisterStepPanel(OP_ADJUSTORDER_TILE, [](int32_t, qim::Panel* parent, const char* layout) -> COptionPanel* {
    return new CAdjustOrderTilePanel(parent, layout);
  });
}

}  // namespace intake
