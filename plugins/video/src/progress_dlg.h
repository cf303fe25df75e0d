// The plug-in's progress window ("Progress.aui" of its bundle) around frame extraction,
// stitching and export: the shell's progress window, shown with the plug-in's own layout
// and title, in front of a disabled host, and with Escape as a second way to cancel.
// One dialog per long operation: ShowProgress, SetProgress after each step until it answers
// non-zero, HideProgress. Main thread only.
#pragma once

#include <cstdint>

#include "app/shell/framework/progress_dialog.h"

namespace sprocka {

class CProgressDlg : public ::CProgressDlg {
 public:
  // Disables the host's root panel (remembering the focus), then ShowDialog. 1 shown, 0 not.
  int32_t ShowProgress(const char16_t* layoutPath, const char16_t* title, const char16_t* text, qim::Window* parent,
                       int32_t allowCancel);
  // Closes a shown window, then enables the host's root panel and gives the focus back.
  void HideProgress();

 protected:
  // Escape is always swallowed; it cancels only when cancelling is allowed.
  void OnWindowMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;
};

}  // namespace sprocka
