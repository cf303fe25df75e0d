/*
 * Runs the step that shows a finished panorama, where it can be zoomed, cropped, saved, printed,
 * ordered or passed to another step. The stitched result is written to a temporary BMP file,
 * opened by SetStitchPict and put on screen by ShowPicture; Restore and manual fine-tuning go back
 * to that file. Menu commands and keys mostly end in the button handlers, and UpdateBtnsState
 * derives what is enabled from the picture and the straighten and brighten modes. Code that needs
 * the picture with its crop takes it from GetResultPict and then hands it to the next step or
 * returns it through FreeResultPict, because a crop shares layers with the shown picture.
 */
#include "app/stitchui/view/view_panorama_panel.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "app/shell/saveflow/main_save_flow.h"
#include "app/shared/rect32.h"
#include "app/shell/framework/layout_utils.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/platform_tools.h"
#include "app/shell/framework/progress_dialog.h"
#include "app/shell/framework/qim_app.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/layers/element_helpers.h"
#include "app/shell/pictures/picture_ops.h"
#include "app/shell/settings/setting.h"
#include "app/shell/workflow/arrangement_step.h"
#include "app/shell/workflow/full_screen_viewer.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/manual_seam_step.h"
#include "app/shell/workflow/plugin_bindings.h"
#include "app/shell/workflow/result_picture_taker.h"
#include "app/shell/workflow/slider_zoom.h"
#include "app/shell/workflow/step_picture.h"
#include "app/stitchui/view/partner_copy.h"
#include "app/stitchui/view/result_view_entry.h"
#include "platform/mac/folders.h"
#include "qim/global_values.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"
#include "view_panel_support.h"

using result_view::BusyCursor;
using result_view::EnableElement;
using result_view::IsClick;
using result_view::MainWindow;
using result_view::SetStatus;
using result_view::Trampoline;

// The zoom at which the picture fits the control. ReCalcZoomLevel sets it and DoScroll passes it
// to the zoom bar as the base for a slider position. Being static, it is shared by every instance
// of the panel.
qim::ZoomDiv CViewPanoramaPanel::s_mgZoom{1000, 1000};
// Preview area of the image control, stored together with the fit zoom and used by ImgCtrlProc to
// tell whether the mouse is over the picture.
SRect32 CViewPanoramaPanel::rectImagCtl{};

namespace {

constexpr char kResultFileName[] = "Result.BMP";
// Holds the view's working picture while the manual step is open; ShowPicture deletes the file
// once a picture is on screen again.
constexpr char kTempFileName[] = "~17#!@QUqgl.KJN";
constexpr int32_t kBmpFormat = 2, kJpegFormat = 1;
constexpr int32_t kOrderFromResultView = 1;
// Passed to the Start Over button's timer in ActiveSelf; ButnStartOverProc answers it with a
// refit.
constexpr int32_t kStartOverTimer = 40;

enum StringId : int32_t {
  kPanelMsgUnreadable = 4,
  kPanelStrReady = 17,
  kMsgPhotoMissing = 32,
  kStrLoading = 36,
  kMsgSaveQuestion = 168,
  kMsgCannotWriteResult = 182,
  kStrRestored = 314,
};

}  // namespace

CViewPanoramaPanel::CViewPanoramaPanel(qim::Panel* parent, const char* layout) : COptionPanel(parent, layout) {
  InitCallBack(GetPanel());
  Init();
}

// Both modes are ended with 0, so a pending turn or adjustment is not applied. The image control's
// handler is cleared because it was given this panel as user data and must not call into a
// destroyed object.
CViewPanoramaPanel::~CViewPanoramaPanel() {
  EndStraighten(0);
  EndBrighten(0);
  FreePicts(1);
  EndCrop();
  navigator_.reset();
  if (imgc_) imgc_->SetHandler(nullptr, nullptr);
}

// The names must match the elements in the layout, and Init looks up several of the same ones.
// "chck" is the straighten box and "chck1" the brighten box.
void CViewPanoramaPanel::RegisterCallBacks() {
  AddCallBack("chck_CropMarquee", &Trampoline<&CViewPanoramaPanel::ChckCropProc>);
  CZoomBar::AddCallBacks(*this);
  AddCallBack("butn_fullscreen", &Trampoline<&CViewPanoramaPanel::ButnFullScrProc>);
  AddCallBack("chck", &Trampoline<&CViewPanoramaPanel::ChckStraightProc>);
  AddCallBack("chck1", &Trampoline<&CViewPanoramaPanel::ChckBrightenProc>);
  AddCallBack("butn_startover", &Trampoline<&CViewPanoramaPanel::ButnStartOverProc>);
  AddCallBack("butn_back", &Trampoline<&CViewPanoramaPanel::ButnBackProc>);
  AddCallBack("butn_frame", &Trampoline<&CViewPanoramaPanel::ButnEditProc>);
  AddCallBack("butn_finetune", &Trampoline<&CViewPanoramaPanel::ButnManualProc>);
  AddCallBack("butn_save", &Trampoline<&CViewPanoramaPanel::ButnSaveProc>);
  AddCallBack("butn_print", &Trampoline<&CViewPanoramaPanel::ButnPrintProc>);
  AddCallBack("butn_restore", &Trampoline<&CViewPanoramaPanel::ButnRestoreProc>);
  AddCallBack("butn_Wendro", &Trampoline<&CViewPanoramaPanel::ButnWendroProc>);
  AddCallBack("butn_orderprint", &Trampoline<&CViewPanoramaPanel::ButnOrderProc>);
}

