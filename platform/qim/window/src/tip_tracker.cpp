#include "qim/window/tip_tracker.h"

#include <utility>

#include "qim/panel.h"
#include "qim/timer.h"
#include "qim/window/application.h"
#include "qim/window/window.h"

namespace qim {

namespace {

// The element whose tip the pointer on `e` shows: `e` or its nearest ancestor with a tip.
Element* TipOwner(Element* e) {
  while (e && e->GetTip().empty()) e = e->GetParent();
  return e;
}

// The element whose tip the pointer at a point of the window shows, or null.
Element* TipOwnerAt(Window& window, Point point) {
  Panel* root = window.GetRoot();
  return root && !window.PopupAt(point) ? TipOwner(root->HitTest(point)) : nullptr;
}

}  // namespace

void TipTracker::PointerMoved(Window& window, Point point) {
  point_ = point;
  Element* target = TipOwnerAt(window, point);
  if (target == hovered_.get() && window.GetId() == window_) return;
  Hide();
  hovered_ = Ref<Element>::Retained(target);
  root_ = Ref<Panel>::Retained(window.GetRoot());
  window_ = window.GetId();
  if (target) {
    timer_ = Timers().InstallLoopTimer(kDelaySeconds, 0, [this] {
      timer_ = 0;
      Show();
    });
  }
}

void TipTracker::PointerLeft(const Window& window) {
  if (window.GetId() != window_) return;
  Hide();
  hovered_ = nullptr;
  root_ = nullptr;
  window_ = 0;
}

void TipTracker::Dismiss() {
  Hide();  // the element stays hovered: its tip comes back only after another one's
}

void TipTracker::ElementsReplaced() {
  Element* went = hovered_.get();
  if (FollowReplaced() == went || !shown_) return;
  std::exchange(shown_, nullptr)->HideTip();
  if (hovered_ && hovered_->ShowTip()) shown_ = hovered_;
}

Element* TipTracker::FollowReplaced() {
  Element* e = hovered_.get();
  if (!e || (e->GetRoot() == root_.get() && e->IsShownInTree())) return e;
  Window* window = Application::Get().FindWindow(window_);
  e = window && window->GetRoot() == root_.get() ? TipOwnerAt(*window, point_) : nullptr;
  hovered_ = Ref<Element>::Retained(e);
  return e;
}

void TipTracker::Show() {
  Element* e = FollowReplaced();
  if (e && e->ShowTip()) shown_ = hovered_;
}

void TipTracker::Hide() {
  if (timer_) Timers().RemoveLoopTimer(std::exchange(timer_, 0));
  if (shown_) std::exchange(shown_, nullptr)->HideTip();
}

TipTracker& Tips() {
  // Left at exit: releasing elements then could reach services already gone.
  static auto* tracker = new TipTracker;
  return *tracker;
}

}  // namespace qim
