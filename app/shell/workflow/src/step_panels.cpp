/*
 * Keeps the table of workflow steps and builds the panel for a slot. A maker registered for the
 * slot is called with the slot's layout; without one, a placeholder panel is made. A slot whose
 * entry has no layout refuses makers and gets no panel.
 */
#include "app/shell/workflow/step_panels.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "app/shell/workflow/placeholder_panel.h"

namespace {

// Indexed by slot, so the lines must stand in the order of the slot constants; the assertions
// below check the count and the titles, not the order.
constexpr StepInfo kSteps[] = {
    {"step1.aui", 1, "Get photos"},
    {"step2.aui", 2, "Arrange photos"},
    {"step2_vertical.aui", 2, "Arrange photos (vertical)"},
    {"step3.aui", 3, "Panorama"},
    {"step3_vertical.aui", 3, "Panorama (vertical)"},
    {"frame.aui", 5, "Edit"},
    {"frame_vertical.aui", 5, "Edit (vertical)"},
    {"print.aui", 4, "Print"},
    {"step2_tile.aui", 2, "Arrange tiles"},
    {"finetune.aui", 6, "Manual seams"},
    {"finetune_vertical.aui", 6, "Manual seams (vertical)"},
    {"adjust.aui", 7, "Fine-tune"},
    {"adjust_vertical.aui", 7, "Fine-tune (vertical)"},
    {nullptr, 10, "Video"},
    {nullptr, 9, "Online order"},
};
static_assert(std::size(kSteps) == kOptionPanelCount, "every slot has its line in kSteps");
static_assert(std::ranges::all_of(kSteps, [](const StepInfo& step) { return step.title != nullptr; }),
              "every line of kSteps has a title");

std::array<StepPanelMaker, kOptionPanelCount>& Makers() {
  // Built on first use, so a registration made during static initialisation already finds the
  // array.
  static std::array<StepPanelMaker, kOptionPanelCount> makers;
  return makers;
}

PrinterSetup& Setup() {
  static PrinterSetup setup;
  return setup;
}

}  // namespace

void RegisterPrinterSetup(PrinterSetup setup) {
  Setup() = std::move(setup);
}

int32_t SetupPrinterOn(COptionPanel* printPanel, int32_t orientation) {
  return printPanel && Setup() ? Setup()(printPanel, orientation) : 0;
}

// Null outside the table. HasOwnPanel rests its range check on this, so code behind it may index
// kSteps and Makers() directly.
const StepInfo* GetStepInfo(int32_t step) {
  return step >= 0 && step < kOptionPanelCount ? &kSteps[size_t(step)] : nullptr;
}

bool HasOwnPanel(int32_t slot) {
  const StepInfo* step = GetStepInfo(slot);
  return step && step->layout;
}

bool RegisterStepPanel(int32_t slot, StepPanelMaker maker) {
  if (!HasOwnPanel(slot)) return false;
  Makers()[size_t(slot)] = std::move(maker);
  return true;
}

COptionPanel* MakeStepPanel(int32_t slot, qim::Panel* parent) {
  if (!HasOwnPanel(slot)) return nullptr;
  // An empty maker tests false, so registering nullptr brings the placeholder back.
  if (const StepPanelMaker& maker = Makers()[size_t(slot)]) return maker(slot, parent, kSteps[size_t(slot)].layout);
  return new CPlaceholderPanel(slot, parent);
}
