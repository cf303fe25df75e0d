#include "app/shell/saveflow/main_save_flow.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

std::optional<CSaveFlow>& MainSaveFlowSlot() {
  static std::optional<CSaveFlow> flow;
  return flow;
}

}  // namespace

void SetMainSaveFlowHost(SaveFlowHost* host) {
  std::optional<CSaveFlow>& flow = MainSaveFlowSlot();
  flow.reset();
  if (host) flow.emplace(*host);
}

CSaveFlow& MainSaveFlow() {
  std::optional<CSaveFlow>& flow = MainSaveFlowSlot();
  if (!flow) {
    // A program put together without the export area: nothing could be saved.
    std::fputs("The save flow has no host: the export area was not registered.\n", stderr);
    std::abort();
  }
  return *flow;
}
