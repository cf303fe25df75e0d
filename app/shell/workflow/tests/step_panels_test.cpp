// Which slots take a step's panel: those whose table entry names a layout. The video and
// online order slots belong to their plug-ins, so a maker for them must be refused.
#include "app/shell/workflow/step_panels.h"

#include <gtest/gtest.h>

namespace {

TEST(StepPanelsTest, OnlySlotsWithALayoutTakeAPanel) {
  struct Case {
    int32_t slot;
    bool takes;
  };
  const Case cases[] = {
      {-1, false},       {OP_GETPHOTO, true}, {OP_ADJUSTORDER_TILE, true}, {OP_FINETUNE_V, true},
      {OP_VIDEO, false}, {OP_ONLINE, false},  {kOptionPanelCount, false},
  };
  int made = 0;
  StepPanelMaker maker = [&made](int32_t, qim::Panel*, const char*) -> COptionPanel* {
    ++made;
    return nullptr;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(HasOwnPanel(c.slot), c.takes);
    EXPECT_EQ(RegisterStepPanel(c.slot, maker), c.takes);
    made = 0;
    MakeStepPanel(c.slot, nullptr);
    EXPECT_EQ(made, c.takes ? 1 : 0);
    if (c.takes) RegisterStepPanel(c.slot, nullptr);
  }
}

}  // namespace
