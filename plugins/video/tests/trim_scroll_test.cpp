/*
 * Tests trimming a video with two handles laid over a scroll bar. A trim is a fraction of the
 * whole length, cut from the left or from the right; it sets the width of the bar's page parts and
 * of the shades in the handle panel. The tests either set fractions directly or send press, move
 * and release in that order, then compare widths and fractions. Mouse points are in window
 * coordinates.
 */
#include "qim_trim_scroll.h"

#include <gtest/gtest.h>

#include "qim/aui.h"

namespace {

// The play-progress bar and the handle panel of the video step, 400 pixels wide at x = 20.
constexpr char kLayout[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<aui><layout>
  <panel name="root" width="480" height="120">
    <scrollbar name="hscrl_PlayProgress" x="20" y="40" width="400" height="16" min="0" max="1000" pos="0"/>
    <panel name="test1000" x="20" y="20" width="400" height="60">
      <panel name="hcata1" x="18" y="20" width="0" height="16"/>
      <panel name="hcata81" x="200" y="20" width="0" height="16"/>
      <panel name="hcata_LeftTrim" x="10" y="0" width="10" height="18"/>
      <panel name="hcata_RightTrim" x="380" y="0" width="10" height="18"/>
    </panel>
  </panel>
</layout></aui>)";

qim::Point Centre(const qim::Rect& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The bar and the handle panel are plain pointers into the tree that root_ keeps alive. Each test
// builds its own trim object over them after SetUp.
class TrimScrollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = qim::AuiResource::LoadText(kLayout, "trim.aui")->CreateLayout();
    bar_ = root_->FindAs<qim::ScrollBar>("hscrl_PlayProgress");
    handles_ = root_->FindAs<qim::Panel>("test1000");
  }
  // Pages and arrows are parts of the bar and are found through it, while shades and handles are
  // named elements in the tree. Comparing both widths shows that the two stay in step.
  int32_t Width(const char* part) { return bar_->FindPart(part)->GetSize().width; }
  int32_t ShadeWidth(const char* name) { return root_->Find(name, true)->GetSize().width; }
  qim::Point HandleCentre(const char* name) { return Centre(root_->Find(name, true)->GetWindowRect()); }

  qim::Ref<qim::Panel> root_;
  qim::ScrollBar* bar_ = nullptr;
  qim::Panel* handles_ = nullptr;
};

// 400 less the ends (2 + 2), the arrows (16 + 16), the thumb (16) and 6.
constexpr int32_t kTrack = 342;

TEST_F(TrimScrollTest, TrimFractionsSizeThePagesAndShades) {
  sprocka::QimTrimScroll trim(bar_, handles_);
  EXPECT_EQ(trim.GetBtnSize(), 400 - kTrack);
  struct Case {
    double left, right;
    int32_t leftWidth, rightWidth;
  };
  // Widths are the fraction of the 342-pixel track, cut to whole pixels: 0.25 gives 85.5 and so
  // 85, 0.5 gives 171, and 0.1 gives 34.2 and so 34.
  const Case cases[] = {{0, 0, 0, 0}, {0.25, 0.5, 85, 171}, {0.1, 0.1, 34, 34}, {1, 0, kTrack, 0}};
  for (const Case& c : cases) {
    trim.SetTrim(c.left, c.right);
    EXPECT_EQ(Width("page_l"), c.leftWidth) << c.left;
    EXPECT_EQ(ShadeWidth("hcata1"), c.leftWidth) << c.left;
    EXPECT_EQ(Width("page_r"), c.rightWidth) << c.right;
    EXPECT_EQ(ShadeWidth("hcata81"), c.rightWidth) << c.right;
  }
  trim.SetLeftTrim(0.3);
  EXPECT_EQ(Width("page_l"), 102);
  // The width is cut from 102.6 to 102 pixels, but the fraction is kept as it was set. Reading it
  // back from the width would give about 0.298.
  EXPECT_DOUBLE_EQ(trim.GetLeftTrim(), 0.3);
}

TEST_F(TrimScrollTest, DraggingStopsTwoThousandAndOneMillisecondsApart) {
  struct Case {
    const char* handle;
    int32_t pressResult;
    int32_t dragX;  // far across the other handle
    double left, right;
  };
  // With a total of 10000 ms, 2001 ms are a fraction of 0.2001. The other handle has cut 0.5, so
  // the dragged one stops at 1 - 0.2001 - 0.5 = 0.2999, and the other keeps its place.
  const Case cases[] = {
      {"hcata_LeftTrim", 1, 470, 1 - 0.2001 - 0.5, 0.5},
      {"hcata_RightTrim", 2, 0, 0.5, 1 - 0.2001 - 0.5},
  };
  for (const Case& c : cases) {
    sprocka::QimTrimScroll trim(bar_, handles_);
    trim.SetTotal(10000);
    const bool left = c.pressResult == 1;
    // Only the handle that is not dragged starts at one half, so the dragged one has room to run
    // into the limit.
    trim.SetTrim(left ? 0 : 0.5, left ? 0.5 : 0);
    EXPECT_EQ(trim.OnLButtonDown(HandleCentre(c.handle)), c.pressResult) << c.handle;
    // The pointer is beyond the bar's end and, at y = 50, below the handles, which end at y = 38.
    // A drag once begun goes on wherever the pointer is.
    EXPECT_EQ(trim.OnMouseMove({c.dragX, 50}), c.pressResult) << c.handle;
    EXPECT_NEAR(trim.GetLeftTrim(), c.left, 1e-9) << c.handle;
    EXPECT_NEAR(trim.GetRightTrim(), c.right, 1e-9) << c.handle;
    // The small addition keeps a rounding error such as 2000.9999999 from being cut to 2000 by the
    // conversion to long.
    EXPECT_GE(long(10000 * (1 - trim.GetLeftTrim() - trim.GetRightTrim()) + 1e-6), 2001) << c.handle;
    EXPECT_EQ(trim.OnLButtonUp({c.dragX, 50}), c.pressResult) << c.handle;
    EXPECT_EQ(trim.OnMouseMove({c.dragX, 50}), 0) << "released " << c.handle;
  }
}

