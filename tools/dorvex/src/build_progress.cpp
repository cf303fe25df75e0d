/*
 * Brings the toolkit up in the constructor and takes it down in reverse order in the destructor,
 * with the progress window open in between. The caller feeds percentages in and learns from each
 * result whether to go on.
 */
#include "build_progress.h"

#include <cstring>

#include "app/shell/framework/progress_dialog.h"
#include "app/shell/framework/qim_app.h"
#include "app/shell/framework/string_res.h"
#include "qim/display/display_back_end.h"
#include "qim/window/application.h"
#include "qim/window/back_end.h"

namespace dorvex {

namespace {

constexpr int32_t kSavingText = 0x26;
constexpr int32_t kTextChars = 256;

}  // namespace

BuildProgress::BuildProgress() {
  qim::Application::Get().SetBackEnd(qim::display::MakeBackEnd());
  QimAppEnvironment environment;
  std::strcpy(environment.uiFolder, "../UI");
  app_ = std::make_unique<CQUVQimApp>(&environment);
  app_->InitInstance();
  InitRes("stringRes.aui");
  char16_t text[kTextChars] = {};
  ResLoadString(kSavingText, text, kTextChars);
  ShowProgress(text, nullptr, 1);
}

BuildProgress::~BuildProgress() {
  HideProgress();
  ReleaseRes();
  app_->ExitInstance();
  // Back to a plain back end before the display goes, so no window outlives it.
  qim::Application::Get().SetBackEnd(std::make_unique<qim::HeadlessBackEnd>());
}

bool BuildProgress::Report(int32_t percent) {
  // The new percentage is set before the cancel check; a nonzero result from SetProgress already
  // gives false and skips that check.
  return SetProgress(nullptr, percent) == 0 && !qim::Application::Get().CheckUserCancel();
}

}  // namespace dorvex
