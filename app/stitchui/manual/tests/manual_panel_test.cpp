// The manual seam and fine-tune steps over the real engine on the slope photos: a control point
// pulls its seam through itself and the overlap is blended anew, a press and release on it
// changes nothing, a Control-click removes it, and fine-tuning with the engine's own point pairs
// re-stitches and comes back to the seams. Also the hand-off from and back to the result view.
#include "app/stitchui/manual/manual_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/framework/progress_dialog.h"
#include "app/shell/framework/startup.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/result_view_step.h"
#include "app/stitchui/finetune/fine_tune_panel.h"
#include "app/shell/stitch/stitch.h"
#include "app/stitchui/view/result_view_entry.h"
#include "app/stitchui/view/view_panorama_panel.h"
#include "platform/mac/bundle.h"
#include "qim/global_values.h"
#include "qim/radio.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"
#include "qim/window/headless_driver.h"
#include "qim/window/window_events.h"
#include "view_fixture.h"

namespace {

// The program with the manual seam and fine-tune steps beside the result view.
class ManualPanelTest : public view_test::ViewFixture {
 protected:
  void SetUp() override {
    RegisterManualStep();
    RegisterFineTuneStep();
    ViewFixture::SetUp();
  }
  void TearDown() override {
    ViewFixture::TearDown();
    for (int32_t slot : {OP_MANUAL, OP_MANUAL_V, OP_FINETUNE, OP_FINETUNE_V}) RegisterStepPanel(slot, nullptr);
  }

  // The slope row stitched in its true order and shown in the result view.
  void StitchSlope() {
    std::vector<std::string> paths;
    std::vector<POINT> sizes;
    std::vector<_tagImageInfo*> photos;
    for (const char* name : {"image02", "image01", "image03", "image05", "image04"}) {
      paths.push_back(std::string(QUILLORA_TESTDATA_DIR) + "/panorama/slope/" + name + ".jpg");
      const SIZE size = GetImgFileDimension(paths.back().c_str());
      sizes.push_back({size.cx, size.cy});
      photos.push_back(new _tagImageInfo{paths.back()});
    }
    g_pMainFrame->VecImage_set(photos);
    MainFrame::VecImage_free(photos);
    g_pMainFrame->SetPanoramaType(PANO_HORIZONTAL);
    CStitch* stitch = g_pMainFrame->GetStitch();
    ASSERT_EQ(stitch->InitStitch(0, STITCH_HORIZONTAL, OUTPUT_FULL), 1);
    long rows = 1, columns = 5;
    ASSERT_EQ(stitch->LoadImages(paths, sizes.data(), 0, &rows, &columns, 0), 1);
    DIBHandle stitched = stitch->DoStitch(columns, rows);
    ASSERT_NE(stitched, nullptr);
    view_ = dynamic_cast<CViewPanoramaPanel*>(EnterResultView(OP_VIEW, StitchedArrival(stitch, stitched)));
    ASSERT_NE(view_, nullptr);
  }
  qim::Window& Window() { return *qim::Application::Get().GetMainWindow(); }
  void ClickOn(qim::Element* element, int32_t modifiers = 0) {
    ASSERT_NE(element, nullptr);
    const qim::Rect r = element->GetWindowRect();
    driver_->Click(Window(), {(r.left + r.right) / 2, (r.top + r.bottom) / 2}, modifiers);
    qim::Application::Get().ProcessPendingEvents();
  }
  qim::Element* In(COptionPanel* panel, const char* name) { return panel->GetPanel()->Find(name, true); }
  qim::Point WindowPointOf(_QIMPOINT picture) {
    qim::Point p{picture.x, picture.y};
    manual_->GetImgc()->PictToView(p);
    const qim::Point at = manual_->GetImgc()->GetPos();
    return {p.x + at.x, p.y + at.y};
  }
  std::u16string Status() { return g_pMainFrame->GetStatusPanel()->GetText(); }
  static int32_t CursorId() {
    const qim::CursorInfo* cursor = qim::Application::Get().GetCursor();
    return cursor ? cursor->id : -1;
  }
  // The picture's pixels inside a rectangle.
  std::vector<uint8_t> Pixels(const SRect32& r) {
    qim::Layer* base = manual_->GetPict()->GetLayer(1);
    std::vector<uint8_t> bytes(size_t(r.right - r.left) * size_t(r.bottom - r.top) * 3);
    qim::QimPixelBuffer buffer;
    buffer.kind = qim::kPixelBufferDib;
    buffer.firstRow = bytes.data();
    buffer.rect = {r.left, r.top, r.right, r.bottom};
    buffer.rowStep = (r.right - r.left) * 3;
    EXPECT_TRUE(base->GetPixels(buffer));
    return bytes;
  }

