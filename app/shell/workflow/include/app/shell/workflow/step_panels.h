// The workflow steps and the factory that builds their panels. A step's own module
// registers its panel class for its slots; a slot nobody registered gets a placeholder panel
// naming the step, so the workflow can be walked before every step exists.
#pragma once

#include <cstdint>
#include <functional>

#include "app/shell/workflow/option_panel.h"

enum enumOptionPanel : int32_t {
  OP_GETPHOTO = 0,
  OP_ADJUSTORDER = 1,
  OP_ADJUSTORDER_V = 2,
  OP_VIEW = 3,
  OP_VIEW_V = 4,
  OP_EDIT = 5,
  OP_EDIT_V = 6,
  OP_PRINT = 7,
  OP_ADJUSTORDER_TILE = 8,
  OP_MANUAL = 9,
  OP_MANUAL_V = 10,
  OP_FINETUNE = 11,
  OP_FINETUNE_V = 12,
  OP_VIDEO = 13,   // the video plug-in owns the display layer
  OP_ONLINE = 14,  // the print-ordering library owns the display layer
};
inline constexpr int32_t kOptionPanelCount = 15;

struct StepInfo {
  const char* layout;  // null for the steps without a panel
  int32_t helpPage;
  const char* title;  // what the placeholder shows
};
// The step table; null for a number outside 0..14.
const StepInfo* GetStepInfo(int32_t step);

// Builds a slot's panel inside `parent` from `layout`; the controller owns the result.
using StepPanelMaker = std::function<COptionPanel*(int32_t slot, qim::Panel* parent, const char* layout)>;
// Whether the slot has a panel of its own (all but the video and online order steps).
bool HasOwnPanel(int32_t slot);
// Registers the maker for a slot with a panel of its own, replacing an earlier one; an empty
// maker goes back to the placeholder. False for another slot.
bool RegisterStepPanel(int32_t slot, StepPanelMaker maker);
// Registers the panel class of a step for its slots: each builds a `Panel(parent, layout)`.
// False when a slot has no panel of its own.
template <class Panel, class... Slots>
bool RegisterStep(Slots... slots) {
  const auto make = [](int32_t, qim::Panel* parent, const char* layout) -> COptionPanel* {
    return new Panel(parent, layout);
  };
  bool all = true;
  ((all = RegisterStepPanel(slots, make) && all), ...);
  return all;
}
// The registered panel, or the placeholder.
COptionPanel* MakeStepPanel(int32_t slot, qim::Panel* parent);

// The print panel's printer set-up (orientation → non-zero when set up), registered by the
// print step with its panel; without one printer set-up fails.
using PrinterSetup = std::function<int32_t(COptionPanel* printPanel, int32_t orientation)>;
void RegisterPrinterSetup(PrinterSetup setup);
int32_t SetupPrinterOn(COptionPanel* printPanel, int32_t orientation);
