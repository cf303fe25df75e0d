#include "blink/zsbd.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "blink/eye_table.h"
#include "cascade/lut_table.h"
#include "cascade/window_grouping.h"
#include "facetest/engine_inputs.h"
#include "facetest/face_data.h"
#include "facetest/test_pool.h"

namespace {

using Pool = facetest::TestPool;

struct Outcome {
  int32_t status;
  std::vector<int32_t> codes;
  std::vector<FaceRect16> rects;
  int32_t open;
};

Outcome Detect(qim::codecs::DecodedImage& photo, std::vector<FaceRect16> faces, std::vector<int32_t> orients,
               lutcascade::EngineCancelProc cancel = nullptr, void* user = nullptr) {
  Pool pool;
  ZsbdEngine* engine = nullptr;
  EXPECT_EQ(ZSBD_InitBlinkEngine(pool.handle, &engine), 0);
  EngineOffscreen picture = facetest::BgrOffscreen(photo);
  FaceList list{faces.data(), orients.data(), int32_t(faces.size())};
  ZsbdResult result{};
  Outcome run{ZSBD_BlinkDetect(pool.handle, engine, &picture, &list, &result, cancel, user), {}, {}, result.openCount};
  if (result.codes) run.codes.assign(result.codes, result.codes + result.faceCount);
  if (result.rects) run.rects.assign(result.rects, result.rects + result.faceCount);
  EXPECT_EQ(ZSBD_UninitBlinkEngine(pool.handle, &engine), 0);
  EXPECT_EQ(engine, nullptr);
  return run;
}

TEST(BlinkEngineTest, OpenEyesOnARealFaceInEveryOrientation) {
  qim::codecs::DecodedImage photo;
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo));
  const Outcome upright = Detect(photo, {{172, 80, 278, 180}}, {1});
  ASSERT_EQ(upright.status, 0);
  EXPECT_EQ(upright.codes, std::vector<int32_t>{1});
  EXPECT_EQ(upright.open, 1);
  // The box spans an eye and its mirror: inside the face's eye band.
  const FaceRect16 box = upright.rects[0];
  std::printf("upright eye box %d,%d,%d,%d\n", box.left, box.top, box.right, box.bottom);
  EXPECT_GE(box.left, 172);
  EXPECT_LE(box.right, 278);
  EXPECT_GE(box.top, 80);
  EXPECT_LE(box.bottom, 150);
  EXPECT_EQ(box.left + box.right, 172 + 278) << "mirrored across the centre line";
  qim::codecs::DecodedImage turned = facetest::TurnCounterClockwise(photo);
  // (172, 80)-(278, 180) turned: x' = y, y' = width - 1 - x.
  const Outcome sideways = Detect(turned, {{80, 511 - 278, 180, 511 - 172}}, {2});
  EXPECT_EQ(sideways.codes, std::vector<int32_t>{1});
  // Clockwise: the face's top points to the right, orientation 3.
  qim::codecs::DecodedImage clockwise = facetest::TurnCounterClockwise(facetest::TurnCounterClockwise(turned));
  const Outcome other = Detect(clockwise, {{511 - 180, 172, 511 - 80, 278}}, {3});
  EXPECT_EQ(other.codes, std::vector<int32_t>{1});
}

// Only the second, mirrored area shows an open eye: its box's outer edge is the eye's, the other
// its mirror.
TEST(BlinkEngineTest, SecondAreaAloneFindsTheOtherEye) {
  qim::codecs::DecodedImage photo;
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo));
  const uint8_t* cheek = &photo.pixels[(size_t(150) * photo.width + 215) * 3];
  const uint8_t skin[3] = {cheek[0], cheek[1], cheek[2]};
  facetest::Paint(photo, 180, 95, 224, 140, skin);  // the eye on the picture's left
  const Outcome run = Detect(photo, {{172, 80, 278, 180}}, {1});
  ASSERT_EQ(run.codes, std::vector<int32_t>{1});
  const FaceRect16 box = run.rects[0];
  EXPECT_GT(box.right, 225) << "the eye found is on the right";
  EXPECT_EQ(box.left, 172 + 278 - box.right);
}

