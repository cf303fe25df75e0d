/*
 * Tests the quality engine from end to end and then step by step. Grade converts a BGR picture to
 * packed YUYV and calls the public entry with the real face, blink and red-eye engines behind it.
 * GradeStaged runs the same grading through kFakeSteps, whose functions take their answers from
 * the global g_scenario and record there what they were handed. A staged test therefore fills a
 * local Scenario, calls GradeStaged, which copies it into the global, and reads the recordings
 * from g_scenario afterwards. The tests share that one global, so they cannot run at the same time
 * in one process.
 */
#include "quality/zpqd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "facetest/face_data.h"
#include "quality/quality_measures.h"
#include "quality_steps.h"

namespace {

struct Graded {
  uint32_t status;
  uint32_t defects;
};

// The picture record only points at the YUYV bytes, so the vector has to live until the call
// returns. The first field of QualityResult is an input, the skip flag, and the second receives
// the defect bits.
Graded Grade(const qim::codecs::DecodedImage& bgr, uint32_t skipBacklight = 0) {
  int32_t pitch = 0;
  std::vector<uint8_t> yuyv = facetest::ToYuyv(bgr, pitch);
  const EngineOffscreen picture{bgr.width, bgr.height, kQualityPictureFormat, pitch, yuyv.data(), 0, 0, nullptr, 0,
                                0,         0};
  QualityResult result{skipBacklight, 0};
  const uint32_t status = ZPQD_ImageQualityDetector(nullptr, &picture, &result);
  return {status, result.defects};
}

// Bright sky at the top and sides, a dark subject in the middle and bottom.
qim::codecs::DecodedImage BacklitPicture() {
  qim::codecs::DecodedImage picture = facetest::SolidPicture(120, 120, 0, 0, 0);
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 120; ++x) {
      // Decoded pictures start with the top row, while the measures count from the bottom. Turning
      // y round gives the layout in bottom-up rows: y = 119 becomes r = 0, inside the dark band r
      // < 20.
      const int32_t r = 119 - y;
      const bool dark = (r < 70 && x >= 30 && x < 90) || r < 20;
      const uint8_t grey = uint8_t((dark ? 15 : 225) + (r * 7 + x * 13) % 9);
      uint8_t* p = &picture.pixels[(size_t(y) * 120 + x) * 3];
      // Equal blue, green and red carry no colour, so the pattern reaches the engine through luma
      // alone.
      p[0] = p[1] = p[2] = grey;
    }
  return picture;
}

TEST(QualityEngine, RefusesWhatItCannotRead) {
  // Two bytes per pixel: 64 x 2 = 128 bytes a row, which is the pitch given below, for 32 rows.
  std::vector<uint8_t> pixels(64 * 2 * 32, 128);
  EngineOffscreen picture{64, 32, kEngineYuyv, 128, pixels.data(), 0, 0, nullptr, 0, 0, 0};
  QualityResult result{0, 0};
  // Only this engine's code 1 is packed 4:2:2, whatever other engines call their codes.
  for (uint32_t format : {0u, 2u, 3u, uint32_t{kEngineYuyv}, 13u}) {
    picture.format = format;
    EXPECT_EQ(ZPQD_ImageQualityDetector(nullptr, &picture, &result), 3u) << format;
    EXPECT_EQ(result.defects, 0u) << format;
  }
  // The format has to be valid again here, or the null-pointer calls below could be answered with
  // 3 for the format instead of 2.
  picture.format = kQualityPictureFormat;
  EXPECT_EQ(ZPQD_ImageQualityDetector(nullptr, nullptr, &result), 2u);
  EXPECT_EQ(ZPQD_ImageQualityDetector(nullptr, &picture, nullptr), 2u);
  // Without pixels nothing is measured.
  picture.pixels = nullptr;
  EXPECT_EQ(ZPQD_ImageQualityDetector(nullptr, &picture, &result), 0u);
  EXPECT_EQ(result.defects, 0u);
}

// A single flat grey has no edges, which counts as blur (8). The exact comparison also shows that
// a mid level of 120 sets no exposure, backlight or eye bit.
TEST(QualityEngine, EvenGreyPictureIsOnlyBlurred) {
  const Graded graded = Grade(facetest::SolidPicture(96, 64, 120, 120, 120));
  EXPECT_EQ(graded.status, 0u);
  EXPECT_EQ(graded.defects, 8u);
}

TEST(QualityEngine, OpenEyesOnARealFaceAreNotClosed) {
  qim::codecs::DecodedImage photo;
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo));
  const Graded graded = Grade(photo);
  EXPECT_EQ(graded.status, 0u);
  // Only the eye bits are compared, because the other defects depend on the photo; the full value
  // is printed when the check fails.
  EXPECT_EQ(graded.defects & (kQualityClosedEyes | kQualityRedEyes), 0u) << graded.defects;
}

