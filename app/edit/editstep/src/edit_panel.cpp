#include "app/edit/editstep/edit_panel.h"

#include "app/edit/editstep/frame_overlays.h"
#include "app/edit/editstep/frame_rules.h"
#include "app/edit/editstep/framed_picture.h"
#include "app/edit/editstep/text_dlg.h"
#include "app/shared/rect32.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/platform_tools.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/layers/element_helpers.h"
#include "app/shell/workflow/full_screen_viewer.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/panel_support.h"
#include "app/shell/workflow/slider_zoom.h"
#include "app/shell/workflow/step_picture.h"
#include "app/stitchui/view/partner_copy.h"
#include "qim/as.h"
#include "qim/colorpicker/fill_panel.h"
#include "qim/global_values.h"
#include "qim/timer.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"

int32_t CEditPanel::m_bBorder = 1;
int32_t CEditPanel::m_bCopyRight = 0;
int32_t CEditPanel::m_nSelectIndex = 0;
// The ratio at which the picture fits the control, from which DoScroll works out the zoom.
// ReCalcZoomLevel replaces this starting value.
qim::ZoomDiv CEditPanel::s_mgZoom{1000, 1000};
SRect32 CEditPanel::rectImagCtl{};
int32_t s_bbAllowTimer = 1;

namespace {

using namespace panel_support;

constexpr int32_t kJpegFormat = 1;
constexpr int32_t kOrderFromEdit = 2;
constexpr int32_t kSettleTimer = 10;

enum StringId : int32_t {
  kMsgLeaveWithFrame = 212,
};

}  // namespace

CEditPanel::CEditPanel(qim::Panel* parent, const char* layoutName)
    : COptionPanel(parent, layoutName), vertical_(layoutName && std::string_view(layoutName) > "frame.aui") {
  InitCallBack(GetPanel());
  Init();
}

CEditPanel::~CEditPanel() {
  // The pop-up goes first, as it was given a pointer to this panel.
  colorDlg_.reset();
  // A panel still active at shut-down leaves the document without its observers.
  if (CPanoramaData* document = GetDocument()) {
    borderImgc_->StopObserveSubject(document);
    textImgc_->StopObserveSubject(document);
    navigatorOverlays_->StopObserveSubject(document);
  }
  // ImgCtrlProc uses this panel and its overlays, so the control must stop calling it before they
  // are destroyed.
  if (imgc_) imgc_->SetHandler(nullptr, nullptr);
  textImgc_.reset();
  borderImgc_.reset();
  // Goes before navigator_, because it was built on a reference to it.
  navigatorOverlays_.reset();
  if (navigator_) navigator_->SetPict(nullptr);
  navigator_.reset();
}

// The document belongs to the main frame and is asked for on each use; without a main frame the
// answer is null, which callers have to test.
CPanoramaData* CEditPanel::GetDocument() const {
  return g_pMainFrame ? g_pMainFrame->GetPanoData() : nullptr;
}

void CEditPanel::RegisterCallBacks() {
  AddCallBack("butn_done", &Trampoline<&CEditPanel::ButnDoneProc>);
  AddCallBack("butn_fullscreen", &Trampoline<&CEditPanel::ButnPreviewProc>);
  AddCallBack("butn_print", &Trampoline<&CEditPanel::ButnPrintProc>);
  AddCallBack("butn_resetall", &Trampoline<&CEditPanel::ButnResetallProc>);
  AddCallBack("butn_save1", &Trampoline<&CEditPanel::ButnSaveasProc>);
  CZoomBar::AddCallBacks(*this);
  AddCallBack("butn_text", &Trampoline<&CEditPanel::ButnNewTextProc>);
  AddCallBack("butn_text1", &Trampoline<&CEditPanel::ButnRemoveTextProc>);
  AddCallBack("chck_border", &Trampoline<&CEditPanel::ChkBorderProc>);
  AddCallBack("vcata4", &Trampoline<&CEditPanel::CataColorProc>);
  AddCallBack("chck_border1", &Trampoline<&CEditPanel::ChkCopyRightProc>);
  AddCallBack("cedt1", &Trampoline<&CEditPanel::EditCopyRightProc>);
  AddCallBack("butn_Wendro", &Trampoline<&CEditPanel::ButnWendroProc>);
  AddCallBack("butn_online", &Trampoline<&CEditPanel::ButnOrderProc>);
}