  CViewPanoramaPanel* view_ = nullptr;
  CManualPanel* manual_ = nullptr;
};

TEST_F(ManualPanelTest, SeamEditingAndFineTuningOverTheEngine) {
  StitchSlope();
  ClickOn(In(view_, "butn_finetune"));
  ASSERT_EQ(g_pMainFrame->GetCurrentStep(), OP_MANUAL);
  manual_ = g_pMainFrame->StepAs<CManualPanel>(OP_MANUAL);
  ASSERT_NE(manual_, nullptr);
  // One overlap and one seam per pair of neighbours the engine joined.
  CStitch* stitch = g_pMainFrame->GetStitch();
  const size_t overlaps = size_t(stitch->GetOverlapCount());
  ASSERT_GE(overlaps, 1u);
  ASSERT_EQ(manual_->GetOverlapRects().size(), overlaps);
  ASSERT_EQ(manual_->GetOverlay()->GetSeams().size(), size_t(stitch->GetSeamCount()));
  EXPECT_EQ(manual_->GetPairFlags(), std::vector<int32_t>(overlaps, 0));
  // The menu while editing seams: only zooming, in from the fitted picture, not out.
  for (const auto& [command, enabled] : {std::pair{CMD_ZOOMIN, 1},
                                         {CMD_ZOOMOUT, 0},
                                         {CMD_SAVEAS, 0},
                                         {CMD_STARTOVER, 0},
                                         {CMD_PRINT, 0},
                                         {CMD_FULLSCREEN, 0}}) {
    int32_t enable = -1;
    EXPECT_EQ(g_pMainFrame->UpdateCommand(command, enable), 1) << command;
    EXPECT_EQ(enable, enabled) << command;
  }

  ClickOn(In(manual_, "rado_rado_text1"));
  ASSERT_EQ(manual_->GetMode(), 1);

  // A point 20 pixels beside the seam, half way down the widest overlap.
  const std::vector<SRect32>& rects = manual_->GetOverlapRects();
  const int32_t k =
      int32_t(std::max_element(rects.begin(), rects.end(),
                               [](const SRect32& a, const SRect32& b) { return a.right - a.left < b.right - b.left; }) -
              rects.begin());
  const SRect32 rect = rects[size_t(k)];
  const std::vector<POINT> before = manual_->GetOverlay()->GetSeams()[size_t(k)].points;
  const int32_t midY = (rect.top + rect.bottom) / 2;
  const auto onRow = std::find_if(before.begin(), before.end(), [&](const POINT& p) { return p.y == midY; });
  ASSERT_NE(onRow, before.end());
  const int32_t x = onRow->x + 20 < rect.right - 10 ? onRow->x + 20 : onRow->x - 20;
  const std::vector<uint8_t> pixelsBefore = Pixels(rect);
  const qim::Point at = WindowPointOf({x, midY});
  // Hovering where a point may go, and at the overlap's very edge where none may.
  driver_->MouseMove(Window(), at);
  EXPECT_EQ(CursorId(), 1467);
  driver_->MouseMove(Window(), WindowPointOf({rect.left + 1, midY}));
  EXPECT_EQ(CursorId(), 1468);
  driver_->Click(Window(), at);
  qim::Application::Get().ProcessPendingEvents();

  const _tagBLENDPOLYLINE& seam = manual_->GetOverlay()->GetSeams()[size_t(k)];
  ASSERT_EQ(seam.ctrlPoints.size(), 1u) << "status: " << std::string(Status().begin(), Status().end());
  const POINT placed = seam.ctrlPoints[0];
  const auto near = std::find_if(seam.points.begin(), seam.points.end(), [&](const POINT& p) {
    return std::abs(p.x - placed.x) <= 1 && std::abs(p.y - placed.y) <= 1;
  });
  EXPECT_NE(near, seam.points.end()) << "the new seam misses (" << placed.x << ", " << placed.y << ")";
  int32_t closest = INT32_MAX;
  for (const POINT& p : seam.points)
    closest = std::min(closest, std::max(std::abs(p.x - placed.x), std::abs(p.y - placed.y)));
  std::printf("control point (%d, %d) %d pixels beside the old seam; the new seam passes %d pixel(s) from it\n",
              placed.x, placed.y, std::abs(placed.x - onRow->x), closest);
  EXPECT_NE(Pixels(rect), pixelsBefore);
  EXPECT_EQ(manual_->GetOverlay()->GetCurrent(), k);

  driver_->MouseMove(Window(), at);
  EXPECT_EQ(CursorId(), 147);
  // Pressing and releasing on the point moves nothing and asks the engine nothing.
  const std::vector<POINT> routed = seam.points;
  driver_->Click(Window(), at);
  qim::Application::Get().ProcessPendingEvents();
  EXPECT_EQ(seam.points, routed);
  EXPECT_EQ(seam.ctrlPoints.size(), 1u);
  EXPECT_NE(Status(), ResString(228));
  EXPECT_EQ(qim::GetCapture(), nullptr);

  // Dragging the point: the seam follows it on release; a release beside the overlap's edge
  // is refused and the point stays.
  const qim::Point to = WindowPointOf({x, midY + 120});
  driver_->MouseDown(Window(), at);
  driver_->MouseMove(Window(), to);
  driver_->MouseUp(Window(), to);
  qim::Application::Get().ProcessPendingEvents();
  ASSERT_EQ(seam.ctrlPoints.size(), 1u);
  const POINT moved = seam.ctrlPoints[0];
  EXPECT_NEAR(moved.y, midY + 120, 4);
  EXPECT_TRUE(std::any_of(seam.points.begin(), seam.points.end(), [&](const POINT& p) {
    return std::abs(p.x - moved.x) <= 1 && std::abs(p.y - moved.y) <= 1;
  }));
  const qim::Point movedAt = WindowPointOf({moved.x, moved.y});
  const qim::Point edge = WindowPointOf({rect.left + 1, moved.y});
  driver_->MouseDown(Window(), movedAt);
  driver_->MouseUp(Window(), edge);
  qim::Application::Get().ProcessPendingEvents();
  EXPECT_EQ(seam.ctrlPoints[0], moved);
  EXPECT_EQ(Status(), ResString(228));
  // Let go of outside the overlap, the point stays and the words say why.
  driver_->MouseDown(Window(), movedAt);
  driver_->MouseUp(Window(), WindowPointOf({rect.left - 40, moved.y}));
  qim::Application::Get().ProcessPendingEvents();
  EXPECT_EQ(seam.ctrlPoints[0], moved);
  EXPECT_EQ(Status(), ResString(230));

  // A Control-click away from any point removes nothing; on the point it removes it and the
  // seam is routed freely again.
  driver_->Click(Window(), {movedAt.x, movedAt.y + 40}, qim::kModifierControl);
  EXPECT_EQ(seam.ctrlPoints.size(), 1u);
  driver_->Click(Window(), movedAt, qim::kModifierControl);
  qim::Application::Get().ProcessPendingEvents();
  EXPECT_TRUE(seam.ctrlPoints.empty());
  EXPECT_EQ(seam.points, before);

  // Restore takes every point back, but not when an Escape was typed before the click took
  // effect (the click and the key wait in the queue together).
  driver_->Click(Window(), at);
  ASSERT_EQ(seam.ctrlPoints.size(), 1u);
  qim::Element* restore = In(manual_, "butn_restore");
  ASSERT_TRUE(restore->IsEnabled());
  const qim::Rect r = restore->GetWindowRect();
  qim::Application& app = qim::Application::Get();
  qim::WindowEvent e;
  e.window = Window().GetId();
  e.type = qim::WindowEvent::Type::kMouse;
  e.point = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  e.clicks = 1;
  for (int32_t kind : {qim::kMouseDown, qim::kMouseUp}) {
    e.kind = kind;
    app.PostEvent(e);
  }
  e.type = qim::WindowEvent::Type::kKey;
  e.kind = qim::kKeyDown;
  e.character = qim::kCharEscape;
  app.PostEvent(e);
  app.ProcessPendingEvents();
  EXPECT_EQ(seam.ctrlPoints.size(), 1u);
  ClickOn(restore);
  EXPECT_TRUE(seam.ctrlPoints.empty());
  EXPECT_EQ(seam.points, before);
  EXPECT_FALSE(restore->IsEnabled());

  // The hover cursor comes back for a mouse in no overlap: the arrow while the whole picture
  // shows, the open hand once zoomed in; over an overlap the cursor is left alone.
  const auto accCursorAt = [&](qim::Point p) {
    driver_->MouseMove(Window(), p);
    app.SetThemeCursor(qim::kCursorClosedHand);
    manual_->SetAccCursor();
    return CursorId();
  };
  const auto outsideOverlaps = [&] {
    const qim::Rect shown = manual_->GetImgc()->GetWindowRect();
    for (int32_t px = shown.left + 2; px < shown.right; px += 10)
      if (manual_->PtInOverlapRects(manual_->WindowToPict({px, shown.top + 2})) < 0)
        return qim::Point{px, shown.top + 2};
    return qim::Point{-1, -1};
  };
  EXPECT_EQ(accCursorAt(at), qim::kCursorClosedHand);
  ASSERT_NE(outsideOverlaps().x, -1);
  EXPECT_EQ(accCursorAt(outsideOverlaps()), qim::kCursorArrow);
  ClickOn(In(manual_, "butn_zoomin"));
  driver_->Tick(6);  // the button steps on its timer
  ASSERT_TRUE(manual_->CanZoomOut());
  ASSERT_NE(outsideOverlaps().x, -1);
  EXPECT_EQ(accCursorAt(outsideOverlaps()), qim::kCursorOpenHand);
  ClickOn(In(manual_, "butn_fitin"));
  EXPECT_FALSE(manual_->CanZoomOut());
  EXPECT_EQ(manual_->NeedPopMessage(), 0);

  // Overlap mode: a click opens the fine-tune step on the engine's own pairs; Done re-stitches.
  ClickOn(In(manual_, "rado_rado_text"));
  ASSERT_EQ(manual_->GetMode(), 0);
  driver_->MouseMove(Window(), at);
  EXPECT_EQ(CursorId(), 144);
  driver_->Click(Window(), at);
  qim::Application::Get().ProcessPendingEvents();
  ASSERT_EQ(g_pMainFrame->GetCurrentStep(), OP_FINETUNE);
  auto* fineTune = g_pMainFrame->StepAs<CFineTunePanel>(OP_FINETUNE);
  ASSERT_NE(fineTune, nullptr);
  EXPECT_EQ(fineTune->GetCell(), (POINT{k, 0}));
  ASSERT_NE(fineTune->GetPict(1), nullptr);
  ASSERT_NE(fineTune->GetPict(2), nullptr);
  POINT best[6];
  ASSERT_EQ(g_pMainFrame->GetStitch()->Get3PairPoint({k, 0}, 1, best), 1);
  const int32_t h1 = fineTune->GetPict(1)->Height();
  EXPECT_EQ(fineTune->GetMarkers(1)->GetLayerPos(1), (POINT{best[0].x, h1 - best[0].y}));

  // Picking point 2 on the second photo offers its auto match, which finds the partner of
  // the engine's own point close to where the engine put it.
  const POINT second = fineTune->GetMarkers(2)->GetLayerPos(2);
  qim::Point mark{second.x, second.y};
  fineTune->GetImgc(2)->PictToView(mark);
  const qim::Point photo2At = fineTune->GetImgc(2)->GetPos();
  driver_->Click(Window(), {photo2At.x + mark.x + 3, photo2At.y + mark.y + 3});
  qim::Application::Get().ProcessPendingEvents();
  EXPECT_EQ(fineTune->GetActiveSide(), 2);
  EXPECT_EQ(fineTune->GetMarkers(2)->GetActivePoint(), 2);
  EXPECT_TRUE(In(fineTune, "butn_automatch2")->IsVisible());
  EXPECT_FALSE(In(fineTune, "butn_automatch1")->IsVisible());
  const POINT partner = fineTune->GetMarkers(1)->GetLayerPos(2);
  ClickOn(In(fineTune, "butn_automatch2"));
  const POINT matched = fineTune->GetMarkers(1)->GetLayerPos(2);
  EXPECT_LE(std::abs(matched.x - partner.x) + std::abs(matched.y - partner.y), 16);
  // Back leaves the seams as they were; coming again starts at point 1.
  ClickOn(In(fineTune, "butn_back"));
  ASSERT_EQ(g_pMainFrame->GetCurrentStep(), OP_MANUAL);
  EXPECT_EQ(manual_->IsChanged(), 0);
  driver_->Click(Window(), at);
  qim::Application::Get().ProcessPendingEvents();
  ASSERT_EQ(g_pMainFrame->GetCurrentStep(), OP_FINETUNE);
  EXPECT_EQ(fineTune->GetMarkers(2)->GetActivePoint(), 1);
  EXPECT_TRUE(In(fineTune, "butn_automatch1")->IsVisible());
  EXPECT_EQ(fineTune->GetMarkers(1)->GetLayerPos(2), partner);

  // The step with the re-stitched panorama is drawn while the progress window still covers
  // it, so the window is never seen stale or grey once that closes. The main window draws each
  // time the events are looked at: record the step in front and the progress window then.
  std::vector<std::pair<int32_t, bool>> drawn;
  const uint32_t source = qim::Application::Get().AddEventSource([&drawn] {
    drawn.emplace_back(g_pMainFrame->GetCurrentStep(), ProgressDialog().IsShow() != 0);
    return false;
  });
  ClickOn(In(fineTune, "butn_startover"));
  qim::Application::Get().RemoveEventSource(source);
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), std::pair<int32_t, bool>{OP_MANUAL, true}), drawn.end())
      << "the manual step was never drawn under the progress window";
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_MANUAL);
  EXPECT_EQ(manual_->IsChanged(), 1);
  EXPECT_EQ(fineTune->GetPict(1), nullptr);
  ASSERT_NE(manual_->GetPict(), nullptr);
  EXPECT_EQ(manual_->GetOverlapRects().size(), overlaps);

  // Done: the edited panorama becomes the view's result, unsaved.
  ClickOn(In(manual_, "butn_done"));
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIEW);
  ASSERT_NE(view_->GetCurrentPict(), nullptr);
  EXPECT_EQ(g_pMainFrame->ISNeedSave(), 1);
  EXPECT_EQ(manual_->GetPict(), nullptr);
}

