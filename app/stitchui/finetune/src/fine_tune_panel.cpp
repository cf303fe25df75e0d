/*
 * Shows two photos with a marker overlay on each and turns the dragged markers into point pairs
 * for a new stitch. SetPict must come before Set3Point, which needs the photos' heights to flip
 * the rows. Mouse messages pass through Offer to the overlays, and a photo's view changes come
 * back through ImgCtrlProc to move its markers. Done checks the markers, converts them into pairs_
 * and hands them to the host step; Done on success and Cancel both drop the photos and return to
 * that step. The zoom in s_mgZoom is static, so all panels of this class share it.
 */
#include "app/stitchui/finetune/fine_tune_panel.h"

#include <algorithm>
#include <cstring>

#include "app/shared/rect32.h"
#include "app/shell/framework/layout_utils.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/platform_tools.h"
#include "app/shell/framework/progress_dialog.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/panel_support.h"
#include "app/shell/workflow/slider_zoom.h"
#include "app/shell/workflow/step_picture.h"
#include "app/stitchui/finetune/fine_tune_math.h"
#include "app/shell/stitch/stitch.h"
#include "qim/global_values.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"
#include "qim/window/window_events.h"

// Starts at 1:1 with a denominator that isn't zero, since ButnAutoMatchProc divides by it even if
// no zoom has been worked out yet.
qim::ZoomDiv CFineTunePanel::s_mgZoom{1000, 1000};

namespace {

using namespace panel_support;

enum StringId : int32_t {
  kStrReady = 17,
  kStrStitching = 37,
  kMsgOnOneLine = 221,
  kMsgTooFarApart = 228,
};
// Between the two photos.
constexpr int32_t kPhotoGap = 6;
constexpr int32_t kLayoutTimer = 1;
// The engine compares a 9 x 9 patch round the source point.
constexpr int32_t kPatchMargin = 4;

// Set when a single press went to the panel, so its release is the panel's too.
bool bMouseDown = false;

// Shows the text and lets the main window draw itself once.
void SetStatusAndDraw(int32_t id) {
  if (!g_pMainFrame) return;
  g_pMainFrame->SetStatusText(ResString(id).c_str(), 1);
}
SIZE SizeOf(const qim::Picture* picture) {
  return picture ? SIZE{picture->Width(), picture->Height()} : SIZE{};
}

}  // namespace

// Both points come in bottom-up as height minus row, so a marker on row 0 arrives as the height
// itself, one past the last valid row. The clamping below brings it back into the photo before the
// engine sees it.
std::optional<POINT> AutoMatchMarker(POINT source, SIZE sourceSize, POINT target, SIZE targetSize,
                                     const AutoMatcher& match) {
  POINT clamped = source;
  // The lower bound is applied last and wins on a photo under 9 pixels: at width 6 the upper bound
  // is 1, yet x becomes 4.
  clamped.x = std::max(std::min(clamped.x, sourceSize.cx - 1 - kPatchMargin), kPatchMargin);
  clamped.y = std::max(std::min(clamped.y, sourceSize.cy - 1 - kPatchMargin), kPatchMargin);
  target.x = std::max(std::min(target.x, targetSize.cx - 1), 0);
  target.y = std::max(std::min(target.y, targetSize.cy - 1), 0);
  POINT found = target;
  const bool ok = match && match(clamped, found);
  // Compared with the clamped target and before the shift is taken back; otherwise a clamped
  // source would make an untouched target look like a match. An empty matcher also ends here.
  if (found == target) return std::nullopt;
  // A source at x = 2 was searched for at x = 4, so a match at 104 means 102 for the real point.
  // This can push the point off the photo, hence the range check after it.
  found.x -= clamped.x - source.x;
  found.y -= clamped.y - source.y;
  if (!ok || found.x < 0 || found.y < 0 || found.x >= targetSize.cx || found.y >= targetSize.cy) return std::nullopt;
  // Flipping by the full height means MarkersToPairs later gives the engine its own y back.
  return POINT{found.x, targetSize.cy - found.y};
}

