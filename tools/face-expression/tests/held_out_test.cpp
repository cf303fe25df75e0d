// The engines on faces their tables were never trained on (the held-out set of the label file;
// the open-eye table also never saw faces 50-99): open eyes found, synthetic eyelids read as
// closed, and smiles told from other faces.
#include <gtest/gtest.h>

#include <cstdio>

#include "expression.h"
#include "facetest/face_data.h"
#include "labelled_faces.h"

namespace {

struct EyeFigures {
  int32_t faces = 0, open = 0, closed = 0;
  double OpenRate() const { return faces ? double(open) / faces : 0; }
  double ClosedRate() const { return faces ? double(closed) / faces : 0; }
};

// Adds one face with an eye in sight: found open as it is, and closed once its lids are painted.
void MeasureEyes(qim::codecs::DecodedImage picture, const FaceRect16& box, int32_t openAsIs, EyeFigures& f) {
  ++f.faces;
  f.open += openAsIs;
  smiletraining::PaintClosedLids(picture, box);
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
    if (label.smile)
      smilesFound += a.faces[0].smile != 0;
    else
      othersPlain += a.faces[0].smile == 0;
    // Behind dark glasses no eye can be seen, open or shut.
    if (label.eyesSeen) MeasureEyes(picture, box, a.faces[0].open, eyes);
  }
  ASSERT_GT(smiles, 0);
  ASSERT_GT(others, 0);
  const double smileRate = double(smilesFound) / smiles, plainRate = double(othersPlain) / others;
  const double balanced = (smileRate + plainRate) / 2;
  std::printf(
      "held-out faces=%d eyes_seen=%d open=%.3f closed=%.3f open_of_all=%.3f smiles=%d found=%.3f others=%d "
      "plain=%.3f balanced=%.3f\n",
      faces, eyes.faces, eyes.OpenRate(), eyes.ClosedRate(), double(openAll) / faces, smiles, smileRate, others,
      plainRate, balanced);
  // The eye table fitted to the eye search finds an open eye on 23 of these 24 faces and reads
  // the painted lids of 20 as closed.
  EXPECT_GE(eyes.OpenRate(), 0.9);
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
  // Measured: 46 open, 43 painted lids closed.
  EXPECT_GE(eyes.OpenRate(), 0.9);
  EXPECT_GE(eyes.ClosedRate(), 0.85);
}

}  // namespace
