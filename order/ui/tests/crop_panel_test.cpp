// The crop frame over a real photograph in an image control, driven by mouse input as a
// window delivers it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/framework/layout_utils.h"
#include "ordrel/crop_panel.h"
#include "ordrel/order_images.h"
#include "qim/aui.h"
#include "qim/global_values.h"
#include "qim/input.h"
#include "qim/pc/utf.h"
#include "qim/render/renderer.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"
#include "shell_test_bundle.h"

// Found by the test framework next to SRect32.
static void PrintTo(const SRect32& r, std::ostream* out) {
  *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

namespace fs = std::filesystem;
using qim::Point;

// The control's place in this scene fixes the window coordinates used below: its left edge at 20
// is added to each horizontal display position, and its height of 300 decides how far down the
// picture is centred.
constexpr char kScene[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<aui version="1"><layout>
  <panel name="cata_background" width="740" height="340">
    <imagecontrol name="imgc_imagcontrolsm" x="20" y="20" width="700" height="300"/>
  </panel>
</layout></aui>)";

// A 2048 x 512 strip of a real photograph (a band across its middle), shown fitted into a 700 x 300 view: 700 x 175
// displayed (ratio 2048 / 700), centred 62 pixels down, so the picture's top-left lies at
// window (20, 82).
class CropPanelTest : public ::testing::Test, public ordrel::CCropOwner {
 protected:
  void SetUp() override {
    // The panel's layout files are copied into the test bundle first, so that they are in place
    // before a crop begins.
    const fs::path ui = app_.Bundle().Folder() / "Contents/Resources/UI/OrdrelUI";
    fs::create_directories(ui);
    for (const auto& entry : fs::directory_iterator(ORDREL_UI_DIR))
      fs::copy_file(entry.path(), ui / entry.path().filename());
    qim::RegisterImageControlKinds();
    qim::RegisterPictureKinds();
    root_ = qim::AuiResource::LoadText(kScene, "scene.aui")->CreateLayout();
    control_ = root_->FindAs<qim::ImageControl>("imgc_imagcontrolsm");
    ASSERT_NE(control_, nullptr);
    // The fixture travels as the user pointer, which is how the static OnControl reaches the press
    // counter of this test.
    control_->SetHandler(&CropPanelTest::OnControl, this);

    long error = 0;
    const std::u16string photo = qim::pc::ToUtf16(std::string(QUILLORA_TESTDATA_DIR) + "/panorama/slope/image02.jpg");
    picture_ = qim::Ref<qim::Picture>(ordrel::OpenImgFile(photo.c_str(), error));
    ASSERT_TRUE(picture_) << error;
    // The band of the slope with the skiers and the lights, as a 4:1 strip.
    ASSERT_TRUE(picture_->GetLayer(1)->SetRect({0, -850, 2048, 1536 - 850}));
    // The layer keeps its full 2048 x 1536 size but sits 850 pixels higher, so the 512 rows left
    // on the canvas are rows 850 to 1361 of the photo.
    ASSERT_TRUE(picture_->ResizeCanvas(2048, 512));
    control_->SetPicture(picture_.get());
    control_->Fit(true);
    // Width decides the fit: 512 x 700 / 2048 = 175. Every expected coordinate below rests on this
    // scale, so a different one stops the test here.
    ASSERT_EQ(control_->GetZoomRatio(), (qim::Size{700, 175}));

    panel_.SetOwner(this);
    panel_.SetMinWidth(100);
    panel_.SetMaxWidth(2048);
  }
  void TearDown() override {
    // EndCrop is also called when no crop is running, as after tests that ended theirs. The
    // capture is held by qim and not by the fixture, so an unfinished drag would otherwise reach
    // into the next test.
    panel_.EndCrop(nullptr);
    qim::SetCapture(nullptr);
  }

  // Keeps each call in order, so a test can check both how often a price was asked for and with
  // which value.
  void UpdateCropPrice(int changed) override { priced_.push_back(changed); }
  static int32_t OnControl(qim::ImageControl*, int32_t message, int32_t, void*, void* user) {
    if (message == qim::kImgcMsgMouseDown) ++static_cast<CropPanelTest*>(user)->controlPresses_;
    return 0;
  }

  void Begin(SRect32 crop) { panel_.BeginCrop(control_, crop); }
  // Input enters at the root in window coordinates, as from a window, so the mask and the image
  // control compete for a press just as they do on screen.
  void Press(Point at) { qim::PostMouse(*root_, qim::kInputPress, at); }
  void Move(Point at) { qim::PostMouse(*root_, qim::kInputMove, at); }
  void Release(Point at) { qim::PostMouse(*root_, qim::kInputRelease, at); }
  // A single move jumps straight to the target. Limits are thus tested against a point far beyond
  // them, not approached step by step.
  void Drag(Point from, Point to) {
    Press(from);
    Move(to);
    Release(to);
  }
  SRect32 Crop() {
    SRect32 out{};
    panel_.GetCropRect(out);
    return out;
  }
  SRect32 PartRect(const char* part) {
    SRect32 r{};
    GetQimRect(panel_.GetMask()->Find(part, true), r);
    return r;
  }

  // Members are destroyed in reverse order, so the application outlives the scene, the picture and
  // the panel, and the panel goes before the scene it was laid over. control_ is a plain pointer
  // into root_'s tree and owns nothing.
  shell_test::TestApp app_;
  qim::Ref<qim::Panel> root_;
  qim::ImageControl* control_ = nullptr;
  qim::Ref<qim::Picture> picture_;
  ordrel::CCropPanel panel_;
  std::vector<int> priced_;
  int controlPresses_ = 0;
};

// The crop covers the full height, so the top mask has no height: it starts and ends at 82. The
// left line is at 20 + 137 = 157 and the right one at 20 + 547 = 567, so the hit points at 156 and
// 566 each lie one pixel to the left of their line.
TEST_F(CropPanelTest, MaskAndFrameLieOverTheDisplayedCrop) {
  Begin({400, 0, 1600, 512});
  ASSERT_NE(panel_.GetMask(), nullptr);
  EXPECT_EQ(panel_.GetMask()->GetParent(), root_.get());
  // Frame in display pixels: 400 -> 137, 1600 -> 547; on screen 20 + those, 82 to 257.
  EXPECT_EQ(PartRect("cata_mask_top"), (SRect32{20, 82, 720, 82}));
  EXPECT_EQ(PartRect("cata_mask_left"), (SRect32{20, 82, 157, 257}));
  EXPECT_EQ(PartRect("cata_mask_right"), (SRect32{567, 82, 720, 257}));
  EXPECT_EQ(panel_.HitTest({156, 150}), ordrel::kZoneLeft);
  EXPECT_EQ(panel_.HitTest({300, 150}), ordrel::kZoneInside);
  EXPECT_EQ(panel_.HitTest({566, 150}), ordrel::kZoneRight);
  EXPECT_EQ(panel_.HitTest({157, 82}), ordrel::kZoneTopLeft);
  EXPECT_EQ(panel_.HitTest({300, 82}), ordrel::kZoneTop);
  EXPECT_EQ(panel_.HitTest({10, 150}), ordrel::kZoneNone);
  // The two functions convert lengths between picture and display pixels, here the full width in
  // both directions.
  EXPECT_EQ(panel_.CalCulZoomIn(2048), 700);
  EXPECT_EQ(panel_.CalCulZoomOut(700), 2048);
}

// HitTest also names corners and the top edge, but a press there starts no drag. Such a press
// passes through the mask to the image control, while one that starts a drag does not reach it.
TEST_F(CropPanelTest, PressesStartADragOnlyOnTheEdgesAndInside) {
  struct Case {
    const char* name;
    Point press;
    int32_t zone;        // the drag zone, -1 when no drag starts
    int controlPresses;  // presses passed on to the image control
  };
  const Case cases[] = {
      {"1 pixel left of the left line", {156, 150}, ordrel::kZoneLeft, 0},
      {"inside", {300, 150}, ordrel::kZoneInside, 0},
      {"on the right line", {566, 150}, ordrel::kZoneRight, 0},
      {"within 2 pixels of the top-left corner", {158, 83}, ordrel::kZoneNone, 1},
      {"on the bottom-right corner", {567, 256}, ordrel::kZoneNone, 1},
      {"on the top edge", {300, 82}, ordrel::kZoneNone, 1},
      {"outside the frame", {60, 150}, ordrel::kZoneNone, 1},
  };
  for (const Case& c : cases) {
    Begin({400, 0, 1600, 512});
    controlPresses_ = 0;
    Press(c.press);
    EXPECT_EQ(panel_.IsDragging(), c.zone != ordrel::kZoneNone) << c.name;
    // The zone is compared just while a drag runs; the line before already covers the presses that
    // start none.
    if (panel_.IsDragging()) {
      EXPECT_EQ(panel_.GetDragZone(), c.zone) << c.name;
    }
    EXPECT_EQ(controlPresses_, c.controlPresses) << c.name;
    Release(c.press);
    // Ending the crop lets the next case begin with a new mask and no state from this press.
    panel_.EndCrop(nullptr);
  }
}

// The points match those of the press test: the side edges share one cursor, the inside has its
// own, and places where no drag can start show the theme cursor with id 0.
TEST_F(CropPanelTest, CursorsFollowTheZonesThatDrag) {
  Begin({400, 0, 1600, 512});
  struct Case {
    Point at;
    int32_t cursor;
    bool theme;
  };
  const Case cases[] = {{{156, 150}, 129, false}, {{300, 150}, 132, false}, {{566, 150}, 129, false},
                        {{157, 82}, 0, true},     {{300, 82}, 0, true},     {{60, 150}, 0, true}};
  for (const Case& c : cases) {
    Move(c.at);
    const qim::CursorInfo* cursor = qim::Application::Get().GetCursor();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->id, c.cursor) << c.at.x << "," << c.at.y;
    EXPECT_EQ(cursor->theme, c.theme) << c.at.x << "," << c.at.y;
  }
}

