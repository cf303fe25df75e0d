// The edit step over the started program: the border on the bordered sizes and back, the title
// and the copyright line, the copyright placement rules, the colour palette, Done with its
// question, the refused border on a picture of more layers, and the buttons' states.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/edit/editstep/frame_rules.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/workflow/full_screen_viewer.h"
#include "edit_fixture.h"
#include "qim/album/album.h"
#include "qim/colorpicker/fill_panel.h"
#include "qim/global_values.h"

namespace {

using edit_test::EditFixture;
namespace fs = std::filesystem;

class EditPanelTest : public EditFixture {};

TEST_F(EditPanelTest, BorderWidensTheCanvasAndTitleGoesInTheLowerBand) {
  CEditPanel* panel = Edit(1000, 600);
  ASSERT_NE(panel, nullptr);
  qim::Picture* picture = panel->GetPict();
  EXPECT_EQ(picture->Width(), 1092);
  EXPECT_EQ(picture->Height(), 738);
  EXPECT_EQ(picture->GetLayer(1)->GetRect(), (qim::QimRect{46, 46, 1046, 646}));
  EXPECT_TRUE(Document()->IsBorderEnabled());
  EXPECT_EQ(Document()->GetBorderWidth(), (qim::Rect{46, 46, 46, 92}));
  EXPECT_EQ(Document()->GetBorderColor(), 0xFFFFFFu);
  ASSERT_EQ(Document()->GetTextCount(), 1);
  const _tagTextLayerInfo* title = Document()->GetTextLayerInfo(0);
  EXPECT_EQ(title->x, 463);
  EXPECT_EQ(title->y, 678);
  EXPECT_DOUBLE_EQ(title->font.fontSize, 18.45);
  EXPECT_EQ(title->font.colour, 0x000000u);
  EXPECT_EQ(TextOf(title), ResString(213));
  EXPECT_EQ(g_pMainFrame->ISNeedSave(), 1);
}

TEST_F(EditPanelTest, BorderOffRestoresThePictureAndMovesTextsBackClampedAtZero) {
  CEditPanel* panel = Edit(1000, 600);
  ASSERT_NE(panel, nullptr);
  struct Case {
    int32_t x, y, wantX, wantY;
  };
  const Case cases[] = {
      {100, 200, 54, 154},  // moved by (-46, -46)
      {30, 20, 0, 0},       // inside the left and top band: clamped at 0
      {500, 700, 454, 0},   // kept inside the smaller picture (below its bottom edge)
  };
  for (const Case& c : cases) ASSERT_TRUE(AddText(u"Ab", 12, c.x, c.y));
  panel->DoAddBorder(0);
  qim::Picture* picture = panel->GetPict();
  EXPECT_EQ(picture->Width(), 1000);
  EXPECT_EQ(picture->Height(), 600);
  EXPECT_EQ(picture->GetLayer(1)->GetRect(), (qim::QimRect{0, 0, 1000, 600}));
  EXPECT_FALSE(Document()->IsBorderEnabled());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const _tagTextLayerInfo* text = Document()->GetTextLayerInfo(int32_t(i) + 1);
    if (cases[i].wantY == 0 && cases[i].y > 600) {
      EXPECT_EQ(text->x, cases[i].wantX);
      EXPECT_EQ(text->y, 600 - GetTextLayerSize(&text->font, 1.0).cy);
    } else {
      EXPECT_EQ(text->x, cases[i].wantX) << i;
      EXPECT_EQ(text->y, cases[i].wantY) << i;
    }
  }
  // The switch by its check box adds no title.
  panel->DoAddBorder(1);
  EXPECT_EQ(Document()->GetTextCount(), 4);
}

