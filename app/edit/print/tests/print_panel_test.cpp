// The print step over the started program: the preview shows the whole picture on its sheets at
// the printout's proportions for every layout and print size, the lines between the sheets,
// the hand-over from the result view and from the edit step with its border and texts, Back,
// and the order button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/edit/editstep/border_imgc.h"
#include "app/edit/editstep/text_imgc.h"
#include "app/edit/print/page_layout.h"
#include "app/edit/print/print_panel.h"
#include "app/shell/framework/layout_utils.h"
#include "edit_fixture.h"
#include "platform/mac/printing.h"
#include "qim/events.h"
#include "qim/global_values.h"
#include "qim/pc/utf.h"
#include "qim/window/window_events.h"

namespace {

namespace fs = std::filesystem;
using edit_test::EditFixture;

class PrintPanelTest : public EditFixture {
 protected:
  void SetUp() override {
    EditFixture::SetUp();
    RegisterPrintStep();
  }
  void TearDown() override {
    EditFixture::TearDown();
    RegisterStepPanel(OP_PRINT, nullptr);
  }

  static CPrintPanel* PrintStep() { return g_pMainFrame->StepAs<CPrintPanel>(OP_PRINT); }

  // A picture of that size through the result view's Print button.
  CPrintPanel* PrintFromView(int32_t width, int32_t height) {
    g_pMainFrame->SetPanoramaType(width < height ? PANO_VERTICAL : PANO_HORIZONTAL);
    CViewPanoramaPanel* view = Enter(width, height);
    if (!view) return nullptr;
    view->ButnPrintProc(nullptr, qim::kEventClick, nullptr);
    return PrintStep();
  }

  static qim::Element* Element(CPrintPanel* panel, const char* name) { return panel->GetPanel()->Find(name, true); }

  static void ChooseLayout(CPrintPanel* panel, int32_t index) {
    panel->CombLayoutProc(nullptr, qim::kEventComboChosen, &index);
  }
  static void MoveSlider(CPrintPanel* panel, int32_t dpi) {
    auto* slider = panel->GetPanel()->FindAs<qim::Slider>("Srcl_Thumb");
    int32_t position = -dpi;
    slider->SetScrollPos(position);
    panel->ScrlScaleProc(slider, qim::kEventScrollSet, &position);
  }

  // The printable page of the current page format, in drawing units, and the units per inch.
  static void Page(CPrintPanel* panel, double& width, double& height, double& unitsPerInch) {
    platform::mac::PMRect page;
    platform::mac::PMResolution resolution;
    platform::mac::PMGetAdjustedPageRect(panel->Printer().pageFormat, &page);
    platform::mac::PMGetResolution(panel->Printer().pageFormat, &resolution);
    width = double(int32_t(page.right - page.left));
    height = double(int32_t(page.bottom - page.top));
    unitsPerInch = resolution.hRes;
  }

