// Drives windows without a display, as tests do: posts mouse, keys and wheel to a window
// (through the application's queue, so modal loops and filters apply), ticks the virtual
// clock, answers the next modal dialogs from a script and reads element state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qim/timer.h"
#include "qim/window/application.h"
#include "qim/window/back_end.h"

namespace qim {

class HeadlessDriver {
 public:
  // Installs a fresh headless back end in the application and puts the timers on a virtual
  // clock that only Tick moves; the destructor installs another back end and gives the clock
  // back, so scripted answers never outlive the driver they call.
  HeadlessDriver();
  ~HeadlessDriver();
  HeadlessDriver(const HeadlessDriver&) = delete;
  HeadlessDriver& operator=(const HeadlessDriver&) = delete;
  HeadlessBackEnd& GetBackEnd() { return *backEnd_; }

  // Points are window-relative. Each call delivers at once what it posts (and anything pending
  // before it); inside a scripted answer the posted input waits for the modal loop.
  void MouseDown(Window& window, Point point, int32_t modifiers = 0, int32_t clicks = 1);
  void MouseUp(Window& window, Point point, int32_t modifiers = 0, int32_t clicks = 1);
  // Moved, or dragged while the button is down.
  void MouseMove(Window& window, Point point, int32_t modifiers = 0);
  // The pointer leaves the window.
  void MouseExit(Window& window);
  void Click(Window& window, Point point, int32_t modifiers = 0);
  // Clicks the centre of the named element; false when the window lacks it.
  bool ClickElement(Window& window, std::string_view name);
  void Key(Window& window, uint8_t character, uint8_t keyCode, int32_t modifiers = 0, bool repeat = false);
  // Types text as a keyboard and input method would: one key per character, any character.
  void Type(Window& window, std::u16string_view text, int32_t modifiers = 0);
  void Wheel(Window& window, int32_t delta, int32_t axis = 1, int32_t modifiers = 0);
  // Advances the virtual clock (timers fire) and delivers pending events.
  void Tick(int64_t ticks);
  int32_t Pump();

  // The next modal loop is ended by a click on the named element of its window (or, when the
  // window lacks it, left running); the key form presses a key instead.
  void AnswerNextModalWithButton(std::string elementName);
  void AnswerNextModalWithKey(uint8_t character, uint8_t keyCode);
  size_t PendingAnswers() const { return backEnd_->PendingModalAnswers(); }

  // A text picture of an element tree: one line per element with kind, name, rectangle, state
  // and text. Until windows render, snapshots are these.
  static std::string DumpLayout(const Element& root);
  // Writes the window's layout dump (its open pop-ups after it, bottom first); false when it
  // cannot be written.
  bool SnapshotLayout(const Window& window, const std::string& path) const;

 private:
  void Post(const WindowEvent& event);
  void PostMouse(Window& window, int32_t kind, Point point, int32_t modifiers, int32_t clicks);

  ScopedVirtualClock clock_;
  HeadlessBackEnd* backEnd_;
  bool buttonDown_ = false;
  bool answering_ = false;
};

}  // namespace qim