CFineTunePanel::CFineTunePanel(qim::Panel* parent, const char* layout) : COptionPanel(parent, layout) {
  // Fixed for the panel's lifetime. A null layout or any other name selects the arrangement with
  // one photo above the other, in which photo 2 is the pair's first.
  horizontal_ = layout && std::strcmp(layout, "adjust.aui") == 0;
  InitCallBack(GetPanel());
  Init();
}

CFineTunePanel::~CFineTunePanel() {
  // Runs while the controls and overlays still exist, because SetPict also lays them out again.
  SetPict(nullptr, nullptr);
  marks1_.reset();
  marks2_.reset();
  for (qim::ImageControl* control : {imgc1_, imgc2_})
    if (control) control->SetHandler(nullptr, nullptr);
}

void CFineTunePanel::RegisterCallBacks() {
  AddCallBack("butn_startover", &Trampoline<&CFineTunePanel::ButnDoneProc>);
  AddCallBack("butn_back", &Trampoline<&CFineTunePanel::ButnCancelProc>);
  CZoomBar::AddCallBacks(*this);
  for (const char* name : {"butn_automatch1", "butn_automatch2", "butn_automatch3"})
    AddCallBack(name, &Trampoline<&CFineTunePanel::ButnAutoMatchProc>);
}

void CFineTunePanel::Init() {
  qim::Panel* root = GetPanel();
  if (!root) return;
  zoomBar_.Init(root, [this](int32_t position) { ScrollAndShow(position); });
  imgc1_ = root->FindAs<qim::ImageControl>("imgc_imagcontrol1");
  imgc2_ = root->FindAs<qim::ImageControl>("imgc_imagcontrol2");
  for (qim::ImageControl* control : {imgc2_, imgc1_})
    if (control) step_picture::SetUp(*control, {qim::kToolHand, qim::kToolZoom}, &CFineTunePanel::ImgCtrlProc, this);
  back_ = root->Find("butn_back", true);
  for (int32_t k = 0; k < 3; ++k) autoMatch_[k] = root->Find(("butn_automatch" + std::to_string(k + 1)).c_str(), true);
  if (GetParent()) GetParent()->Redraw();
  for (int32_t side = 1; side <= 2; ++side) {
    auto marks = std::make_unique<CFineTunePoint>();
    marks->SetImgc(root->FindAs<qim::ImageControl>(side == 1 ? "imgc_point1" : "imgc_point2"));
    marks->SetImgcOrg(side == 1 ? imgc1_ : imgc2_);
    // Placeholder points until Set3Point moves the markers. Init appends, so a second call on the
    // same overlay would add three more; it comes last here because it also draws, which needs
    // both controls set.
    marks->Init({50, 50}, {100, 100}, {150, 150});
    (side == 1 ? marks1_ : marks2_) = std::move(marks);
  }
  UpdateBtnsState();
}

void CFineTunePanel::ActiveSelf() {
  COptionPanel::ActiveSelf();
  UpdateBtnsState();
  // The layout has its final size once the step is shown.
  if (back_) back_->SetTimer(kLayoutTimer);
}

void CFineTunePanel::DeactiveSelf() {
  // Button and active marker go back to 1 together: the auto match takes its number from the
  // active marker, not from the button that was clicked.
  ShowBtnAutoMatch(1);
  for (CFineTunePoint* marks : {marks1_.get(), marks2_.get()})
    if (marks) marks->SetActivePoint(1);
  COptionPanel::DeactiveSelf();
}

// --- photos and points ---

