// The application: its windows, the event loop, modal loops, the queue that worker threads
// post messages into, menu commands and the cursor. One per process; everything but
// PostMessage/PostEvent runs on the thread that made it (the UI thread).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qim/window/back_end.h"
#include "qim/window/cursor.h"
#include "qim/window/menu.h"
#include "qim/window/window.h"
#include "qim/window/window_events.h"

namespace qim {

// The application target's handler for posted messages (the 'QWCE' events: the message is the
// event kind, word and long its 'QWWP' and 'QWLP' parameters).
using CustomMessageHandler = int32_t (*)(uint32_t message, intptr_t word, intptr_t lparam, void* user);
// Menu commands: (command id, 0x4000, 0, handled).
using CommandHandler = int32_t (*)(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled, void* user);
// Asked before a menu opens: non-zero when it decided, with `enable` set.
using CommandStatusHandler = int32_t (*)(int32_t command, int32_t& enable, void* user);

class Application {
 public:
  // Made on first use with the headless back end.
  static Application& Get();

  void SetBackEnd(std::unique_ptr<BackEnd> backEnd);
  BackEnd& GetBackEnd() const { return *backEnd_; }

  // --- windows ---
  const std::vector<Window*>& Windows() const { return windows_; }
  Window* FindWindow(uint32_t id) const;
  // The window whose surface shows the element, in its layout or in a pop-up open over it
  // (where QIM_ELEM_GET_ENV, QIM_ENV_GET_SURFACE and QIM_SURFACE_GET_WINDOW lead). Null for an
  // element in no window.
  Window* FindWindowOf(Element& element) const;
  void SetMainWindow(Window* window) { mainWindow_ = window; }
  Window* GetMainWindow() const { return mainWindow_; }
  // The active window (shown, not minimised), or null.
  Window* GetActiveWindow() const { return active_; }
  // Sends a synthetic mouse-moved event to the window: the mouse position relative to it, or
  // (0, 0) when the mouse is outside it.
  void SendMouseMoved(Window& window);
  Point GetMousePosition() const { return mouse_; }  // screen coordinates

  // --- loops ---
  // Runs until QuitEventLoop, a window that quits the application closes, or an allowed quit
  // request. Open-documents requests are delivered once the loop runs. False when the loop
  // gave up because nothing could arrive (headless, nothing scripted).
  bool Run();
  void QuitEventLoop() { quit_ = true; }
  // Runs a modal loop for the window until QuitModal for it or the window closes; input to
  // other windows is dropped meanwhile. False when the loop gave up (see Run).
  bool RunModal(Window& window);
  void QuitModal(Window& window);
  Window* ModalWindow() const { return modal_.empty() ? nullptr : modal_.back().window; }
  // True while a modal loop runs for the window and has not been asked to end (a script that
  // drives a dialog from inside its loop stops there once the dialog ended).
  bool IsModalRunning(const Window& window) const;
  // The grow tracking of a resize grip: follows the mouse from `start` (screen coordinates,
  // where the button went down) until the button comes up, and gives the window's size plus
  // the mouse's travel, kept within the limits. Other events are delivered meanwhile. None when
  // the size would not change, the window closed, or the wait gave up (see Run).
  std::optional<Size> TrackGrow(Window& window, Point start, Size minSize, Size maxSize);
  // Takes the next pending event without waiting and delivers it; false when none was pending.
  bool ProcessOneEvent();
  // Delivers everything pending now; returns how many.
  int32_t ProcessPendingEvents();
  // True when an Escape or Command-period key press is pending (it stays pending).
  bool CheckUserCancel() const;

  // --- queue (any thread) ---
  void PostEvent(const WindowEvent& event);
  // To a window's message handler (by the window's id, which a worker takes on the UI thread;
  // a message for a window closed meanwhile is dropped), or with id 0 to the application's
  // custom handler.
  void PostMessage(uint32_t windowId, uint32_t message, intptr_t word, intptr_t lparam);
  // The same on the UI thread, or while the window surely lives; null posts to the application.
  void PostMessage(Window* target, uint32_t message, intptr_t word, intptr_t lparam) {
    PostMessage(target ? target->GetId() : 0u, message, word, lparam);
  }
  void SetCustomMessageHandler(CustomMessageHandler handler, void* user);

