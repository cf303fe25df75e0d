// A window message map: an object that talks to a host window it does not own (a plug-in's
// service attached to the application's main window).
//
// Attaching chains the map in front of the window's message handler: the window's handler
// still sees every message first; what it leaves unhandled is offered to ProcessMessage.
// The thread that attaches is taken as the UI thread. Sending is for the UI thread only;
// posting works from any thread. The map detaches itself when destroyed (the window's handler
// is put back when the map is still the one installed).
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qim/window/window.h"

namespace qim {

// A system event type: its class (four characters) and kind.
struct EventTypeSpec {
  uint32_t eventClass = 0;
  uint32_t eventKind = 0;
  friend bool operator==(const EventTypeSpec&, const EventTypeSpec&) = default;
};

inline constexpr uint32_t kEventClassKeyboard = 0x6B657962;     // 'keyb'
inline constexpr uint32_t kEventClassMouse = 0x6D6F7573;        // 'mous'
inline constexpr uint32_t kEventClassWindow = 0x77696E64;       // 'wind'
inline constexpr uint32_t kEventClassApplication = 0x51574345;  // 'QWCE': posted messages

class CQimWindMessageMap {
 public:
  CQimWindMessageMap() = default;
  CQimWindMessageMap(const CQimWindMessageMap&) = delete;
  CQimWindMessageMap& operator=(const CQimWindMessageMap&) = delete;
  virtual ~CQimWindMessageMap();

  // False for a null or closed window. Attaching again moves the map to the new window.
  bool InitQimWindMessage(Window* window);
  // The attached window while it is open, else null.
  Window* GetWindow() const;
  bool OnUiThread() const { return std::this_thread::get_id() == uiThread_; }

  // UI thread: offers the message to the window's handler (and then to ProcessMessage) at
  // once; the handled flag, 0 when no window is attached.
  int32_t SendMessage(uint32_t message, intptr_t word, intptr_t lparam);
  // Any thread: queues the message for the window; false when none is attached.
  bool PostMessage(uint32_t message, intptr_t word, intptr_t lparam);
  // A message whose word is a text valid only during this call: on the UI thread it is sent
  // with the caller's text; from another thread it is posted with a copy of the text that
  // lives until the window has handled it (or the map goes). False when nothing was sent.
  bool SendOrPostText(uint32_t message, const char16_t* text, intptr_t lparam);

  // Messages the window's own handler left unhandled; the map's default handles nothing.
  virtual int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled);
  // The message a system event type stands for.
  virtual uint32_t UnionMessageValue(const EventTypeSpec& type);
  // The system event types that carry a message.
  virtual std::vector<EventTypeSpec> TranslateMessageToMacEventType(uint32_t message);

 private:
  struct PostedText;
  static int32_t Chain(Window& window, uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled, void* user);
  void Detach();

  Window* window_ = nullptr;
  uint32_t windowId_ = 0;
  WindowMessageHandler previous_ = nullptr;
  void* previousUser_ = nullptr;
  std::thread::id uiThread_;
  std::mutex postedMutex_;
  std::set<PostedText*> posted_;  // copies in flight, owned here
};

}  // namespace qim