// The limits win over the mouse. With the right edge at 1600, a minimum of 700 stops the left edge
// at 1600 - 700 = 900, but a minimum of 100 yields to the height: 1600 - 512 = 1088. A maximum of
// 1000 holds it at 600. Moving the whole frame keeps its width of 1200, so it stops at 2048 - 1200
// = 848.
TEST_F(CropPanelTest, DragsStopAtTheirLimits) {
  struct Case {
    const char* name;
    int32_t minWidth, maxWidth;
    SRect32 start;
    Point from, to;
    SRect32 result;
  };
  const Case cases[] = {
      // Left edge to the right: R - minW, and never narrower than the picture's 512.
      {"left edge stops at minW", 700, 2048, {400, 0, 1600, 512}, {156, 150}, {1000, 150}, {900, 0, 1600, 512}},
      {"then at the picture height", 100, 2048, {400, 0, 1600, 512}, {156, 150}, {1000, 150}, {1088, 0, 1600, 512}},
      {"left edge at most maxW wide", 100, 1000, {400, 0, 1600, 512}, {156, 150}, {25, 150}, {600, 0, 1600, 512}},
      {"left edge stops at the picture's start",
       100,
       2048,
       {400, 0, 1600, 512},
       {156, 150},
       {5, 150},
       {0, 0, 1600, 512}},
      {"right edge stops at the picture's end",
       100,
       2048,
       {400, 0, 1600, 512},
       {566, 150},
       {900, 150},
       {400, 0, 2048, 512}},
      {"right edge never narrower than the height",
       100,
       2048,
       {400, 0, 1600, 512},
       {566, 150},
       {100, 150},
       {400, 0, 912, 512}},
      // The frame is held inside the picture: only its horizontal place changes the crop.
      {"moved beyond the view", 100, 2048, {400, 0, 1600, 512}, {300, 150}, {900, 320}, {848, 0, 2048, 512}},
      {"moved to the left", 100, 2048, {400, 0, 1600, 512}, {300, 150}, {100, 150}, {0, 0, 1200, 512}},
      // A frame as wide as the displayed picture is the whole picture.
      {"full-width frame snaps to 0..W", 100, 2048, {1, 0, 2047, 512}, {300, 150}, {300, 150}, {0, 0, 2048, 512}},
  };
  for (const Case& c : cases) {
    // The panel keeps its limits from one crop to the next, so each case sets both before it
    // begins.
    panel_.SetMinWidth(c.minWidth);
    panel_.SetMaxWidth(c.maxWidth);
    Begin(c.start);
    // Cleared after Begin so that only calls made by the drag are counted. One drag asks for the
    // price once, even the last case, which ends where it began.
    priced_.clear();
    Drag(c.from, c.to);
    EXPECT_FALSE(panel_.IsDragging()) << c.name;
    EXPECT_EQ(Crop(), c.result) << c.name;
    EXPECT_EQ(priced_, std::vector<int>{1}) << c.name;
    panel_.EndCrop(nullptr);
  }
}

