/*
 * Wraps a toolkit window in an object that builds it from a named layout, binds element names to
 * handlers, and moves, resizes, maximises and closes it. Create obtains the panel from the app,
 * opens the toolkit window, binds the callbacks and then calls DidCreate. Element events come back
 * through static callbacks that find the window object and call its member of the same name. Close
 * makes the toolkit window call CloseSequence through its owner pointer, and a window made with
 * new is deleted afterwards. Drag state is shared by the windows.
 */
#include "app/shell/framework/qim_window.h"

#include <cstdlib>
#include <new>

#include "app/shell/framework/layout_utils.h"
#include "app/shell/framework/map_handler.h"
#include "app/shell/framework/platform_tools.h"
#include "app/shell/framework/qim_app.h"
#include "app/shell/framework/string_res.h"
#include "qim/as.h"
#include "qim/button.h"
#include "qim/events.h"
#include "qim/global_values.h"
#include "qim/timer.h"
#include "qim/window/application.h"

// Carries one fact from operator new to the constructor that follows it: 1 means the object came
// from new and is to be deleted after closing.
int32_t g_QimWnd_NeedDelete = 0;

namespace {

// Two presses at one point closer than this (toolkit ticks, 1/60 s) make a double click.
constexpr int64_t kDoubleClickTicks = 30;

// One drag at a time, whichever window it moves; a double click is two presses on one window.
struct DragState {
  const void* window = nullptr;
  // The point {-1, -1} stands for no earlier press that a new one could pair with.
  qim::Point lastPress{-1, -1};
  // Where the drag started, within the dragged element. It is not updated while moving: the
  // element travels with the window, so the difference from it is the step still to make.
  qim::Point press{};
  bool dragging = false;
  int64_t pressTicks = 0;
};
DragState s_drag;

qim::Rect ToRect(const SRect32& r) {
  return {r.left, r.top, r.right, r.bottom};
}
SRect32 ToSRect(const qim::Rect& r) {
  return {r.left, r.top, r.right, r.bottom};
}

qim::Size SizeOf(const qim::Rect& r) {
  return {r.right - r.left, r.bottom - r.top};
}

// A 400 by 300 window in an area from 0,0 to 1000,800 lands at 300,250. A window wider than the
// area starts left of it: width 1200 gives -100.
qim::Rect CentredIn(const qim::Rect& area, qim::Size size) {
  return qim::Rect::FromPosSize(
      {area.left + (area.right - area.left - size.width) / 2, area.top + (area.bottom - area.top - size.height) / 2},
      size);
}

qim::Point EventPoint(void* data) {
  return data ? qim::MousePoint(data) : qim::Point{};
}

}  // namespace

qim::Point PortToGlobal(const qim::Window& window, qim::Point point) {
  const qim::Rect b = window.GetBounds();
  return {b.left + point.x, b.top + point.y};
}

// --- allocation ---

void* CQUVQimWindow::operator new(std::size_t size) {
  void* p = ::operator new(size);
  g_QimWnd_NeedDelete = 1;
  return p;
}

void CQUVQimWindow::operator delete(void* p) noexcept {
  ::operator delete(p);
}

CQUVQimWindow::CQUVQimWindow() : deleteOnClose_(g_QimWnd_NeedDelete) {
  // Clearing the flag at once keeps a window built next without new from being marked for
  // deletion.
  g_QimWnd_NeedDelete = 0;
  window_.owner = this;
  window_.SetMessageHandler(&CQUVQimWindow::MessageProc, this);
}

CQUVQimWindow::~CQUVQimWindow() {
  // A press on this window can start no double click on a window made later at its address.
  if (s_drag.window == this) s_drag = DragState{};
  // Closed quietly: the subclass's hooks are gone by now.
  window_.owner = nullptr;
  window_.Close();
  // With the owner cleared, CloseSequence does not run from the close above, so the list entry and
  // the main window pointer are dropped here.
  if (CQUVQimApp* app = CQUVQimApp::s_QimApp) {
    app->RemoveQimWindowFromList(this);
    if (app->GetMainWnd() == this) app->SetMainWnd(nullptr);
  }
}

CQUVQimWindow* CQUVQimWindow::FetchQimWindow(const qim::Window* window) {
  auto* shell = dynamic_cast<const ShellWindow*>(window);
  return shell ? shell->owner : nullptr;
}

// --- creation ---

