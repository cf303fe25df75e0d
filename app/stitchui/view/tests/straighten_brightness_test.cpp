// The result view's straighten and brightness modes over the started program: preview sizes,
// the angle text and the direction of the turn, the step buttons at the ends of the range, the
// pop-ups' places, the marquee put away and brought back, Escape and Return, unchanged
// pictures on empty changes, and a failed turn that keeps the panorama.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/shell/framework/message_box.h"
#include "app/shell/workflow/step_panels.h"
#include "qim/global_values.h"
#include "qim/window/popup.h"
#include "view_fixture.h"

namespace {

using view_test::ViewFixture;

constexpr double kPi = 3.141592653589793;

// The turns are judged by the pixels: each picture holds one level black line, and its slope after
// a turn gives both the angle and the direction.
class StraightenTest : public ViewFixture {
 protected:
  // The view with a white picture crossed by a black horizontal line through its middle.
  CViewPanoramaPanel* WithLine(int32_t width, int32_t height, int32_t canBack = 0) {
    qim::Ref<qim::Picture> picture(qim::Picture::Create(width, height));
    qim::Layer* layer = qim::Layer::Create({0, 0, width, height});
    layer->Fill(0xFFFFFF);
    // An eighth of the width stays white at each end, so the line's ends keep inside the picture
    // when it turns. At 600 x 300 the line runs from x = 75 to 525 over rows 149 and 150.
    const int32_t lineWidth = width - 2 * (width / 8);
    // Two rows of three zero bytes per pixel, which is black. The buffer below only points into
    // this vector, so it has to live until WritePixels has returned.
    std::vector<uint8_t> rows(size_t(lineWidth) * 3 * 2, 0);
    qim::QimPixelBuffer line;
    line.kind = qim::kPixelBufferBlockSet;
    line.firstRow = rows.data();
    line.rect = {width / 8, height / 2 - 1, width / 8 + lineWidth, height / 2 + 1};
    line.rowStep = lineWidth * 3;
    EXPECT_TRUE(layer->WritePixels(line));
    picture->InsertLayer(-1, layer);
    ResultArrival arrival;
    arrival.picture = picture.get();
    arrival.canBack = canBack;
    // An upright picture is entered through OP_VIEW_V and a square one through OP_VIEW. The cast
    // gives null if another panel came up, which the tests assert before going on.
    return dynamic_cast<CViewPanoramaPanel*>(EnterResultView(width < height ? OP_VIEW_V : OP_VIEW, arrival));
  }
  static qim::Element* Named(CViewPanoramaPanel* view, const char* name) { return view->GetPanel()->Find(name, true); }
  // Checks a mode's box as the user does; its pop-up opens under it.
  static void Click(qim::Element* element) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(element, nullptr);
    qim::PostClick(*element);
    // Pending events are run before returning, so a caller can read the pop-up or the ended mode
    // straight after the click.
    qim::Application::Get().ProcessPendingEvents();
  }
  // Each UTF-16 unit is cut down to one char, which is right only for plain ASCII such as the
  // digits, minus sign and point of the angle.
  static std::string Text(qim::Element* element) {
    const std::u16string text = element->GetText();
    return std::string(text.begin(), text.end());
  }
  // Calls the scroll handler directly with the index in tenths of a degree and leaves the slider
  // alone, so a slider that shows the new value was moved by the view.
  static void SetAngle(CViewPanoramaPanel* view, int32_t index) {
    view->HScrlStraightenProc(nullptr, qim::kEventScrollSet, &index);
  }
  // The slope (down per pixel right) of the least-squares line through the black pixels (the
  // reference lines are lighter).
  static double DarkSlope(const qim::Picture* picture) {
    // Gathers the sums of an ordinary least-squares fit over the dark pixels. As y grows
    // downwards, a positive slope means that the right end is lower, which is a clockwise turn.
    const int32_t w = picture->Width(), h = picture->Height();
    std::vector<uint8_t> bgr(size_t(w) * h * 3);
    qim::QimPixelBuffer buffer;
    buffer.kind = qim::kPixelBufferDib;
    buffer.firstRow = bgr.data();
    buffer.rect = {0, 0, w, h};
    buffer.rowStep = w * 3;
    EXPECT_TRUE(picture->ReadPixels(buffer));
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    // Byte 1 is the middle of the three colour bytes. A value under 50 takes the black line and
    // leaves out the white ground and the paler pixels blended at the line's edges.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (bgr[(size_t(y) * w + x) * 3 + 1] < 50) n += 1, sx += x, sy += y, sxx += double(x) * x, sxy += double(x) * y;
    // Too few dark pixels would make the slope meaningless, and none at all would make the
    // division below 0 / 0.
    EXPECT_GT(n, 100);
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
  }
};