  // The preview as the user sees it: the paper inside the work space with the grid's
  // proportions, the picture whole and centred on it at the printout's scale.
  static void ExpectPreviewShowsThePrintout(CPrintPanel* panel, const qim::Picture* picture) {
    const auto* space = panel->GetPanel()->FindAs<qim::Panel>("hcata_WorkSpace");
    const auto* paper = panel->GetPanel()->FindAs<qim::Panel>("hcata_paperSize");
    const auto* imgc = panel->GetPanel()->FindAs<qim::ImageControl>("imgc_imagcontrol");
    ASSERT_TRUE(space && paper && imgc);
    const app::edit::print::PageLayout layout = panel->CurrentLayout();
    const int32_t dpi = panel->CurrentDpi();
    SCOPED_TRACE(testing::Message() << layout.columns << " x " << layout.rows << " at " << dpi << " dpi");
    double pw = 0, ph = 0, units = 72;
    Page(panel, pw, ph, units);
    const qim::Point at = paper->GetOrigin();
    const qim::Size sheets = paper->GetSize();
    EXPECT_GE(at.x, 0);
    EXPECT_GE(at.y, 0);
    EXPECT_LE(at.x + sheets.width, space->GetSize().width);
    EXPECT_LE(at.y + sheets.height, space->GetSize().height);
    const double gridWidth = pw * layout.columns, gridHeight = ph * layout.rows, ratio = gridWidth / gridHeight;
    EXPECT_LE(std::min(std::abs(sheets.width - sheets.height * ratio), std::abs(sheets.height - sheets.width / ratio)),
              1.0);
    // The preview fills the paper: a smaller control would show the picture off the sheets.
    EXPECT_EQ(imgc->GetSize(), sheets);
    // The picture at the printout's scale. At a layout's lowest resolution it may reach a little
    // past the grid (the resolution is rounded down); the printout cuts that off on the right
    // and at the bottom, and so does the preview.
    const qim::Size shown = imgc->GetZoomRatio();
    const double printedWidth = picture->Width() * units / dpi, printedHeight = picture->Height() * units / dpi;
    EXPECT_NEAR(shown.width, sheets.width * printedWidth / gridWidth, 2.0);
    // The zoom comes from the paper's width, whole pixels: a narrow paper's height is off by
    // that pixel's share.
    EXPECT_NEAR(shown.height, sheets.height * printedHeight / gridHeight, 2.0 + shown.height / double(sheets.width));
    const qim::ViewRect view = imgc->GetViewRect();
    EXPECT_EQ(imgc->GetOrigin(), (qim::Point{0, 0}));
    EXPECT_EQ(view.left, std::max(0, (sheets.width - shown.width) / 2));
    EXPECT_EQ(view.top, std::max(0, (sheets.height - shown.height) / 2));
  }
};

TEST_F(PrintPanelTest, PreviewShowsTheWholePictureOnItsSheetsAtEveryLayoutAndSize) {
  struct Case {
    int32_t width, height;
  };
  for (const Case c : {Case{6000, 900}, Case{900, 4000}, Case{1600, 1200}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    CPrintPanel* panel = PrintFromView(c.width, c.height);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(g_pMainFrame->GetCurrentStep(), OP_PRINT);
    const qim::Picture* picture = panel->GetPrintPic();
    ASSERT_NE(picture, nullptr);
    ASSERT_GT(panel->Layouts().Count(), 1);
    for (int32_t index = 0; index < std::min(panel->Layouts().Count(), 5); ++index) {
      ChooseLayout(panel, index);
      ExpectPreviewShowsThePrintout(panel, picture);
      const int32_t largest = panel->CurrentDpi();
      auto* slider = panel->GetPanel()->FindAs<qim::Slider>("Srcl_Thumb");
      qim::ScrollInfo info;
      info.mask = qim::kScrollAll;
      slider->GetInfo(info);
      const int32_t smallest = -info.min;
      for (int32_t dpi : {(largest + smallest) / 2, smallest}) {
        MoveSlider(panel, dpi);
        ExpectPreviewShowsThePrintout(panel, picture);
      }
    }
    panel->ButnCancelProc(nullptr, qim::kEventClick, nullptr);
    EXPECT_EQ(g_pMainFrame->GetCurrentStep(), c.width < c.height ? OP_VIEW_V : OP_VIEW);
  }
}

TEST_F(PrintPanelTest, PreviewFollowsTheWindowSize) {
  CPrintPanel* panel = PrintFromView(6000, 900);
  ASSERT_NE(panel, nullptr);
  ChooseLayout(panel, 1);
  qim::Window* window = qim::Application::Get().GetMainWindow();
  const qim::Size before = panel->GetPanel()->FindAs<qim::Panel>("hcata_paperSize")->GetSize();
  window->SetBounds({0, 0, 1100, 700});
  qim::Application::Get().ProcessPendingEvents();
  EXPECT_NE(panel->GetPanel()->FindAs<qim::Panel>("hcata_paperSize")->GetSize(), before);
  ExpectPreviewShowsThePrintout(panel, panel->GetPrintPic());
}

// The lines' rectangles in the control's coordinates (the mask lies over the control).
std::vector<SRect32> LineRects(const CPageMarginPanel& margins) {
  std::vector<SRect32> rects;
  for (const qim::Ref<qim::Element>& line : margins.GetLines()) {
    const qim::Point at = line->GetOrigin();
    const qim::Size size = line->GetSize();
    rects.push_back({at.x, at.y, at.x + size.width, at.y + size.height});
  }
  return rects;
}

TEST_F(PrintPanelTest, MarginLinesLieWhereTheSheetsMeetAndFollowThePreview) {
  CPrintPanel* panel = PrintFromView(6000, 900);
  ASSERT_NE(panel, nullptr);
  auto* text = panel->GetPanel()->FindAs<qim::ImageControl>("imgc_text");
  auto* paper = panel->GetPanel()->FindAs<qim::Panel>("hcata_paperSize");
  ASSERT_TRUE(text && paper);
  const int32_t children = paper->ChildCount();

  CPageMarginPanel margins;
  EXPECT_EQ(margins.Init(text, 0, 0), 0) << "a single sheet has no lines";
  EXPECT_EQ(margins.GetMaskPanel(), nullptr);

  // 3 columns x 2 rows: one line across at half the height, two down at the thirds.
  SetQimDstRect(paper, {0, 0, 601, 301}, false);
  ASSERT_EQ(margins.Init(text, 1, 2), 1);
  qim::Panel* mask = margins.GetMaskPanel();
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(paper->IndexOf(mask), paper->IndexOf(text) + 1) << "laid right over the control";
  EXPECT_EQ(mask->GetSize(), text->GetSize());
  for (const char* edge : {"cata_mask_top", "cata_mask_left", "cata_mask_right", "cata_mask_bottom"})
    EXPECT_FALSE(mask->Find(edge, true)->IsVisible()) << edge;
  EXPECT_EQ(LineRects(margins), (std::vector<SRect32>{{0, 150, 601, 151}, {200, 0, 201, 301}, {400, 0, 401, 301}}));

  // Resizing the preview moves the lines through the mask's geometry change.
  SetQimDstRect(paper, {0, 0, 900, 400}, false);
  EXPECT_EQ(LineRects(margins), (std::vector<SRect32>{{0, 200, 900, 201}, {300, 0, 301, 400}, {600, 0, 601, 400}}));

  margins.UnInit();
  EXPECT_EQ(paper->ChildCount(), children);
  EXPECT_EQ(margins.GetMaskPanel(), nullptr);
  EXPECT_TRUE(margins.GetLines().empty());
  margins.UnInit();
  EXPECT_EQ(paper->ChildCount(), children);
}

TEST_F(PrintPanelTest, LayoutChoiceRestartsTheLinesBetweenTheSheets) {
  CPrintPanel* panel = PrintFromView(6000, 900);
  ASSERT_NE(panel, nullptr);
  for (int32_t index = 0; index < panel->Layouts().Count(); ++index) {
    const app::edit::print::PageLayout layout = panel->Layouts().At(index);
    ChooseLayout(panel, index);
    SCOPED_TRACE(testing::Message() << layout.columns << " x " << layout.rows);
    EXPECT_EQ(panel->Margins().GetLines().size(), size_t(layout.columns - 1 + layout.rows - 1));
    EXPECT_EQ(panel->Margins().GetMaskPanel() != nullptr, layout.columns * layout.rows > 1);
    if (layout.columns == 2 && layout.rows == 1) {
      const qim::Size preview = panel->GetPanel()->FindAs<qim::ImageControl>("imgc_text")->GetSize();
      EXPECT_EQ(LineRects(panel->Margins()),
                (std::vector<SRect32>{{preview.width / 2, 0, preview.width / 2 + 1, preview.height}}));
    }
  }
  ChooseLayout(panel, 0);
  EXPECT_EQ(panel->Margins().GetMaskPanel(), nullptr);
}

// Choosing a layout puts the slider at the layout's lowest resolution (the largest print) and
// the size label follows, in inches or, with a metric measurement setting, in centimetres.
// Command-"=" zooms in; Command-"+" (the shifted key's own character) does nothing here.
TEST_F(PrintPanelTest, LayoutChoiceSizeLabelAndZoomKeys) {
  const struct {
    const char* measurement;
    int32_t unit;
    bool metric;
  } cases[] = {{"en_US.UTF-8", 35, false}, {"de_DE.UTF-8", 31, true}};
  const char* all = std::getenv("LC_ALL");
  const std::string keptAll = all ? all : "";
  unsetenv("LC_ALL");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.measurement);
    setenv("LC_MEASUREMENT", c.measurement, 1);
    CPrintPanel* panel = PrintFromView(6000, 900);
    ASSERT_NE(panel, nullptr);
    auto* slider = panel->GetPanel()->FindAs<qim::Slider>("Srcl_Thumb");
    for (int32_t index : {1, 0}) {
      MoveSlider(panel, panel->CurrentDpi() + 40);
      ChooseLayout(panel, index);
      EXPECT_EQ(slider->GetScrollPos(), slider->Highest()) << index;
      EXPECT_FALSE(panel->CanZoomIn()) << index;
      char size[64];
      app::edit::print::FormatSize(panel->GetPrintPic()->Width(), panel->GetPrintPic()->Height(), panel->CurrentDpi(),
                                   c.metric, size);
      EXPECT_EQ(Element(panel, "view123111")->GetText(), qim::pc::ToUtf16(size) + ResString(c.unit)) << index;
    }
    panel->DoZoomOut();
    const int32_t smaller = panel->CurrentDpi();
    int32_t handled = 0;
    panel->ProcessMessage(qim::kMsgKeyDown, '+', qim::kModifierCommand | qim::kModifierShift, handled);
    EXPECT_EQ(panel->CurrentDpi(), smaller);
    panel->ProcessMessage(qim::kMsgKeyDown, '=', qim::kModifierCommand, handled);
    EXPECT_LT(panel->CurrentDpi(), smaller);
    panel->ButnCancelProc(nullptr, qim::kEventClick, nullptr);
  }
  unsetenv("LC_MEASUREMENT");
  if (all) setenv("LC_ALL", keptAll.c_str(), 1);
}

