// The crop marquee over the result view's picture (handles, the 20-pixel minimum, clipping,
// the full-width rule, a press inside that pans) and the navigator (its sizing, the locked
// box that centres on a press and scrolls the view, Show).
#include <gtest/gtest.h>

#include "qim/global_values.h"
#include "qim/input.h"
#include "qim/window/cursor.h"
#include "view_fixture.h"

namespace {

using view_test::ViewFixture;

// Drags are given in control coordinates and crops are read back in picture pixels. The two agree
// only while the picture stands at 100 % with its corner at (0, 0), as the 800 x 400 one does;
// other tests add PictureOrigin to the marquee's view rectangle.
class CropToolTest : public ViewFixture {
 protected:
  // A picture shown in an 800 x 400 area with the marquee on `crop`.
  CViewPanoramaPanel* Show(int32_t width, int32_t height, SRect32 crop, int32_t position = 0) {
    // The order matters: the control and the marquee's mask panel get their 800 x 400 size first,
    // ReCalcZoomLevel then works out the zoom for that area, and DoScroll moves away from that
    // zoom last. Scrolling before the recalculation would use the zoom range of another size.
    CViewPanoramaPanel* view = Enter(width, height, 1, crop);
    // An ASSERT cannot stand in a function that returns a value, so null is handed on and each
    // test asserts it.
    if (!view) return nullptr;
    view->GetImgc()->SetLocalSize({800, 400});
    view->GetCropTool().GetMaskPanel()->SetLocalSize({800, 400});
    view->ReCalcZoomLevel();
    view->DoScroll(position);
    return view;
  }
  // A drag on the marquee in control coordinates, through the window's routing.
  static void Drag(CViewPanoramaPanel* view, qim::Point from, qim::Point to) {
    qim::Element& root = *view->GetPanel()->GetRoot();
    // The events go to the window's root, so the control's own position is added to both ends of
    // the drag.
    const qim::Point at = view->GetImgc()->GetPos();
    qim::PostMouse(root, qim::kInputPress, {at.x + from.x, at.y + from.y});
    // A stop half way gives the drag two moves. From (699, 200) to (20, 200) the first move lands
    // on x = 359, so a handle that adds up its steps wrongly ends in another place than one moved
    // once.
    qim::PostMouse(root, qim::kInputMove, {at.x + (from.x + to.x) / 2, at.y + (from.y + to.y) / 2});
    qim::PostMouse(root, qim::kInputMove, {at.x + to.x, at.y + to.y});
    qim::PostMouse(root, qim::kInputRelease, {at.x + to.x, at.y + to.y});
  }
  // Where the picture's top left corner stands in the control.
  static qim::Point PictureOrigin(CViewPanoramaPanel* view) {
    // PictToView overwrites its argument, so picture pixel (0, 0) goes in and its place in the
    // control comes out, with any margin or scroll included.
    qim::Point origin{0, 0};
    view->GetImgc()->PictToView(origin);
    return origin;
  }
  // The rectangle starts as zeros, so if GetCropRect writes nothing the comparison fails on an
  // empty crop and not on stray values.
  static SRect32 Crop(CViewPanoramaPanel* view) {
    SRect32 r{};
    view->GetCropTool().GetCropRect(r);
    return r;
  }
};

// Right and bottom are exclusive, which is why the right edge at 700 is grabbed at 699. An edge
// pulled past its opposite stops 20 pixels before it: right at 100 + 20 = 120, left at 700 - 20 =
// 680, bottom at 50 + 20 = 70. A corner pulled outside is clipped to the picture, so 699 to 950
// gives 800 and not 951.
TEST_F(CropToolTest, HandlesResizeWithinTheMinimumAndThePicture) {
  struct Case {
    const char* what;
    qim::Point from, to;
    SRect32 expected;
  };
  // An 800 x 400 picture at 100 %, the marquee on (100, 50, 700, 350).
  const Case cases[] = {
      {"right edge past the left one", {699, 200}, {20, 200}, {100, 50, 120, 350}},
      {"left edge past the right one", {100, 200}, {780, 200}, {680, 50, 700, 350}},
      {"bottom edge up past the top", {400, 349}, {400, 0}, {100, 50, 700, 70}},
      {"bottom-right corner beyond the picture", {699, 349}, {950, 600}, {100, 50, 800, 400}},
      {"top-left corner beyond the picture", {100, 50}, {-80, -90}, {0, 0, 700, 350}},
      {"top edge", {300, 50}, {300, 120}, {100, 120, 700, 350}},
  };
  for (const Case& c : cases) {
    // A new view for each case keeps one drag from starting on the marquee the last one left.
    CViewPanoramaPanel* view = Show(800, 400, {100, 50, 700, 350});
    ASSERT_NE(view, nullptr);
    Drag(view, c.from, c.to);
    EXPECT_EQ(Crop(view), c.expected) << c.what;
    // The release has to give up the mouse capture, or later mouse input would still go to the
    // marquee.
    EXPECT_EQ(qim::GetCapture(), nullptr) << c.what;
  }
}

TEST_F(CropToolTest, TheCursorShowsTheHandleUnderTheMouse) {
  CViewPanoramaPanel* view = Show(800, 400, {100, 50, 700, 350});
  ASSERT_NE(view, nullptr);
  struct Case {
    qim::Point at;
    int32_t cursor;
  };
  // Handles that face each other share a cursor: 130 for top left and bottom right, 131 for the
  // other two corners, 128 for top and bottom, 129 for left and right.
  const Case cases[] = {
      {{100, 50}, 130},  {{400, 50}, 128},  {{699, 50}, 131},  {{100, 200}, 129},
      {{699, 200}, 129}, {{100, 349}, 131}, {{400, 349}, 128}, {{699, 349}, 130},
  };
  qim::Element& root = *view->GetPanel()->GetRoot();
  const qim::Point at = view->GetImgc()->GetPos();
  for (const Case& c : cases) {
    // No button is pressed, so the cursor has to follow from the move alone.
    qim::PostMouse(root, qim::kInputMove, {at.x + c.at.x, at.y + c.at.y});
    const qim::CursorInfo* cursor = qim::Application::Get().GetCursor();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->id, c.cursor) << c.at.x << "," << c.at.y;
    EXPECT_FALSE(cursor->theme);
  }
  // Inside the marquee the picture's own cursor (the hand) is shown instead.
  qim::PostMouse(root, qim::kInputMove, {at.x + 400, at.y + 200});
  EXPECT_TRUE(qim::Application::Get().GetCursor()->theme);
}

