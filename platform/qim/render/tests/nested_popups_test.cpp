// A colour pop-up opened from a dialog pop-up over the main window: both are drawn, the colour
// pop-up over the dialog, and input reaches them in that order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qim/button.h"
#include "qim/file_manager.h"
#include "qim/global_values.h"
#include "qim/text_controls.h"
#include "qim/render/window_frame.h"
#include "qim/window/headless_driver.h"
#include "qim/window/popup.h"

namespace qim::render {
namespace {

constexpr Point kDialogAt{60, 40};
constexpr Point kColoursAt{200, 100};

Point CentreOf(const Rect& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Pixels of `a` and `b` that differ inside `inside` and outside `except`.
int64_t DifferentPixels(const Frame& a, const Frame& b, const Rect& inside, const Rect& except = {}) {
  int64_t count = 0;
  for (int32_t y = inside.top; y < inside.bottom; ++y) {
    for (int32_t x = inside.left; x < inside.right; ++x) {
      if (except.Contains({x, y})) continue;
      const size_t at = size_t(y) * size_t(a.Stride()) + size_t(x) * 4;
      for (size_t c = 0; c < 3; ++c) {
        if (a.Pixels()[at + c] != b.Pixels()[at + c]) {
          ++count;
          break;
        }
      }
    }
  }
  return count;
}

class NestedPopupTest : public testing::Test {
 protected:
  void SetUp() override {
    files = MakeRef<FileManager>();
    files->SetFolder(QIM_RENDER_TEST_DATA);
    Ref<AuiResource> aui = files->Open("nested_main.aui");
    ASSERT_TRUE(aui);
    Ref<Panel> root = aui->CreateLayout();
    ASSERT_TRUE(window.Create(root.get(), {}));
    window.Show(kShowNormal);
  }
  void TearDown() override {
    window.Close();
    SetFocus(nullptr);
  }

  Ref<PopupSurface> Open(Element& owner, const char* layout, Point at) {
    PopupRecord record;
    record.layoutName = layout;
    record.files = files.get();
    record.position = at;
    return PopupSurface::Open(window, owner, record);
  }
  Ref<PopupSurface> OpenDialog() { return Open(*window.Find("butn_text"), "nested_dialog.aui", kDialogAt); }
  Ref<PopupSurface> OpenColours(PopupSurface& dialog) {
    return Open(*dialog.GetRoot()->Find("butn_colour", true), "nested_colours.aui", kColoursAt);
  }
  Frame Render() {
    WindowFrame frame;
    frame.Render(window);
    return frame.GetFrame();
  }
  // Records the pop-up closings an owner is told of.
  void WatchClosing(Element& owner, const char* name) {
    owner.On(kEventPopupClosed, [this, name](void*) { closed.push_back(name); });
  }

  HeadlessDriver driver;
  Window window;
  Ref<FileManager> files;
  std::vector<std::string> closed;
};

TEST_F(NestedPopupTest, BothAreDrawnTheColoursOverTheDialog) {
  Ref<PopupSurface> dialog = OpenDialog();
  ASSERT_TRUE(dialog);
  Ref<PopupSurface> colours = OpenColours(*dialog);
  ASSERT_TRUE(colours);
  EXPECT_EQ(window.Popups(), (std::vector<PopupSurface*>{dialog.get(), colours.get()}));

  // What the window shows, kept up by damaged area, is what a fresh picture shows.
  WindowFrame kept;
  kept.Update(window);
  // A change of the dialog partly under the colours keeps the colours on top.
  dialog->GetRoot()->Find("butn_ok", true)->Enable(false);
  kept.Update(window);
  const Frame both = Render();
  EXPECT_EQ(CountDifferentPixels(kept.GetFrame(), both, 0), 0);
  const std::string shot = std::string(QUILLORA_BINARY_DIR) + "/nested_popups.png";
  ASSERT_EQ(SnapshotWindow(window, shot), 0) << shot;

  const Rect dialogRect = dialog->GetRect();
  const Rect coloursRect = colours->GetRect();
  colours->Close();
  const Frame dialogOnly = Render();
  dialog->Close();
  const Frame mainOnly = Render();
  Ref<PopupSurface> coloursAlone = Open(*window.Find("butn_text"), "nested_colours.aui", kColoursAt);
  ASSERT_TRUE(coloursAlone);
  const Frame coloursOnly = Render();
  coloursAlone->Close();

  // The dialog shows around the colours, the colours whole over it.
  EXPECT_EQ(DifferentPixels(both, dialogOnly, dialogRect, coloursRect), 0);
  EXPECT_GT(DifferentPixels(both, mainOnly, dialogRect, coloursRect), 0);
  EXPECT_EQ(DifferentPixels(both, coloursOnly, coloursRect), 0);
  EXPECT_GT(DifferentPixels(both, dialogOnly, coloursRect), 0);
}

TEST_F(NestedPopupTest, InputGoesToTheTopPopupFirst) {
  Ref<PopupSurface> dialog = OpenDialog();
  ASSERT_TRUE(dialog);
  Ref<PopupSurface> colours = OpenColours(*dialog);
  ASSERT_TRUE(colours);
  Panel& dialogRoot = *dialog->GetRoot();
  WatchClosing(*window.Find("butn_text"), "dialog");
  WatchClosing(*dialogRoot.Find("butn_colour", true), "colours");
  std::vector<std::string> clicks;
  for (Panel* root : {&dialogRoot, colours->GetRoot()}) {
    for (const char* name : {"butn_ok", "butn_cancel", "butn_black", "butn_red"}) {
      if (auto* button = root->FindAs<Button>(name)) button->OnClick([&clicks, name] { clicks.push_back(name); });
    }
  }
  int okMoves = 0;
  dialogRoot.Find("butn_ok", true)->On(kEventMouseMove, [&](void*) { ++okMoves; });

  // Where "Black" lies over "OK", the click lands on "Black" only.
  const Rect ok = dialogRoot.Find("butn_ok", true)->GetWindowRect();
  const Rect black = colours->GetRoot()->Find("butn_black", true)->GetWindowRect();
  const Rect overlap = ok.Intersect(black);
  ASSERT_FALSE(overlap.IsEmpty());
  driver.Click(window, {(overlap.left + overlap.right) / 2, (overlap.top + overlap.bottom) / 2});
  EXPECT_EQ(clicks, std::vector<std::string>{"butn_black"});

  // Moves reach the dialog beside the colours (hovering), but a press there closes only the
  // colours and goes no further.
  const Point okOnly{ok.left + 5, ok.bottom - 4};
  ASSERT_FALSE(colours->GetRect().Contains(okOnly));
  driver.MouseMove(window, okOnly);
  EXPECT_EQ(okMoves, 1);
  driver.Click(window, okOnly);
  EXPECT_EQ(clicks, std::vector<std::string>{"butn_black"});
  EXPECT_EQ(closed, std::vector<std::string>{"colours"});
  EXPECT_EQ(window.Popups(), std::vector<PopupSurface*>{dialog.get()});
  driver.Click(window, okOnly);
  EXPECT_EQ(clicks, (std::vector<std::string>{"butn_black", "butn_ok"}));

  // Keys reach the edit box focused in the dialog.
  auto* edit = dialogRoot.FindAs<EditBox>("cedt_text");
  ASSERT_NE(edit, nullptr);
  driver.Click(window, CentreOf(edit->GetWindowRect()));
  driver.Key(window, kCharEnd, 0x77);
  driver.Type(window, u" \u00E0 \u6E56");
  EXPECT_EQ(edit->GetText(), u"Summer by the lake \u00E0 \u6E56");

  // Escape closes the top pop-up only; closing the dialog closes the colours opened from it.
  colours = OpenColours(*dialog);
  ASSERT_TRUE(colours);
  driver.Key(window, kCharEscape, kKeyCodeEscape);
  EXPECT_EQ(window.Popups(), std::vector<PopupSurface*>{dialog.get()});
  colours = OpenColours(*dialog);
  ASSERT_TRUE(colours);
  closed.clear();
  dialog->Close();
  EXPECT_EQ(closed, (std::vector<std::string>{"colours", "dialog"}));
  EXPECT_FALSE(colours->IsOpen());
  EXPECT_FALSE(window.IsPopupOpen());

  // An owner neither in the window nor in an open pop-up opens nothing.
  EXPECT_FALSE(OpenColours(*dialog)) << "the dialog is closed";
}

}  // namespace
}  // namespace qim::render
