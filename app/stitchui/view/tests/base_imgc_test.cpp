// The overlay base: the point conversions with their rounding, the change reports of origin
// and zoom, the topmost-layer hit test, and emptying the overlay.
#include "app/stitchui/view/base_imgc.h"

#include <gtest/gtest.h>

#include "qim/picture/picture.h"

namespace {

class Overlay : public CBaseImgc {
 public:
  int32_t OnLButtonDown(unsigned int, long) override { return 0; }
  int32_t OnLButtonUp(unsigned int, long) override { return 0; }
  int32_t OnMouseMove(unsigned int, long) override { return 0; }
};

TEST(BaseImgcTest, ConversionsAddOneHalfAndTruncateTowardZero) {
  struct Case {
    int32_t num, den;
    _QIMPOINT origin, in, out;
    bool toView;
  };
  const Case cases[] = {
      {1, 1, {0, 0}, {7, 3}, {7, 3}, true},     {1, 1, {0, 0}, {7, 3}, {7, 3}, false},
      {1, 1, {0, 0}, {-3, 0}, {-2, 0}, false},   // -3 + 0.5 = -2.5: the half moves negatives
      {1, 2, {0, 0}, {3, 3}, {2, 2}, true},      // 1.5 + 0.5 = 2.0
      {1, 2, {0, 0}, {-3, 0}, {-1, 0}, true},    // -1.5 + 0.5 = -1.0
      {1, 2, {0, 0}, {-1, 0}, {0, 0}, true},     // -0.5 + 0.5 = 0
      {1, 10, {0, 0}, {-17, 0}, {-1, 0}, true},  // -1.7 + 0.5 = -1.2: -1
      {3, 2, {10, 0}, {5, 0}, {-2, 0}, true},    // 7.5 + 0.5 = 8, less the origin
      {3, 2, {10, 0}, {-2, 0}, {5, 0}, false},   // (-2 + 10) x 2 / 3 + 0.5 = 5.83
      {2, 1, {0, 4}, {0, -9}, {0, -2}, false},   // (-9 + 4) / 2 + 0.5 = -2.0
  };
  for (const Case& c : cases) {
    Overlay overlay;
    overlay.SetZoom(c.num, c.den);
    overlay.SetOrg(c.origin);
    _QIMPOINT p = c.in;
    if (c.toView)
      overlay.PtPict2View(&p, 1);
    else
      overlay.PtView2Pict(&p, 1);
    EXPECT_EQ(p, c.out) << c.num << "/" << c.den << " " << c.in.x << "," << c.in.y
                        << (c.toView ? " to view" : " to picture");
  }
  Overlay overlay;
  overlay.PtPict2View(nullptr, 3);
  _QIMPOINT untouched{5, 5};
  overlay.SetZoom(1, 2);
  overlay.PtPict2View(&untouched, 0);
  EXPECT_EQ(untouched, (_QIMPOINT{5, 5}));
}

TEST(BaseImgcTest, OriginAndZoomReportOnlyChanges) {
  Overlay overlay;
  EXPECT_EQ(overlay.SetOrg({0, 0}), 0);
  EXPECT_EQ(overlay.SetOrg({3, 0}), 1);
  EXPECT_EQ(overlay.SetOrg({3, 0}), 0);
  EXPECT_EQ(overlay.SetZoom(1, 1), 0);
  EXPECT_EQ(overlay.SetZoom(1, 3), 1);
  EXPECT_EQ(overlay.SetZoom(1, 3), 0);
  EXPECT_EQ(overlay.SetZoom(2, 3), 1);
}

qim::Picture* PictureWithLayers(std::initializer_list<qim::QimRect> rects) {
  qim::Picture* picture = qim::Picture::Create(100, 100);
  for (const qim::QimRect& r : rects) picture->InsertLayer(-1, qim::Layer::Create(r));
  return picture;
}

TEST(BaseImgcTest, HitTestFindsTheTopmostLayerAndClearEmptiesTheOverlay) {
  qim::RegisterImageControlKinds();
  // The controls are borrowed: they outlive the overlay, as a panel's elements do.
  qim::Ref<qim::ImageControl> control = qim::MakeRef<qim::ImageControl>();
  qim::Ref<qim::ImageControl> other = qim::MakeRef<qim::ImageControl>();
  Overlay overlay;
  // Without a control or a picture nothing is found and nothing changes.
  EXPECT_EQ(overlay.HitTest({1, 1}), 0);
  EXPECT_EQ(overlay.GetLyrCount(), 0);
  overlay.Clear();
  overlay.SetImgc(control.get());
  EXPECT_FALSE(control->IsEnabled());
  EXPECT_TRUE(control->IsInputFree());
  EXPECT_EQ(overlay.HitTest({1, 1}), 0);

  qim::Picture* picture = PictureWithLayers({{0, 0, 50, 50}, {20, 20, 60, 60}, {80, 80, 90, 90}});
  control->SetPicture(picture);  // the overlay owns the creator's reference from here
  EXPECT_EQ(overlay.GetLyrCount(), 3);
  EXPECT_EQ(overlay.HitTest({30, 30}), 2);
  EXPECT_EQ(overlay.HitTest({5, 5}), 1);
  EXPECT_EQ(overlay.HitTest({60, 60}), 0);
  EXPECT_EQ(overlay.HitTest({85, 85}), 3);

  // A new control first empties the old one.
  overlay.SetImgc(other.get());
  EXPECT_EQ(control->GetPicture(), nullptr);
  EXPECT_EQ(overlay.GetImgc(), other.get());
}

}  // namespace
