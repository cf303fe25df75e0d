/*
 * Connects the panel's layout to the album strip in bin_ and starts the stitch from it. The
 * constructor binds the strip to the layout; photos then arrive through TakePhotos or as dropped
 * files, and a click on Stitch turns their count into a grid for StitchIntoResultView. When the
 * layout lacks its buttons or strips, bin_ stays null, so each later method checks it first.
 */
#include "app/intake/orderstep/adjust_order_panel.h"

#include "app/shell/framework/message_box.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/step_panels.h"

namespace intake {

namespace {

constexpr int32_t kMsg360Count = 19;
constexpr uint32_t k360Photos = 6;

}  // namespace

CAdjustOrderPanel::CAdjustOrderPanel(qim::Panel* parent, const char* layout) : CArrangementPanel(parent, layout) {
  Initialize();
}

// The strip goes while the layout it is bound to still exists.
CAdjustOrderPanel::~CAdjustOrderPanel() {
  bin_.reset();
}

int32_t CAdjustOrderPanel::Initialize() {
  if (!FindButtons()) return 0;
  qim::Panel* root = GetPanel();
  auto* smallStrip = root->FindAs<qim::Album>("albumtable");
  auto* largeStrip = root->FindAs<qim::Album>("album_L");
  if (!smallStrip || !largeStrip) {
    // The button state still has to be settled here, because no strip will exist to do it later.
    UpdateStitchBtnState();
    return 0;
  }
  root->Show(true);
  if (!bin_) bin_ = std::make_unique<CPictureBin>();
  bin_->Init(root, smallStrip, largeStrip);
  UpdateStitchBtnState();
  return 1;
}

void CAdjustOrderPanel::TakePhotos(const std::vector<CThumbnail*>& photos, long, long) {
  if (photos.empty() || !bin_) return;
  bin_->SetThumbVec(photos);
  UpdateStitchBtnState();
}

void CAdjustOrderPanel::TakeDroppedFiles() {
  if (bin_) bin_->AddDragFile();
}

int32_t CAdjustOrderPanel::ButnStitchProc(qim::Element*, int32_t code, void*) {
  if (code != qim::kEventClick || !g_pMainFrame) return 0;
  const int32_t type = g_pMainFrame->GetPanoramaType();
  // A missing strip counts as too few photos for this type, so five photos or no strip bring the
  // message, while six go on.
  if (type == PANO_360 && (!bin_ || bin_->GetThumbCount() < k360Photos)) {
    QMessageBox(kMsg360Count, kMbIconWarning);
    return 0;
  }
  if (!bin_) return 0;
  bin_->SaveCurThumbName();
  const long count = long(bin_->GetThumbCount());
  long columns = 1, rows = 1;
  StripGrid(type, count, columns, rows);
  StitchIntoResultView(columns, rows, int32_t(count), Hold(),
                       [type](DIBHandle) { return type == PANO_VERTICAL ? OP_VIEW_V : OP_VIEW; });
  return 0;
}

int32_t CAdjustOrderPanel::BackFromNextStep() {
  if (!bin_) return 0;
  // Resuming the cache thread is allowed again before the base class hands the return to the
  // board, whose reload needs the cache.
  bin_->HoldCache(false);
  return CArrangementPanel::BackFromNextStep();
}

void RegisterOrderStep() {
  RegisterStep<CAdjustOrderPanel>(OP_ADJUSTORDER, OP_ADJUSTORDER_V);
}

}  // namespace intake
