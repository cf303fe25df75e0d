/*
 * Connects the tile step's panel to a board of photo cells and stitches that board once its photos
 * form a full rectangle. Initialize binds the board to the album, TakePhotos fills it, and a click
 * on Stitch checks the photo count and then the shape. The grid found goes to the main frame
 * before the stitch starts, and the result's shape picks the view that opens.
 */
#include "app/intake/tilestep/adjust_order_tile_panel.h"

#include "app/shell/framework/message_box.h"
#include "app/shell/pictures/dib.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/step_panels.h"

namespace intake {

namespace {

constexpr int32_t kMsgNotTileable = 217, kMsgNoRectangle = 219;

}  // namespace

CAdjustOrderTilePanel::CAdjustOrderTilePanel(qim::Panel* parent, const char* layout)
    : CArrangementPanel(parent, layout) {
  Initialize();
}

// The board goes while the layout it is bound to still exists.
CAdjustOrderTilePanel::~CAdjustOrderTilePanel() {
  board_.reset();
}

int32_t CAdjustOrderTilePanel::Initialize() {
  if (!FindButtons()) return 0;
  qim::Panel* root = GetPanel();
  auto* album = root->FindAs<qim::Album>("albumtable");
  if (!album) {
    UpdateStitchBtnState();
    return 0;
  }
  root->Show(true);
  // A repeated call keeps the same board object; Init drops its old cells and references before
  // binding again.
  if (!board_) board_ = std::make_unique<CPictureBinTile>();
  board_->Init(root, album, nullptr);
  UpdateStitchBtnState();
  return 1;
}

void CAdjustOrderTilePanel::TakePhotos(const std::vector<CThumbnail*>& photos, long rows, long columns) {
  if (photos.empty() || !board_) return;
  board_->SetThumbVec(photos, rows, columns);
  UpdateStitchBtnState();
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
  // Coming back from the result view selects the cell remembered here, so this has to precede the
  // change of step.
  board_->SaveCurThumbName();
  StitchIntoResultView(columns, rows, int32_t(board_->GetThumbCount()), Hold(), [&frame](DIBHandle result) {
    frame.m_bPortrait = IsPortrait(result) ? 1 : 0;
    return frame.m_bPortrait ? OP_VIEW_V : OP_VIEW;
  });
  return 0;
}

void RegisterTileStep() {
  RegisterStep<CAdjustOrderTilePanel>(OP_ADJUSTORDER_TILE);
}

}  // namespace intake
