/*
 * Checks the image control through its public calls, through mouse input posted to a root panel,
 * and through layouts loaded from text. The fixture's picture encodes each pixel's coordinates in
 * its colour, so a read pixel tells where it came from. Build must run before the other fixture
 * helpers, and a handler log records messages in order so that tests can compare whole sequences.
 * The layout tests stand apart from the fixture and register the kinds themselves first.
 */
#include "qim/imgc/image_control.h"

#include <gtest/gtest.h>

#include <vector>

#include "qim/aui.h"
#include "qim/global_values.h"
#include "qim/input.h"
#include "qim/picture/picture.h"

namespace qim {
namespace {

// A one-layer 24-bit picture whose pixel (x, y) is B = x % 256, G = y % 256, R = 100.
Ref<Picture> MakeGradientPicture(int32_t width, int32_t height) {
  // The Ref takes over the reference that Create returns, so the count is 1 here and 2 once a
  // control shows the picture.
  Ref<Picture> picture(Picture::Create(width, height));
  Layer* layer = Layer::Create({0, 0, width, height});
  uint8_t* p = layer->Pixels();
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x, p += 3) {
      p[0] = uint8_t(x % 256);
      p[1] = uint8_t(y % 256);
      p[2] = 100;
    }
  }
  // The picture takes the layer over, so it is not released here.
  picture->InsertLayer(-1, layer);
  return picture;
}

// 0xRRGGBB of the composite at (x, y).
uint32_t PixelAt(const Picture& picture, int32_t x, int32_t y) {
  uint8_t bgr[3] = {};
  QimPixelBuffer buffer;
  buffer.kind = kPixelBufferBlockSet;
  buffer.firstRow = bgr;
  buffer.rect = {x, y, x + 1, y + 1};
  buffer.rowStep = 3;
  picture.ReadPixels(buffer);
  // Puts the B, G, R bytes in the order of a written colour: 5, 3, 100 becomes 0x640305.
  return (uint32_t(bgr[2]) << 16) | (uint32_t(bgr[1]) << 8) | bgr[0];
}

// Records each message with its point. The point is copied at once because OnInput passes the
// address of a local variable. View changes come with null data and are logged with point (0, 0).
// The handler returns 0 and finds its log through the user pointer.
struct HandlerLog {
  struct Entry {
    int32_t message;
    Point point;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  std::vector<Entry> entries;
  static int32_t Handler(ImageControl*, int32_t message, int32_t, void* data, void* user) {
    Point p{};
    if (data) p = *static_cast<Point*>(data);
    static_cast<HandlerLog*>(user)->entries.push_back({message, p});
    return 0;
  }
  int32_t Count(int32_t message) const {
    int32_t n = 0;
    for (const Entry& e : entries) n += e.message == message;
    return n;
  }
};

// A control of the given view size inside a root panel, showing a gradient picture, with the
// hand, zoom, rotate and brightness tools.
class ImageControlTest : public ::testing::Test {
 protected:
  // Can be called repeatedly within one test; each call replaces the elements and the picture.
  void Build(Size view, Size picture, Margins margins = {}) {
    root = MakeRef<Panel>();
    root->SetLocalSize({1000, 1000});
    control = MakeRef<ImageControl>();
    control->SetClientSize(margins);
    control->SetLocalPos({10, 20});
    // The margins are added on top, so the inner area comes out at exactly the requested view
    // size.
    control->SetLocalSize({view.width + margins.left + margins.right, view.height + margins.top + margins.bottom});
    control->InsertInto(root.get());
    tools = MakeRef<ToolList>();
    for (ToolKind kind : {kToolHand, kToolZoom, kToolRotate, kToolBrightness})
      MakeRef<Tool>(kind)->InsertInto(tools.get());
    control->SetTools(tools.get());
    tools->InsertInto(control.get());
    pict = MakeGradientPicture(picture.width, picture.height);
    control->SetPicture(pict.get());
    // Set last, so messages caused by the setup itself do not get into the log.
    control->SetHandler(&HandlerLog::Handler, &log);
  }
  // Capture is shared by the whole process, so a test that stops in the middle of a drag must not
  // pass it on to the next.
  void TearDown() override { SetCapture(nullptr); }
  // A failed assertion here leaves this helper but not the test that called it.
  void Zoom(int32_t num, int32_t den) {
    ZoomToolRecord r{0, num, den};
    ASSERT_TRUE(control->ApplyZoom(r));
  }
  // The view pixel (x, y) of the rendered inner area as 0xRRGGBB.
  uint32_t Rendered(int32_t x, int32_t y) {
    std::vector<uint8_t> bgr;
    Size size;
    control->RenderView(bgr, size);
    const uint8_t* p = bgr.data() + (size_t(y) * size_t(size.width) + size_t(x)) * 3;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  }

