#include "tracking/frame_search.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine_fixture.h"
#include "facetest/face_data.h"
#include "tracking/face_model_table.h"
#include "tracking/normaliser.h"
#include "micro_table.h"
#include "mmem/zf_cv_alloc.h"
#include "tracking/frame_pipeline.h"
#include "tracking/window_tests.h"

namespace {

using zftest::EngineFixture;

TEST(WindowTests, UniformWindowFailsBothPreFilters) {
  for (uint8_t grey : {1, 90, 255}) {
    SCOPED_TRACE(int(grey));
    EngineFixture engine(64, 64);
    engine.Paint([&](int, int) { return zftest::Colour{grey, 128, 128}; });
    FaceEngineState& s = engine.state();
    int32_t grid[12];
    PreCalculateSigFilter(grid, 20, s.sum);
    const auto* sum = reinterpret_cast<const int32_t*>(s.sum->pixels);
    EXPECT_EQ(zfSixSeg1_feature(grid, sum, 10 * 65 + 10), 0) << "sides 100g against 40g in the middle";
    fpzf_GetHaarEdgeSumMap(&s, 1);
    EXPECT_EQ(zfHaarEdge(s.uprightEdgeSum, 10, 10, 20, (20 * 20) >> 4, 1), 0);
    fpzf_GetHaarEdgeSumMap(&s, 2);
    EXPECT_EQ(zfHaarEdge(s.turnedEdgeSum, 10, 10, 20, (20 * 20) >> 4, 0), 0);
  }
}

// The turned test's two bands lie side by side across the window; orientation 3 reads them in
// the opposite order, so it accepts the mirror image of what orientation 2 accepts. A bright
// band across the middle rows keeps test 1 passing; only the sides' left/right balance differs.
TEST(WindowTests, OrientationThreeAcceptsTheMirrorOfOrientationTwo) {
  struct Case {
    const char* what;
    bool brightLeft;
  };
  const Case cases[] = {{"sides brighter on the left", true}, {"sides brighter on the right", false}};
  bool accepted[2][2];  // [case][orientation 2, 3]
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(cases[k].what);
    EngineFixture engine(64, 64);
    engine.Paint([&](int x, int y) {
      const int wx = x - 10, wy = y - 10;  // inside the 20-pixel window at (10, 10)
      if (wy >= 7 && wy < 11) return zftest::Colour{200, 128, 128};
      const bool left = wx < 10;
      return zftest::Colour{uint8_t(left == cases[k].brightLeft ? 100 : 40), 128, 128};
    });
    FaceEngineState& s = engine.state();
    const auto* sum = reinterpret_cast<const int32_t*>(s.sum->pixels);
    for (int32_t orientation : {2, 3}) {
      int32_t grid[12];
      PreCalculateSigFilter23(grid, 20, s.sum, orientation);
      accepted[k][orientation - 2] = zfSixSeg23_feature(grid, sum, 10 * 65 + 10, orientation) != 0;
    }
    EXPECT_NE(accepted[k][0], accepted[k][1]) << "one orientation takes it, the other not";
  }
  EXPECT_EQ(accepted[0][0], accepted[1][1]);
  EXPECT_EQ(accepted[0][1], accepted[1][0]);
}

TEST(WindowTests, EdgesPassTheEdgeTest) {
  // Horizontal dark lines every 6 rows: the upright line detector fires, the turned one does not.
  EngineFixture engine(64, 64);
  engine.Paint([](int, int y) { return zftest::Colour{uint8_t(y % 6 < 2 ? 20 : 200), 128, 128}; });
  FaceEngineState& s = engine.state();
  fpzf_GetHaarEdgeSumMap(&s, 1);
  fpzf_GetHaarEdgeSumMap(&s, 2);
  EXPECT_EQ(zfHaarEdge(s.uprightEdgeSum, 10, 10, 20, 25, 1), 1);
  EXPECT_EQ(zfHaarEdge(s.turnedEdgeSum, 10, 10, 20, 25, 0), 0);
}

TEST(CascadeEvaluation, BinsAreClamped) {
  const LutBinPair bin{8192 - (0 - 385024), 1 << 21};  // bin 24 from v = 0 on
  struct Case {
    int64_t value;
    int32_t bin;
  };
  const Case cases[] = {{-1, 23},
                        {0, 24},
                        {16383, 24},
                        {16384, 25},
                        {-(int64_t{1} << 40), 0},
                        {int64_t{1} << 40, 47},
                        {int64_t{3} << 31, 47}};
  for (const auto& c : cases) EXPECT_EQ(zf::FeatureBin(c.value, bin), c.bin) << c.value;
}

