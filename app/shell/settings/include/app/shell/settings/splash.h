// The splash: "about.aui" shown while the main window builds its contents at start-up, closed
// by its owner. It never closes itself; a click or the first timer tick only stops its timer.
#pragma once

#include "app/shell/framework/qim_window.h"

#include <cstdint>
#include <string>

class CSplash : public CQUVQimModalWnd {
 public:
  // `version` (may be null) is copied; an empty one hides the version line.
  explicit CSplash(const char16_t* version = nullptr);

  // Makes the window from the layout over `parent`, centres it on the screen and shows it;
  // with a period above 0 a timer of that period (toolkit units) runs on the root panel.
  // `flag` is kept and not consulted. 1 shown, 0 not.
  int32_t ShowSplash(const char* layout, long timerPeriod, int flag, qim::Window* parent);
  // Drops the panels' handlers and closes the window; nothing when it is not open.
  void CloseSplash();

  void DidCreate() override;
  virtual void InitUI();
  // Handles nothing.
  virtual int32_t ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled);

  // Handler of the root panel, "cata_Pro" and "cata_about": stops the element's timer on a
  // tick or a mouse press.
  static int32_t RootPanelProc(qim::Element* element, int32_t code, void* data, void* user);

  long GetTimerPeriod() const { return timerPeriod_; }

 private:
  long timerPeriod_ = 0;
  int flag_ = 0;
  std::u16string version_;
};