  Ref<Panel> root;
  Ref<ImageControl> control;
  Ref<ToolList> tools;
  Ref<Picture> pict;
  HandlerLog log;
};

TEST_F(ImageControlTest, ZoomSetsDisplayedSizeAndClampsTheOrigin) {
  Build({200, 100}, {400, 300});
  Zoom(1, 2);
  EXPECT_EQ(control->GetZoomDiv(), (ZoomDiv{1, 2}));
  EXPECT_EQ(control->GetZoomRatio(), (Size{200, 150}));
  // Both coordinates are out of range on purpose, one below and one above, to hit each end of the
  // clamp.
  control->SetViewOrigin({-5, 999});
  EXPECT_EQ(control->GetOrigin(), (Point{0, 50}));  // 200 - 200 and 150 - 100
  EXPECT_EQ(control->GetViewRect(), (ViewRect{0, 0, 200, 100}));
  // Zooming in keeps the picture point under the view's centre: (100, 100) at 1/2 -> (200, 200) -> (100, 150) at 1/1.
  Zoom(1, 1);
  EXPECT_EQ(control->GetOrigin(), (Point{100, 150}));
  EXPECT_FALSE(control->IsFitMode());
}

TEST_F(ImageControlTest, ConversionsRoundByAddingAHalfAndTruncating) {
  struct Case {
    const char* what;
    Size view, picture;
    ZoomDiv zoom;
    Point origin;
    Point viewPoint, expectPict;  // view -> picture
    Point pictPoint, expectView;  // picture -> view
  };
  // In the "double" case view (5, 5) plus origin (10, 0) is (15, 5); halved with 0.5 added it is
  // (8, 3). Back, (3, 3) doubles to (6, 6), and less the origin that is (-4, 6). In the "third"
  // case picture x 2 gives 0.67 + 0.5, so 1, while 1 gives 0.33 + 0.5, so 0.
  const Case cases[] = {
      {"identity", {200, 100}, {400, 300}, {1, 1}, {0, 0}, {7, 9}, {7, 9}, {7, 9}, {7, 9}},
      {"scrolled", {200, 100}, {400, 300}, {1, 1}, {30, 40}, {0, 0}, {30, 40}, {30, 40}, {0, 0}},
      {"third: halves round up", {100, 100}, {3000, 3000}, {1, 3}, {0, 0}, {1, 1}, {3, 3}, {2, 1}, {1, 0}},
      {"double", {100, 100}, {400, 400}, {2, 1}, {10, 0}, {5, 5}, {8, 3}, {3, 3}, {-4, 6}},
      // 100 x 50 at 1/1 in 200 x 100 is centred at (50, 25); -50 + 0.5 truncates to -49.
      {"centred", {200, 100}, {100, 50}, {1, 1}, {0, 0}, {0, 0}, {-49, -24}, {0, 0}, {50, 25}},
      // -1 + 0.5 truncates to 0 and -2 + 0.5 to -1, both ways.
      {"truncation toward zero", {200, 100}, {100, 50}, {1, 1}, {0, 0}, {49, 23}, {0, -1}, {-1, -2}, {50, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.view, c.picture);
    Zoom(c.zoom.numerator, c.zoom.denominator);
    control->SetViewOrigin(c.origin);
    // If the origin had been clamped, the expected points below would belong to a different view.
    ASSERT_EQ(control->GetOrigin(), c.origin);
    Point p = c.viewPoint;
    control->ViewToPict(p);
    EXPECT_EQ(p, c.expectPict);
    Point v = c.pictPoint;
    control->PictToView(v);
    EXPECT_EQ(v, c.expectView);
  }
}

TEST_F(ImageControlTest, RectanglesConvertCornerByCornerAndMarginsShiftTheView) {
  // With left 4 and top 6, the 200 x 100 view spans (4, 6) to (204, 106). At 1/2 its far corner is
  // picture point (200 * 2, 100 * 2) = (400, 200), so the picture's lower third lies outside the
  // view.
  Build({200, 100}, {400, 300}, {4, 6, 4, 6});
  Zoom(1, 2);
  EXPECT_EQ(control->GetPreviewRect(), (Rect{4, 6, 204, 106}));
  Rect r{4, 6, 204, 106};
  control->ViewToPict(r);
  EXPECT_EQ(r, (Rect{0, 0, 400, 200}));
  control->PictToView(r);
  EXPECT_EQ(r, (Rect{4, 6, 204, 106}));
}

TEST_F(ImageControlTest, FitShrinksByTheTighterAxisAndNeverEnlarges) {
  // The axes ask for 200/400 and 100/300. The height is tighter, so the width shows as 400 * 100 /
  // 300 = 133, and half of the remaining 67 puts the left edge at 33.
  Build({200, 100}, {400, 300});
  control->Fit(true);
  EXPECT_EQ(control->GetZoomDiv(), (ZoomDiv{100, 300}));
  EXPECT_EQ(control->GetZoomRatio(), (Size{133, 100}));
  EXPECT_EQ(control->GetViewRect(), (ViewRect{33, 0, 133, 100}));
  EXPECT_EQ(control->GetZoomRange().fitMode, 1);
  // Fit mode follows the view's size.
  control->SetLocalSize({800, 600});
  // The picture now fits at 1/1 and is centred at ((800 - 400) / 2, (600 - 300) / 2).
  EXPECT_EQ(control->GetZoomDiv(), (ZoomDiv{1, 1}));
  EXPECT_EQ(control->GetViewRect(), (ViewRect{200, 150, 400, 300}));
  // Fit mode ends here without a new zoom being given.
  control->Fit(false);
  EXPECT_EQ(control->GetZoomRange().fitMode, 0);
}

TEST_F(ImageControlTest, HandToolPansWithCaptureAndReportsEachChange) {
  Build({200, 100}, {400, 300});
  ASSERT_TRUE(control->SetTool(kToolHand));
  EXPECT_EQ(control->GetTool(), kToolHand);
  // Window points: the control sits at (10, 20).
  PostMouse(*root, kInputPress, {110, 70});
  // Window point (110, 70) is (100, 50) inside the control.
  EXPECT_EQ(GetCapture(), control.get());
  PostMouse(*root, kInputMove, {70, 50});
  // The pointer went 40 left and 20 up, so the picture follows and the origin grows by the same
  // amounts.
  EXPECT_EQ(control->GetOrigin(), (Point{40, 20}));
  // Outside the control the capture keeps the drag going; the origin stops at its limits.
  PostMouse(*root, kInputMove, {-900, -900});
  // The limits are 400 - 200 and 300 - 100.
  EXPECT_EQ(control->GetOrigin(), (Point{200, 200}));
  PostMouse(*root, kInputRelease, {-900, -900});
  EXPECT_EQ(GetCapture(), nullptr);
  // Each view change stands before the move that caused it, because OnInput scrolls before it
  // reports the mouse. The release does not scroll, so no view change goes with it.
  const std::vector<HandlerLog::Entry> expected = {{kImgcMsgMouseDown, {100, 50}},    {kImgcMsgViewChanged, {}},
                                                   {kImgcMsgMouseMove, {60, 30}},     {kImgcMsgViewChanged, {}},
                                                   {kImgcMsgMouseMove, {-910, -920}}, {kImgcMsgMouseUp, {-910, -920}}};
  EXPECT_EQ(log.entries, expected);
}

TEST_F(ImageControlTest, WithoutTheHandToolADragDoesNotScroll) {
  // The hand tool is listed but not chosen with SetTool, and being listed alone does not make it
  // pan. Mouse messages still reach the handler.
  Build({200, 100}, {400, 300});
  PostMouse(*root, kInputPress, {110, 70});
  PostMouse(*root, kInputMove, {70, 50});
  PostMouse(*root, kInputRelease, {70, 50});
  EXPECT_EQ(control->GetOrigin(), (Point{0, 0}));
  EXPECT_EQ(log.Count(kImgcMsgViewChanged), 0);
  EXPECT_EQ(log.Count(kImgcMsgMouseDown), 1);
  EXPECT_EQ(log.Count(kImgcMsgMouseUp), 1);
}

TEST_F(ImageControlTest, BrightnessPreviewShowsOnlyInTheViewUntilReset) {
  // View and picture have the same size, so at 1/1 a view pixel and the picture pixel at the same
  // place must match.
  Build({20, 10}, {20, 10});
  const uint32_t original = PixelAt(*pict, 5, 3);
  // Blue is x = 5, green is y = 3 and red is the constant 100, or 0x64.
  ASSERT_EQ(original, 0x640305u);
  ASSERT_EQ(Rendered(5, 3), original);
  BrightnessToolRecord record{20, 0, 0};
  ASSERT_TRUE(control->PreviewTool(kToolBrightness, &record));
  // Each channel rises by 20: 5 to 0x19, 3 to 0x17 and 100 to 0x78. The picture read on the next
  // line must not have moved.
  EXPECT_EQ(Rendered(5, 3), 0x781719u);
  EXPECT_EQ(PixelAt(*pict, 5, 3), original);
  control->ResetTool();
  EXPECT_FALSE(control->HasPreview());
  EXPECT_EQ(Rendered(5, 3), original);
  // Applying changes the picture itself; contrast 0 keeps the slope at 1.
  ASSERT_TRUE(control->ApplyBrightness(record));
  EXPECT_EQ(PixelAt(*pict, 5, 3), 0x781719u);
}

TEST(BrightnessContrastTable, MapsThroughTheSlopeAboutMidGreyAndClamps) {
  struct Case {
    int16_t brightness, contrast;
    uint8_t in, out;
  };
  // Contrast -64 halves the distance from 128: 255 gives 127 * 0.5 + 128 = 191.5, rounded to 192.
  // Contrast 127 has slope 255/128: 100 gives 128 - 55.8, so 72, and 200 passes 255 and is
  // clamped.
  const Case cases[] = {
      {0, 0, 77, 77},     {10, 0, 250, 255}, {-20, 0, 5, 0},     {0, -64, 0, 64},
      {0, -64, 255, 192}, {0, 127, 100, 72}, {0, 127, 200, 255}, {5, -64, 128, 133},
  };
  for (const Case& c : cases) {
    uint8_t table[256];
    BuildBrightnessContrastTable({c.brightness, c.contrast, 0}, table);
    EXPECT_EQ(table[c.in], c.out) << c.brightness << "/" << c.contrast << " at " << int(c.in);
  }
}

TEST_F(ImageControlTest, RotationTurnsThePictureCounterClockwise) {
  Build({100, 100}, {4, 2});
  // Both corners are read before the turn, which replaces the picture's layers. Their colours
  // differ, blue 3 with green 0 against blue 0 with green 1, so swapped corners would show.
  const uint32_t topRight = PixelAt(*pict, 3, 0);
  const uint32_t bottomLeft = PixelAt(*pict, 0, 1);
  RotateToolRecord quarter;
  quarter.angle = 90;
  ASSERT_TRUE(control->ApplyRotate(quarter));
  // The control must pick up the new size itself; 4 x 2 becomes 2 x 4.
  EXPECT_EQ(control->GetPictureSize(), (Size{2, 4}));
  // Counter-clockwise: the top-right corner comes to the top-left, the bottom-left to the bottom-right.
  EXPECT_EQ(PixelAt(*pict, 0, 0), topRight);
  EXPECT_EQ(PixelAt(*pict, 1, 3), bottomLeft);
}

TEST_F(ImageControlTest, ToolsMustBeListedAndRecordsSound) {
  Build({100, 100}, {50, 50});
  auto bare = MakeRef<ToolList>();
  MakeRef<Tool>(kToolHand)->InsertInto(bare.get());
  // This list has just the hand, so a sound zoom record is refused for want of its tool.
  control->SetTools(bare.get());
  ZoomToolRecord zoom{0, 2, 1};
  EXPECT_FALSE(control->ApplyZoom(zoom));
  EXPECT_FALSE(control->SetTool(kToolZoom));
  EXPECT_EQ(control->GetTool(), 0);
  control->SetTools(tools.get());
  // The full list is back, so the zero denominator is now the reason for the refusal, and the zoom
  // must stay as it was.
  ZoomToolRecord broken{0, 1, 0};
  EXPECT_FALSE(control->ApplyZoom(broken));
  EXPECT_EQ(control->GetZoomDiv(), (ZoomDiv{1, 1}));
  control->SetPicture(nullptr);
  BrightnessToolRecord b{10, 0, 0};
  // The tool is listed and the record sound, but there is no picture to change.
  EXPECT_FALSE(control->ApplyBrightness(b));
}

TEST_F(ImageControlTest, KeepsOneReferenceToThePictureItShows) {
  Build({100, 100}, {50, 50});
  // One reference is the test's and one the control's. Setting null gives back the control's and
  // no more.
  EXPECT_EQ(pict->RetainCount(), 2);
  control->SetPicture(nullptr);
  EXPECT_EQ(pict->RetainCount(), 1);
  EXPECT_EQ(control->GetPictureSize(), (Size{0, 0}));
}

TEST_F(ImageControlTest, InputFreeOverlayLetsInputThroughAndFollowsItsBase) {
  Build({200, 100}, {400, 300});
  auto overlay = MakeRef<ImageControl>();
  overlay->SetLocalPos({10, 20});
  overlay->SetLocalSize({200, 100});
  overlay->InsertInto(root.get());  // on top of the control
  // The second argument makes the overlay input-free. It covers the control exactly, so the press
  // below would land on it otherwise.
  overlay->Attach(true, true);
  HandlerLog overlayLog;
  overlay->SetHandler(&HandlerLog::Handler, &overlayLog);
  // Both start with the same view, so following sends no message yet; the count of 2 further down
  // comes from the zoom and the scroll.
  overlay->FollowView(control.get());
  PostMouse(*root, kInputPress, {50, 50});
  PostMouse(*root, kInputRelease, {50, 50});
  EXPECT_EQ(log.Count(kImgcMsgMouseDown), 1);
  EXPECT_TRUE(overlayLog.entries.empty());
  Zoom(1, 2);
  control->SetViewOrigin({0, 30});
  EXPECT_EQ(overlay->GetZoomDiv(), (ZoomDiv{1, 2}));
  // The overlay has no picture, so a clamp of its own would force the origin to 0. Seeing 30 shows
  // that the base's value is copied as it is.
  EXPECT_EQ(overlay->GetOrigin(), (Point{0, 30}));
  EXPECT_EQ(overlayLog.Count(kImgcMsgViewChanged), 2);
  // Gone base: the overlay stops following instead of pointing at freed memory.
  control->Detach();
  // Drops the last reference after the control has left the root, so its destructor runs here and
  // clears the overlay's link.
  control = nullptr;
  EXPECT_EQ(overlay->GetFollowed(), nullptr);
}

TEST(ImageControlLayout, ALayoutsBackgroundShowsWhereThePictureDoesNotReach) {
  // Must come before LoadText, which needs the tag to be known.
  RegisterImageControlKinds();
  LoadError error;
  auto res = AuiResource::LoadText(R"(<aui><layout><panel width="300" height="200">
      <imagecontrol name="imgc_paper" width="40" height="40" background="fFeE01"/>
      <imagecontrol name="imgc_plain" width="40" height="40"/>
    </panel></layout></aui>)",
                                   "paper.aui", &error);
  ASSERT_TRUE(res) << error.ToString();
  Ref<Panel> root = res->CreateLayout();
  // The mixed-case text must parse to the plain value 0xFFEE01. The second control gives no
  // background, so it has no value of its own and paints the theme's 0x595959.
  struct Case {
    const char* name;
    std::optional<uint32_t> background;
    uint8_t b, g, r;
  };
  for (const Case& c :
       {Case{"imgc_paper", 0xFFEE01u, 0x01, 0xEE, 0xFF}, Case{"imgc_plain", std::nullopt, 0x59, 0x59, 0x59}}) {
    auto* control = dynamic_cast<ImageControl*>(root->Find(c.name, true));
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->GetBackground(), c.background) << c.name;
    std::vector<uint8_t> bgr;
    Size size;
    control->RenderView(bgr, size);
    ASSERT_GE(bgr.size(), 3u) << c.name;
    // Neither control has a picture, so the first pixel is pure background, with blue first.
    EXPECT_EQ(bgr[0], c.b) << c.name;
    EXPECT_EQ(bgr[1], c.g) << c.name;
    EXPECT_EQ(bgr[2], c.r) << c.name;
    // A copied layout keeps its paper.
    Ref<ImageControl> copy(control->Copy());
    EXPECT_EQ(copy->GetBackground(), c.background) << c.name;
  }
}

