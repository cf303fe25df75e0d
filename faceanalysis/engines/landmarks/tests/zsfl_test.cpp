/*
 * Runs the eye and nose location calls on hand-made cascades that accept either each window with
 * contrast or none, so the result follows from the texture, the face rectangles and the
 * orientation. A call test builds Tables, loads them into an Engine, paints a Picture, wraps the
 * rectangles in Faces and checks both the return code and the result. The engine tests add memory
 * pools that are too small or already full. The region tests skip the engine and check the
 * geometry helpers with exact numbers.
 */
#include "landmarks/zsfl.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "landmark_fixture.h"
#include "zsfl_regions.h"

namespace {

using landmarktest::FlatTable;

// The four tables of an engine; each accepts every window with contrast or none.
struct Tables {
  std::vector<int32_t> eyePair, openEye, closedEye, nose;
  // A bin value of 1 keeps the stage sum at or above the threshold of 0, and -1 puts it below, so
  // each flag switches one cascade on or off. noseStages only lengthens the nose table, for the
  // test of the stage limit.
  Tables(bool pair, bool open, bool closed, bool noseFound, int32_t noseStages = 1)
      : eyePair(FlatTable(35, 10, pair ? 1 : -1)),
        openEye(FlatTable(19, 13, open ? 1 : -1)),
        closedEye(FlatTable(19, 13, closed ? 1 : -1)),
        nose(FlatTable(18, 13, noseFound ? 1 : -1, noseStages)) {}
  // The view borrows the vectors' storage, so the Tables object must live until the creation call
  // returns. Several tests pass a temporary Tables, so they also rely on the engine not reading
  // the tables afterwards.
  ZsflTables View() const {
    return {eyePair.data(),   eyePair.size(),   openEye.data(), openEye.size(),
            closedEye.data(), closedEye.size(), nose.data(),    nose.size()};
  }
};

struct Engine {
  ZsflEngine* engine = nullptr;
  explicit Engine(const Tables& tables) {
    const ZsflTables view = tables.View();
    // EXPECT is used because a fatal assertion cannot leave a constructor. A test goes on after a
    // failed creation with engine still null.
    EXPECT_EQ(ZSFL_InitialEngineWithTables(nullptr, &view, &engine), 0);
  }
  ~Engine() { ZSFL_UnInitialEngine(nullptr, &engine); }
};

// A flat grey B, G, R picture with texture inside the given rectangles.
struct Picture {
  int32_t width, height;
  std::vector<uint8_t> bgr;
  // Holds a raw pointer into bgr, so the vector must not be resized once info is filled.
  EngineImageInfo info{};
  // The format goes only into info; the buffer is laid out as three bytes per pixel whatever the
  // value, which lets a test announce a format that the call must refuse.
  Picture(int32_t w, int32_t h, const std::vector<FaceRect16>& textured, uint32_t format = 1)
      : width(w), height(h), bgr(size_t(w * h * 3), 128) {
    // Rectangles include their right and bottom edges: 40 to 139 paints 100 columns. All three
    // channels get the same value, so the texture stays grey.
    for (const FaceRect16& r : textured)
      for (int32_t y = r.top; y <= r.bottom; ++y)
        for (int32_t x = r.left; x <= r.right; ++x)
          for (int c = 0; c < 3; ++c) bgr[size_t((y * w + x) * 3 + c)] = landmarktest::Texture(x, y);
    info = {w, h, w * 3, format, bgr.data()};
  }
};

struct Faces {
  std::vector<FaceRect16> rects;
  std::vector<int32_t> orients;
  FaceList list{};
  // The parameter r has been moved from by the time orients is built, so its length comes from
  // rects. This works only while rects is declared before orients, because members are initialised
  // in declaration order.
  Faces(std::vector<FaceRect16> r, int32_t orient) : rects(std::move(r)), orients(rects.size(), orient) {
    list = {rects.data(), orients.data(), int32_t(rects.size())};
  }
};

// The box is x, y, width, height, while the face includes its last column and row, hence the + 1.
// For a face ending at column 139, a box at 120 with width 20 ends at 140 and still counts as
// inside.
bool Inside(const int32_t box[4], const FaceRect16& face) {
  return box[0] >= face.left && box[1] >= face.top && box[0] + box[2] <= face.right + 1 &&
         box[1] + box[3] <= face.bottom + 1;
}

TEST(ZsflEyesTest, EyesPerFaceByWhatTheCascadesFind) {
  const FaceRect16 face{40, 40, 139, 139};
  const FaceRect16 leftHalf{40, 40, 79, 139};
  struct Case {
    const char* what;
    Tables tables;
    std::vector<FaceRect16> textured;
    // The flag is 1 only when two eyes are found; a single eye is counted in eyes but leaves the
    // flag at 0.
    int32_t orient, eyes, flag;
  };
  const Case cases[] = {
      {"open eyes", Tables(true, true, false, false), {face}, 1, 2, 1},
      {"closed eyes where no open eye is found", Tables(true, false, true, false), {face}, 1, 2, 1},
      {"no eye at all", Tables(true, false, false, false), {face}, 1, 0, 0},
      {"no band, no eye search", Tables(false, true, true, false), {face}, 1, 0, 0},
      {"one eye: the other side is flat", Tables(true, true, false, false), {leftHalf}, 1, 1, 0},
      {"face lying with its top to the left", Tables(true, true, false, false), {face}, 2, 2, 1},
      {"face lying with its top to the right", Tables(true, true, false, false), {face}, 3, 2, 1},
  };
  for (const Case& k : cases) {
    Engine e(k.tables);
    Picture picture(200, 180, k.textured);
    Faces faces({face}, k.orient);
    ZsflEyeResult result{};
    ASSERT_EQ(ZSFL_EyeCenterLocation(nullptr, e.engine, &picture.info, &faces.list, &result), 0) << k.what;
    EXPECT_EQ(result.faceCount, 1) << k.what;
    // With one face in the list, the number of faces found equals that face's flag.
    EXPECT_EQ(result.foundCount, k.flag) << k.what;
    EXPECT_EQ(result.eyeFlags[0], k.flag) << k.what;
    EXPECT_EQ(result.faceEyes[0].count, k.eyes) << k.what;
    for (int i = 0; i < k.eyes; ++i) EXPECT_TRUE(Inside(result.faceEyes[0].eyes[i], face)) << k.what << " eye " << i;
    if (k.eyes == 1) {  // found in region B, stored as eye 0
      // Column 90 is the middle of the face, which spans 40 to 139, so the box has to start in the
      // textured left half. The width of 0 in slot 1 shows that no second eye was stored.
      EXPECT_LT(result.faceEyes[0].eyes[0][0], 90) << k.what;
      EXPECT_EQ(result.faceEyes[0].eyes[1][2], 0) << k.what;
    }
  }
}

TEST(ZsflEyesTest, RejectedCallsWriteNothingOrKeepEarlierBands) {
  Engine e(Tables(true, true, true, true, 9));
  Picture picture(200, 180, {{0, 0, 199, 179}});
  ZsflEyeResult eyes{};
  ZsflNoseResult nose{};
  struct Case {
    const char* what;
    std::vector<FaceRect16> rects;
    int32_t orient, code;
  };
  // Edges are inclusive, so in a picture of 200 x 180 the last valid column is 199 and the last
  // valid row 179; 200 and 180 are one too far. In the third case the first face is valid, so one
  // bad face rejects the whole call.
  const Case cases[] = {
      {"no face", {}, 1, 2},
      {"eleven faces", std::vector<FaceRect16>(11, FaceRect16{10, 10, 50, 50}), 1, 2},
      {"right edge at the picture width", {{10, 10, 50, 50}, {150, 10, 200, 50}}, 1, 2},
      {"bottom below the picture", {{10, 10, 50, 180}}, 1, 2},
      {"negative left", {{-1, 10, 50, 50}}, 1, 2},
      {"orientation 0", {{10, 10, 50, 50}}, 0, 2},
      {"orientation 4", {{10, 10, 50, 50}}, 4, 2},
  };
  for (const Case& k : cases) {
    // Put back to 9 for each case; otherwise the 8 left by the previous round would hide a call
    // that no longer lowers the count.
    e.engine->noseCascade->stageCount = 9;
    Faces faces(k.rects, k.orient);
    EXPECT_EQ(ZSFL_EyeCenterLocation(nullptr, e.engine, &picture.info, &faces.list, &eyes), k.code) << k.what;
    for (int i = 0; i < kZsflMaxFaces; ++i) EXPECT_EQ(e.engine->eyeFlags[i], 0) << k.what;
    EXPECT_EQ(ZSFL_NoseLocation(nullptr, e.engine, &picture.info, &faces.list, &nose), k.code) << k.what;
    EXPECT_EQ(e.engine->noseCascade->stageCount, 8) << k.what;  // set before the checks
  }
  // A valid face list, so that the null argument is the one reason for code 2 in each call below.
  Faces one({{10, 10, 50, 50}}, 1);
  EXPECT_EQ(ZSFL_EyeCenterLocation(nullptr, nullptr, &picture.info, &one.list, &eyes), 2);
  EXPECT_EQ(ZSFL_EyeCenterLocation(nullptr, e.engine, nullptr, &one.list, &eyes), 2);
  EXPECT_EQ(ZSFL_EyeCenterLocation(nullptr, e.engine, &picture.info, nullptr, &eyes), 2);
  EXPECT_EQ(ZSFL_EyeCenterLocation(nullptr, e.engine, &picture.info, &one.list, nullptr), 2);
  EXPECT_EQ(ZSFL_NoseLocation(nullptr, nullptr, &picture.info, &one.list, &nose), 2);
  EXPECT_EQ(ZSFL_NoseLocation(nullptr, e.engine, &picture.info, &one.list, nullptr), 2);
}

TEST(ZsflEyesTest, EmptyFaceGetsNoEyesAndTheCallSucceeds) {
  Engine e(Tables(true, true, true, true));
  Picture picture(200, 180, {{0, 0, 199, 179}});
  // The first face has right = left - 1, a width of 0. It must not reject the call or stop the
  // second face from being searched.
  Faces faces({{10, 10, 9, 60}, {60, 40, 159, 139}}, 1);
  ZsflEyeResult result{};
  ASSERT_EQ(ZSFL_EyeCenterLocation(nullptr, e.engine, &picture.info, &faces.list, &result), 0);
  EXPECT_EQ(result.faceEyes[0].count, 0);
  EXPECT_EQ(result.eyeFlags[0], 0);
  EXPECT_EQ(result.eyeFlags[1], 1);
  EXPECT_EQ(result.foundCount, 1);
  EXPECT_EQ(e.engine->eyePairCascade->stageCount, 1);  // the limit of 6 never raises a table's count
}

// A failed conversion is reported, not a scan of an image that was never filled.
TEST(ZsflEyesTest, UnsupportedPixelFormatIsReported) {
  Engine e(Tables(true, true, true, true));
  Picture picture(200, 180, {{0, 0, 199, 179}}, kEngineNone);
  Faces faces({{40, 40, 139, 139}}, 1);
  ZsflEyeResult eyes{};
  ZsflNoseResult nose{};
  EXPECT_EQ(ZSFL_EyeCenterLocation(nullptr, e.engine, &picture.info, &faces.list, &eyes), 3);
  EXPECT_EQ(eyes.foundCount, 0);
  EXPECT_EQ(ZSFL_NoseLocation(nullptr, e.engine, &picture.info, &faces.list, &nose), 3);
  EXPECT_EQ(nose.foundCount, 0);
}

TEST(ZsflNoseTest, NoseInsideEachFace) {
  Picture picture(220, 200, {{0, 0, 219, 199}});
  for (int32_t orient : {1, 2, 3}) {
    // Only the nose cascade accepts anything, so the nose has to be found without a band or an
    // eye.
    Engine e(Tables(false, false, false, true));
    Faces faces({{20, 20, 99, 119}, {120, 60, 209, 189}}, orient);
    ZsflNoseResult result{};
    ASSERT_EQ(ZSFL_NoseLocation(nullptr, e.engine, &picture.info, &faces.list, &result), 0);
    EXPECT_EQ(result.foundCount, 2) << orient;
    for (int i = 0; i < 2; ++i) {
      const int32_t* r = result.noseRects[i];
      // The nose comes back as left, top, right, bottom, and Inside wants a width and a height, so
      // the corners are subtracted first.
      const int32_t box[4] = {r[0], r[1], r[2] - r[0], r[3] - r[1]};
      EXPECT_EQ(result.noseFlags[i], 1) << orient;
      EXPECT_TRUE(Inside(box, faces.rects[size_t(i)])) << orient << " face " << i;
    }
  }
}

TEST(ZsflEngineTest, FailedCreationReleasesEverythingAndLeavesTheHandle) {
  const Tables good(true, true, true, true);
  Tables broken = good;
  broken.nose[5] = 3;  // type counts no longer add up
  // A recognisable address that is never dereferenced. Any write to the handle during a failed
  // creation, even of null, shows up as a difference from it.
  ZsflEngine* const marker = reinterpret_cast<ZsflEngine*>(0x10);
  ZsflEngine* handle = marker;
  const ZsflTables brokenView = broken.View();
  EXPECT_EQ(ZSFL_InitialEngineWithTables(nullptr, &brokenView, &handle), 2);
  EXPECT_EQ(handle, marker);

  // Pools too small for some allocation: the handle untouched and the pool whole again.
  std::vector<uint8_t> buffer(1 << 16);
  MHandle pool = MMemMgrCreate(buffer.data(), uint32_t(buffer.size()));
  const ZsflTables view = good.View();
  ZsflEngine* engine = nullptr;
  ASSERT_EQ(ZSFL_InitialEngineWithTables(pool, &view, &engine), 0);
  ZSFL_UnInitialEngine(pool, &engine);
  EXPECT_EQ(engine, nullptr);
  bool sawNoMemory = false;
  // Grows the pool by 256 bytes a round until creation first succeeds, so that it runs out of
  // memory at different points on the way. The round that succeeds ends the loop and leaves a
  // working pool for the calls after it.
  for (uint32_t size = 512; size < 1 << 16; size += 256) {
    pool = MMemMgrCreate(buffer.data(), size);
    if (!pool) continue;
    handle = marker;
    const int32_t code = ZSFL_InitialEngineWithTables(pool, &view, &handle);
    if (code == 0) {
      ZSFL_UnInitialEngine(pool, &handle);
      break;
    }
    EXPECT_TRUE(code == 4 || code == 2) << size;  // a cascade that does not fit does not load
    EXPECT_EQ(handle, marker) << size;
    sawNoMemory = sawNoMemory || code == 4;
    // One block of nearly the whole pool fits only if the failed creation gave everything back; 64
    // bytes are left for the pool's own bookkeeping. The block needs no release, since the next
    // round builds a new pool over the same buffer.
    void* all = MMemAlloc(pool, size - 64);
    EXPECT_NE(all, nullptr) << "pool not whole again at " << size;
  }
  EXPECT_TRUE(sawNoMemory);
  // Neither a null handle address nor a handle that is already null counts as an error.
  EXPECT_EQ(ZSFL_UnInitialEngine(pool, nullptr), 0);
  engine = nullptr;
  EXPECT_EQ(ZSFL_UnInitialEngine(pool, &engine), 0);
}

TEST(ZsflEngineTest, ScanWithoutMemoryGivesFour) {
  std::vector<uint8_t> buffer(1 << 16);
  MHandle pool = MMemMgrCreate(buffer.data(), uint32_t(buffer.size()));
  const Tables tables(true, true, true, true);
  const ZsflTables view = tables.View();
  ZsflEngine* engine = nullptr;
  ASSERT_EQ(ZSFL_InitialEngineWithTables(pool, &view, &engine), 0);
  std::vector<void*> filler;
  // Takes blocks of each size until none is left, then halves the size, from 32768 down to 8
  // bytes, so that the gaps between larger blocks are used up too.
  for (uint32_t size = 1 << 15; size >= 8; size /= 2)
    while (void* block = MMemAlloc(pool, size)) filler.push_back(block);
  Picture picture(200, 180, {{0, 0, 199, 179}});
  Faces faces({{40, 40, 139, 139}}, 1);
  ZsflEyeResult result{};
  EXPECT_EQ(ZSFL_EyeCenterLocation(pool, engine, &picture.info, &faces.list, &result), 4);
  for (void* block : filler) MMemFree(pool, block);
  // The same call succeeds once the filler is released, so running out of memory has not damaged
  // the engine.
  EXPECT_EQ(ZSFL_EyeCenterLocation(pool, engine, &picture.info, &faces.list, &result), 0);
  EXPECT_EQ(result.foundCount, 1);
  ZSFL_UnInitialEngine(pool, &engine);
}

TEST(ZsflRegionsTest, BandWidthRule) {
  // Each entry is face width, band width, expected answer. They agree with a band of at least two
  // fifths of the face: 97 * 2 / 5 = 38.8, so 39 passes and 38 does not, and 0 against 0 passes.
  const std::array<int32_t, 3> cases[] = {{100, 40, 1}, {100, 39, 0}, {97, 39, 1}, {97, 38, 0}, {0, 0, 1}};
  for (const auto& [fw, bw, uses] : cases) EXPECT_EQ(zsfl::UsesBand(bw, fw), bool(uses)) << fw << " " << bw;
}

TEST(ZsflRegionsTest, DetectionsMapBackPerOrientation) {
  struct Case {
    int32_t orient;
    zsfl::Region region;
    std::array<int32_t, 4> box;
  };
  // Each region is 1.25 times the 80 x 40 scan image. Upright, x = 10 + 8 * 1.25 = 20. In
  // orientation 2 the scan's x runs up the picture, so y = 20 + 100 - (8 + 16) * 1.25 = 90. In
  // orientation 3 its y runs leftwards, so x = 10 + 50 - (4 + 8) * 1.25 = 45.
  const Case cases[] = {
      {1, {10, 20, 100, 50}, {20, 25, 20, 10}},
      {2, {10, 20, 50, 100}, {15, 90, 10, 20}},
      {3, {10, 20, 50, 100}, {45, 30, 10, 20}},
  };
  for (const Case& k : cases) {
    std::array<int32_t, 4> box{};
    zsfl::MapBack(k.region, 80, 40, k.orient, {8, 4, 16, 8}, box.data());
    EXPECT_EQ(box, k.box) << k.orient;
  }
}

TEST(ZsflRegionsTest, RegionsEndOnTheLastColumnOrRow) {
  const EngineImageInfo picture{100, 80, 300, 1, nullptr};
  struct Case {
    const char* what;
    int32_t orient;
    std::array<int32_t, 4> band;
    zsfl::Region a, b;
  };
  // The two regions share their border line: in the first case columns 58 to 78 and 78 to 99,
  // where 99 is the picture's last column. Orientations 2 and 3 split by rows, and swap which half
  // comes first.
  const Case cases[] = {
      {"band at the right edge", 1, {60, 20, 99, 40}, {58, 15, 21, 31}, {78, 15, 22, 31}},
      {"band at the bottom, top to the left", 2, {10, 60, 30, 79}, {5, 69, 31, 11}, {5, 59, 31, 11}},
      {"band at the bottom, top to the right", 3, {10, 60, 30, 79}, {5, 59, 31, 11}, {5, 69, 31, 11}},
  };
  auto same = [](const zsfl::Region& x, const zsfl::Region& y) {
    return x.X == y.X && x.Y == y.Y && x.RW == y.RW && x.RH == y.RH;
  };
  for (const Case& k : cases) {
    zsfl::Region out[2];
    zsfl::NearBand(k.band.data(), k.orient, picture, out);
    EXPECT_TRUE(same(out[0], k.a)) << k.what << ": " << out[0].X << "," << out[0].Y << "," << out[0].RW << ","
                                   << out[0].RH;
    EXPECT_TRUE(same(out[1], k.b)) << k.what << ": " << out[1].X << "," << out[1].Y << "," << out[1].RW << ","
                                   << out[1].RH;
  }
  const struct {
    int32_t orient;
    zsfl::Region a, b;
  } quadrants[] = {
      {1, {50, 30, 25, 25}, {74, 30, 25, 25}},
      {2, {50, 54, 25, 25}, {50, 30, 25, 25}},
      {3, {74, 30, 26, 25}, {74, 54, 26, 25}},
  };
  for (const auto& k : quadrants) {
    zsfl::Region out[2];
    zsfl::Quadrants({50, 30, 99, 79}, k.orient, picture, out);
    EXPECT_TRUE(same(out[0], k.a)) << k.orient << ": " << out[0].X << "," << out[0].Y << "," << out[0].RW << ","
                                   << out[0].RH;
    EXPECT_TRUE(same(out[1], k.b)) << k.orient << ": " << out[1].X << "," << out[1].Y << "," << out[1].RW << ","
                                   << out[1].RH;
  }
}

TEST(ZsflRegionsTest, LargestDetectionFirstAmongEqualAreas) {
  CvMemStorage* storage = cvCreateMemStorage(0);
  CvSeq* seq = cvCreateSeq(0, sizeof(CvSeq), sizeof(EclDetection), storage);
  zsfl::Detection best{};
  EXPECT_FALSE(zsfl::LargestDetection(seq, best));
  // The areas are 100, 100, 100 and 81, so the first of three equal ones must win. The later 11 x
  // 10 box, with area 110, must then replace it although it comes last.
  const EclDetection hits[] = {
      {1, 1, 10, 10, {}, 1, 0}, {2, 2, 20, 5, {}, 1, 0}, {3, 3, 5, 20, {}, 1, 0}, {4, 4, 9, 9, {}, 1, 0}};
  for (const auto& h : hits) cvSeqPush(seq, &h);
  ASSERT_TRUE(zsfl::LargestDetection(seq, best));
  EXPECT_EQ(best.x, 1);
  const EclDetection larger{5, 5, 11, 10, {}, 1, 0};
  cvSeqPush(seq, &larger);
  ASSERT_TRUE(zsfl::LargestDetection(seq, best));
  EXPECT_EQ(best.x, 5);
  // The sequence lives in the storage and is released with it.
  cvReleaseMemStorage(&storage);
}

}  // namespace
