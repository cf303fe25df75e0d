// The full-screen dialog over the started program: zoom levels of the flat view, the view
// choice for 360 panoramas, keys, wheel, the hiding tool bar, held zoom buttons, and the
// 360 view's joystick, zoom steps and stops.
#include "app/stitchui/fullscreen/full_screen_dlg.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/stitchui/fullscreen/c360_full_screen_view_panel.h"
#include "app/stitchui/fullscreen/normal_full_screen_view_panel.h"
#include "qim/button.h"
#include "qim/global_values.h"
#include "view_fixture.h"

namespace {

using view_test::ViewFixture;

// Owns the dialog and the picture it shows. A test may call Open several times; each call destroys
// the dialog before, so pointers taken from that one are dead afterwards.
class FullScreenTest : public ViewFixture {
 protected:
  // The dialog over the main window (1280 x 800 of screen) with a picture of that size.
  // Made in place as on the stack: a dialog made with `new` would delete itself on closing.
  CFullScreenDlg* Open(int32_t width, int32_t height, int32_t panoramaType = PANO_HORIZONTAL) {
    // Set before the dialog gets its picture, because the view it opens with depends on the
    // panorama type.
    g_pMainFrame->SetPanoramaType(panoramaType);
    dialog_.reset();
    CFullScreenDlg* dialog = &dialog_.emplace();
    EXPECT_TRUE(dialog->Create("fullscreen.aui", nullptr, qim::Application::Get().GetMainWindow()));
    // The old dialog is already gone here, so replacing the reference cannot take a picture away
    // from a dialog still showing it.
    picture_ = qim::Ref<qim::Picture>(qim::Picture::Create(width, height));
    picture_->InsertLayer(-1, qim::Layer::Create({0, 0, width, height}));
    dialog->SetPict(picture_.get());
    dialog->ShowWindow(qim::kShowNormal);
    return dialog;
  }
  // The cast gives null when the view is missing or of another type, which is why tests assert on
  // the result before using it.
  static CNormalFullScreenViewPanel* Flat(CFullScreenDlg& dialog) {
    return dynamic_cast<CNormalFullScreenViewPanel*>(dialog.GetView(CFullScreenDlg::kFlatView));
  }
  static C360FullScreenViewPanel* Pano(CFullScreenDlg& dialog) {
    return dynamic_cast<C360FullScreenViewPanel*>(dialog.GetView(CFullScreenDlg::k360View));
  }
  static double Zoom(const qim::ZoomDiv& z) { return double(z.numerator) / z.denominator; }
  // Gives back the handled flag, not the return value of ProcessMessage: 1 means the dialog
  // consumed the message, 0 that it left it alone.
  static int32_t Send(CFullScreenDlg& dialog, uint32_t message, intptr_t word, intptr_t lparam) {
    int32_t handled = 0;
    dialog.ProcessMessage(message, uint32_t(word), lparam, handled);
    return handled;
  }

  void TearDown() override {
    // The dialog lies over the fixture's main window, so it has to go before the fixture takes the
    // program down.
    dialog_.reset();
    ViewFixture::TearDown();
  }

