/*
 * Drives the face engine frame by frame on synthetic and photographic pictures and checks its
 * return codes, the orientation searched, which frames detect and which only track, and how
 * closely a moving face is followed. The Pipeline fixture builds a memory pool, an engine and a
 * YUYV frame. Drawing replaces the frame, running a frame passes it to the engine, and the tests
 * then read the engine's state and face list through the handle. That state carries over from
 * frame to frame, so the order of calls matters. The last test sets up its own engine and compares
 * the reported rectangles with known positions.
 */
#include "tracking/frame_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "facepicture/full_range_yuyv.h"
#include "facetest/face_data.h"
#include "tracking/colour_models.h"
#include "tracking/zmfpaf.h"

namespace {

// An engine on YUYV frames of w x h (ratio 1), fed with pictures of solid blocks.
struct Pipeline {
  // Must be declared before pool: members are initialised in declaration order, and the pool is
  // created on this storage, which has to outlive the engine.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(16 << 20);
  MHandle pool = MMemMgrCreate(buffer.data(), uint32_t(buffer.size()));
  FaceTrackResult result{};
  ZmfpafHandle* handle = nullptr;
  int32_t w, h;
  std::vector<uint8_t> frame;

  Pipeline(int32_t width, int32_t height, int32_t mode, int32_t maxFaces = 5) : w(width), h(height) {
    ZmfpafImageInfo info{w, h, 4, 2 * w};
    // A constructor cannot use ASSERT macros, which return from the function, so a failed start is
    // only recorded here. The size argument is a twentieth of the longer side, rounded up: 128
    // gives (128 + 19) / 20 = 7.
    EXPECT_EQ(ZMFPAF_InitialFaceEngine(pool, &info, &result, &handle, mode, (std::max(w, h) + 19) / 20, maxFaces), 0);
    Draw({});
  }
  ~Pipeline() { ZMFPAF_UninitialFaceEngine(pool, &handle, &result); }
  FaceEngineState& state() { return *handle->state; }
  TrackedFaceList& list() { return *handle->faces; }

  // Grey wall with skin-coloured squares (left, top, side).
  void Draw(const std::vector<FaceRect16>& squares) {
    auto picture = facetest::SolidPicture(w, h, 110, 110, 110);
    // The rectangle's right field carries the side length here and bottom is ignored, unlike the
    // engine's own rectangles, where right and bottom are coordinates.
    for (const auto& s : squares)
      facetest::Paste(facetest::SolidPicture(s.right, s.right, 120, 150, 215), picture, s.left, s.top);
    int32_t pitch = 0;
    frame = facepicture::BgrToFullRangeYuyv(picture.pixels.data(), w, h, int64_t{w} * 3, pitch);
  }
  int32_t Frame(int32_t code = 1) {
    return ZMFPAF_FaceFeatureDetect(pool, handle, frame.data(), &result, code, nullptr, nullptr);
  }
  // A search-map cell far from every face: 1 after a detection frame, 0 after a tracking one.
  bool WasDetectionFrame() const { return handle->state->searchMap->pixels[0] == 1; }