// A longer side above 1024 is scaled to 1024 and the other side is cut to whole pixels: 6000 x
// 1500 gives 1024 x 256, and 900 x 2000 gives 900 x 1024 / 2000 = 460.8, so 460. Exactly 1024 is
// not reduced.
TEST_F(StraightenTest, PreviewIsReducedToALongerSideOf1024) {
  struct Case {
    int32_t width, height, previewWidth, previewHeight;
    bool sameAsSource;
  };
  for (const Case& c : {Case{6000, 1500, 1024, 256, false}, Case{1000, 800, 1000, 800, true},
                        Case{1024, 300, 1024, 300, true}, Case{900, 2000, 460, 1024, false}}) {
    SCOPED_TRACE(c.width);
    CViewPanoramaPanel* view = Enter(c.width, c.height);
    ASSERT_NE(view, nullptr);
    qim::Picture* picture = view->GetCurrentPict();
    Click(Named(view, "chck"));
    ASSERT_TRUE(view->IsStraightening());
    EXPECT_EQ(view->GetCurrentPict(), nullptr);  // the view holds none while straightening
    EXPECT_EQ(view->GetStraightenSource(), picture);
    ASSERT_NE(view->GetStraightenPreview(), nullptr);
    EXPECT_EQ(view->GetStraightenPreview()->Width(), c.previewWidth);
    EXPECT_EQ(view->GetStraightenPreview()->Height(), c.previewHeight);
    // When nothing is reduced the preview is the source object itself and not a copy, so changing
    // or freeing it on its own would hit the panorama.
    EXPECT_EQ(view->GetStraightenPreview() == picture, c.sameAsSource);
    // The shown preview fits the view at 1:1 and carries the reference lines on top.
    qim::Picture* shown = view->GetImgc()->GetPicture();
    ASSERT_NE(shown, nullptr);
    const qim::Rect area = view->GetImgc()->GetPreviewRect();
    // Only the side that limits the fit has to fill the area; the other may be shorter.
    EXPECT_TRUE(shown->Width() == area.right - area.left || shown->Height() == area.bottom - area.top);
    EXPECT_EQ(view->GetImgc()->GetZoomDiv(), (qim::ZoomDiv{1, 1}));
    ASSERT_EQ(shown->LayerCount(), 2);
    // Layers count from 1 at the bottom, so 2 is the reference lines above the preview.
    qim::Layer* lines = shown->GetLayer(2);
    EXPECT_EQ(lines->GetOpacity(), 228);
    ASSERT_NE(lines->GetMask(), nullptr);
    const qim::Layer* mask = lines->GetMask();
    EXPECT_EQ(mask->Pixels()[0], 255);                       // a line at the tile's corner
    EXPECT_EQ(mask->Pixels()[10 * mask->Stride() + 10], 0);  // white inside the tile: clear
    Click(Named(view, "chck"));                              // cleared: nothing applied
    EXPECT_FALSE(view->IsStraightening());
    // The very same picture object has to come back to the view, as clearing the box is not an
    // apply.
    EXPECT_EQ(view->GetCurrentPict(), picture);
    EXPECT_EQ(view->GetStraightenPreview(), nullptr);
  }
}

