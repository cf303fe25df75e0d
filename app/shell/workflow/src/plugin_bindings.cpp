/*
 * Holds the one installed PluginBindings object and brings its ordering service up on demand.
 * OrderingReady first starts ordering if a root panel is set, then reports whether the center is
 * up.
 */
#include "app/shell/workflow/plugin_bindings.h"

#include "app/shell/framework/message_box.h"

int32_t g_bOvelt = 0;

namespace {
std::unique_ptr<PluginBindings>& Installed() {
  static std::unique_ptr<PluginBindings> bindings = std::make_unique<PluginBindings>();
  return bindings;
}
}  // namespace

void PluginBindings::StartOrdering(qim::Panel* root) {
  g_bOvelt = InitOrderCenter();
  InitOrderPanel(root);
}

void PluginBindings::EnsureOrderingStarted() {
  if (orderingStarted_ || !orderRoot_) return;
  // Set before the start itself, so a nested call made during InitOrderPanel returns at once.
  orderingStarted_ = true;
  StartOrdering(orderRoot_);
}

void PluginBindings::StopOrdering() {
  if (orderingStarted_) {
    UninitOrderPanel();
    UninitOrderCenter();
  }
  orderingStarted_ = false;
  orderRoot_ = nullptr;
}

bool PluginBindings::OrderingReady() {
  EnsureOrderingStarted();
  // Tries the center again on each call while it is down, without building the panel a second
  // time.
  if (!g_bOvelt) g_bOvelt = InitOrderCenter();
  if (g_bOvelt) return true;
  QMessageBox(kMsgOrderingNotAvailable, kMbIconError);
  return false;
}

PluginBindings& GetPluginBindings() {
  return *Installed();
}

void SetPluginBindings(std::unique_ptr<PluginBindings> bindings) {
  // Destroys the previous object, so references taken earlier from GetPluginBindings end here.
  Installed() = bindings ? std::move(bindings) : std::make_unique<PluginBindings>();
}
