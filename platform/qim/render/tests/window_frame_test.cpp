/*
 * Checks that repainting only damaged areas gives the same pixels as drawing the window from
 * scratch. Each test works on a window built from a small layout file. The repaint tests keep one
 * WindowFrame, change something, and compare the rectangle from Update with the area that should
 * have changed. Most then compare the frame with FreshRender, which would expose stale pixels. The
 * first Update must come before the change under test, as it reports the whole window.
 */
#include "qim/render/window_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "qim/aui.h"
#include "qim/file_manager.h"
#include "qim/scroll_bar.h"
#include "qim/global_values.h"
#include "qim/window/headless_driver.h"
#include "qim/window/keyboard_focus.h"
#include "qim/window/popup.h"

namespace qim::render {
namespace {

class WindowFrameTest : public testing::Test {
 protected:
  // A failed assertion here skips the test body, but TearDown still runs and closes the window.
  void SetUp() override {
    Ref<AuiResource> aui = AuiResource::LoadFile(std::string(QIM_RENDER_TEST_DATA) + "/small.aui");
    ASSERT_TRUE(aui);
    Ref<Panel> root = aui->CreateLayout();
    ASSERT_TRUE(window.Create(root.get(), {}));
    window.Show(kShowNormal);
    files = MakeRef<FileManager>();
    files->SetFolder(QIM_RENDER_TEST_DATA);
  }
  void TearDown() override { window.Close(); }

  Ref<PopupSurface> OpenPopup() {
    PopupRecord record;
    record.layoutName = "popup.aui";
    record.files = files.get();
    record.position = {60, 30};
    return PopupSurface::Open(window, *window.Find("butn_open"), record);
  }
  // Uses a new WindowFrame on each call, so nothing carries over from earlier updates; the frame
  // is returned by value because its owner ends here.
  Frame FreshRender() {
    WindowFrame fresh;
    fresh.Render(window);
    return fresh.GetFrame();
  }

  // Declared before window, so it is constructed first and destroyed last.
  HeadlessDriver driver;
  Window window;
  Ref<FileManager> files;
};

TEST_F(WindowFrameTest, PopupsOpenChangeAndCloseByDamagedArea) {
  WindowFrame frame;
  EXPECT_EQ(frame.Update(window), (Rect{0, 0, 200, 120}));
  // With nothing changed since the last call, the damaged area must be empty.
  EXPECT_TRUE(frame.Update(window).IsEmpty());

  Ref<PopupSurface> popup = OpenPopup();
  ASSERT_TRUE(popup);
  EXPECT_EQ(frame.Update(window), popup->GetRect());
  EXPECT_EQ(CountDifferentPixels(frame.GetFrame(), FreshRender(), 0), 0);

  // A change inside the pop-up repaints only that control.
  auto* slider = static_cast<ScrollBar*>(popup->GetRoot()->Find("srcl_angle", true));
  slider->SetScrollPos(15);
  EXPECT_EQ(frame.Update(window), slider->GetWindowRect());
  EXPECT_EQ(CountDifferentPixels(frame.GetFrame(), FreshRender(), 0), 0);

  // A change of the layout under the pop-up keeps the pop-up on top.
  window.Find("text_status")->SetTextA("Busy with a long line under the pop-up");
  // The returned area is not checked here; only the resulting pixels matter, with the pop-up still
  // covering part of the changed text.
  frame.Update(window);
  EXPECT_EQ(CountDifferentPixels(frame.GetFrame(), FreshRender(), 0), 0);

  // Read before Close, so the expected area does not depend on what a closed pop-up answers.
  const Rect where = popup->GetRect();
  popup->Close();
  EXPECT_EQ(frame.Update(window), where);
  EXPECT_EQ(CountDifferentPixels(frame.GetFrame(), FreshRender(), 0), 0);
}

// The pop-up is open while the snapshot is taken, and the saved image is loaded back and compared
// without tolerance. A window that was never created must give -1.
TEST_F(WindowFrameTest, SnapshotWritesWhatTheWindowShows) {
  Ref<PopupSurface> popup = OpenPopup();
  ASSERT_TRUE(popup);
  const std::string path = std::string(QUILLORA_BINARY_DIR) + "/window_snapshot.png";
  ASSERT_EQ(SnapshotWindow(window, path), 0);
  Frame saved;
  ASSERT_EQ(saved.LoadImage(path), 0);
  EXPECT_EQ(CountDifferentPixels(saved, FreshRender(), 0), 0);
  popup->Close();
  Window empty;
  EXPECT_EQ(SnapshotWindow(empty, path), -1);
}

TEST_F(WindowFrameTest, DefaultButtonAndFocusRingRepaintOnlyTheButton) {
  WindowFrame frame;
  frame.Update(window);
  Element& open = *window.Find("butn_open");
  const Rect button = open.GetWindowRect();
  // The button's own border (the default's is thicker) and, inside it, where the ring goes.
  const auto pixel = [&frame, &button](int32_t inset) {
    // The cast is there to get a surface from the const frame; the pixel is only read. The lambda
    // captures the frame by reference, so each call sees the latest update.
    Frame& f = const_cast<Frame&>(frame.GetFrame());
    draw::Surface surface = f.GetSurface();
    return draw::Canvas(surface).GetPixel(button.left + inset, button.top + inset);
  };
  const auto border = [&pixel] { return pixel(1); };
  const auto ring = [&pixel] { return pixel(2); };
  const draw::Colour plainBorder = border();
  const draw::Colour accent = DefaultTheme().accent;
  struct Step {
    const char* what;
    void (*change)(Window&, Element&);
    bool ringColour;
  };
  // The steps build on each other and must stay in this order: the button remains the default
  // after the first one, which is why the border still differs from plainBorder once the focus is
  // gone.
  const Step steps[] = {
      {"made the default", [](Window& w, Element& b) { SetDefaultButton(w, &b); }, false},
      {"focused, ring hidden", [](Window&, Element& b) { SetFocus(&b); }, false},
      {"ring shown", [](Window&, Element&) { ShowFocusRing(true); }, true},
      {"focus gone", [](Window&, Element&) { SetFocus(nullptr); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(window, open);
    EXPECT_EQ(frame.Update(window), button);
    EXPECT_EQ(CountDifferentPixels(frame.GetFrame(), FreshRender(), 0), 0);
    EXPECT_EQ(ring() == accent, step.ringColour);
    EXPECT_NE(border(), plainBorder);  // drawn as the default, ring or not
  }
  // The setting is not tied to a window, so it is switched off again rather than left on for later
  // tests.
  ShowFocusRing(false);
}

TEST_F(WindowFrameTest, ResizedWindowsRepaintWhole) {
  WindowFrame frame;
  frame.Update(window);
  window.SetBounds({0, 0, 300, 150});
  EXPECT_EQ(frame.Update(window), (Rect{0, 0, 300, 150}));
  EXPECT_EQ(frame.GetFrame().GetSize(), (Size{300, 150}));
}

}  // namespace
}  // namespace qim::render