TEST_F(EditPanelTest, CopyrightLineSitsAgainstTheRightBorder) {
  CEditPanel* panel = Edit(1000, 600, 1, 1);
  ASSERT_NE(panel, nullptr);
  const int32_t i = panel->GetCopyrightLayer();
  ASSERT_GE(i, 0);
  const _tagTextLayerInfo* line = Document()->GetTextLayerInfo(i);
  EXPECT_DOUBLE_EQ(line->font.fontSize, 12.3);
  EXPECT_EQ(line->font.alignment, 2);
  EXPECT_EQ(line->y, 646);
  EXPECT_EQ(line->x, 1092 - 46 - GetTextLayerSize(&line->font, 1.0).cx);
  EXPECT_EQ(TextOf(line).substr(0, 2), u"\u00A9 ");
  EXPECT_TRUE(panel->IsCopyrightActive());
  // The box holds prefix, middle and suffix; the middle is selected for typing over.
  auto* box = panel->GetPanel()->FindAs<qim::EditBox>("cedt1");
  EXPECT_EQ(qim::GetFocus(), box);
  EXPECT_EQ(box->GetSelectionStart(), int32_t(panel->GetCopyrightPrefix().size()));
  EXPECT_EQ(box->GetText().substr(size_t(box->GetSelectionStart()),
                                  size_t(box->GetSelectionEnd() - box->GetSelectionStart())),
            ResString(223));
  // Removing is refused for the copyright line.
  EXPECT_FALSE(panel->GetPanel()->Find("butn_text1", true)->IsEnabled());
  panel->DoAddCopyRight(0);
  EXPECT_EQ(panel->GetCopyrightLayer(), -1);
}

TEST_F(EditPanelTest, EmptyCopyrightBoxStillMakesASignedLine) {
  CEditPanel* panel = Edit(1000, 600, 0, 0);
  ASSERT_NE(panel, nullptr);
  panel->GetPanel()->FindAs<qim::EditBox>("cedt1")->SetText(u"");
  panel->DoAddCopyRight(1);
  EXPECT_EQ(TextOf(Document()->GetTextLayerInfo(panel->GetCopyrightLayer())), u"\u00A9 ");
}

TEST_F(EditPanelTest, ChangedTextKeepsTheAnchorOfItsAlignment) {
  CEditPanel* panel = Edit(1000, 600, 0, 0);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(AddText(u"Mid", 20, 300, 100));
  const _tagTextLayerInfo* active = Document()->GetTextLayerInfo(0);
  const int32_t oldWidth = GetTextLayerSize(&active->font, 1.0).cx;
  struct Case {
    int32_t align;
    const char* name;
  };
  for (const Case& c : {Case{0, "centre"}, Case{1, "left"}, Case{2, "right"}}) {
    SCOPED_TRACE(c.name);
    _tagTextLayerInfo changed = Text(u"Much longer text", 20, 300, 100, c.align);
    const int32_t newWidth = GetTextLayerSize(&changed.font, 1.0).cx;
    panel->AdjustCopyrightPos(&changed, 0);
    const int32_t want = c.align == 2   ? 300 + oldWidth - newWidth
                         : c.align == 0 ? 300 + oldWidth / 2 - newWidth / 2
                                        : 300;
    EXPECT_EQ(changed.x, want);
    EXPECT_EQ(changed.y, 100);
    FreeQimTextHandle(&changed.font);
  }
}

TEST_F(EditPanelTest, PaletteCellTwelveAppliesPresetElevenAfterOneTick) {
  CEditPanel* panel = Edit(1000, 600);
  ASSERT_NE(panel, nullptr);
  qim::Element* swatch = panel->GetPanel()->Find("vcata4", true);
  qim::PostMouse(*panel->GetPanel()->GetRoot(), qim::kInputPress, Centre(swatch));
  qim::Application::Get().ProcessPendingEvents();
  CBorderColorDlg* palette = panel->GetColorPopup();
  ASSERT_NE(palette, nullptr);
  qim::Album* album = palette->GetAlbum();
  ASSERT_NE(album, nullptr);
  EXPECT_EQ(album->GetCount(), 12);
  EXPECT_TRUE(album->IsSelected(0));  // the current preset is marked
  qim::AlbumItemFlag cell{11, 1};
  album->Notify(qim::kEventAlbumSelect, &cell);
  EXPECT_EQ(CEditPanel::m_nSelectIndex, 0);  // not before the tick
  driver_->Tick(1);
  EXPECT_EQ(panel->GetColorPopup(), nullptr);
  EXPECT_EQ(CEditPanel::m_nSelectIndex, 11);
  EXPECT_EQ(Document()->GetBorderColor(), 0x542113u);
  EXPECT_EQ(static_cast<qim::FillPanel*>(swatch)->FillPixel(0, 0), 0x132154u);
  // New texts take the preset's text colour.
  EXPECT_EQ(GetFontColorByBorderID(CEditPanel::m_nSelectIndex), 0xFFFFFFu);
}

