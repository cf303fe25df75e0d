// The colour picker answered as a user would: the start colour shown, sliders moved, OK,
// Cancel, Return and Escape; and the fill panel's bottom-up rows.
#include <gtest/gtest.h>

#include "qim/colorpicker/color_picker.h"
#include "qim/colorpicker/fill_panel.h"
#include "qim/input.h"
#include "qim/scroll_bar.h"
#include "qim/window/headless_driver.h"

namespace {

using namespace qim;

class ColorPickerTest : public ::testing::Test {
 protected:
  // Built anew for each test, before its body runs, so queued answers don't carry over.
  HeadlessDriver driver_;
};

TEST_F(ColorPickerTest, AnswersWithTheSlidersOrNothing) {
  struct Case {
    const char* name;
    std::function<void(Window&)> answer;
    bool confirmed;
    RGBColor result;
  };
  // Each channel is a multiple of 257, so the start colour survives the trip through the sliders
  // unchanged.
  const RGBColor start{0xFFFF, 0x8080, 0x0000};
  const Case cases[] = {
      {"OK keeps the start", [](Window& w) { PostClick(*w.Find("butn_Ok")); }, true, start},
      {"moved green",
       [](Window& w) {
         // Position 0x12 is 18, and 18 * 257 = 4626 = 0x1212, the green expected below.
         w.FindAs<Slider>("srcl_green")->SetScrollPos(0x12);
         PostClick(*w.Find("butn_Ok"));
       },
       true,
       {0xFFFF, 0x1212, 0x0000}},
      {"Return confirms",
       [](Window& w) {
         w.FindAs<Slider>("srcl_blue")->SetScrollPos(255);
         w.SendMessage(kMsgKeyDown, 0x0D, 0);
       },
       true,
       {0xFFFF, 0x8080, 0xFFFF}},
      {"Cancel", [](Window& w) { PostClick(*w.Find("butn_Cancel")); }, false, {1, 2, 3}},
      {"Escape", [](Window& w) { w.SendMessage(kMsgKeyDown, 0x1B, 0); }, false, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string prompt;
    // The answer has to be queued before GetColor, which doesn't return until the dialog ends. The
    // prompt is read first because the answer may close the window.
    driver_.GetBackEnd().PushModalAnswer([&, answer = c.answer](Window& w) {
      prompt = w.Find("view_prompt")->GetText();
      answer(w);
    });
    // None of these values is a multiple of 257, so the sliders can't produce them, and finding
    // them afterwards shows that a cancelled picker left the result alone.
    RGBColor result{1, 2, 3};
    EXPECT_EQ(GetColor(u"Choose a color.", start, result), c.confirmed);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(prompt, u"Choose a color.");
  }
}

TEST(FillPanel, TakesBottomUpRowsAndRefusesOtherFormats) {
  Ref<FillPanel> panel = MakeRef<FillPanel>();
  // Two rows stored bottom-up: the top row (red) is the second in memory.
  const uint8_t rows[2][3] = {{0xFF, 0, 0}, {0, 0, 0xFF}};
  FillValueRecord record;
  record.width = 1;
  record.height = 2;
  // Starts at the second row in memory and steps back three bytes, one packed pixel row, to reach
  // the lower one.
  record.firstRow = rows[1];
  record.rowStep = -3;
  ASSERT_TRUE(panel->SetFillValue(record));
  EXPECT_EQ(panel->FillPixel(0, 0), 0xFF0000u);
  EXPECT_EQ(panel->FillPixel(0, 1), 0x0000FFu);
  // Only the format changes, so the refusal can't come from the size or the rows.
  record.format = 0x68;
  EXPECT_FALSE(panel->SetFillValue(record));
  // The refused record must leave the earlier fill in place.
  EXPECT_EQ(panel->FillPixel(0, 0), 0xFF0000u);
}

}  // namespace
