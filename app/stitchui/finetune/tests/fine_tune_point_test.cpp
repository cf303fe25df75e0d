// The markers of one photo: reading and setting points, the drag with its clamping and its
// scaling at a zoom, the marker on top winning a press, and faint markers out of view.
#include "app/stitchui/finetune/fine_tune_point.h"

#include <gtest/gtest.h>

#include "platform/mac/bundle.h"
#include "qim/global_values.h"
#include "qim/picture/picture.h"

namespace {

class FineTunePointTest : public ::testing::Test {
 protected:
  // A photo of 400 x 300 in a control of the given size (fitted when smaller), the overlay over it.
  void SetUpControls(int32_t width, int32_t height, bool fit) {
    platform::mac::SetMainBundleFolder(QUILLORA_APP_DIR);
    qim::RegisterPictureKinds();
    qim::RegisterImageControlKinds();
    photoControl_ = qim::MakeRef<qim::ImageControl>();
    overlayControl_ = qim::MakeRef<qim::ImageControl>();
    for (qim::ImageControl* c : {photoControl_.get(), overlayControl_.get()}) c->SetLocalSize({width, height});
    photo_ = qim::Ref<qim::Picture>(qim::Picture::Create(400, 300));
    photo_->InsertLayer(-1, qim::Layer::Create({0, 0, 400, 300}));
    photoControl_->SetPicture(photo_.get());
    photoControl_->Fit(fit);
    marks_.SetImgc(overlayControl_.get());
    marks_.SetImgcOrg(photoControl_.get());
    const qim::ZoomDiv zoom = photoControl_->GetZoomDiv();
    marks_.SetZoom(zoom.numerator, zoom.denominator);
    // Init comes last because it draws at once: it needs the overlay to draw into and the photo
    // control, with its picture and fit, to turn points into view places.
    marks_.Init({50, 50}, {100, 100}, {150, 150});
  }
  void TearDown() override {
    // The capture and the bundle folder are shared by the whole process, so a test that ends in
    // the middle of a drag must not leave them set for the next.
    qim::SetCapture(nullptr);
    platform::mac::SetMainBundleFolder("");
  }
  // The handlers read the point through its address during the call only, so passing the address
  // of a parameter is enough.
  int32_t Press(_QIMPOINT p) { return marks_.OnLButtonDown(0, reinterpret_cast<long>(&p)); }
  int32_t Move(_QIMPOINT p) { return marks_.OnMouseMove(0, reinterpret_cast<long>(&p)); }
  int32_t Release() { return marks_.OnLButtonUp(0, 0); }
  int32_t Opacity(int32_t n) { return overlayControl_->GetPicture()->GetLayer(n)->GetOpacity(); }

  qim::Ref<qim::ImageControl> photoControl_, overlayControl_;
  qim::Ref<qim::Picture> photo_;
  CFineTunePoint marks_;
};

TEST_F(FineTunePointTest, PointsByNumber) {
  SetUpControls(400, 300, false);
  ASSERT_NE(overlayControl_->GetPicture(), nullptr);
  EXPECT_EQ(overlayControl_->GetPicture()->LayerCount(), 3);
  EXPECT_EQ(marks_.GetLayerPos(2), (POINT{100, 100}));
  EXPECT_EQ(marks_.GetLayerPos(0), (POINT{}));
  EXPECT_EQ(marks_.GetLayerPos(4), (POINT{}));
  // There is no marker 4, so this call must change nothing.
  marks_.SetLayerPos(4, {7, 7});
  marks_.SetLayerPos(3, {120, 30});
  EXPECT_EQ(marks_.GetLayerPos(3), (POINT{120, 30}));
  // The marker picture's top-left pixel is the point.
  const qim::QimRect r = overlayControl_->GetPicture()->GetLayer(3)->GetRect();
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.top, 30);
}

TEST_F(FineTunePointTest, DraggingStopsAtThePhotosEdges) {
  SetUpControls(400, 300, false);
  EXPECT_EQ(Press({30, 30}), 0);  // between markers: no drag
  ASSERT_EQ(Press({52, 52}), 1);
  EXPECT_EQ(marks_.GetActivePoint(), 1);
  EXPECT_EQ(qim::GetCapture(), photoControl_.get());
  // The sum is 50 + 2000 - 52 = 1998 across, cut to 399, and 50 - 50 - 52 = -52 down, raised to 0.
  EXPECT_EQ(Move({2000, -50}), 1);
  EXPECT_EQ(marks_.GetLayerPos(1), (POINT{399, 0}));
  EXPECT_EQ(Move({-900, 5000}), 1);
  EXPECT_EQ(marks_.GetLayerPos(1), (POINT{0, 299}));
  EXPECT_EQ(Release(), 1);
  EXPECT_EQ(qim::GetCapture(), nullptr);
  // The first release ended the drag, so a second one is not handled.
  EXPECT_EQ(Release(), 0);
}

TEST_F(FineTunePointTest, AtHalfSizeADragMovesTwiceTheViewDistance) {
  SetUpControls(200, 150, true);  // 400 x 300 fitted at 1/2
  ASSERT_EQ(Press({26, 26}), 1);  // marker 1 at (50, 50) shows at (25, 25)
  // At 1/2 the press at x = 26 is photo pixel 52 and the move to 36 is pixel 72, so the marker
  // goes to 50 + 72 - 52 = 70.
  Move({36, 26});
  EXPECT_EQ(marks_.GetLayerPos(1), (POINT{70, 50}));
  Release();
}

TEST_F(FineTunePointTest, TheHigherNumberWinsAndHoveringIsHandled) {
  SetUpControls(400, 300, false);
  // Markers 1 and 2 now share a point, so the press below is over both.
  marks_.SetLayerPos(1, {100, 100});
  ASSERT_EQ(Press({101, 101}), 1);
  EXPECT_EQ(marks_.GetActivePoint(), 2);
  Release();
  // With no button down, a move over marker 3 at (150, 150) is handled as hovering, while one
  // clear of the markers returns 0.
  EXPECT_EQ(Move({151, 151}), 1);
  EXPECT_EQ(Move({300, 250}), 0);
}

TEST_F(FineTunePointTest, MarkersOutOfViewAreFaint) {
  // The control shows 100 x 100 pixels of the photo unscaled, so marker 1 at (50, 50) is in view
  // and marker 3 at (150, 150) is not.
  SetUpControls(100, 100, false);
  EXPECT_EQ(Opacity(1), CFineTunePoint::kOpacityShown);
  EXPECT_EQ(Opacity(3), CFineTunePoint::kOpacityFaint);
  // The photo control scrolls first, since SetOrg places the markers through it. Marker 1 then
  // falls at 50 - 100 = -50, out of view, and marker 3 at 150 - 100 = 50, inside.
  photoControl_->SetViewOrigin({100, 100});
  marks_.SetOrg({100, 100});
  EXPECT_EQ(Opacity(1), CFineTunePoint::kOpacityFaint);
  EXPECT_EQ(Opacity(3), CFineTunePoint::kOpacityShown);
}

}  // namespace
