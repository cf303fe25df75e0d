// The modal dialog base: "butn_Ok" and "butn_Cancel" end it with 0 and 1, and a dialog closed
// any other way ends with -1. Keys reach ProcessMessage after the dialog key filter: Return
// counts only from the Return key, Enter only from the keypad (and arrives as 13), Escape
// only from the Escape key; the same characters typed any other way (Control-M) are
// swallowed. Keys ProcessMessage leaves go on to the focused edit box.
#pragma once

#include <cstdint>
#include <string>

#include "app/shell/framework/qim_window.h"

class CQUVQimDialog : public CQUVQimModalWnd {
 public:
  CQUVQimDialog() = default;

  virtual int32_t OnQimOK(qim::Element* element, void* data);
  virtual int32_t OnQimCancel(qim::Element* element, void* data);
  // Shows the window, runs a modal loop until EndDialog, closes the window and returns the
  // end code (-1 for a dialog that was never made).
  virtual int32_t DoModal();
  // Stores the code, ends the modal loop, activates the main window and sends it a synthetic
  // mouse-moved event.
  virtual void EndDialog(int32_t code);
  // Message 1 key down, 2 key repeat; `wparam` the character, `lparam` the modifiers. Set
  // `handled` for a key that must go no further.
  virtual int32_t ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled);
  virtual void OnOK() { EndDialog(0); }
  virtual void OnCancel() { EndDialog(1); }

  void RegisterCallBacks() override;
  void SetDefaultCallBackName(const char* name, int32_t kind) override;
  void DidCreate() override;
  void WillClose() override {}

  int32_t GetEndCode() const { return endCode_; }

  static int32_t OnQimOK(qim::Element* element, void* data, void* user);
  static int32_t OnQimCancel(qim::Element* element, void* data, void* user);

 protected:
  void OnWindowMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;

 private:
  void InstallDialogEvent();

  int32_t endCode_ = -1;
};

// The main bundle's name, read once; the title of every dialog.
const std::u16string& DialogTitle();