// Finds the layout's elements and builds the overlays on them. Many lookups are tested for null
// before use, because a layout need not hold every element. The picture comes later, through
// SetPict.
void CEditPanel::Init() {
  qim::Panel* root = GetPanel();
  if (!root) return;
  imgc_ = root->FindAs<qim::ImageControl>("imgc_imagcontrol");
  zoomBar_.Init(root, [this](int32_t position) { ScrollAndShow(position); });
  if (imgc_) step_picture::SetUp(*imgc_, {qim::kToolHand, qim::kToolZoom}, &CEditPanel::ImgCtrlProc, this);
  textImgc_ = std::make_unique<CTextImgc>();
  textImgc_->SetImgc(root->FindAs<qim::ImageControl>("imgc_text"));
  textImgc_->SetImgcOrg(imgc_);
  textImgc_->EnableFrame(1);
  borderImgc_ = std::make_unique<CBorderImgc>();
  borderImgc_->SetImgc(root->FindAs<qim::ImageControl>("imgc_border"));
  borderImgc_->SetImgcOrg(imgc_);
  navigator_ = std::make_unique<CNavigatorPanel>(root->FindAs<qim::Panel>("cata_browser"));
  navigator_->Steer(imgc_);
  navigatorOverlays_ = std::make_unique<CNavigatorOverlays>(*navigator_);
  fullScreen_ = root->Find("butn_fullscreen", true);
  save_ = root->Find("butn_save1", true);
  newText_ = root->Find("butn_text", true);
  removeText_ = root->Find("butn_text1", true);
  order_ = root->Find("butn_online", true);
  swatch_ = root->Find("vcata4", true);
  borderCheck_ = root->FindAs<qim::CheckBox>("chck_border");
  copyrightCheck_ = root->FindAs<qim::CheckBox>("chck_border1");
  copyrightBox_ = root->FindAs<qim::EditBox>("cedt1");
  // Only a starting state: SetPict sets both ticks again from the remembered choices.
  if (borderCheck_) borderCheck_->SetCheck(true);
  if (copyrightCheck_) copyrightCheck_->SetCheck(true);
  // Keeps typed text well below the 255 characters that SignedText copies.
  if (copyrightBox_) copyrightBox_->SetLimit(100);
  if (qim::Panel* parent = GetParent()) parent->Redraw();
  UpdateBtnsState();
}

// --- hand-over and lifecycle ---

void CEditPanel::SetPict(qim::Picture* picture) {
  // The marks are read first, because DoAddBorder and DoAddCopyRight below end in
  // UpdateMainNeedSave, which changes them.
  needSaveAtHandOver_ = g_pMainFrame ? g_pMainFrame->ISNeedSave() : 0;
  editedAtHandOver_ = g_pMainFrame ? g_pMainFrame->ISEdited() : 0;
  // Takes over the caller's reference without adding one; the caller must not release it
  // afterwards.
  picture_ = qim::Ref<qim::Picture>::Adopt(picture);
  if (imgc_) imgc_->SetPicture(picture_.get());
  borderImgc_->SetPictOrg(picture_.get());
  navigator_->SetPict(picture_.get());
  navigatorOverlays_->InvaliBorderText();
  if (imgc_) {
    imgc_->Fit(true);
    imgc_->Refresh();
  }
  ReCalcZoomLevel();
  DoScroll(0);
  // Comes before DoAddCopyRight, which takes the line's text from the box.
  ResetCopyrightText();
  if (borderCheck_) borderCheck_->SetCheck(m_bBorder != 0);
  DoAddBorder(m_bBorder);
  EnableElement(swatch_, m_bBorder != 0);
  if (m_bBorder) DoAddTitle();
  if (copyrightCheck_) copyrightCheck_->SetCheck(m_bCopyRight != 0);
  DoAddCopyRight(m_bCopyRight);
}

