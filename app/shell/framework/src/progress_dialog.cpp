/*
 * Runs the one progress dialog of a long task on the main thread's own event loop. ShowProgress
 * disables the main window and opens the dialog; the task then calls SetProgress, which draws,
 * processes an event and reports a cancel; HideProgress closes the dialog and gives the main
 * window back. Cancelling only sets a flag, so the task has to look at the result of SetProgress
 * and stop by itself.
 */
#include "app/shell/framework/progress_dialog.h"

#include <cstdio>

#include "app/shell/framework/map_handler.h"
#include "app/shell/framework/platform_tools.h"
#include "app/shell/framework/pop_state.h"
#include "app/shell/framework/string_res.h"
#include "qim/as.h"
#include "qim/pc/utf.h"
#include "qim/scroll_bar.h"
#include "qim/timer.h"
#include "qim/window/keyboard_focus.h"

namespace {

std::u16string CutProgressText(const char16_t* text) {
  const std::u16string_view s(text);
  return std::u16string(s.substr(0, qim::pc::Utf16PrefixLength(s, CProgressDlg::kTextChars - 1)));
}

}  // namespace

CProgressDlg& ProgressDialog() {
  static CProgressDlg dialog;
  return dialog;
}

bool CProgressDlg::ShowDialog(const char* layout, const char16_t* title, const char16_t* text, qim::Window* parent,
                              int32_t allowCancel) {
  // Set before Create, since InitUI reads the title, the text and allowCancel_ while the dialog is
  // being built.
  allowCancel_ = allowCancel;
  if (title) title_ = CutProgressText(title);
  if (text) text_ = CutProgressText(text);
  cancelled_ = 0;
  percent_ = 0;
  redrawn_ = false;
  if (!Create(layout, nullptr, parent)) return false;
  RepositionWindow(kQimCentreOnScreen);
  // Possible only after Create, as InitUI looks the element up.
  if (viewNotes_) viewNotes_->Show(allowCancel_ != 0);
  ShowWindow(qim::kShowNormal);
  shown_ = 1;
  return true;
}

void CProgressDlg::CloseDialog() {
  shown_ = 0;
  // From here on the member SetProgress answers 1 without touching the closed window.
  cancelled_ = 1;
  text_.assign(1, u' ');
  Close();
}

void CProgressDlg::DidCreate() {
  CQUVQimModalWnd::DidCreate();
  EnableResize(0);
  InitUI();
}

void CProgressDlg::InitUI() {
  InitCallBack(GetCatalog());
  if (qim::Element* title = GetElementByName("view_title", 1)) title->SetText(title_);
  viewText_ = GetElementByName("view_text", 1);
  viewNotes_ = GetElementByName("view_notes", 1);
  viewPercent_ = GetElementByName("view", 1);
  bar_ = GetElementByName("hscrl_process", 1);
  if (bar_) bar_->Enable(false);  // shows progress; the user cannot move it
  if (viewText_) viewText_->SetText(text_);
  if (viewPercent_) viewPercent_->SetText(u"0%");
  // Escape does what Cancel does, through the same button.
  if (qim::Window* window = GetWindow(); window && allowCancel_) {
    if (qim::Element* cancel = GetElementByName("butn_Cancel", 1)) qim::SetCancelButton(*window, cancel);
  }
}

void CProgressDlg::WillClose() {
  // The element pointers are borrowed from the layout, so they are cleared when the window goes;
  // Draw checks them for null.
  UnInitUI();
  shown_ = 0;
  viewText_ = viewNotes_ = viewPercent_ = bar_ = nullptr;
}

void CProgressDlg::RegisterCallBacks() {
  CQUVQimModalWnd::RegisterCallBacks();
  AddCallBack("butn_Cancel", &CProgressDlg::BtnCancelProc);
  AddCallBack("hscrl_process", &CProgressDlg::ScrollBarProc);
}

int32_t CProgressDlg::BtnCancelProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventClick) cancelled_ = 1;
  return 0;
}

int32_t CProgressDlg::ScrollBarProc(qim::Element* element, int32_t code, void*) {
  if (code == qim::kEventScrollStep || code == qim::kEventScrollSet || code == qim::kEventScrollTrack) {
    // Scrolling by hand is undone by going back to 0; the next Draw sets the true position.
    if (qim::ScrollBar* bar = qim::As<qim::ScrollBar>(element)) bar->SetScrollPos(0);
  }
  return 0;
}

int32_t CProgressDlg::BtnCancelProc(qim::Element* element, int32_t code, void* data, void* user) {
  return user ? map_handler::OwnerOf<CProgressDlg>(user)->BtnCancelProc(element, code, data) : 0;
}

int32_t CProgressDlg::ScrollBarProc(qim::Element* element, int32_t code, void* data, void* user) {
  return user ? map_handler::OwnerOf<CProgressDlg>(user)->ScrollBarProc(element, code, data) : 0;
}

int32_t CProgressDlg::SetProgress(const char16_t* text, int32_t percent) {
  // The text is stored even if nothing is drawn now, and appears with the next Draw.
  if (text) text_ = CutProgressText(text);
  if (cancelled_) return 1;
  // An unchanged percentage returns before any event is processed, so a cancel is noticed only
  // when the number moves. The count starts at 0, so a first call with 0 draws nothing.
  if (percent == percent_) return 0;
  percent_ = percent;
  const int64_t now = qim::Timers().GetClock().NowTicks();
  // Redraws are spaced by a minimum number of ticks so that frequent calls do not slow the task;
  // the first one is drawn regardless.
  if (!redrawn_ || now - lastRedraw_ >= kTicksBetweenRedraws) {
    redrawn_ = true;
    lastRedraw_ = now;
    Draw(percent);
  }
  // Done even when the redraw was skipped, as this is where a click on Cancel sets cancelled_.
  Mac_ProcessEvent(GetWindow());
  if (cancelled_) CloseDialog();
  return cancelled_;
}

void CProgressDlg::Draw(int32_t percent) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d%%", percent);
  if (viewPercent_) viewPercent_->SetTextA(digits);
  // Set only when it differs, which spares a needless update of the element.
  if (viewText_ && viewText_->GetText() != text_) viewText_->SetText(text_);
  if (qim::ScrollBar* bar = qim::As<qim::ScrollBar>(bar_)) {
    qim::ScrollInfo info;
    info.mask = qim::kScrollMin | qim::kScrollMax | qim::kScrollPos | qim::kScrollPage;
    info.min = 0;
    info.max = 100;
    info.pos = percent;
    bar->SetInfo(info);
  }
}

void ShowProgress(const char16_t* text, qim::Window* parent, int32_t allowCancel) {
  // Before the dialog opens, so that the focus remembered is the one the person had until then.
  Mac_ChangePopState(1);
  char16_t title[256] = {};
  ResLoadString(1, title, 256);
  ProgressDialog().ShowDialog("Progress.aui", title, text, parent, allowCancel);
}

int32_t SetProgress(const char16_t* text, int32_t percent) {
  CProgressDlg& dialog = ProgressDialog();
  if (!dialog.IsShow()) return 0;
  return dialog.SetProgress(text, percent);
}

void HideProgress() {
  CProgressDlg& dialog = ProgressDialog();
  if (dialog.IsShow()) dialog.CloseDialog();
  // Done even if a cancel has already closed the dialog, or the main window would stay disabled.
  Mac_ChangePopState(0);
}

int32_t GetAllowCancel() {
  return ProgressDialog().GetAllowCancel();
}