TEST_F(EditPanelTest, TextsOfTheBordersColourTakeItsTextColour) {
  // The title and the copyright line are made black for the white border; a black border
  // would hide them. A black text wholly on the picture keeps its colour. A cropped result
  // reaches the edit step as a layer larger than its canvas, under the lower border too.
  for (const SRect32 crop : {SRect32{}, SRect32{100, 50, 900, 550}}) {
    SCOPED_TRACE(crop.left);
    CEditPanel* panel = Edit(1000, 600, 1, 1, 0, crop);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(Document()->GetTextCount(), 2);
    AddText(u"on the picture", 20, 100, 100);
    ASSERT_EQ(Document()->GetTextLayerInfo(2)->font.colour, 0x000000u);
    panel->SetBorderColor(3);
    EXPECT_EQ(Document()->GetBorderColor(), 0x000000u);
    EXPECT_EQ(Document()->GetTextLayerInfo(0)->font.colour, 0xFFFFFFu);  // the title
    EXPECT_EQ(Document()->GetTextLayerInfo(1)->font.colour, 0xFFFFFFu);  // the copyright line
    EXPECT_EQ(Document()->GetTextLayerInfo(2)->font.colour, 0x000000u);
    // Back to white: the texts on the border, white now, become black again.
    panel->SetBorderColor(0);
    EXPECT_EQ(Document()->GetTextLayerInfo(0)->font.colour, 0x000000u);
    EXPECT_EQ(Document()->GetTextLayerInfo(1)->font.colour, 0x000000u);
    AnswerBox("butn_yes");
    ASSERT_EQ(panel->ButnDoneProc(nullptr, qim::kEventClick, nullptr), 1);
  }
}

TEST_F(EditPanelTest, ReturnWithoutAFocusedCellDoesNothing) {
  CEditPanel* panel = Edit(1000, 600, 1, 0, 3);
  ASSERT_NE(panel, nullptr);
  qim::Element* swatch = panel->GetPanel()->Find("vcata4", true);
  qim::PostMouse(*panel->GetPanel()->GetRoot(), qim::kInputPress, Centre(swatch));
  qim::Application::Get().ProcessPendingEvents();
  ASSERT_NE(panel->GetColorPopup(), nullptr);
  EXPECT_FALSE(panel->GetColorPopup()->OnReturn());
  EXPECT_NE(panel->GetColorPopup(), nullptr);
  int32_t handled = 0;
  panel->ProcessMessage(qim::kMsgKeyDown, 0x1B, 0, handled);  // Escape closes only the palette
  EXPECT_EQ(panel->GetColorPopup(), nullptr);
  EXPECT_EQ(CEditPanel::m_nSelectIndex, 3);
}