TEST_F(TrimScrollTest, DragWithinRangeFollowsThePointer) {
  sprocka::QimTrimScroll trim(bar_, handles_);
  trim.SetTotal(60000);
  trim.OnLButtonDown(HandleCentre("hcata_LeftTrim"));
  // The track's start is read from the left page, whose left edge stays fixed while its width
  // changes.
  const int32_t trackStart = bar_->FindPart("page_l")->GetWindowRect().left;
  // The cut ends where the pointer is, without an offset for where the handle was gripped: 57
  // pixels into the track give 57 / 342, one sixth.
  EXPECT_EQ(trim.OnMouseMove({trackStart + 57, 50}), 1);
  EXPECT_EQ(Width("page_l"), 57);
  EXPECT_EQ(ShadeWidth("hcata1"), 57);
  EXPECT_DOUBLE_EQ(trim.GetLeftTrim(), 57.0 / kTrack);
  EXPECT_EQ(trim.OnMouseMove({trackStart - 40, 50}), 1);  // before the track: nothing cut
  EXPECT_EQ(Width("page_l"), 0);
}

TEST_F(TrimScrollTest, ShortVideoCannotBeTrimmed) {
  sprocka::QimTrimScroll trim(bar_, handles_);
  // A video of 1500 ms is shorter than the 2001 ms that must remain, so a drag has no valid place
  // to go and the moves return 0. SetTrim does not apply this limit: its 0.1 and 0.2 are taken and
  // stay.
  trim.SetTotal(1500);
  trim.SetTrim(0.1, 0.2);
  for (const char* handle : {"hcata_LeftTrim", "hcata_RightTrim"}) {
    trim.OnLButtonDown(HandleCentre(handle));
    EXPECT_EQ(trim.OnMouseMove({200, 50}), 0) << handle;
    trim.OnLButtonUp({200, 50});
  }
  EXPECT_DOUBLE_EQ(trim.GetLeftTrim(), 0.1);
  EXPECT_DOUBLE_EQ(trim.GetRightTrim(), 0.2);
  EXPECT_EQ(Width("page_l"), 34);
}

TEST_F(TrimScrollTest, BarEndsAndEmptyPlacesAreNeverHit) {
  sprocka::QimTrimScroll trim(bar_, handles_);
  trim.SetTotal(10000);
  // A press on the left handle, then presses that hit nothing keep it.
  EXPECT_EQ(trim.OnLButtonDown(HandleCentre("hcata_LeftTrim")), 1);
  for (const char* end : {"polarul", "polardr"}) {
    EXPECT_EQ(trim.OnLButtonDown(Centre(bar_->FindPart(end)->GetWindowRect())), 0) << end;
  }
  // This point is inside the root panel but to the right of and below both the bar and the handle
  // panel.
  EXPECT_EQ(trim.OnLButtonDown({470, 110}), 0);
  // The failed presses did not clear the first one, so the left handle is still being dragged and
  // the move returns 1.
  EXPECT_EQ(trim.OnMouseMove({100, 50}), 1);
  EXPECT_EQ(trim.OnLButtonUp({100, 50}), 1);
  // After the release a press outside leaves nothing pressed.
  EXPECT_EQ(trim.OnLButtonDown(Centre(bar_->FindPart("polarul")->GetWindowRect())), 0);
  EXPECT_EQ(trim.OnMouseMove({100, 50}), 0);
  EXPECT_EQ(trim.OnLButtonUp({100, 50}), 0);
  // The thumb is tested but is no handle.
  EXPECT_EQ(trim.OnLButtonDown(Centre(bar_->FindPart("thumb")->GetWindowRect())), 0);
  EXPECT_EQ(trim.OnMouseMove({100, 50}), 0);
}

TEST_F(TrimScrollTest, ShowSwitchesHandlesShadesPagesAndArrows) {
  sprocka::QimTrimScroll trim(bar_, handles_);
  trim.Show(false);
  for (const char* name : {"hcata_LeftTrim", "hcata_RightTrim", "hcata1", "hcata81"}) {
    EXPECT_FALSE(root_->Find(name, true)->IsVisible()) << name;
  }
  for (const char* part : {"page_l", "page_r", "thumb_left", "thumb_right"}) {
    EXPECT_FALSE(bar_->FindPart(part)->IsVisible()) << part;
  }
  // The thumb shows the playing position, not a trim, so hiding the trim parts must leave it
  // visible.
  EXPECT_TRUE(bar_->FindPart("thumb")->IsVisible());
  EXPECT_FALSE(handles_->IsVisible());
  trim.Show(true);
  // Show(true) has to bring back the handle panel as well as the handles, since a child of a
  // hidden panel is not shown.
  EXPECT_TRUE(root_->Find("hcata_LeftTrim", true)->IsShownInTree());
  // The handle panel lets the bar under it take the mouse.
  const qim::Point thumb = Centre(bar_->FindPart("thumb")->GetWindowRect());
  // The handle panel covers y = 20 to 80 and the bar y = 40 to 56, so without letting the mouse
  // through the panel would take each press meant for the thumb.
  EXPECT_EQ(root_->HitTest(thumb), bar_);
}

}  // namespace
