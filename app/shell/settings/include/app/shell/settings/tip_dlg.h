// The tips window: "tipdlg.aui" as a modal dialog with a "show tips at start-up" check box
// and a Next button. The check box and the index of the tip shown are kept in the settings
// ("needshowdaytips", "DayTipsIndex") when it closes. No tip panels are collected, so Next
// shows nothing new.
#pragma once

#include "app/shell/framework/qim_dialog.h"

#include <cstdint>
#include <vector>

class CTipDlg : public CQUVQimDialog {
 public:
  CTipDlg();

  // "butn_close1": a click ends with -1.
  virtual int32_t BtnCloseProc(qim::Element* element, int32_t code, void* data);
  // Over a main window lower than 574 the window is made 10 pixels lower than it (and, when
  // it is narrower than 646, 10 pixels narrower), else at its natural size; then centred,
  // shown and run until it ends. The main window is `parent`, else the application's.
  virtual void ShowDialog(qim::Window* parent);
  virtual void InitUI();
  virtual void UnInitUI() {}

  void RegisterCallBacks() override;
  void DidCreate() override;
  void WillClose() override;
  // Escape and Return end with -1.
  int32_t ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) override;

  // The rectangle the window is made with over a main window of that size; empty for the
  // layout's natural size.
  static SRect32 CreateRect(int32_t mainWidth, int32_t mainHeight);

  static int32_t BtnNextProc(qim::Element* element, void* data, void* user);
  static int32_t BtnCloseProc(qim::Element* element, int32_t code, void* data, void* user);

  long GetCurrentTip() const { return currentTip_; }

 private:
  void OnNext();

  std::vector<qim::Panel*> tips_;  // borrowed from the layout
  long currentTip_ = 0;
};