TEST_F(CropToolTest, AMarqueeAsWideAsThePictureReportsItsFullWidth) {
  // 1001 x 500 fits at 799/1000: mapped back by the width ratio the height would pass 500.
  CViewPanoramaPanel* view = Show(1001, 500, {300, 100, 700, 400});
  ASSERT_NE(view, nullptr);
  // At 799/1000 the picture would measure 799.8 x 399.5 displayed pixels. The view rectangle holds
  // whole pixels, so the exact picture size cannot be had back from it by scaling alone.
  const qim::Point offset = PictureOrigin(view);
  const SRect32 shown = view->GetCropTool().GetViewRect();
  Drag(view, {offset.x + shown.left, offset.y + shown.top}, {-40, -40});
  // The first drag moved the left and top edges, so the view rectangle is read again before the
  // opposite corner is grabbed.
  const SRect32 after = view->GetCropTool().GetViewRect();
  // One is taken off because right and bottom are exclusive; the last pixel inside is the one that
  // grabs the corner.
  Drag(view, {offset.x + after.right - 1, offset.y + after.bottom - 1}, {900, 500});
  EXPECT_EQ(Crop(view), (SRect32{0, 0, 1001, 500}));
}

TEST_F(CropToolTest, SidesNotDraggedKeepTheirPicturePixels) {
  // 4224 x 1286 fits at 0.189: one displayed pixel stands for about five picture pixels.
  CViewPanoramaPanel* view = Show(4224, 1286, {0, 3, 4224, 1283});
  ASSERT_NE(view, nullptr);
  const qim::Point offset = PictureOrigin(view);
  // At this zoom the crop's top of 3 is only 3 x 0.189 = 0.57 of a displayed pixel. Working all
  // four sides out again from the displayed rectangle would lose it, so the sides not dragged must
  // keep their stored picture values.
  const SRect32 shown = view->GetCropTool().GetViewRect();
  // Half way down the edge the press meets the left handle and neither of the corners.
  const int32_t y = offset.y + (shown.top + shown.bottom) / 2;
  Drag(view, {offset.x + shown.left, y}, {offset.x + shown.left + 200, y});
  const SRect32 crop = Crop(view);
  EXPECT_EQ(crop.top, 3);
  EXPECT_EQ(crop.bottom, 1283);
  EXPECT_EQ(crop.right, 4224);
  // 200 displayed pixels stand for 200 x 4224 / 800 = 1056 picture pixels. The tolerance of 6 is a
  // little more than one displayed pixel, which is 5.28 picture pixels.
  EXPECT_NEAR(crop.left, 200 * 4224 / 800, 6);
}

