/*
 * Links a running save to the progress window: ShowProgressFunc passes the percent on and latches
 * a user cancel in the relay, and AbortProc hands that flag back.
 */
#include "app/edit/webexport/progress_relay.h"

#include <cstdint>

#include "app/shell/framework/progress_dialog.h"
#include "qim/window/application.h"

void ExportProgressRelay::ShowProgressFunc(long percent, void* relay) {
  auto* self = static_cast<ExportProgressRelay*>(relay);
  if (!self || self->cancelled_) return;
  if (SetProgress(nullptr, int32_t(percent)) || qim::Application::Get().CheckUserCancel()) self->cancelled_ = true;
}

bool ExportProgressRelay::AbortProc(void* relay) {
  const auto* self = static_cast<const ExportProgressRelay*>(relay);
  return self && self->cancelled_;
}
