/*
 * Checks how the callback map picks, replaces and drops handlers for named elements of a small
 * layout. The tests bind a map to root_, register handlers and send events through Notify, a
 * posted click or the map's own dispatch. The handlers record what they saw in g_calls, which the
 * tests then compare; the last test watches the root's reference count instead.
 */
#include "app/shell/framework/callback_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qim/aui.h"
#include "qim/input.h"

namespace {

// What the handlers saw: which handler, the code it was given, and its user data.
struct Call {
  std::string handler;
  int32_t code;
  void* user;
  friend bool operator==(const Call&, const Call&) = default;
};
// Shared by the handlers, which are plain functions with no object to record into; SetUp empties
// it so that one test does not see another's calls.
std::vector<Call> g_calls;

// Each handler returns its own number, 11, 12 or 13, so that a result shows which one answered.
int32_t OnClick(qim::Element*, void*, void* user) {
  g_calls.push_back({"click", qim::kEventClick, user});
  return 11;
}
int32_t OnClickAgain(qim::Element*, void*, void* user) {
  g_calls.push_back({"click-again", qim::kEventClick, user});
  return 12;
}
int32_t OnAll(qim::Element*, int32_t code, void*, void* user) {
  g_calls.push_back({"all", code, user});
  return 13;
}

// The buttons lie one panel deeper than the root, so lookups by name have to search nested panels.
qim::Ref<qim::Panel> Layout() {
  const auto aui = qim::AuiResource::LoadText(
      R"(<aui><layout><panel width="200" height="100">
           <panel name="cata_inner" x="0" y="0" width="200" height="100">
             <button name="butn_go" x="10" y="10" width="60" height="20"/>
             <button name="butn_stop" x="80" y="10" width="60" height="20"/>
           </panel></panel></layout></aui>)",
      "map.aui");
  return aui->CreateLayout();
}

class CallbackMapTest : public ::testing::Test {
 protected:
  void SetUp() override { g_calls.clear(); }
  // root_ must stay above go_: members are initialised in order, and go_ is a plain pointer into
  // the tree that root_ holds.
  qim::Ref<qim::Panel> root_ = Layout();
  qim::Element* go_ = root_->Find("butn_go", true);
};

TEST_F(CallbackMapTest, ExactCodeWinsOverAllEventsHandler) {
  CQUVQimCallbackMap map(root_.get());
  // The all-events handler goes in first, so the test fails if the first registration wins instead
  // of the exact code.
  map.AddCallBack("butn_go", &OnAll);
  map.AddCallBack("butn_go", qim::kEventClick, &OnClick);
  qim::Point p{5, 5};
  struct Case {
    int32_t code;
    Call expected;
    int32_t result;
  };
  const Case cases[] = {
      {qim::kEventClick, {"click", qim::kEventClick, &map}, 11},
      {qim::kEventMouseDown, {"all", qim::kEventMouseDown, &map}, 13},
      {qim::kEventTimer, {"all", qim::kEventTimer, &map}, 13},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    EXPECT_EQ(go_->Notify(c.code, &p), c.result) << c.code;
    ASSERT_EQ(g_calls.size(), 1u) << c.code;
    EXPECT_EQ(g_calls[0], c.expected) << c.code;
  }
  // A real click through the toolkit: press and release reach the all-events handler, the
  // click its own.
  g_calls.clear();
  qim::PostClick(*go_);
  const std::vector<Call> expected{{"all", qim::kEventMouseDown, &map},
                                   {"all", qim::kEventButtonPressed, &map},
                                   {"all", qim::kEventMouseUp, &map},
                                   {"click", qim::kEventClick, &map}};
  EXPECT_EQ(g_calls, expected);
}

TEST_F(CallbackMapTest, RegisteringTheSameCodeAgainReplaces) {
  CQUVQimCallbackMap map(root_.get());
  map.AddCallBack("butn_go", qim::kEventClick, &OnClick);
  map.AddCallBack("butn_go", qim::kEventClick, &OnClickAgain);
  go_->Notify(qim::kEventClick, nullptr);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].handler, "click-again");
}

TEST_F(CallbackMapTest, RemovingOneOfTwoCodesSilencesTheElementUntilBoundAgain) {
  CQUVQimCallbackMap map(root_.get());
  map.AddCallBack("butn_go", qim::kEventClick, &OnClick);
  map.AddCallBack("butn_go", &OnAll);
  // Code -1 takes away the registration made without a code. The click stays in the map, but the
  // element loses its callback, so Notify reaches no handler.
  map.RemoveCallBack("butn_go", -1);
  EXPECT_TRUE(map.HasCallBack(go_, qim::kEventClick));
  EXPECT_EQ(go_->GetCallback(), nullptr);
  go_->Notify(qim::kEventClick, nullptr);
  EXPECT_TRUE(g_calls.empty());
  // The dispatch itself still knows the remaining code.
  EXPECT_EQ(map.QimCallBack(go_, qim::kEventClick, nullptr, &map), 11);
}

TEST_F(CallbackMapTest, UnknownNamesAndUnregisteredElementsAreIgnored) {
  CQUVQimCallbackMap map(root_.get());
  map.AddCallBack("butn_missing", qim::kEventClick, &OnClick);
  map.AddCallBack("butn_go", qim::kEventClick, &OnClick);
  qim::Element* stop = root_->Find("butn_stop", true);
  EXPECT_EQ(stop->GetCallback(), nullptr);
  EXPECT_EQ(map.QimCallBack(stop, qim::kEventClick, nullptr, &map), 0);
  EXPECT_EQ(map.QimCallBack(go_, qim::kEventMouseDown, nullptr, &map), 0);
  // A null user pointer names no map, so the static entry returns 0 and calls no handler.
  EXPECT_EQ(CQUVQimCallbackMap::QimCallBackProc(go_, qim::kEventClick, nullptr, nullptr), 0);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(CallbackMapTest, RebindingDropsRegistrationsAndUnbindingReleasesTheRoot) {
  const int32_t held = root_->RetainCount();
  {
    CQUVQimCallbackMap map(root_.get());
    map.AddCallBack("butn_go", qim::kEventClick, &OnClick);
    EXPECT_EQ(root_->RetainCount(), held + 1);
    // Binding the same root again drops the registrations, and the map still holds one reference,
    // not two.
    map.InitCallBack(root_.get());
    EXPECT_EQ(go_->GetCallback(), nullptr);
    EXPECT_EQ(root_->RetainCount(), held + 1);
    map.InitCallBack(nullptr);
    EXPECT_EQ(map.GetRootPanel(), nullptr);
    EXPECT_EQ(root_->RetainCount(), held);
  }
  // The map was already unbound when it went out of scope, so its destructor must not release the
  // root a second time.
  EXPECT_EQ(root_->RetainCount(), held);
}

}  // namespace