// Looks up the elements once and keeps plain pointers to them. An element the layout lacks leaves
// a null pointer, so code that uses one directly checks it first.
void CViewPanoramaPanel::Init() {
  qim::Panel* root = GetPanel();
  if (!root) return;
  imgc_ = root->FindAs<qim::ImageControl>("imgc_imagcontrol");
  if (imgc_) {
    step_picture::SetUp(*imgc_,
                        {qim::kToolHand, qim::kToolZoom, qim::kToolRotate, qim::kToolBrightness, qim::kToolLevels},
                        &CViewPanoramaPanel::ImgCtrlProc, this);
  }
  // Slider moves and zoom steps both end in ScrollAndShow, which ignores them without a picture or
  // during a mode.
  zoomBar_.Init(
      root, [this](int32_t position) { ScrollAndShow(position); }, [this](int32_t step) { StepZoom(step); });
  order_ = root->Find("butn_orderprint", true);
  if (order_) order_->Show(true);
  partner_ = root->Find("butn_Wendro", true);
  startOver_ = root->Find("butn_startover", true);
  back_ = root->Find("butn_back", true);
  restore_ = root->Find("butn_restore", true);
  fullScreen_ = root->Find("butn_fullscreen", true);
  save_ = root->Find("butn_save", true);
  print_ = root->Find("butn_print", true);
  edit_ = root->Find("butn_frame", true);
  manual_ = root->Find("butn_finetune", true);
  cropCheck_ = root->FindAs<qim::CheckBox>("chck_CropMarquee");
  straightenCheck_ = root->FindAs<qim::CheckBox>("chck");
  brightenCheck_ = root->FindAs<qim::CheckBox>("chck1");
  // Without support for manual frames, neither the frame editor nor fine-tuning is offered.
  const bool manualFrames = g_setting.SupportManualFrame();
  if (edit_) edit_->Show(manualFrames);
  if (manual_) manual_->Show(manualFrames);
  root->Redraw();
  navigator_ = std::make_unique<CNavigatorPanel>(root->FindAs<qim::Panel>("cata_browser"));
  navigator_->Steer(imgc_);
  navigator_->SetNotfiy(&CViewPanoramaPanel::OnUpdateFromNavigator, this);
  UpdateBtnsState();
  // The straighten popup is loaded here just to learn its size; the reference is dropped at the
  // end of the block.
  if (CQUVQimApp::s_QimApp) {
    if (qim::Ref<qim::Panel> popup = LoadAui("straighten.aui", CQUVQimApp::s_QimApp->GetFileManager()))
      popupSize_ = {popup->GetSize().width, popup->GetSize().height};
  }
}

void CViewPanoramaPanel::ActiveSelf() {
  COptionPanel::ActiveSelf();
  // An automatically stitched panorama hides the Back button.
  if (back_) back_->Show(!(g_pMainFrame && g_pMainFrame->m_bAutoStitch));
  // Init already set this by the manual frame setting alone; a result made from a video hides the
  // button as well.
  if (manual_) manual_->Show(!(g_pMainFrame && g_pMainFrame->m_bVideoResult) && g_setting.SupportManualFrame());
  SetStatus(kPanelStrReady);
  // The layout has its final size once the step is shown: the zoom is worked out again then.
  if (startOver_) startOver_->SetTimer(kStartOverTimer);
}

void CViewPanoramaPanel::DeactiveSelf() {
  COptionPanel::DeactiveSelf();
}

// --- commands and messages ---

