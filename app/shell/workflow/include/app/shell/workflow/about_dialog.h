// The About box: the product panel of "about.aui" with the version, over the main window.
// Escape, Return or a click anywhere closes it. While it is up the main window takes no
// mouse input.
#pragma once

#include <cstdint>
#include <string>

#include "app/shell/qim_dialog.h"

class CAboutDlg : public CQUVQimDialog {
 public:
  explicit CAboutDlg(std::u16string version) : version_(std::move(version)) {}

  int32_t ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) override;
  void DidCreate() override;

 protected:
  void OnWindowMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;

 private:
  std::u16string version_;
};

// Shows the About box and returns when it is closed.
void ShowAboutBox(const std::u16string& version);

// True while a message box or the About box is up.
extern int32_t g_isAboutPopup;