// A panorama without engine overlaps (a tile grid here) still opens the step: seam mode snaps
// back to overlap mode, hiding the lines makes clicks do nothing, and Cancel without edits
// brings back the view's own picture and unsaved flag without a question.
TEST_F(ManualPanelTest, TileGridModesAndCancel) {
  qim::Ref<qim::Picture> picture(qim::Picture::Create(600, 400));
  picture->InsertLayer(-1, qim::Layer::Create({0, 0, 600, 400}));
  g_pMainFrame->SetPanoramaType(PANO_TILE);
  ResultArrival arrival;
  arrival.picture = picture.get();
  view_ = dynamic_cast<CViewPanoramaPanel*>(EnterResultView(OP_VIEW, arrival));
  ASSERT_NE(view_, nullptr);
  g_pMainFrame->SetNeedSave(0);
  ClickOn(In(view_, "butn_finetune"));
  ASSERT_EQ(g_pMainFrame->GetCurrentStep(), OP_MANUAL);
  manual_ = g_pMainFrame->StepAs<CManualPanel>(OP_MANUAL);
  ASSERT_NE(manual_, nullptr);
  EXPECT_EQ(g_pMainFrame->ISNeedSave(), 1);
  EXPECT_FALSE(In(manual_, "rado_rado_text1")->IsEnabled());
  manual_->RadGroupSetting(In(manual_, "radg"), qim::kEventRadioChanged, const_cast<char*>("rado_rado_text1"));
  EXPECT_EQ(manual_->GetMode(), 0);
  EXPECT_EQ(static_cast<qim::RadioGroup*>(In(manual_, "radg"))->GetSelectedName(), "rado_rado_text");

  ClickOn(In(manual_, "chck_showline"));
  EXPECT_EQ(manual_->IsShowLines(), 0);
  EXPECT_EQ(manual_->GetOverlay()->GetImgc()->GetPicture(), nullptr);
  int32_t handled = 1;
  manual_->ProcessMessage(qim::kMsgMouseDown, 1, qim::PackMousePoint(manual_->GetImgc()->GetPos()), handled);
  EXPECT_EQ(handled, 0);

  EXPECT_EQ(manual_->ButnCancelProc(In(manual_, "butn_back"), qim::kEventClick, nullptr), 1);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIEW);
  ASSERT_NE(view_->GetCurrentPict(), nullptr);
  EXPECT_EQ(view_->GetCurrentPict()->Width(), 600);
  EXPECT_EQ(g_pMainFrame->ISNeedSave(), 0);
  EXPECT_EQ(manual_->GetPict(), nullptr);
}

