#include "qim/window/keyboard_focus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qim/aui.h"
#include "qim/button.h"
#include "qim/global_values.h"
#include "qim/text_controls.h"
#include "qim/window/headless_driver.h"
#include "qim/window/window.h"
#include "clicks.h"

namespace qim {
namespace {

// A dialog-like layout written out of visual order: the OK/Cancel row is written first (OK
// first, and a little higher), the options panel (a check box, a disabled and a hidden button)
// sits above it, the name field above everything. "cata_grid" stands for a photo grid (a
// focusable panel with a button in it).
constexpr const char* kLayout = R"(<aui><layout>
<panel name="root" width="400" height="300">
  <button name="butn_ok" x="300" y="258" width="80" height="20" text="OK"/>
  <button name="butn_cancel" x="200" y="260" width="80" height="24" text="Cancel"/>
  <panel name="cata_options" x="10" y="60" width="380" height="100">
    <button name="butn_hidden" x="0" y="0" width="80" height="24" visible="false"/>
    <check name="chck_keep" x="100" y="0" width="120" height="24" text="Keep"/>
    <button name="butn_off" x="240" y="0" width="80" height="24" enabled="false"/>
    <button name="butn_more" x="0" y="40" width="80" height="24" text="More"/>
  </panel>
  <edit name="cedt_name" x="10" y="10" width="200" height="22" text="Panorama"/>
  <panel name="cata_grid" x="10" y="170" width="380" height="80">
    <button name="butn_tick" x="0" y="0" width="20" height="20"/>
  </panel>
  <text name="view_label" x="220" y="10" width="100" height="22" text="Name"/>
</panel>
</layout></aui>)";

constexpr Kind kKindGrid = FourCC("tgrd");

// The grid of the layout as a focusable panel of its own kind, as an album is.
class Grid : public Panel {
 public:
  Grid() : Panel(kKindGrid) {}
};

std::vector<std::string> Names(const std::vector<Element*>& elements) {
  std::vector<std::string> names;
  for (const Element* e : elements) names.push_back(e->GetName());
  return names;
}

// Consumes the key messages it is told to.
struct KeyHandler {
  std::vector<intptr_t> consumed;
  static int32_t Handle(Window&, uint32_t message, intptr_t word, intptr_t, int32_t& handled, void* user) {
    auto& self = *static_cast<KeyHandler*>(user);
    if (message != kMsgKeyDown) return 0;
    for (intptr_t c : self.consumed) {
      if (c == word) handled = 1;
    }
    return 0;
  }
};

class KeyboardFocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadError error;
    const Ref<AuiResource> aui = AuiResource::LoadText(kLayout, "focus.aui", &error);
    ASSERT_TRUE(aui) << error.message;
    root = aui->CreateLayout();
    // The grid becomes a focusable panel holding what the layout put in it.
    Element* written = root->Find("cata_grid", true);
    grid = MakeRef<Grid>();
    grid->SetName("cata_grid");
    grid->SetLocalPos(written->GetLocalPos());
    grid->SetLocalSize(written->GetLocalSize());
    root->Find("butn_tick", true)->InsertInto(grid.get());
    grid->InsertAfter(root.get(), written);
    written->Detach();
    RegisterFocusableKind(kKindGrid);
    for (const char* name : {"butn_ok", "butn_cancel", "butn_more", "chck_keep", "butn_tick"})
      root->Find(name, true)->SetCallback(&Clicks::Callback, &clicks);
    ASSERT_TRUE(window.Create(root.get(), {100, 100, 500, 400}, nullptr, kWindowClassMovableModal));
    window.SetMessageHandler(&KeyHandler::Handle, &handler);
    window.Show(kShowNormal);
  }
  void TearDown() override {
    window.Close();
    SetFocus(nullptr);
    ShowFocusRing(false);
  }
  Element* Named(const char* name) const { return root->Find(name, true); }
  void Tab(int32_t modifiers = 0) { driver.Key(window, 9, 0x30, modifiers); }
  std::string Focused() const { return GetFocus() ? GetFocus()->GetName() : std::string("(none)"); }

  HeadlessDriver driver;
  Ref<Panel> root;
  Ref<Grid> grid;
  Window window;
  Clicks clicks;
  KeyHandler handler;
};

TEST_F(KeyboardFocusTest, TabVisitsShownEnabledControlsRowByRowWithEachPanelTogether) {
  // Rows by their middles: the name field; the options panel (its own rows: Keep, then More);
  // the grid as one stop; then Cancel and OK, whose tops differ but which share a row.
  const std::vector<std::string> expected = {"cedt_name", "chck_keep",   "butn_more",
                                             "cata_grid", "butn_cancel", "butn_ok"};
  EXPECT_EQ(Names(FocusChain(*root)), expected);
  Named("cata_options")->Enable(false);
  EXPECT_EQ(Names(FocusChain(*root)), (std::vector<std::string>{"cedt_name", "cata_grid", "butn_cancel", "butn_ok"}));
}

