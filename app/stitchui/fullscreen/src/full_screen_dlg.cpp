/*
 * Hosts the two viewers in a modal full-screen window and routes input to whichever is active.
 * RunFullScreen creates the window, where InitUI activates the flat view, then SetPict hands over
 * the picture and may switch to the 360 view. Views are built on first use and live until
 * WillClose; SetActiveView deactivates one before activating the other. The timer of the
 * "chck_360" element serves as the tool bar's hide timer, so Chck360View receives both its clicks
 * and the time-outs. Paths that change the zoom or the view end in UpdateZoomBtn, which brings the
 * buttons in line with the active view.
 */
#include "app/stitchui/fullscreen/full_screen_dlg.h"

#include "app/shell/framework/platform_tools.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/workflow/full_screen_viewer.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/panel_support.h"
#include "app/shell/workflow/zoom_bar.h"
#include "app/stitchui/fullscreen/c360_full_screen_view_panel.h"
#include "app/stitchui/fullscreen/normal_full_screen_view_panel.h"
#include "qim/button.h"
#include "qim/events.h"
#include "qim/global_values.h"
#include "qim/window/application.h"

// Follows the object's lifetime, not the window's: it is already 1 before Create, and after a
// failed Create it stays 1 until the object is destroyed.
int32_t CFullScreenDlg::m_bIsShow = 0;

namespace {

enum StringId : int32_t {
  kTip360On = 190,  // the flat view offers the 360 view
  kTip360Off = 191,
  kTipFit = 209,
  kTipActualSize = 210,
};
constexpr int32_t kHelpPage = 8;
constexpr int32_t kShowFullScreen = 3;

using panel_support::Trampoline;

void SetTipText(qim::Element* element, int32_t id) {
  if (!element) return;
  element->SetTip(ResString(id));
}

using panel_support::IsClick;

}  // namespace

CFullScreenDlg::CFullScreenDlg() {
  m_bIsShow = 1;
}

CFullScreenDlg::~CFullScreenDlg() {
  m_bIsShow = 0;
}

// The rect argument is ignored in favour of the screen's available area, so callers may pass
// nullptr. When the base fails, 0 is returned before anything has gone full screen.
int32_t CFullScreenDlg::Create(const char* layoutName, const SRect32* rect, qim::Window* parent) {
  (void)rect;
  const qim::Rect screen = qim::Application::Get().GetBackEnd().AvailableScreenBounds();
  const SRect32 bounds{screen.left, screen.top, screen.right, screen.bottom};
  if (!CQUVQimDialog::Create(layoutName, &bounds, parent)) return 0;
  if (qim::Window* window = GetWindow()) {
    window->SetFullScreen(true);
    // Remembered so that EndDialog leaves full screen only if it was entered here.
    wentFullScreen_ = true;
  }
  qim::Application::Get().SetThemeCursor(qim::kCursorArrow);
  return 1;
}

void CFullScreenDlg::RegisterCallBacks() {
  CQUVQimDialog::RegisterCallBacks();
  AddCallBack("chck_360", &Trampoline<&CFullScreenDlg::Chck360View>);
  AddCallBack("butn_zoomin", &Trampoline<&CFullScreenDlg::BtnZoomInProc>);
  AddCallBack("butn_zoomout", &Trampoline<&CFullScreenDlg::BtnZoomOutProc>);
  // Toggles between fit and actual size, whatever the element's name suggests.
  AddCallBack("chck_left", &Trampoline<&CFullScreenDlg::ChckFitin1v1Proc>);
}

void CFullScreenDlg::DidCreate() {
  CQUVQimDialog::DidCreate();
  SetDefaultCallBackName("butn_cancel", kQimCallBackOK);
  // No view exists yet, but toolBarShown_ starts at 1, so this only arms the hide timer.
  StartTimer();
  InitUI();
}

void CFullScreenDlg::InitUI() {
  if (qim::CheckBox* box = FindAs<qim::CheckBox>("chck_360")) box->SetCheck(false);
  SetActiveView(kFlatView);
}

// The views are destroyed here and not with the members, because their clean-up still talks to the
// image controls of the layout. DeactiveSelf comes first to stop timers and release picture data,
// and the dialog's own picture reference goes last.
void CFullScreenDlg::WillClose() {
  CQUVQimDialog::WillClose();
  for (auto& view : views_) {
    if (view) view->DeactiveSelf();
    view.reset();
  }
  picture_ = {};
}