// The edit step of the picture's orientation hands it over with its border and texts; Back
// returns there.
class PrintFromEditTest : public PrintPanelTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(PrintFromEditTest, BorderAndTextsOverThePreviewAndBackToTheEditStep) {
  const bool tall = GetParam() == OP_EDIT_V;
  CEditPanel* edit = tall ? Edit(600, 3000) : Edit(3000, 600);
  ASSERT_NE(edit, nullptr);
  qim::Picture* framed = edit->GetPict();
  ASSERT_EQ(Document()->GetTextCount(), 1);
  const int32_t title = AddText(u"Lapland", 40, 100, 100);
  ASSERT_GE(title, 0);
  edit->ButnPrintProc(nullptr, qim::kEventClick, nullptr);
  ASSERT_EQ(g_pMainFrame->GetCurrentStep(), OP_PRINT);
  CPrintPanel* panel = PrintStep();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetPrintPic(), framed);
  EXPECT_EQ(panel->GetReturnStep(), GetParam());
  ExpectPreviewShowsThePrintout(panel, framed);
  // The border is drawn over the preview; the placeholder title is not, the user's text is.
  EXPECT_EQ(panel->BorderOverlay().GetPictOrg(), framed);
  EXPECT_NE(panel->BorderOverlay().GetImgc()->GetPicture(), nullptr);
  EXPECT_EQ(panel->TextOverlay().PositionOfText(0), 0);
  EXPECT_EQ(panel->TextOverlay().PositionOfText(1), 1);
  // The overlays follow the preview's zoom.
  const qim::ZoomDiv zoom = panel->GetPanel()->FindAs<qim::ImageControl>("imgc_imagcontrol")->GetZoomDiv();
  EXPECT_EQ(panel->TextOverlay().GetZoomNumerator(), zoom.numerator);
  EXPECT_EQ(panel->TextOverlay().GetZoomDenominator(), zoom.denominator);

  panel->ButnCancelProc(nullptr, qim::kEventClick, nullptr);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), GetParam());
  EXPECT_EQ(panel->GetPrintPic(), nullptr);
  EXPECT_EQ(edit->GetPict(), framed) << "the edit step keeps its picture";
  EXPECT_EQ(Document()->GetTextCount(), 2);
  EXPECT_TRUE(Document()->IsBorderEnabled());
}