int32_t CFineTunePanel::SetPict(qim::Picture* photo1, qim::Picture* photo2) {
  SplitPhotoArea();
  photo1_ = qim::Ref<qim::Picture>::Retained(photo1);
  photo2_ = qim::Ref<qim::Picture>::Retained(photo2);
  for (auto [control, photo] : {std::pair{imgc1_, photo1}, std::pair{imgc2_, photo2}}) {
    if (!control) continue;
    control->SetPicture(photo);
    control->Fit(true);
  }
  // The zoom must be worked out first, since DoScroll passes s_mgZoom on to the zoom bar. With
  // null photos the previous zoom stays.
  ReCalcZoomLevel();
  DoScroll(0);
  // The overlays take the controls' present size.
  LayOut();
  return 1;
}

void CFineTunePanel::Set3Point(const POINT pairs[6]) {
  std::copy(pairs, pairs + 6, pairs_);
  POINT marks1[3], marks2[3];
  // A missing photo counts as height 0, which would turn a pair's y of 300 into row -300.
  PairsToMarkers(pairs_, SizeOf(photo1_.get()).cy, SizeOf(photo2_.get()).cy, horizontal_ != 0, marks1, marks2);
  for (int32_t i = 0; i < 3; ++i) {
    if (marks1_) marks1_->SetLayerPos(i + 1, marks1[i]);
    if (marks2_) marks2_->SetLayerPos(i + 1, marks2[i]);
  }
}

int32_t CFineTunePanel::ManualStep() const {
  const int32_t type = g_pMainFrame ? g_pMainFrame->GetPanoramaType() : PANO_HORIZONTAL;
  const bool portrait = g_pMainFrame && g_pMainFrame->m_bPortrait;
  // Vertical panoramas use OP_MANUAL_V, horizontal and 360 ones OP_MANUAL whatever the
  // orientation, and the other types follow m_bPortrait. The choice depends on the main window's
  // state, not on horizontal_.
  return type == PANO_VERTICAL || (type != PANO_HORIZONTAL && type != PANO_360 && portrait) ? OP_MANUAL_V : OP_MANUAL;
}

IFineTuneHost* CFineTunePanel::Host() const {
  // Looked up anew on each call, and null without a main window, so callers check the result.
  return g_pMainFrame ? g_pMainFrame->StepAs<IFineTuneHost>(ManualStep()) : nullptr;
}

int32_t CFineTunePanel::SavePanorama() {
  IFineTuneHost* host = Host();
  return host ? host->SavePanorama() : 0;
}

void CFineTunePanel::ShowMessage(int32_t id, uint32_t style) {
  QMessageBox(id, style);
}

int32_t CFineTunePanel::ButnDoneProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code) || !marks1_ || !marks2_) return 0;
  POINT a[3], b[3];
  // Index i holds marker i + 1 of both photos, so the distance check compares matching sides.
  for (int32_t i = 0; i < 3; ++i) a[i] = marks1_->GetLayerPos(i + 1), b[i] = marks2_->GetLayerPos(i + 1);
  if (IsCoLine(a) || IsCoLine(b)) {
    ShowMessage(kMsgOnOneLine, kMbIconError);
    return 0;
  }
  if (IsPositionOffsetTooFar(a, b)) {
    ShowMessage(kMsgTooFarApart, kMbIconError);
    return 0;
  }
  // Reached only after both checks, so a refusal leaves pairs_ as it was. With the photos one
  // above the other, marker 1 on row 40 of a photo 2 that is 1000 high becomes pairs_[0] with y =
  // 960.
  MarkersToPairs(a, b, SizeOf(photo1_.get()).cy, SizeOf(photo2_.get()).cy, horizontal_ != 0, pairs_);
  char16_t text[1024] = {};
  ResLoadString(kStrStitching, text, 1024);
  ShowProgress(text, MainWindow(), 1);
  if (g_pMainFrame) g_pMainFrame->SetStatusText(text, 0);
  IFineTuneHost* host = Host();
  int32_t done = 0;
  if (host) {
    // FineTune takes no arguments, so the points have to be handed over first.
    host->SetAlignPoint(pairs_);
    done = host->FineTune();
  }
  SetProgress(nullptr, 100);
  // When the stitch fails, the photos and markers stay in place and the user can adjust them and
  // press Done again.
  if (done) {
    SetPict(nullptr, nullptr);
    if (g_pMainFrame) g_pMainFrame->ActivateOptionPanel(ManualStep());
  }
  // The new panorama is drawn while the progress window still covers the main window, so
  // nothing stale or grey shows once it closes.
  SetStatusAndDraw(kStrReady);
  HideProgress();
  return 0;
}

