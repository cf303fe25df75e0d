// The About box: "about.aui" as a modal dialog with the product version. A click on any of its
// panels ends it with 0, Escape with -1; Return does nothing; Shift-"/" opens the help.
#pragma once

#include "app/shell/framework/qim_dialog.h"

#include <cstdint>
#include <string>

// Opens the help page of a workflow step (0 the first). Connected by the main window; until
// then Shift-"/" in the About box opens nothing.
using HelpPageOpener = void (*)(long page);
void SetAboutHelpOpener(HelpPageOpener opener);

class CAboutDlg : public CQUVQimDialog {
 public:
  // `version` (may be null) is copied; an empty one hides the version line.
  explicit CAboutDlg(const char16_t* version);

  // Makes the box over `parent`, centres it on the screen, shows it and runs it until it ends.
  virtual void ShowDialog(qim::Window* parent);
  virtual void InitUI();
  virtual void UnInitUI() {}

  void DidCreate() override;
  void WillClose() override;
  int32_t ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) override;

  // Handler of the root panel, "hcata", "cata1" and "cata_Pro": a mouse press ends with 0.
  static int32_t PanelProc(qim::Element* element, int32_t code, void* data, void* user);

 private:
  std::u16string version_;
};