int32_t CViewPanoramaPanel::DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) {
  if (command == CMD_QUERYSTATE) {
    // Straightening and brightening hold the picture: no zoom, no leaving it.
    const bool mode = straightenMode_ || brightenMode_;
    if (!AnswerMenuState(word, lparam, {CMD_EXPORTFRAMES, CMD_OPENVIDEO, CMD_SAVEAS2, CMD_PROPERTIES},
                         CanZoomIn() && !mode, CanZoomOut() && !mode))
      return 0;
    // lparam carries the address of a bit mask in which bit n stands for command n, so a command
    // is switched off by clearing 1 << command.
    auto& enabled = *reinterpret_cast<uint32_t*>(lparam);
    if (mode) {
      for (int32_t off : {CMD_STARTOVER, CMD_OPENPANORAMA, CMD_SAVEAS, CMD_FULLSCREEN}) enabled &= ~(1u << off);
    }
    // Page Setup and Print do what the Print button does, when it can.
    if (!print_ || !print_->IsEnabled()) enabled &= ~((1u << CMD_PAGESETUP) | (1u << CMD_PRINT));
    return 0;
  }
  if (command == CMD_ASKCLOSE) {
    // A pending turn is kept before the program asks about unsaved changes.
    EndStraighten(1);
    return 0;
  }
  // Answered before the menu check below, so it works from any source. The caller gets
  // SavePanorama's result, where 0 means the panorama was not saved.
  if (command == CMD_SAVE) {
    handled = 1;
    return SavePanorama();
  }
  if (word != CMD_SOURCE_MENU) return 0;
  // While the mouse is captured, for example in a drag, commands that would open a dialog or leave
  // the view do nothing.
  const bool captured = qim::GetCapture() != nullptr;
  switch (command) {
    case CMD_ZOOMIN:
    case CMD_ZOOMOUT:
      // The zoom bar answers these itself and comes back through the callbacks given to it in
      // Init.
      zoomBar_.OnMenuCommand(command);
      handled = 1;
      break;
    case CMD_FULLSCREEN:
      if (!captured) ButnFullScrProc(fullScreen_, qim::kEventClick, nullptr);
      handled = 1;
      break;
    case CMD_SAVEAS:
      if (!captured) ButnSaveProc(save_, qim::kEventClick, nullptr);
      handled = 1;
      break;
    case CMD_STARTOVER:
      if (!captured) ButnStartOverProc(startOver_, qim::kEventClick, nullptr);
      break;
    case CMD_OPENPANORAMA:
      handled = 1;
      OpenPanorama();
      break;
    case CMD_PAGESETUP:
    case CMD_PRINT:
      if (!captured && print_ && print_->IsEnabled()) ButnPrintProc(print_, qim::kEventClick, nullptr);
      handled = 1;
      break;
    default:
      break;
  }
  return 0;
}

int32_t CViewPanoramaPanel::ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  handled = 0;
  qim::Application& app = qim::Application::Get();
  switch (message) {
    case qim::kMsgKeyDown:
    case qim::kMsgKeyRepeat: {
      // A key must not end a mode or open the full screen view in the middle of a mouse drag.
      if (qim::GetCapture()) return 0;
      if (message == qim::kMsgKeyDown && word == 0x1b) {
        // Escape drops the mode without applying it. With straightening off, the call goes to
        // EndBrighten whether or not brightening is on.
        if (straightenMode_)
          EndStraighten(0);
        else
          EndBrighten(0);
      } else if (word == 0x3d && (lparam & qim::kModifierCommand)) {
        ButnZoominProc(zoomBar_.ZoomIn(), qim::kEventClick, nullptr);
        handled = 1;
      } else if (message == qim::kMsgKeyDown && word == 0x0d) {
        // UpdateBtnsState disables the full screen button during a mode and also when there is no
        // picture. In the second case neither branch below matches, and Return does nothing but
        // still counts as handled.
        if (fullScreen_ && !fullScreen_->IsEnabled()) {
          // A mode is on: Return applies it.
          if (straightenMode_)
            EndStraighten(1);
          else if (brightenMode_)
            EndBrighten(1);
        } else {
          // Tips are taken down before the full screen view opens over the panel.
          HideTips(GetPanel());
          ButnFullScrProc(fullScreen_, qim::kEventClick, nullptr);
        }
        handled = 1;
      }
      return 0;
    }
    case qim::kMsgWheel: {
      // A mode holds the picture at the fitted size, so the wheel may not zoom then.
      if (straightenMode_ || brightenMode_ || qim::GetCapture() || lparam == 0) return 0;
      // Alert and modal windows in front keep the wheel from the view.
      const qim::Window* front = app.ModalWindow() ? app.ModalWindow() : app.GetActiveWindow();
      if (front && front->GetClass() < 5) return 0;
      handled = 1;
      // The wheel delta is the signed low 16 bits of word: 0xFFFF becomes -1 and zooms out.
      const int16_t delta = int16_t(word);
      if (delta > 0 && CanZoomIn())
        StepZoom(CZoomBar::kStep);
      else if (delta <= 0 && CanZoomOut())
        StepZoom(-CZoomBar::kStep);
      else
        return 0;
      Refresh();
      UpdateBtnsState();
      Mac_SendMouseEventToWindow(MainWindow());
      return 0;
    }
    case qim::kMsgBoundsChanged:
      // The fit zoom depends on the control's size, so it is worked out again before the buttons
      // are updated.
      if (picture_) Refit();
      UpdateBtnsState();
      return 0;
    default:
      return 0;
  }
}

// --- element handlers ---

int32_t CViewPanoramaPanel::ChckCropProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code)) return 0;
  if (cropMode_)
    EndCrop();
  else
    BeginCrop(0);
  return 0;
}

// A step near either end of the slider stops at that end.
void CViewPanoramaPanel::StepZoom(int32_t step) {
  // With the slider at 3, a step of -10 gives -7, which is clamped to 0. If the slider is already
  // at that end, the position does not change and nothing is redrawn.
  const int32_t position = std::clamp(GetSliderPos() + step, 0, kZoomSliderMax);
  if (position != GetSliderPos()) ScrollAndShow(position);
}

