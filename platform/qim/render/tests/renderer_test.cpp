/*
 * Tests the renderer on whole layouts, by comparing pixels and the areas it reports as repainted.
 * Many tests share Scene, which loads one sample layout and puts its elements into states that
 * look different. Render paints a whole frame; Update then repaints what changed since and returns
 * that area, so the damage tests call Render first and compare the updated frame with a fresh one.
 * The tests of bars, signs and line breaking build small layouts of their own and look at chosen
 * pixels or rows.
 */
#include "qim/render/renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qim/album/album.h"
#include "qim/aui.h"
#include "qim/combo_box.h"
#include "qim/global_values.h"
#include "qim/imgc/image_control.h"
#include "qim/input.h"
#include "qim/progress_bar.h"
#include "qim/scroll_bar.h"
#include "qim/text_controls.h"
#include "sample_pictures.h"

namespace qim::render {
namespace {

using draw::Rgb;

// The cast is not checked at run time, so T must be the real type of the element that the layout
// holds under this name.
template <class T = Element>
T& Find(Panel& root, const char* name) {
  Element* e = root.Find(name, true);
  EXPECT_NE(e, nullptr) << name;
  return static_cast<T&>(*e);
}

// The sample layout with every element kind, put into the states that look different.
class Scene {
 public:
  // The image control and album kinds are registered before the layout is loaded, since it has
  // elements of both. The states set here are also the starting point of the damage cases: a
  // hovered button, a visible tip, an open combo list and a focused edit box.
  Scene() {
    RegisterImageControlKinds();
    RegisterAlbumKinds();
    LoadError error;
    Ref<AuiResource> aui = AuiResource::LoadFile(std::string(QIM_RENDER_TEST_DATA) + "/every_kind.aui", &error);
    EXPECT_TRUE(aui) << error.ToString();
    root = aui->CreateLayout();
    Panel& r = *root;
    renderer.SetLook(Find(r, "cata_look"), {true, Rgb(0xDDE8F5), true, Rgb(0x6A8FD0), 200, TextAlign::kLeft});
    renderer.SetLook(Find(r, "text_centre"), {false, {}, false, {}, 255, TextAlign::kCentre});
    renderer.SetLook(Find(r, "text_right"), {false, {}, true, Rgb(0xB0B0B0), 255, TextAlign::kRight});
    renderer.SetHover(&Find(r, "butn_hover"));
    // No release follows, so the button stays pressed. The capture is cleared so that the press
    // does not hold on to the mouse when a test posts input to other elements.
    Find(r, "butn_pressed").Input(kInputPress, {4, 4});
    SetCapture(nullptr);
    renderer.SetDefaultButton(&Find(r, "butn_default"));
    Find(r, "butn_default").ShowTip();
    Find<ComboBox>(r, "comb_size").OpenList();
    auto& caret = Find<EditBox>(r, "cedt_caret");
    // The empty selection (2, 2) places a caret in the focused box, while cedt_select below gets a
    // real selection, 1 to 5, without the focus.
    SetFocus(&caret);
    caret.SetSelection(2, 2);
    Find<EditBox>(r, "cedt_select").SetSelection(1, 5);
    picture = test::MakeLayeredPicture(200, 300);
    auto& view = Find<ImageControl>(r, "imgc_view");
    view.SetPicture(picture);
    view.Fit(true);
    small = test::MakeLayeredPicture(30, 8);
    auto& big = Find<ImageControl>(r, "imgc_big");
    tools = MakeRef<ToolList>();
    MakeRef<Tool>(kToolZoom)->InsertInto(tools.get());
    big.SetTools(tools.get());
    big.SetPicture(small);
    big.ApplyZoom({0, 10, 1});
    // Cells of a strip: one selected, another current.
    cell = MakeRef<Panel>();
    cell->SetLocalSize({40, 40});
    MakeRef<StaticText>(u"cell")->InsertInto(cell.get());
    cell->ChildAt(0)->SetLocalSize({40, 40});
    auto& album = Find<Album>(r, "albm_strip");
    album.SetItemMargins({3, 3, 3, 3});
    album.SetTemplate(cell.get());
    for (int i = 0; i < 6; ++i) album.Insert(-1, nullptr);
    album.Select({1, 1});
    album.SetItemState({2, 1});
  }
  // The order matters: focus and capture were given to elements of this layout, so they are
  // cleared while it still exists. The image controls were handed the pictures as raw pointers, so
  // the pictures are released after the scene has let go of the layout.
  ~Scene() {
    SetFocus(nullptr);
    SetCapture(nullptr);
    root = nullptr;
    test::Release(picture);
    test::Release(small);
  }

