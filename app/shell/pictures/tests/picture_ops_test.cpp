/*
 * Checks resampling, cropping by copy, and cropping that moves the layers themselves and can be
 * undone. Most tests start from one 100 by 80 picture with two layers, numbered from 1 at the
 * bottom. Crops shift layers so that the corner of the rectangle becomes the origin.
 */
#include "app/shell/pictures/picture_ops.h"

#include <gtest/gtest.h>

#include "app/shell/pictures/dib_picture.h"
#include "dib_test_support.h"

namespace {

using qim::Layer;
using qim::Picture;
using qim::QimRect;
using qim::Ref;

// The base covers the whole picture and the top layer a 30 by 20 part of it. Position -1 puts a
// layer above those already there, so the order of the two inserts matters.
Ref<Picture> TwoLayerPicture() {
  Ref<Picture> picture(Picture::Create(100, 80));
  Layer* base = Layer::Create({0, 0, 100, 80});
  base->Fill(0x0000FF);
  Layer* top = Layer::Create({60, 50, 90, 70});
  top->Fill(0xFF0000);
  picture->InsertLayer(-1, base);
  picture->InsertLayer(-1, top);
  return picture;
}

TEST(ResampleLayer, OwnSizeGivesACopy) {
  Ref<Layer> layer(Layer::Create({0, 0, 8, 6}));
  Ref<Layer> same(ResampleLayer(layer.get(), 8, 6, 0));
  ASSERT_TRUE(same);
  EXPECT_NE(same.get(), layer.get());
  Ref<Layer> half(ResampleLayer(layer.get(), 4, 3, 2));
  ASSERT_TRUE(half);
  EXPECT_EQ(half->Width(), 4);
  EXPECT_EQ(half->Height(), 3);
  EXPECT_EQ(CopyQimLayer(TwoLayerPicture().get()), nullptr);  // a picture is no layer
}

TEST(ResamplePic, FlattensIntoOneLayer) {
  auto picture = TwoLayerPicture();
  Ref<Picture> small(ResamplePic(picture.get(), 50, 40, 2));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->LayerCount(), 1);
  EXPECT_EQ(small->Width(), 50);
  Ref<Picture> empty(Picture::Create(5, 5));
  // A picture without layers has nothing to flatten, so the result is null.
  EXPECT_EQ(ResamplePic(empty.get(), 2, 2, 0), nullptr);
}

TEST(CropPictureByRect, KeepsTheLayersInsideAtTheirPlaces) {
  auto picture = TwoLayerPicture();
  struct Case {
    const char* name;
    SRect32 rect;
    int32_t layers;
  };
  // The top layer starts at (60, 50), so the second rectangle misses it. A rectangle that misses
  // both still gives a picture of its size.
  const Case cases[] = {
      {"through both layers", {50, 40, 80, 80}, 2},
      {"the base only", {0, 0, 30, 30}, 1},
      {"missing every layer", {200, 200, 230, 220}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Picture> cropped(CropPictureByRect(picture.get(), c.rect));
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->Width(), c.rect.right - c.rect.left);
    EXPECT_EQ(cropped->Height(), c.rect.bottom - c.rect.top);
    EXPECT_EQ(cropped->LayerCount(), c.layers);
  }
  Ref<Picture> cropped(CropPictureByRect(picture.get(), {50, 40, 80, 80}));
  // The top layer is cut to 60..80 by 50..70, then moved by (-50, -40).
  EXPECT_EQ(cropped->GetLayer(2)->GetRect(), (QimRect{10, 10, 30, 30}));
}

TEST(CropPictureByShareLayer, UndoPutsTheLayersBack) {
  auto picture = TwoLayerPicture();
  Layer* top = picture->GetLayer(2);
  const SRect32 rect{10, 5, 70, 60};
  Picture* cropped = CropPictureByShareLayer(picture.get(), rect);
  ASSERT_NE(cropped, nullptr);
  EXPECT_EQ(picture->LayerCount(), 0);
  EXPECT_EQ(cropped->GetLayer(2), top);  // the same layer, not a copy
  // The layer moves by (-10, -5) but is not cut, though it reaches past the rectangle's right
  // edge. That is what lets the undo restore it in full.
  EXPECT_EQ(top->GetRect(), (QimRect{50, 45, 80, 65}));
  // Undo needs the same rectangle, since its corner is added back: 50 + 10 = 60 and 45 + 5 = 50.
  UndoCropPictureByShareLayer(cropped, picture.get(), rect);
  ASSERT_EQ(picture->LayerCount(), 2);
  EXPECT_EQ(picture->GetLayer(2)->GetRect(), (QimRect{60, 50, 90, 70}));
  EXPECT_EQ(picture->GetLayer(1)->GetRect(), (QimRect{0, 0, 100, 80}));
}

TEST(CropResizePic, CropsAndScalesLayerOne) {
  auto picture = TwoLayerPicture();
  const SIZE target{20, 10};
  Ref<Picture> plain(CropResizePic(picture.get(), {0, 0, 40, 20}, nullptr));
  Ref<Picture> scaled(CropResizePic(picture.get(), {0, 0, 40, 20}, &target));
  ASSERT_TRUE(plain);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(plain->Width(), 40);
  // The target is the size for the whole layer, not for the crop, so 40 becomes 40 * 20 / 100 = 8.
  EXPECT_EQ(scaled->Width(), 8);  // scaled by 20 / 100 of the layer's width
  EXPECT_EQ(CropResizePic(picture.get(), {5, 5, 5, 9}, nullptr), nullptr);
}

}  // namespace