TEST_F(CropToolTest, APressInsideTheMarqueePansTheZoomedPicture) {
  CViewPanoramaPanel* view = Show(4000, 1000, {0, 0, 4000, 1000}, 1000);
  ASSERT_NE(view, nullptr);
  const qim::Point before = view->GetImgc()->GetOrigin();
  Drag(view, {400, 200}, {300, 230});
  const qim::Point after = view->GetImgc()->GetOrigin();
  // The origin runs against the mouse: 100 to the left adds 100 to x, and 30 down takes 30 from y.
  // The picture follows the hand.
  EXPECT_EQ(after.x - before.x, 100);
  EXPECT_EQ(after.y - before.y, -30);
  EXPECT_EQ(Crop(view), (SRect32{0, 0, 4000, 1000}));
}

TEST_F(CropToolTest, TheCropCheckBoxTakesTheMarqueeAwayAndBack) {
  CViewPanoramaPanel* view = Show(800, 400, {100, 50, 700, 350});
  ASSERT_NE(view, nullptr);
  qim::Panel* area = view->GetImgc()->GetParent();
  EXPECT_NE(area->Find("crop_left", true), nullptr);
  // The handler is called directly with no element, so it has to toggle from the view's own state.
  view->ChckCropProc(nullptr, qim::kEventClick, nullptr);
  EXPECT_FALSE(view->IsCropMode());
  EXPECT_EQ(area->Find("crop_left", true), nullptr);
  qim::Picture* whole = view->GetResultPict();
  // Without a marquee the result is the current picture itself and not a copy, so FreeResultPict
  // must leave it alive; the view goes on using it.
  EXPECT_EQ(whole, view->GetCurrentPict());
  view->FreeResultPict(whole);
  view->ChckCropProc(nullptr, qim::kEventClick, nullptr);
  EXPECT_TRUE(view->IsCropMode());
  EXPECT_EQ(Crop(view), (SRect32{100, 50, 700, 350}));
  qim::Picture* cropped = view->GetResultPict();
  EXPECT_EQ(cropped->Width(), 600);
  // While the cropped result (700 - 100 = 600 wide) is out, the current picture has no layer. Each
  // GetResultPict needs its FreeResultPict before the panorama is used again.
  EXPECT_EQ(view->GetCurrentPict()->LayerCount(), 0);
  view->FreeResultPict(cropped);
  EXPECT_EQ(view->GetCurrentPict()->LayerCount(), 1);
}

class NavigatorTest : public ViewFixture {};

TEST_F(NavigatorTest, OverviewFitsTheBoxWithTheMinimumSide) {
  struct Case {
    int32_t width, height;
    qim::Size frame, outer;
  };
  // The longer side becomes 151 and the other follows in proportion: 151 x 1000 / 4000 = 37.75,
  // rounded to 38. The frame keeps that 38, while the outer panel is held at 50 or more.
  const Case cases[] = {
      {4000, 1000, {151, 38}, {151, 50}},
      {1000, 4000, {38, 151}, {50, 151}},
      {300, 300, {151, 151}, {151, 151}},
  };
  for (const Case& c : cases) {
    // The navigator is given only the outer panel and has to reach the frame and the overview
    // through it, so the whole tree is put together before it is constructed.
    qim::Ref<qim::Panel> host = qim::MakeRef<qim::Panel>();
    qim::Ref<qim::Panel> outer = qim::MakeRef<qim::Panel>();
    qim::Ref<qim::Panel> frame = qim::MakeRef<qim::Panel>();
    qim::Ref<qim::ImageControl> overview = qim::MakeRef<qim::ImageControl>();
    outer->InsertInto(host.get());
    frame->SetName("vcata");
    frame->InsertInto(outer.get());
    overview->SetName("imgc_imagcontrolsm");
    overview->InsertInto(frame.get());
    overview->SetAnchor(qim::kAnchorStretch);
    overview->SetAnchor2(qim::kAnchorStretch);
    CNavigatorPanel navigator(outer.get());
    qim::Ref<qim::Picture> picture(qim::Picture::Create(c.width, c.height));
    navigator.SetPict(picture.get());
    EXPECT_EQ(frame->GetSize(), c.frame) << c.width << "x" << c.height;
    EXPECT_EQ(outer->GetSize(), c.outer) << c.width << "x" << c.height;
    SRect32 box{};
    navigator.GetNavigatorBoxRect(box);
    // The box is reported in picture pixels, whatever the overview's size.
    EXPECT_EQ(box, (SRect32{0, 0, c.width, c.height}));
  }
}

