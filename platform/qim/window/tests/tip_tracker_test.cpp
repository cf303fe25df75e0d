#include "qim/window/tip_tracker.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "qim/button.h"
#include "qim/text_controls.h"
#include "qim/window/headless_driver.h"
#include "qim/window/window.h"
#include "qim/window/window_events.h"

namespace qim {
namespace {

constexpr int64_t kDelayTicks = 30;  // half a second at 60 ticks a second

// A window with a button that has a tip, a text without one inside a group that has one, and
// a button without any.
class TipTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeRef<Panel>();
    root->SetLocalSize({400, 300});
    tipped = Add<Button>(*root, "butn_zoom", {20, 20, 100, 44});
    tipped->SetTip(u"Zoom in");
    group = Add<Panel>(*root, "cata_group", {20, 100, 220, 200});
    group->SetTip(u"The output size");
    inner = Add<StaticText>(*group, "text_size", {10, 10, 150, 30});
    bare = Add<Button>(*root, "butn_bare", {300, 20, 380, 44});
    ASSERT_TRUE(window.Create(root.get(), {0, 0, 400, 300}));
    window.Show(kShowNormal);
  }
  void TearDown() override { window.Close(); }

  template <class T>
  T* Add(Panel& parent, const char* name, Rect r) {
    auto e = MakeRef<T>();
    e->SetName(name);
    e->SetLocalPos({r.left, r.top});
    e->SetLocalSize({r.right - r.left, r.bottom - r.top});
    e->InsertInto(&parent);
    return e.get();
  }
  static Point Inside(const Element& e, int32_t dx = 0) {
    const Rect r = e.GetWindowRect();
    return {(r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2};
  }

  HeadlessDriver driver;
  Window window;
  Ref<Panel> root;
  Button* tipped = nullptr;
  Panel* group = nullptr;
  StaticText* inner = nullptr;
  Button* bare = nullptr;
};

TEST_F(TipTrackerTest, ATipShowsAfterThePointerRestsHalfASecond) {
  driver.MouseMove(window, Inside(*tipped));
  driver.Tick(kDelayTicks - 1);
  EXPECT_FALSE(tipped->IsTipShown());
  driver.MouseMove(window, Inside(*tipped, 3));  // moving within the element does not start over
  driver.Tick(1);
  EXPECT_TRUE(tipped->IsTipShown());
  EXPECT_EQ(Tips().GetShown(), tipped);

  // An element without a tip shows its group's.
  driver.MouseMove(window, Inside(*inner));
  EXPECT_FALSE(tipped->IsTipShown()) << "leaving the element hides its tip at once";
  driver.Tick(kDelayTicks);
  EXPECT_TRUE(group->IsTipShown());
  EXPECT_FALSE(inner->IsTipShown());

  // Nothing with a tip under the pointer: nothing shows.
  driver.MouseMove(window, Inside(*bare));
  driver.Tick(kDelayTicks * 2);
  EXPECT_EQ(Tips().GetShown(), nullptr);
  EXPECT_FALSE(group->IsTipShown());
}

TEST_F(TipTrackerTest, TheDelayStartsOverOnAnotherElement) {
  driver.MouseMove(window, Inside(*tipped));
  driver.Tick(kDelayTicks - 10);
  driver.MouseMove(window, Inside(*inner));
  driver.Tick(kDelayTicks - 10);
  EXPECT_EQ(Tips().GetShown(), nullptr);
  driver.Tick(10);
  EXPECT_EQ(Tips().GetShown(), group);
}

// Each way a tip goes: it hides at once; after a press, a key or the wheel the element shows it
// no more while the pointer stays on it, and on another element and back it shows again.
struct HideCase {
  const char* name;
  std::function<void(HeadlessDriver&, Window&, Point)> act;
  bool pointerLeft;  // the pointer's next move into the window is a coming back
};

class TipHideTest : public TipTrackerTest, public ::testing::WithParamInterface<HideCase> {};

TEST_P(TipHideTest, HidesTheTipUntilThePointerComesBack) {
  const Point on = Inside(*tipped);
  driver.MouseMove(window, on);
  driver.Tick(kDelayTicks);
  ASSERT_TRUE(tipped->IsTipShown());
  GetParam().act(driver, window, on);
  EXPECT_FALSE(tipped->IsTipShown());
  EXPECT_EQ(Tips().GetShown(), nullptr);
  driver.MouseMove(window, {on.x + 2, on.y});
  driver.Tick(kDelayTicks * 2);
  EXPECT_EQ(tipped->IsTipShown(), GetParam().pointerLeft) << "after a move on the element";
  driver.MouseMove(window, Inside(*bare));
  driver.MouseMove(window, on);
  driver.Tick(kDelayTicks);
  EXPECT_TRUE(tipped->IsTipShown());
}

const HideCase kHideCases[] = {
    {"Press", [](HeadlessDriver& d, Window& w, Point p) { d.Click(w, p); }, false},
    {"Key", [](HeadlessDriver& d, Window& w, Point) { d.Key(w, 'a', 0); }, false},
    {"Wheel", [](HeadlessDriver& d, Window& w, Point) { d.Wheel(w, 1); }, false},
    {"PointerLeavesTheWindow", [](HeadlessDriver& d, Window& w, Point) { d.MouseExit(w); }, true},
};

INSTANTIATE_TEST_SUITE_P(Ways, TipHideTest, ::testing::ValuesIn(kHideCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TipTrackerTest, NoTipWhenTipsAreOffOrTheElementWentBeforeTheDelay) {
  root->EnableTips(false);
  driver.MouseMove(window, Inside(*tipped));
  driver.Tick(kDelayTicks);
  EXPECT_EQ(Tips().GetShown(), nullptr);
  root->EnableTips(true);

  driver.MouseMove(window, Inside(*inner));
  Ref<Panel> kept = Ref<Panel>::Retained(group);
  group->Detach();
  driver.Tick(kDelayTicks);
  EXPECT_EQ(Tips().GetShown(), nullptr);
  EXPECT_FALSE(group->IsTipShown());
}

// A folder tree makes its rows again when it reads its folders again, under a resting pointer:
// the row in the place of the one that went shows the tip when the delay is up, and at once if
// the tip already showed and the tree says its rows were made again.
TEST_F(TipTrackerTest, AnElementMadeAgainUnderTheRestingPointerShowsTheTip) {
  const Rect place = tipped->GetWindowRect();
  const auto makeAgain = [&] {
    Ref<Element> went = Ref<Element>::Retained(root->Find("butn_zoom", false));
    went->Detach();
    Button* successor = Add<Button>(*root, "butn_zoom", place);
    successor->SetTip(u"Zoom in");
    return std::pair{went, successor};
  };
  driver.MouseMove(window, Inside(*tipped));
  driver.Tick(kDelayTicks / 2);
  auto [first, second] = makeAgain();
  driver.Tick(kDelayTicks / 2);
  EXPECT_TRUE(second->IsTipShown()) << "the delay up";
  EXPECT_EQ(Tips().GetShown(), second);

  auto [went, third] = makeAgain();
  Tips().ElementsReplaced();
  EXPECT_TRUE(third->IsTipShown()) << "told";
  EXPECT_FALSE(went->IsTipShown());
  EXPECT_EQ(Tips().GetShown(), third);
  driver.MouseMove(window, Inside(*third, 3));
  driver.Tick(kDelayTicks);
  EXPECT_TRUE(third->IsTipShown()) << "a move within the new element keeps its tip";

  // After a press the element made again shows no tip while the pointer stays on it.
  driver.Click(window, Inside(*third, 3));
  auto [pressed, fourth] = makeAgain();
  Tips().ElementsReplaced();
  driver.MouseMove(window, Inside(*fourth, 1));
  driver.Tick(kDelayTicks * 2);
  EXPECT_EQ(Tips().GetShown(), nullptr);
}

TEST_F(TipTrackerTest, HidingOrClosingTheWindowDropsItsTip) {
  driver.MouseMove(window, Inside(*tipped));
  driver.Tick(kDelayTicks);
  ASSERT_EQ(Tips().GetShown(), tipped);
  window.Show(kShowHide);
  EXPECT_EQ(Tips().GetShown(), nullptr);
  EXPECT_FALSE(tipped->IsTipShown());

  window.Show(kShowNormal);
  driver.MouseMove(window, Inside(*inner));
  driver.Tick(kDelayTicks);
  ASSERT_EQ(Tips().GetShown(), group);
  Ref<Panel> kept = Ref<Panel>::Retained(group);
  window.Close();
  EXPECT_EQ(Tips().GetShown(), nullptr);
  EXPECT_FALSE(kept->IsTipShown());
}

}  // namespace
}  // namespace qim
