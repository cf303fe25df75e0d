/*
 * Tests the mouth geometry, engine creation, still-picture detection, smile degree and behaviour
 * in a full pool. Where a search or a degree must come out exactly, hand-made tables replace the
 * trained cascades, so the expected values follow from window counts and scores. Most tests build
 * a fresh engine per case, because replaced cascades and changed settings stay in it. Codes are
 * compared as plain numbers: 2 for bad arguments, 4 for no memory and 6 for a cancelled call.
 */
#include "smile/zssd.h"

#include <gtest/gtest.h>

#include <vector>

#include "cascade/integral_images.h"
#include "smile/mouth_region.h"
#include "smile/smile_tables.h"
#include "smile_fixture.h"

namespace {

using namespace smiletest;
using lutcascade::WindowRect;

// Face edges are inclusive, so 10 to 109 is 100 pixels, and the region is 80 deep. Upright from
// 3/10 it starts at 20 + 30 = 50 and ends at 130, which fits a height of 200 but not 125; there it
// starts at 20 + 20 = 40 and ends at 120. With the top to the right, 50 - 10 = 40 is inside the
// picture, but 5 - 10 is not, so the left edge stays 5.
TEST(SmileRegionTest, MouthRegionPerOrientation) {
  struct Case {
    const char* name;
    FaceRect16 face;
    int32_t orient, width, height;
    zssd::MouthRegion region;
  };
  // Faces of 100 x 100.
  const Case cases[] = {
      {"upright, room below: from 3/10", {10, 20, 109, 119}, 1, 200, 200, {10, 50, 100, 80}},
      {"upright near the bottom: from 1/5", {10, 20, 109, 119}, 1, 200, 125, {10, 40, 100, 80}},
      {"top to the left, room right: from 3/10", {10, 20, 109, 119}, 2, 200, 200, {40, 20, 80, 100}},
      {"top to the left near the right edge: from 1/5", {10, 20, 109, 119}, 2, 115, 200, {30, 20, 80, 100}},
      {"top to the right: a tenth further left", {50, 20, 149, 119}, 3, 200, 200, {40, 20, 80, 100}},
      {"top to the right at the left edge: from left", {5, 20, 104, 119}, 3, 200, 200, {5, 20, 80, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const zssd::MouthRegion r = zssd::MouthRegionOf(c.face, c.orient, c.width, c.height);
    EXPECT_EQ(r.X, c.region.X);
    EXPECT_EQ(r.Y, c.region.Y);
    EXPECT_EQ(r.RW, c.region.RW);
    EXPECT_EQ(r.RH, c.region.RH);
  }
}

// The working image is 72 x 57. Upright, left is 100 + 10 x 2 = 120 and right is 100 + (10 + 36) x
// 2 = 192. When turned, the 57 working rows span the region's width of 144, so the window's height
// becomes the picture width. The expected values multiply before dividing, as integer division
// drops the fraction: 144 x 20 / 57 gives 50.
TEST(SmileRegionTest, WindowBackInPicturePixels) {
  struct Case {
    int32_t orient;
    FaceRect16 rect;
  };
  // Region {100, 50, 144, 114} (twice the working image); window {10, 20, 36, 14}.
  const zssd::MouthRegion region{100, 50, 144, 114};
  const WindowRect window{10, 20, 36, 14};
  const Case cases[] = {
      {1, {120, 90, 192, 118}},  // x and y scaled by 2
      // Turned: picture x from working y (114/57 = 2), picture y from the far side of x.
      {2, {100 + 144 * 20 / 57, 50 + (72 - 10 - 36) * 114 / 72, 100 + 144 * 34 / 57, 50 + 114 * 62 / 72}},
      {3, {100 + (57 - 20 - 14) * 144 / 57, 50 + 114 * 10 / 72, 100 + (57 - 20) * 144 / 57, 50 + 46 * 114 / 72}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orient);
    const FaceRect16 r = zssd::SmileRectInPicture(region, window, c.orient);
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
  }
}

TEST(SmileEngineTest, CreationArguments) {
  Pool pool;
  ZssdEngine* engine = nullptr;
  struct Case {
    MHandle pool;
    ZssdEngine** out;
    int32_t model, code;
  };
  const Case cases[] = {
      {nullptr, &engine, 0, 2},     {pool.handle, nullptr, 0, 2}, {pool.handle, &engine, -1, 2},
      {pool.handle, &engine, 5, 2}, {pool.handle, &engine, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    EXPECT_EQ(ZSSD_InitSmileEngine(c.pool, c.out, c.model), c.code);
    // Only the accepted case has an engine to release. The null check below then shows that a
    // refused call left the pointer alone and that the release reset it.
    if (c.code == 0) {
      EXPECT_EQ(ZSSD_UninitSmileEngine(pool.handle, &engine), 0);
    }
    EXPECT_EQ(engine, nullptr);
  }
  EXPECT_EQ(ZSSD_SetKidsPriority(nullptr, 1), 2);
  EXPECT_EQ(ZSSD_ResestEngine(nullptr), 2);
  EXPECT_EQ(ZSSD_UninitSmileEngine(nullptr, &engine), 2);
  EXPECT_EQ(ZSSD_UninitSmileEngine(pool.handle, nullptr), 2);
}

TEST(SmileEngineTest, ModelTable) {
  // Word 1 of a table is read as its stage count. All five models are checked against this one
  // count, so their tables must agree on it.
  const int32_t S = lutcascade::cascSmile26[1];
  struct Case {
    int32_t model, smileStages, kidMinCount, kidsPriority;
  };
  const Case cases[] = {{0, S - 1, 3, 1}, {1, S, 4, 1}, {2, S - 1, 4, 1}, {3, S - 2, 4, 1}, {4, S - 3, 4, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    Engine e(c.model);
    const ZssdSettings& st = *e.engine->settings;
    EXPECT_EQ(st.model, c.model);
    EXPECT_EQ(st.smileStages, c.smileStages);
    EXPECT_EQ(st.kidStages, lutcascade::cascKidSmileOnly32[1]);
    EXPECT_EQ(st.smileMinCount, 3);
    EXPECT_EQ(st.kidMinCount, c.kidMinCount);
    EXPECT_EQ(st.kidsPriority, c.kidsPriority);
  }
}

// Creation in a pool too small for everything gives 4 and leaves the pool as it was.
TEST(SmileEngineTest, CreationFailingPartWayReturnsEveryBlock) {
  using lutcascade::zfLoadedCascadeBytes;
  // The scale counts 5, 5 and 6 must match those used at creation, or the pool sizes below would
  // fail at other steps than intended.
  const auto kid = size_t(zfLoadedCascadeBytes(lutcascade::cascKidSmileOnly32, lutcascade::cascKidSmileOnly32Words, 5));
  const auto smile = size_t(zfLoadedCascadeBytes(lutcascade::cascSmile26, lutcascade::cascSmile26Words, 5));
  const auto open = size_t(
      zfLoadedCascadeBytes(lutcascade::cascSmileopen_state_retrain, lutcascade::cascSmileopen_state_retrainWords, 6));
  // Too small for the kid cascade; for the smile cascade; for the open-state cascade; for the
  // images or the track table.
  const size_t all = kid + smile + open;
  for (size_t bytes : {size_t(4096), kid + 500, kid + smile + 500, all + 500, all + 12000, all + 60000}) {
    Pool pool(bytes);
    // The largest free block serves as the leak check: it returns to its old size only when the
    // freed blocks have joined up again.
    const uint32_t before = pool.Largest();
    ZssdEngine* engine = nullptr;
    const int32_t code = ZSSD_InitSmileEngine(pool.handle, &engine, 0);
    if (code == 0) {  // this size was enough
      ZSSD_UninitSmileEngine(pool.handle, &engine);
    } else {
      EXPECT_EQ(code, 4) << bytes;
      EXPECT_EQ(engine, nullptr);
    }
    EXPECT_EQ(pool.Largest(), before) << bytes;
  }
}

TEST(SmileEngineTest, DetectionArguments) {
  qim::codecs::DecodedImage photo = facetest::SolidPicture(100, 80, 90, 120, 160);
  Engine e;
  EngineOffscreen picture = facetest::BgrOffscreen(photo);
  using Detect = int32_t (*)(MHandle, ZssdEngine*, const EngineOffscreen*, const FaceList*, ZssdResult*,
                             lutcascade::EngineCancelProc, void*);
  // Both detections share a signature and the same checks, so one loop covers them.
  for (Detect detect : {ZSSD_SmileDetect_STATICIMG, ZSSD_SmileDetect}) {
    for (const auto& c : facetest::RefusedInputs()) {
      SCOPED_TRACE(c.name);
      auto faces = c.faces;
      auto orients = c.orients;
      FaceList list{faces.data(), orients.data(), int32_t(faces.size())};
      picture.format = c.format;
      // The -7 is a marker: a call that got as far as preparing the result would replace it with
      // the face count.
      ZssdResult result{nullptr, nullptr, -7, -7};
      EXPECT_EQ(detect(e.pool.handle, e.engine, &picture, &list, &result, nullptr, nullptr), 2);
      EXPECT_EQ(result.faceCount, -7) << "result untouched";
    }
    FaceRect16 face{10, 10, 50, 50};
    int32_t orient = 1;
    FaceList list{&face, &orient, 1};
    // The loop above left the format of its last case. It is set back so that the null argument is
    // the only reason for refusal below.
    picture.format = 1;
    ZssdResult result{};
    EXPECT_EQ(detect(nullptr, e.engine, &picture, &list, &result, nullptr, nullptr), 2);
    EXPECT_EQ(detect(e.pool.handle, nullptr, &picture, &list, &result, nullptr, nullptr), 2);
    EXPECT_EQ(detect(e.pool.handle, e.engine, nullptr, &list, &result, nullptr, nullptr), 2);
    EXPECT_EQ(detect(e.pool.handle, e.engine, &picture, nullptr, &result, nullptr, nullptr), 2);
    EXPECT_EQ(detect(e.pool.handle, e.engine, &picture, &list, nullptr, nullptr, nullptr), 2);
    // A flat face has no smile: code 0, done.
    EXPECT_EQ(detect(e.pool.handle, e.engine, &picture, &list, &result, nullptr, nullptr), 0);
    EXPECT_EQ(result.codes[0], 0);
    EXPECT_EQ(result.smileCount, 0);
  }
}

// Hand-made cascades decide: the first scale with a group of the smallest size, the kid pass.
TEST(SmileEngineTest, SearchOrder) {
  qim::codecs::DecodedImage photo = NoisePicture(240, 240);
  EngineOffscreen picture = facetest::BgrOffscreen(photo);
  FaceRect16 face{40, 40, 139, 139};  // mouth region 100 x 80
  int32_t orient = 1;
  FaceList list{&face, &orient, 1};
  struct Case {
    const char* name;
    bool smileAccepts, kidAccepts;
    int32_t kidsPriority, smileMinCount;
    // At scale 3 the grouped width is the mean over both scans: (35 x 53 + 90 x 46) / 125 is about
    // 48, which gives 66 in the picture. A group from scale 3 alone would give 100 x 46 / 72,
    // about 64, outside the tolerance.
    int32_t rectWidth;  // 0: no smile
  };
  // Widths in picture pixels: 100 x 53 / 72 at scale 4; at scale 3 the list still holds the 35
  // windows of width 53, grouped with the 90 of width 46: 100 x 48 / 72 (+-1).
  const Case cases[] = {
      {"group at the largest scale", true, false, 1, 3, 73},
      {"35 windows are too few: the next scale", true, false, 1, 36, 66},
      {"no group anywhere", true, false, 1, 100000, 0},
      {"the kid cascade finds it", false, true, 1, 3, 73},
      {"no kid priority: no smile", false, true, 0, 3, 0},
      {"neither", false, false, 1, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    e.Replace(e.engine->smileCascade, c.smileAccepts ? AcceptAll() : RejectAll());
    e.Replace(e.engine->kidCascade, c.kidAccepts ? AcceptAll() : RejectAll());
    // Each window scores 50 million here, which the degree test below shows to give 30, so a found
    // smile has code 30 whichever cascade found it.
    e.Replace(e.engine->openCascade, HalvesTable(50000000, 50000000));
    // A minimum of 36 is just above the 35 windows of the first scan, but the 125 of two scans
    // reach it. No scan reaches 100000.
    e.engine->settings->smileMinCount = c.smileMinCount;
    ASSERT_EQ(ZSSD_SetKidsPriority(e.engine, c.kidsPriority), 0);
    ZssdResult result{};
    ASSERT_EQ(ZSSD_SmileDetect_STATICIMG(e.pool.handle, e.engine, &picture, &list, &result, nullptr, nullptr), 0);
    EXPECT_EQ(result.faceCount, 1);
    if (c.rectWidth == 0) {
      EXPECT_EQ(result.codes[0], 0);
      EXPECT_EQ(result.smileCount, 0);
      // The rectangle still has the zeros from the preparation of the result.
      EXPECT_EQ(result.rects[0].right, 0);
      continue;
    }
    EXPECT_EQ(result.codes[0], 30);
    EXPECT_EQ(result.smileCount, 1);
    EXPECT_NEAR(result.rects[0].right - result.rects[0].left, c.rectWidth, 1);
  }
}

TEST(SmileEngineTest, CallbackCancels) {
  qim::codecs::DecodedImage photo = NoisePicture(240, 240);
  EngineOffscreen picture = facetest::BgrOffscreen(photo);
  std::vector<FaceRect16> faces = {{40, 40, 139, 139}, {100, 100, 199, 199}};
  std::vector<int32_t> orients = {1, 1};
  FaceList list{faces.data(), orients.data(), 2};
  struct Case {
    // From call 1 the face is converted but not searched, so both codes are 0. From call 3 the
    // first search has already written its 30, while the second face is not reached.
    int32_t cancelAtCall;  // the callback returns 1 from this call on
    std::vector<int32_t> codes;
  };
  // Calls: after face 0's conversion (1), its search's scale check (2), after its search (3), ...
  const Case cases[] = {{1, {0, 0}}, {3, {30, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cancelAtCall);
    Engine e;
    // The kid cascade can stay as trained, since the smile cascade finds a group first.
    e.Replace(e.engine->smileCascade, AcceptAll());
    e.Replace(e.engine->openCascade, HalvesTable(50000000, 50000000));
    struct Counter {
      int32_t calls, at;
    } counter{0, c.cancelAtCall};
    auto cancel = [](int32_t, void* user) -> int32_t {
      auto* k = static_cast<Counter*>(user);
      // Keeps answering 1 once the limit is reached, so the result does not depend on which later
      // check asks again.
      return ++k->calls >= k->at ? 1 : 0;
    };
    ZssdResult result{};
    EXPECT_EQ(ZSSD_SmileDetect_STATICIMG(e.pool.handle, e.engine, &picture, &list, &result, cancel, &counter), 6);
    // The codes can be read after a cancel because the arrays are made and zeroed before the
    // callback is first asked.
    EXPECT_EQ(std::vector<int32_t>(result.codes, result.codes + 2), c.codes);
  }
}

// The degree of a window list on a working image whose left half brightens to the right and
// whose right half darkens: windows in the left half score `right` on the hand-made open-state
// table, windows in the right half `left`.
TEST(SmileEngineTest, DegreeFromTheOpenStateScores) {
  constexpr int32_t M = 1000000;
  struct Case {
    const char* name;
    int32_t lowScore, highScore;
    int32_t highWindows, lowWindows;
    int32_t degree;
  };
  // The expected degree is 80 when some window scores below 30M and the mean is at most 45M, and
  // 30 otherwise. Nine at 50M and one at 20M average 47M, so 30; one of each averages 35M, so 80.
  // In the last case all 60 would average (50 x 50 + 10 x 20) / 60 = 45M and give 80, so the 30
  // proves that only the first 50 count.
  const Case cases[] = {
      {"every window closed", 20 * M, 50 * M, 5, 0, 30},
      {"every window open", 20 * M, 50 * M, 0, 5, 80},
      {"all at least 30M, mean below 45M", 20 * M, 35 * M, 5, 0, 30},
      {"one open, mean above 45M", 20 * M, 50 * M, 9, 1, 30},
      {"one open, mean at most 45M", 20 * M, 50 * M, 1, 1, 80},
      {"one open, mean exactly 45M", 20 * M, 70 * M, 1, 1, 80},
      {"60 windows: the ten open ones after the first 50 do not count", 20 * M, 50 * M, 50, 10, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    e.Replace(e.engine->openCascade, HalvesTable(c.lowScore, c.highScore));
    WorkImage& work = *e.engine->workImage;
    // Brightness climbs from 40 to 215 at columns 35 and 36, then falls back to 40 at column 71,
    // so it stays within a byte.
    for (int32_t y = 0; y < work.height; ++y)
      for (int32_t x = 0; x < work.width; ++x)
        work.pixels[y * work.rowStep + x] = uint8_t(x < 36 ? 40 + 5 * x : 40 + 5 * (71 - x));
    // No detection runs here, so the integral images that the open-state cascade is bound to are
    // filled by hand.
    std::vector<double> squares(size_t(lutcascade::SquareScratchDoubles(work.width, work.height)));
    lutcascade::FillIntegralImages(work, *e.engine->sumImage, *e.engine->sqsumImage, squares.data());
    CvMemStorage* storage = cvCreateMemStorage(0);
    CvSeq* list = cvCreateSeq(0, sizeof(CvSeq), sizeof(WindowRect), storage);
    // Width 30 (scale 0): x 2 lies in the left half, x 40 in the right.
    for (int32_t k = 0; k < c.highWindows; ++k) {
      // The x values 2 to 4 end the window at column 34 at most, before the peak at 36. Its right
      // half is thus the brighter one, which earns the high score.
      const WindowRect w{2 + k % 3, 4 + k % 20, 30, 21};
      cvSeqPush(list, &w);
    }
    // Pushed after the high ones, so in the last case these are the windows past the first 50.
    for (int32_t k = 0; k < c.lowWindows; ++k) {
      // Starting at 40 or 41 and ending by column 71, these lie wholly on the falling side and
      // earn the low score.
      const WindowRect w{40 + k % 2, 4 + k % 20, 30, 21};
      cvSeqPush(list, &w);
    }
    EXPECT_EQ(SmileDegreeOnSeq(e.engine, list, e.pool.handle), c.degree);
    // Frees the list as well, as its memory lies in this storage.
    cvReleaseMemStorage(&storage);
  }
}

// A pool with no room left for a detection's arrays gives 4, for both forms; with room again
// the same engine works.
TEST(SmileEngineTest, DetectionWithoutRoomInThePool) {
  qim::codecs::DecodedImage photo = NoisePicture(240, 240);
  EngineOffscreen picture = facetest::BgrOffscreen(photo);
  FaceRect16 face{40, 40, 139, 139};
  int32_t orient = 1;
  FaceList list{&face, &orient, 1};
  Engine e;
  using Detect = int32_t (*)(MHandle, ZssdEngine*, const EngineOffscreen*, const FaceList*, ZssdResult*,
                             lutcascade::EngineCancelProc, void*);
  for (Detect detect : {ZSSD_SmileDetect_STATICIMG, ZSSD_SmileDetect}) {
    // Room for the result arrays but not for a search's scratch, then no room at all.
    for (uint32_t spare : {64u, 0u}) {
      SCOPED_TRACE(spare);
      std::vector<void*> filler;
      // Each round takes the largest free block less `spare` bytes, until no free block is larger
      // than `spare`.
      for (uint32_t size = e.pool.Largest(); size > spare; size = e.pool.Largest())
        filler.push_back(MMemAlloc(e.pool.handle, size - spare));
      ZssdResult result{};
      // With 64 bytes left the result arrays fit and the search fails; with none the arrays
      // themselves fail. Both must end in the same code.
      EXPECT_EQ(detect(e.pool.handle, e.engine, &picture, &list, &result, nullptr, nullptr), 4);
      for (void* block : filler) MMemFree(e.pool.handle, block);
      // Repeating the call on the same engine shows that the failure left no stale result
      // pointers, since this call starts by freeing them.
      EXPECT_EQ(detect(e.pool.handle, e.engine, &picture, &list, &result, nullptr, nullptr), 0);
    }
  }
}

}  // namespace
