// The seam overlay: the monotonic rules for control points with their 5-pixel band, the hit
// test in screen pixels, the triples handed to the engine, the seam paths decoded from the
// engine's form, and the layers drawn for both modes.
#include "app/stitchui/manual/owner_draw_ctrl.h"

#include <gtest/gtest.h>

#include <vector>

#include "qim/imgc/image_control.h"
#include "qim/picture/picture.h"

namespace {

class Overlay : public COwnerDrawCtrl {
 public:
  std::vector<int32_t> messages;

 protected:
  void ShowMessage(int32_t id, uint32_t) override { messages.push_back(id); }
};

constexpr POINT kNone{-1, -1};

// A top-to-bottom seam (flag 0) in (0, 0, 400, 800) and a left-to-right one (flag 1) beside it.
void TwoSeams(Overlay& overlay) {
  const SRect32 rects[2] = {{0, 0, 400, 800}, {500, 0, 900, 400}};
  overlay.SetRects(rects, 2);
  unsigned short down[] = {5, 2, 10, 11, 12};  // three rows
  unsigned short across[] = {4, 1, 7, 8};      // two columns
  unsigned short* paths[2] = {down, across};
  const int32_t flags[2] = {0, 1};
  overlay.SetPaths(paths, 2, flags);
}

TEST(OwnerDrawCtrlTest, MoveOrientation) {
  struct Case {
    _QIMPOINT from, to;
    int32_t code;
  };
  const Case cases[] = {
      {{0, 0}, {3, 3}, 4},   {{0, 0}, {3, 2}, 3},   {{0, 0}, {0, -1}, 1}, {{5, 5}, {5, 5}, 0},
      {{-1, -1}, {7, 2}, 0}, {{-1, 4}, {-1, 9}, 5}, {{0, 0}, {-3, 1}, 7}, {{0, 0}, {-3, -3}, 8},
      {{0, 0}, {2, -2}, 2},  {{0, 0}, {-2, 2}, 6},  {{0, 0}, {1, 9}, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetMoveOrient(c.from, c.to), c.code) << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
}

TEST(OwnerDrawCtrlTest, Valid3PointKeepsPointsFivePixelsInsideAndTheSeamMonotonic) {
  Overlay overlay;
  const SRect32 rect{100, 0, 300, 800};
  overlay.SetRects(&rect, 1);
  struct Case {
    const char* what;
    _QIMPOINT a, point, b;
    int32_t vertical, valid;
  };
  const Case cases[] = {
      {"x 105 is inside the band", {-1, -1}, {105, 400}, {-1, -1}, 0, 1},
      {"x 104 is outside", {-1, -1}, {104, 400}, {-1, -1}, 0, 0},
      {"x 295 is outside", {-1, -1}, {295, 400}, {-1, -1}, 0, 0},
      {"y 4 is outside", {-1, -1}, {200, 4}, {-1, -1}, 0, 0},
      {"no point to test", {-1, -1}, {-1, -1}, {-1, -1}, 0, 1},
      {"above A, below B", {210, 600}, {200, 400}, {190, 200}, 0, 1},
      {"flatter than 45 degrees from A", {150, 420}, {200, 400}, {190, 200}, 0, 0},
      {"below B", {210, 600}, {200, 400}, {190, 500}, 0, 0},
      {"right of A, left of B", {150, 430}, {200, 400}, {280, 390}, 1, 1},
      {"steeper than 45 degrees from A", {190, 300}, {200, 400}, {280, 390}, 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(overlay.Valid3Point(c.a, c.point, c.b, c.vertical, 0), c.valid) << c.what;
}

TEST(OwnerDrawCtrlTest, AddingKeepsTheSeamsOrder) {
  Overlay overlay;
  TwoSeams(overlay);
  ASSERT_EQ(overlay.AddCtrlPoint({50, 100}), 1);
  ASSERT_EQ(overlay.AddCtrlPoint({60, 300}), 1);
  POINT triple[3];
  EXPECT_EQ(overlay.CanAddCtrlPoint({55, 200}, 0, triple), 1);
  // Between them: A is the point below, B the one above.
  EXPECT_EQ(triple[1], (POINT{60, 300}));
  EXPECT_EQ(triple[2], (POINT{50, 100}));
  EXPECT_EQ(overlay.AddCtrlPoint({200, 200}), 0);  // flatter than 45 degrees from (60, 300)
  EXPECT_EQ(overlay.AddCtrlPoint({55, 100}), 0);   // no vertical move towards (50, 100)
  EXPECT_EQ(overlay.AddCtrlPoint({52, 102}), 0);   // on a control point
  EXPECT_EQ(overlay.AddCtrlPoint({55, 200}), 1);
  EXPECT_EQ(overlay.GetSeams()[0].ctrlPoints, (std::vector<POINT>{{50, 100}, {55, 200}, {60, 300}}));
  EXPECT_EQ(overlay.GetSeams()[0].active, 1);
  // The left-to-right seam sorts by x.
  overlay.SetCurrent(1);
  ASSERT_EQ(overlay.AddCtrlPoint({700, 200}), 1);
  ASSERT_EQ(overlay.AddCtrlPoint({600, 210}), 1);
  EXPECT_EQ(overlay.GetSeams()[1].ctrlPoints, (std::vector<POINT>{{600, 210}, {700, 200}}));
}

TEST(OwnerDrawCtrlTest, TheThirtySecondPointIsRefusedWhileOtherSeamsTakePoints) {
  Overlay overlay;
  TwoSeams(overlay);
  for (int32_t i = 0; i < COwnerDrawCtrl::kMaxCtrlPoints; ++i)
    ASSERT_EQ(overlay.AddCtrlPoint({200, 10 + i * 20}), 1) << i;
  EXPECT_TRUE(overlay.messages.empty());
  EXPECT_EQ(overlay.AddCtrlPoint({200, 700}), -1);
  EXPECT_EQ(overlay.messages, std::vector<int32_t>{229});
  EXPECT_EQ(overlay.GetSeams()[0].ctrlPoints.size(), 31u);
  overlay.SetCurrent(1);
  EXPECT_EQ(overlay.AddCtrlPoint({700, 200}), 1);
}

TEST(OwnerDrawCtrlTest, HitsStayWithinFourScreenPixelsAtAnyZoom) {
  Overlay overlay;
  TwoSeams(overlay);
  ASSERT_EQ(overlay.AddCtrlPoint({200, 400}), 1);
  overlay.SetZoom(1, 4, 0);
  // 16 photo pixels are 4 screen pixels at 1/4; 20 are 5.
  EXPECT_EQ(overlay.HitTest({216, 384}, 0, 0, 0), 1);
  EXPECT_EQ(overlay.HitTest({220, 400}, 0, 0, 0), 0);
  overlay.SetZoom(1, 1, 0);
  EXPECT_EQ(overlay.HitTest({204, 396}, 0, 0, 0), 1);
  EXPECT_EQ(overlay.HitTest({205, 400}, 0, 0, 0), 0);
  EXPECT_EQ(overlay.HitTest({200, 400}, 0, 1, 0), 0);  // the active point is skipped
  EXPECT_EQ(overlay.HitTest({200, 400}, 5, 0, 0), 0);  // no such overlap
}

TEST(OwnerDrawCtrlTest, TriplesAfterAddMoveAndRemoval) {
  Overlay overlay;
  TwoSeams(overlay);
  const auto triple = [&](int32_t afterRemoval) {
    std::vector<POINT> t{kNone, kNone, kNone};
    overlay.Get3Point(t.data(), afterRemoval);
    return t;
  };
  ASSERT_EQ(overlay.AddCtrlPoint({200, 400}), 1);
  EXPECT_EQ(triple(0), (std::vector<POINT>{{200, 400}, kNone, kNone}));
  // Removing the only point: the engine routes that seam freely again.
  ASSERT_EQ(overlay.DelCtrlPoint({200, 400}), 1);
  EXPECT_EQ(triple(1), (std::vector<POINT>{kNone, kNone, kNone}));
  EXPECT_EQ(overlay.HaveCtrlPoint(), 0);

  for (_QIMPOINT p : {_QIMPOINT{200, 100}, _QIMPOINT{210, 400}, _QIMPOINT{220, 700}})
    ASSERT_EQ(overlay.AddCtrlPoint(p), 1);
  ASSERT_EQ(overlay.DelCtrlPoint({210, 400}), 1);  // the next point moves into the gap
  EXPECT_EQ(triple(1), (std::vector<POINT>{{220, 700}, {220, 700}, {200, 100}}));
  ASSERT_EQ(overlay.DelCtrlPoint({220, 700}), 1);  // the last one
  EXPECT_EQ(triple(1), (std::vector<POINT>{{200, 100}, kNone, {200, 100}}));
  ASSERT_EQ(overlay.AddCtrlPoint({215, 500}), 1);
  EXPECT_EQ(triple(0), (std::vector<POINT>{{215, 500}, kNone, {200, 100}}));
  EXPECT_EQ(overlay.DelCtrlPoint({300, 300}), 0);  // nothing there

  overlay.SetCurrent(1);
  for (_QIMPOINT p : {_QIMPOINT{600, 200}, _QIMPOINT{700, 210}, _QIMPOINT{800, 220}})
    ASSERT_EQ(overlay.AddCtrlPoint(p), 1);
  ASSERT_EQ(overlay.DelCtrlPoint({700, 210}), 1);
  EXPECT_EQ(triple(1), (std::vector<POINT>{{800, 220}, {600, 200}, {800, 220}}));
  ASSERT_EQ(overlay.DelCtrlPoint({800, 220}), 1);
  EXPECT_EQ(triple(1), (std::vector<POINT>{{600, 200}, {600, 200}, kNone}));
}

TEST(OwnerDrawCtrlTest, MovingTheActivePointAndPuttingItBack) {
  Overlay overlay;
  TwoSeams(overlay);
  for (_QIMPOINT p : {_QIMPOINT{200, 100}, _QIMPOINT{210, 400}}) ASSERT_EQ(overlay.AddCtrlPoint(p), 1);
  EXPECT_EQ(overlay.MoveActiveCtrlPoint({201, 101}, 0), 0);  // onto the other point
  EXPECT_EQ(overlay.MoveActiveCtrlPoint({400, 400}, 0), 0);  // out of the band
  ASSERT_EQ(overlay.MoveActiveCtrlPoint({230, 500}, 0), 1);
  EXPECT_EQ(overlay.GetSeams()[0].ctrlPoints[1], (POINT{230, 500}));
  ASSERT_EQ(overlay.MoveActiveCtrlPoint({0, 0}, 1), 1);
  EXPECT_EQ(overlay.GetSeams()[0].ctrlPoints[1], (POINT{210, 400}));
}

TEST(OwnerDrawCtrlTest, SeamPathsDecodeRowsAndColumnsFromTheRectanglesBottom) {
  Overlay overlay;
  TwoSeams(overlay);
  // Flag 0: coordinate i is the column in row start - i, counted from the bottom.
  EXPECT_EQ(overlay.GetSeams()[0].points, (std::vector<POINT>{{10, 798}, {11, 799}, {12, 800}}));
  // Flag 1: coordinate i is the row from the bottom in column start - i.
  EXPECT_EQ(overlay.GetSeams()[1].points, (std::vector<POINT>{{501, 393}, {500, 392}}));
  EXPECT_EQ(overlay.GetSeams()[1].vertical, 1);
  // A re-routed seam keeps its control points.
  ASSERT_EQ(overlay.AddCtrlPoint({200, 400}), 1);
  unsigned short rerouted[] = {3, 0, 40};
  overlay.SetPath(rerouted, 0);
  EXPECT_EQ(overlay.GetSeams()[0].points, (std::vector<POINT>{{40, 800}}));
  EXPECT_EQ(overlay.GetSeams()[0].ctrlPoints.size(), 1u);
  // Saved and given back between visits, as far as the shorter list goes.
  std::vector<_tagBLENDLINECTRLPT> saved = overlay.GetBlendLineCtrlPt();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].word, 0);
  overlay.SetBlendLineCtrlPt({{{{1, 2}}, 0}});
  EXPECT_EQ(overlay.GetSeams()[0].ctrlPoints, (std::vector<POINT>{{1, 2}}));
  overlay.SetBlendLineCtrlPt(saved);
  EXPECT_EQ(overlay.GetSeams()[0].ctrlPoints, (std::vector<POINT>{{200, 400}}));
}

TEST(OwnerDrawCtrlTest, LayersPerOverlapAndTheDimmingMaskInOverlapMode) {
  qim::RegisterPictureKinds();
  qim::RegisterImageControlKinds();
  qim::Ref<qim::ImageControl> photoControl = qim::MakeRef<qim::ImageControl>();
  qim::Ref<qim::ImageControl> overlayControl = qim::MakeRef<qim::ImageControl>();
  for (qim::ImageControl* c : {photoControl.get(), overlayControl.get()}) c->SetLocalSize({400, 300});
  qim::Ref<qim::Picture> photo(qim::Picture::Create(1000, 800));
  photo->InsertLayer(-1, qim::Layer::Create({0, 0, 1000, 800}));
  photoControl->SetPicture(photo.get());
  photoControl->Fit(true);

  Overlay overlay;
  overlay.SetImgc(overlayControl.get());
  overlay.SetImgcOrg(photoControl.get());
  overlay.Update(0);
  TwoSeams(overlay);
  qim::Picture* drawn = overlayControl->GetPicture();
  ASSERT_NE(drawn, nullptr);
  // The overlay covers the shown photo: 1000 x 800 fitted into 400 x 300 is 375 x 300.
  EXPECT_EQ(drawn->Width(), 375);
  EXPECT_EQ(drawn->Height(), 300);
  ASSERT_EQ(drawn->LayerCount(), 3);
  EXPECT_EQ(drawn->GetLayer(3)->GetOpacity(), COwnerDrawCtrl::kMaskOpacity);
  // A layer moved away goes back onto its overlap's corner; no layer beyond the overlaps moves.
  qim::Layer* second = drawn->GetLayer(2);
  const qim::QimRect placed = second->GetRect();
  second->SetRect(placed.Offset(7, -3));
  overlay.MoveText(2);
  EXPECT_EQ(second->GetRect(), placed);
  const qim::QimRect mask = drawn->GetLayer(3)->GetRect();
  overlay.MoveText(3);
  overlay.MoveText(0);
  EXPECT_EQ(drawn->GetLayer(3)->GetRect(), mask);
  // Seam mode: the seams with their points, no mask.
  overlay.SetMode(1);
  overlay.Update(1);
  EXPECT_EQ(overlayControl->GetPicture()->LayerCount(), 2);
  overlay.Enable(0);
  EXPECT_EQ(overlayControl->GetPicture(), nullptr);
  overlay.Update(1);
  EXPECT_EQ(overlayControl->GetPicture(), nullptr);
  overlay.Enable(1);
  EXPECT_EQ(overlayControl->GetPicture()->LayerCount(), 2);
}

}  // namespace
