// The panel of a step whose module registered none: a layout naming the step, so the workflow
// can be walked before every step exists.
#pragma once

#include <cstdint>

#include "app/shell/framework/callback_map.h"
#include "app/shell/workflow/option_panel.h"

class CPlaceholderPanel : public CQUVQimCallbackMap, public COptionPanel {
 public:
  CPlaceholderPanel(int32_t slot, qim::Panel* parent);

  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;
  int32_t DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) override;
};
