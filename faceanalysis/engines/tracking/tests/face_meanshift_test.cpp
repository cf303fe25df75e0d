#include "tracking/meanshift.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine_fixture.h"
#include "facetest/face_data.h"
#include "tracking/colour_models.h"

namespace {

using zftest::Colour;
using zftest::EngineFixture;

const Colour kSkin{150, 100, 170}, kWall{60, 128, 128};

// Paints a skin square over wall and gives face 0 a new colour model of modelRect in slot 1.
void ModelOf(EngineFixture& engine, FaceRect16 modelRect, const std::function<Colour(int, int)>& picture) {
  engine.Paint(picture);
  engine.SetFaces({{modelRect, 1, 1}});
  ASSERT_EQ(HistogramMaintenance(&engine.state(), &engine.list()), 0);
  ASSERT_EQ(engine.list().histogramSlot[0], 1);
}

std::function<Colour(int, int)> Block(int32_t left, int32_t top, int32_t width, int32_t height, Colour inside = kSkin) {
  return [=](int x, int y) { return x >= left && x < left + width && y >= top && y < top + height ? inside : kWall; };
}

std::function<Colour(int, int)> Square(int32_t left, int32_t top, int32_t side, Colour inside = kSkin) {
  return Block(left, top, side, side, inside);
}

TEST(MeanShift, SyntheticFaces) {
  struct Case {
    const char* what;
    FaceRect16 modelRect;
    std::function<Colour(int, int)> model;  // picture the model is made on
    std::function<Colour(int, int)> frame;  // picture of the tracked frame
    FaceRect16 start;
    int32_t followed;
    FaceRect16 end;
  };
  // The integer centroid of an even-sided block lies half a pixel up and left of its centre, and
  // the climb stops where that centroid stops moving.
  const Case cases[] = {
      {"a resting face settles one pixel up and left",
       {40, 40, 79, 79},
       Square(40, 40, 40),
       Square(40, 40, 40),
       {40, 40, 79, 79},
       1,
       {39, 39, 78, 78}},
      {"a one-pixel move keeps the rectangle and counts as followed",
       {40, 40, 79, 79},
       Square(40, 40, 40),
       Square(41, 40, 40),
       {40, 40, 79, 79},
       1,
       {40, 40, 79, 79}},
      {"a move of 6 pixels is followed",
       {40, 40, 79, 79},
       Square(40, 40, 40),
       Square(46, 40, 40),
       {40, 40, 79, 79},
       1,
       {44, 39, 83, 78}},
      {"at the left border a move to the left stops at 0 and keeps the width",
       {0, 40, 39, 79},
       Block(0, 40, 20, 40),
       Block(0, 40, 20, 40),
       {4, 40, 43, 79},
       1,
       {0, 39, 39, 78}},
      {"a dark inner region is lost even with matching colours",
       {40, 40, 79, 79},
       Square(40, 40, 40, {5, 90, 180}),
       Square(40, 40, 40, {5, 90, 180}),
       {40, 40, 79, 79},
       0,
       {40, 40, 79, 79}},
      {"other colours are lost",
       {40, 40, 79, 79},
       Square(40, 40, 40),
       Square(40, 40, 40, {150, 200, 60}),
       {40, 40, 79, 79},
       0,
       {40, 40, 79, 79}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture engine(128, 128);
    ModelOf(engine, c.modelRect, c.model);
    engine.Paint(c.frame);
    FaceRect16 rect = c.start;
    EXPECT_EQ(zfTrackFaceMeanshift(&engine.list(), &rect, 1, &engine.state()), c.followed);
    EXPECT_EQ(std::tie(rect.left, rect.top, rect.right, rect.bottom),
              std::tie(c.end.left, c.end.top, c.end.right, c.end.bottom));
  }
}

TEST(MeanShift, TotalMoveStaysWithinHalfTheWidth) {
  // A 40-wide rectangle may move 20 pixels in all (L2 = 400). After a jump of 24 it climbs by 11,
  // 6 and 3 (with 1 up): the third step would bring it to 20^2 + 1^2 > 400 and is not taken.
  // After a jump of 30 the allowed moves leave too little of the face in it: lost.
  struct Case {
    int32_t jump, followed, left;
  };
  const Case cases[] = {{24, 1, 57}, {30, 0, 40}};
  for (const auto& c : cases) {
    EngineFixture engine(160, 128);
    ModelOf(engine, {40, 40, 79, 79}, Square(40, 40, 40));
    engine.Paint(Square(40 + c.jump, 40, 40));
    FaceRect16 rect{40, 40, 79, 79};
    EXPECT_EQ(zfTrackFaceMeanshift(&engine.list(), &rect, 1, &engine.state()), c.followed) << c.jump;
    EXPECT_EQ(rect.left, c.left) << c.jump;
    EXPECT_EQ(rect.right - rect.left, 39);
  }
}

TEST(MeanShift, BackProjectionWritesTheRatioOfEachPixel) {
  EngineFixture engine(16, 16);
  engine.Paint([](int x, int) { return Colour{100, uint8_t(24 * (x / 2)), 0}; });
  std::vector<int32_t> ratios(kHistogramBins, 0);
  for (int cell = 0; cell < 8; ++cell) ratios[zf::ColourBin(100, uint8_t(24 * cell), 0)] = 256 + cell;
  FaceEngineState& s = engine.state();
  std::memset(s.backProjection->pixels, 0xEE, size_t(s.backProjection->rowStep) * s.backProjection->height);
  const FaceRect16 rect{3, 2, 6, 2};
  zfGetBackProject(&rect, s.backProjection, ratios.data(), s.planeU, s.planeV, s.grey);
  const uint8_t* row = s.backProjection->pixels + 2 * s.backProjection->rowStep;
  // Pixels 3 and 4 share cell 1, 5 and 6 cell 2; the low byte of 256 + cell is the cell.
  EXPECT_EQ(std::vector<int>(row + 2, row + 8), (std::vector<int>{0xEE, 1, 1, 2, 2, 0xEE}));
  const FaceRect16 empty{6, 2, 5, 2};
  zfGetBackProject(&empty, s.backProjection, ratios.data(), s.planeU, s.planeV, s.grey);
  EXPECT_EQ(row[5], 2);
}

TEST(MoveTrackHist, FoundFacesFillTheGaps) {
  struct Case {
    const char* what;
    std::vector<int32_t> found;      // per list place, before
    std::vector<int32_t> leftAfter;  // rectangle lefts of the first places after
    int32_t count;
  };
  // Face k has left 10 k and histogram slot k + 1.
  const Case cases[] = {
      {"places 0 and 2 lost, 1 and 3 found", {0, 1, 0, 1}, {30, 10}, 2},
      {"only place 3 found", {0, 0, 0, 1}, {30}, 1},
      {"all found", {1, 2, 1, 1}, {0, 10, 20, 30}, 4},
      {"none found", {0, 0, 0, 0}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture engine(64, 64, 4);
    std::vector<zftest::FaceSpec> faces;
    for (int k = 0; k < 4; ++k) faces.push_back({{10 * k, 0, 10 * k + 7, 7}, 2, 1, c.found[k], k, k + 1});
    engine.SetFaces(faces);
    MoveTrackHist(&engine.list(), &engine.state());
    const TrackedFaceList& l = engine.list();
    EXPECT_EQ(l.count, c.count);
    for (size_t i = 0; i < c.leftAfter.size(); ++i) {
      EXPECT_EQ(l.rect[i].left, c.leftAfter[i]) << i;
      EXPECT_EQ(l.histogramSlot[i], c.leftAfter[i] / 10 + 1) << "a moved face keeps its slot number";
      EXPECT_EQ(l.framesWithoutDetection[i], c.leftAfter[i] / 10);
      EXPECT_NE(l.foundFlag[i], 0);
    }
    for (int32_t i = c.count; i < 4; ++i)
      if (!c.found[i]) {
        EXPECT_EQ(l.foundFlag[i], 0) << i;
      }
  }
  EngineFixture engine(64, 64, 4);
  engine.SetFaces({{{0, 0, 7, 7}, 2, 1, 0, 0, 1}, {{30, 0, 37, 7}, 3, 1, 1, 5, 2}});
  MoveTrackHist(&engine.list(), &engine.state());
  const TrackedFaceList& l = engine.list();
  EXPECT_EQ(std::tie(l.histogramSlot[1], l.reported[1], l.framesWithoutDetection[1], l.confirmation[1], l.foundFlag[1]),
            std::make_tuple(0, 0, 0, 0, 0))
      << "the place a face moved from is cleared";
}

// The astronaut's face, labelled once, is followed by its colours when the picture moves.
class AstronautTracking : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo_));
    int32_t pitch = 0;
    yuyv_ = facetest::ToYuyv(photo_, pitch);
    pitch_ = pitch;
    std::ifstream labels(FACE_LABELS_CSV);
    for (std::string line; std::getline(labels, line);) {
      if (line.rfind("astronaut.png,", 0) != 0) continue;
      std::replace(line.begin(), line.end(), ',', ' ');
      std::istringstream in(line.substr(14));
      int32_t x, y, w, h;
      in >> x >> y >> w >> h;
      face_ = {x, y, x + w - 1, y + w - 1};
    }
    ASSERT_GT(face_.right, 0) << "no label for astronaut.png";
  }

  // The photo moved by (dx, dy), edges repeated, as the engine's working planes.
  std::function<Colour(int, int)> Shifted(int dx, int dy) {
    return [=, this](int x, int y) {
      const int sx = std::clamp(x - dx, 0, photo_.width - 1), sy = std::clamp(y - dy, 0, photo_.height - 1);
      const uint8_t* pair = yuyv_.data() + size_t(sy) * pitch_ + (sx & ~1) * 2;
      return Colour{pair[(sx & 1) * 2], pair[1], pair[3]};
    };
  }

  qim::codecs::DecodedImage photo_;
  std::vector<uint8_t> yuyv_;
  int32_t pitch_ = 0;
  FaceRect16 face_{};
};