  Ref<Panel> root;
  Renderer renderer;
  // Scene must hand both pictures back through test::Release; unlike the Ref members they do not
  // free themselves.
  Picture* picture = nullptr;
  Picture* small = nullptr;
  Ref<ToolList> tools;
  Ref<Panel> cell;
};

// Font anti-aliasing differs a little between FreeType builds: a pixel counts as different
// only past this channel difference, and a few may differ.
constexpr int32_t kTolerance = 40;
// The sample is 480 x 320 = 153,600 pixels, so 200 is about 0.13 percent of it.
constexpr int64_t kAllowedDifferentPixels = 200;

TEST(RendererTest, EveryElementKindMatchesTheReferenceImage) {
  Scene scene;
  Frame frame;
  scene.renderer.Render(*scene.root, frame);
  ASSERT_EQ(frame.GetSize(), (Size{480, 320}));
  const std::string reference = std::string(QIM_RENDER_TEST_DATA) + "/every_kind.png";
  // Written before the comparison, so that a failing run leaves its picture behind to look at.
  const std::string actual = std::string(QUILLORA_BINARY_DIR) + "/every_kind.actual.png";
  ASSERT_EQ(frame.SavePng(actual), 0);
  // With this variable set the new frame replaces the reference, and the comparison below then
  // checks the frame against itself. Look at the new image before keeping it.
  if (std::getenv("QIM_UPDATE_REFERENCES")) {
    ASSERT_EQ(frame.SavePng(reference), 0);
  }
  Frame expected;
  ASSERT_EQ(expected.LoadImage(reference), 0) << reference;
  EXPECT_LE(CountDifferentPixels(frame, expected, kTolerance), kAllowedDifferentPixels)
      << "compare " << actual << " with " << reference;
}

// The tolerance is 0 because both frames come from one rendering, so font differences play no
// part. A file that does not exist must give a non-zero result.
TEST(RendererTest, PngRoundTripKeepsEveryPixel) {
  Scene scene;
  Frame frame, back;
  scene.renderer.Render(*scene.root, frame);
  const std::string path = std::string(QUILLORA_BINARY_DIR) + "/render_round_trip.png";
  ASSERT_EQ(frame.SavePng(path), 0);
  ASSERT_EQ(back.LoadImage(path), 0);
  EXPECT_EQ(CountDifferentPixels(frame, back, 0), 0);
  EXPECT_NE(back.LoadImage(path + ".missing"), 0);
}

// Each change must repaint its own area (and no more than the expected box), and the frame
// must then equal a full repaint.
struct DamageCase {
  // Becomes part of the test's name, so it must be unique among the cases and made of letters and
  // digits.
  const char* name;
  // A plain function pointer: the lambdas in the table cannot capture and must reach everything
  // through the scene.
  void (*change)(Scene&);
  const char* element;  // whose rectangle must hold the damage; null: compare only
  bool listArea;        // the combo's list area is damaged too
};

// Cases without an element change more than one rectangle or one outside the element itself:
// moving the hover touches the old and the new button, and the combo's list lies outside its box.
const DamageCase kDamageCases[] = {
    {"SliderMove", [](Scene& s) { Find<ScrollBar>(*s.root, "srcl_zoom").SetScrollPos(80); }, "srcl_zoom", false},
    {"HoverMovesToAnotherButton", [](Scene& s) { s.renderer.SetHover(&Find(*s.root, "butn_normal")); }, nullptr, false},
    {"EditTyping", [](Scene& s) { Find<EditBox>(*s.root, "cedt_caret").Type(u"x"); }, "cedt_caret", false},
    {"ComboListCloses", [](Scene& s) { Find<ComboBox>(*s.root, "comb_size").CloseList(); }, nullptr, true},
    {"ComboListSelectionMoves", [](Scene& s) { Find<ComboBox>(*s.root, "comb_size").ShowInList(0); }, nullptr, true},
    {"TipHides", [](Scene& s) { Find(*s.root, "butn_default").HideTip(); }, nullptr, false},
    {"ElementHides", [](Scene& s) { Find(*s.root, "chck_on").Show(false); }, "chck_on", false},
};

class RendererDamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(RendererDamageTest, RepaintsOnlyTheChangeAndMatchesAFullRepaint) {
  Scene scene;
  Frame frame;
  scene.renderer.Render(*scene.root, frame);
  // Nothing may be left over from the full render, or the damage measured below would include more
  // than the change.
  EXPECT_TRUE(scene.renderer.Update(*scene.root, frame).IsEmpty());
  const DamageCase& c = GetParam();
  c.change(scene);
  const Rect damage = scene.renderer.Update(*scene.root, frame);
  EXPECT_FALSE(damage.IsEmpty());
  if (c.element) {
    // The damage must equal the rectangle exactly; a larger repaint fails as well as a smaller
    // one.
    EXPECT_EQ(damage, Find(*scene.root, c.element).GetWindowRect());
  }
  if (c.listArea) {
    const auto& combo = Find<ComboBox>(*scene.root, "comb_size");
    // The list's place is worked out from the combo and the frame size, so it can be asked for
    // even in the case that has just closed the list.
    const Rect list = LayOutComboList(combo, frame.GetSize(), scene.renderer.GetTheme()).rect;
    // True when the damage covers the whole list; it may reach beyond it.
    EXPECT_EQ(damage.Intersect(list), list);
  }
  Frame full;
  // Rendered with the same renderer and into a new frame, so hover and looks are equal and any
  // differing pixel is one that Update failed to repaint.
  scene.renderer.Render(*scene.root, full);
  EXPECT_EQ(CountDifferentPixels(frame, full, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, RendererDamageTest, testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RendererTest, SliderDragNeverRepaintsTheImageControl) {
  Scene scene;
  Frame frame;
  scene.renderer.Render(*scene.root, frame);
  auto& slider = Find<ScrollBar>(*scene.root, "srcl_zoom");
  const Rect picture = Find(*scene.root, "imgc_big").GetWindowRect();
  const Rect sliderRect = slider.GetWindowRect();
  // No Update runs between this press and the first move, which is at the same point, so the first
  // damage also takes in what the press changed.
  PostMouse(*scene.root, kInputPress, {sliderRect.left + 10, sliderRect.top + 5});
  // Nine moves, at 10, 30 and so on to 170; the release follows at 190.
  for (int32_t x = 10; x < 190; x += 20) {
    PostMouse(*scene.root, kInputMove, {sliderRect.left + x, sliderRect.top + 5});
    const Rect damage = scene.renderer.Update(*scene.root, frame);
    EXPECT_TRUE(damage.Intersect(picture).IsEmpty());
    EXPECT_EQ(damage, sliderRect);
  }
  PostMouse(*scene.root, kInputRelease, {sliderRect.left + 190, sliderRect.top + 5});
}

TEST(RendererTest, HoveringWhatDoesNotShowItRepaintsNothing) {
  Scene scene;
  Frame frame;
  scene.renderer.Render(*scene.root, frame);
  scene.renderer.SetHover(nullptr);
  // Takes up the repaint of the button that loses its hover, so that the loop starts with nothing
  // pending.
  scene.renderer.Update(*scene.root, frame);
  // The cast gives the list a single pointer type, as the root is a Panel and the others are plain
  // elements. SetHover must turn each of them down, leaving no hover at all.
  for (Element* e : {static_cast<Element*>(scene.root.get()), &Find(*scene.root, "text_left"),
                     &Find(*scene.root, "imgc_big"), &Find(*scene.root, "cedt_select")}) {
    scene.renderer.SetHover(e);
    EXPECT_EQ(scene.renderer.GetHover(), nullptr) << e->GetName();
    EXPECT_TRUE(scene.renderer.Update(*scene.root, frame).IsEmpty()) << e->GetName();
  }
}

TEST(RendererTest, ARootOfANewSizeRepaintsEverything) {
  Scene scene;
  Frame frame;
  scene.renderer.Render(*scene.root, frame);
  scene.root->SetLocalSize({400, 200});
  // Update must notice the new size by itself, resize the frame from 480 x 320 and report all of
  // it as damaged.
  EXPECT_EQ(scene.renderer.Update(*scene.root, frame), (Rect{0, 0, 400, 200}));
  EXPECT_EQ(frame.GetSize(), (Size{400, 200}));
}

TEST(RendererTest, ComboListFlipsAboveWhenItWouldLeaveTheFrame) {
  Scene scene;
  const auto& combo = Find<ComboBox>(*scene.root, "comb_size");
  const Rect box = combo.GetWindowRect();
  const ComboListLayout below = LayOutComboList(combo, {480, 320}, DefaultTheme());
  EXPECT_EQ(below.rect.top, box.bottom);
  // One pixel of edge, one whole row and 2 more pixels lead into the second row, which is index 1.
  // A point in the box itself, just above the list, gives -1.
  EXPECT_EQ(below.ItemAt({box.left + 5, box.bottom + 1 + DefaultTheme().listItemHeight + 2}, combo.GetCount()), 1);
  EXPECT_EQ(below.ItemAt({box.left + 5, box.bottom - 3}, combo.GetCount()), -1);
  // Only the frame height passed in changes, from 320 to 150; nothing is painted here.
  const ComboListLayout above = LayOutComboList(combo, {480, 150}, DefaultTheme());
  EXPECT_EQ(above.rect.bottom, box.top);
}

TEST(RendererTest, HiddenParentsHideTheirChildren) {
  Scene scene;
  Frame shown, hidden;
  scene.renderer.Render(*scene.root, shown);
  Find(*scene.root, "radg_mode").Show(false);
  scene.renderer.Render(*scene.root, hidden);
  const Rect group = Find(*scene.root, "radg_mode").GetWindowRect();
  draw::Surface s = hidden.GetSurface();
  draw::Canvas canvas(s);
  for (int32_t y = group.top; y < group.bottom; ++y) {
    for (int32_t x = group.left; x < group.right; ++x) {
      // An assertion that stops at the first wrong pixel, since a group that is still visible
      // would otherwise report thousands.
      ASSERT_EQ(canvas.GetPixel(x, y), DefaultTheme().window) << x << "," << y;
    }
  }
  // Guards against passing for nothing: the group must have been visible before it was hidden.
  EXPECT_GT(CountDifferentPixels(shown, hidden, 0), 0);
}

// A bar that fills shows the fraction as a filled length, the same whether it is a progress
// element or a scroll bar that fills (disabled so nobody drags it), at every fraction.
TEST(RendererTest, FillingBarsFillTheFraction) {
  struct Case {
    int32_t pos, filledPixels;  // of the 100 inner pixels
  };
  // Position 140 lies past the maximum of 100 and must fill the bar without running over its edge.
  for (const Case& k : {Case{0, 0}, Case{37, 37}, Case{100, 100}, Case{140, 100}}) {
    Ref<Panel> root = MakeRef<Panel>();
    root->SetLocalSize({110, 40});
    Ref<ScrollBar> bar = MakeRef<ScrollBar>();
    bar->SetFills(true);
    bar->InsertInto(root.get());
    bar->SetLocalPos({4, 4});
    bar->SetLocalSize({102, 12});
    ScrollInfo info;
    info.mask = kScrollAll;
    info.max = 100;
    info.pos = k.pos;
    bar->SetInfo(info);
    bar->Enable(false);
    Ref<ProgressBar> progress = MakeRef<ProgressBar>();
    progress->InsertInto(root.get());
    progress->SetLocalPos({4, 24});
    progress->SetLocalSize({102, 12});
    progress->SetPos(k.pos);
    Renderer renderer;
    Frame frame;
    renderer.Render(*root, frame);
    // Rows 10 and 30 run through the middle of the two bars, which cover rows 4 to 15 and 24 to
    // 35.
    for (int32_t row : {10, 30}) {
      int32_t filled = 0;
      // The bars are 102 wide from x = 4, so a one-pixel edge on both sides leaves the 100 pixels
      // from 5 to 104, one for each position.
      for (int32_t x = 5; x < 105; ++x) {
        const uint8_t* p = frame.Pixels() + row * frame.Stride() + x * 4;
        const draw::Colour accent = renderer.GetTheme().accent;
        if (p[0] == accent.r && p[1] == accent.g && p[2] == accent.b) ++filled;
      }
      EXPECT_EQ(filled, k.filledPixels) << "position " << k.pos << ", row " << row;
    }
  }
}

// Each sign of a layout is drawn in its own colour, with its mark in the middle, and scales
// with its box.
TEST(RendererTest, SignsAreDrawnInTheirColours) {
  struct Case {
    const char* shape;
    uint32_t body;     // a point left of the middle, inside the shape
    bool barInMiddle;  // the centre is covered by the white or dark bar (the "?" is a glyph)
  };
  const Case cases[] = {
      {"stop", 0xC62828, true}, {"caution", 0xF2B600, true}, {"note", 0x1E63C4, true}, {"question", 0x1E63C4, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shape);
    for (int32_t side : {40, 64}) {
      const std::string xml = "<aui><layout><panel width=\"100\" height=\"100\"><icon x=\"10\" y=\"10\" width=\"" +
                              std::to_string(side) + "\" height=\"" + std::to_string(side) + "\" shape=\"" + k.shape +
                              "\"/></panel></layout></aui>";
      LoadError error;
      Ref<AuiResource> aui = AuiResource::LoadText(xml, "sign.aui", &error);
      ASSERT_TRUE(aui) << error.ToString();
      Ref<Panel> root = aui->CreateLayout();
      Renderer renderer;
      Frame frame;
      renderer.Render(*root, frame);
      auto pixel = [&](int32_t x, int32_t y) {
        // Packs red, green and blue as 0xRRGGBB, the form in which the cases give their colours.
        const uint8_t* p = frame.Pixels() + y * frame.Stride() + x * 4;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      };
      const int32_t mid = 10 + side / 2;
      // For side 40 this is the point (20, 40), with the middle at (30, 30); for side 64 it is
      // (26, 58), with the middle at (42, 42).
      EXPECT_EQ(pixel(10 + side / 4, 10 + side * 3 / 4), k.body);
      if (k.barInMiddle) {
        EXPECT_NE(pixel(mid, mid), k.body);
      }
      // The box starts at 10, so this is just inside its corner, where no sign reaches.
      EXPECT_EQ(pixel(11, 11), 0xE8E8E8u) << "the corner stays the window's";
    }
  }
}

}  // namespace
}  // namespace qim::render

namespace qim::render {
namespace {

// Rows of the box that hold text: a pixel clearly darker than the background.
std::vector<bool> InkedRows(const Frame& frame, const Rect& box) {
  // One entry for each row, the first for the top of the box. Reading the red channel alone is
  // enough for dark text on a light background, and a row is left at its first dark pixel.
  std::vector<bool> rows;
  for (int32_t y = box.top; y < box.bottom; ++y) {
    bool ink = false;
    for (int32_t x = box.left; x < box.right && !ink; ++x) {
      ink = frame.Pixels()[y * frame.Stride() + x * 4] < 128;
    }
    rows.push_back(ink);
  }
  return rows;
}

// How many separate bands of inked rows (lines of text).
int32_t Lines(const std::vector<bool>& rows) {
  // A band starts at an inked row with none above it: blank, ink, ink, blank, ink gives 2. Lines
  // need a blank row between them to count apart, and the gap under the dot of an "i" must be
  // bridged by other letters of its line.
  int32_t bands = 0;
  for (size_t i = 0; i < rows.size(); ++i) bands += rows[i] && (i == 0 || !rows[i - 1]);
  return bands;
}

TEST(RendererTest, TallTextBoxesBreakLongTextsIntoLines) {
  struct Case {
    int32_t height;
    const char16_t* text;
    int32_t lines;
  };
  // All boxes are 120 pixels wide, so only the height and the text decide the count. Thirty equal
  // letters on three lines mean that 10 to 14 of them fit on one.
  const Case cases[] = {
      {18, u"A text far too long to fit on one line of this narrow box", 1},  // one line high: cut
      {80, u"Short", 1},
      {80, u"A text far too long to fit on one line of this narrow box", 3},
      {80, u"First\nSecond", 2},
      {36, u"A text far too long to fit on one line of this narrow box", 2},  // what does not fit is left out
      // A path wider than the box breaks between its folders, and a word of no folders where
      // it no longer fits.
      {80, u"/media/card/Holidays/pano.jpg", 2},
      {80, u"Saved as \"/media/card/Holidays/pano.jpg\".", 3},
      {80, u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 3},
  };
  for (const Case& c : cases) {
    auto root = MakeRef<Panel>();
    root->SetLocalSize({200, 100});
    auto text = MakeRef<StaticText>(c.text);
    text->SetLocalPos({10, 10});
    text->SetLocalSize({120, c.height});
    text->InsertInto(root.get());
    Renderer renderer;
    Frame frame;
    renderer.Render(*root, frame);
    // Only rows and columns of the box are searched, from 10 to 130 across, so text drawn outside
    // it would not be counted.
    EXPECT_EQ(Lines(InkedRows(frame, {10, 10, 130, 10 + c.height})), c.lines) << c.height << " " << c.lines;
  }
}

}  // namespace
}  // namespace qim::render