int32_t CFineTunePanel::ButnCancelProc(qim::Element* element, int32_t code, void*) {
  if (code == qim::kEventTimer) {
    // Stopping the timer makes the delayed layout happen once per activation.
    if (element) element->KillTimer();
    SplitPhotoArea();
    if (photo1_ && photo2_) {
      ReCalcZoomLevel();
      DoScroll(0);
      LayOut();
    }
    return 0;
  }
  if (!IsClick(code)) return 0;
  // Leaving this way sends nothing to the host, so dragged markers are simply dropped.
  SetPict(nullptr, nullptr);
  if (g_pMainFrame) g_pMainFrame->ActivateOptionPanel(ManualStep());
  return 0;
}

void CFineTunePanel::SplitPhotoArea() {
  qim::Panel* root = GetPanel();
  qim::Element* area = root ? root->Find("cata_photos", true) : nullptr;
  qim::Element* view1 = root ? root->Find("cata_view1", true) : nullptr;
  qim::Element* view2 = root ? root->Find("cata_view2", true) : nullptr;
  if (!area || !view1 || !view2) return;
  const qim::Size size = area->GetSize();
  if (horizontal_) {
    // The second view takes what is left, including an odd pixel: a width of 1007 gives 500, the
    // gap of 6, and 501. The max calls keep sizes from going negative when the area is narrower
    // than the gap.
    const int32_t first = std::max((size.width - kPhotoGap) / 2, 0);
    view1->SetLocalPos({0, 0});
    view1->SetLocalSize({first, size.height});
    view2->SetLocalPos({first + kPhotoGap, 0});
    view2->SetLocalSize({std::max(size.width - first - kPhotoGap, 0), size.height});
  } else {
    const int32_t first = std::max((size.height - kPhotoGap) / 2, 0);
    view1->SetLocalPos({0, 0});
    view1->SetLocalSize({size.width, first});
    view2->SetLocalPos({0, first + kPhotoGap});
    view2->SetLocalSize({size.width, std::max(size.height - first - kPhotoGap, 0)});
  }
}

void CFineTunePanel::LayOut() {
  Invalidate();
  for (CFineTunePoint* marks : {marks1_.get(), marks2_.get()})
    if (marks) marks->Update();
  UpdateBtnsState();
}

int32_t CFineTunePanel::ButnAutoMatchProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code) || !marks1_ || !marks2_ || !photo1_ || !photo2_) return 0;
  CStitch* stitch = g_pMainFrame ? g_pMainFrame->GetStitch() : nullptr;
  if (!stitch) return 0;
  // The number comes from the marker pressed last, on whichever photo that was; the same number is
  // then used on both photos.
  const int32_t k = (activeSide_ == 1 ? marks1_ : marks2_)->GetActivePoint();
  // The source lies on the pair's second photo, the target on its first.
  CFineTunePoint* source = horizontal_ ? marks2_.get() : marks1_.get();
  // The marker that moves is the one on the pair's first photo, even when the user last pressed
  // its partner.
  CFineTunePoint* target = horizontal_ ? marks1_.get() : marks2_.get();
  const SIZE sourceSize = SizeOf(horizontal_ ? photo2_.get() : photo1_.get());
  const SIZE targetSize = SizeOf(horizontal_ ? photo1_.get() : photo2_.get());
  const POINT s = source->GetLayerPos(k), t = target->GetLayerPos(k);
  const double zoom = double(s_mgZoom.numerator) / s_mgZoom.denominator;
  const POINT cell = cell_;
  const int32_t right = horizontal_;
  const auto moved = AutoMatchMarker(
      {s.x, sourceSize.cy - s.y}, sourceSize, {t.x, targetSize.cy - t.y}, targetSize,
      [&](POINT& given, POINT& matched) { return stitch->AutoMatch(cell, right, zoom, &given, &matched) != 0; });
  // Without a usable match the marker stays where it is and no message appears.
  if (moved) target->SetLayerPos(k, *moved);
  return 0;
}