// Mean shift settles on the mode of the face's colours, which lies a few pixels from the centre
// of the labelled box (the hair is above the skin): the unmoved picture gives the rest position,
// and every shifted picture must move the result by the shift.
TEST_F(AstronautTracking, FollowsShiftsOfUpToEightPixels) {
  EngineFixture engine(photo_.width, photo_.height, 4);
  ModelOf(engine, face_, Shifted(0, 0));
  FaceRect16 rest = face_;
  ASSERT_EQ(zfTrackFaceMeanshift(&engine.list(), &rest, 1, &engine.state()), 1);
  EXPECT_LE(std::abs(rest.left - face_.left) + std::abs(rest.top - face_.top), 20) << "near the labelled box";
  for (int dy = -8; dy <= 8; dy += 2)
    for (int dx = -8; dx <= 8; dx += 2) {
      engine.Paint(Shifted(dx, dy));
      FaceRect16 rect = face_;
      ASSERT_EQ(zfTrackFaceMeanshift(&engine.list(), &rect, 1, &engine.state()), 1) << dx << "," << dy;
      EXPECT_LE(std::abs(rect.left - rest.left - dx), 2) << dx << "," << dy;
      EXPECT_LE(std::abs(rect.top - rest.top - dy), 2) << dx << "," << dy;
    }
}

TEST_F(AstronautTracking, FaceFreeRegionIsLost) {
  qim::codecs::DecodedImage coffee;
  ASSERT_TRUE(facetest::LoadFacePhoto("coffee.png", coffee));
  int32_t pitch = 0;
  const auto coffeeYuyv = facetest::ToYuyv(coffee, pitch);
  EngineFixture engine(photo_.width, photo_.height, 4);
  ModelOf(engine, face_, Shifted(0, 0));
  engine.Paint([&](int x, int y) {
    const int sx = std::min(x, coffee.width - 1), sy = std::min(y, coffee.height - 1);
    const uint8_t* pair = coffeeYuyv.data() + size_t(sy) * pitch + (sx & ~1) * 2;
    return Colour{pair[(sx & 1) * 2], pair[1], pair[3]};
  });
  FaceRect16 rect = face_;
  EXPECT_EQ(zfTrackFaceMeanshift(&engine.list(), &rect, 1, &engine.state()), 0);
  EXPECT_EQ(rect.left, face_.left);
}

}  // namespace