TEST_F(NavigatorTest, SamePictureKeepsTheBoxAndAnotherStartsOverTheWhole) {
  CViewPanoramaPanel* view = Enter(4000, 1000);
  ASSERT_NE(view, nullptr);
  CNavigatorPanel* navigator = view->GetNavigator();
  navigator->SetNavigatorBoxRect({100, 100, 900, 500});
  qim::Panel* mask = navigator->GetBox().GetMaskPanel();
  navigator->SetPict(view->GetCurrentPict());
  // The same mask panel shows that the box was left standing and not built anew at the same place.
  EXPECT_EQ(navigator->GetBox().GetMaskPanel(), mask);
  SRect32 box{};
  navigator->GetNavigatorBoxRect(box);
  EXPECT_EQ(box, (SRect32{100, 100, 900, 500}));
  qim::Ref<qim::Picture> other(qim::Picture::Create(3000, 1000));
  navigator->SetPict(other.get());
  navigator->GetNavigatorBoxRect(box);
  EXPECT_EQ(box, (SRect32{0, 0, 3000, 1000}));
  EXPECT_TRUE(navigator->GetBox().IsSizeLocked());
}

TEST_F(NavigatorTest, ShowChangesOnlyWhatDiffers) {
  CViewPanoramaPanel* view = Enter(4000, 1000);
  ASSERT_NE(view, nullptr);
  CNavigatorPanel* navigator = view->GetNavigator();
  qim::Panel* outer = navigator->GetOuterPanel();
  // Brings the panel to a known visible state first, so that the redraw count taken next is a fair
  // base for the calls that follow.
  navigator->Show(1, 0);
  const int32_t redraws = outer->RedrawRequests();
  navigator->Show(1, 1);
  EXPECT_EQ(outer->RedrawRequests(), redraws);
  navigator->Show(0, 0);
  EXPECT_FALSE(outer->IsVisible());
  navigator->Show(1, 1);
  EXPECT_TRUE(outer->IsVisible());
  EXPECT_GT(outer->RedrawRequests(), redraws);
}

TEST_F(NavigatorTest, APressOnTheOverviewCentresTheLockedBoxAndScrollsTheView) {
  CViewPanoramaPanel* view = Enter(4000, 1000);
  ASSERT_NE(view, nullptr);
  view->GetImgc()->SetLocalSize({800, 400});
  view->ReCalcZoomLevel();
  view->DoScroll(1000);
  // Comes after the zoom and scroll, since the navigator's visibility asserted below has to
  // reflect them.
  view->UpdateBtnsState();
  CNavigatorPanel* navigator = view->GetNavigator();
  ASSERT_TRUE(navigator->GetOuterPanel()->IsVisible());
  SRect32 before{};
  navigator->GetNavigatorBoxRect(before);
  qim::Panel* mask = navigator->GetBox().GetMaskPanel();
  ASSERT_NE(mask, nullptr);
  // Far right on the overview: the box ends at the picture's right edge, its size kept.
  const qim::Point at = mask->GetPos();
  qim::Element& root = *view->GetPanel()->GetRoot();
  // Two pixels inside the overview's right edge. A box centred there would reach past the picture,
  // so it must be pushed back whole; cutting it off at 4000 would change its width.
  qim::PostMouse(root, qim::kInputPress, {at.x + mask->GetSize().width - 2, at.y + 10});
  qim::PostMouse(root, qim::kInputRelease, {at.x + mask->GetSize().width - 2, at.y + 10});
  SRect32 after{};
  navigator->GetNavigatorBoxRect(after);
  EXPECT_EQ(after.right, 4000);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  // The view followed the box.
  EXPECT_GT(view->GetImgc()->GetOrigin().x, 3000);
}

}  // namespace