INSTANTIATE_TEST_SUITE_P(BothOrientations, PrintFromEditTest, ::testing::Values(OP_EDIT, OP_EDIT_V));

TEST_F(PrintPanelTest, OrderTakesThePictureWithItsFrameAndBackGivesTheViewItsPicture) {
  CEditPanel* edit = Edit(1000, 600, 1, 1);
  ASSERT_NE(edit, nullptr);
  edit->ButnPrintProc(nullptr, qim::kEventClick, nullptr);
  CPrintPanel* panel = PrintStep();
  ASSERT_NE(panel, nullptr);
  view_test::RecordingOrders* orders = InstallOrders(true);
  panel->ButnOrderProc(nullptr, qim::kEventClick, nullptr);
  EXPECT_EQ(orders->step, OP_ONLINE);
  EXPECT_EQ(orders->source, 3);
  EXPECT_EQ(orders->width, 1092);
  EXPECT_EQ(orders->height, 738);
  EXPECT_EQ(orders->layers, 3) << "border and copyright line merged into the copy";
  EXPECT_EQ(panel->GetPrintPic()->LayerCount(), 1);

  // A new picture from the result view; Back hands it back there.
  g_pMainFrame->ActivateOptionPanel(OP_EDIT);
  AnswerBox("butn_yes");
  edit->ButnDoneProc(nullptr, qim::kEventClick, nullptr);
  CViewPanoramaPanel* view = g_pMainFrame->StepAs<CViewPanoramaPanel>(OP_VIEW);
  ASSERT_NE(view, nullptr);
  g_pMainFrame->ActivateOptionPanel(OP_VIEW);
  view->ButnPrintProc(nullptr, qim::kEventClick, nullptr);
  ASSERT_EQ(g_pMainFrame->GetCurrentStep(), OP_PRINT);
  EXPECT_EQ(panel->GetReturnStep(), OP_VIEW);
  ChooseLayout(panel, 1);
  panel->FreeResult();
  EXPECT_EQ(panel->GetPrintPic(), nullptr);
  EXPECT_EQ(panel->Margins().GetMaskPanel(), nullptr);
  EXPECT_EQ(panel->BorderOverlay().GetPictOrg(), nullptr);
}