// Two rectangles exist during a drag: the stored one follows the mouse, the shown one is worked
// back from whole display pixels. They differ by up to a few picture pixels, as one display pixel
// covers about 2.9 of them.
TEST_F(CropPanelTest, TheCropDuringADragIsTheFrameOnScreen) {
  Begin({400, 0, 1600, 512});
  Press({156, 150});
  Move({300, 150});
  ASSERT_TRUE(panel_.IsDragging());
  SRect32 shown{}, stored{};
  panel_.GetCropRect(shown);
  panel_.GetCropEndRect(stored);
  EXPECT_EQ(stored, (SRect32{819, 0, 1600, 512}));  // 2048 x 280 / 700, truncated
  EXPECT_EQ(shown, (SRect32{816, 0, 1600, 512}));   // the frame's 279 display pixels, rounded back
  // The mask ends at 299, which is 20 + 279 and agrees with the shown rectangle, not with the
  // stored one.
  EXPECT_EQ(PartRect("cata_mask_left"), (SRect32{20, 82, 299, 257}));
  Release({300, 150});
  EXPECT_EQ(priced_, std::vector<int>{1});

  SRect32 out{};
  panel_.EndCrop(&out);
  // EndCrop hands out the stored rectangle, so the rounding of the frame on screen does not enter
  // the result.
  EXPECT_EQ(out, (SRect32{819, 0, 1600, 512}));
  EXPECT_EQ(panel_.GetMask(), nullptr);
  // The mask is taken out of the tree again, leaving the scene's own child. The stored crop is
  // emptied as well, as the next check shows.
  EXPECT_EQ(root_->ChildCount(), 1);
  panel_.GetCropEndRect(out);
  EXPECT_EQ(out, (SRect32{}));
}