void CEditPanel::ActiveSelf() {
  CPanoramaData* document = GetDocument();
  navigatorOverlays_->SetObserveSubject(document);
  textImgc_->SetObserveSubject(document);
  borderImgc_->SetObserveSubject(document);
  COptionPanel::ActiveSelf();
  if (g_pMainFrame) g_pMainFrame->ShowViewMenu(1);
  // The index does not change here. The call shows the preset on the swatch, and with the border
  // ticked it notifies the observers attached just above.
  SetBorderColor(m_nSelectIndex);
  UpdateBtnsState();
  // The layout has its final size once the step is shown: the zoom is worked out again then.
  if (save_) save_->SetTimer(kSettleTimer);
}

void CEditPanel::DeactiveSelf() {
  // The ticks are read and not the document, since ButnDoneProc has already removed the border
  // there but left the tick as the user set it.
  if (borderCheck_) m_bBorder = borderCheck_->GetCheck() ? 1 : 0;
  if (copyrightCheck_) m_bCopyRight = copyrightCheck_->GetCheck() ? 1 : 0;
  CloseColorPopup();
  COptionPanel::DeactiveSelf();
  if (g_pMainFrame) g_pMainFrame->ShowViewMenu(0);
  CPanoramaData* document = GetDocument();
  borderImgc_->StopObserveSubject(document);
  textImgc_->StopObserveSubject(document);
  navigatorOverlays_->StopObserveSubject(document);
}

// A vertical panorama, or a tiled one in portrait, returns to the vertical result view. There must
// be a main frame; the callers test for it.
int32_t CEditPanel::ResultViewStep() {
  const int32_t type = g_pMainFrame->GetPanoramaType();
  const bool vertical = type == PANO_VERTICAL || (type == PANO_TILE && g_pMainFrame->m_bPortrait);
  return vertical ? OP_VIEW_V : OP_VIEW;
}

IResultViewStep* CEditPanel::ResultView() const {
  if (!g_pMainFrame) return nullptr;
  return g_pMainFrame->StepAs<IResultViewStep>(ResultViewStep());
}

void CEditPanel::GiveBackPicture() {
  if (!g_pMainFrame) return;
  // The control lets go of the picture before the reference is passed on, so it does not show a
  // picture that the result view may free.
  if (imgc_) imgc_->SetPicture(nullptr);
  // Detach gives up the reference without releasing it, so exactly one of the two branches below
  // has to take it.
  qim::Picture* picture = picture_.Detach();
  if (IResultViewStep* view = ResultView())
    view->FreeResultPict(picture);
  else if (picture)
    picture->Release();
  // Restored last: removing the border may have set other marks, and the picture is now as it was
  // handed over.
  g_pMainFrame->SetNeedSave(needSaveAtHandOver_);
  g_pMainFrame->SetEdited(editedAtHandOver_);
}

int32_t CEditPanel::ButnDoneProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code)) return 0;
  if (NeedPopMessage()) {
    const int32_t answer = QMessageBox(kMsgLeaveWithFrame, kMbYesNo | kMbIconQuestion | kMbDefaultNo);
    // An answer of -1, like No, keeps the user in the step with the frame untouched.
    if (answer == kIdNo || answer == -1) {
      FocusCopyRight();
      return 0;
    }
  }
  BusyCursor(true);
  // Without a source the border overlay does not rebuild while the frame is taken apart below.
  borderImgc_->SetPictOrg(nullptr);
  navigator_->SetPict(nullptr);
  DoAddBorder(0);
  if (CPanoramaData* document = GetDocument())
    for (int32_t n = document->GetTextCount(); n > 0; --n) document->DelText(0);
  if (g_pMainFrame) g_pMainFrame->ActivateOptionPanel(ResultViewStep());
  GiveBackPicture();
  BusyCursor(false);
  return 1;
}