TEST(QualityEngine, InputFlagSkipsTheBacklightTest) {
  const qim::codecs::DecodedImage picture = BacklitPicture();
  struct Case {
    uint32_t skipBacklight;
    uint32_t backlit;
  };
  // The same picture is graded twice and only the flag differs, so the missing bit in the second
  // run can come from nothing else.
  for (const Case& c : {Case{0, 16}, Case{1, 0}}) {
    const Graded graded = Grade(picture, c.skipBacklight);
    EXPECT_EQ(graded.status, 0u);
    EXPECT_EQ(graded.defects & 16u, c.backlit) << "flag " << c.skipBacklight << " bits " << graded.defects;
  }
}

constexpr uint32_t kClosed = kQualityClosedEyes, kRed = kQualityRedEyes, kBacklit = kQualityBacklit;

// Stand-ins for the engines a photo cannot steer: what they answer, and what they were handed.
struct Scenario {
  int32_t faces = 0;        // the tracker's answer
  int32_t openFaces = 0;    // the blink engine's answer
  int32_t redEyes = 0;      // the red-eye engine's answer
  size_t failingBytes = 0;  // an allocation of this size fails
  int32_t blinkCalls = 0;
  EngineOffscreen redEyePicture{};
  uint32_t redEyeBufferBytes = 0;
  int32_t redEyeCapacity = 0;
};
// The steps are plain function pointers without a context argument, so the fakes can reach their
// answers only through a global.
Scenario g_scenario;

int32_t FakeFindFaces(const uint8_t*, int32_t, int32_t, int32_t, quality::FaceBox* faces) {
  // Writes no more boxes than the caller's array holds, yet returns the unclipped count. Boxes lie
  // side by side without overlap: face 0 spans x 10 to 40, face 1 spans 50 to 80. A negative
  // answer writes none.
  for (int32_t i = 0; i < std::min(g_scenario.faces, quality::kMostFaces); ++i)
    faces[i] = {10 + 40 * i, 10, 40 + 40 * i, 40};
  return g_scenario.faces;
}

int32_t FakeCountOpenFaces(uint8_t*, int32_t, int32_t, int32_t, const quality::FaceBox*, int32_t) {
  ++g_scenario.blinkCalls;
  return g_scenario.openFaces;
}

int32_t FakeDetectRedEyes(const EngineOffscreen* picture, void*, uint32_t bytes, redeye::RedEyeInfo*, int32_t capacity,
                          redeye::RedEyeProgressProc, void*) {
  // Copies the record, since the caller's may be gone when the test looks at it. The pointers
  // inside are copied without their pixels, so a test may compare them with null but must not read
  // through them.
  g_scenario.redEyePicture = *picture;
  g_scenario.redEyeBufferBytes = bytes;
  g_scenario.redEyeCapacity = capacity;
  return g_scenario.redEyes;
}

void* FakeAllocate(size_t bytes) {
  // Requests are told apart by size alone, so a failing size must belong to just one buffer. The
  // default of 0 lets every non-empty request through to malloc.
  return bytes == g_scenario.failingBytes ? nullptr : malloc(bytes);
}

const quality::QualitySteps kFakeSteps = {FakeFindFaces, FakeCountOpenFaces, FakeDetectRedEyes, FakeAllocate};

struct Staged {
  uint32_t status;
  uint32_t defects;
};

Staged GradeStaged(const qim::codecs::DecodedImage& bgr, const Scenario& scenario, uint32_t skipBacklight = 0) {
  // Replacing the whole scenario also resets the recordings, so blinkCalls counts from 0 in each
  // run.
  g_scenario = scenario;
  int32_t pitch = 0;
  std::vector<uint8_t> yuyv = facetest::ToYuyv(bgr, pitch);
  const EngineOffscreen picture{bgr.width, bgr.height, kQualityPictureFormat, pitch, yuyv.data(), 0, 0, nullptr, 0,
                                0,         0};
  // The defect field starts with high bits set that no test expects. A comparison of the full
  // value, as in the failed-allocation test, would show them if the engine added its bits without
  // clearing the field first.
  QualityResult result{skipBacklight, 0xDEAD0000u};
  const uint32_t status = quality::GradePicture(kFakeSteps, &picture, &result);
  return {status, result.defects};
}

TEST(QualityEngine, ClosedEyesWhenMoreFacesThanOpenOnes) {
  struct Case {
    int32_t faces, open;
    uint32_t closed;
    int32_t blinkCalls;
  };
  // The bit means faces > open: 2 faces with 1 open set it, 3 with 3 do not. The last row needs
  // its own check for a negative answer, because 2 > -1 would otherwise report closed eyes.
  const Case cases[] = {
      {-1, 0, 0, 0},                               // the tracker failed
      {0, 0, 0, 0},                                // no faces: the blink engine is not asked
      {1, 1, 0, 1},  {1, 0, 1, 1},  {2, 1, 1, 1},  // two faces, one open
      {3, 3, 0, 1},  {2, -1, 0, 1},                // the blink engine failed: no verdict, not "all closed"
  };
  const qim::codecs::DecodedImage grey = facetest::SolidPicture(96, 64, 120, 120, 120);
  for (const Case& c : cases) {
    Scenario scenario;
    scenario.faces = c.faces;
    scenario.openFaces = c.open;
    const Staged staged = GradeStaged(grey, scenario);
    EXPECT_EQ(staged.status, 0u);
    EXPECT_EQ(staged.defects & kClosed, c.closed) << c.faces << " faces, " << c.open << " open";
    EXPECT_EQ(g_scenario.blinkCalls, c.blinkCalls) << c.faces << " faces";
  }
}