TEST_F(StraightenTest, IndexShowsTenthsOfADegreeAndTurnsClockwise) {
  CViewPanoramaPanel* view = WithLine(600, 300);
  ASSERT_NE(view, nullptr);
  Click(Named(view, "chck"));
  qim::Panel* popup = view->GetStraightenPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->GetName(), "straighten");
  auto* slider = popup->FindAs<qim::Slider>("Srcl_straight");
  ASSERT_NE(slider, nullptr);
  slider->SetScrollPos(-500);
  // The range is -100 to 100 in tenths, thus 10 degrees either way, and values outside it are
  // clamped.
  EXPECT_EQ(slider->GetScrollPos(), -100);
  slider->SetScrollPos(500);
  EXPECT_EQ(slider->GetScrollPos(), 100);
  EXPECT_EQ(Text(popup->Find("view_angle", true)), "0.0");

  SetAngle(view, 25);
  EXPECT_EQ(view->GetStraightenIndex(), 25);
  EXPECT_EQ(Text(popup->Find("view_angle", true)), "2.5");
  // The slider follows the index although the test called only the handler.
  EXPECT_EQ(slider->GetScrollPos(), 25);
  // The preview already leans.
  EXPECT_NEAR(DarkSlope(view->GetImgc()->GetPicture()), std::tan(2.5 * kPi / 180), 0.01);
  // An index between -10 and 0 is the awkward one for the text: -7 / 10 is 0 in whole numbers, so
  // the minus sign would be lost if it came from the whole part alone.
  SetAngle(view, -7);
  EXPECT_EQ(Text(popup->Find("view_angle", true)), "-0.7");
  // Apply takes the index as it stands at the click, so the angle is set back to the one checked
  // afterwards.
  SetAngle(view, 25);

  Click(popup->Find("butn_text", true));  // Apply
  EXPECT_FALSE(view->IsStraightening());
  EXPECT_EQ(view->GetStraightenPopup(), nullptr);
  qim::Picture* turned = view->GetCurrentPict();
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(turned->Width(), 600);
  EXPECT_EQ(turned->Height(), 300);
  // One layer shows that the reference lines of the preview did not get into the result.
  EXPECT_EQ(turned->LayerCount(), 1);
  // -2.5 degrees in the transform's convention: the right end of the line goes down.
  EXPECT_NEAR(DarkSlope(turned), std::tan(2.5 * kPi / 180), 0.003);
  // The view and the main frame each keep a need-save state, and an applied turn has to set both.
  EXPECT_EQ(view->GetNeedSave(), 1);
  EXPECT_EQ(g_pMainFrame->ISNeedSave(), 1);
  EXPECT_TRUE(Named(view, "butn_restore")->IsEnabled());
  EXPECT_FALSE(static_cast<qim::CheckBox*>(Named(view, "chck"))->GetCheck());
}

TEST_F(StraightenTest, ApplyAtZeroKeepsThePictureAndItsState) {
  CViewPanoramaPanel* view = WithLine(600, 300);
  ASSERT_NE(view, nullptr);
  qim::Picture* picture = view->GetCurrentPict();
  Click(Named(view, "chck"));
  SetAngle(view, 12);
  // The preview has been turned and turned back. Apply has to go by the final index and not by
  // whether the slider was touched.
  SetAngle(view, 0);
  Click(view->GetStraightenPopup()->Find("butn_text", true));
  // The same pointer means that the picture was not resampled, which would have softened it for
  // nothing.
  EXPECT_EQ(view->GetCurrentPict(), picture);
  EXPECT_EQ(view->GetNeedSave(), 0);
  EXPECT_EQ(g_pMainFrame->ISNeedSave(), 0);
}