void CViewPanoramaPanel::ScrollAndShow(int32_t position) {
  // This guard covers slider and step input alike. DoScroll has no such check, so a direct caller
  // must know that the zoom may change.
  if (!picture_ || straightenMode_ || brightenMode_) return;
  DoScroll(position);
  Refresh();
  UpdateBtnsState();
}

int32_t CViewPanoramaPanel::ButnFullScrProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code) || !picture_ || picture_->LayerCount() == 0) return 0;
  qim::Picture* picture = GetResultPict();
  if (!picture) {
    QMessageBox(kPanelMsgUnreadable, kMbIconError);
    return 0;
  }
  RunFullScreenViewer(picture);
  // Returned after the viewer is done: with a crop on, the viewed picture holds layers that the
  // view needs for its own drawing.
  FreeResultPict(picture);
  Refresh();
  return 0;
}

int32_t CViewPanoramaPanel::ButnEditProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code) || !g_pMainFrame) return 0;
  qim::Picture* picture = GetResultPict();
  if (!picture) {
    QMessageBox(kPanelMsgUnreadable, kMbIconError);
    return 0;
  }
  const int32_t type = g_pMainFrame->GetPanoramaType();
  // A tile panorama follows the portrait flag: PANO_TILE with m_bPortrait set opens OP_EDIT_V, and
  // without it OP_EDIT.
  const bool vertical = type == PANO_VERTICAL || (type == PANO_TILE && g_pMainFrame->m_bPortrait);
  const int32_t step = vertical ? OP_EDIT_V : OP_EDIT;
  g_pMainFrame->ActivateOptionPanel(step);
  // The picture goes to the step through SetPict; it is given back here if the step does not offer
  // that interface.
  if (auto* taker = g_pMainFrame->StepAs<IResultPictureTaker>(step))
    taker->SetPict(picture);
  else
    FreeResultPict(picture);
  return 0;
}

int32_t CViewPanoramaPanel::ButnManualProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code) || !g_pMainFrame) return 0;
  if (!g_pMainFrame->VecImage_check()) {
    QMessageBox(kMsgPhotoMissing, kMbIconError);
    return 0;
  }
  long error = 0;
  // Fine-tuning starts from the stitched result on disk, not from the shown picture. It is opened
  // before the view is emptied, so a failure leaves the picture on screen.
  qim::Ref<qim::Picture> result(resultPath_.empty() ? nullptr : OpenImgFile(resultPath_.c_str(), &error));
  if (!result) {
    QMessageBox(kPanelMsgUnreadable, kMbIconError);
    CloseFile(resultFd_, true, resultPath_);
    return 0;
  }
  DoScroll(0);
  UpdateBtnsState();
  // The marquee is read while the picture is still in the control, so the user's crop is kept in
  // cropRect_.
  if (cropMode_) crop_.GetCropRect(cropRect_);
  // The view's own picture (perhaps straightened or adjusted) waits for a Cancel.
  if (picture_) WriteToTmpFile(picture_.get());
  // The control and the navigator hold plain pointers from picture_.get(), so both are cleared as
  // the reference is dropped.
  if (imgc_) imgc_->SetPicture(nullptr);
  picture_ = {};
  if (navigator_) navigator_->SetPict(nullptr);
  const int32_t type = g_pMainFrame->GetPanoramaType();
  bool vertical = type == PANO_VERTICAL;
  if (type != PANO_VERTICAL && type != PANO_HORIZONTAL && type != PANO_360) {
    // For other panorama types the shape decides: a result of 800 by 1200 sets the portrait flag
    // and opens the vertical step.
    g_pMainFrame->m_bPortrait = result->Width() < result->Height() ? 1 : 0;
    vertical = g_pMainFrame->m_bPortrait != 0;
  }
  const int32_t step = vertical ? OP_MANUAL_V : OP_MANUAL;
  g_pMainFrame->ActivateOptionPanel(step);
  if (auto* manual = g_pMainFrame->StepAs<IManualSeamStep>(step))
    manual->EnterFromView(result.get(), g_pMainFrame->ISNeedSave());
  // Set after EnterFromView has been given the old value; the other order would always pass on
  // "needs saving".
  g_pMainFrame->SetNeedSave(1);
  return 0;
}

int32_t CViewPanoramaPanel::ButnSaveProc(qim::Element*, int32_t code, void*) {
  if (IsClick(code)) SavePanorama();
  return 0;
}

int32_t CViewPanoramaPanel::ButnPrintProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code) || !g_pMainFrame || !picture_) return 0;
  BusyCursor(true);
  int32_t width = picture_->Width(), height = picture_->Height();
  // The page orientation follows what will be printed. In a panorama of 4000 by 1000, a crop of
  // 600 by 900 asks for portrait. An empty crop counts as the whole picture.
  if (cropMode_) {
    SRect32 crop{};
    crop_.GetCropRect(crop);
    if (!Zov_IsRectEmpty(&crop)) width = crop.right - crop.left, height = crop.bottom - crop.top;
  }
  if (g_pMainFrame->SetupPrinter(width < height ? 1 : 0)) {
    if (qim::Picture* picture = GetResultPict()) {
      g_pMainFrame->ActivateOptionPanel(OP_PRINT);
      if (auto* taker = g_pMainFrame->StepAs<IResultPictureTaker>(OP_PRINT))
        taker->SetPict(picture);
      else
        FreeResultPict(picture);
    } else {
      QMessageBox(kPanelMsgUnreadable, kMbIconError);
    }
  }
  BusyCursor(false);
  return 0;
}