  // Members are destroyed in reverse order, which would release picture_ before the dialog;
  // TearDown empties dialog_ earlier, so the picture outlives it.
  std::optional<CFullScreenDlg> dialog_;
  qim::Ref<qim::Picture> picture_;
};

TEST_F(FullScreenTest, ZoomLevelsFollowTheFitScale) {
  struct Case {
    int32_t width, height;
    // Pairs of table index and expected ratio. 1280 / 1024 is 1.25 and grows by 1.25 / 16 a level;
    // 1280 / 2560 is 0.5 and grows by 0.5 / 8 up to level 8, then by 0.125, so level 16 is 1 + 8 *
    // 0.125 = 2.
    std::vector<std::pair<int32_t, double>> levels;
  };
  // The window fills the 1280 x 800 screen: fit 1.25 and fit 0.5.
  const Case cases[] = {
      {1024, 640, {{0, 1.25}, {1, 1.328125}, {8, 1.875}, {16, 2.5}}},
      {2560, 1600, {{0, 0.5}, {1, 0.5625}, {7, 0.9375}, {8, 1.0}, {9, 1.125}, {16, 2.0}}},
  };
  for (const Case& c : cases) {
    auto dialog = Open(c.width, c.height);
    CNormalFullScreenViewPanel* flat = Flat(*dialog);
    ASSERT_NE(flat, nullptr);
    for (const auto& [level, value] : c.levels) {
      // The table cuts ratios to ten-thousandths: 1.328125 is stored as 13281 / 10000, which is
      // 0.000025 short and within the tolerance.
      EXPECT_NEAR(Zoom(CNormalFullScreenViewPanel::s_mgZoom[size_t(level)]), value, 1e-4) << c.width << " " << level;
    }
    flat->DoActualSize();
    EXPECT_EQ(flat->GetLevel(), 8);
    // Picks the entry for level 8, which is third in the first list and fourth in the second. The
    // control's own ratio is checked here, not just the table.
    EXPECT_NEAR(Zoom(flat->GetImgc()->GetZoomDiv()), c.levels[c.width == 1024 ? 2 : 3].second, 1e-4);
    EXPECT_FALSE(flat->CanActualSize());
    // The fit/1:1 box follows: checked with the fit tip once zoomed in.
    dialog->UpdateZoomBtn();
    auto* fit = dialog->GetCatalog()->FindAs<qim::CheckBox>("chck_left");
    EXPECT_TRUE(fit->GetCheck());
    EXPECT_EQ(fit->GetTip(), ResString(209));
    flat->DoFitin();
    dialog->UpdateZoomBtn();
    EXPECT_FALSE(fit->GetCheck());
    EXPECT_EQ(fit->GetTip(), ResString(210));
    // Back at the fit there is nothing left to zoom out to.
    EXPECT_FALSE(flat->CanZoomOut());
  }
}

TEST_F(FullScreenTest, A360PanoramaOpensTurningUnlessHigherThanWide) {
  // `turning` expects the 360 view to be the active one, `boxShown` the box that switches between
  // the views to be visible.
  struct Case {
    int32_t width, height, type;
    bool turning, boxShown;
  };
  // The square picture marks the boundary: 800 x 800 still turns, so only a height greater than
  // the width rules the 360 view out. A wide picture of another type opens flat but keeps the box,
  // so the user can still switch.
  for (const Case& c : {Case{2000, 500, PANO_360, true, true}, Case{500, 2000, PANO_360, false, false},
                        Case{2000, 500, PANO_HORIZONTAL, false, true}, Case{800, 800, PANO_360, true, true}}) {
    auto dialog = Open(c.width, c.height, c.type);
    auto* box = dialog->GetCatalog()->FindAs<qim::CheckBox>("chck_360");
    EXPECT_EQ(dialog->ActiveView() == dialog->GetView(CFullScreenDlg::k360View), c.turning)
        << c.width << "x" << c.height;
    EXPECT_EQ(box->GetCheck(), c.turning);
    EXPECT_EQ(box->IsVisible(), c.boxShown);
    // The fit/1:1 box belongs to the flat view, so it is shown exactly when the 360 view is not.
    EXPECT_EQ(dialog->GetCatalog()->Find("chck_left", true)->IsVisible(), !c.turning);
  }
}

TEST_F(FullScreenTest, KeysAndWheel) {
  auto dialog = Open(2560, 1600);
  CNormalFullScreenViewPanel* flat = Flat(*dialog);
  // `lparam` is the axis for a wheel message and the modifier keys for a key message. `level` is
  // the level after the message, not the change it makes.
  struct Case {
    uint32_t message;
    intptr_t word, lparam;
    int32_t handled, level;
  };
  const Case cases[] = {
      {qim::kMsgWheel, 120, 1, 1, 1},
      {qim::kMsgWheel, 120, 0, 0, 1},  // the horizontal axis does nothing
      {qim::kMsgWheel, -120, 1, 1, 0},
      {qim::kMsgKeyDown, '=', qim::kModifierCommand, 1, 1},
      {qim::kMsgKeyRepeat, '+', qim::kModifierCommand, 1, 2},
      {qim::kMsgKeyDown, '-', qim::kModifierCommand, 1, 1},
      {qim::kMsgKeyDown, '+', 0, 1, 2},  // typed or on the keypad, as the buttons do
      {qim::kMsgKeyRepeat, '-', 0, 1, 1},
      {qim::kMsgKeyRepeat, 27, 0, 0, 1},  // Escape repeating does nothing
  };
  // The rows share one dialog and build on each other: the levels run 1, 1, 0, 1, 2, 1, 2, 1, 1.
  // Adding or moving a row changes what the later ones must expect.
  for (const Case& c : cases) {
    EXPECT_EQ(Send(*dialog, c.message, c.word, c.lparam), c.handled) << c.message << " " << c.word;
    EXPECT_EQ(flat->GetLevel(), c.level) << c.message << " " << c.word;
  }
  EXPECT_TRUE(dialog->GetWindow()->IsFullScreen());
  EXPECT_EQ(CFullScreenDlg::m_bIsShow, 1);
  // A first press of Escape closes the dialog with result -1 and leaves full screen, in contrast
  // to the repeat in the last row above.
  EXPECT_EQ(Send(*dialog, qim::kMsgKeyDown, 27, 0), 1);
  EXPECT_EQ(dialog->GetResult(), -1);
  EXPECT_FALSE(dialog->GetWindow()->IsFullScreen());
  // The shown flag is checked once the dialog object itself is destroyed, not right after Escape.
  dialog_.reset();
  EXPECT_EQ(CFullScreenDlg::m_bIsShow, 0);
}

TEST_F(FullScreenTest, ToolBarHidesAfterAPauseUnlessTheCursorIsOverIt) {
  auto dialog = Open(2560, 1600);
  qim::Window& window = *dialog->GetWindow();
  qim::Element* bar = dialog->GetCatalog()->Find("vcata1", true);
  qim::Application& app = qim::Application::Get();
  driver_->MouseMove(window, {900, 100});
  // Stops one tick short of the pause: the bar is still there after 179 ticks and goes on the
  // 180th, together with the cursor.
  driver_->Tick(179);
  EXPECT_TRUE(bar->IsVisible());
  driver_->Tick(1);
  EXPECT_FALSE(bar->IsVisible());
  EXPECT_EQ(dialog->IsToolBarShown(), 0);
  EXPECT_FALSE(app.IsCursorVisible());
  // Any mouse activity brings both back and starts the pause again.
  driver_->MouseMove(window, {901, 100});
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_TRUE(app.IsCursorVisible());
  // Over the tools the bar stays.
  qim::Element* tools = dialog->GetCatalog()->Find("hcata_tools", true);
  const qim::Point at = tools->GetPos();
  driver_->MouseMove(window, {at.x + 250, at.y + 2});
  // More than twice the pause of 180 ticks, so a bar that merely restarted its count would have
  // gone by now.
  driver_->Tick(400);
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_TRUE(app.IsCursorVisible());
  dialog->EndDialog(0);
  EXPECT_TRUE(app.IsCursorVisible());
}

TEST_F(FullScreenTest, NavigatorAndHandFollowTheZoomedView) {
  auto* dialog = Open(4000, 1000);
  CNormalFullScreenViewPanel* flat = Flat(*dialog);
  qim::ImageControl* control = flat->GetImgc();
  qim::Application& app = qim::Application::Get();
  // Stands for the mouse position in the handler calls below. They go straight to ImgView_Change
  // with the panel as `user`, the way the control would call it.
  qim::Point at{10, 10};
  // Fitted: no navigator, the arrow.
  EXPECT_FALSE(flat->GetNavigator()->GetOuterPanel()->IsVisible());
  CNormalFullScreenViewPanel::ImgView_Change(control, qim::kImgcMsgMouseMove, 0, &at, flat);
  EXPECT_EQ(app.GetCursor()->id, qim::kCursorArrow);

  // The fit scale of a 4000 x 1000 picture is 1280 / 4000 = 0.32, so at 1:1 it is wider than the
  // view and there is something to drag.
  flat->DoActualSize();
  EXPECT_TRUE(flat->GetNavigator()->GetOuterPanel()->IsVisible());
  CNormalFullScreenViewPanel::ImgView_Change(control, qim::kImgcMsgMouseMove, 0, &at, flat);
  EXPECT_EQ(app.GetCursor()->id, qim::kCursorOpenHand);
  CNormalFullScreenViewPanel::ImgView_Change(control, qim::kImgcMsgMouseDown, 0, &at, flat);
  EXPECT_EQ(app.GetCursor()->id, qim::kCursorClosedHand);
  // The press captures the mouse, so the drag goes on outside the control; the release below has
  // to give the capture back.
  EXPECT_EQ(qim::GetCapture(), control);
  CNormalFullScreenViewPanel::ImgView_Change(control, qim::kImgcMsgMouseUp, 0, &at, flat);
  EXPECT_EQ(qim::GetCapture(), nullptr);

  // The user drags the box: the view centres on it, and the box set back from the view is
  // the one the user left.
  const qim::Size view = control->GetSize();
  // At 1:1 the box is in picture pixels. With a 1280 x 800 view it is 1000 to 2278 across, its
  // centre is 1639 and the expected origin 1639 - 640 = 999; down the picture it is 599 - 400 =
  // 199.
  const SRect32 moved{1000, 200, 1000 + view.width - 2, 200 + view.height - 2};
  flat->GetNavigator()->SetNavigatorBoxRect(moved);
  CNavigatorPanel::ViewBoxCallBack(flat->GetNavigator());
  const qim::Point origin = control->GetOrigin();
  EXPECT_EQ(origin.x, (moved.left + moved.right) / 2 - view.width / 2);
  EXPECT_EQ(origin.y, (moved.top + moved.bottom) / 2 - view.height / 2);
  flat->UpdateNavigator();
  SRect32 box{};
  flat->GetNavigator()->GetNavigatorBoxRect(box);
  // The box is 2 pixels smaller than the view and its centre is halved in whole numbers, so it may
  // come back shifted slightly; 2 pixels are allowed for that.
  EXPECT_NEAR(box.left, moved.left, 2);
  EXPECT_NEAR(box.top, moved.top, 2);
  EXPECT_NEAR(box.right, moved.right, 2);
  EXPECT_NEAR(box.bottom, moved.bottom, 2);
}

TEST_F(FullScreenTest, HeldZoomButtonRepeatsAndStopsOnRelease) {
  auto dialog = Open(2560, 1600);
  CNormalFullScreenViewPanel* flat = Flat(*dialog);
  qim::Element* in = dialog->GetCatalog()->Find("butn_zoomin", true);
  // A click only starts the timer, and the step follows within 3 ticks. The 10 ticks after it show
  // that one click makes one step.
  dialog->BtnZoomInProc(in, qim::kEventClick, nullptr);
  EXPECT_EQ(flat->GetLevel(), 0);  // the step comes with the timer
  driver_->Tick(3);
  EXPECT_EQ(flat->GetLevel(), 1);
  driver_->Tick(10);
  EXPECT_EQ(flat->GetLevel(), 1);
  // Capture on the button is what counts as holding it down.
  qim::SetCapture(in);
  dialog->BtnZoomInProc(in, qim::kEventButtonPressed, nullptr);
  // The first repeat waits 40 ticks, the later ones 3 each: levels 2, 3 and 4 come after 40, 43
  // and 46 ticks.
  driver_->Tick(39);
  EXPECT_EQ(flat->GetLevel(), 1);
  driver_->Tick(1);
  driver_->Tick(3);
  driver_->Tick(3);
  EXPECT_EQ(flat->GetLevel(), 4);
  // Giving up the capture does not cancel the step already due: level 5 still comes, and then the
  // timer stops.
  qim::SetCapture(nullptr);
  driver_->Tick(3);
  EXPECT_EQ(flat->GetLevel(), 5);
  driver_->Tick(30);
  EXPECT_EQ(flat->GetLevel(), 5);
}

TEST_F(FullScreenTest, TurningViewFollowsTheMouseLikeAJoystick) {
  auto dialog = Open(3600, 600, PANO_360);
  C360FullScreenViewPanel* pano = Pano(*dialog);
  ASSERT_NE(pano, nullptr);
  ASSERT_TRUE(pano->HasSource());
  qim::ImageControl* control = pano->GetImgc();
  qim::Application& app = qim::Application::Get();
  struct Case {
    int32_t zoomSteps, tilt, cursor;
  };
  // At zoom 1 the tilt always sits at its limit: straight right. At zoom 2 with room: right-down.
  for (const Case& c : {Case{0, 0, 137}, Case{8, 0, 139}}) {
    // The steps add to the zoom left by the row before: none keeps 1, then eight of 0.125 make 2.
    for (int32_t i = 0; i < c.zoomSteps; ++i) pano->DoZoomIn();
    qim::Point press{400, 300}, moved{410, 303};
    C360FullScreenViewPanel::ImgCtrlProc(control, qim::kImgcMsgMouseDown, 0, &press, pano);
    EXPECT_EQ(app.GetCursor()->id, 132);
    C360FullScreenViewPanel::ImgCtrlProc(control, qim::kImgcMsgMouseMove, 0, &moved, pano);
    // The speed is half the distance from the press, cut to whole numbers: 10 across gives 5 and 3
    // down gives 1.
    EXPECT_EQ(pano->GetSpeedX(), 5);
    EXPECT_EQ(pano->GetSpeedY(), 1);
    EXPECT_EQ(app.GetCursor()->id, c.cursor) << c.zoomSteps;
    const int32_t x = pano->GetXOffset();
    driver_->Tick(2);
    // Two ticks at speed 5 move the view 10 pixels, and the offset wraps at the picture's width of
    // 3600.
    EXPECT_EQ(pano->GetXOffset(), (x + 10) % 3600);
    C360FullScreenViewPanel::ImgCtrlProc(control, qim::kImgcMsgMouseUp, 0, &moved, pano);
    EXPECT_EQ(pano->GetSpeedX(), 0);
    EXPECT_EQ(app.GetCursor()->id, 135);
    const int32_t stopped = pano->GetXOffset();
    driver_->Tick(5);
    EXPECT_EQ(pano->GetXOffset(), stopped);
  }
  // The window losing its active state, and the window hidden, stop the motion too: the
  // toolkit tells the dialog with messages 6 and 25.
  qim::Window* window = dialog->GetWindow();
  ASSERT_NE(window, nullptr);
  // The first pass takes the active state away, the second hides the window. Each pass shows the
  // window again and starts a new drag, because the one before ended with the motion stopped.
  for (const int32_t hide : {0, 1}) {
    window->Show(qim::kShowNormal);
    ASSERT_TRUE(window->IsActive());
    qim::Point press{100, 100}, moved{140, 100};
    C360FullScreenViewPanel::ImgCtrlProc(control, qim::kImgcMsgMouseDown, 0, &press, pano);
    C360FullScreenViewPanel::ImgCtrlProc(control, qim::kImgcMsgMouseMove, 0, &moved, pano);
    EXPECT_EQ(pano->GetSpeedX(), 20);
    if (hide)
      window->Show(qim::kShowHide);
    else
      window->Activate(false);
    EXPECT_EQ(pano->GetSpeedX(), 0) << hide;
    EXPECT_EQ(qim::GetCapture(), nullptr) << hide;
  }
  // The motion is stopped but the message is left unhandled, so the flag stays 0.
  EXPECT_EQ(Send(*dialog, qim::kMsgWindowHidden, 0, 0), 0) << "never handled";
}

TEST_F(FullScreenTest, TurningViewTurnsAndZoomsByKey) {
  auto dialog = Open(3600, 600, PANO_360);
  C360FullScreenViewPanel* pano = Pano(*dialog);
  ASSERT_NE(pano, nullptr);
  const int32_t x = pano->GetXOffset();
  // `x` is the offset expected after the message, counted from the start of the test, so the rows
  // depend on their order.
  struct Case {
    uint32_t message;
    intptr_t word;
    int32_t x;
  };
  // 3600 pixels around: 50 a step; the left arrow past 0 comes round at the far end.
  for (const Case& c :
       {Case{qim::kMsgKeyDown, qim::kCharRightArrow, x + 50}, Case{qim::kMsgKeyRepeat, qim::kCharRightArrow, x + 100},
        Case{qim::kMsgKeyDown, qim::kCharLeftArrow, x + 50}}) {
    EXPECT_EQ(Send(*dialog, c.message, c.word, 0), 1) << c.word;
    EXPECT_EQ(pano->GetXOffset(), c.x) << c.word;
  }
  for (int32_t i = 0; i < 80; ++i) Send(*dialog, qim::kMsgKeyRepeat, qim::kCharLeftArrow, 0);
  // 80 steps of 50 are 4000 pixels, more than a whole turn. Two turns are added because % keeps
  // the sign of a negative number: from x = 0, 50 - 4000 + 7200 = 3250.
  EXPECT_EQ(pano->GetXOffset(), (x + 50 - 80 * 50 + 2 * 3600) % 3600);
  // Zoomed in, the view may tilt: the down arrow moves it down, up back.
  EXPECT_EQ(Send(*dialog, qim::kMsgKeyDown, '+', 0), 1);
  EXPECT_DOUBLE_EQ(pano->GetZoom(), 1.125);
  // Six steps of 0.125 take 1.125 to 1.875. VerticalLimit(600, 1.875) is then 300 - 160 = 140,
  // while at zoom 1 it is 0 and the view could not tilt at all.
  for (int32_t i = 0; i < 6; ++i) Send(*dialog, qim::kMsgKeyDown, '=', 0);
  EXPECT_DOUBLE_EQ(pano->GetZoom(), 1.875);
  const int32_t y = pano->GetYOffset();
  EXPECT_EQ(Send(*dialog, qim::kMsgKeyDown, 31, 0), 1);
  EXPECT_GT(pano->GetYOffset(), y);
  EXPECT_EQ(Send(*dialog, qim::kMsgKeyDown, 30, 0), 1);
  EXPECT_EQ(pano->GetYOffset(), y);
  EXPECT_EQ(Send(*dialog, qim::kMsgKeyDown, '-', 0), 1);
  EXPECT_DOUBLE_EQ(pano->GetZoom(), 1.75);
}

TEST_F(FullScreenTest, TurningViewZoomsFromOneTo2875) {
  auto dialog = Open(3600, 600, PANO_360);
  C360FullScreenViewPanel* pano = Pano(*dialog);
  ASSERT_NE(pano, nullptr);
  EXPECT_FALSE(pano->CanZoomOut());
  int32_t steps = 0;
  // Each round is a click on the button and the 3 ticks its timer needs, so the dialog's own path
  // is tested along with the view. From 1 to 2.875 in steps of 0.125 makes 15 rounds.
  while (pano->CanZoomIn()) {
    dialog->BtnZoomInProc(dialog->GetCatalog()->Find("butn_zoomin", true), qim::kEventClick, nullptr);
    driver_->Tick(3);
    ++steps;
    if (steps == 8) {
      EXPECT_DOUBLE_EQ(pano->GetZoom(), 2.0);
    }
  }
  EXPECT_EQ(steps, 15);
  EXPECT_DOUBLE_EQ(pano->GetZoom(), 2.875);
  // The dialog has to follow the view's limits: zooming in is switched off at the top while
  // zooming out stays available.
  EXPECT_FALSE(dialog->GetCatalog()->Find("butn_zoomin", true)->IsEnabled());
  EXPECT_TRUE(dialog->GetCatalog()->Find("butn_zoomout", true)->IsEnabled());
}

TEST_F(FullScreenTest, PictureThatCannotBecomeADibShowsMessage4) {
  auto* dialog = Open(3600, 600, PANO_360);
  C360FullScreenViewPanel* pano = Pano(*dialog);
  ASSERT_NE(pano, nullptr);
  qim::Ref<qim::Picture> empty(qim::Picture::Create(0, 0));
  std::u16string text;
  // The answer is set up before SetPict, because the message box opens inside that call and would
  // otherwise have nobody to close it.
  AnswerBox("butn_ok", &text);
  pano->SetPict(empty.get());
  EXPECT_EQ(text, ResString(4));
  EXPECT_FALSE(pano->HasSource());
  pano->FullScreen360Proc(0);  // nothing to draw, and nothing goes wrong
}

TEST_F(FullScreenTest, SwitchingViewsKeepsThePicture) {
  auto dialog = Open(3000, 1000);
  auto* box = dialog->GetCatalog()->FindAs<qim::CheckBox>("chck_360");
  // The handler is called directly, without a real click, so the test sets the box's state itself
  // beforehand.
  box->SetCheck(true);
  dialog->Chck360View(box, qim::kEventClick, nullptr);
  C360FullScreenViewPanel* pano = Pano(*dialog);
  ASSERT_NE(pano, nullptr);
  EXPECT_TRUE(pano->IsActive());
  EXPECT_TRUE(pano->HasSource());
  EXPECT_EQ(box->GetTip(), ResString(191));
  EXPECT_FALSE(Flat(*dialog)->IsActive());
  box->SetCheck(false);
  dialog->Chck360View(box, qim::kEventClick, nullptr);
  EXPECT_TRUE(Flat(*dialog)->IsActive());
  // Leaving the 360 view drops its source, while the flat view must still hold the very same
  // picture object, not a copy.
  EXPECT_FALSE(pano->HasSource());
  EXPECT_EQ(Flat(*dialog)->GetImgc()->GetPicture(), picture_.get());
  EXPECT_EQ(box->GetTip(), ResString(190));
}

}  // namespace