// The same photo as packed 4:2:2 (code 4) gives the same answer as B, G, R (code 1), also for a
// face touching the picture's bottom edge.
TEST(BlinkEngineTest, YuyvAndBgrAgree) {
  qim::codecs::DecodedImage photo;
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo));
  int32_t pitch = 0;
  std::vector<uint8_t> yuyv = facetest::ToYuyv(photo, pitch);
  std::vector<FaceRect16> faces = {{172, 80, 278, 180}, {300, 400, 420, 511}};
  std::vector<int32_t> orients = {1, 1};
  const Outcome bgr = Detect(photo, faces, orients);
  Pool pool;
  ZsbdEngine* engine = nullptr;
  ASSERT_EQ(ZSBD_InitBlinkEngine(pool.handle, &engine), 0);
  EngineOffscreen picture{};
  picture.width = photo.width;
  picture.height = photo.height;
  picture.format = 4;
  picture.pitch = pitch;
  picture.pixels = yuyv.data();
  FaceList list{faces.data(), orients.data(), 2};
  ZsbdResult result{};
  ASSERT_EQ(ZSBD_BlinkDetect(pool.handle, engine, &picture, &list, &result, nullptr, nullptr), 0);
  EXPECT_EQ(std::vector<int32_t>(result.codes, result.codes + 2), bgr.codes);
  EXPECT_EQ(bgr.codes[0], 1);
  ZSBD_UninitBlinkEngine(pool.handle, &engine);
}

TEST(BlinkEngineTest, EyesPaintedOverAreClosed) {
  qim::codecs::DecodedImage photo;
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo));
  // Skin colour sampled from the cheek, over the band of both eyes and brows.
  const uint8_t* cheek = &photo.pixels[(size_t(150) * photo.width + 215) * 3];
  const uint8_t skin[3] = {cheek[0], cheek[1], cheek[2]};
  facetest::Paint(photo, 180, 95, 270, 140, skin);
  const Outcome run = Detect(photo, {{172, 80, 278, 180}}, {1});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.codes, std::vector<int32_t>{0});
  EXPECT_EQ(run.open, 0);
  EXPECT_EQ(run.rects[0].left + run.rects[0].right + run.rects[0].top + run.rects[0].bottom, 0);
}

TEST(BlinkEngineTest, ArgumentChecks) {
  qim::codecs::DecodedImage photo = facetest::SolidPicture(100, 80, 90, 120, 160);
  Pool pool;
  ZsbdEngine* engine = nullptr;
  ASSERT_EQ(ZSBD_InitBlinkEngine(pool.handle, &engine), 0);
  EngineOffscreen picture = facetest::BgrOffscreen(photo);
  for (const auto& c : facetest::RefusedInputs()) {
    SCOPED_TRACE(c.name);
    auto faces = c.faces;
    auto orients = c.orients;
    FaceList list{faces.data(), orients.data(), int32_t(faces.size())};
    picture.format = c.format;
    ZsbdResult result{nullptr, nullptr, -7, -7};
    EXPECT_EQ(ZSBD_BlinkDetect(pool.handle, engine, &picture, &list, &result, nullptr, nullptr), 2);
    EXPECT_EQ(result.faceCount, -7) << "result untouched";
  }
  FaceRect16 face{10, 10, 50, 50};
  int32_t orient = 1;
  FaceList list{&face, &orient, 1};
  picture.format = 1;
  ZsbdResult result{};
  EXPECT_EQ(ZSBD_BlinkDetect(nullptr, engine, &picture, &list, &result, nullptr, nullptr), 2);
  EXPECT_EQ(ZSBD_BlinkDetect(pool.handle, nullptr, &picture, &list, &result, nullptr, nullptr), 2);
  EXPECT_EQ(ZSBD_BlinkDetect(pool.handle, engine, nullptr, &list, &result, nullptr, nullptr), 2);
  EXPECT_EQ(ZSBD_BlinkDetect(pool.handle, engine, &picture, nullptr, &result, nullptr, nullptr), 2);
  EXPECT_EQ(ZSBD_BlinkDetect(pool.handle, engine, &picture, &list, nullptr, nullptr, nullptr), 2);
  // A flat face has no eye: code 0, done.
  EXPECT_EQ(ZSBD_BlinkDetect(pool.handle, engine, &picture, &list, &result, nullptr, nullptr), 0);
  EXPECT_EQ(result.codes[0], 0);
  // The callback stops the detection at its first check.
  auto stop = [](int32_t, void*) -> int32_t { return 1; };
  EXPECT_EQ(ZSBD_BlinkDetect(pool.handle, engine, &picture, &list, &result, stop, nullptr), 6);
  EXPECT_EQ(result.codes[0], 0);
  EXPECT_EQ(ZSBD_UninitBlinkEngine(pool.handle, &engine), 0);
  EXPECT_EQ(ZSBD_UninitBlinkEngine(nullptr, &engine), 2);
  EXPECT_EQ(ZSBD_UninitBlinkEngine(pool.handle, nullptr), 2);
  EXPECT_EQ(ZSBD_InitBlinkEngine(nullptr, &engine), 2);
  EXPECT_EQ(ZSBD_InitBlinkEngine(pool.handle, nullptr), 2);
}