void CEditPanel::DeleBorderAndText() {
  borderImgc_->SetPictOrg(nullptr);
  navigator_->SetPict(nullptr);
  DoAddBorder(0);
  UnmergeFrame();
  if (CPanoramaData* document = GetDocument()) {
    // DeactiveSelf may already have detached the text overlay, so it is attached for these
    // deletions and detached again straight after.
    textImgc_->SetObserveSubject(document);
    for (int32_t n = document->GetTextCount(); n > 0; --n) document->DelText(0);
    textImgc_->StopObserveSubject(document);
  }
  GiveBackPicture();
}

// --- zoom ---

void CEditPanel::ReCalcZoomLevel() {
  if (!imgc_ || !picture_) return;
  // The fit depends on the sizes of both control and picture, so this has to run again after
  // either changes and before DoScroll. The area kept in rectImagCtl is what ImgCtrlProc tests the
  // mouse against.
  s_mgZoom = FitZoom(*imgc_, *picture_, pictFits_);
  rectImagCtl = step_picture::PreviewArea(*imgc_);
}

// Turns a slider position into a zoom, starting from the fitting ratio, and lets the navigator
// follow. SetPict and DoAddBorder pass 0 to start afresh; a resize passes the current position to
// keep the user's zoom.
void CEditPanel::DoScroll(int32_t position) {
  zoom_ = zoomBar_.Scroll(position, s_mgZoom, pictFits_, {imgc_});
  UpdateNavigator();
}

void CEditPanel::UpdateNavigator() {
  if (imgc_ && picture_ && navigator_) navigator_->FollowView(*imgc_, *picture_);
}

void CEditPanel::Refresh() {
  if (imgc_) imgc_->Refresh();
  if (navigator_ && navigator_->GetImgc()) navigator_->GetImgc()->Refresh();
}

// Not while the colour palette is open.
void CEditPanel::ScrollAndShow(int32_t position) {
  if (colorDlg_ || !picture_) return;
  DoScroll(position);
  Refresh();
  UpdateBtnsState();
  FocusCopyRight();
}

void CEditPanel::UpdateBtnsState() {
  const CPanoramaData* document = GetDocument();
  const int32_t active = document ? document->GetLastOpTextLayer() : -1;
  EnableElement(removeText_, active >= 0 && active != GetCopyrightLayer());
  EnableElement(newText_, !document || document->GetTextCount() < kMaxTexts);
  zoomBar_.UpdateButtons(true);
  if (navigator_) {
    // Read before Show changes it, so the navigator's overlays are redrawn only when it has just
    // appeared.
    const bool wasShown = navigator_->GetOuterPanel() && navigator_->GetOuterPanel()->IsVisible();
    navigator_->Show(CanZoomOut() ? 1 : 0, 1);
    if (!wasShown && CanZoomOut()) navigatorOverlays_->InvaliBorderText();
  }
  if (g_pMainFrame) g_pMainFrame->UpdateMenuItemState();
}

bool CEditPanel::NeedPopMessage() const {
  const CPanoramaData* document = GetDocument();
  return document && (document->IsBorderEnabled() || document->GetTextCount() > 0);
}

void CEditPanel::UpdateMainNeedSave() {
  if (!g_pMainFrame) return;
  // A border or a text is an edit; without them the result is as it was handed over.
  const bool framed = NeedPopMessage();
  // If the picture came with the mark at 0, adding a border makes it 1, and removing the border
  // when there are no texts brings back 0.
  g_pMainFrame->SetNeedSave(framed ? 1 : needSaveAtHandOver_);
  g_pMainFrame->SetEdited(framed ? 1 : editedAtHandOver_);
}

