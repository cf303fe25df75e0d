// The typed screen driven without a display: clicks, a slider press, an album click and any
// character typed reach the typed handlers; the snapshot shows the typed caption.
#include "typed_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "qim/global_values.h"
#include "qim/render/window_frame.h"
#include "qim/window/headless_driver.h"

namespace qim::display {
namespace {

// Covers each UTF-16 case: ASCII, a Latin-1 letter, two characters of one unit each, and an emoji
// that takes a surrogate pair, so 8 characters make 9 units.
const std::u16string kTyped = u"Zo\u00EB \u6771\u4EAC \U0001F600";

Point CentreOf(const Rect& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST(TypedScreenTest, TheHeadlessDriverReachesEveryTypedHandler) {
  HeadlessDriver driver;
  test::TypedScreen screen;
  ASSERT_TRUE(screen.Build(std::string(QIM_DISPLAY_TEST_DATA) + "/typed_screen.aui"));
  Window window;
  ASSERT_TRUE(window.Create(screen.Root(), {60, 60, 380, 240}));
  window.Show(kShowNormal);

  ASSERT_TRUE(driver.ClickElement(window, "butn_add"));
  const Rect slider = screen.zoom->GetWindowRect();
  // A press 150 pixels into the slider gives position 75, and the handler logs it twice, as the
  // expected log below shows.
  driver.Click(window, {slider.left + 150, (slider.top + slider.bottom) / 2});
  Rect item;
  ASSERT_TRUE(screen.photos->GetItemRect(2, item));
  const Point albumAt = screen.photos->GetPos();
  // The item's rectangle is relative to the album, so it is moved by the album's position before
  // the click.
  driver.Click(window, CentreOf(item.Offset(albumAt.x, albumAt.y)));
  // The click puts the focus in the edit box; typing needs it there.
  ASSERT_TRUE(driver.ClickElement(window, "cedt_caption"));
  driver.Type(window, kTyped);

  EXPECT_EQ(screen.Log(), (std::vector<std::string>{"add", "zoom 75", "zoom 75", "photo 2 selected"}));
  // The control's text and the copy made by its handler are checked separately, so a missed
  // notification shows up.
  EXPECT_EQ(screen.caption->GetText(), kTyped);
  EXPECT_EQ(screen.Caption(), kTyped);
  EXPECT_EQ(window.FindAs<StaticText>("text_status")->GetText(), u"Added");

  const std::string shot = std::string(QUILLORA_BINARY_DIR) + "/typed_screen_headless.png";
  EXPECT_EQ(render::SnapshotWindow(window, shot), 0) << shot;
  window.Close();
  // The focus is kept outside the window, so it is cleared before the screen and its controls go
  // away.
  SetFocus(nullptr);
}

}  // namespace
}  // namespace qim::display
