// The text and border overlays on controls of their own: picking the text on top, the outer
// ring, drags kept inside, a click that moves nothing, placeholders left out of the print
// preview without shifting other texts, and the border bands at a zoom and scroll position.
#include <gtest/gtest.h>

#include "app/edit/editstep/border_imgc.h"
#include "app/edit/editstep/text_imgc.h"
#include "edit_fixture.h"
#include "qim/global_values.h"

namespace {

using edit_test::EditFixture;

// Counts the moves the document reports.
class MoveCounter : public CPanoDataObserver {
 public:
  void OnTextOrgMod() override { ++moves; }
  int32_t moves = 0;
};

class OverlayTest : public EditFixture {
 protected:
  void SetUp() override {
    EditFixture::SetUp();
    main_ = qim::MakeRef<qim::ImageControl>();
    overlay_ = qim::MakeRef<qim::ImageControl>();
    for (qim::ImageControl* control : {main_.get(), overlay_.get()}) control->SetLocalSize({1000, 600});
    picture_ = qim::Ref<qim::Picture>(qim::Picture::Create(1000, 600));
    picture_->InsertLayer(-1, qim::Layer::Create({0, 0, 1000, 600}));
    main_->SetPicture(picture_.get());
    texts_.SetImgc(overlay_.get());
    texts_.SetImgcOrg(main_.get());
    texts_.SetObserveSubject(&document_);
  }
  void TearDown() override {
    texts_.StopObserveSubject(&document_);
    qim::SetCapture(nullptr);
    EditFixture::TearDown();
  }
  int32_t Add(const char16_t* text, double size, int32_t x, int32_t y) {
    _tagTextLayerInfo layer = Text(text, size, x, y);
    const int32_t added = document_.AddText(layer);
    FreeQimTextHandle(&layer.font);
    return added;
  }
  qim::QimRect LayerRect(int32_t text) {
    return overlay_->GetPicture()->GetLayer(texts_.PositionOfText(text))->GetRect();
  }
  // Presses on a text, moves by (dx, dy) and releases; the text's origin afterwards.
  qim::Point Drag(int32_t text, int32_t dx, int32_t dy) {
    const qim::QimRect r = LayerRect(text);
    _QIMPOINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    EXPECT_EQ(texts_.OnLButtonDown(0, reinterpret_cast<long>(&at)), 1);
    _QIMPOINT to{at.x + dx, at.y + dy};
    texts_.OnMouseMove(0, reinterpret_cast<long>(&to));
    texts_.OnLButtonUp(0, reinterpret_cast<long>(&to));
    const _tagTextLayerInfo* info = document_.GetTextLayerInfo(text);
    return {info->x, info->y};
  }