TEST_F(EditPanelTest, DoneAsksWhenFramedAndGivesThePictureBack) {
  CEditPanel* panel = Edit(1000, 600, 0, 1);
  ASSERT_NE(panel, nullptr);
  std::u16string question;
  AnswerBox("butn_no", &question);
  EXPECT_EQ(panel->ButnDoneProc(nullptr, qim::kEventClick, nullptr), 0);
  EXPECT_EQ(question, ResString(212));
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_EDIT);
  AnswerBox("butn_yes");
  EXPECT_EQ(panel->ButnDoneProc(nullptr, qim::kEventClick, nullptr), 1);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIEW);
  EXPECT_EQ(Document()->GetTextCount(), 0);
  EXPECT_FALSE(Document()->IsBorderEnabled());
  EXPECT_EQ(panel->GetPict(), nullptr);
  auto* view = g_pMainFrame->StepAs<CViewPanoramaPanel>(OP_VIEW);
  EXPECT_EQ(view->GetCurrentPict()->Width(), 1000);
  EXPECT_EQ(view->GetCurrentPict()->GetLayer(1)->GetRect(), (qim::QimRect{0, 0, 1000, 600}));
  // The switches of this picture go to the next one.
  EXPECT_EQ(CEditPanel::m_bBorder, 0);
  EXPECT_EQ(CEditPanel::m_bCopyRight, 1);
}

TEST_F(EditPanelTest, BorderOnAPictureOfMoreLayersIsRefusedNotFatal) {
  CEditPanel* panel = Edit(1000, 600, 0, 0);
  ASSERT_NE(panel, nullptr);
  qim::Picture* picture = panel->GetPict();
  ASSERT_TRUE(picture->InsertLayer(-1, qim::Layer::Create({0, 0, 10, 10})));
  auto* check = panel->GetPanel()->FindAs<qim::CheckBox>("chck_border");
  check->SetCheck(true);
  panel->ChkBorderProc(check, qim::kEventClick, nullptr);
  EXPECT_FALSE(check->GetCheck());
  EXPECT_FALSE(Document()->IsBorderEnabled());
  EXPECT_EQ(picture->Width(), 1000);
  EXPECT_EQ(picture->GetLayer(1)->GetRect(), (qim::QimRect{0, 0, 1000, 600}));
  EXPECT_FALSE(panel->GetPanel()->Find("vcata4", true)->IsEnabled());
}

TEST_F(EditPanelTest, TenTextsDisableNewTextAndZoomFollowsTheResultView) {
  CEditPanel* panel = Edit(2000, 500, 0, 0);
  ASSERT_NE(panel, nullptr);
  for (int32_t i = 0; i < CEditPanel::kMaxTexts; ++i) ASSERT_TRUE(AddText(u"T", 12, 10 * i, 10));
  panel->UpdateBtnsState();
  EXPECT_FALSE(panel->GetPanel()->Find("butn_text", true)->IsEnabled());
  panel->GetImgc()->SetLocalSize({800, 400});
  panel->ReCalcZoomLevel();
  // Fitted at 40 %: up to 100 % below position 1000, then up to 200 %; beyond 2000 clamped.
  const std::pair<int32_t, int32_t> cases[] = {{0, 400}, {500, 700}, {1000, 1000}, {2000, 2000}, {2600, 2000}};
  for (const auto& [position, numerator] : cases) {
    panel->DoScroll(position);
    EXPECT_EQ(panel->GetZoom().numerator, numerator) << position;
  }
}

TEST_F(EditPanelTest, NavigatorShowsTextsAndBorderAtItsOwnScale) {
  CEditPanel* panel = Edit(2000, 500);
  ASSERT_NE(panel, nullptr);
  panel->DoScroll(1000);
  panel->UpdateBtnsState();
  CNavigatorPanel* navigator = panel->GetNavigator();
  ASSERT_TRUE(navigator->GetOuterPanel()->IsVisible());
  CNavigatorOverlays* overlays = panel->GetNavigatorOverlays();
  ASSERT_NE(overlays->GetTextImgc(), nullptr);
  ASSERT_NE(overlays->GetBorderImgc(), nullptr);
  const qim::Picture* picture = panel->GetPict();
  EXPECT_EQ(overlays->GetTextImgc()->GetZoomNumerator(), navigator->GetImgc()->GetZoomRatio().width);
  EXPECT_EQ(overlays->GetTextImgc()->GetZoomDenominator(), picture->Width());
  EXPECT_EQ(overlays->GetTextImgc()->GetLyrCount(), Document()->GetTextCount());
  EXPECT_EQ(overlays->GetBorderImgc()->GetPictOrg(), picture);
  EXPECT_TRUE(overlays->GetBorderImgc()->GetImgc()->IsVisible());
}