  // --- other event sources (a foreign main loop, such as a web engine's) ---
  // `pump` runs on the UI thread whenever a loop looks for its next event, so what the source
  // dispatches arrives in the toolkit's loops, modal ones included. It answers true while it
  // expects more to come (a page still loading): an idle headless loop then does not count as
  // stuck. The id (never 0) is for RemoveEventSource; a source may remove itself while pumping.
  uint32_t AddEventSource(std::function<bool()> pump);
  void RemoveEventSource(uint32_t id);

  // --- desktop requests ---
  void SetOpenDocumentsHandler(std::function<void(const std::vector<std::string>&)> handler);
  // Hands the pending open-documents request to the handler, as Run does when it starts (a
  // driver that runs no loop of its own calls it). False when nothing was delivered.
  bool DeliverOpenDocumentsRequest();
  // Answers a quit request: true lets the loop end.
  void SetQuitHandler(std::function<bool()> handler);

  // --- menus ---
  MenuBar& GetMenuBar() { return menuBar_; }
  void SetCommandHandlers(CommandHandler command, CommandStatusHandler status, void* user);
  // The user chose the item (1-based) of the menu: statuses are brought up to date first;
  // an enabled item's command goes to the command handler. False when nothing was sent.
  bool ChooseMenuItem(int32_t menuId, int32_t itemIndex);
  // Asks the status handler about every item of the menu, as the menu opens, so that it is
  // drawn with the commands that can run now enabled and the others disabled.
  void UpdateMenuStatus(int32_t menuId);

  // --- cursor ---
  bool SetThemeCursor(int32_t id);     // false (cursor kept) for an unknown id
  bool SetResourceCursor(int32_t id);  // false (cursor kept) for an unknown id
  const CursorInfo* GetCursor() const { return cursor_; }
  void ShowCursor(bool visible);
  bool IsCursorVisible() const { return cursorVisible_; }

 private:
  friend class Window;
  Application();
  uint32_t AddWindow(Window& window);
  void RemoveWindow(Window& window);
  void SetActive(Window* window);
  void WindowClosing(Window& window);
  bool InputBlocked(const Window& window) const;
  void Dispatch(const WindowEvent& event);
  bool TakeEvent(WindowEvent& event, int32_t waitMs);
  // One turn of a loop: due timers, then one event (waiting a little when none). False when
  // the loop is stuck.
  bool Turn(bool wakeOnQuit);

  struct ModalFrame {
    Window* window;
    bool quit;
  };

  std::unique_ptr<BackEnd> backEnd_;
  std::vector<Window*> windows_;
  uint32_t nextId_ = 1;
  Window* mainWindow_ = nullptr;
  Window* active_ = nullptr;
  Point mouse_{};
  bool quit_ = false;
  std::vector<ModalFrame> modal_;

  mutable std::mutex queueMutex_;
  std::condition_variable queueReady_;
  std::deque<WindowEvent> queue_;

  // Pumps the event sources; true when one of them expects more.
  bool PumpEventSources();

  struct EventSource {
    uint32_t id;
    std::function<bool()> pump;
  };
  std::vector<EventSource> sources_;
  uint32_t nextSourceId_ = 1;
  bool sourcesBusy_ = false;

  CustomMessageHandler customHandler_ = nullptr;
  void* customUser_ = nullptr;
  std::function<void(const std::vector<std::string>&)> openDocuments_;
  std::function<bool()> quitHandler_;
  MenuBar menuBar_;
  CommandHandler commandHandler_ = nullptr;
  CommandStatusHandler statusHandler_ = nullptr;
  void* commandUser_ = nullptr;
  const CursorInfo* cursor_ = nullptr;
  bool cursorVisible_ = true;
};

}  // namespace qim
