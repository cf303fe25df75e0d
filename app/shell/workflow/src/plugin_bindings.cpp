#include "app/shell/workflow/plugin_bindings.h"

int32_t g_bOvelt = 0;

namespace {
std::unique_ptr<PluginBindings>& Installed() {
  static std::unique_ptr<PluginBindings> bindings = std::make_unique<PluginBindings>();
  return bindings;
}
}  // namespace

PluginBindings& GetPluginBindings() { return *Installed(); }

void SetPluginBindings(std::unique_ptr<PluginBindings> bindings) {
  Installed() = bindings ? std::move(bindings) : std::make_unique<PluginBindings>();
}