TEST_F(EditPanelTest, OutputsTakeTheFrameAndLeaveTheBaseLayerAlone) {
  CEditPanel* panel = Edit(1000, 600, 1, 1);
  ASSERT_NE(panel, nullptr);
  // The title still holds the placeholder: border and copyright line are merged, the title not.
  int32_t shownLayers = 0;
  SetFullScreenViewer([&](qim::Picture* picture) { shownLayers = picture->LayerCount(); });
  panel->ButnPreviewProc(nullptr, qim::kEventClick, nullptr);
  SetFullScreenViewer(nullptr);
  EXPECT_EQ(shownLayers, 3);
  EXPECT_EQ(panel->GetPict()->LayerCount(), 1);
  // The partner service: two saves in the same second give two files, never one written over.
  // Without a partner address each is shown in its folder, by a stand-in of the desktop's opener.
  const fs::path bin = home_ / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 0\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  for (int32_t i = 0; i < 2; ++i) panel->ButnWendroProc(nullptr, qim::kEventClick, nullptr);
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(panel->GetPict()->LayerCount(), 1);
  int32_t files = 0;
  for (const auto& entry : fs::directory_iterator(home_ / "Documents" / "My Panoramic images")) {
    ++files;
    qim::Ref<qim::Picture> saved(qim::Picture::Create());
    qim::PictureOpenOptions sizeOnly;
    sizeOnly.mode = qim::kOpenInformation;
    ASSERT_EQ(saved->Open(entry.path().string(), sizeOnly), 0);
    EXPECT_EQ(saved->Width(), 1092);
    EXPECT_EQ(saved->Height(), 738);
  }
  EXPECT_EQ(files, 2);
}

TEST_F(EditPanelTest, DeleteKeysRemoveTheActiveTextButNotTheCopyrightLine) {
  CEditPanel* panel = Edit(1000, 600, 1, 1);
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(Document()->GetTextCount(), 2);  // title and copyright line
  int32_t handled = 0;
  ASSERT_TRUE(panel->IsCopyrightActive());
  panel->ProcessMessage(qim::kMsgKeyDown, 8, 0, handled);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(Document()->GetTextCount(), 2);
  Document()->SetLastOpTextLayer(0);
  panel->ProcessMessage(qim::kMsgKeyDown, 0x7F, 0, handled);
  EXPECT_EQ(handled, 1);
  ASSERT_EQ(Document()->GetTextCount(), 1);
  EXPECT_NE(Document()->GetTextLayerInfo(0)->copyright, 0);
}

TEST_F(EditPanelTest, OrderTakesTheFramedPictureOrSaysItIsUnavailable) {
  CEditPanel* panel = Edit(1000, 600, 1, 1);
  ASSERT_NE(panel, nullptr);
  const int32_t step = g_pMainFrame->GetCurrentStep();
  view_test::RecordingOrders* orders = InstallOrders(false);
  std::u16string shown;
  AnswerBox("butn_ok", &shown);
  panel->ButnOrderProc(nullptr, qim::kEventClick, nullptr);
  EXPECT_EQ(shown, ResString(245));
  EXPECT_EQ(orders->source, 0);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), step);

  orders = InstallOrders(true);
  panel->ButnOrderProc(nullptr, qim::kEventClick, nullptr);
  EXPECT_EQ(orders->step, OP_ONLINE);
  EXPECT_EQ(orders->source, 2);
  // Border and copyright line go to the print as they go to a saved file; the panel keeps one layer.
  EXPECT_EQ(orders->width, 1092);
  EXPECT_EQ(orders->height, 738);
  EXPECT_EQ(orders->layers, 3);
  EXPECT_EQ(panel->GetPict()->LayerCount(), 1);
}

}  // namespace