TEST_F(StraightenTest, StepButtonsStopAtTheEndsOfTheRange) {
  CViewPanoramaPanel* view = WithLine(600, 300);
  ASSERT_NE(view, nullptr);
  Click(Named(view, "chck"));
  qim::Panel* popup = view->GetStraightenPopup();
  qim::Element* left = popup->Find("butn_left", true);
  qim::Element* right = popup->Find("butn_right", true);

  // A click steps once, with the tick after the button let go.
  Click(right);
  // The handler only notes the press and the step itself is made by a tick. The five further ticks
  // must add nothing once the button is up.
  driver_->Tick(1);
  EXPECT_EQ(view->GetStraightenIndex(), 1);
  driver_->Tick(5);
  EXPECT_EQ(view->GetStraightenIndex(), 1);

  SetAngle(view, 100);
  EXPECT_FALSE(right->IsEnabled());
  // The button is disabled at 100, so the handler is called directly to show that the step is
  // refused as well and does not rest on the button's state.
  view->BtnStraightenAddProc(right, qim::kEventClick, nullptr);
  driver_->Tick(2);
  EXPECT_EQ(view->GetStraightenIndex(), 100);
  EXPECT_EQ(Text(popup->Find("view_angle", true)), "10.0");

  // Held: from -90 one held tick reaches -100 and no further.
  SetAngle(view, -90);
  // The capture stands for a mouse button held down on the element: while it lasts the ticks
  // repeat, and once it is cleared they see a release.
  qim::SetCapture(left);
  view->BtnStraightenReduceProc(left, qim::kEventButtonPressed, nullptr);
  // The repeat waits: 39 ticks change nothing and the 40th makes the first move. A full step of 20
  // from -90 would give -110, so it is cut to -100.
  driver_->Tick(39);
  EXPECT_EQ(view->GetStraightenIndex(), -90);
  driver_->Tick(1);
  EXPECT_EQ(view->GetStraightenIndex(), -100);
  EXPECT_FALSE(left->IsEnabled());
  driver_->Tick(3);
  EXPECT_EQ(view->GetStraightenIndex(), -100);
  // Letting go normally adds one single step, here to -101.
  qim::SetCapture(nullptr);
  driver_->Tick(2);
  EXPECT_EQ(view->GetStraightenIndex(), -100);  // the single step would leave the range

  // Held from 50: 20 a tick, then one for the release.
  SetAngle(view, 50);
  qim::SetCapture(right);
  view->BtnStraightenAddProc(right, qim::kEventButtonPressed, nullptr);
  // Tick 40 goes from 50 to 70 and tick 41 to 90; the tick after the release adds 1 and gives 91.
  driver_->Tick(40);
  driver_->Tick(1);
  EXPECT_EQ(view->GetStraightenIndex(), 90);
  qim::SetCapture(nullptr);
  driver_->Tick(1);
  EXPECT_EQ(view->GetStraightenIndex(), 91);
}

TEST_F(StraightenTest, PopupsOpenUnderTheirBoxRightAlignedForUprightResults) {
  struct Case {
    int32_t width, height;
    const char* box;
    bool rightAligned;
  };
  // Both modes are tried with a wide and an upright result, as each opens its own pop-up but
  // follows the same placing rule.
  for (const Case& c : {Case{800, 300, "chck", false}, Case{300, 800, "chck", true}, Case{800, 300, "chck1", false},
                        Case{300, 800, "chck1", true}}) {
    SCOPED_TRACE(std::string(c.box) + (c.rightAligned ? " upright" : " wide"));
    // The panorama type is set to match the picture's shape before the view is entered, so the two
    // do not contradict each other.
    g_pMainFrame->SetPanoramaType(c.width < c.height ? PANO_VERTICAL : PANO_HORIZONTAL);
    CViewPanoramaPanel* view = Enter(c.width, c.height);
    ASSERT_NE(view, nullptr);
    qim::Element* box = Named(view, c.box);
    Click(box);
    qim::Panel* popup = std::string(c.box) == "chck" ? view->GetStraightenPopup() : view->GetBrightenPopup();
    ASSERT_NE(popup, nullptr);
    const qim::Point at = popup->GetLocalPos();
    // The pop-up's top edge touches the bottom edge of its box in both layouts.
    EXPECT_EQ(at.y, box->GetPos().y + box->GetSize().height);
    if (c.rightAligned) {
      // The right edges meet here, so the left edge depends on the pop-up's width.
      EXPECT_EQ(at.x + 158, box->GetPos().x + box->GetSize().width);  // straighten.aui's width
    } else {
      EXPECT_EQ(at.x, box->GetPos().x);
    }
    // The other mode's box waits meanwhile.
    EXPECT_FALSE(Named(view, std::string(c.box) == "chck" ? "chck1" : "chck")->IsEnabled());
    // A second click on the box ends the mode, after which both boxes must be free again.
    Click(box);
    EXPECT_FALSE(view->IsStraightening() || view->IsBrightening());
    EXPECT_TRUE(Named(view, "chck")->IsEnabled());
    EXPECT_TRUE(Named(view, "chck1")->IsEnabled());
  }
}