TEST(CascadeEvaluation, StageMarginOfOnePassesZeroRejects) {
  struct Case {
    int32_t lut, stageWord;
    bool face;
    int32_t score;
  };
  // One stage of one feature whose look-up table holds lut everywhere: margin = lut - (word - 358).
  const Case cases[] = {{1000, 1357, true, 0}, {1000, 1358, false, 0}, {5000, 358, true, 4}, {-1, 358, false, 0}};
  for (const auto& c : cases) {
    zftest::MicroFeature f{1, {2, 3, 8, 5}, {0, 3, 4, 5}};
    f.lut = c.lut;
    const auto table = zftest::MicroTable({{f}}, 20, c.stageWord);
    LutHaarCascade* cascade = fpzf_LoadLUTHidCascade(nullptr, table.data(), table.size(), 1);
    ASSERT_NE(cascade, nullptr);
    std::vector<int32_t> sum(30 * 30, 0);
    CvMat mat = cvMat(30, 30, CV_32SC1, sum.data());
    fpzf_zfInitialCascade(cascade, &mat, &mat);
    const zf::CascadeVerdict v = zf::EvaluateWindow(*cascade, sum.data(), 31, 0, 0, 1);
    EXPECT_EQ(v.face, c.face) << c.lut << " " << c.stageWord;
    EXPECT_EQ(v.score, c.score);
    void* block = cascade;
    zf_cvFree(nullptr, &block);
  }
}

TEST(FrameSearch, LargestScaleAndFaceLevels) {
  struct Case {
    const char* what;
    int32_t W, H, levels;
    int32_t level0;
    double s0;
  };
  // 100 x 100: m = 4.95, s0 = 1.2^8 = 4.30 (windows of 86), level 10 - 1 - 8 = 1.
  const Case cases[] = {
      {"100 x 100", 100, 100, 10, 1, 4.2998},
      {"560 x 420", 560, 420, 17, 0, 18.4884},
      {"22 pixels: scale 1 only", 22, 100, 10, 9, 1.0},
      {"21 pixels: nothing to search", 21, 100, 10, 10, 1 / 1.2},
  };
  for (const auto& c : cases) {
    int32_t level0;
    double s0;
    zf::LargestScale(c.W, c.H, c.levels, &level0, &s0);
    EXPECT_EQ(level0, c.level0) << c.what;
    EXPECT_NEAR(s0, c.s0, 1e-3) << c.what;
  }
  EXPECT_EQ(int(20 * 4.29981696 + 0.5), 86);
  struct FaceCase {
    const char* what;
    int32_t size, level;
  };
  // From level 1 at 4.30: sizes in window units 20 x 1.2^k.
  const FaceCase faces[] = {
      {"near a scale", 60, 3}, {"nearer the larger of two scales", 33, 6}, {"larger than the largest", 200, 0}};
  for (const auto& f : faces) EXPECT_EQ(zf::FaceLevel(f.size, 1, 4.29981696), f.level) << f.what;
  // From 5.0: a face of 110 (5.5) lies exactly between 5.0 and 6.0 and takes the smaller scale.
  EXPECT_EQ(zf::FaceLevel(110, 3, 5.0), 3);
  EXPECT_EQ(zf::FaceLevel(111, 3, 5.0), 2);
}

TEST(FrameSearch, LevelsRunDownToScaleOne) {
  // Dividing the scale down by 1.2 ends at 0.9999999999999998 for these pictures (the smaller
  // side 310-639), which lost the 20-pixel windows; the levels end at exactly 1.0.
  for (const auto& [W, H] : {std::pair{560, 420}, std::pair{640, 310}, std::pair{100, 100}}) {
    SCOPED_TRACE(std::to_string(W) + " x " + std::to_string(H));
    int32_t level0;
    double s0;
    zf::LargestScale(W, H, 17, &level0, &s0);
    EXPECT_DOUBLE_EQ(zf::LevelScale(level0, 17), s0);
    EXPECT_EQ(zf::LevelScale(16, 17), 1.0);
    int32_t previous = INT32_MAX;
    for (int32_t level = level0; level < 17; ++level) {
      const int32_t w = int32_t(20 * zf::LevelScale(level, 17) + 0.5);
      EXPECT_LT(w, previous);
      previous = w;
    }
    EXPECT_EQ(previous, 20);
  }
}

