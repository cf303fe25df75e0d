#include <gtest/gtest.h>

#include <utility>

#include "expression.h"
#include "facetest/face_data.h"

namespace {

using faceexpression::Analyse;
using faceexpression::Answers;

// The astronaut's face, upright and turned a quarter both ways.
constexpr FaceRect16 kFace{172, 80, 278, 180};

std::vector<int32_t> Codes(const Answers& a) {
  return {a.smileResult, a.blinkResult, a.faces[0].smile, a.faces[0].open};
}

void Skin(const qim::codecs::DecodedImage& photo, uint8_t skin[3]) {
  const uint8_t* cheek = &photo.pixels[(size_t(150) * photo.width + 215) * 3];
  std::copy_n(cheek, 3, skin);
}

// The astronaut is one of the smile tables' training faces: these tests hold the engines to the
// same answers however the face is handed over, not to a smile they learnt; how well smiles are
// told is measured on the held-out faces (held_out_test.cpp).
TEST(FaceExpressionTest, SameAnswersEitherWayUp) {
  qim::codecs::DecodedImage photo;
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo));
  const Answers upright = Analyse(photo, {kFace}, {1}, false);
  ASSERT_EQ(upright.smileResult, 0);
  ASSERT_EQ(upright.blinkResult, 0);
  EXPECT_EQ(upright.faces[0].open, 1);
  // The smile rectangle lies in the face's lower half.
  const FaceRect16 mouth = upright.faces[0].mouth;
  EXPECT_GE(mouth.left, kFace.left);
  EXPECT_LE(mouth.right, kFace.right);
  EXPECT_GE(mouth.top, 110);
  EXPECT_LE(mouth.bottom, 200);
  // The same photo as packed 4:2:2 gives the same codes. Its grey is the 4:2:2 luma, not the
  // B, G, R weighting: a few windows at the group's edge differ, and a rectangle, the mean of its
  // group, may move by a few pixels.
  const Answers yuyv = Analyse(photo, {kFace}, {1}, true);
  EXPECT_EQ(Codes(yuyv), Codes(upright));
  for (auto [a, b] :
       {std::pair{yuyv.faces[0].mouth, upright.faces[0].mouth}, {yuyv.faces[0].eyes, upright.faces[0].eyes}}) {
    EXPECT_NEAR(a.left, b.left, 6);
    EXPECT_NEAR(a.top, b.top, 6);
    EXPECT_NEAR(a.right, b.right, 6);
    EXPECT_NEAR(a.bottom, b.bottom, 6);
  }

  const qim::codecs::DecodedImage left = facetest::TurnCounterClockwise(photo);
  EXPECT_EQ(Codes(Analyse(left, {{80, 233, 180, 339}}, {2}, false)), Codes(upright)) << "top to the left";
  const qim::codecs::DecodedImage right = facetest::TurnCounterClockwise(facetest::TurnCounterClockwise(left));
  EXPECT_EQ(Codes(Analyse(right, {{331, 172, 431, 278}}, {3}, false)), Codes(upright)) << "top to the right";
}

TEST(FaceExpressionTest, PaintedOverEyesAndMouth) {
  qim::codecs::DecodedImage photo;
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo));
  uint8_t skin[3];
  Skin(photo, skin);
  struct Case {
    const char* name;
    FaceRect16 paint;
    int32_t smile, open;  // -1: not judged
  };
  const Case cases[] = {
      {"both eyes", {180, 95, 270, 140}, -1, 0},
      {"the mouth", {192, 128, 258, 160}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qim::codecs::DecodedImage painted = photo;
    facetest::Paint(painted, c.paint.left, c.paint.top, c.paint.right, c.paint.bottom, skin);
    const Answers a = Analyse(painted, {kFace}, {1}, false);
    ASSERT_EQ(a.smileResult, 0);
    ASSERT_EQ(a.blinkResult, 0);
    if (c.smile >= 0) {
      EXPECT_EQ(a.faces[0].smile, c.smile);
    }
    EXPECT_EQ(a.faces[0].open, c.open);
  }
}

// Faces touching the bottom and the right edge: their mouth regions end one past the picture,
// which the conversion reads as its last row or column (the sanitizers watch every read).
TEST(FaceExpressionTest, FacesAtThePictureEdges) {
  qim::codecs::DecodedImage photo;
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo));
  const int32_t last = photo.width - 1;
  for (bool yuyv : {false, true}) {
    const Answers a =
        Analyse(photo, {{300, 400, 420, last}, {400, 300, last, 420}, {0, 300, 120, 420}}, {1, 2, 3}, yuyv);
    EXPECT_EQ(a.smileResult, 0);
    EXPECT_EQ(a.blinkResult, 0);
  }
}

}  // namespace