// Without a control no mask is made. With a control but an empty crop the mask is there and takes
// the press, so neither a drag nor a price update follows and the image control is not told.
TEST_F(CropPanelTest, EmptyCropSwallowsInputAndMissingControlStaysIdle) {
  panel_.BeginCrop(nullptr, {0, 0, 10, 10});
  EXPECT_EQ(panel_.GetMask(), nullptr);
  Begin({});
  controlPresses_ = 0;
  Press({300, 150});
  Release({300, 150});
  EXPECT_FALSE(panel_.IsDragging());
  EXPECT_EQ(controlPresses_, 0);
  EXPECT_TRUE(priced_.empty());
  // A second BeginCrop keeps the mask and takes the new rectangle.
  qim::Panel* mask = panel_.GetMask();
  SRect32 crop{400, 0, 1600, 512};
  Begin(crop);
  EXPECT_EQ(panel_.GetMask(), mask);
  EXPECT_EQ(Crop(), crop);
  SRect32 replaced{100, 0, 900, 512};
  // The mask moves at once, without a new BeginCrop: 100 x 700 / 2048 rounds to 34, and 20 + 34 =
  // 54.
  EXPECT_EQ(panel_.SetCropRect(replaced), 1);
  EXPECT_EQ(PartRect("cata_mask_left"), (SRect32{20, 82, 54, 257}));
}

// Putting an element into the tree must leave the mouse capture as it was: a holder keeps it, and
// when nobody holds it nobody gets it. A null element is refused with false.
TEST_F(CropPanelTest, InsertingKeepsTheMouseCapture) {
  auto holder = qim::MakeRef<qim::Panel>();
  auto moved = qim::MakeRef<qim::Panel>();
  holder->InsertInto(root_.get(), -1);
  qim::SetCapture(holder.get());
  EXPECT_TRUE(ordrel::SetQimSuper(moved.get(), holder.get(), 0));
  EXPECT_EQ(moved->GetParent(), holder.get());
  EXPECT_EQ(holder->ChildAt(holder->ChildCount() - 1), moved.get());  // 0 appends
  EXPECT_EQ(qim::GetCapture(), holder.get());
  qim::SetCapture(nullptr);
  EXPECT_TRUE(ordrel::SetQimSuper(moved.get(), root_.get(), -1));
  EXPECT_EQ(qim::GetCapture(), nullptr);
  EXPECT_FALSE(ordrel::SetQimSuper(nullptr, root_.get(), -1));
}

TEST_F(CropPanelTest, SnapshotShowsTheMaskOverThePhoto) {
  Begin({400, 0, 1600, 512});
  Drag({566, 150}, {640, 150});
  qim::render::Renderer renderer;
  const qim::render::Look shade{true, qim::draw::Rgb(0x000000), false, {}, 150, qim::render::TextAlign::kLeft};
  const qim::render::Look line{true, qim::draw::Rgb(0xFFD040), false, {}, 255, qim::render::TextAlign::kLeft};
  qim::Panel* mask = panel_.GetMask();
  for (const char* part : {"cata_mask_top", "cata_mask_left", "cata_mask_right", "cata_mask_bottom"})
    renderer.SetLook(*mask->Find(part, true), shade);
  for (int i = 0; i < mask->ChildCount(); ++i) {
    qim::Element* child = mask->ChildAt(i);
    // rfind with start 0 can match at the very beginning only, so this is a test for the prefix.
    if (child->GetName().rfind("border_", 0) == 0) renderer.SetLook(*child, line);
  }
  qim::render::Frame frame;
  renderer.Render(*root_, frame);
  const std::string path = std::string(ORDREL_TEST_OUTPUT) + "/crop-panel.png";
  ASSERT_EQ(frame.SavePng(path), 0) << path;
  // The size shows that a picture was written; its pixels are not compared.
  EXPECT_GT(fs::file_size(path), 1000u);
}

}  // namespace