TEST(FrameSearch, FeaturesReachAtMostAPixelPastTheWindow) {
  // Anchors and extents of a feature are rounded apart: at some sizes a feature ends a pixel
  // past the window, and a window on the last row or column would read outside the sum image.
  EngineFixture engine(560, 420, 3);
  const LutHaarCascade& cascade = *engine.handle()->cascade;
  bool past = false;
  for (int32_t level = 0; level < cascade.levelCount; ++level)
    for (int32_t orientation = 1; orientation <= 3; ++orientation) {
      const int32_t w = int32_t(20 * zf::LevelScale(level, cascade.levelCount) + 0.5);
      const zf::CascadeReach reach = zf::FeatureReach(cascade, level, orientation);
      EXPECT_LE(std::max(reach.x, reach.y), w + 1) << level << " " << orientation;
      EXPECT_GE(std::max(reach.x, reach.y), w - 1) << level << " " << orientation;
      past = past || std::max(reach.x, reach.y) > w;
    }
  EXPECT_TRUE(past);
}

TEST(FrameSearch, SearchMapSteersTheLevels) {
  // One tracked face (cell 2) at level 5; 17 levels.
  const int32_t faceLevels[] = {5};
  struct Case {
    const char* what;
    uint8_t cell;
    int32_t level, smallest;
    bool examined;
  };
  const Case cases[] = {
      {"closed cell", 0, 5, 5, false},
      {"near the face, 2 levels larger", 2, 3, 5, true},
      {"near the face, 3 levels larger", 2, 2, 5, false},
      {"near the face, 2 levels smaller", 2, 7, 5, true},
      {"near the face, 3 levels smaller", 2, 8, 5, false},
      {"free, up to 3 levels past the smallest face level", 1, 8, 5, true},
      {"free, 4 levels past", 1, 9, 5, false},
      {"free, larger scales", 1, 0, 5, true},
      {"free with no face tracked", 1, 16, 18, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(zf::SearchMapAllows(c.cell, c.level, faceLevels, c.smallest, 17), c.examined) << c.what;
}

// Whole frames on drawn pictures: what the search does around tracked faces and small pictures.
TEST(FrameSearch, TinyPictureRunsNoSearch) {
  EngineFixture engine(21, 60, 3);
  engine.Paint([](int x, int y) { return zftest::Colour{uint8_t((x * 37 + y * 11) & 0xFF), 128, 128}; });
  ASSERT_TRUE(zf::ComputeIntegrals(engine.pool(), engine.state()));
  CvMemStorage* storage = zf::CreateSequenceStorage();
  const uint64_t before = engine.PoolFreeBytes();
  EXPECT_EQ(fpzf_zfHaarDetectObjects(engine.pool(), &engine.list(), &engine.state(), engine.handle()->cascade,
                                     &engine.result(), storage, 1, nullptr, nullptr),
            0);
  EXPECT_EQ(engine.list().count, 0);
  EXPECT_EQ(engine.PoolFreeBytes(), before);
  zf::ReleaseSequenceStorage(&storage);
}

// The astronaut shrunk (by default to a fifth: its face about 20 pixels) on a grey wall, the
// photo's top-left at (x0, y0) and cut where it leaves the wall.
void PaintSmallAstronaut(EngineFixture& engine, const qim::codecs::DecodedImage& photo, int x0, int y0,
                         int shrink = 5) {
  engine.Paint([&](int x, int y) {
    const int px = (x - x0) * shrink, py = (y - y0) * shrink;
    if (px < 0 || py < 0 || px >= photo.width || py >= photo.height) return zftest::Colour{110, 128, 128};
    const uint8_t* p = photo.pixels.data() + (size_t(py) * photo.width + px) * 3;
    return zftest::Colour{uint8_t((9617 * p[1] + 1868 * p[0] + 4899 * p[2] + 8192) >> 14), 128, 128};
  });
}

// One upright search of the painted picture with the whole map free; the faces it admits, and
// in evaluations (when given) every scale the cascade was run on.
std::vector<FaceRect16> SearchOnce(EngineFixture& engine, std::vector<zf::ScaleEvaluation>* evaluations = nullptr) {
  EXPECT_TRUE(zf::ComputeIntegrals(engine.pool(), engine.state()));
  engine.FillSearchMap(1);
  fpzf_GetHaarEdgeSumMap(&engine.state(), 1);
  CvMemStorage* storage = zf::CreateSequenceStorage();
  zf::SearchObserver record;
  if (evaluations) record = [evaluations](const zf::ScaleEvaluation& e) { evaluations->push_back(e); };
  EXPECT_EQ(zf::HaarDetectObjects(engine.pool(), &engine.list(), &engine.state(), engine.handle()->cascade,
                                  &engine.result(), storage, 1, nullptr, nullptr, record),
            0);
  zf::ReleaseSequenceStorage(&storage);
  return {engine.list().rect, engine.list().rect + engine.list().count};
}

// A window that leaves less than one step of room in either direction is not searched: its
// scale never reaches the cascade, in the central search or the border bands.
TEST(FrameSearch, ScaleWhoseWindowLeavesNoStepIsNotEvaluated) {
  struct Case {
    const char* what;
    int32_t W, H;
    int32_t firstLevel;  // the largest evaluated scale; -1 none
  };
  // Ten levels; level 1 is scale 4.30 (86-pixel windows), level 2 scale 3.58 (72), level 9 scale 1.
  const Case cases[] = {
      {"one pixel beside the largest window", 87, 87, 2},
      {"one pixel below the largest window, room across", 200, 87, 2},
      {"two pixels beside the smallest window: a step is two", 22, 60, -1},
      {"three pixels beside the smallest window: one step", 23, 60, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture engine(c.W, c.H, 3);
    engine.Paint([](int x, int y) { return zftest::Colour{uint8_t((x * 37 + y * 11) & 0xFF), 128, 128}; });
    std::vector<zf::ScaleEvaluation> evaluations;
    SearchOnce(engine, &evaluations);
    int32_t first = INT32_MAX;
    for (const auto& e : evaluations) first = std::min(first, e.level);
    EXPECT_EQ(evaluations.empty() ? -1 : first, c.firstLevel);
    const auto centreAt = [&](int32_t level) {
      return std::any_of(evaluations.begin(), evaluations.end(),
                         [&](const auto& e) { return e.area == zf::SearchArea::kCentre && e.level == level; });
    };
    if (c.firstLevel >= 0) {
      EXPECT_TRUE(centreAt(c.firstLevel));
    }
  }
}

// The central search ends the frame's search when the association says every tracked face is
// found again: the border bands are not searched. Without that stop they follow at every scale.
// Two frames of one picture: the first admits the face, the second tracks it.
TEST(FrameSearch, StopInTheCentreLeavesTheBorderUnsearched) {
  qim::codecs::DecodedImage photo;
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo));
  EngineFixture engine(560, 420, 3);
  PaintSmallAstronaut(engine, photo, 150, 80, 2);
  for (const bool tracked : {false, true}) {
    SCOPED_TRACE(tracked ? "the tracked face is found in the centre" : "nothing tracked yet");
    std::vector<zf::ScaleEvaluation> evaluations;
    const std::vector<FaceRect16> faces = SearchOnce(engine, &evaluations);
    ASSERT_EQ(faces.size(), 1u);
    const auto border = std::count_if(evaluations.begin(), evaluations.end(),
                                      [](const auto& e) { return e.area == zf::SearchArea::kBorder; });
    const auto stops = std::count_if(evaluations.begin(), evaluations.end(), [](const auto& e) { return e.stop; });
    if (tracked) {
      EXPECT_EQ(stops, 1);
      EXPECT_TRUE(evaluations.back().stop);
      EXPECT_EQ(border, 0);
    } else {
      const int32_t levels = engine.handle()->cascade->levelCount;
      int32_t level0;
      double s0;
      zf::LargestScale(560, 420, levels, &level0, &s0);
      EXPECT_EQ(stops, 0);
      EXPECT_EQ(border, levels - level0) << "every scale's bands";
    }
  }
}

// Only 20-pixel windows see these faces: the search must reach scale 1.0, and in the second
// picture take the window whose last row is the picture's last row (a side band's lowest row).
TEST(FrameSearch, FindsFacesOfTheSmallestWindowAndOnTheBottomEdge) {
  qim::codecs::DecodedImage photo;
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo));
  struct Case {
    const char* what;
    int32_t W, H, x0, y0;
    FaceRect16 face;
  };
  const Case cases[] = {
      {"20-pixel face in the component's 560 x 420", 560, 420, 240, 180, {275, 194, 294, 213}},
      {"face on the bottom edge", 120, 30, -33, -3, {2, 10, 21, 29}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture engine(c.W, c.H, 3);
    PaintSmallAstronaut(engine, photo, c.x0, c.y0);
    const std::vector<FaceRect16> faces = SearchOnce(engine);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(std::tie(faces[0].left, faces[0].top, faces[0].right, faces[0].bottom),
              std::tie(c.face.left, c.face.top, c.face.right, c.face.bottom));
  }
}

}  // namespace

