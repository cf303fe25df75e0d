/*
 * Shows one picture flat in an image control and steps it through a table of zoom ratios that
 * begins at the fit scale. SetPict and a bounds change both rebuild the table in ReCalcZoomLevel;
 * the zoom commands go through DoZoom, which moves level_, sets the control's ratio and then
 * updates the navigator. Mouse messages come back from the control through ImgView_Change.
 * CanZoomOut is the shared test for whether the view is larger than the fit, so it also decides on
 * the navigator and on hand dragging.
 */
#include "app/stitchui/fullscreen/normal_full_screen_view_panel.h"

#include <algorithm>

#include "app/shared/fit_geometry.h"
#include "app/shell/framework/platform_tools.h"
#include "app/shell/workflow/panel_support.h"
#include "app/shell/workflow/step_picture.h"
#include "app/stitchui/fullscreen/full_screen_dlg.h"
#include "qim/as.h"
#include "qim/global_values.h"
#include "qim/imgc/tools.h"
#include "qim/window/application.h"

// One table for the class, not one per panel: it holds the ratios of the panel that last ran
// ReCalcZoomLevel.
std::array<qim::ZoomDiv, CNormalFullScreenViewPanel::s_NumZoom> CNormalFullScreenViewPanel::s_mgZoom{};

namespace {

constexpr int32_t kMsgBoundsChanged = 27;
constexpr int32_t kZoomDenominator = 10000;

// a / b compared with c / d without rounding.
int Compare(const qim::ZoomDiv& a, const qim::ZoomDiv& b) {
  // Cross-multiplied in 64 bits so that large ratios do not overflow; the order holds for positive
  // denominators. 5000/10000 against 1/2 gives 10000 on both sides, so 0.
  const int64_t left = int64_t(a.numerator) * b.denominator, right = int64_t(b.numerator) * a.denominator;
  return left < right ? -1 : (left > right ? 1 : 0);
}

using panel_support::MainWindow;

}  // namespace

CNormalFullScreenViewPanel::CNormalFullScreenViewPanel(qim::Panel* root, qim::Panel* element)
    : CFullScreenView(root, element), imgc_(qim::As<qim::ImageControl>(element)) {
  if (imgc_) {
    imgc_->SetOption(qim::kImgcOption4, 1);
    imgc_->SetOption(qim::kImgcOption30, 0);
    // The control keeps a raw pointer to this panel and hands it back as `user`, so the destructor
    // has to take the handler off again.
    imgc_->SetHandler(&CNormalFullScreenViewPanel::ImgView_Change, this);
    qim::Ref<qim::ToolList> tools = qim::MakeRef<qim::ToolList>();
    for (qim::ToolKind kind : {qim::kToolHand, qim::kToolZoom})
      qim::MakeRef<qim::Tool>(kind)->InsertInto(tools.get(), -1);
    imgc_->SetTools(tools.get());
    imgc_->SetTool(qim::kToolHand);
  }
  qim::Panel* browser = root ? root->FindAs<qim::Panel>("cata_browser") : nullptr;
  navigator_ = std::make_unique<CNavigatorPanel>(browser);
  navigator_->Steer(imgc_);
}

CNormalFullScreenViewPanel::~CNormalFullScreenViewPanel() {
  // The navigator goes first, while the control it steers is still set up. The handler is cleared
  // before the picture, so that no change message reaches a panel being destroyed.
  if (navigator_) navigator_->SetPict(nullptr);
  navigator_.reset();
  if (imgc_) {
    imgc_->SetHandler(nullptr, nullptr);
    imgc_->SetPicture(nullptr);
  }
}

void CNormalFullScreenViewPanel::ActiveSelf() {
  CFullScreenView::ActiveSelf();
  NavigatorPanelShow();
}

void CNormalFullScreenViewPanel::DeactiveSelf() {
  CFullScreenView::DeactiveSelf();
  if (navigator_) navigator_->Show(0, 0);
}

void CNormalFullScreenViewPanel::NavigatorPanelShow() {
  if (navigator_) navigator_->Show(CanZoomOut() ? 1 : 0, 1);
}

// Returns 0 and leaves the handled flag alone even for a bounds change. The ratios depend on the
// control's area, so the table is rebuilt before the container updates its buttons from it.
int32_t CNormalFullScreenViewPanel::ProcessMessage(uint32_t message, intptr_t, intptr_t, int32_t&) {
  if (message != kMsgBoundsChanged || !imgc_) return 0;
  imgc_->Redraw();
  ReCalcZoomLevel();
  imgc_->Refresh();
  if (container_) container_->UpdateZoomBtn();
  return 0;
}

// Setting the picture already shown does nothing, not even a new fit. The panel holds its own
// reference for as long as the picture is shown.
void CNormalFullScreenViewPanel::SetPict(qim::Picture* picture) {
  if (picture == picture_.get() || !imgc_) return;
  picture_ = qim::Ref<qim::Picture>::Retained(picture);
  navigator_->SetPict(nullptr);
  navigator_->SetPict(picture);
  imgc_->SetPicture(picture);
  // Fit mode comes before ReCalcZoomLevel, which then only rebuilds the table and applies no
  // ratio.
  imgc_->Fit(true);
  level_ = 0;
  ReCalcZoomLevel();
  imgc_->Refresh();
}