TEST_F(PrintPanelTest, BorderOverlayLiesFlushWithThePreviewAtEveryPrintSize) {
  CEditPanel* edit = Edit(5344, 1612);
  ASSERT_NE(edit, nullptr);
  edit->ButnPrintProc(nullptr, qim::kEventClick, nullptr);
  CPrintPanel* panel = PrintStep();
  ASSERT_NE(panel, nullptr);
  const auto* preview = panel->GetPanel()->FindAs<qim::ImageControl>("imgc_imagcontrol");
  const qim::ImageControl* border = panel->BorderOverlay().GetImgc();
  auto* slider = panel->GetPanel()->FindAs<qim::Slider>("Srcl_Thumb");
  qim::ScrollInfo info;
  info.mask = qim::kScrollAll;
  slider->GetInfo(info);
  // The preview rounds the picture's size, the border's bands truncate: a canvas of another size
  // would be centred a pixel off and show a line of the picture beside the border.
  for (int32_t dpi = panel->CurrentDpi(); dpi <= -info.min; dpi += 3) {
    MoveSlider(panel, dpi);
    ASSERT_EQ(border->GetViewRect(), preview->GetViewRect()) << dpi << " dpi";
  }
}

// The program as installed with no print plug-in, or with one that makes no printer
// connection (no factory of the print type): Print still opens the step with the picture, and
// the step says why it cannot print, in its status line and again on Print and Page Setup.
class PrintWithoutPlugInTest : public PrintPanelTest, public ::testing::WithParamInterface<bool> {
 protected:
  static constexpr int32_t kNotInstalled = 1204, kDidNotStart = 1205, kNoPrinter = 0xBA;