TEST_F(StraightenTest, MarqueeIsPutAwayInAModeAndComesBackEitherWay) {
  struct Case {
    const char* box;
    const char* ending;
  };
  // Each mode is closed with each of the pop-up's two buttons, since the marquee has to return
  // whether or not the change is kept.
  for (const Case& c : {Case{"chck", "butn_text"}, Case{"chck", "butn_text1"}, Case{"chck1", "butn_text"},
                        Case{"chck1", "butn_text1"}}) {
    SCOPED_TRACE(std::string(c.box) + " " + c.ending);
    CViewPanoramaPanel* view = WithLine(600, 300);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->IsCropMode(), 1);
    Click(Named(view, c.box));
    EXPECT_EQ(view->IsCropMode(), 0);
    EXPECT_FALSE(Named(view, "chck_CropMarquee")->IsEnabled());
    // Commands that would use or rescale the picture stay disabled while a mode is open, as the
    // panorama is not settled until then.
    for (const char* name : {"butn_save", "butn_fullscreen", "butn_print", "butn_startover", "butn_zoomin"})
      EXPECT_FALSE(Named(view, name)->IsEnabled()) << name;
    // Only straightening is given a change here; the brightness rounds end with nothing moved.
    if (std::string(c.box) == "chck") SetAngle(view, 30);
    qim::Panel* popup = std::string(c.box) == "chck" ? view->GetStraightenPopup() : view->GetBrightenPopup();
    ASSERT_NE(popup, nullptr);
    Click(popup->Find(c.ending, true));
    EXPECT_EQ(view->IsCropMode(), 1);
    EXPECT_TRUE(static_cast<qim::CheckBox*>(Named(view, "chck_CropMarquee"))->GetCheck());
    EXPECT_TRUE(Named(view, "butn_save")->IsEnabled());
  }
  // Without the marquee before, none after.
  CViewPanoramaPanel* view = WithLine(600, 300);
  // The marquee is ended before the mode begins. Leaving the mode has to restore what was there
  // and not simply switch the marquee on.
  view->EndCrop();
  Click(Named(view, "chck"));
  Click(view->GetStraightenPopup()->Find("butn_text1", true));
  EXPECT_EQ(view->IsCropMode(), 0);
}

TEST_F(StraightenTest, EscapeDiscardsAndReturnApplies) {
  // Each key gets a view of its own, because Return leaves a changed picture behind.
  for (uint32_t key : {0x1bu, 0x0du}) {
    SCOPED_TRACE(key);
    CViewPanoramaPanel* view = WithLine(600, 300);
    ASSERT_NE(view, nullptr);
    qim::Picture* picture = view->GetCurrentPict();
    Click(Named(view, "chck"));
    SetAngle(view, 40);
    int32_t handled = 0;
    view->ProcessMessage(qim::kMsgKeyDown, key, 0, handled);
    EXPECT_FALSE(view->IsStraightening());
    // Both keys end the mode, but only Return is reported as handled.
    EXPECT_EQ(handled, key == 0x0d ? 1 : 0);
    if (key == 0x1b) {
      EXPECT_EQ(view->GetCurrentPict(), picture);
      EXPECT_EQ(view->GetNeedSave(), 0);
    } else {
      // A turn makes a new picture object, unlike a brightness change, which is written into the
      // picture in place. That is why the brightness part below compares copied pixels and not
      // pointers.
      EXPECT_NE(view->GetCurrentPict(), picture);
      EXPECT_NEAR(DarkSlope(view->GetCurrentPict()), std::tan(4 * kPi / 180), 0.003);
    }
    // The same for brightness: Return applies the adjustment, Escape drops the preview.
    const std::vector<uint8_t> before(view->GetCurrentPict()->GetLayer(1)->Pixels(),
                                      view->GetCurrentPict()->GetLayer(1)->Pixels() + 600 * 3);
    Click(Named(view, "chck1"));
    int32_t contrast = -40;
    // A track event changes only the preview held by the image control; the picture's own pixels
    // wait for the apply.
    view->SrclContrastProc(nullptr, qim::kEventScrollTrack, &contrast);
    EXPECT_TRUE(view->GetImgc()->HasPreview());
    view->ProcessMessage(qim::kMsgKeyDown, key, 0, handled);
    EXPECT_FALSE(view->IsBrightening());
    EXPECT_FALSE(view->GetImgc()->HasPreview());
    const std::vector<uint8_t> after(view->GetCurrentPict()->GetLayer(1)->Pixels(),
                                     view->GetCurrentPict()->GetLayer(1)->Pixels() + 600 * 3);
    // The first row must be the same after Escape and must differ after Return.
    EXPECT_EQ(after == before, key == 0x1b);
  }
}

