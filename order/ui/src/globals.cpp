/*
 * Defines the order code's shared pointers, null at first, and caps the engine's display scale at
 * kMaxRatio.
 */
#include "ordrel/globals.h"

#include <algorithm>

#include "qim/engine_config.h"

namespace ordrel {

COrderFrame* g_OrderPanel = nullptr;
qim::Window* g_hFrameWnd = nullptr;
double g_dRatio = 1.0;
void* g_hListContainer = nullptr;

double OrderScreenRatio() {
  return std::min(qim::GetEngineConfig(qim::kEngineConfigDisplayScale), kMaxRatio);
}

}  // namespace ordrel