// A plain callback without an object: user is the panel pointer given to SetUp in Init.
int32_t CEditPanel::ImgCtrlProc(qim::ImageControl* control, int32_t message, int32_t, void* data, void* user) {
  auto* panel = static_cast<CEditPanel*>(user);
  if (!panel || !control) return 0;
  if (message == qim::kImgcMsgViewChanged) {
    // Zoom or scroll has changed, so the text and border overlays take over the control's new
    // view.
    if (panel->picture_) FollowPreview(*panel->textImgc_, *panel->borderImgc_, *control);
    return 0;
  }
  // Dragging makes sense only when the picture is larger than its fitting size, which is when
  // zooming out is possible.
  const bool hand = control->GetTool() == qim::kToolHand && panel->CanZoomOut();
  const step_picture::HandTool tool{[panel] { panel->UpdateNavigator(); },
                                    [&] {
                                      Mac_SendMouseEventToWindow(MainWindow());
                                      if (hand && step_picture::MouseIn(rectImagCtl, *control, data))
                                        panel->UpdateNavigator();
                                    }};
  tool.Answer(*control, message, hand);
  return 0;
}

// --- messages and commands ---

int32_t CEditPanel::ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  // The return value is 0 in each branch; handled alone tells whether the message was used up
  // here.
  handled = 0;
  qim::Application& app = qim::Application::Get();
  const bool captured = qim::GetCapture() != nullptr;
  // The low 16 bits are x and are signed, so 0xFFFF is -1; the bits above them are y.
  const _QIMPOINT point{int16_t(lparam & 0xFFFF), int32_t(lparam >> 16)};
  auto overNavigator = [this](_QIMPOINT p) {
    qim::Panel* outer = navigator_ ? navigator_->GetOuterPanel() : nullptr;
    return outer && outer->IsShownInTree() && outer->GetWindowRect().Contains({p.x, p.y});
  };
  qim::ImageControl* overlay = textImgc_ ? textImgc_->GetImgc() : nullptr;
  // Into the overlay picture's pixels: the control centres a picture smaller than itself.
  auto relative = [overlay](_QIMPOINT p) {
    const qim::Point at = overlay->GetPos();
    qim::Point local{p.x - at.x, p.y - at.y};
    overlay->ViewToPict(local);
    return _QIMPOINT{local.x, local.y};
  };
  auto insideOverlay = [overlay](_QIMPOINT p) { return overlay && overlay->GetWindowRect().Contains({p.x, p.y}); };
  switch (message) {
    case qim::kMsgBoundsChanged:
      // The order matters: the new fitting ratio, then the zoom at the unchanged slider position,
      // then the overlays, which depend on the resulting view.
      ReCalcZoomLevel();
      DoScroll(GetSliderPos());
      Refresh();
      textImgc_->OnImgcSizeChanged();
      borderImgc_->OnImgcSizeChanged();
      UpdateBtnsState();
      FocusCopyRight();
      return 0;
    case qim::kMsgKeyDown:
    case qim::kMsgKeyRepeat: {
      if (captured) return 0;
      // The = key with Command zooms in. It stands before the test for repeats, so holding it down
      // keeps zooming.
      if (word == 0x3D && (lparam & qim::kModifierCommand)) {
        if (!colorDlg_) {
          ButnZoominProc(zoomBar_.ZoomIn(), qim::kEventClick, nullptr);
          handled = 1;
        }
        return 0;
      }
      // From here on repeats do nothing, so a held Delete removes one text and not several.
      if (message == qim::kMsgKeyRepeat) {
        if (word == 0x1B && IsCopyrightActive()) handled = 1;
        return 0;
      }
      if (word == 0x1B) {
        if (colorDlg_) {
          CloseColorPopup();
          handled = 1;
          FocusCopyRight();
        }
        if (IsCopyrightActive()) handled = 1;
      } else if (word == 0x0D) {
        // With the palette open, Return belongs to it; otherwise it works like the full-screen
        // button.
        if (colorDlg_) {
          colorDlg_->OnReturn();
        } else if (fullScreen_ && fullScreen_->IsEnabled()) {
          // What was just typed in the copyright box is on the picture before it is shown.
          if (copyrightBox_ && qim::Timers().IsRunning(*copyrightBox_))
            EditCopyRightProc(copyrightBox_, qim::kEventTimer, nullptr);
          HideTips(GetPanel());
          ButnPreviewProc(fullScreen_, qim::kEventClick, nullptr);
        }
        handled = 1;
      } else if ((word == 8 || word == 0x7F) && !colorDlg_ && !IsCopyrightActive()) {
        ButnRemoveTextProc(removeText_, qim::kEventClick, nullptr);
        handled = 1;
      } else if (const char typed = char(word); typed >= 0x20 && typed < 0x7F && !colorDlg_ &&
                                                !(lparam & (qim::kModifierCommand | qim::kModifierControl)) &&
                                                TitleTakesTyping()) {
        // Typing on a selected title edits it: the text dialog opens with what was typed.
        OpenTextDialog(0, std::u16string(1, char16_t(typed)));
        handled = 1;
      }
      return 0;
    }
    case qim::kMsgWheel: {
      if (colorDlg_ || g_isShowTextDlg || captured || lparam == 0) return 0;
      const qim::Window* front = app.ModalWindow() ? app.ModalWindow() : app.GetActiveWindow();
      if (front && front->GetClass() < 5) return 0;
      handled = 1;
      const int16_t delta = int16_t(word);
      if (delta <= 0 && CanZoomOut())
        zoomBar_.StepZoom(-CZoomBar::kStep);
      else if (delta > 0 && CanZoomIn())
        zoomBar_.StepZoom(CZoomBar::kStep);
      Mac_SendMouseEventToWindow(MainWindow());
      return 0;
    }
    case qim::kMsgMouseDown: {
      // The navigator is tested as well as the overlay, so a click on it does not select a text
      // lying underneath.
      if (!textImgc_ || colorDlg_ || overNavigator(point) || !insideOverlay(point)) return 0;
      _QIMPOINT at = relative(point);
      const CPanoramaData* document = GetDocument();
      // Here word is the number of clicks: a double click on a text opens it in the dialog, a
      // single one goes to the overlay to select or drag.
      if (word > 1) {
        if (textImgc_->HitTest(at) && document && document->GetLastOpTextLayer() >= 0) {
          OpenTextDialog(0);
          handled = 1;
        }
      } else {
        // The address of a local travels as a long, so it is good only during this call, and long
        // must be as wide as a pointer, as on 64-bit macOS.
        if (textImgc_->OnLButtonDown(0, reinterpret_cast<long>(&at))) handled = 1;
        UpdateBtnsState();
      }
      FocusCopyRight();
      return 0;
    }
    case qim::kMsgMouseUp: {
      // While dragging, the release counts outside the overlay too; otherwise the drag would not
      // end.
      if (!textImgc_ || (!textImgc_->IsCaptured() && !insideOverlay(point))) return 0;
      _QIMPOINT at = relative(point);
      if (textImgc_->OnLButtonUp(0, reinterpret_cast<long>(&at))) handled = 1;
      FocusCopyRight();
      return 0;
    }
    case qim::kMsgMouseMoved:
    case qim::kMsgMouseDragged: {
      const qim::Window* main = MainWindow();
      if (!textImgc_ || !overlay || (main && !main->IsActive()) || (main && main->IsPopupOpen())) return 0;
      // A drag of the overlay's own is followed everywhere. Without one, the mouse must be free,
      // over the overlay and not over the navigator.
      if (!textImgc_->IsCaptured() && (captured || overNavigator(point) || !insideOverlay(point))) return 0;
      _QIMPOINT at = relative(point);
      if (textImgc_->OnMouseMove(0, reinterpret_cast<long>(&at))) handled = 1;
      return 0;
    }
    default:
      return 0;
  }
}