// Null before InitUI and after WillClose, so callers have to check it.
CFullScreenView* CFullScreenDlg::ActiveView() const {
  for (const auto& view : views_) {
    if (view && view->IsActive()) return view.get();
  }
  return nullptr;
}

void CFullScreenDlg::SetActiveView(int32_t index) {
  qim::Panel* root = GetCatalog();
  if (!root || (index != kFlatView && index != k360View)) return;
  // The tip tells what the next click does, so the 360 view shows the "off" text.
  SetTipText(GetElementByName("chck_360", 1), index == k360View ? kTip360Off : kTip360On);
  auto& view = views_[size_t(index)];
  if (!view) {
    if (index == k360View)
      view = std::make_unique<C360FullScreenViewPanel>(root, root->FindAs<qim::Panel>("cata_360"));
    else
      view = std::make_unique<CNormalFullScreenViewPanel>(root, root->FindAs<qim::Panel>("imgc_imagcontrol"));
    view->SetContainer(this);
  }
  // With indices 0 and 1, 1 - index is the other view. It is deactivated first so that two views
  // are not active together, which ActiveView and ShowToolBar rely on.
  if (auto& other = views_[size_t(1 - index)]) other->DeactiveSelf();
  view->ActiveSelf();
  // Has to come after ActiveSelf, because the 360 view dropped its picture data when it was last
  // deactivated. During InitUI the picture is still null.
  view->SetPict(picture_.get());
  UpdateZoomBtn();
}

void CFullScreenDlg::SetPict(qim::Picture* picture) {
  // Holds a reference of its own, since SetActiveView hands the picture out again at each switch.
  picture_ = qim::Ref<qim::Picture>::Retained(picture);
  // Opens in the 360 view only for a 360-degree panorama at least as wide as it is high, the same
  // shape test that decides in UpdateZoomBtn whether the check box is shown. The box is checked by
  // hand because SetActiveView does not touch it.
  if (g_pMainFrame && g_pMainFrame->GetPanoramaType() == PANO_360 && picture && picture->Width() >= picture->Height()) {
    if (qim::CheckBox* box = FindAs<qim::CheckBox>("chck_360")) box->SetCheck(true);
    SetActiveView(k360View);  // which hands the view the picture
  } else if (CFullScreenView* view = ActiveView()) {
    view->SetPict(picture);
  }
  UpdateZoomBtn();
  Mac_SendMouseEventToWindow(GetWindow());
}

// --- messages ---

void CFullScreenDlg::OnWindowMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  // Key messages take the base dialog's route, while others go straight to ProcessMessage.
  if (message == qim::kMsgKeyDown || message == qim::kMsgKeyRepeat) {
    CQUVQimDialog::OnWindowMessage(message, word, lparam, handled);
  } else {
    ProcessMessage(message, uint32_t(word), lparam, handled);
  }
}

// Deals with the tool bar, zoom and shortcut keys first, then offers what is still unhandled to
// the active view. Mouse messages are not marked as handled, so the view sees them too.
int32_t CFullScreenDlg::ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) {
  qim::Element* timerOwner = GetElementByName("chck_360", 1);
  const bool mouse = message == qim::kMsgMouseDown || message == qim::kMsgMouseUp || message == qim::kMsgMouseMoved ||
                     message == qim::kMsgMouseDragged;
  CFullScreenView* view = ActiveView();
  // A captured mouse means a drag is going on; wheel zoom and keys then wait.
  const bool free = qim::GetCapture() == nullptr;
  if (mouse) {
    if (!toolBarShown_) ShowToolBar(1);
    if (timerOwner) {
      timerOwner->KillTimer();
      // A drag stops the countdown without restarting it, so the bar cannot vanish midway; the
      // mouse-up that ends the drag arms it again.
      if (message != qim::kMsgMouseDragged) timerOwner->SetTimer(kToolBarTicks);
    }
  } else if (message == qim::kMsgWheel) {
    // The vertical axis only.
    if (lparam != 0) {
      StartTimer();
      if (free && view) {
        // The wheel delta is the signed low half of wparam: 0xFF88 reads as -120 and zooms out.
        ZoomByKeyOrWheel(int16_t(wparam) > 0);
        if (!ISCursorInToolBar()) view->UpdateCursorByAccKey();
        handled = 1;
      }
      UpdateZoomBtn();
    }
  } else if ((message == qim::kMsgKeyDown || message == qim::kMsgKeyRepeat) && free && view) {
    const char key = char(wparam);
    const bool shift = (lparam & qim::kModifierShift) != 0;
    // "+" and "-", typed, on the keypad or with Ctrl, do what the zoom buttons do.
    if (key == '-') {
      ZoomByKeyOrWheel(false);
      handled = 1;
    } else if (key == '+' || key == '=') {
      ZoomByKeyOrWheel(true);
      handled = 1;
    } else if (key == qim::kCharEscape) {
      if (message == qim::kMsgKeyDown) {
        handled = 1;
        EndDialog(-1);
        // Returns at once so that nothing below touches the views or buttons of a dialog that has
        // just been ended.
        return 0;
      }
    } else if ((key == '/' && shift) || key == 'z') {
      if (g_pMainFrame) g_pMainFrame->OnHelp(kHelpPage);
      handled = 1;
    }
    UpdateZoomBtn();
    if (!toolBarShown_) qim::Application::Get().SetThemeCursor(qim::kCursorArrow);
  }
  // This is how the 360 view gets its arrow keys and the deactivation that ends a drag.
  if (!handled) {
    for (auto& v : views_) {
      if (v && v->IsActive()) v->ProcessMessage(message, intptr_t(wparam), lparam, handled);
      if (handled) break;
    }
  }
  return 0;
}

