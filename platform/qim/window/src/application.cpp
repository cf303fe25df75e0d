/*
 * Keeps the queue through which input and messages reach the windows, and runs the loops that
 * empty it. PostEvent adds an event under a lock, TakeEvent removes one and Dispatch hands it to
 * its window; Turn joins these with the due timers for both Run and RunModal. Modal loops nest on
 * modal_, whose last entry decides which windows take input. TrackGrow runs a loop of its own on
 * the same queue. Only the queue is locked, so worker threads may post, while the rest belongs to
 * the thread that runs the loops.
 */
#include "qim/window/application.h"

#include <algorithm>
#include <chrono>

#include "platform/mac/app_requests.h"
#include "qim/global_values.h"
#include "qim/timer.h"
#include "qim/window/popup.h"
#include "qim/window/tip_tracker.h"

namespace qim {

namespace {

// A waiting loop looks at quit requests and due timers at least this often.
constexpr int32_t kWaitSliceMs = 20;
// With other event sources to pump, their events wait at most this long.
constexpr int32_t kSourceSliceMs = 4;

// Mouse and key kinds share numbers (1 is both kMouseDown and kKeyDown), so a kind means something
// only together with the type.
bool IsHover(const WindowEvent& e) {
  return e.type == WindowEvent::Type::kMouse && e.kind == kMouseMoved;
}

}  // namespace

Application& Application::Get() {
  // Never destroyed: windows that outlive static destruction still unregister safely.
  static Application* app = new Application();
  return *app;
}

// Starting with a back end and refusing null in SetBackEnd keeps backEnd_ set, so the calls
// through it need no check.
Application::Application() : backEnd_(std::make_unique<HeadlessBackEnd>()) {}

void Application::SetBackEnd(std::unique_ptr<BackEnd> backEnd) {
  // The previous back end is destroyed here; raw pointers to it end with this call.
  if (backEnd) backEnd_ = std::move(backEnd);
}

// --- windows ---

uint32_t Application::AddWindow(Window& window) {
  windows_.push_back(&window);
  // Ids are not handed back by RemoveWindow, so an event still queued for a removed window is
  // dropped instead of reaching a newer one.
  return nextId_++;
}

void Application::RemoveWindow(Window& window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), &window), windows_.end());
  if (mainWindow_ == &window) mainWindow_ = nullptr;
  // Reset directly and not through SetActive: the window going away gets no kMsgWindowDeactivated.
  if (active_ == &window) active_ = nullptr;
}

void Application::WindowClosing(Window& window) {
  for (ModalFrame& frame : modal_) {
    // Only marked here. Each RunModal removes its own frame when it returns, so the positions the
    // outer loops remember stay valid.
    if (frame.window == &window) frame.quit = true;
  }
}

Window* Application::FindWindow(uint32_t id) const {
  if (id == 0) return nullptr;
  for (Window* w : windows_) {
    if (w->GetId() == id) return w;
  }
  return nullptr;
}

Window* Application::FindWindowOf(Element& element) const {
  const Element* root = element.GetRoot();
  for (Window* w : windows_) {
    if (w->GetRoot() == root) return w;
    // An element in an open popup has the popup's root, not the window's, yet belongs to the
    // window holding that popup.
    for (const PopupSurface* popup : w->popups_) {
      if (popup->GetRoot() == root) return w;
    }
  }
  return nullptr;
}

void Application::SetActive(Window* window) {
  if (active_ == window) return;
  Window* old = active_;
  active_ = window;
  // The focus ring shows in the active window only.
  if (Element* focus = GetFocus()) focus->Invalidate();
  if (old) backEnd_->WindowChanged(*old);
  if (window) backEnd_->WindowChanged(*window);
  // Told after the change, so that a handler asking finds the new active window.
  if (old && old->Exists()) old->SendMessage(kMsgWindowDeactivated, 0, 0);
}

// Delivers straight to the window, past the queue and the modal check in Dispatch. With the
// window's top left at (100, 50) and the mouse at (130, 90) it reports (30, 40); with the mouse
// outside it reports (0, 0).
void Application::SendMouseMoved(Window& window) {
  if (!window.Exists()) return;
  const Rect b = window.GetBounds();
  Point local{0, 0};
  if (b.Contains(mouse_)) local = {mouse_.x - b.left, mouse_.y - b.top};
  window.DeliverMouse(kMouseMoved, local, 0, GetKeyModifiers());
}

// --- queue ---