int32_t CEditPanel::DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) {
  const bool captured = qim::GetCapture() != nullptr;
  switch (command) {
    case CMD_QUERYSTATE:
      if (AnswerMenuState(word, lparam,
                          {CMD_EXPORTFRAMES, CMD_OPENVIDEO, CMD_STARTOVER, CMD_OPENPANORAMA, CMD_SAVEAS2,
                           CMD_PROPERTIES, CMD_UNLISTED},
                          CanZoomIn(), CanZoomOut()) &&
          !CanPrint()) {
        // Page Setup and Print do what the Print button does, when it can.
        *reinterpret_cast<uint32_t*>(lparam) &= ~((1u << CMD_PAGESETUP) | (1u << CMD_PRINT));
      }
      return 0;
    case CMD_SAVE:
      handled = 1;
      return SavePanorama();
    case CMD_ASKCLOSE:
      handled = 0;
      return 1;
    default:
      break;
  }
  // The commands below are obeyed only when they come from the menu.
  if (word != CMD_SOURCE_MENU) return 0;
  switch (command) {
    case CMD_SAVEAS:
      // While the mouse is captured nothing is saved, but the command still counts as handled.
      // Full screen and print below work the same way.
      if (!captured) ButnSaveasProc(save_, qim::kEventClick, nullptr);
      handled = 1;
      break;
    case CMD_ZOOMIN:
    case CMD_ZOOMOUT:
      zoomBar_.OnMenuCommand(command);
      handled = 1;
      break;
    case CMD_FULLSCREEN:
      if (!captured) ButnPreviewProc(fullScreen_, qim::kEventClick, nullptr);
      handled = 1;
      break;
    case CMD_PAGESETUP:
    case CMD_PRINT:
      if (!captured && CanPrint()) ButnPrintProc(nullptr, qim::kEventClick, nullptr);
      handled = 1;
      break;
    default:
      break;
  }
  return 0;
}

