/*
 * Checks the layout helpers against small fixed inputs. The rectangle and scroll tests build a
 * fresh element tree from text with Tree() and read results straight off its elements, without
 * making a window. The last test goes through the application instead: it writes layouts into a
 * temporary bundle, loads them by name through the file manager and then hangs a popup on a loaded
 * element, so its later steps rest on the earlier ones.
 */
#include "app/shell/framework/layout_utils.h"

#include <gtest/gtest.h>

#include "qim/window/application.h"
#include "shell_test_bundle.h"

namespace {

TEST(NavFitInRectTest, CentresAndScales) {
  struct Case {
    MacRect area;  // top, left, bottom, right
    int32_t width, height;
    unsigned char enlarge;
    double scale;
    MacRect fitted;
  };
  // The scale is the smaller of the two side ratios, held at 1 unless enlarge is set. In the third
  // row the area is 200 wide and 100 high, so 400x100 takes min(200/400, 100/100) = 0.5, becomes
  // 200x50 and starts at top 10 + (100 - 50) / 2 = 35. In the last row the height of 66.67 ends on
  // whole pixels, 17 to 83.
  const Case cases[] = {
      {{0, 0, 200, 200}, 100, 50, 0, 1.0, {75, 50, 125, 150}},
      {{0, 0, 200, 200}, 100, 50, 1, 2.0, {50, 0, 150, 200}},
      {{10, 20, 110, 220}, 400, 100, 0, 0.5, {35, 20, 85, 220}},
      {{0, 0, 100, 100}, 300, 200, 0, 1.0 / 3.0, {17, 0, 83, 100}},
  };
  for (const Case& c : cases) {
    MacRect area = c.area;
    EXPECT_NEAR(NavFitInRect(&area, c.width, c.height, c.enlarge), c.scale, 1e-6) << c.width << "x" << c.height;
    EXPECT_EQ(area, c.fitted) << c.width << "x" << c.height;
  }
  EXPECT_EQ(NavFitInRect(nullptr, 10, 10, 0), 1.0);
}

// Offsets nest: cata starts at 50,40 in the root and srcl at 10,10 in cata, so srcl sits at 60,50
// in window coordinates.
qim::Ref<qim::Panel> Tree() {
  return qim::AuiResource::LoadText(R"(<aui><layout><panel width="300" height="200">
      <panel name="cata" x="50" y="40" width="100" height="80">
        <slider name="srcl" x="10" y="10" width="80" height="16" min="0" max="100"/>
      </panel></panel></layout></aui>)",
                                    "t.aui")
      ->CreateLayout();
}

TEST(ElementRectTest, InvalidatesOnlyTheOverlap) {
  struct Case {
    bool whole;
    SRect32 local;
    qim::Rect invalid;  // window coordinates
  };
  // The local rectangle is shifted by cata's origin and clipped to its bounds: -20,-10,30,20
  // becomes 30,30,80,60, of which 50,40,80,60 remains. Without an overlap nothing is invalidated.
  const Case cases[] = {
      {true, {}, {50, 40, 150, 120}},
      {false, {-20, -10, 30, 20}, {50, 40, 80, 60}},
      {false, {90, 70, 200, 200}, {140, 110, 150, 120}},
      {false, {200, 200, 300, 300}, {}},
  };
  for (const Case& c : cases) {
    qim::Ref<qim::Panel> root = Tree();
    // Drops whatever building the tree left invalid, so the second take reports only the call
    // under test.
    root->TakeInvalidRect();
    Ele_InvalidateRect(root->Find("cata", true), c.whole ? nullptr : &c.local);
    EXPECT_EQ(root->TakeInvalidRect(), c.invalid) << c.local.left;
  }
}