// True means the caller may go on: nothing was edited, the user answered No, or the user answered
// Yes and the save succeeded. Cancel, or a save that was cancelled or failed, gives false.
bool CViewPanoramaPanel::AskSave() {
  if (!g_pMainFrame || !g_pMainFrame->ISEdited()) return true;
  const int32_t answer = QMessageBox(kMsgSaveQuestion, kMbYesNoCancel | kMbIconQuestion);
  if (answer == kIdYes) return SavePanorama() != 0;
  return answer == kIdNo;
}

// EndCrop copies the marquee into cropRect_, so the two rectangles must be emptied after it, or
// the next result would start with the old crop.
void CViewPanoramaPanel::ClearForNewResult() {
  EndStraighten(1);
  EndCrop();
  Zov_SetRectEmpty(&cropRect_);
  Zov_SetRectEmpty(&autoCropRect_);
  zoomBar_.SetPos(0);
  FreePicts(1);
  needSave_ = 0;
  UpdateMainNeedSave();
}

int32_t CViewPanoramaPanel::ButnStartOverProc(qim::Element* element, int32_t code, void*) {
  // The timer started by ActiveSelf arrives here as an event of the same button. It is stopped at
  // once so that it refits a single time, and it must not reach the question about saving.
  if (code == qim::kEventTimer) {
    if (element) element->KillTimer();
    if (picture_) {
      Refit();
      UpdateBtnsState();
    }
    return 0;
  }
  if (!IsClick(code) || !AskSave()) return 0;
  ClearForNewResult();
  if (g_pMainFrame) {
    g_pMainFrame->ActivateOptionPanel(OP_GETPHOTO);
    g_pMainFrame->m_bVideoResult = 0;
  }
  return 0;
}

int32_t CViewPanoramaPanel::ButnBackProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code) || !g_pMainFrame || !AskSave()) return 0;
  // A video result has no arrangement step to go back to, so it returns to the video step.
  if (g_pMainFrame->m_bVideoResult) {
    ClearForNewResult();
    g_pMainFrame->ActivateOptionPanel(OP_VIDEO);
    // The video step shows itself again with the video it had open.
    g_pMainFrame->EnterVideoPanel();
    return 0;
  }
  const std::u16string loading = ResString(kStrLoading);
  g_pMainFrame->SetStatusText(loading.c_str(), 0);
  ShowProgress(loading.c_str(), MainWindow(), 1);
  const int32_t type = g_pMainFrame->GetPanoramaType();
  const int32_t step = type == PANO_VERTICAL ? OP_ADJUSTORDER_V
                       : type == PANO_TILE   ? OP_ADJUSTORDER_TILE
                                             : OP_ADJUSTORDER;
  auto* arrangement = g_pMainFrame->StepAs<IArrangementStep>(step);
  if (!arrangement) {
    HideProgress();
    return 0;
  }
  // The result is cleared after the arrangement step agrees to take over. If it refuses, the
  // panorama stays in the view.
  if (!arrangement->BackFromNextStep()) {
    HideProgress();
    SetStatus(kPanelStrReady);
    return 0;
  }
  ClearForNewResult();
  SetProgress(loading.c_str(), 100);
  HideProgress();
  g_pMainFrame->ActivateOptionPanel(step);
  return 0;
}

// Throws away crop, turns and adjustments by showing the stitched result file again. EndCrop must
// come before cropRect_ is set, since it writes the marquee there, and FreePicts gets 0 so that
// the file survives to be reopened.
int32_t CViewPanoramaPanel::ButnRestoreProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code)) return 0;
  BusyCursor(true);
  EndCrop();
  EndStraighten(1);
  FreePicts(0);
  cropRect_ = autoCropRect_;
  SetStitchPict(1);
  // After a restore, the result counts as unsaved when canBack_ is set, and as saved otherwise.
  needSave_ = canBack_;
  UpdateMainNeedSave();
  // Restore undoes more than the crop: the status bar says what went.
  SetStatus(kStrRestored);
  BusyCursor(false);
  return 0;
}

int32_t CViewPanoramaPanel::ButnWendroProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code) || !picture_) return 0;
  // The picture is taken when the copy is written and returned right after, whether or not the
  // write succeeded. Without a picture the callback reports failure.
  SavePartnerCopy([this](const std::string& path, qim::SaveProgressProc progress) {
    qim::Picture* picture = GetResultPict();
    if (!picture) return false;
    const qim::JpegParam jpeg{0, 100};
    const bool saved = SaveImgFile(picture, path.c_str(), kJpegFormat, &jpeg, 0, 100, progress) == 0;
    FreeResultPict(picture);
    return saved;
  });
  return 0;
}