// --- texts ---

bool CEditPanel::TitleTakesTyping() const {
  const CPanoramaData* document = GetDocument();
  const int32_t active = document ? document->GetLastOpTextLayer() : -1;
  // Keys typed into a field of the step stay there.
  return active >= 0 && active != GetCopyrightLayer() && !qim::As<qim::EditBox>(qim::GetFocus());
}

// A newText of 1 makes a title in a colour suited to the border preset; 0 edits the selected one.
// The typed text is only a view, so the caller's string must live until this returns, as the
// temporary in ProcessMessage does.
void CEditPanel::OpenTextDialog(int32_t newText, std::u16string_view typed) {
  if (!picture_) return;
  CTextDlg dialog;
  dialog.SetNewTextFlag(newText);
  dialog.SetTypedText(typed);
  dialog.SetPictSize(picture_->Width(), picture_->Height());
  if (newText)
    dialog.SetDefaultColor(GetFontColorByBorderID(m_nSelectIndex));
  else
    dialog.SetCopyrightBox(copyrightBox_);
  const int32_t answer = dialog.ShowDialog(MainWindow());
  UpdateBtnsState();
  FocusCopyRight();
  // Only an answer of 0 counts as a change to the texts; other answers leave the save marks alone.
  if (answer == 0) UpdateMainNeedSave();
}

int32_t CEditPanel::ButnNewTextProc(qim::Element*, int32_t code, void*) {
  if (IsClick(code)) OpenTextDialog(1);
  return 0;
}

int32_t CEditPanel::ButnRemoveTextProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code)) return 0;
  CPanoramaData* document = GetDocument();
  const int32_t active = document ? document->GetLastOpTextLayer() : -1;
  // Tested here as well as for the button, because the Backspace key calls this without asking
  // whether the button is enabled.
  if (active < 0 || active == GetCopyrightLayer()) return 0;
  document->DelText(active);
  UpdateBtnsState();
  UpdateMainNeedSave();
  FocusCopyRight();
  return 0;
}

// --- outputs ---