void CFineTunePanel::ShowBtnAutoMatch(int32_t k) {
  // Another number leaves the buttons as they are instead of hiding all three.
  if (k < 1 || k > 3) return;
  for (qim::Element* button : autoMatch_)
    if (button) button->Show(false);
  if (autoMatch_[k - 1]) autoMatch_[k - 1]->Show(true);
}

// --- messages ---

bool CFineTunePanel::Offer(CFineTunePoint* marks, POINT window,
                           int32_t (CFineTunePoint::*handler)(unsigned int, long)) {
  qim::ImageControl* overlay = marks ? marks->GetImgc() : nullptr;
  if (!overlay) return false;
  SRect32 rect{};
  GetQimRect(overlay, rect);
  // A press at (320, 240) on an overlay whose corner is at (300, 200) becomes (20, 40). The
  // handler gets the address of this local variable, so it must not keep it after returning.
  _QIMPOINT local{window.x - rect.left, window.y - rect.top};
  return (marks->*handler)(0, reinterpret_cast<long>(&local)) != 0;
}

int32_t CFineTunePanel::ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  // The outcome is reported through handled alone; the return value is 0 on every path.
  handled = 0;
  const POINT window = [&] {
    const qim::Point p = qim::UnpackMousePoint(lparam);
    return POINT{p.x, p.y};
  }();
  const auto inControl = [&](CFineTunePoint* marks) {
    if (!marks || !marks->GetImgc()) return false;
    SRect32 rect{};
    GetQimRect(marks->GetImgc(), rect);
    return Zov_PtInRect(&rect, window) != 0;
  };
  switch (message) {
    case qim::kMsgBoundsChanged:
      // Each step uses the one before: the split sizes the views, the zoom is fitted to them, the
      // scroll applies it, and the overlays are rebuilt last. Unlike the timer's layout, this
      // keeps the slider position.
      SplitPhotoArea();
      ReCalcZoomLevel();
      DoScroll(GetSliderPos());
      LayOut();
      break;
    case qim::kMsgKeyDown:
    case qim::kMsgKeyRepeat:
      // Needs the Command key and is ignored while something holds the mouse. It then takes the
      // same path as a click on the zoom-in button.
      if (!qim::GetCapture() && word == 0x3d && (lparam & qim::kModifierCommand)) {
        ButnZoominProc(zoomBar_.ZoomIn(), qim::kEventClick, nullptr);
        handled = 1;
      }
      break;
    case qim::kMsgWheel:
      if (zoomBar_.OnWheel(word, lparam, CanZoomIn(), CanZoomOut())) handled = 1;
      break;
    case qim::kMsgMouseDown:
      if (word >= 2) {
        // A double click on a marker moves nothing.
        handled = 1;
        break;
      }
      // Set even when the press hits no marker, so the release is still offered to both overlays.
      bMouseDown = true;
      if (!marks1_ || !marks2_) break;
      for (int32_t side = 1; side <= 2; ++side) {
        CFineTunePoint* marks = side == 1 ? marks1_.get() : marks2_.get();
        if (!inControl(marks)) continue;
        if (Offer(marks, window, &CFineTunePoint::OnLButtonDown)) {
          // OnLButtonDown has made the pressed marker active by now, so its number picks the
          // button, and activeSide_ tells the auto match which overlay to ask.
          ShowBtnAutoMatch(marks->GetActivePoint());
          activeSide_ = side;
          handled = 1;
        }
        break;
      }
      break;
    case qim::kMsgMouseUp:
      if (bMouseDown) {
        bMouseDown = false;
        if (marks1_ && marks2_ &&
            (Offer(marks1_.get(), window, &CFineTunePoint::OnLButtonUp) ||
             Offer(marks2_.get(), window, &CFineTunePoint::OnLButtonUp)))
          handled = 1;
      } else if (marks1_ && marks2_ && (inControl(marks1_.get()) || inControl(marks2_.get()))) {
        handled = 1;
      }
      break;
    case qim::kMsgMouseMoved:
    case qim::kMsgMouseDragged:
      // Moves are offered without testing whether the pointer is over an overlay, so a drag goes
      // on outside it. The second overlay is asked only if the first declines.
      if (marks1_ && (Offer(marks1_.get(), window, &CFineTunePoint::OnMouseMove) ||
                      Offer(marks2_.get(), window, &CFineTunePoint::OnMouseMove)))
        handled = 1;
      break;
    default:
      break;
  }
  return 0;
}