int32_t CViewPanoramaPanel::ButnOrderProc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code)) return 0;
  BusyCursor(true);
  PluginBindings& orders = GetPluginBindings();
  // Says "not available" itself when it answers false.
  if (!orders.OrderingReady()) {
    BusyCursor(false);
    return 0;
  }
  qim::Picture* picture = GetResultPict();
  if (!picture) {
    BusyCursor(false);
    QMessageBox(kPanelMsgUnreadable, kMbIconError);
    return 0;
  }
  // The library keeps its own copy; the shared crop goes back into the view at once.
  qim::Picture* copy = picture->Copy();
  // Must come before the step changes, while the view still has the picture these layers belong
  // to.
  FreeResultPict(picture);
  if (copy) {
    if (g_pMainFrame) g_pMainFrame->ActivateOptionPanel(OP_ONLINE);
    orders.EnterProductSetting(copy, kOrderFromResultView);
    copy->Release();
    if (g_pMainFrame) g_pMainFrame->UpdateMenuOrderLine();
  }
  BusyCursor(false);
  return 0;
}

// --- result files ---

void CViewPanoramaPanel::CloseFile(int32_t& fd, bool remove, const std::string& path) {
  // Can be called twice, since fd becomes -1 after the first close. The path string is kept even
  // when the file is removed, so a path that is not empty does not prove that the file exists.
  if (fd >= 0) ::close(fd);
  fd = -1;
  if (remove && !path.empty()) ::unlink(path.c_str());
}

int32_t CViewPanoramaPanel::WriteFile(qim::Picture* picture, std::string& path, int32_t& fd, const char* name) {
  // A path is chosen again unless a file from an earlier write is still open; in that case the
  // same file is overwritten.
  if (fd < 0 || path.empty()) {
    const std::string folder = platform::mac::TemporaryItemsFolder();
    path = folder.empty() ? std::string() : folder + "/" + name;
  }
  CloseFile(fd, false, path);
  if (!path.empty() && picture && SaveImgFile(picture, path.c_str(), kBmpFormat, nullptr) == 0) {
    // The file is kept open for as long as it is in use. O_CLOEXEC keeps the descriptor from
    // passing to programs started by this one.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) return 1;
  }
  QMessageBox(kMsgCannotWriteResult, kMbIconError);
  return 0;
}

int32_t CViewPanoramaPanel::WriteToOrgFile(qim::Picture* picture) {
  return WriteFile(picture, resultPath_, resultFd_, kResultFileName);
}

int32_t CViewPanoramaPanel::WriteToTmpFile(qim::Picture* picture) {
  return WriteFile(picture, tempPath_, tempFd_, kTempFileName);
}

