// Where windows appear. The headless back end (tests, CI) has a fixed screen and draws
// nothing; a display back end puts each window on screen and feeds real input into the
// application's queue. Both run the same element trees, layouts, timers and modal loops.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qim/geometry.h"

namespace qim {

class Window;
struct CursorInfo;

class BackEnd {
 public:
  virtual ~BackEnd() = default;
  // The main screen's area available to windows (without menu bar and dock).
  virtual Rect AvailableScreenBounds() const = 0;
  virtual void WindowCreated(Window&) {}
  virtual void WindowClosed(Window&) {}
  // Bounds, visibility or state changed.
  virtual void WindowChanged(Window&) {}
  virtual void CursorChanged(const CursorInfo*, bool /*visible*/) {}
  // A modal loop starts for the window (the headless back end answers it from its script).
  virtual void ModalStarted(Window&) {}
  // How long a loop may wait when nothing is pending, in milliseconds, before it counts as
  // stuck and gives up: 0 waits for ever (a display); a negative answer gives up at once.
  virtual int32_t IdleWaitMs() const = 0;
  // Called on the UI thread whenever the application looks for its next event: a display
  // back end moves the platform's pending input into the queue and presents what changed.
  virtual void PumpEvents() {}
  // Brings the shown windows on screen up to date at once, taking no input.
  virtual void Present() {}
};

class HeadlessBackEnd : public BackEnd {
 public:
  Rect AvailableScreenBounds() const override { return screen_; }
  void SetAvailableScreenBounds(const Rect& screen) { screen_ = screen; }
  void ModalStarted(Window& window) override;
  int32_t IdleWaitMs() const override { return stallMs_; }
  // How long an idle loop waits for a worker thread's message before it counts as stuck.
  void SetStallMs(int32_t ms) { stallMs_ = ms; }
  // Scripted answers for the next modal loops, one each, in order.
  void PushModalAnswer(std::function<void(Window&)> answer);
  size_t PendingModalAnswers() const;

 private:
  Rect screen_{0, 22, 1440, 900};
  int32_t stallMs_ = 2000;
  std::vector<std::function<void(Window&)>> answers_;
  size_t nextAnswer_ = 0;
};

}  // namespace qim