TEST(ImageControlLayout, LayoutsMakeImageControlsWithTheirInnerArea) {
  RegisterImageControlKinds();
  LoadError error;
  auto res = AuiResource::LoadText(R"(<aui><layout><panel width="300" height="200">
      <imagecontrol name="imgc_view" x="10" y="10" width="120" height="80" margins="4 4 4 4"/>
    </panel></layout></aui>)",
                                   "view.aui", &error);
  ASSERT_TRUE(res) << error.ToString();
  Ref<Panel> root = res->CreateLayout();
  auto* control = dynamic_cast<ImageControl*>(root->Find("imgc_view", true));
  ASSERT_NE(control, nullptr);
  Element* area = control->Find(kImgcPreviewName, false);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->GetLocalPos(), (Point{4, 4}));
  // 120 - 4 - 4 by 80 - 4 - 4.
  EXPECT_EQ(area->GetLocalSize(), (Size{112, 72}));
  // Two numbers instead of four must fail the whole load, and the message must name the attribute.
  EXPECT_FALSE(AuiResource::LoadText(R"(<aui><layout><panel><imagecontrol margins="1 2"/></panel></layout></aui>)",
                                     "bad.aui", &error));
  EXPECT_NE(error.message.find("margins"), std::string::npos);
  // Too short, not hexadecimal, too long, and six characters of which one is a sign that a plain
  // number parser would take.
  for (const char* bad : {"FFF", "white", "FFFFFFF", "-FFFFF"}) {
    const std::string text =
        std::string(R"(<aui><layout><panel><imagecontrol background=")") + bad + R"("/></panel></layout></aui>)";
    EXPECT_FALSE(AuiResource::LoadText(text, "bad.aui", &error)) << bad;
    EXPECT_NE(error.message.find("background"), std::string::npos) << bad;
  }
  // Creation by kind is registered separately from the layout tag, so it is checked on its own.
  auto made = CreateObject(kKindImageControl);
  EXPECT_NE(dynamic_cast<ImageControl*>(made.get()), nullptr);
}

}  // namespace
}  // namespace qim