void CFullScreenDlg::ZoomByKeyOrWheel(bool in) {
  CFullScreenView* view = ActiveView();
  if (!view) return;
  if (in && view->CanZoomIn())
    view->DoZoomIn();
  else if (!in && view->CanZoomOut())
    view->DoZoomOut();
}

// --- tool bar ---

void CFullScreenDlg::StartTimer() {
  // Restarting means kill and set, so the ticks count from the latest activity.
  if (!toolBarShown_) ShowToolBar(1);
  if (qim::Element* timerOwner = GetElementByName("chck_360", 1)) {
    timerOwner->KillTimer();
    timerOwner->SetTimer(kToolBarTicks);
  }
}

void CFullScreenDlg::ShowToolBar(int32_t show) {
  CFullScreenView* flat = views_[kFlatView].get();
  // Hiding applies to the flat view only. In the 360 view this returns before touching the bar or
  // the cursor.
  if (!flat || !flat->IsActive()) return;
  qim::Element* bar = GetElementByName("vcata1", 1);
  qim::Application& app = qim::Application::Get();
  // A request to hide while the cursor is over the bar falls through and shows it instead. Its
  // timer is already spent by then, so the bar stays until further mouse or wheel activity arms a
  // new countdown.
  if (!show && !ISCursorInToolBar()) {
    toolBarShown_ = 0;
    if (bar) bar->Show(false);
    app.ShowCursor(false);
    return;
  }
  app.ShowCursor(true);
  toolBarShown_ = 1;
  if (bar) bar->Show(true);
  flat->NavigatorPanelShow();
}

bool CFullScreenDlg::ISCursorInToolBar() const {
  qim::Window* window = GetWindow();
  qim::Element* bar = GetElementByName("vcata1", 1);
  if (!window || !bar) return false;
  const qim::Point mouse = qim::Application::Get().GetMousePosition();
  const qim::Rect bounds = window->GetBounds();
  const qim::Point barAt = bar->GetPos();
  // Screen position to bar coordinates: with the window at (0, 0) and the bar at (100, 680), a
  // mouse at (500, 700) becomes (400, 20), comparable with the parts' local positions. Only the
  // navigator and the tools count, not gaps between them.
  const qim::Point at{mouse.x - bounds.left - barAt.x, mouse.y - bounds.top - barAt.y};
  for (const char* name : {"cata_browser", "hcata_tools"}) {
    qim::Element* part = GetElementByName(name, 1);
    if (!part) continue;
    const qim::Rect r = qim::Rect::FromPosSize(part->GetLocalPos(), part->GetSize());
    if (r.Contains(at)) return true;
  }
  return false;
}

// --- element handlers ---

int32_t CFullScreenDlg::Chck360View(qim::Element* element, int32_t code, void*) {
  if (code == qim::kEventTimer) {
    ShowToolBar(0);
    // Makes the time-out a one-shot; activity arms it again.
    if (element) element->KillTimer();
    return 0;
  }
  if (!IsClick(code)) return 0;
  qim::CheckBox* box = FindAs<qim::CheckBox>("chck_360");
  SetActiveView(box && box->GetCheck() ? k360View : kFlatView);
  UpdateZoomBtn();
  return 0;
}