TEST(QualityEngine, RedEyeSearchGetsCode13AndAFoundEyeSkipsTheBacklightTest) {
  struct Case {
    uint32_t skipBacklight;
    int32_t redEyes;  // the red-eye engine's answer
    uint32_t bits;    // of red eyes and backlight
  };
  const Case cases[] = {
      {0, 0, kBacklit}, {1, 0, 0},         {0, 1, kRed},
      {0, 3, kRed},     {0, -4, kBacklit},  // an engine error counts as no red eye
  };
  const qim::codecs::DecodedImage backlit = BacklitPicture();
  for (const Case& c : cases) {
    Scenario scenario;
    scenario.redEyes = c.redEyes;
    const Staged staged = GradeStaged(backlit, scenario, c.skipBacklight);
    EXPECT_EQ(staged.status, 0u);
    EXPECT_EQ(staged.defects & (kRed | kBacklit), c.bits)
        << "flag " << c.skipBacklight << ", red-eye answer " << c.redEyes;
  }
  // These are the recordings of the last case, the one whose red-eye answer is -4; each
  // GradeStaged call overwrites the ones before.
  const EngineOffscreen& seen = g_scenario.redEyePicture;
  EXPECT_EQ(seen.format, uint32_t{kEnginePlanar13});
  EXPECT_EQ(seen.width, backlit.width);
  EXPECT_EQ(seen.height, backlit.height);
  EXPECT_NE(seen.pixels, nullptr);
  EXPECT_EQ(seen.lumaPlane, nullptr);
  EXPECT_EQ(g_scenario.redEyeBufferBytes, 307200u);
  EXPECT_EQ(g_scenario.redEyeCapacity, 10);
}

TEST(QualityEngine, FailedAllocationsKeepTheBitsFoundSoFar) {
  const qim::codecs::DecodedImage backlit = BacklitPicture();
  // The row is rounded up to a multiple of 4: for 120 x 120 this gives 14400 bytes, the size by
  // which FakeAllocate recognises the grey image.
  const size_t greyBytes = size_t((backlit.width + 3) & ~3) * size_t(backlit.height);
  Scenario scenario;
  scenario.faces = 2;
  scenario.openFaces = 1;
  scenario.redEyes = 1;
  // No grey image: code 4, with the closed-eye and red-eye bits already written.
  scenario.failingBytes = greyBytes;
  Staged staged = GradeStaged(backlit, scenario);
  EXPECT_EQ(staged.status, 4u);
  EXPECT_EQ(staged.defects, kClosed | kRed);
  // No red-eye work buffer: no red-eye bit, the measures still run (and see the backlight).
  scenario.failingBytes = quality::kRedEyeWorkBytes;
  // Only the failing size has changed: the fake would still report one red eye, but without its
  // buffer that answer does not count. The backlight test, which a found eye would have skipped,
  // then runs and sets its bit.
  staged = GradeStaged(backlit, scenario);
  EXPECT_EQ(staged.status, 0u);
  EXPECT_EQ(staged.defects & (kClosed | kRed | kBacklit), kClosed | kBacklit);
}

TEST(QualityEngine, GreyImageStartsWithTheBottomRow) {
  // Y0 Cb Y1 Cr per pair: rows (10, 20) at the top and (30, 40) at the bottom.
  const uint8_t pixels[2][8] = {{10, 1, 20, 2, 0, 0, 0, 0}, {30, 3, 40, 4, 0, 0, 0, 0}};
  // The 99s mark the two padding bytes of each row, so a write beyond the picture width becomes
  // visible.
  uint8_t grey[2][4] = {{0, 0, 99, 99}, {0, 0, 99, 99}};
  ASSERT_EQ(YUV422toGray(&pixels[0][0], 2, 2, 8, &grey[0][0], 4), 1);
  EXPECT_EQ(grey[0][0], 30);
  EXPECT_EQ(grey[0][1], 40);
  EXPECT_EQ(grey[1][0], 10);
  EXPECT_EQ(grey[1][1], 20);
  EXPECT_EQ(grey[0][2], 99) << "padding is not written";
  EXPECT_EQ(YUV422toGray(nullptr, 2, 2, 8, &grey[0][0], 4), 0);
}

TEST(QualityEngine, VersionRecord) {
  QualityDetectorVersion version{};
  ZPQD_GetQualityDetectorVersion(&version);
  EXPECT_EQ(version.minor, 5);
  EXPECT_EQ(version.revision, 1);
  EXPECT_STREQ(version.version, "0.5.0.1");
  EXPECT_STREQ(version.date, "10/27/2008");
  // There is nothing to compare here: the call passes by returning without touching the null
  // pointer.
  ZPQD_GetQualityDetectorVersion(nullptr);
}

}  // namespace