int32_t CFineTunePanel::DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) {
  return zoomBar_.OnStepCommand(command, word, lparam, handled, imgc1_ != nullptr, [this] { return SavePanorama(); });
}

int32_t CFineTunePanel::ImgCtrlProc(qim::ImageControl* control, int32_t message, int32_t, void*, void* user) {
  auto* panel = static_cast<CFineTunePanel*>(user);
  if (!panel || !control) return 0;
  // The hand works only when the slider is above 0; at 0 the picture is fitted, and the arrow
  // cursor shows instead.
  const bool hand = control->GetTool() == qim::kToolHand && panel->CanZoomOut();
  const step_picture::HandTool tool{
      nullptr, [hand] { qim::Application::Get().SetThemeCursor(hand ? qim::kCursorOpenHand : qim::kCursorArrow); }};
  if (tool.Answer(*control, message, hand)) return 0;
  switch (message) {
    case qim::kImgcMsgViewChanged: {
      CFineTunePoint* marks = nullptr;
      if (control == panel->imgc1_ && panel->photo1_)
        marks = panel->marks1_.get();
      else if (control == panel->imgc2_)
        marks = panel->marks2_.get();
      if (!marks) break;
      qim::ZoomDiv zoom = control->GetZoomDiv();
      // Keeps a zero or negative ratio from reaching the overlay's conversions.
      if (zoom.numerator <= 0 || zoom.denominator <= 0) zoom = {1, 1};
      // Zoom and origin are both copied from the photo's control, so the markers stay on their
      // features when the photo is zoomed or scrolled.
      marks->SetZoom(zoom.numerator, zoom.denominator);
      const qim::Point origin = control->GetOrigin();
      marks->SetOrg({origin.x, origin.y});
      break;
    }
    default:
      break;
  }
  return 0;
}

// --- zoom ---

void CFineTunePanel::Invalidate() {
  for (qim::ImageControl* control : {imgc1_, imgc2_})
    if (control) control->Refresh();
}

// Both photos at the first one's fit zoom.
void CFineTunePanel::ReCalcZoomLevel() {
  if (imgc1_ && photo1_) s_mgZoom = FitZoom(*imgc1_, *photo1_, fits_);
}

void CFineTunePanel::DoScroll(int32_t position) {
  zoomBar_.Scroll(position, s_mgZoom, fits_, {imgc1_, imgc2_});
}

void CFineTunePanel::UpdateBtnsState() {
  zoomBar_.UpdateButtons(imgc1_ != nullptr);
  if (g_pMainFrame) g_pMainFrame->UpdateMenuItemState();
}

void CFineTunePanel::ScrollAndShow(int32_t position) {
  // The overlays aren't rebuilt here; their markers follow through ImgCtrlProc when a control
  // reports a changed view.
  DoScroll(position);
  Invalidate();
  UpdateBtnsState();
}

void RegisterFineTuneStep() {
  // Both steps use the same class; the layout name given to the constructor tells them apart.
  RegisterStep<CFineTunePanel>(OP_FINETUNE, OP_FINETUNE_V);
}