bool CQUVQimWindow::CreateWind(const SRect32* rect, qim::Window* parent) {
  (void)parent;
  if (window_.Exists()) return false;
  createStruct_ = CREATESTRUCT{};
  if (rect) createStruct_.bounds = *rect;
  PreCreateWind(createStruct_);
  return true;
}

// Returns 0 at the first step that fails, and the caller still owns the object then. DidCreate
// comes last, so overrides find the callbacks bound and the window in the app's list.
int32_t CQUVQimWindow::Create(const char* layoutName, const SRect32* rect, qim::Window* parent) {
  if (!layoutName || !PreCreate()) return 0;
  if (!CreateWind(rect, parent)) return 0;
  qim::Ref<qim::Panel> root = MakeLayout(layoutName);
  if (!root) return 0;
  const SRect32& b = createStruct_.bounds;
  // A rectangle without width and height asks for the layout's natural size.
  const qim::Rect bounds = (b.right == b.left && b.bottom == b.top) ? qim::Rect{} : ToRect(b);
  if (!window_.Create(root.get(), bounds, parent, createStruct_.windowClass)) return 0;
  parent_ = parent;
  layoutName_ = LayoutNameOf(layoutName);
  InitCallBack(root.get());
  if (CQUVQimApp* app = CQUVQimApp::s_QimApp) app->AddQimWindowToList(this);
  DidCreate();
  return 1;
}

qim::Ref<qim::Panel> CQUVQimWindow::MakeLayout(const char* name) {
  CQUVQimApp* app = CQUVQimApp::s_QimApp;
  return app ? app->CreateLayout(name) : nullptr;
}

// --- closing ---

void CQUVQimWindow::ShellWindow::OnClose() {
  if (owner) owner->CloseSequence();
}

// Runs while the toolkit window is still closing, so it only marks the object for deletion and
// leaves the delete to Close. The quit answer is taken before DoForClose runs the subclass hook
// and drops the callbacks.
void CQUVQimWindow::CloseSequence() {
  const int32_t quit = QuitAppAfterDestroyed();
  DoForClose();
  if (CQUVQimApp* app = CQUVQimApp::s_QimApp) app->RemoveQimWindowFromList(this);
  pendingDelete_ = deleteOnClose_ != 0;
  if (quit) qim::Application::Get().QuitEventLoop();
}

void CQUVQimWindow::DoForClose() {
  WillClose();
  InitCallBack(nullptr);
}

// Without a toolkit window nothing happens, not even deletion, so an object whose Create failed
// must be deleted by its maker.
void CQUVQimWindow::Close() {
  if (!window_.Exists()) return;
  window_.Close();
  // The toolkit window has finished closing: a window made with `new` may go now.
  if (pendingDelete_) delete this;
}

// --- state ---

int32_t CQUVQimWindow::IsWindowEnabled() const {
  return window_.Exists() && window_.IsActive() ? 1 : 0;
}

void CQUVQimWindow::EnableWindow(int32_t enable) {
  if (window_.Exists()) window_.Activate(enable != 0);
}

void CQUVQimWindow::ShowWindow(int32_t cmd) {
  if (!window_.Exists()) return;
  if (cmd == qim::kShowNormal || cmd == qim::kShowHide || cmd == qim::kShowMinimise) window_.Show(cmd);
}

// Without another main window the screen area is used, while a missing parent leaves the window
// where it is.
void CQUVQimWindow::RepositionWindow(int32_t kind) {
  if (!window_.Exists()) return;
  qim::Application& app = qim::Application::Get();
  qim::Rect area = app.GetBackEnd().AvailableScreenBounds();
  switch (kind) {
    case kQimCentreOnScreen:
      break;
    case kQimCentreOnMainWindow: {
      CQUVQimApp* qimApp = CQUVQimApp::s_QimApp;
      CQUVQimWindow* main = qimApp ? qimApp->GetMainWnd() : nullptr;
      if (main && main != this && main->GetWindow()) area = main->GetWindow()->GetBounds();
      break;
    }
    case kQimCentreOnParent:
      if (!parent_ || !parent_->Exists()) return;
      area = parent_->GetBounds();
      break;
    default:
      return;
  }
  window_.SetBounds(CentredIn(area, SizeOf(window_.GetBounds())));
}

qim::Panel* CQUVQimWindow::GetCatalog() const {
  return window_.Exists() ? window_.GetRoot() : nullptr;
}

