// The engines on faces the smile tables were never trained on (the held-out set of the label
// file): open eyes found, synthetic eyelids read as closed, and smiles told from other faces.
#include <gtest/gtest.h>

#include <cstdio>

#include "expression.h"
#include "facetest/face_data.h"
#include "labelled_faces.h"

namespace {

// Closed lids over both eyes of an enlarged array face (box of 100 x 100): each eye's ellipse
// filled with the cheek's colour below it, with a darker lash line across its middle.
void CloseEyes(qim::codecs::DecodedImage& p, const FaceRect16& box) {
  const int32_t w = box.right - box.left + 1, h = box.bottom - box.top + 1;
  for (double side : {0.31, 0.69}) {
    const int32_t cx = box.left + int32_t(side * w), cy = box.top + int32_t(0.39 * h);
    const int32_t rx = w / 8, ry = h / 14;
    const uint8_t* cheek = &p.pixels[(size_t(cy + 3 * ry) * p.width + cx) * 3];
    const uint8_t skin[3] = {cheek[0], cheek[1], cheek[2]};
    for (int32_t y = cy - ry; y <= cy + ry; ++y)
      for (int32_t x = cx - rx; x <= cx + rx; ++x) {
        const double dx = double(x - cx) / rx, dy = double(y - cy) / ry;
        if (dx * dx + dy * dy > 1.0) continue;
        uint8_t* px = &p.pixels[(size_t(y) * p.width + x) * 3];
        const bool lash = y >= cy && y <= cy + 1;
        for (int k = 0; k < 3; ++k) px[k] = lash ? uint8_t(skin[k] * 6 / 10) : skin[k];
      }
  }
}

TEST(HeldOutFacesTest, OpenClosedAndSmiling) {
  std::vector<smiletraining::LabelledFace> labels;
  std::string error;
  ASSERT_TRUE(smiletraining::ReadLabels(SMILE_LABELS, labels, error)) << error;
  int32_t faces = 0, open = 0, closed = 0, smiles = 0, others = 0, smilesFound = 0, othersPlain = 0;
  for (const auto& label : labels) {
    if (!label.heldOut) continue;
    qim::codecs::DecodedImage picture;
    FaceRect16 box;
    ASSERT_TRUE(smiletraining::LoadLabelledFace(facetest::FaceDataDir(), label, picture, box, error)) << error;
    const faceexpression::Answers a = faceexpression::Analyse(picture, {box}, {1}, false);
    ASSERT_EQ(a.smileResult, 0);
    ASSERT_EQ(a.blinkResult, 0);
    ++faces;
    open += a.faces[0].open;
    (label.smile ? smiles : others) += 1;
    if (label.smile) smilesFound += a.faces[0].smile != 0;
    else othersPlain += a.faces[0].smile == 0;
    CloseEyes(picture, box);
    closed += faceexpression::Analyse(picture, {box}, {1}, false).faces[0].open == 0;
  }
  ASSERT_GT(smiles, 0);
  ASSERT_GT(others, 0);
  const double openRate = double(open) / faces, closedRate = double(closed) / faces;
  const double smileRate = double(smilesFound) / smiles, plainRate = double(othersPlain) / others;
  const double balanced = (smileRate + plainRate) / 2;
  std::printf("held-out faces=%d open=%.3f closed=%.3f smiles=%d found=%.3f others=%d plain=%.3f balanced=%.3f\n",
              faces, openRate, closedRate, smiles, smileRate, others, plainRate, balanced);
  // The packaged eye cascade finds an open eye on three in four of these 25-pixel faces: it
  // misses glasses, sunglasses and squinting smiles. A drop below that is a fault.
  EXPECT_GE(openRate, 0.75);
  EXPECT_GE(closedRate, 0.7);
  EXPECT_GE(balanced, 0.7);
}

}  // namespace
