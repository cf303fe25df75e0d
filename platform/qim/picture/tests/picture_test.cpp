/*
 * Tests pictures made of stacked layers by checking the exact bytes they composite to, along with
 * their layer lists, flattening, thumbnails, use on several threads, and creation and copying by
 * kind. Most tests build layers with Solid, hand them to a picture through InsertLayer and read
 * the result back through Composite as tightly packed rows, blue byte first. Positions in the
 * layer list count from 1 at the bottom, and -1 puts a layer on top. A successful insert takes
 * over the caller's reference, so the tests keep using raw layer pointers without releasing them
 * while the picture holds them.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <atomic>
#include <thread>
#include <vector>

#include "qim/picture/picture.h"

namespace qim {
namespace {

// The caller owns the one reference of the returned layer; passing it to InsertLayer hands that
// reference on.
Layer* Solid(QimRect rect, uint32_t rgb, int32_t depth = 24) {
  Layer* layer = Layer::Create(rect, depth);
  layer->Fill(rgb);
  return layer;
}

std::vector<uint8_t> Composite(const Picture& picture, int32_t bits = 24) {
  // The cast comes first so that the whole product is computed in size_t. Rows have no padding: a
  // picture 4 wide at 24 bits takes 12 bytes a row, the same step given to the buffer below.
  std::vector<uint8_t> pixels(size_t(picture.Width()) * picture.Height() * (bits / 8));
  QimPixelBuffer buffer;
  buffer.kind = kPixelBufferDib;
  buffer.firstRow = pixels.data();
  buffer.rect = {0, 0, picture.Width(), picture.Height()};
  buffer.bitsPerPixel = bits;
  buffer.rowStep = picture.Width() * (bits / 8);
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this function
  // returns one. After a failed read the caller gets whatever is in the buffer, zeros if nothing
  // was written.
  EXPECT_TRUE(picture.ReadPixels(buffer));
  return pixels;
}

struct BlendCase {
  uint8_t mask;
  int32_t opacity;
  uint8_t blue, red;  // result over a red base with a blue top layer
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of BlendCase.
// The cast prints the mask as a number; a uint8_t would come out as a character.
void PrintTo(const BlendCase& c, std::ostream* os) {
  *os << "mask " << int(c.mask) << " opacity " << c.opacity;
}

class MaskAndOpacity : public testing::TestWithParam<BlendCase> {};

// With mask 128 and opacity 80, alpha is (10240 + 127) / 255 = 40, so blue is (255 * 40 + 127) /
// 255 = 40 and red keeps 255 * 215 / 255 = 215. Green is 0 in both layers and must stay 0.
TEST_P(MaskAndOpacity, BlendsTopOverBottom) {
  const BlendCase& c = GetParam();
  Ref<Picture> picture(Picture::Create(1, 1));
  ASSERT_TRUE(picture->InsertLayer(-1, Solid({0, 0, 1, 1}, 0xFF0000)));
  Layer* top = Solid({0, 0, 1, 1}, 0x0000FF);
  Layer* mask = Layer::Create({0, 0, 1, 1}, 8);
  mask->Pixels()[0] = c.mask;
  top->SetMask(mask);
  top->SetOpacity(c.opacity);
  ASSERT_TRUE(picture->InsertLayer(-1, top));
  const std::vector<uint8_t> px = Composite(*picture);
  EXPECT_EQ(px[0], c.blue);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[2], c.red);
}

// alpha = (mask * opacity + 127) / 255; value = (top * alpha + bottom * (255 - alpha) + 127) / 255.
INSTANTIATE_TEST_SUITE_P(Cases, MaskAndOpacity,
                         testing::Values(BlendCase{255, 255, 255, 0}, BlendCase{0, 255, 0, 255},
                                         BlendCase{128, 255, 128, 127}, BlendCase{255, 128, 128, 127},
                                         BlendCase{255, 228, 228, 27}, BlendCase{128, 80, 40, 215},
                                         BlendCase{255, 0, 0, 255}));

TEST(PictureComposite, UncoveredCanvasIsWhiteAndMaskLimitsTheLayer) {
  Ref<Picture> picture(Picture::Create(4, 1));
  Layer* layer = Solid({1, 0, 4, 1}, 0x000000);
  // The mask is placed from the layer's own corner: its columns 0 and 1 fall on canvas columns 1
  // and 2. Column 3 is inside the layer but beyond the mask, so it stays white.
  Layer* mask = Layer::Create({0, 0, 2, 1}, 8);  // narrower than the layer
  mask->Fill(0xFFFFFF);
  layer->SetMask(mask);
  picture->InsertLayer(1, layer);
  const std::vector<uint8_t> px = Composite(*picture);
  const std::vector<uint8_t> expected = {255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255};
  EXPECT_EQ(px, expected);
  // The picture still holds the layer, so the raw pointer is valid, and the next composite must
  // pick up the change.
  layer->SetVisible(false);
  EXPECT_EQ(Composite(*picture), std::vector<uint8_t>(12, 255));
}

// A picture holding one 8-bit layer reports 8 bits. Reading it at 24 bits repeats the grey in
// three channels, giving 6 bytes for two pixels; reading it at 8 bits gives one byte a pixel.
TEST(PictureComposite, GreyLayersAndGreyReads) {
  Ref<Picture> picture(Picture::Create(2, 1));
  picture->InsertLayer(-1, Solid({0, 0, 2, 1}, 0x404040, 8));
  EXPECT_EQ(picture->GetBits(), 8);
  EXPECT_EQ(Composite(*picture), std::vector<uint8_t>(6, 0x40));
  EXPECT_EQ(Composite(*picture, 8), std::vector<uint8_t>(2, 0x40));
}

TEST(PictureLayers, InsertAndRemoveFollowTheReferenceRules) {
  Ref<Picture> picture(Picture::Create(10, 10));
  Layer* a = Solid({0, 0, 5, 5}, 1);
  Layer* b = Solid({0, 0, 5, 5}, 2);
  Layer* c = Solid({0, 0, 5, 5}, 3);
  ASSERT_TRUE(picture->InsertLayer(-1, a));
  ASSERT_TRUE(picture->InsertLayer(2, b));  // count + 1: on top
  // The order from the bottom is now c, a, b.
  ASSERT_TRUE(picture->InsertLayer(1, c));  // at the bottom
  EXPECT_FALSE(picture->InsertLayer(5, a));
  EXPECT_FALSE(picture->InsertLayer(1, a)) << "a layer is in a picture once";
  EXPECT_EQ(picture->LayerCount(), 3);
  EXPECT_EQ(picture->GetLayer(1), c);
  EXPECT_EQ(picture->GetLayer(2), a);
  EXPECT_EQ(picture->GetLayer(3), b);
  EXPECT_EQ(picture->GetLayer(0), nullptr);
  // The count is still 1 after two refused inserts, so a refusal leaves the caller's references as
  // they were.
  EXPECT_EQ(a->RetainCount(), 1);

  // Removal hands the picture's reference to the caller, who must release it. With a null layer
  // the position alone decides, and a position outside the list gives null.
  Layer* removed = picture->RemoveLayer(1, a);  // not at 1: found by identity
  EXPECT_EQ(removed, a);
  EXPECT_EQ(removed->RetainCount(), 1);
  removed->Release();
  EXPECT_EQ(picture->RemoveLayer(7, nullptr), nullptr);
  Layer* bottom = picture->RemoveLayer(1, nullptr);
  EXPECT_EQ(bottom, c);
  bottom->Release();
  EXPECT_EQ(picture->LayerCount(), 1);
}

TEST(PictureFlatten, MakesANewLayerAndLeavesTheLayersAlone) {
  Ref<Picture> picture(Picture::Create(3, 2));
  Layer* base = Solid({0, 0, 3, 2}, 0x102030);
  Layer* top = Solid({1, 1, 3, 2}, 0xA0B0C0);
  top->SetOpacity(128);
  picture->InsertLayer(-1, base);
  picture->InsertLayer(-1, top);
  // The top layer is 2 by 1 pixels at 3 bytes each, hence 6 bytes; the flattened canvas is 3 by 2,
  // hence 18.
  const std::vector<uint8_t> before(top->Pixels(), top->Pixels() + 6);
  const std::vector<uint8_t> composite = Composite(*picture);

  Ref<Layer> flat(picture->Flatten());
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->GetRect(), (QimRect{0, 0, 3, 2}));
  EXPECT_EQ(std::vector<uint8_t>(flat->Pixels(), flat->Pixels() + 18), composite);
  EXPECT_EQ(picture->LayerCount(), 2);
  EXPECT_EQ(picture->GetLayer(2), top);
  EXPECT_EQ(top->GetOpacity(), 128);
  EXPECT_EQ(top->RetainCount(), 1);
  EXPECT_EQ(std::vector<uint8_t>(top->Pixels(), top->Pixels() + 6), before);
}

TEST(PictureThumbnail, ScalesTheWholePictureIntoOneLayer) {
  Ref<Picture> picture(Picture::Create(40, 20));
  picture->InsertLayer(-1, Solid({0, 0, 20, 20}, 0x0000FF));
  picture->InsertLayer(-1, Solid({20, 0, 40, 20}, 0xFF0000));
  // This changes the picture itself: its two layers become one, and the composite below is read at
  // the new size.
  ASSERT_TRUE(picture->MakeThumbnail(4, 2));
  EXPECT_EQ(picture->LayerCount(), 1);
  const std::vector<uint8_t> px = Composite(*picture);
  EXPECT_EQ(px[0], 255);          // left half blue
  EXPECT_EQ(px[3 * 3 + 2], 255);  // right half red
  EXPECT_FALSE(picture->MakeThumbnail(0, 2));
}

// Each worker touches just the pictures it makes, and the main thread alone uses the shown one.
// The shared counter is atomic.
TEST(PictureThreads, WorkersUseTheirOwnPicturesWhileTheMainThreadComposites) {
  Ref<Picture> shown(Picture::Create(64, 64));
  shown->InsertLayer(-1, Solid({0, 0, 64, 64}, 0x123456));
  std::atomic<int> made{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&made] {
      for (int i = 0; i < 50; ++i) {
        Ref<Picture> own(Picture::Create(32, 32));
        own->InsertLayer(-1, Solid({0, 0, 32, 32}, 0xFFFFFF));
        own->Retain();
        Ref<Layer> flat(own->Flatten());
        own->Release();
        made += flat ? 1 : 0;
      }
    });
  for (int i = 0; i < 50; ++i) {
    shown->Retain();
    Ref<Layer> flat(shown->Flatten());
    shown->Release();
  }
  // The workers hold a reference to the counter, so they must be joined before it is read or goes
  // out of scope. Four workers with 50 rounds each make 200.
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(made, 200);
  EXPECT_EQ(shown->RetainCount(), 1);
}

TEST(PictureKinds, CreatedByKindAndCopiedThroughTheObjectBase) {
  // The kinds must be registered before CreateObject can make them by number.
  RegisterPictureKinds();
  Ref<Object> made = CreateObject(kKindPicture);
  auto* picture = dynamic_cast<Picture*>(made.get());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 0);
  // A picture made by kind starts with no width, so it needs a canvas before it can show a layer.
  ASSERT_TRUE(picture->ResizeCanvas(2, 1));

  Ref<Object> madeLayer = CreateObject(kKindLayer);
  auto* layer = dynamic_cast<Layer*>(madeLayer.get());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetKind(), kKindLayer);
  ASSERT_TRUE(layer->SetRect({1, 0, 2, 1}));
  layer->Fill(0x00FF00);
  // Without this, madeLayer and the picture would both release the same single reference.
  layer->Retain();  // the picture takes this reference
  ASSERT_TRUE(picture->InsertLayer(-1, layer));

  const Object& base = *picture;
  Ref<Object> copied(base.Copy());
  auto* copy = dynamic_cast<Picture*>(copied.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetKind(), kKindPicture);
  EXPECT_EQ(copy->RetainCount(), 1);
  ASSERT_EQ(copy->LayerCount(), 1);
  // The copy has layers of its own. Painting the original blue afterwards must leave the copy's
  // second pixel green.
  EXPECT_NE(copy->GetLayer(1), layer);
  layer->Fill(0x0000FF);
  EXPECT_EQ(Composite(*copy), (std::vector<uint8_t>{255, 255, 255, 0, 255, 0}));
}

}  // namespace
}  // namespace qim
