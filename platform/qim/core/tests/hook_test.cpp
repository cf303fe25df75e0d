/*
 * Tests a hook that stands in front of an element's geometry and input calls and decides whether
 * the element's own handling runs. The fixture fills a panel with a stretched button and gives the
 * panel both a hook and an event callback. Both write to one log, so the tests can check the order
 * between them: "hook:" entries come before the element acts, "element:" entries from its
 * callback. Installing the hook already leaves an entry, so tests that compare later calls clear
 * the log first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qim/button.h"
#include "qim/global_values.h"
#include "qim/input.h"
#include "qim/panel.h"

namespace qim {
namespace {

// A crop-tool-like hook on a mask panel: logs every call, consumes presses, lets the rest
// through, and checks what the element has done by the time the hook runs.
struct MaskTool {
  std::vector<std::string> log;
  Element* anchoredChild = nullptr;
  Size childSizeSeenBeforeBase{};
  Size newSizeSeen{};

  // Logs the call and then passes it to base, which does the element's own work. A path that
  // returns without calling base suppresses that work, as the press case does.
  static int32_t Hook(Element& e, const ElementCall& call, void* user, ElementBaseCall base) {
    auto* tool = static_cast<MaskTool*>(user);
    switch (call.id) {
      case ElementCallId::kSetHook:
        tool->log.push_back("hook:installed");
        break;
      case ElementCallId::kSetOrigin:
        tool->log.push_back("hook:origin");
        break;
      case ElementCallId::kSetNewPos:
        tool->log.push_back("hook:newpos");
        break;
      case ElementCallId::kSetNewSize:
        tool->log.push_back("hook:newsize");
        break;
      case ElementCallId::kSetLocalPos:
        tool->log.push_back("hook:localpos");
        break;
      case ElementCallId::kSetLocalSize:
        tool->log.push_back("hook:localsize");
        break;
      case ElementCallId::kGeometryChanged:
        tool->log.push_back("hook:geometry");
        tool->newSizeSeen = e.GetNewSize();
        // Must be read before base runs below, because base is what lays out the children. In the
        // staged test the child is still 100x100 here while the panel's new size is already
        // 300x200.
        if (tool->anchoredChild) tool->childSizeSeenBeforeBase = tool->anchoredChild->GetSize();
        break;
      case ElementCallId::kInput:
        tool->log.push_back("hook:input" + std::to_string(call.inputKind));
        if (call.inputKind == kInputPress) return 1;  // consumed: the element never sees it
        break;
    }
    return base(e, call);
  }

  static int32_t Callback(Element*, int32_t code, void*, void* user) {
    static_cast<MaskTool*>(user)->log.push_back("element:" + std::to_string(code));
    return 0;
  }
};

class QimHook : public ::testing::Test {
 protected:
  // The geometry is set up before the callback and the hook are installed, so none of it reaches
  // the log. Stretching on both axes takes the button from 10x10 to the panel's 100x100.
  void SetUp() override {
    mask = MakeRef<Panel>(kKindHookPanel);
    mask->SetName("cata_mask");
    mask->SetLocalSize({100, 100});
    shade = MakeRef<Button>();
    shade->SetLocalSize({10, 10});
    shade->InsertInto(mask.get());
    shade->SetAnchor(kAnchorStretch);
    shade->SetAnchor2(kAnchorStretch);
    tool.anchoredChild = shade.get();
    mask->SetCallback(&MaskTool::Callback, &tool);
    mask->SetHook(&MaskTool::Hook, &tool);
  }
  // The capture is not tied to the fixture's panel, so a press in one test could otherwise still
  // hold the mouse in the next.
  void TearDown() override { SetCapture(nullptr); }

  MaskTool tool;
  Ref<Panel> mask;
  Ref<Button> shade;
};

const std::string kMoved = "element:" + std::to_string(kEventGeometryChanged);

TEST_F(QimHook, SeesItsInstallationAndReadsBack) {
  EXPECT_EQ(tool.log, std::vector<std::string>{"hook:installed"});
  ElementHook hook = nullptr;
  void* user = nullptr;
  mask->GetHook(&hook, &user);
  EXPECT_EQ(hook, &MaskTool::Hook);
  EXPECT_EQ(user, &tool);
  mask->GetHook(nullptr, nullptr);  // either out-pointer may be absent
}

TEST_F(QimHook, SeesAStagedGeometryChangeBeforeTheElementLaysOutItsChildren) {
  tool.log.clear();
  // The three setters each pass the hook but only stage values. GeometryChanged applies them in
  // one go, hence a single geometry entry and a single event.
  mask->SetOrigin({5, 6});
  mask->SetNewPos({5, 6});
  mask->SetNewSize({300, 200});
  mask->GeometryChanged();
  // The element's callback hears of it last, as event 17.
  EXPECT_EQ(tool.log,
            (std::vector<std::string>{"hook:origin", "hook:newpos", "hook:newsize", "hook:geometry", kMoved}));
  EXPECT_EQ(tool.newSizeSeen, (Size{300, 200}));
  EXPECT_EQ(tool.childSizeSeenBeforeBase, (Size{100, 100}));
  EXPECT_EQ(shade->GetSize(), (Size{300, 200}));
  EXPECT_EQ(mask->GetLocalPos(), (Point{5, 6}));
}

TEST_F(QimHook, SeesGeometryChangesThatComeFromTheParent) {
  auto parent = MakeRef<Panel>();
  parent->SetLocalSize({100, 100});
  mask->InsertInto(parent.get());
  mask->SetAnchor(kAnchorGrow);
  tool.log.clear();
  // The parent grows by 50 in width and 0 in height, so the mask goes from 100x100 to 150x100. No
  // local setter is called on the mask, so only the geometry call appears.
  parent->SetLocalSize({150, 100});
  EXPECT_EQ(tool.log, (std::vector<std::string>{"hook:geometry", kMoved}));
  EXPECT_EQ(mask->GetSize(), (Size{150, 100}));
}

TEST_F(QimHook, SeesInputFirstAndCanConsumeIt) {
  auto root = MakeRef<Panel>();
  root->SetLocalSize({200, 200});
  mask->InsertInto(root.get());
  shade->Enable(false);  // like the crop shades: input falls through to the mask
  tool.log.clear();
  // The hook's 1 comes back as the result of the post. In the log below the press (input2) has no
  // element entry after it, while the move (input1) and the release (input3) do.
  EXPECT_EQ(PostMouse(*root, kInputPress, {20, 20}), 1);
  PostMouse(*root, kInputMove, {21, 20});
  PostMouse(*root, kInputRelease, {22, 20});
  EXPECT_EQ(tool.log,
            (std::vector<std::string>{"hook:input2", "hook:input1", "element:" + std::to_string(kEventMouseMove),
                                      "hook:input3", "element:" + std::to_string(kEventMouseUp)}));
}

TEST_F(QimHook, RemovedHookNoLongerSeesCalls) {
  mask->SetHook(nullptr, &tool);
  // Both variables start non-null, so the checks show that GetHook overwrites them. The user
  // pointer handed over with the null hook is not kept.
  ElementHook hook = &MaskTool::Hook;
  void* user = &tool;
  mask->GetHook(&hook, &user);
  EXPECT_EQ(hook, nullptr);
  EXPECT_EQ(user, nullptr);
  tool.log.clear();
  mask->SetLocalSize({50, 50});
  mask->Input(kInputPress, {1, 1});
  EXPECT_EQ(tool.log, (std::vector<std::string>{kMoved, "element:" + std::to_string(kEventMouseDown)}));
}

TEST_F(QimHook, LocalSettersAnnounceThroughTheHook) {
  tool.log.clear();
  mask->SetLocalPos({1, 2});
  mask->SetLocalSize({120, 100});
  mask->SetLocalSize({120, 100});  // unchanged: no announcement
  // The hook runs before the element compares sizes, so the repeated call still logs
  // "hook:localsize" but no geometry step follows it.
  EXPECT_EQ(tool.log, (std::vector<std::string>{"hook:localpos", "hook:geometry", kMoved, "hook:localsize",
                                                "hook:geometry", kMoved, "hook:localsize"}));
}

}  // namespace
}  // namespace qim
