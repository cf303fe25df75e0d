/*
 * Brackets the shell's progress dialog with the pop state, which is set before the dialog opens
 * and cleared after it closes, and turns Escape into a click on cancel.
 */
#include "progress_dlg.h"

#include "app/shell/framework/pop_state.h"
#include "qim/events.h"
#include "qim/pc/utf.h"
#include "qim/window/window_events.h"

namespace sprocka {

int32_t CProgressDlg::ShowProgress(const char16_t* layoutPath, const char16_t* title, const char16_t* text,
                                   qim::Window* parent, int32_t allowCancel) {
  Mac_ChangePopState(1);
  const std::string layout = layoutPath ? qim::pc::ToUtf8(layoutPath) : std::string();
  return ShowDialog(layout.c_str(), title, text, parent, allowCancel) ? 1 : 0;
}

void CProgressDlg::HideProgress() {
  // A dialog that never opened is not closed, but the pop state is cleared regardless, so this
  // call also undoes a ShowProgress that answered 0.
  if (IsShow()) CloseDialog();
  Mac_ChangePopState(0);
}

void CProgressDlg::OnWindowMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  if ((message == qim::kMsgKeyDown || message == qim::kMsgKeyRepeat) && word == qim::kCharEscape) {
    handled = 1;
    if (GetAllowCancel()) BtnCancelProc(nullptr, qim::kEventClick, nullptr);
    return;
  }
  ::CProgressDlg::OnWindowMessage(message, word, lparam, handled);
}

}  // namespace sprocka
