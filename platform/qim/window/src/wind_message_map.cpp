/*
 * Hooks an object into a window's message handling and lets other threads hand it text.
 * InitQimWindMessage saves the window's handler and installs Chain, which asks the saved handler
 * first and ProcessMessage only when that leaves the message unhandled. SendOrPostText sends at
 * once on the UI thread; elsewhere it posts a copy that Chain unpacks later. The copies not yet
 * delivered are kept in posted_, guarded by postedMutex_.
 */
#include "qim/window/wind_message_map.h"

#include <memory>

#include "qim/window/application.h"

namespace qim {

namespace {

// The map's own posted message: its word is a PostedText of the map that posted it.
constexpr uint32_t kMsgPostedText = 0x514D5458;  // 'QMTX'

}  // namespace

// Carries its own copy of the text, because the sender's buffer may be gone by the time the
// message is delivered.
struct CQimWindMessageMap::PostedText {
  uint32_t message;
  std::u16string text;
  intptr_t lparam;
};

CQimWindMessageMap::~CQimWindMessageMap() {
  Detach();
  for (PostedText* p : posted_) delete p;
}

bool CQimWindMessageMap::InitQimWindMessage(Window* window) {
  if (!window || !window->Exists()) return false;
  // Without this a second call could save Chain as its own predecessor, and it would then call
  // itself without end.
  Detach();
  uiThread_ = std::this_thread::get_id();
  window_ = window;
  windowId_ = window->GetId();
  previous_ = window->GetMessageHandler(&previousUser_);
  window->SetMessageHandler(&CQimWindMessageMap::Chain, this);
  return true;
}

Window* CQimWindMessageMap::GetWindow() const {
  // The stored pointer is only compared, not followed, until the id proves that the same window is
  // still registered.
  if (!window_ || Application::Get().FindWindow(windowId_) != window_) return nullptr;
  return window_;
}

void CQimWindMessageMap::Detach() {
  if (Window* window = GetWindow()) {
    void* user = nullptr;
    // The saved handler is put back only while this map is the current one, so that a handler
    // installed later is not thrown out.
    if (window->GetMessageHandler(&user) == &CQimWindMessageMap::Chain && user == this) {
      window->SetMessageHandler(previous_, previousUser_);
    }
  }
  window_ = nullptr;
  windowId_ = 0;
  previous_ = nullptr;
  previousUser_ = nullptr;
}

int32_t CQimWindMessageMap::Chain(Window& window, uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled,
                                  void* user) {
  auto* map = static_cast<CQimWindMessageMap*>(user);
  if (message == kMsgPostedText) {
    auto* posted = reinterpret_cast<PostedText*>(word);
    {
      std::lock_guard<std::mutex> lock(map->postedMutex_);
      // The set decides by address alone, before the word is read as a PostedText.
      if (map->posted_.erase(posted) == 0) return 0;  // not ours
    }
    // The lock is released by now, so the handler may itself call SendOrPostText.
    std::unique_ptr<PostedText> own(posted);
    handled = window.SendMessage(posted->message, reinterpret_cast<intptr_t>(posted->text.c_str()), posted->lparam);
    return 0;
  }
  int32_t result = 0;
  handled = 0;
  if (map->previous_) result = map->previous_(window, message, word, lparam, handled, map->previousUser_);
  if (!handled) result = map->ProcessMessage(message, word, lparam, handled);
  return result;
}

int32_t CQimWindMessageMap::SendMessage(uint32_t message, intptr_t word, intptr_t lparam) {
  Window* window = GetWindow();
  return window ? window->SendMessage(message, word, lparam) : 0;
}

bool CQimWindMessageMap::PostMessage(uint32_t message, intptr_t word, intptr_t lparam) {
  if (windowId_ == 0) return false;
  Application::Get().PostMessage(windowId_, message, word, lparam);
  return true;
}

bool CQimWindMessageMap::SendOrPostText(uint32_t message, const char16_t* text, intptr_t lparam) {
  if (windowId_ == 0) return false;
  if (OnUiThread()) {
    // Here the caller's pointer goes through as it is, null included; the posted way turns null
    // into an empty string.
    SendMessage(message, reinterpret_cast<intptr_t>(text), lparam);
    return true;
  }
  auto* posted = new PostedText{message, text ? std::u16string(text) : std::u16string(), lparam};
  {
    std::lock_guard<std::mutex> lock(postedMutex_);
    // Entered before the message is posted, since the UI thread may handle it at once and would
    // not find it in the set.
    posted_.insert(posted);
  }
  Application::Get().PostMessage(windowId_, kMsgPostedText, reinterpret_cast<intptr_t>(posted), 0);
  return true;
}

int32_t CQimWindMessageMap::ProcessMessage(uint32_t, intptr_t, intptr_t, int32_t&) {
  return 0;
}

uint32_t CQimWindMessageMap::UnionMessageValue(const EventTypeSpec& type) {
  switch (type.eventClass) {
    case kEventClassMouse:
      // Mouse messages are the event kind plus 6000, so a kind of 2 other than the wheel becomes
      // 6002. Window::DeliverMouse uses the same offset and TranslateMessageToMacEventType takes
      // it off again.
      return type.eventKind == kMouseWheel ? kMsgWheel : 6000u + type.eventKind;
    default:
      return type.eventKind;
  }
}

std::vector<EventTypeSpec> CQimWindMessageMap::TranslateMessageToMacEventType(uint32_t message) {
  switch (message) {
    case kMsgKeyDown:
    case kMsgKeyRepeat:
      return {{kEventClassKeyboard, message}};
    case kMsgWheel:
      return {{kEventClassMouse, uint32_t(kMouseWheel)}};
    case kMsgMouseDown:
    case kMsgMouseUp:
    case kMsgMouseMoved:
    case kMsgMouseDragged:
      return {{kEventClassMouse, message - 6000u}};
    case kMsgBoundsChanged:
      return {{kEventClassWindow, message}};
    default:
      return {{kEventClassApplication, message}};
  }
}

}  // namespace qim