TEST_F(StraightenTest, ClosingThePopupEndsTheModeWithoutApplying) {
  for (const char* box : {"chck", "chck1"}) {
    SCOPED_TRACE(box);
    CViewPanoramaPanel* view = WithLine(600, 300);
    ASSERT_NE(view, nullptr);
    qim::Picture* picture = view->GetCurrentPict();
    Click(Named(view, box));
    if (std::string(box) == "chck") SetAngle(view, 30);
    int32_t brightness = 40;
    // The set event is what the slider sends for a final position, yet it must not count as an
    // apply: the pop-up is closed below with this value pending.
    if (std::string(box) == "chck1") view->SrclBrightenProc(nullptr, qim::kEventScrollSet, &brightness);
    qim::Window* window = qim::Application::Get().GetMainWindow();
    ASSERT_NE(window->TopPopup(), nullptr);
    window->TopPopup()->Close();  // as a press outside it or Escape in it does
    EXPECT_FALSE(view->IsStraightening() || view->IsBrightening());
    // The view has to clear the box itself, as the mode was ended from the pop-up and not by a
    // click on the box.
    EXPECT_FALSE(static_cast<qim::CheckBox*>(Named(view, box))->GetCheck());
    EXPECT_EQ(view->GetCurrentPict(), picture);
    EXPECT_EQ(picture->GetLayer(1)->Pixels()[0], 255);
    EXPECT_FALSE(view->GetImgc()->HasPreview());
    EXPECT_EQ(view->GetNeedSave(), 0);
    EXPECT_EQ(view->IsCropMode(), 1);
  }
}

TEST_F(StraightenTest, BrightnessAppliedAtZeroChangesNothing) {
  CViewPanoramaPanel* view = WithLine(600, 300);
  ASSERT_NE(view, nullptr);
  qim::Picture* picture = view->GetCurrentPict();
  // The pixels are copied because an apply works on this same picture; a pointer kept into it
  // would compare the picture with itself.
  const std::vector<uint8_t> before(picture->GetLayer(1)->Pixels(), picture->GetLayer(1)->Pixels() + 600 * 300 * 3);
  Click(Named(view, "chck1"));
  qim::Panel* popup = view->GetBrightenPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->GetName(), "brightness");
  for (const char* name : {"Srcl_Thumb1", "Srcl_Thumb11"}) {
    auto* slider = popup->FindAs<qim::Slider>(name);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetScrollPos(), 0);
    slider->SetScrollPos(-500);
    // These sliders clamp at -64, unlike the angle's -100.
    EXPECT_EQ(slider->GetScrollPos(), -64) << name;
    slider->SetScrollPos(0);
  }
  // Moved and back: the preview changes, the picture does not.
  int32_t value = 30;
  view->SrclBrightenProc(nullptr, qim::kEventScrollTrack, &value);
  EXPECT_EQ(view->GetImgc()->GetPreview().brightness, 30);
  value = 0;
  // Back at zero the mode still holds a touched slider, so the apply has to look at the values and
  // skip the work, and both need-save states stay 0.
  view->SrclBrightenProc(nullptr, qim::kEventScrollSet, &value);
  Click(popup->Find("butn_text", true));
  EXPECT_FALSE(view->IsBrightening());
  EXPECT_EQ(view->GetCurrentPict(), picture);
  EXPECT_EQ(std::vector<uint8_t>(picture->GetLayer(1)->Pixels(), picture->GetLayer(1)->Pixels() + before.size()),
            before);
  EXPECT_EQ(view->GetNeedSave(), 0);
  EXPECT_EQ(g_pMainFrame->ISNeedSave(), 0);

  // A real change is applied to the picture and needs saving.
  Click(Named(view, "chck1"));
  // Darkening is used because a white pixel at 255 cannot get any brighter, so a raised value
  // would leave no trace in it.
  value = -50;
  view->SrclBrightenProc(nullptr, qim::kEventScrollSet, &value);
  Click(view->GetBrightenPopup()->Find("butn_text", true));
  // Read through the pointer taken at the start, which shows that the adjustment is written into
  // the existing picture.
  EXPECT_LT(picture->GetLayer(1)->Pixels()[0], 255);
  EXPECT_EQ(view->GetNeedSave(), 1);
  EXPECT_EQ(g_pMainFrame->ISNeedSave(), 1);
}