TEST_F(KeyboardFocusTest, TabAndShiftTabWalkTheChainAroundAndShowTheRing) {
  struct Step {
    int32_t modifiers;
    const char* focused;
  };
  const Step steps[] = {
      {0, "cedt_name"},
      {0, "chck_keep"},
      {0, "butn_more"},
      {0, "cata_grid"},
      {0, "butn_cancel"},
      {0, "butn_ok"},
      {0, "cedt_name"},  // round again
      {kModifierShift, "butn_ok"},
      {kModifierShift, "butn_cancel"},
  };
  EXPECT_FALSE(IsFocusRingShown());
  for (const Step& step : steps) {
    Tab(step.modifiers);
    EXPECT_EQ(Focused(), step.focused);
  }
  EXPECT_TRUE(IsFocusRingShown());
  // A click hides the ring and gives the pressed control the focus; a click on a plain label
  // leaves the focus where it was.
  driver.Click(window, {130, 70});  // Keep
  EXPECT_FALSE(IsFocusRingShown());
  EXPECT_EQ(Focused(), "chck_keep");
  driver.Click(window, {250, 20});  // the label
  EXPECT_EQ(Focused(), "chck_keep");
  Tab();
  EXPECT_EQ(Focused(), "butn_more");
}

TEST_F(KeyboardFocusTest, KeysActOnTheFocusedControlBeforeTheWindowsHandler) {
  handler.consumed = {' ', 13, 'a'};  // the window's handler would take them all
  auto& keep = *static_cast<CheckBox*>(Named("chck_keep"));
  SetFocus(&keep);
  driver.Key(window, ' ', 0x31);
  EXPECT_TRUE(keep.GetCheck());
  driver.Key(window, ' ', 0x31);
  EXPECT_FALSE(keep.GetCheck());
  SetFocus(Named("butn_more"));
  driver.Key(window, 13, kKeyCodeReturn);
  driver.Key(window, ' ', 0x31);
  EXPECT_EQ(clicks.names, (std::vector<std::string>{"chck_keep", "chck_keep", "butn_more", "butn_more"}));
  auto& name = *static_cast<EditBox*>(Named("cedt_name"));
  SetFocus(&name);
  driver.Key(window, 'a', 0x00, kModifierCommand);
  EXPECT_EQ(name.GetSelectionStart(), 0);
  EXPECT_EQ(name.GetSelectionEnd(), 8);
  handler.consumed.clear();
  driver.Type(window, u"river");  // replaces the whole name
  EXPECT_EQ(name.GetText(), u"river");
}

TEST_F(KeyboardFocusTest, ReturnAndEscapePressTheDefaultAndCancelButtonsWhenNoHandlerTookThem) {
  SetDefaultButton(window, Named("butn_ok"));
  SetCancelButton(window, Named("butn_cancel"));
  struct Case {
    const char* what;
    const char* focused;
    uint8_t character, keyCode;
    bool handlerTakes;
    std::vector<std::string> clicked;
  };
  const Case cases[] = {
      {"Return with the name field focused only confirms it", "cedt_name", 13, kKeyCodeReturn, false, {}},
      {"Return with a check box focused", "chck_keep", 13, kKeyCodeReturn, false, {"butn_ok"}},
      {"Return with nothing focused", nullptr, 13, kKeyCodeReturn, false, {"butn_ok"}},
      {"keypad Enter", nullptr, 3, kKeyCodeKeypadEnter, false, {"butn_ok"}},
      {"Return the handler took", nullptr, 13, kKeyCodeReturn, true, {}},
      {"Escape", "cedt_name", 27, kKeyCodeEscape, false, {"butn_cancel"}},
      {"Escape the handler took", nullptr, 27, kKeyCodeEscape, true, {}},
  };
  window.SetKeyFilter(KeyFilter::kDialog);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clicks.names.clear();
    SetFocus(c.focused ? Named(c.focused) : nullptr);
    handler.consumed = c.handlerTakes ? std::vector<intptr_t>{13, 27} : std::vector<intptr_t>{};
    driver.Key(window, c.character, c.keyCode);
    EXPECT_EQ(clicks.names, c.clicked);
  }
  // A disabled default is not pressed.
  clicks.names.clear();
  Named("butn_ok")->Enable(false);
  driver.Key(window, 13, kKeyCodeReturn);
  EXPECT_TRUE(clicks.names.empty());
}

TEST_F(KeyboardFocusTest, TheFocusOfAnotherWindowTakesNoKeys) {
  Ref<Panel> otherRoot = MakeRef<Panel>();
  otherRoot->SetLocalSize({100, 100});
  Ref<Button> other = MakeRef<Button>();
  other->SetLocalSize({50, 20});
  other->SetName("butn_other");
  other->InsertInto(otherRoot.get());
  other->SetCallback(&Clicks::Callback, &clicks);
  Window otherWindow;
  ASSERT_TRUE(otherWindow.Create(otherRoot.get(), {0, 0, 100, 100}));
  SetFocus(other.get());
  driver.Key(window, ' ', 0x31);
  EXPECT_TRUE(clicks.names.empty());
  // Tab in this window starts its own chain.
  Tab();
  EXPECT_EQ(Focused(), "cedt_name");
  otherWindow.Close();
}

}  // namespace
}  // namespace qim
