// The engines on faces their tables were never trained on (the held-out set of the label file;
// the open-eye table also never saw faces 50-99): open eyes found, synthetic eyelids read as
// closed, and smiles told from other faces.
#include <gtest/gtest.h>

#include <cstdio>

#include "expression.h"
#include "facetest/face_data.h"
#include "labelled_faces.h"

namespace {

// Closed lids over both eyes of an enlarged array face: each eye's ellipse filled with the cheek's colour below it, with a darker lash line across its middle.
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

struct EyeFigures {
  int32_t faces = 0, open = 0, closed = 0;
  double OpenRate() const { return faces ? double(open) / faces : 0; }
  double ClosedRate() const { return faces ? double(closed) / faces : 0; }
};

// Adds one face with an eye in sight: found open as it is, and closed once its lids are painted.
void MeasureEyes(qim::codecs::DecodedImage picture, const FaceRect16& box, int32_t openAsIs, EyeFigures& f) {
  ++f.faces;
  f.open += openAsIs;
  CloseEyes(picture, box);
  f.closed += faceexpression::Analyse(picture, {box}, {1}, false).faces[0].open == 0;
}

std::vector<smiletraining::LabelledFace> Labels() {
  std::vector<smiletraining::LabelledFace> labels;
  std::string error;
  EXPECT_TRUE(smiletraining::ReadLabels(SMILE_LABELS, labels, error)) << error;
  return labels;
}

TEST(HeldOutFacesTest, OpenClosedAndSmiling) {
  int32_t faces = 0, openAll = 0, smiles = 0, others = 0, smilesFound = 0, othersPlain = 0;
  EyeFigures eyes;
  std::string error;
  for (const auto& label : Labels()) {
    if (!label.heldOut) continue;
    qim::codecs::DecodedImage picture;
    FaceRect16 box;
    ASSERT_TRUE(smiletraining::LoadLabelledFace(facetest::FaceDataDir(), label, picture, box, error)) << error;
    const faceexpression::Answers a = faceexpression::Analyse(picture, {box}, {1}, false);
    ASSERT_EQ(a.smileResult, 0);
    ASSERT_EQ(a.blinkResult, 0);
    ++faces;
    openAll += a.faces[0].open;
    (label.smile ? smiles : others) += 1;
    if (label.smile) smilesFound += a.faces[0].smile != 0;
    else othersPlain += a.faces[0].smile == 0;
    // Behind dark glasses no eye can be seen, open or shut.
    if (label.eyesSeen) MeasureEyes(picture, box, a.faces[0].open, eyes);
  }
  ASSERT_GT(smiles, 0);
  ASSERT_GT(others, 0);
  const double smileRate = double(smilesFound) / smiles, plainRate = double(othersPlain) / others;
  const double balanced = (smileRate + plainRate) / 2;
  std::printf("held-out faces=%d eyes_seen=%d open=%.3f closed=%.3f open_of_all=%.3f smiles=%d found=%.3f others=%d "
              "plain=%.3f balanced=%.3f\n",
              faces, eyes.faces, eyes.OpenRate(), eyes.ClosedRate(), double(openAll) / faces, smiles, smileRate,
              others, plainRate, balanced);
  // The converted eye cascade finds an open eye on four in five of these faces: it misses glasses
  // and narrowed or lowered lids, and its thin features lose windows at the scan's two finest
  // scales. A drop below that is a fault.
  EXPECT_GE(eyes.OpenRate(), 0.75);
  EXPECT_GE(eyes.ClosedRate(), 0.7);
  EXPECT_GE(balanced, 0.7);
}

// A second measure: the array's faces 50-99, which the open-eye table never saw, enlarged four
// times as the landmark tools take them (faces of 100 pixels instead of 200).
TEST(HeldOutFacesTest, UnseenFacesAtHalfTheSize) {
  EyeFigures eyes;
  std::string error;
  for (const auto& label : Labels()) {
    const std::string array = "lfw_subset.npy#";
    if (label.photo.rfind(array, 0) != 0 || std::stoi(label.photo.substr(array.size())) < 50 || !label.eyesSeen)
      continue;
    qim::codecs::DecodedImage picture;
    FaceRect16 box;
    ASSERT_TRUE(smiletraining::LoadLabelledFace(facetest::FaceDataDir(), label, picture, box, error, 4)) << error;
    MeasureEyes(picture, box, faceexpression::Analyse(picture, {box}, {1}, false).faces[0].open, eyes);
  }
  ASSERT_EQ(eyes.faces, 49);
  std::printf("faces 50-99 at 100 pixels: faces=%d open=%.3f closed=%.3f\n", eyes.faces, eyes.OpenRate(),
              eyes.ClosedRate());
  EXPECT_GE(eyes.OpenRate(), 0.8);
  EXPECT_GE(eyes.ClosedRate(), 0.75);
}

}  // namespace