TEST_F(StraightenTest, FailedTurnKeepsThePanorama) {
  // At 2400 wide the preview is a reduced copy of its own. In a picture of 1024 or less it would
  // be the source itself, and taking the layer out would empty the preview too.
  CViewPanoramaPanel* view = WithLine(2400, 600);
  ASSERT_NE(view, nullptr);
  qim::Picture* picture = view->GetCurrentPict();
  Click(Named(view, "chck"));
  SetAngle(view, 20);
  // The full picture can no longer be turned (its layer is gone); the preview still can.
  qim::Layer* layer = view->GetStraightenSource()->RemoveLayer(1, nullptr);
  ASSERT_NE(layer, nullptr);
  std::u16string text;
  // The answer is set up before the click, because the message box comes up while the apply is
  // still running.
  AnswerBox("butn_ok", &text);
  Click(view->GetStraightenPopup()->Find("butn_text", true));
  EXPECT_EQ(text, ResString(4));
  EXPECT_FALSE(view->IsStraightening());
  EXPECT_EQ(view->GetCurrentPict(), picture);
  // The control has to show the panorama again, and not the leaning preview that was on display
  // when the turn failed.
  EXPECT_EQ(view->GetImgc()->GetPicture(), picture);
  EXPECT_EQ(view->GetNeedSave(), 0);
  // The layer taken out earlier is put back, so the picture owns it again and the view is left
  // with a whole panorama.
  picture->InsertLayer(-1, layer);
}

TEST_F(StraightenTest, PendingTurnIsAppliedBeforeThePictureIsUsed) {
  // Closing the program, Restore and opening another panorama keep a pending turn first.
  CViewPanoramaPanel* view = WithLine(600, 300);
  ASSERT_NE(view, nullptr);
  Click(Named(view, "chck"));
  SetAngle(view, 15);
  int32_t handled = 0;
  view->DoCommand(CMD_ASKCLOSE, 0, 0, handled);
  // The pending turn is applied but the command stays unhandled, so the question about closing
  // goes on to whoever answers it, now with the need-save state set.
  EXPECT_EQ(handled, 0);
  EXPECT_FALSE(view->IsStraightening());
  EXPECT_EQ(g_pMainFrame->ISNeedSave(), 1);
  EXPECT_NEAR(DarkSlope(view->GetCurrentPict()), std::tan(1.5 * kPi / 180), 0.003);

  Click(Named(view, "chck"));
  SetAngle(view, -15);
  uint32_t masks[2] = {0, 0};
  // The two masks travel as addresses packed into the message's integer arguments. Bit n of the
  // second mask stands for command n, and it has to be 0 for each command listed while a turn is
  // pending.
  view->DoCommand(CMD_QUERYSTATE, intptr_t(&masks[0]), intptr_t(&masks[1]), handled);
  for (int32_t command : {CMD_STARTOVER, CMD_OPENPANORAMA, CMD_SAVEAS, CMD_FULLSCREEN, CMD_ZOOMIN, CMD_ZOOMOUT})
    EXPECT_EQ((masks[1] >> command) & 1u, 0u) << command;
  view->ButnRestoreProc(Named(view, "butn_restore"), qim::kEventClick, nullptr);
  EXPECT_FALSE(view->IsStraightening());
  // Restore then goes back to the picture as it arrived.
  EXPECT_NEAR(DarkSlope(view->GetCurrentPict()), 0.0, 0.001);
}

}  // namespace