// A one-stage table of the eye window whose every window scores `score` against threshold 0.
std::vector<int32_t> UniformEyeTable(int32_t score) {
  lutcascade::TableFeature f;
  f.type = 4;
  f.rects[0] = {0, 0, 9, 0};
  f.rects[1] = {9, 0, 9, 12};
  f.lutScale = 1 << 20;
  f.lut.fill(score);
  return lutcascade::BuildLutTable(19, 12, {lutcascade::TableStage{0, {f}}}, 8);
}

// The search walks the scales from the largest window down and stops at the first whose windows
// group: a table passing every window answers with the largest scale's window; one passing none,
// or a flat area (no window has a contrast factor), with nothing.
TEST(BlinkEngineTest, EyeSearchStopsAtTheLargestScaleThatGroups) {
  struct Case {
    const char* name;
    int32_t score;
    bool flat;
    int32_t found;  // -1: none, else the window width
  } cases[] = {{"every window passes", 1000, false, 58}, {"none passes", -1000, false, -1}, {"flat", 1000, true, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pool pool;
    ZsbdEngine* engine = nullptr;
    ASSERT_EQ(ZSBD_InitBlinkEngine(pool.handle, &engine), 0);
    const std::vector<int32_t> table = UniformEyeTable(c.score);
    lutcascade::FreeCascade(&engine->eyeCascade, pool.handle);
    engine->eyeCascade = lutcascade::zfLoadHidScaledHaarCascade(table.data(), table.size(), 6, pool.handle);
    ASSERT_NE(engine->eyeCascade, nullptr);
    lutcascade::zfInitialOneTimeForSetImages(engine->eyeCascade, engine->sumImage, engine->sqsumImage, 1.15f, 6, 3);
    lutcascade::zfInitialSetImagesFix(engine->eyeCascade, engine->sumImage, engine->sqsumImage,
                                      lutcascade::factorTable115, 6, 3);
    std::mt19937 random(5);
    WorkImage& work = *engine->workImage;
    for (int32_t y = 0; y < work.height; ++y)
      for (int32_t x = 0; x < work.width; ++x) work.pixels[y * work.rowStep + x] = c.flat ? 90 : uint8_t(random());
    const CvSeq* eyes = zfHaarDetectObjects(engine->workImage, engine->sumImage, engine->sqsumImage, engine->eyeCascade,
                                            engine->storage, 0, pool.handle, nullptr, nullptr);
    ASSERT_NE(eyes, nullptr);
    if (c.found < 0) {
      EXPECT_EQ(eyes->total, 0);
    } else {
      ASSERT_EQ(eyes->total, 1);
      const auto* w = reinterpret_cast<const lutcascade::WindowRect*>(cvGetSeqElem(eyes, 0));
      EXPECT_EQ(w->width, c.found);
      EXPECT_EQ(w->height, 37);
    }
    EXPECT_EQ(ZSBD_UninitBlinkEngine(pool.handle, &engine), 0);
  }
}

// Creation in a pool too small for everything gives 4 and leaves the pool as it was.
TEST(BlinkEngineTest, CreationFailingPartWayReturnsEveryBlock) {
  // Too small for the cascade; for the working image; for one or both integral images.
  const auto cascade = size_t(lutcascade::zfLoadedCascadeBytes(lutcascade::cascEye, lutcascade::cascEyeWords, 6));
  for (size_t bytes : {size_t(4096), cascade + 200, cascade + 8000, cascade + 30000}) {
    Pool pool(bytes);
    const uint32_t before = pool.Largest();
    ZsbdEngine* engine = nullptr;
    EXPECT_EQ(ZSBD_InitBlinkEngine(pool.handle, &engine), 4) << bytes;
    EXPECT_EQ(engine, nullptr);
    EXPECT_EQ(pool.Largest(), before) << bytes;
  }
}

}  // namespace