void CEditPanel::MergeFrame() {
  // Each call needs an UnmergeFrame after it, before the user can edit again: DoAddBorder refuses
  // a picture that does not have exactly one layer.
  MergeFrameInto(picture_.get());
}

void CEditPanel::UnmergeFrame() {
  UnmergeFrameFrom(picture_.get());
}

int32_t CEditPanel::SavePanorama() {
  return SaveFramedPicture(picture_.get());
}

int32_t CEditPanel::ButnSaveasProc(qim::Element* element, int32_t code, void*) {
  // This is the timer set in ActiveSelf, not a click. It is stopped at its first event, and the
  // view is then fitted to the final layout at the slider's current position.
  if (code == qim::kEventTimer) {
    if (element) element->KillTimer();
    if (!picture_) return 0;
    ReCalcZoomLevel();
    DoScroll(GetSliderPos());
    Refresh();
    UpdateBtnsState();
    FocusCopyRight();
    textImgc_->OnImgcSizeChanged();
    borderImgc_->OnImgcSizeChanged();
    return 0;
  }
  if (!IsClick(code)) return 0;
  SavePanorama();
  FocusCopyRight();
  return 0;
}

int32_t CEditPanel::ButnPreviewProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code) || !picture_ || picture_->LayerCount() == 0) return 0;
  MergeFrame();
  // The picture must stay merged until the viewer returns, as it is given the panel's own picture
  // and not a copy.
  RunFullScreenViewer(picture_.get());
  UnmergeFrame();
  if (imgc_) imgc_->Refresh();
  FocusCopyRight();
  return 0;
}

// The Print button decides: if it is missing, hidden or disabled, the menu's Page Setup and Print
// are off too.
bool CEditPanel::CanPrint() const {
  const qim::Element* button = GetPanel() ? GetPanel()->Find("butn_print", true) : nullptr;
  return picture_ && button && button->IsShownInTree() && button->IsEnabledInTree();
}

int32_t CEditPanel::ButnPrintProc(qim::Element* element, int32_t code, void*) {
  if (!IsClick(code) || !g_pMainFrame || !picture_) return 0;
  if (element) element->KillTimer();
  BusyCursor(true);
  // The print step takes the picture as the result view hands it over.
  if (g_pMainFrame->SetupPrinter(picture_->Width() < picture_->Height() ? 1 : 0)) {
    if (auto* print = g_pMainFrame->StepAs<IResultPictureTaker>(OP_PRINT)) {
      g_pMainFrame->ActivateOptionPanel(OP_PRINT);
      // An extra reference for the print step to keep, so the one in picture_ stays with this
      // panel.
      picture_->Retain();
      print->SetPict(picture_.get());
    }
  }
  BusyCursor(false);
  return 0;
}

int32_t CEditPanel::ButnResetallProc(qim::Element*, int32_t, void*) {
  return 0;
}

int32_t CEditPanel::ButnOrderProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code)) return 0;
  BusyCursor(true);
  OrderFramedCopy(picture_.get(), kOrderFromEdit);
  BusyCursor(false);
  FocusCopyRight();
  return 0;
}

int32_t CEditPanel::ButnWendroProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code) || !picture_) return 0;
  // The picture is merged inside the callback, so it stays unmerged unless a path is given to save
  // to. SaveImgFile returns 0 for success, which becomes true, and the frame comes out again
  // whether or not saving worked.
  SavePartnerCopy([this](const std::string& path, qim::SaveProgressProc progress) {
    MergeFrame();
    const bool saved = SaveImgFile(picture_.get(), path.c_str(), kJpegFormat, nullptr, 0, 100, progress) == 0;
    UnmergeFrame();
    return saved;
  });
  return 0;
}

// --- registration ---

void RegisterEditStep() {
  qim::RegisterFillPanelKind();
  // One class serves both the horizontal and the vertical edit step.
  RegisterStep<CEditPanel>(OP_EDIT, OP_EDIT_V);
}