void Application::PostEvent(const WindowEvent& event) {
  {
    // The block ends before notify_one, so the woken thread does not have to wait for this lock.
    std::lock_guard<std::mutex> lock(queueMutex_);
    // Moves with no button held that wait together in a window are one move to where the mouse
    // now is, as on the Mac: work that takes one event at a time (a progress window's Cancel)
    // reaches the click behind them at once. Drags keep every point.
    if (IsHover(event) && !queue_.empty() && IsHover(queue_.back()) && queue_.back().window == event.window) {
      // Only the last entry is replaced, so a click queued between two moves keeps both and its
      // place. Moves to x 10, 11 and 12 in a row leave one event, at 12.
      queue_.back() = event;
    } else {
      queue_.push_back(event);
    }
  }
  queueReady_.notify_one();
}

// The event holds the window's id, not a pointer, so the window may go before its turn comes. Id 0
// addresses the custom message handler.
void Application::PostMessage(uint32_t windowId, uint32_t message, intptr_t word, intptr_t lparam) {
  WindowEvent e;
  e.type = WindowEvent::Type::kMessage;
  e.window = windowId;
  e.message = message;
  e.word = word;
  e.lparam = lparam;
  PostEvent(e);
}

void Application::SetCustomMessageHandler(CustomMessageHandler handler, void* user) {
  customHandler_ = handler;
  customUser_ = handler ? user : nullptr;
}

uint32_t Application::AddEventSource(std::function<bool()> pump) {
  const uint32_t id = nextSourceId_++;
  sources_.push_back({id, std::move(pump)});
  return id;
}

void Application::RemoveEventSource(uint32_t id) {
  std::erase_if(sources_, [id](const EventSource& s) { return s.id == id; });
}

bool Application::PumpEventSources() {
  bool busy = false;
  // A copy: a pump may add or remove sources, its own included.
  const std::vector<EventSource> sources = sources_;
  for (const EventSource& s : sources) {
    // The copy can still list a source that an earlier pump has removed, so each is looked up in
    // the live list first. Sources added meanwhile wait for the next pass.
    const bool stillThere =
        std::any_of(sources_.begin(), sources_.end(), [&](const EventSource& e) { return e.id == s.id; });
    if (stillThere && s.pump()) busy = true;
  }
  return busy;
}

bool Application::TakeEvent(WindowEvent& event, int32_t waitMs) {
  // Both kinds of pump run before the lock is taken: they may call PostEvent, which locks the same
  // mutex, and a thread cannot lock it twice.
  backEnd_->PumpEvents();
  if (!sources_.empty()) {
    sourcesBusy_ = PumpEventSources();
    waitMs = std::min(waitMs, kSourceSliceMs);
  } else {
    sourcesBusy_ = false;
  }
  std::unique_lock<std::mutex> lock(queueMutex_);
  if (queue_.empty() && waitMs > 0) {
    // The lock is released while waiting, so PostEvent can get in; the condition guards against
    // wakeups without an event.
    queueReady_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return !queue_.empty(); });
  }
  if (queue_.empty()) return false;
  event = queue_.front();
  queue_.pop_front();
  return true;
}

// Looks for Escape or Command-period without removing it, so the key is still dispatched later. It
// sees only what is already queued, as it pumps nothing.
bool Application::CheckUserCancel() const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return std::any_of(queue_.begin(), queue_.end(), [](const WindowEvent& e) {
    return e.type == WindowEvent::Type::kKey && e.kind == kKeyDown &&
           (e.character == kCharEscape || (e.character == '.' && (e.modifiers & kModifierCommand)));
  });
}

bool Application::InputBlocked(const Window& window) const {
  if (modal_.empty()) return false;
  // Only the innermost modal window counts. It and the windows below it in the parent chain take
  // input; an outer modal window is blocked unless it descends from the inner one.
  const Window* modal = modal_.back().window;
  for (const Window* w = &window; w; w = w->GetParent()) {
    if (w == modal) return false;
  }
  return true;
}

void Application::Dispatch(const WindowEvent& e) {
  // Posted messages are handled before the modal check, so they also reach windows whose input is
  // blocked.
  if (e.type == WindowEvent::Type::kMessage) {
    if (e.window == 0) {
      if (customHandler_) customHandler_(e.message, e.word, e.lparam, customUser_);
    } else if (Window* w = FindWindow(e.window)) {
      w->SendMessage(e.message, e.word, e.lparam);
    }
    return;
  }
  Window* w = FindWindow(e.window);
  if (!w || (!e.synthetic && InputBlocked(*w))) return;
  // Tips follow the person's own input, not the moves the program makes up after a dialog.
  if (!e.synthetic) {
    if (e.type == WindowEvent::Type::kMouse && e.kind == kMouseMoved) {
      Tips().PointerMoved(*w, e.point);
    } else if (e.type == WindowEvent::Type::kMouse && e.kind == kMouseExited) {
      Tips().PointerLeft(*w);
    } else {
      Tips().Dismiss();
    }
  }
  if (e.type == WindowEvent::Type::kKey) {
    w->DeliverKey(e.kind, e.character, e.keyCode, e.modifiers, e.text);
  } else if (e.kind == kMouseWheel) {
    w->DeliverWheel(e.wheelDelta, e.wheelAxis, e.modifiers);
  } else {
    const Rect b = w->GetBounds();
    // Kept in the coordinates of the window bounds, for SendMouseMoved. An exit has no position of
    // its own, so the last known one stays.
    if (e.kind != kMouseExited) mouse_ = {b.left + e.point.x, b.top + e.point.y};
    w->DeliverMouse(e.kind, e.point, e.clicks, e.modifiers);
  }
}