qim::Element* CQUVQimWindow::GetElementByName(const char* name, int32_t nested) const {
  qim::Panel* catalog = GetCatalog();
  return catalog && name ? catalog->Find(name, nested != 0) : nullptr;
}

int32_t CQUVQimWindow::MessageProc(qim::Window&, uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled,
                                   void* user) {
  static_cast<CQUVQimWindow*>(user)->OnWindowMessage(message, word, lparam, handled);
  return 0;
}

// --- roles ---

void CQUVQimWindow::RegisterCallBacks() {
  AddCallBack(dragName_.c_str(), &CQUVQimWindow::QimDragProc);
  AddCallBack(resizeName_.c_str(), &CQUVQimWindow::QimResizeProc);
  AddCallBack(maximizeName_.c_str(), qim::kEventClick, &CQUVQimWindow::QimMaximizeProc);
  AddCallBack("butn_minimize", qim::kEventClick, &CQUVQimWindow::QimMinimizeProc);
  AddCallBack("butn_close", qim::kEventClick, &CQUVQimWindow::QimCloseProc);
}

// A new name is bound in addition to earlier ones. The stored maximise name is also where
// UpdateMaximizeElement looks, so that method works on the last one set.
void CQUVQimWindow::SetDefaultCallBackName(const char* name, int32_t kind) {
  if (!name) return;
  switch (kind) {
    case kQimCallBackClose:
      AddCallBack(name, qim::kEventClick, &CQUVQimWindow::QimCloseProc);
      break;
    case kQimCallBackMinimize:
      AddCallBack(name, qim::kEventClick, &CQUVQimWindow::QimMinimizeProc);
      break;
    case kQimCallBackMaximize:
      AddCallBack(name, qim::kEventClick, &CQUVQimWindow::QimMaximizeProc);
      maximizeName_ = name;
      break;
    case kQimCallBackDrag:
      AddCallBack(name, &CQUVQimWindow::QimDragProc);
      dragName_ = name;
      break;
    case kQimCallBackResize:
      resizeName_ = name;
      AddCallBack(name, &CQUVQimWindow::QimResizeProc);
      break;
    default:
      break;
  }
}

int32_t CQUVQimWindow::QimCloseProc(qim::Element*, void*) {
  if (AskClose()) Close();
  return 0;
}

int32_t CQUVQimWindow::QimMinimizeProc(qim::Element*, void*) {
  ShowWindow(qim::kShowMinimise);
  return 0;
}

// Handles press, move and release for an element that drags the window. A press takes the mouse
// capture and starts a drag, a move shifts the window by the distance from the press point, and
// the release ends the drag.
int32_t CQUVQimWindow::QimDragProc(qim::Element* element, int32_t code, void* data) {
  if (!window_.Exists() || !element) return 0;
  const qim::Point p = EventPoint(data);
  switch (code) {
    case qim::kEventMouseDown: {
      const int64_t now = qim::Timers().GetClock().NowTicks();
      // Thirty ticks are half a second: a second press at the same point after 29 ticks minimises
      // the window, after 30 it starts a new drag. Bit 0 of flags_ must be set for this.
      if (s_drag.window == this && p == s_drag.lastPress && (flags_ & 1) &&
          now - s_drag.pressTicks < kDoubleClickTicks) {
        s_drag.lastPress = {-1, -1};
        ShowWindow(qim::kShowMinimise);
        return 0;
      }
      s_drag.window = this;
      s_drag.lastPress = p;
      s_drag.press = p;
      s_drag.dragging = true;
      qim::SetCapture(element);
      s_drag.pressTicks = now;
      break;
    }
    case qim::kEventMouseMove: {
      if (!s_drag.dragging) {
        // With keepCapture_ set the release leaves the capture on the element; the next move
        // without a drag gives it back.
        if (qim::GetCapture() == element) qim::SetCapture(nullptr);
        break;
      }
      if (qim::GetCapture() != element) break;
      const int32_t dx = p.x - s_drag.press.x, dy = p.y - s_drag.press.y;
      if (dx == 0 && dy == 0) break;
      const qim::Rect from = window_.GetBounds();
      qim::Rect to = from.Offset(dx, dy);
      // Only the top is kept on screen: the title bar must stay reachable.
      const int32_t top = qim::Application::Get().GetBackEnd().AvailableScreenBounds().top;
      // With a screen top of 25, a move from 30 by -12 gives 18 and is shifted down by 7, back to
      // 25.
      if (to.top < top) to = to.Offset(0, top - to.top);
      if (to.left != from.left || to.top != from.top) {
        window_.SetBounds(to, true);
        // A dragged window counts as not maximised, so the next maximise stores its new bounds for
        // restoring.
        maximized_ = 0;
        UpdateMaximizeElement();
      }
      break;
    }
    case qim::kEventMouseUp:
      if (s_drag.dragging) {
        if (!keepCapture_ && qim::GetCapture() == element) qim::SetCapture(nullptr);
        s_drag.dragging = false;
      }
      break;
    default:
      break;
  }
  return 0;
}