  CPanoramaData document_;
  qim::Ref<qim::ImageControl> main_, overlay_;
  qim::Ref<qim::Picture> picture_;
  CTextImgc texts_;
};

TEST_F(OverlayTest, TheTextOnTopIsPickedAndTheOuterRingIsNot) {
  ASSERT_TRUE(Add(u"First text", 30, 100, 100));
  ASSERT_TRUE(Add(u"Second", 30, 150, 110));
  const qim::QimRect first = LayerRect(0), second = LayerRect(1);
  const _QIMPOINT overlap{second.left + 5, second.top + 5};
  ASSERT_LT(overlap.x, first.right - 1);
  EXPECT_EQ(texts_.TextAtPosition(texts_.HitTest(overlap)), 1);
  EXPECT_EQ(texts_.HitTest({first.left, first.top + 5}), 0);      // outermost column
  EXPECT_EQ(texts_.HitTest({first.left + 1, first.top + 5}), 1);  // one pixel in
  EXPECT_EQ(texts_.HitTest({first.left + 5, first.top}), 0);      // outermost row
  EXPECT_EQ(texts_.HitTest({-1, 5}), 0);
}

TEST_F(OverlayTest, DragsStopInsideThePicture) {
  ASSERT_TRUE(Add(u"A rather wide text", 30, 100, 100));
  ASSERT_TRUE(Add(u"i", 8, 500, 300));
  const int32_t wide = LayerRect(0).right - LayerRect(0).left;
  const int32_t narrow = LayerRect(1).right - LayerRect(1).left;
  ASSERT_GT(wide, 30);
  ASSERT_LT(narrow, 30);
  const int32_t narrowHeight = LayerRect(1).bottom - LayerRect(1).top;
  EXPECT_EQ(Drag(0, 5000, 0).x, 1000 - 30);
  EXPECT_EQ(Drag(1, 5000, 5000), (qim::Point{1000 - narrow, 600 - narrowHeight}));
  EXPECT_EQ(Drag(1, -9000, -9000), (qim::Point{0, 0}));
}

TEST_F(OverlayTest, AClickWithoutMoveReportsNoMove) {
  ASSERT_TRUE(Add(u"Still", 30, 100, 100));
  MoveCounter counter;
  counter.SetObserveSubject(&document_);
  EXPECT_EQ(Drag(0, 0, 0), (qim::Point{100, 100}));
  EXPECT_EQ(counter.moves, 0);
  Drag(0, 10, 0);
  EXPECT_EQ(counter.moves, 1);
  counter.StopObserveSubject(&document_);
  // The moved layer is drawn anew at the next tick.
  driver_->Tick(1);
  EXPECT_EQ(LayerRect(0).left, 110);
}

TEST_F(OverlayTest, PlaceholdersStayOutOfThePreviewAndOthersKeepTheirLayers) {
  ASSERT_TRUE(Add(u"Before", 30, 10, 10));
  std::u16string placeholder = ResString(213);
  for (char16_t& c : placeholder) c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;  // any letter case
  ASSERT_TRUE(Add(placeholder.c_str(), 30, 10, 100));
  ASSERT_TRUE(Add(u"After", 30, 10, 200));
  texts_.ReBuildAll(1, 0);
  EXPECT_EQ(texts_.GetLyrCount(), 2);
  EXPECT_EQ(texts_.PositionOfText(1), 0);
  EXPECT_EQ(texts_.TextAtPosition(2), 2);
  // A zoom keeps every layer with its own text.
  texts_.SetZoom(1, 2);
  EXPECT_EQ(texts_.GetLyrCount(), 2);
  EXPECT_EQ(LayerRect(2).top, 100);
  // The edit step shows them all.
  texts_.ReBuildAll(1, 1);
  EXPECT_EQ(texts_.GetLyrCount(), 3);
}

TEST_F(OverlayTest, BorderBandsAtZoomTwoReachOnePixelIntoThePicture) {
  qim::Ref<qim::ImageControl> control = qim::MakeRef<qim::ImageControl>();  // outlives the overlay
  CBorderImgc border;
  border.SetImgc(control.get());
  border.SetPictOrg(picture_.get());
  document_.EnableBorder(1);
  document_.SetBorderWidth({46, 46, 46, 92});
  border.SetObserveSubject(&document_);
  border.SetZoom(2, 1);
  border.SetOrg(100, 50);
  qim::Point p{200, 100};
  border.PtPict2View(&p, 1);
  EXPECT_EQ(p, (qim::Point{300, 150}));
  const std::array<_QIMRECT, 4> bands = border.GetBandRects({0, 0, 2000, 1200});
  const _QIMRECT want[4] = {{0, 0, 1901, 43}, {0, 965, 1901, 1151}, {0, 0, -7, 1150}, {1807, 0, 1901, 1150}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(bands[i].left, want[i].left) << i;
    EXPECT_EQ(bands[i].top, want[i].top) << i;
    EXPECT_EQ(bands[i].right, want[i].right) << i;
    EXPECT_EQ(bands[i].bottom, want[i].bottom) << i;
  }
  // Off: the control is hidden, not cleared; on again: shown with a fresh layer.
  control->SetLocalSize({834, 490});
  border.ReBuild();
  ASSERT_NE(control->GetPicture(), nullptr);
  document_.EnableBorder(0);
  document_.Notify();
  EXPECT_FALSE(control->IsVisible());
  EXPECT_NE(control->GetPicture(), nullptr);
  document_.EnableBorder(1);
  document_.Notify();
  EXPECT_TRUE(control->IsVisible());
  EXPECT_EQ(control->GetPicture()->LayerCount(), 1);
  border.StopObserveSubject(&document_);
}

}  // namespace