TEST(ElementRectTest, ReadsAndSetsRectangles) {
  qim::Ref<qim::Panel> root = Tree();
  qim::Element* slider = root->Find("srcl", true);
  SRect32 r;
  GetQimRect(slider, r);
  EXPECT_EQ(r, (SRect32{60, 50, 140, 66}));
  GetQimRect2(slider, r);
  EXPECT_EQ(r, (SRect32{10, 10, 90, 26}));
  // Both forms announce the change to the element's hook; one also redraws.
  int32_t announced = 0;
  slider->SetHook(
      [](qim::Element& e, const qim::ElementCall& call, void* user, qim::ElementBaseCall base) {
        if (call.id == qim::ElementCallId::kGeometryChanged) ++*static_cast<int32_t*>(user);
        return base(e, call);
      },
      &announced);
  for (const bool redraw : {false, true}) {
    const int32_t requests = slider->RedrawRequests();
    // The second pass differs in its bottom edge, 30 against 26, so it is a real change of
    // geometry and is announced as well.
    SetQimDstRect(slider, {5, 6, 55, redraw ? 30 : 26}, redraw);
    GetQimRect2(slider, r);
    EXPECT_EQ(r, (SRect32{5, 6, 55, redraw ? 30 : 26}));
    EXPECT_EQ(announced, redraw ? 2 : 1);
    EXPECT_EQ(slider->RedrawRequests() > requests, redraw) << redraw;
  }
  // The hook holds a pointer to announced, which goes out of scope before root does, so it is
  // taken off first.
  slider->SetHook(nullptr, nullptr);
  // r still holds the last rectangle here, so this shows that a null element clears the output.
  GetQimRect(nullptr, r);
  EXPECT_EQ(r, SRect32{});
}

TEST(ScrollValuesTest, RangePageStepAndPosition) {
  qim::Ref<qim::Panel> root = Tree();
  qim::Element* slider = root->Find("srcl", true);
  // The layout gave the slider 0 to 100; the position 120 set below lies only within the new
  // range.
  Scr_SetRange(slider, 10, 500);
  Scr_SetPage(slider, 50);
  Scr_SetStep(slider, 2, 25);
  Scr_SetPos(slider, 120);
  int32_t lo = 0, hi = 0, page = 0, first = 0, second = 0;
  Scr_GetRange(slider, &lo, &hi);
  Scr_GetPage(slider, &page);
  Scr_GetStep(slider, first, second);
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 500);
  EXPECT_EQ(page, 50);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 25);
  EXPECT_EQ(Scr_GetPos(slider), 120);
  EXPECT_EQ(Scr_GetPos(root->Find("cata", true)), 0);  // not a scroll bar
}

TEST(LayoutLoadingTest, LoadsLayoutsAndPopsThemUpByName) {
  shell_test::TestApp app;
  app.Bundle().AddLayout(
      "Owner.aui", R"(<panel width="400" height="300"><button name="butn_open" width="40" height="20"/></panel>)");
  app.Bundle().AddLayout(
      "straighten.aui", R"(<panel width="120" height="60"><button name="butn_right" width="40" height="20"/></panel>)");
  qim::FileManager* files = app.App().GetFileManager();
  EXPECT_EQ(LoadAui("Missing.aui", files), nullptr);
  EXPECT_EQ(LoadAui("Owner.aui", nullptr), nullptr);
  ASSERT_NE(LoadAui("Owner.aui", files), nullptr);  // beside the string resources pushed at start

  qim::Window window;
  qim::Panel* root = GenObjFromAuiFile(&window, "Owner.aui", files);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(window.GetRoot(), root);
  EXPECT_EQ(GenObjFromAuiFile(&window, "Owner.aui", files), nullptr);  // it has its layout

  const POINT at{100, 50};
  qim::PopupSurface* surface = nullptr;
  qim::Panel* popup = PopupAui(nullptr, files, "straighten.aui", &at, root->Find("butn_open", true), &surface);
  ASSERT_NE(popup, nullptr);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(popup->GetLocalPos(), (qim::Point{100, 50}));
  // The name is the layout's file name without its extension.
  EXPECT_EQ(PopupLayoutName(popup), "straighten");
  EXPECT_EQ(window.TopPopup(), surface);
  ReleasePopupSurface(surface);
  EXPECT_FALSE(window.IsPopupOpen());
  EXPECT_EQ(PopupLayoutName(popup), "");
  EXPECT_EQ(PopupAui(nullptr, files, "missing.aui", &at, root->Find("butn_open", true), &surface), nullptr);
  window.Close();
}

}  // namespace
