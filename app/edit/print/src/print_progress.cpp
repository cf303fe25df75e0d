/*
 * Shows a print job's progress in the shell's progress dialog and reports cancelling. Begin loads
 * the text that each later Progress call shows again, so it has to come first; End takes the
 * dialog down.
 */
#include "app/edit/print/print_progress.h"

#include "app/shell/framework/platform_tools.h"
#include "app/shell/framework/progress_dialog.h"
#include "app/shell/framework/string_res.h"
#include "qim/window/application.h"

namespace app::edit::print {

namespace {

constexpr int32_t kStrPrinting = 0x27;

qim::Window* MainWindow() {
  qim::Window* main = qim::Application::Get().GetMainWindow();
  // A main window that no longer exists counts as none, so callers test only for null.
  return main && main->Exists() ? main : nullptr;
}

}  // namespace

void PrintProgressHost::AfterDialog() {
  if (qim::Window* main = MainWindow()) Mac_SendMouseEventToWindow(main);
}

void PrintProgressHost::Begin() {
  char16_t text[256] = {};
  ResLoadString(kStrPrinting, text, 256);
  text_ = text;
  ShowProgress(text_.c_str(), MainWindow(), 1);
}

void PrintProgressHost::End() {
  HideProgress();
}

bool PrintProgressHost::Progress(int32_t percent) {
  // True means go on: SetProgress returned 0.
  return SetProgress(text_.c_str(), percent) == 0;
}

bool PrintProgressHost::CancelPending() {
  return qim::Application::Get().CheckUserCancel();
}

}  // namespace app::edit::print
