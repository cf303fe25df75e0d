// Hover tips as desktop toolkits show them: the pointer resting half a second on an element
// that has a tip (its own or its nearest ancestor's) shows that tip, also when the element was
// made again under the pointer meanwhile; moving to another element, leaving the window, a
// press, a key or the wheel hides it. After a press or a key the element under the pointer
// shows no tip again until the pointer has been on another one. The application tells its one
// tracker what the person's input did; main thread only.
#pragma once

#include <cstdint>

#include "qim/element.h"
#include "qim/geometry.h"
#include "qim/panel.h"

namespace qim {

class Window;

class TipTracker {
 public:
  static constexpr double kDelaySeconds = 0.5;

  TipTracker() = default;
  TipTracker(const TipTracker&) = delete;
  TipTracker& operator=(const TipTracker&) = delete;

  // The pointer moved, no button held, to a point of the window (window coordinates).
  void PointerMoved(Window& window, Point point);
  // The pointer left the window, or the window hid or closed.
  void PointerLeft(const Window& window);
  // A press, a key or the wheel.
  void Dismiss();
  // A layout made some of its elements again (a tree's rows, as it reads its folders again):
  // the element now under the resting pointer takes the hovered one's place if that one went,
  // with its tip shown at once if the other's was.
  void ElementsReplaced();
  // The element whose tip shows, or null.
  Element* GetShown() const { return shown_.get(); }

 private:
  // The hovered element, or what is under the pointer now if it went from the layout.
  Element* FollowReplaced();
  void Show();
  void Hide();

  Ref<Element> hovered_, shown_;
  Ref<Panel> root_;  // the layout of the window the pointer is in
  uint32_t window_ = 0;
  Point point_;  // where in that window
  uint64_t timer_ = 0;
};

// The application's tracker.
TipTracker& Tips();

}  // namespace qim