int32_t CFullScreenDlg::ZoomButton(qim::Element* element, int32_t code, bool in) {
  // ButtonTick decides which button events count as a step; others change nothing.
  if (CZoomBar::ButtonTick(element, code) != CZoomBar::Tick::kNone) {
    ZoomStep(in);
    UpdateZoomBtn();
  }
  return 0;
}

void CFullScreenDlg::ZoomStep(bool in) {
  for (auto& view : views_) {
    if (!view || !view->IsActive()) continue;
    if (in && view->CanZoomIn())
      view->DoZoomIn();
    else if (!in && view->CanZoomOut())
      view->DoZoomOut();
    return;
  }
}

int32_t CFullScreenDlg::BtnZoomInProc(qim::Element* element, int32_t code, void*) {
  return ZoomButton(element, code, true);
}

int32_t CFullScreenDlg::BtnZoomOutProc(qim::Element* element, int32_t code, void*) {
  return ZoomButton(element, code, false);
}

int32_t CFullScreenDlg::ChckFitin1v1Proc(qim::Element*, int32_t code, void*) {
  if (!IsClick(code)) return 0;
  CFullScreenView* flat = views_[kFlatView].get();
  if (flat && flat->IsActive()) {
    // The box already has its new state when the click arrives: checked means actual size,
    // unchecked means fit.
    qim::CheckBox* box = FindAs<qim::CheckBox>("chck_left");
    if (box && box->GetCheck())
      flat->DoActualSize();
    else
      flat->DoFitin();
  }
  UpdateZoomBtn();
  return 0;
}

void CFullScreenDlg::UpdateZoomBtn() {
  qim::Element* zoomIn = GetElementByName("butn_zoomin", 1);
  qim::Element* zoomOut = GetElementByName("butn_zoomout", 1);
  qim::CheckBox* fit = FindAs<qim::CheckBox>("chck_left");
  CFullScreenView* view = ActiveView();
  if (view && view == views_[kFlatView].get()) {
    if (zoomIn) zoomIn->Enable(view->CanZoomIn());
    if (zoomOut) zoomOut->Enable(view->CanZoomOut());
    if (fit) {
      fit->Show(true);
      fit->Enable(true);
      // The box is changed only at the two ends of its meaning: nothing left to zoom out means
      // fit, and no actual size on offer means it is already reached. At levels in between it
      // keeps its last state and tip.
      if (view->CanActualSize() && !view->CanZoomOut()) {
        fit->SetCheck(false);
        SetTipText(fit, kTipActualSize);
      } else if (!view->CanActualSize() && view->CanZoomOut()) {
        fit->SetCheck(true);
        SetTipText(fit, kTipFit);
      }
    }
  } else if (view) {
    if (zoomIn) zoomIn->Enable(view->CanZoomIn());
    if (zoomOut) zoomOut->Enable(view->CanZoomOut());
    if (fit) {
      // The 360 view has no fit or actual size, so the box is hidden as well as disabled.
      fit->Show(false);
      fit->Enable(false);
    }
  }
  if (picture_) {
    // A 4000 x 1000 picture offers the 360 view, a 1000 x 4000 one does not. Without a picture the
    // box is left as it is.
    if (qim::Element* box = GetElementByName("chck_360", 1)) box->Show(picture_->Width() >= picture_->Height());
  }
}

// --- closing ---

void CFullScreenDlg::EndDialog(int32_t result) {
  CQUVQimDialog::EndDialog(result);
  result_ = result;
  qim::Application& app = qim::Application::Get();
  // Clearing the flag afterwards keeps a second call from leaving full screen again.
  if (qim::Window* window = GetWindow(); window && wentFullScreen_) window->SetFullScreen(false);
  wentFullScreen_ = false;
  // The cursor may still be hidden along with the tool bar, and the main window needs it back.
  app.ShowCursor(true);
  if (qim::Window* main = app.GetMainWindow(); main && main->Exists()) {
    main->Activate(true);
    Mac_SendMouseEventToWindow(main);
  }
}

void RunFullScreen(qim::Picture* picture) {
  qim::Window* main = qim::Application::Get().GetMainWindow();
  CFullScreenDlg dialog;
  if (!dialog.Create("fullscreen.aui", nullptr, main)) return;
  // Needs the layout made by Create, and runs before ShowWindow so that the right view is in place
  // when the window appears.
  dialog.SetPict(picture);
  dialog.ShowWindow(kShowFullScreen);
  dialog.DoModal();
}

void RegisterFullScreenViewer() {
  SetFullScreenViewer(&RunFullScreen);
}