void CNormalFullScreenViewPanel::ReCalcZoomLevel() {
  if (!imgc_ || !picture_) return;
  const qim::Rect area = imgc_->GetPreviewRect();
  int32_t width = picture_->Width(), height = picture_->Height();
  const double f = TLFitIn(&width, &height, area.right - area.left, area.bottom - area.top);
  for (int32_t i = 0; i < s_NumZoom; ++i) {
    // A picture enlarged to fit goes from f to 2f at level 16: 1.25 gives 1.328125 at level 1. A
    // reduced one reaches 1:1 at level 8, then adds an eighth a level: 0.5 gives 0.5625, 1.0 at 8
    // and 1.125 at 9.
    double value;
    if (f >= 1)
      value = f + i * f / 16;
    else if (i < kActualSizeLevel)
      value = f + i * (1 - f) / 8;
    else
      value = 1 + (i - kActualSizeLevel) * 0.125;
    s_mgZoom[size_t(i)] = {int32_t(value * kZoomDenominator), kZoomDenominator};
  }
  // Outside fit mode the level is kept but its ratio has changed with the area, so it is applied
  // again; level 0 goes back to the fit.
  if (!imgc_->IsFitMode()) {
    imgc_->Fit(false);
    if (level_ >= 1 && level_ < s_NumZoom)
      SetZoom(s_mgZoom[size_t(level_)]);
    else
      DoZoom(0);
  }
}

void CNormalFullScreenViewPanel::SetZoom(const qim::ZoomDiv& ratio) {
  if (!imgc_ || ratio.denominator == 0) return;
  imgc_->Fit(false);
  imgc_->ApplyZoom({0, ratio.numerator, ratio.denominator});
}

void CNormalFullScreenViewPanel::DoZoom(int32_t step) {
  if (!imgc_) return;
  if (step == 0) {
    imgc_->Fit(true);
    level_ = 0;
    // The fit ratio is read in fit mode and applied with it off; switching it on again comes last,
    // so the panel ends in fit mode.
    const qim::ZoomDiv fit = imgc_->GetZoomRange().fitZoom;
    imgc_->Fit(false);
    imgc_->ApplyZoom({0, fit.numerator, fit.denominator});
    imgc_->Fit(true);
  } else {
    // Fit mode is left before the tests below, because CanZoomOut answers false while it is on.
    imgc_->Fit(false);
    if (step < 0) {
      if (!CanZoomOut()) return;
      level_ = std::max(level_ - 1, 0);
    } else {
      if (!CanZoomIn()) return;
      level_ = std::min(level_ + 1, s_NumZoom - 1);
    }
    if (level_ == 0)
      DoZoom(0);
    else
      SetZoom(s_mgZoom[size_t(level_)]);
  }
  UpdateNavigator();
  if (navigator_) navigator_->Show(CanZoomOut() ? 1 : 0, 1);
}

void CNormalFullScreenViewPanel::DoZoomIn() {
  DoZoom(+1);
  if (imgc_) imgc_->Refresh();
}

void CNormalFullScreenViewPanel::DoZoomOut() {
  DoZoom(-1);
  if (imgc_) imgc_->Refresh();
}

void CNormalFullScreenViewPanel::DoActualSize() {
  // One below the target, so that the step in lands on it. For a picture enlarged to fit by 1.25
  // that level is 1.875, not 1:1.
  level_ = kActualSizeLevel - 1;
  DoZoom(+1);
  if (imgc_) imgc_->Refresh();
}

void CNormalFullScreenViewPanel::DoFitin() {
  level_ = 0;
  DoZoom(0);
  if (imgc_) imgc_->Refresh();
}

bool CNormalFullScreenViewPanel::CanZoomOut() const {
  if (!imgc_ || imgc_->GetZoomRange().fitMode) return false;
  return Compare(imgc_->GetZoomDiv(), s_mgZoom[0]) > 0;
}

// Fit mode is not tested here, unlike in CanZoomOut, since zooming in from the fit is allowed.
bool CNormalFullScreenViewPanel::CanZoomIn() const {
  return imgc_ && Compare(imgc_->GetZoomDiv(), s_mgZoom[s_NumZoom - 1]) < 0;
}

void CNormalFullScreenViewPanel::UpdateNavigator() {
  if (imgc_ && picture_ && navigator_) navigator_->FollowView(*imgc_, *picture_);
}

void CNormalFullScreenViewPanel::CursorForMove(qim::ImageControl* control) {
  if (step_picture::HandMove(*control, control->GetTool() == qim::kToolHand && CanZoomOut())) UpdateNavigator();
}

void CNormalFullScreenViewPanel::UpdateCursorByAccKey() {
  if (imgc_) CursorForMove(imgc_);
}

int32_t CNormalFullScreenViewPanel::ImgView_Change(qim::ImageControl* control, int32_t message, int32_t, void*,
                                                   void* user) {
  auto* panel = static_cast<CNormalFullScreenViewPanel*>(user);
  if (!panel || !control) return 0;
  qim::Application& app = qim::Application::Get();
  const bool hand = control->GetTool() == qim::kToolHand;
  // The first callback keeps the navigator on the moving view, the second picks the cursor. The
  // second captures locals by reference, so it must not be called after this function returns.
  const step_picture::HandTool tool{[panel] { panel->UpdateNavigator(); },
                                    [&] {
                                      if (!hand) {
                                        app.SetThemeCursor(qim::kCursorArrow);
                                      } else if (!panel->CanZoomOut()) {
                                        Mac_SendMouseEventToWindow(MainWindow());
                                      } else {
                                        CFullScreenDlg* dialog = panel->GetContainer();
                                        if (!dialog)
                                          app.SetThemeCursor(qim::kCursorOpenHand);
                                        else
                                          Mac_SendMouseEventToWindow(dialog->GetWindow());
                                        panel->UpdateNavigator();
                                      }
                                    }};
  tool.Answer(*control, message, hand && panel->CanZoomOut());
  return 0;
}
