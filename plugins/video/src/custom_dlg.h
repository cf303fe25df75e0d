// The plug-in's modal dialog base: the shell's dialog with up to six elements bound to
// standard roles by name, Escape for Cancel and Return or Enter for OK (only when an OK
// element is named, and never while a pop-up of the dialog is open). Ends with 0 for OK and
// 1 for Cancel. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/shell/framework/qim_dialog.h"

namespace sprocka {

class CCustomDlg : public CQUVQimDialog {
 public:
  // Element names, each may be null: title and drag area, OK, cancel, close, and two further
  // roles (maximise and resize). Names are kept to 31 characters.
  CCustomDlg(const char* title, const char* ok, const char* cancel, const char* close, const char* role5,
             const char* role6);

  // Makes the dialog from the layout (a path expression) over `parent`, titled `title`,
  // centred over its parent, and runs it; the end code (-1 when it could not be made).
  virtual int32_t ShowDialog(const char16_t* layoutPath, const char16_t* title, qim::Window* parent);
  virtual void InitUI() {}
  virtual void UnInitUI() {}
  virtual void OnEscKeyDown() { OnCancel(); }
  virtual int32_t DoAskForClose() { return 1; }

  int32_t ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) override;
  void PreCreateWind(CREATESTRUCT& cs) override { cs.windowClass = qim::kWindowClassMovableModal; }
  void DidCreate() override;
  void WillClose() override;

 private:
  bool PopupOpen() const;

  std::array<std::string, 6> names_;
};

}  // namespace sprocka