// Same outcome as the picture version, but the path is built anew each time. An empty folder gives
// an empty path, which leads to the message and 0.
int32_t CViewPanoramaPanel::WriteToOrgFile(DIBHandle dib) {
  const std::string folder = platform::mac::TemporaryItemsFolder();
  CloseFile(resultFd_, false, resultPath_);
  resultPath_ = folder.empty() ? std::string() : folder + "/" + kResultFileName;
  if (!resultPath_.empty() && SaveDIBToFile(resultPath_.c_str(), dib)) {
    resultFd_ = ::open(resultPath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (resultFd_ >= 0) return 1;
  }
  QMessageBox(kMsgCannotWriteResult, kMbIconError);
  return 0;
}

void CViewPanoramaPanel::SetCropRect(const SRect32& rect) {
  // cropRect_ follows the user's marquee from here on, while autoCropRect_ keeps the given
  // rectangle for Restore.
  cropRect_ = autoCropRect_ = rect;
}

// Shows the result file, or the temporary one when given 0. A file that cannot be opened is
// reported and deleted, and whatever was on screen stays there.
int32_t CViewPanoramaPanel::SetStitchPict(int32_t fromResultFile) {
  std::string& path = fromResultFile ? resultPath_ : tempPath_;
  int32_t& fd = fromResultFile ? resultFd_ : tempFd_;
  long error = 0;
  qim::Picture* opened = path.empty() ? nullptr : OpenImgFile(path.c_str(), &error);
  if (!opened) {
    QMessageBox(kPanelMsgUnreadable, kMbIconError);
    CloseFile(fd, true, path);
    return 0;
  }
  ShowPicture(qim::Ref<qim::Picture>(opened), fromResultFile);
  return 1;
}

void CViewPanoramaPanel::ShowPicture(qim::Ref<qim::Picture> picture, int32_t asResult) {
  // The old picture is taken out of the control and the navigator before its replacement comes in,
  // so neither points to a released picture.
  if (imgc_) imgc_->SetPicture(nullptr);
  picture_ = {};
  if (navigator_) navigator_->SetPict(nullptr);
  picture_ = std::move(picture);
  if (imgc_) {
    imgc_->SetPicture(picture_.get());
    imgc_->Fit(true);
  }
  if (navigator_) navigator_->SetPict(picture_.get());
  // Must run before DoScroll, which scales from the fit zoom of the new picture.
  ReCalcZoomLevel();
  straightenPreview_ = {};
  // A new result starts at the fitted size, with no turns and the crop marquee on. Otherwise the
  // slider position is kept, and the marquee is laid out again if it was on.
  if (asResult) {
    restoreFlag_ = 0;
    appliedTurns_.clear();
    DoScroll(0);
    BeginCrop(1);
  } else {
    DoScroll(GetSliderPos());
    if (cropMode_) BeginCrop(1);
  }
  Refresh();
  CloseFile(tempFd_, true, tempPath_);
  UpdateBtnsState();
}

// The result file stays when deleteResultFile is 0, which Restore relies on. The temporary file is
// deleted either way.
void CViewPanoramaPanel::FreePicts(int32_t deleteResultFile) {
  if (imgc_) {
    imgc_->SetPicture(nullptr);
    imgc_->Refresh();
  }
  if (navigator_) navigator_->SetPict(nullptr);
  picture_ = {};
  straightenPreview_ = {};
  if (deleteResultFile) CloseFile(resultFd_, true, resultPath_);
  CloseFile(tempFd_, true, tempPath_);
  refLine_ = {};
}

void CViewPanoramaPanel::SetCanBack(int32_t canBack) {
  canBack_ = canBack;
  EnableElement(back_, canBack_ != 0);
  EnableElement(manual_, canBack_ != 0);
}

void CViewPanoramaPanel::UpdateMainNeedSave() {
  if (g_pMainFrame) g_pMainFrame->SetNeedSave(needSave_);
}

// Records a change both in this view and in the main frame, whose edited flag decides whether
// AskSave asks at all.
void CViewPanoramaPanel::MarkEdited() {
  needSave_ = 1;
  if (g_pMainFrame) g_pMainFrame->SetEdited(1);
}

// Returns the cropped picture, or the whole one if there is no usable crop. A crop borrows its
// layers from picture_; the whole picture gets an extra reference instead. One crop is remembered
// at a time, so return it before asking for another.
qim::Picture* CViewPanoramaPanel::GetResultPict() {
  if (!picture_) return nullptr;
  if (cropMode_) {
    crop_.GetCropRect(cropRect_);
    if (!Zov_IsRectEmpty(&cropRect_)) {
      if (qim::Picture* cropped = CropPictureByShareLayer(picture_.get(), cropRect_)) {
        sharedCrop_ = cropped;
        sharedRect_ = cropRect_;
        return cropped;
      }
    }
  }
  picture_->Retain();
  return picture_.get();
}

void CViewPanoramaPanel::FreeResultPict(qim::Picture* picture) {
  if (!picture) return;
  // Layers go back by sharedRect_, the rectangle used for the cut, because the marquee in
  // cropRect_ may have moved since. A picture that is not the remembered crop just loses a
  // reference.
  if (picture == sharedCrop_ && picture_) {
    UndoCropPictureByShareLayer(picture, picture_.get(), sharedRect_);
    sharedCrop_ = nullptr;
    return;
  }
  picture->Release();
}

// --- zoom ---

void CViewPanoramaPanel::ReCalcZoomLevel() {
  // Call this after the picture or the control's size changes; the stored zoom and area are
  // otherwise those of the old layout.
  if (!imgc_ || !picture_) return;
  s_mgZoom = FitZoom(*imgc_, *picture_, smallPicture_);
  rectImagCtl = step_picture::PreviewArea(*imgc_);
}

// Applies a slider position, then moves the navigator box and the crop marquee to match. It does
// not call Refresh; callers do that where a redraw is needed.
void CViewPanoramaPanel::DoScroll(int32_t position) {
  zoom_ = zoomBar_.Scroll(position, s_mgZoom, smallPicture_, {imgc_});
  UpdateNavigator();
  crop_.Relayout();
}

void CViewPanoramaPanel::UpdateNavigator() {
  if (imgc_ && picture_ && navigator_) navigator_->FollowView(*imgc_, *picture_);
}

void CViewPanoramaPanel::OnUpdateFromNavigator(void* panel) {
  if (panel) static_cast<CViewPanoramaPanel*>(panel)->UpdateFromNavigator();
}

// The navigator has centred the picture on its box: the crop marquee follows.
void CViewPanoramaPanel::UpdateFromNavigator() {
  if (imgc_) crop_.Relayout();
}

// Registered as a plain function, so the panel arrives through user. A change of view just moves
// the marquee; other messages go to the hand tool.
int32_t CViewPanoramaPanel::ImgCtrlProc(qim::ImageControl* control, int32_t message, int32_t, void* data, void* user) {
  auto* panel = static_cast<CViewPanoramaPanel*>(user);
  if (!panel || !control) return 0;
  qim::Application& app = qim::Application::Get();
  if (message == qim::kImgcMsgViewChanged) {
    panel->crop_.Relayout();
    return 0;
  }
  // Dragging makes sense when the picture is zoomed in beyond the fitted size, so the hand is off
  // when zooming out is impossible.
  const bool hand = control->GetTool() == qim::kToolHand && panel->CanZoomOut();
  const step_picture::HandTool tool{[panel] { panel->UpdateNavigator(); },
                                    [&] {
                                      if (!hand) {
                                        app.SetThemeCursor(qim::kCursorArrow);
                                        Mac_SendMouseEventToWindow(MainWindow());
                                      } else if (step_picture::MouseIn(rectImagCtl, *control, data)) {
                                        Mac_SendMouseEventToWindow(MainWindow());
                                        panel->UpdateNavigator();
                                      }
                                    }};
  tool.Answer(*control, message, hand);
  return 0;
}

void CViewPanoramaPanel::UpdateBtnsState() {
  // During a mode, its own check box stays enabled so that the user can leave it, while the other
  // is disabled so that the two cannot overlap.
  EnableElement(brightenCheck_, !straightenMode_ && (picture_ || brightenMode_));
  EnableElement(straightenCheck_, !brightenMode_ && (picture_ || straightenMode_));
  const bool mode = straightenMode_ || brightenMode_;
  // Both modes work on the fitted picture, so the slider goes back to the start.
  if (mode) zoomBar_.SetPos(0);
  const bool on = picture_ != nullptr && !mode;
  zoomBar_.UpdateButtons(on);
  if (navigator_) navigator_->Show(on && CanZoomOut() ? 1 : 0, 1);
  // Start Over stays available without a picture; the others need one, and a mode disables the
  // whole group. The cast gives the list a single element type, which the loop needs to compile.
  for (qim::Element* element :
       {static_cast<qim::Element*>(cropCheck_), fullScreen_, save_, startOver_, print_, edit_, order_, partner_})
    EnableElement(element, !mode && (on || element == startOver_));
  EnableElement(back_, !mode && canBack_ != 0);
  EnableElement(manual_, !mode && canBack_ != 0);
  EnableElement(restore_, !mode && restoreFlag_ != 0);
  if (g_pMainFrame) g_pMainFrame->UpdateMenuItemState();
}

// Keeps the slider where it is and applies it to the new fit zoom, so a resized window keeps its
// relative zoom.
void CViewPanoramaPanel::Refit() {
  ReCalcZoomLevel();
  DoScroll(GetSliderPos());
  Refresh();
}

void CViewPanoramaPanel::Refresh() {
  if (imgc_) imgc_->Refresh();
  if (navigator_ && navigator_->GetImgc()) navigator_->GetImgc()->Refresh();
}

// --- crop ---

void CViewPanoramaPanel::BeginCrop(int32_t force) {
  // force lets ShowPicture lay the marquee over a new picture although crop mode is already on.
  if (cropMode_ && !force) return;
  if (!picture_ || !imgc_) return;
  cropMode_ = 1;
  if (cropCheck_) cropCheck_->SetCheck(true);
  // No crop yet means the whole picture: 4000 by 1000 gives {0, 0, 4000, 1000}.
  if (Zov_IsRectEmpty(&cropRect_)) cropRect_ = {0, 0, picture_->Width(), picture_->Height()};
  crop_.BeginCrop(imgc_, cropRect_);
}

void CViewPanoramaPanel::EndCrop() {
  if (!cropMode_) return;
  // Read before the marquee is removed, so switching the crop on again brings back the same frame.
  crop_.GetCropRect(cropRect_);
  crop_.EndCrop(nullptr);
  cropMode_ = 0;
  if (cropCheck_) cropCheck_->SetCheck(false);
}

// --- save and open ---

int32_t CViewPanoramaPanel::SavePanorama() {
  // Stops the refit that ActiveSelf may still have pending before the save begins.
  if (startOver_) startOver_->KillTimer();
  qim::Picture* picture = GetResultPict();
  if (!picture) {
    QMessageBox(kPanelMsgUnreadable, kMbIconError);
    return 0;
  }
  // The dialog asks only the size: a crop's layers go back into the view while it is open, so
  // the panorama stays drawn behind it, and are taken again for the writing.
  qim::Ref<qim::Picture> outline(qim::Picture::Create(picture->Width(), picture->Height()));
  FreeResultPict(picture);
  if (!outline) return 0;
  CSaveFlow& flow = MainSaveFlow();
  // The flag is inverted: 1 tells the dialog to leave out the web formats for a picture of this
  // size.
  const int32_t noWebFormats = CSaveFlow::OffersWebFormats(outline->Width(), outline->Height()) ? 0 : 1;
  int32_t result = 0;
  if (flow.SavePanoStep1(noWebFormats, outline.get())) {
    // The crop is cut again for the writing and returned below in either case; FreeResultPict
    // accepts null.
    picture = GetResultPict();
    result = picture ? flow.SavePanoStep2(picture) : 0;
    // A cancelled dialog or a failed write leaves the picture marked as unsaved.
    if (result) {
      needSave_ = 0;
      UpdateMainNeedSave();
    }
    FreeResultPict(picture);
  }
  Refresh();
  return result;
}

void CViewPanoramaPanel::OpenPanorama() {
  // Cancel, or a save that did not succeed, keeps the current panorama open.
  if (!AskSave()) return;
  OpenPanoramaIntoView();
}