// The row (top-down) of the dark line in column x of the view's picture; -1 when none.
int32_t DarkRowAt(qim::Picture* picture, int32_t x) {
  const int32_t h = picture->Height();
  std::vector<uint8_t> column(size_t(h) * 3);
  qim::QimPixelBuffer buffer;
  buffer.kind = qim::kPixelBufferDib;
  buffer.firstRow = column.data();
  buffer.rect = {x, 0, x + 1, h};
  buffer.rowStep = 3;
  EXPECT_TRUE(picture->ReadPixels(buffer));
  for (int32_t y = 0; y < h; ++y)
    if (column[size_t(y) * 3 + 1] < 60) return y;
  return -1;
}

// A turn and a crop the person applied stay after the manual seam step's Done, on the
// re-stitched picture; Restore is offered as before and still goes back to the stitch as it came.
TEST_F(ManualPanelTest, DoneKeepsTheTurnAndTheCrop) {
  constexpr int32_t kW = 600, kH = 400, kLine = 200;
  std::vector<uint8_t> white(size_t(kW) * kH * 3, 235);
  for (int32_t x = 0; x < kW; ++x)
    for (int32_t y = kLine - 2; y <= kLine + 2; ++y) std::fill_n(&white[(size_t(y) * kW + x) * 3], 3, uint8_t{10});
  qim::Ref<qim::Picture> picture(qim::Picture::Create(kW, kH));
  qim::Layer* layer = qim::Layer::Create({0, 0, kW, kH});
  qim::QimPixelBuffer buffer;
  buffer.kind = qim::kPixelBufferDib;
  buffer.firstRow = white.data();
  buffer.rect = {0, 0, kW, kH};
  buffer.rowStep = kW * 3;
  ASSERT_TRUE(layer->WritePixels(buffer));
  picture->InsertLayer(-1, layer);
  g_pMainFrame->SetPanoramaType(PANO_TILE);
  ResultArrival arrival;
  arrival.picture = picture.get();
  view_ = dynamic_cast<CViewPanoramaPanel*>(EnterResultView(OP_VIEW, arrival));
  ASSERT_NE(view_, nullptr);
  ASSERT_EQ(DarkRowAt(view_->GetCurrentPict(), 40), kLine - 2);

  ClickOn(In(view_, "chck"));
  ASSERT_TRUE(view_->IsStraightening());
  int32_t index = 50;  // five degrees
  view_->HScrlStraightenProc(nullptr, qim::kEventScrollSet, &index);
  view_->EndStraighten(1);
  const int32_t turnedRow = DarkRowAt(view_->GetCurrentPict(), 40);
  ASSERT_GT(std::abs(turnedRow - kLine), 10);
  ASSERT_TRUE(view_->IsCropMode());
  const SRect32 own{60, 50, 480, 330};
  view_->GetCropTool().SetCropRect(own);
  ASSERT_TRUE(In(view_, "butn_restore")->IsEnabled());

  ClickOn(In(view_, "butn_finetune"));
  ASSERT_EQ(g_pMainFrame->GetCurrentStep(), OP_MANUAL);
  manual_ = g_pMainFrame->StepAs<CManualPanel>(OP_MANUAL);
  ASSERT_NE(manual_, nullptr);
  ClickOn(In(manual_, "butn_done"));
  ASSERT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIEW);
  ASSERT_NE(view_->GetCurrentPict(), nullptr);
  EXPECT_EQ(DarkRowAt(view_->GetCurrentPict(), 40), turnedRow);
  EXPECT_EQ(view_->GetAppliedTurns(), std::vector<int32_t>{50});
  SRect32 shown{};
  view_->GetCropTool().GetCropRect(shown);
  EXPECT_TRUE(view_->IsCropMode());
  EXPECT_EQ(shown, own);
  EXPECT_TRUE(In(view_, "butn_restore")->IsEnabled());
  EXPECT_EQ(g_pMainFrame->ISNeedSave(), 1);

  ClickOn(In(view_, "butn_restore"));
  EXPECT_EQ(DarkRowAt(view_->GetCurrentPict(), 40), kLine - 2);
  view_->GetCropTool().GetCropRect(shown);
  EXPECT_EQ(shown, (SRect32{0, 0, kW, kH}));
  EXPECT_FALSE(In(view_, "butn_restore")->IsEnabled());
}

}  // namespace