  void SetUp() override {
    PrintPanelTest::SetUp();
    // Links to the staged application but for its Print.bundle.
    const fs::path staged = fs::path(QUILLORA_APP_DIR) / "Contents", contents = home_ / "NoPrint.app/Contents";
    fs::create_directories(contents / "PlugIns");
    for (const auto& entry : fs::directory_iterator(staged))
      if (entry.path().filename() != "PlugIns") fs::create_symlink(entry.path(), contents / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(staged / "PlugIns"))
      if (entry.path().filename() != "Print.bundle")
        fs::create_directory_symlink(entry.path(), contents / "PlugIns" / entry.path().filename());
    if (GetParam()) {
      const fs::path print = contents / "PlugIns/Print.bundle/Contents";
      fs::create_directories(print);
      fs::create_directory_symlink(staged / "PlugIns/Print.bundle/Contents/MacOS", print / "MacOS");
      std::ofstream(print / "Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                             "<key>CFBundleExecutable</key><string>Print</string>"
                                             "<key>CFBundlePackageType</key><string>BNDL</string></dict></plist>\n";
    }
    platform::mac::SetMainBundleFolder((home_ / "NoPrint.app").string());
  }
  static std::u16string StatusText() { return g_pMainFrame->GetStatusPanel()->GetText(); }
};

TEST_P(PrintWithoutPlugInTest, PrintOpensTheStepWhichSaysWhyItCannotPrint) {
  CPrintPanel* panel = PrintFromView(1200, 400);
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(g_pMainFrame->GetCurrentStep(), OP_PRINT);
  ASSERT_NE(panel->GetPrintPic(), nullptr);
  const std::u16string why = ResString(GetParam() ? kDidNotStart : kNotInstalled);
  EXPECT_EQ(StatusText(), why);
  EXPECT_EQ(Element(panel, "view_Printer")->GetText(), ResString(kNoPrinter));
  // The picture is shown whole on the work space; nothing sizes a printout that cannot be made.
  const auto* paper = panel->GetPanel()->FindAs<qim::Panel>("hcata_paperSize");
  const auto* space = panel->GetPanel()->FindAs<qim::Panel>("hcata_WorkSpace");
  EXPECT_NEAR(paper->GetSize().width, space->GetSize().width, 1);
  EXPECT_NEAR(paper->GetSize().height * 3, paper->GetSize().width, 3);
  EXPECT_FALSE(Element(panel, "comb_zoom")->IsEnabled());
  EXPECT_FALSE(Element(panel, "Srcl_Thumb")->IsEnabled());
  EXPECT_FALSE(panel->CanZoomIn() || panel->CanZoomOut());

  int32_t handled = 0;
  const struct {
    const char* what;
    std::function<void()> press;
  } presses[] = {
      {"Print", [&] { panel->ButnPrintProc(nullptr, qim::kEventClick, nullptr); }},
      {"Page Setup", [&] { panel->ButnPrintSetupProc(nullptr, qim::kEventClick, nullptr); }},
      {"the menu's Print", [&] { panel->DoCommand(16, CMD_SOURCE_MENU, 0, handled); }},
  };
  for (const auto& press : presses) {
    SCOPED_TRACE(press.what);
    std::u16string told;
    AnswerBox("butn_ok", &told);
    press.press();
    EXPECT_EQ(told, why);
    EXPECT_EQ(driver_->PendingAnswers(), 0u);
  }

  panel->ButnCancelProc(nullptr, qim::kEventClick, nullptr);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIEW);
}

INSTANTIATE_TEST_SUITE_P(MissingOrIdle, PrintWithoutPlugInTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "MakesNoPrinter" : "NotInstalled";
                         });

}  // namespace