int32_t CQUVQimWindow::QimResizeProc(qim::Element* element, int32_t code, void* data) {
  if (!window_.Exists() || !resizeEnabled_ || !element || code != qim::kEventMouseDown) return 0;
  qim::Application& app = qim::Application::Get();
  const qim::Size maxSize = SizeOf(app.GetBackEnd().AvailableScreenBounds());
  const qim::Point at = EventPoint(data);
  const qim::Point pos = element->GetPos();
  // The press is relative to the element, while tracking starts from screen coordinates: a window
  // at 100, an element at 380 in it and a press at 5 give 485.
  const qim::Point start = PortToGlobal(window_, {pos.x + at.x, pos.y + at.y});
  // The window may be closed while tracking runs; the extra reference keeps the element valid for
  // the capture check afterwards.
  qim::Ref<qim::Element> hold = qim::Ref<qim::Element>::Retained(element);
  if (qim::GetCapture() != element) qim::SetCapture(element);
  const auto size = app.TrackGrow(window_, start, {minWidth_, minHeight_}, maxSize);
  if (qim::GetCapture() == element) qim::SetCapture(nullptr);
  if (size && window_.Exists()) {
    const qim::Rect b = window_.GetBounds();
    window_.SetBounds(qim::Rect::FromPosSize({b.left, b.top}, *size));
    maximized_ = 0;
    UpdateMaximizeElement();
  }
  return 0;
}

// restoreBounds_ is written only on the way to maximised; writing it on the way back would lose
// the size to return to.
int32_t CQUVQimWindow::QimMaximizeProc(qim::Element*, void*) {
  if (!window_.Exists()) return 0;
  qim::Rect target;
  if (!maximized_) {
    restoreBounds_ = ToSRect(window_.GetBounds());
    target = qim::Application::Get().GetBackEnd().AvailableScreenBounds();
  } else {
    target = ToRect(restoreBounds_);
  }
  window_.SetBounds(target);
  Mac_SendMouseEventToWindow(&window_);
  maximized_ = !maximized_;
  UpdateMaximizeElement();
  return 0;
}

void CQUVQimWindow::UpdateMaximizeElement() {
  qim::Element* e = GetElementByName(maximizeName_.c_str(), 1);
  if (!e) return;
  if (auto* check = qim::As<qim::CheckBox>(e)) check->SetCheck(!maximized_);
  char16_t tip[1024] = {};
  ResLoadString(maximized_ ? 2 : 3, tip, 1024);
  e->SetTip(tip);
}

// --- trampolines ---

int32_t CQUVQimWindow::QimCloseProc(qim::Element* element, void* data, void* user) {
  return user ? map_handler::OwnerOf<CQUVQimWindow>(user)->QimCloseProc(element, data) : 0;
}
int32_t CQUVQimWindow::QimDragProc(qim::Element* element, int32_t code, void* data, void* user) {
  return user ? map_handler::OwnerOf<CQUVQimWindow>(user)->QimDragProc(element, code, data) : 0;
}
int32_t CQUVQimWindow::QimResizeProc(qim::Element* element, int32_t code, void* data, void* user) {
  return user ? map_handler::OwnerOf<CQUVQimWindow>(user)->QimResizeProc(element, code, data) : 0;
}
int32_t CQUVQimWindow::QimMinimizeProc(qim::Element* element, void* data, void* user) {
  return user ? map_handler::OwnerOf<CQUVQimWindow>(user)->QimMinimizeProc(element, data) : 0;
}
int32_t CQUVQimWindow::QimMaximizeProc(qim::Element* element, void* data, void* user) {
  return user ? map_handler::OwnerOf<CQUVQimWindow>(user)->QimMaximizeProc(element, data) : 0;
}