namespace {

// The engine's evaluation (its sums and squared sums, ComputeInvVar, the last level of its
// cascade) gives the verdicts of face-cascade-convert --check (a one-level cascade and the
// normaliser of the contrast) on every window of a photo, bit for bit.
TEST(CascadeEvaluation, EngineAgreesWithTheCheckOnEveryWindow) {
  qim::codecs::DecodedImage photo;
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo));
  for (int scaleDown : {1, 5}) {
    SCOPED_TRACE(scaleDown);
    const int W = photo.width / scaleDown, H = photo.height / scaleDown;
    EngineFixture engine(W, H, 3);
    engine.Paint([&](int x, int y) {
      const uint8_t* p = photo.pixels.data() + (size_t(y * scaleDown) * photo.width + x * scaleDown) * 3;
      return zftest::Colour{uint8_t((9617 * p[1] + 1868 * p[0] + 4899 * p[2] + 8192) >> 14), 128, 128};
    });
    FaceEngineState& s = engine.state();
    ASSERT_TRUE(zf::ComputeIntegrals(engine.pool(), s));
    LutHaarCascade& cascade = *engine.handle()->cascade;
    const int32_t last = cascade.levelCount - 1;
    zfSetImagesForHaarClassifierCascade(&cascade, 1.0);

    LutHaarCascade* check = fpzf_LoadLUTHidCascade(nullptr, zfFaceModelTable, zfFaceModelTableWords, 1);
    ASSERT_NE(check, nullptr);
    const CvMat sum = zf::WorkImageAsMat(*s.sum), squares = zf::WorkImageAsMat(*s.sqsum);
    fpzf_zfInitialCascade(check, &sum, &squares);
    zfSetImagesForHaarClassifierCascade(check, 1.0);

    const auto* sums = reinterpret_cast<const int32_t*>(s.sum->pixels);
    const auto* wide = reinterpret_cast<const int64_t*>(s.sqsum->pixels);
    const auto* narrow = reinterpret_cast<const uint32_t*>(s.sqsum->pixels);
    int windows = 0, faces = 0;
    for (int y = 0; y + 20 < H; ++y)
      for (int x = 0; x + 20 < W; ++x) {
        const int32_t index = y * (W + 1) + x;
        WindowCandidate candidate{index, 0};
        ComputeInvVar(&cascade, &s, last, &candidate, 1);
        const zf::CascadeVerdict engineVerdict =
            zf::EvaluateWindow(cascade, sums, index, candidate.normaliser, last, 1);
        const int32_t* c = check->normCorners;
        const int64_t sv = int64_t{sums[index + c[4]]} - sums[index + c[5]] - sums[index + c[6]] + sums[index + c[7]];
        const int64_t q = s.sqsum->depth == kWorkDepth64S
                              ? wide[index + c[0]] - wide[index + c[1]] - wide[index + c[2]] + wide[index + c[3]]
                              : int64_t{uint32_t(narrow[index + c[0]] - narrow[index + c[1]] - narrow[index + c[2]] +
                                                 narrow[index + c[3]])};
        const int32_t normaliser = zf::NormaliserFromVariance(check->windowArea[0] * q - sv * sv);
        const zf::CascadeVerdict checkVerdict = zf::EvaluateWindow(*check, sums, index, normaliser, 0, 1);
        ++windows;
        faces += checkVerdict.face;
        ASSERT_EQ(candidate.normaliser, normaliser) << x << "," << y;
        ASSERT_EQ(std::tie(engineVerdict.stagesPassed, engineVerdict.face, engineVerdict.score),
                  std::tie(checkVerdict.stagesPassed, checkVerdict.face, checkVerdict.score))
            << x << "," << y;
      }
    EXPECT_GT(windows, 1000);
    if (scaleDown == 5) {
      EXPECT_GT(faces, 0) << "the face is 20 pixels wide at a fifth";
    }
    void* block = check;
    zf_cvFree(nullptr, &block);
  }
}

}  // namespace
