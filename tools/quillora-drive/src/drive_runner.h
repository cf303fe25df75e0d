// Runs a drive script against the program running in this process. Lines run in order on the
// UI thread; when a line opens a modal dialog or message box, the following lines run inside
// its modal loop (or an `answer` given earlier ends it) until it closes, so the script drives
// it. The first line that fails stops the script: "line N: what failed".
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drive_script.h"
#include "qim/geometry.h"
#include "qim/timer.h"
#include "qim/window/back_end.h"

namespace drive {

class Runner {
 public:
  // `display`: the toolkit runs on the wall clock, and `tick` and `wait` let that much real time
  // pass as the loop runs. Headless, the runner puts the toolkit on a virtual clock for its
  // lifetime, which only `tick` and `wait` move, so a script's outcome does not depend on speed.
  explicit Runner(bool display) : display_(display) {
    if (!display) virtualClock_.emplace();
  }

  // 0 when every line held, else 1 with Failure() set.
  int32_t Run(const std::vector<ScriptLine>& lines);
  const std::string& Failure() const { return failure_; }

  // A modal loop starts: an `answer` ends it, or the script goes on inside it.
  void OnModalStarted(qim::Window& window);
  // The application looks for its next event: the next step of a drag goes in, placed where
  // the mouse is on screen relative to where the window is now (a drag may move the window).
  void FeedGesture();

 private:
  struct Answer {
    int32_t line;
    std::string what;
  };
  struct GestureStep {
    int32_t kind;
    qim::Point screen;
    int32_t clicks;
  };
  void RunLines();
  bool Execute(const ScriptLine& line);
  bool Fail(const ScriptLine& line, const std::string& what);
  void CloseModal(qim::Window& window);
  bool ApplyAnswer(const Answer& answer, qim::Window& window, std::string& why);

  bool Click(const ScriptLine& line, int32_t clicks);
  bool Key(const ScriptLine& line);
  // Keys typed ahead: posted right after the next click's own events, before the program sees
  // any of them.
  bool Ahead(const ScriptLine& line);
  bool Type(const ScriptLine& line);
  bool Choose(const ScriptLine& line);
  bool Drag(const ScriptLine& line);
  bool Wheel(const ScriptLine& line);
  bool Menu(const ScriptLine& line);
  bool Wait(const ScriptLine& line);
  bool Tick(const ScriptLine& line);
  bool Expect(const ScriptLine& line);
  bool AnswerLine(const ScriptLine& line);
  bool AnswerFile(const ScriptLine& line);
  bool Snap(const ScriptLine& line);
  // The web page in front (the check-out dialog's): fill, click, wait for an element.
  bool Page(const ScriptLine& line);

  // Lets `ms` milliseconds of toolkit time pass, delivering what arrives; with a condition,
  // stops as soon as it holds (true) or when the time is up (false).
  template <class Condition>
  bool PassTime(int64_t ms, Condition holds);

  bool display_;
  std::optional<qim::ScopedVirtualClock> virtualClock_;
  const std::vector<ScriptLine>* lines_ = nullptr;
  size_t next_ = 0;
  bool stopped_ = false;
  std::string failure_;
  std::deque<Answer> answers_;
  std::vector<int32_t> fileAnswerLines_;
  std::deque<GestureStep> gesture_;
  // The dialogs whose modal loops the lines run in, innermost last; a wait stops early
  // (interrupted_) when the innermost one closes.
  std::vector<qim::Window*> modals_;
  bool interrupted_ = false;
  uint32_t gestureWindow_ = 0;
  // The keys of the last `ahead` line, waiting for the next click, and that line's number.
  std::vector<std::string> ahead_;
  int32_t aheadLine_ = 0;
};

// Wraps the back end the program runs on, handing modal loops to the runner.
class DriveBackEnd : public qim::BackEnd {
 public:
  DriveBackEnd(std::unique_ptr<qim::BackEnd> inner, Runner& runner) : inner_(std::move(inner)), runner_(runner) {}
  qim::Rect AvailableScreenBounds() const override { return inner_->AvailableScreenBounds(); }
  void WindowCreated(qim::Window& w) override { inner_->WindowCreated(w); }
  void WindowClosed(qim::Window& w) override { inner_->WindowClosed(w); }
  void WindowChanged(qim::Window& w) override { inner_->WindowChanged(w); }
  void CursorChanged(const qim::CursorInfo* c, bool visible) override { inner_->CursorChanged(c, visible); }
  void ModalStarted(qim::Window& w) override {
    inner_->ModalStarted(w);
    runner_.OnModalStarted(w);
  }
  int32_t IdleWaitMs() const override { return inner_->IdleWaitMs(); }
  void PumpEvents() override {
    inner_->PumpEvents();
    runner_.FeedGesture();
  }

 private:
  std::unique_ptr<qim::BackEnd> inner_;
  Runner& runner_;
};

}  // namespace drive