bool Application::ProcessOneEvent() {
  WindowEvent e;
  if (!TakeEvent(e, 0)) return false;
  Dispatch(e);
  return true;
}

// Events that handlers post meanwhile are processed and counted too; it returns once the queue is
// empty.
int32_t Application::ProcessPendingEvents() {
  int32_t n = 0;
  while (ProcessOneEvent()) ++n;
  return n;
}

// --- loops ---

bool Application::Turn(bool wakeOnQuit) {
  // True sends the calling loop back to look at its own conditions, false means the idle limit ran
  // out. Timers come first, so a steady stream of events cannot hold them up.
  Timers().RunDue();
  if (ProcessOneEvent()) return true;
  // Nothing pending: wait a slice at a time for a worker's message, a due timer or (in the
  // main loop) a quit request, up to what the back end allows.
  const int32_t limit = backEnd_->IdleWaitMs();
  // A negative limit means no waiting at all, 0 waits without end, and a positive one is the
  // longest idle time in milliseconds.
  if (limit < 0) return false;
  for (int32_t waited = 0;;) {
    WindowEvent e;
    const auto before = std::chrono::steady_clock::now();
    // On the wall clock a timer due within the slice cuts the wait short.
    const int32_t slice = int32_t(std::min<int64_t>(kWaitSliceMs, MsUntilNextTimer().value_or(kWaitSliceMs)));
    // A timer already due would make the slice 0, and TakeEvent would not wait at all; 1 ms keeps
    // the loop from spinning.
    if (TakeEvent(e, std::max(slice, 1))) {
      Dispatch(e);
      return true;
    }
    if (wakeOnQuit && platform::mac::QuitRequested()) return true;
    // An event source may have ended the loop while it pumped.
    if (wakeOnQuit ? quit_ : (!modal_.empty() && modal_.back().quit)) return true;
    // The timer is not run here: returning true brings the loop back to RunDue at the top of the
    // next turn.
    const auto due = Timers().NextDueTick();
    if (due && *due <= Timers().GetClock().NowTicks()) return true;
    // Counts at least 1 ms, since a shorter wait truncates to 0 and the limit would then never be
    // reached. With a limit of 50, three full slices of 20 end the wait.
    waited += std::max<int32_t>(
        1,
        int32_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count()));
    // While a source reports work the loop is not idle, so the limit starts over.
    if (sourcesBusy_) waited = 0;
    if (limit > 0 && waited >= limit) return false;
  }
}

// Follows the mouse until the button is released and returns the new size without applying it.
// Nothing is returned when the size stays the same, the window goes away or the idle limit runs
// out. `start` is in the coordinates of the window bounds.
std::optional<Size> Application::TrackGrow(Window& window, Point start, Size minSize, Size maxSize) {
  if (!window.Exists()) return std::nullopt;
  const Rect from = window.GetBounds();
  const int32_t limit = backEnd_->IdleWaitMs();
  Point end = start;
  for (int32_t waited = 0;;) {
    Timers().RunDue();
    WindowEvent e;
    if (!TakeEvent(e, limit < 0 ? 0 : kWaitSliceMs)) {
      waited += kWaitSliceMs;
      if (limit < 0 || (limit > 0 && waited >= limit)) return std::nullopt;
      continue;
    }
    waited = 0;
    const bool tracked = e.type == WindowEvent::Type::kMouse && e.window == window.GetId() &&
                         (e.kind == kMouseMoved || e.kind == kMouseDragged || e.kind == kMouseUp);
    // The window's own moves, drags and release are consumed here; other events go their normal
    // way, and their handlers may close the window.
    if (!tracked) {
      Dispatch(e);
      if (!window.Exists()) return std::nullopt;
      continue;
    }
    // Read again for each event, because its point is relative to where the window is now, and a
    // dispatched event may have moved it.
    const Rect b = window.GetBounds();
    mouse_ = end = {b.left + e.point.x, b.top + e.point.y};
    if (e.kind == kMouseUp) break;
  }
  // The size grows by the distance from `start`: 300 wide, dragged from x 400 to 450, gives 350.
  // std::clamp needs its upper bound not below the lower, so a maximum under the minimum is raised
  // to it.
  const Size size{
      std::clamp(from.right - from.left + end.x - start.x, minSize.width, std::max(minSize.width, maxSize.width)),
      std::clamp(from.bottom - from.top + end.y - start.y, minSize.height, std::max(minSize.height, maxSize.height))};
  if (size == Size{from.right - from.left, from.bottom - from.top}) return std::nullopt;
  return size;
}