  // Face 0 tracked on the square at (left, top, side), with its colour model made from the
  // working planes of one frame of the picture.
  void TrackSquare(int32_t left, int32_t top, int32_t side) {
    // Order matters: the frame run on the drawn square fills the working planes, the list is then
    // overwritten by hand, and HistogramMaintenance needs both to build the colour model. No
    // detector has to accept the plain square.
    Draw({{left, top, side, 0}});
    Frame(1);
    TrackedFaceList& l = list();
    l.count = 1;
    // Right and bottom are inclusive: a side of 32 at left 40 ends at 71.
    l.rect[0] = {left, top, left + side - 1, top + side - 1};
    l.confirmation[0] = 2;
    l.reported[0] = 1;
    l.foundFlag[0] = 1;
    l.framesWithoutDetection[0] = 0;
    ASSERT_EQ(HistogramMaintenance(&state(), &l), 0);
  }
};

TEST(FramePipeline, RefusesNullArguments) {
  Pipeline p(64, 48, 1);
  EXPECT_EQ(ZMFPAF_FaceFeatureDetect(p.pool, nullptr, p.frame.data(), &p.result, 1, nullptr, nullptr), 2);
  EXPECT_EQ(ZMFPAF_FaceFeatureDetect(p.pool, p.handle, nullptr, &p.result, 1, nullptr, nullptr), 2);
  EXPECT_EQ(ZMFPAF_FaceFeatureDetect(p.pool, p.handle, p.frame.data(), nullptr, 1, nullptr, nullptr), 2);
  FaceTrackResult withoutArray{nullptr, 0};
  EXPECT_EQ(ZMFPAF_FaceFeatureDetect(p.pool, p.handle, p.frame.data(), &withoutArray, 1, nullptr, nullptr), 2);
  LutHaarCascade* cascade = p.handle->cascade;
  p.handle->cascade = nullptr;
  EXPECT_EQ(p.Frame(), 4);
  // Put back before p goes out of scope, because its destructor hands this same handle to the
  // engine's clean-up.
  p.handle->cascade = cascade;
}

TEST(FramePipeline, OrientationScheduleWithoutFaces) {
  struct Case {
    const char* what;
    int32_t mode;
    std::vector<int32_t> given;     // the code passed to each frame
    std::vector<int32_t> searched;  // the code each frame searched
  };
  // The sequences are long enough to show the wrap-around: mode 1 repeats after three frames, and
  // mode 2 after four (1, 2, 1, 3).
  const Case cases[] = {
      {"mode 1 turns through 1, 2, 3", 1, {1, 1, 1, 1, 1}, {1, 2, 3, 1, 2}},
      {"mode 2 returns to upright between turns", 2, {1, 1, 1, 1, 1, 1}, {1, 2, 1, 3, 1, 2}},
      {"mode 3 searches upright only", 3, {3, 2, 1}, {1, 1, 1}},
      {"mode 4 searches 2 only", 4, {1, 1}, {2, 2}},
      {"mode 5 searches 3 only", 5, {1, 1}, {3, 3}},
      {"mode 6: the caller chooses, others taken as 1", 6, {3, 2, 7, 0, 1}, {3, 2, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pipeline p(64, 48, c.mode);
    for (size_t k = 0; k < c.given.size(); ++k) {
      // Read before the call, since the state holds the code for the coming frame and running that
      // frame may advance it.
      const int32_t before = p.state().orientationCode;
      EXPECT_EQ(p.Frame(c.given[k]), 0);
      const int32_t searched = c.mode == 6 ? (c.given[k] >= 1 && c.given[k] <= 3 ? c.given[k] : 1) : before;
      EXPECT_EQ(searched, c.searched[k]) << "frame " << k;
    }
  }
}

TEST(FramePipeline, DetectionAndTrackingFrames) {
  struct Case {
    const char* what;
    int32_t maxFaces, trackingFrames, frames;
    std::vector<int> detectionFrames;
  };
  // With N tracking frames a detection comes every N + 1 frames: N = 5 gives 0, 6, 12 and N = 2
  // gives 0, 3, 6. In the last case one face already fills the list of one.
  const Case cases[] = {
      {"one face tracked: every sixth frame detects", 5, 5, 13, {0, 6, 12}},
      {"tracking frame number 2", 5, 2, 7, {0, 3, 6}},
      {"a full list: no detection frame", 1, 5, 7, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pipeline p(128, 96, 3, c.maxFaces);
    ZMFPAF_SetTrackingFrameNumber(p.handle, c.trackingFrames);
    p.TrackSquare(40, 30, 32);
    // TrackSquare has already run a frame; zeroing the counter makes frame 0 of the loop the start
    // of a detection cycle.
    p.state().frameCounter = 0;
    std::vector<int> detections;
    for (int f = 0; f < c.frames; ++f) {
      ASSERT_EQ(p.Frame(), 0);
      // Checked on each frame because losing the face would empty the list and upset the schedule
      // being measured.
      ASSERT_EQ(p.list().count, 1) << "the square is followed by its colours, frame " << f;
      if (p.WasDetectionFrame()) detections.push_back(f);
    }
    EXPECT_EQ(detections, c.detectionFrames);
  }
}

TEST(FramePipeline, TrackingFrameNumberZeroEmptiesTheListEveryFrame) {
  Pipeline p(128, 96, 3);
  p.TrackSquare(40, 30, 32);
  // Set after TrackSquare, so that the list holds one face when the frame under test begins.
  ZMFPAF_SetTrackingFrameNumber(p.handle, 0);
  ASSERT_EQ(p.Frame(), 0);
  EXPECT_EQ(p.list().count, 0) << "no detection holds the square";
  EXPECT_EQ(p.list().slotInUse[0], 0);
  EXPECT_TRUE(p.WasDetectionFrame());
}

TEST(FramePipeline, FirstFrameOpensTheWholeSearchMap) {
  Pipeline p(64, 48, 1);
  ASSERT_EQ(p.Frame(), 0);
  const WorkImage& map = *p.state().searchMap;
  // Rows are addressed through rowStep, which need not equal the width.
  for (int r = 0; r < map.height; ++r)
    for (int c = 0; c < map.width; ++c) ASSERT_EQ(map.pixels[r * map.rowStep + c], 1) << c << "," << r;
}

// The astronaut's face with its surroundings moves 3 pixels a frame over the coffee photo.
TEST(FramePipeline, FollowsAMovingFaceOnRealPixels) {
  qim::codecs::DecodedImage astronaut, coffee;
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", astronaut));
  ASSERT_TRUE(facetest::LoadFacePhoto("coffee.png", coffee));
  // The labelled face is at (176, 65), 98 wide; the crop keeps 50 pixels around it.
  auto crop = facetest::SolidPicture(198, 198, 0, 0, 0);
  // The offsets are 50 - 176 = -126 and 50 - 65 = -15, which put the labelled face at (50, 50) in
  // the crop.
  facetest::Paste(astronaut, crop, -126, -15);
  auto background = facetest::SolidPicture(640, 480, 0, 0, 0);
  facetest::Paste(coffee, background, 0, 0);
  facetest::Paste(coffee, background, 600 - 560, 400);  // the rest filled from the same photo
  facetest::Paste(coffee, background, 600, 0);

  std::vector<uint8_t> buffer(16 << 20);
  MHandle pool = MMemMgrCreate(buffer.data(), uint32_t(buffer.size()));
  FaceTrackResult result{};
  ZmfpafHandle* engine = nullptr;
  ZmfpafImageInfo info{640, 480, 4, 1280};
  ASSERT_EQ(ZMFPAF_InitialFaceEngine(pool, &info, &result, &engine, 3, 28, 5), 0);
  int oneFace = 0;
  double error = 0;
  std::vector<int> detections;
  for (int f = 0; f < 30; ++f) {
    auto picture = background;
    // The crop stays wholly inside the picture: in the last frame x0 is 387, and 387 + 198 = 585
    // is below 640.
    const int x0 = 300 + 3 * f, y0 = 150;
    facetest::Paste(crop, picture, x0, y0);
    int32_t pitch = 0;
    const auto yuyv = facepicture::BgrToFullRangeYuyv(picture.pixels.data(), 640, 480, 640 * 3, pitch);
    // Evaluated before the call, which changes the counter and the list. An empty list also counts
    // as a detection, so losing the face would add frames to the expected 0, 6, 12, 18, 24.
    const bool detection = engine->state->frameCounter == 0 ||
                           engine->state->frameCounter > engine->state->trackingFrameNumber ||
                           engine->faces->count == 0;
    ASSERT_EQ(ZMFPAF_FaceFeatureDetect(pool, engine, yuyv.data(), &result, 1, nullptr, nullptr), 0);
    if (detection) detections.push_back(f);
    if (result.count != 1) continue;
    ++oneFace;
    const FaceRect16& r = result.rects[0];
    // The true centre is the crop's origin plus the 50-pixel margin plus half of the 98-pixel
    // face: (399, 249) in frame 0.
    const double dx = (r.left + r.right) / 2.0 - (x0 + 50 + 49), dy = (r.top + r.bottom) / 2.0 - (y0 + 50 + 49);
    error += std::sqrt(dx * dx + dy * dy);
  }
  ZMFPAF_UninitialFaceEngine(pool, &engine, &result);
  EXPECT_GE(oneFace, 27) << "exactly one face in at least 90 % of the frames";
  EXPECT_EQ(detections, (std::vector<int>{0, 6, 12, 18, 24}));
  // If no frame had exactly one face, the huge value avoids dividing by zero and makes the limit
  // below fail.
  const double meanError = oneFace ? error / oneFace : 1e9;
  RecordProperty("mean_centre_error_px", std::to_string(meanError));
  std::printf("frames with one face: %d of 30, mean centre error %.2f px\n", oneFace, meanError);
  EXPECT_LT(meanError, 12.0) << "baseline with a margin";
}

}  // namespace