bool Application::DeliverOpenDocumentsRequest() {
  // Checked before taking, so a request is not used up while nobody can open the documents.
  if (!openDocuments_) return false;
  const std::vector<std::string> documents = platform::mac::TakeOpenDocumentsRequest();
  if (documents.empty()) return false;
  openDocuments_(documents);
  return true;
}

bool Application::Run() {
  // A Quit from before this call does not count.
  quit_ = false;
  DeliverOpenDocumentsRequest();
  bool stuck = false;
  while (!quit_) {
    // The request is taken either way; a handler that returns false refuses it and the loop goes
    // on.
    if (platform::mac::TakeQuitRequest() && (!quitHandler_ || quitHandler_())) break;
    if (!Turn(true)) {
      stuck = true;
      break;
    }
  }
  return !stuck;
}

bool Application::RunModal(Window& window) {
  if (!window.Exists()) return true;
  modal_.push_back({&window, false});
  // The frame is found by position, as a nested RunModal may make modal_ grow and move its
  // elements.
  const size_t depth = modal_.size();
  Tips().Dismiss();  // the windows below take no input now
  // The frame must be on the stack by now: an answer given in this call may already end the loop,
  // and QuitModal would otherwise find nothing to mark.
  backEnd_->ModalStarted(window);
  bool stuck = false;
  // Quit requests wait for the main loop: a modal window is in front.
  while (!modal_[depth - 1].quit) {
    if (!Turn(false)) {
      stuck = true;
      break;
    }
  }
  modal_.resize(depth - 1);
  return !stuck;
}

bool Application::IsModalRunning(const Window& window) const {
  // A frame marked to quit no longer counts, even while its loop is still on the way out.
  return std::any_of(modal_.begin(), modal_.end(),
                     [&window](const ModalFrame& frame) { return frame.window == &window && !frame.quit; });
}

// Has no effect before RunModal has started for the window, since there is no frame to mark yet.
void Application::QuitModal(Window& window) {
  for (ModalFrame& frame : modal_) {
    if (frame.window == &window) frame.quit = true;
  }
}

// --- desktop requests ---

void Application::SetOpenDocumentsHandler(std::function<void(const std::vector<std::string>&)> handler) {
  openDocuments_ = std::move(handler);
}

void Application::SetQuitHandler(std::function<bool()> handler) {
  quitHandler_ = std::move(handler);
}

// --- menus ---

void Application::SetCommandHandlers(CommandHandler command, CommandStatusHandler status, void* user) {
  commandHandler_ = command;
  statusHandler_ = status;
  commandUser_ = user;
}

void Application::UpdateMenuStatus(int32_t menuId) {
  Menu* menu = menuBar_.FindMenu(menuId);
  if (!menu || !statusHandler_) return;
  for (MenuItem& item : menu->items) {
    if (item.command == 0) continue;
    int32_t enable = 1;
    // The item keeps its state when the handler does not know the command. A handler that returns
    // true without touching `enable` enables the item.
    if (statusHandler_(item.command, enable, commandUser_)) item.enabled = enable != 0;
  }
}

bool Application::ChooseMenuItem(int32_t menuId, int32_t itemIndex) {
  Menu* menu = menuBar_.FindMenu(menuId);
  if (!menu || !menu->Item(itemIndex)) return false;
  // The states are refreshed first, so the choice is not judged by an outdated one.
  UpdateMenuStatus(menuId);
  const MenuItem& chosen = *menu->Item(itemIndex);
  if (!chosen.enabled || chosen.separator || chosen.command == 0 || !commandHandler_) return false;
  int32_t handled = 0;
  // The result says that the command was sent; what the handler stores in `handled` is not passed
  // on.
  commandHandler_(chosen.command, kCommandSourceMenu, 0, handled, commandUser_);
  return true;
}

// --- cursor ---

bool Application::SetThemeCursor(int32_t id) {
  const CursorInfo* c = FindThemeCursor(id);
  // An unknown id leaves the current cursor as it is.
  if (!c) return false;
  cursor_ = c;
  backEnd_->CursorChanged(cursor_, cursorVisible_);
  return true;
}

bool Application::SetResourceCursor(int32_t id) {
  const CursorInfo* c = FindResourceCursor(id);
  if (!c) return false;
  cursor_ = c;
  backEnd_->CursorChanged(cursor_, cursorVisible_);
  return true;
}

void Application::ShowCursor(bool visible) {
  cursorVisible_ = visible;
  backEnd_->CursorChanged(cursor_, cursorVisible_);
}

}  // namespace qim
