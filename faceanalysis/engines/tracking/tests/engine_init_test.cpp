/*
 * Builds tracking engines in a private pool and checks the sizes, state and return codes that come
 * out, then that releasing them leaves the pool as one free block. The pool is inspected by
 * walking its block headers directly, so these tests depend on that layout. Tests that build
 * several engines in the fixture's pool release each one before the next, because handle, result
 * and pool are shared.
 */
#include "tracking/zmfpaf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tracking/engine_records.h"
#include "tracking/lut_cascade.h"

namespace {

// A pool of 16 MB, as the face component gives its engines.
struct EnginePool : ::testing::Test {
  // Declared before pool, whose initializer takes the address of these bytes; members initialize
  // in declaration order.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(16 << 20);
  MHandle pool = MMemMgrCreate(buffer.data(), uint32_t(buffer.size()));
  FaceTrackResult result{nullptr, -1};
  ZmfpafHandle* handle = nullptr;

  // Also runs after tests that released their engine themselves, which works because a second
  // release with a null handle returns 0.
  void TearDown() override { ZMFPAF_UninitialFaceEngine(pool, &handle, &result); }

  // The pool's free block sizes in order; a fresh pool has one.
  std::vector<uint32_t> FreeBlocks() {
    // A block is an 8-byte header, payload size then in-use flag, followed by the payload. The
    // next header lies 8 + size bytes further on, and a size of 0xFFFFFFFF marks the end.
    std::vector<uint32_t> free;
    for (auto* p = static_cast<uint8_t*>(pool);;) {
      uint32_t header[2];
      std::memcpy(header, p, 8);
      if (header[0] == 0xFFFFFFFFu) break;
      if (!header[1]) free.push_back(header[0]);
      p += 8 + header[0];
    }
    return free;
  }
  // The 16 bytes are the single block's header and the end marker, 8 each: a 16777216-byte pool
  // has 16777200 free.
  std::vector<uint32_t> WholePool() { return {uint32_t(buffer.size()) - 16}; }

  int32_t Init(ZmfpafImageInfo info, int32_t mode, int32_t scale, int32_t maxFaces = 20) {
    return ZMFPAF_InitialFaceEngine(pool, &info, &result, &handle, mode, scale, maxFaces);
  }
};

using EngineInit = EnginePool;

// The working side is 20 times the scale, with 40 as the smallest case here. Scale 28 gives 560,
// so a 640-wide picture has ratio 640 / 560 and its 480 rows become 420. A picture already smaller
// than the working side keeps ratio 1. Format 10 is first fitted to 4:3 or 3:4: 800 x 480 counts
// as 640 x 480, and 480 x 480 as 480 x 640, which gives 420 x 560.
TEST_F(EngineInit, WorkingSizeZoomAndLevels) {
  struct Case {
    const char* what;
    ZmfpafImageInfo info;
    int32_t scale;
    float ratio;
    int32_t ww, wh;
    bool large;
    int32_t levels;
  };
  const Case cases[] = {
      {"scale 0 works at 40", {640, 480, 4, 1280}, 0, 16.0f, 40, 30, false, 10},
      {"scale 1 works at 40", {640, 480, 4, 1280}, 1, 16.0f, 40, 30, false, 10},
      {"scale 28 gives 560 x 420", {640, 480, 4, 1280}, 28, 640.0f / 560.0f, 560, 420, true, 17},
      {"560 x 420 keeps ratio 1", {560, 420, 4, 1120}, 28, 1.0f, 560, 420, true, 17},
      {"smaller than the working size", {150, 100, 1, 450}, 28, 1.0f, 150, 100, false, 10},
      {"small but larger side above 200", {240, 200, 4, 480}, 28, 1.0f, 240, 200, true, 13},
      {"smaller side 560", {700, 560, 13, 700}, 35, 1.0f, 700, 560, true, 19},
      {"format 10 wide: a 4:3 frame of its height", {800, 480, 10, 800}, 28, 640.0f / 560.0f, 560, 420, true, 17},
      {"format 10 square: corrected on y", {480, 480, 10, 480}, 28, 640.0f / 560.0f, 420, 560, true, 17},
      {"a line of a picture keeps one working row", {4000, 1, 4, 8000}, 1, 100.0f, 40, 1, false, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Init(c.info, 1, c.scale), 0);
    const FaceEngineState& s = *handle->state;
    EXPECT_FLOAT_EQ(s.zoomRatio, c.ratio);
    EXPECT_EQ(s.grey->width, c.ww);
    EXPECT_EQ(s.grey->height, c.wh);
    // The squared sums need 64-bit entries once the working picture has a side above 200; 150 x
    // 100 stays at 32 bits and 240 x 200 does not.
    EXPECT_EQ(s.sqsum->depth, c.large ? kWorkDepth64S : kWorkDepth32S);
    EXPECT_EQ(handle->cascade->levelCount, c.levels);
    EXPECT_EQ(s.inputWidth, c.info.width);
    // The caller's pitch is kept unrounded: 450 for the 150-wide B,G,R case, where the 4-byte
    // rounding of work images would give 452.
    EXPECT_EQ(s.input->rowStep, c.info.pitch);
    EXPECT_EQ(s.input->channels, c.info.format == 1 ? 3 : 2);
    // The next case needs the whole pool again, so the engine is released inside the loop.
    ZMFPAF_UninitialFaceEngine(pool, &handle, &result);
    EXPECT_EQ(FreeBlocks(), WholePool());
  }
}

TEST_F(EngineInit, StateOfA560By420Engine) {
  ASSERT_EQ(Init({560, 420, 4, 1120}, 6, 28, 7), 0);
  const FaceEngineState& s = *handle->state;
  struct Image {
    const char* what;
    const WorkImage* image;
    int32_t width, height;
    uint32_t depth;
  };
  // The sums have one more row and column than the picture, 561 x 421. The edge sums divide the
  // sides by 3 and 2: 560 / 3 = 186 by 420 / 2 = 210 when turned, 280 by 140 upright. Each edge
  // map is one smaller both ways than its sums.
  const Image images[] = {
      {"grey", s.grey, 560, 420, kWorkDepth8U},
      {"search map", s.searchMap, 280, 210, kWorkDepth8U},
      {"turned edge sums", s.turnedEdgeSum, 186, 210, kWorkDepth32S},
      {"turned edge map", s.turnedEdgeMap, 185, 209, kWorkDepth8U},
      {"upright edge sums", s.uprightEdgeSum, 280, 140, kWorkDepth32S},
      {"upright edge map", s.uprightEdgeMap, 279, 139, kWorkDepth8U},
      {"sums", s.sum, 561, 421, kWorkDepth32S},
      {"squared sums", s.sqsum, 561, 421, kWorkDepth64S},
      {"U", s.planeU, 280, 210, kWorkDepth8U},
      {"V", s.planeV, 280, 210, kWorkDepth8U},
      {"back-projection", s.backProjection, 560, 420, kWorkDepth8U},
  };
  for (const auto& i : images) {
    SCOPED_TRACE(i.what);
    ASSERT_NE(i.image, nullptr);
    EXPECT_EQ(i.image->width, i.width);
    EXPECT_EQ(i.image->height, i.height);
    EXPECT_EQ(i.image->depth, i.depth);
    const auto* pixels = i.image->pixels;
    // A request that does not fit the arena is silently served by the pool, so an image outside
    // these bounds means the arena was sized too small.
    EXPECT_TRUE(pixels >= s.area->base &&
                pixels + int64_t{i.image->rowStep} * i.height <= s.area->base + s.area->capacity)
        << "inside the arena";
  }
  EXPECT_EQ(s.area->used, s.area->capacity) << "the arena is sized to exactly what the engine takes";
  // The candidates are the last thing in the arena: 269 * 199 * 16 = 856496 bytes that end at its
  // last byte.
  EXPECT_EQ(s.candidates + 269 * 199 * 16, s.area->base + s.area->capacity);
  EXPECT_EQ(s.searchLeft, 112);
  EXPECT_EQ(s.searchTop, 123);
  EXPECT_EQ(s.searchRight, 445);
  EXPECT_EQ(s.searchBottom, 298);
  EXPECT_EQ(s.format, 4);
  EXPECT_EQ(s.frameCounter, 0);
  EXPECT_EQ(s.maxFaces, 7);
  EXPECT_EQ(s.faceOutNumber, 7);
  EXPECT_EQ(s.faceOutPriority, 0);
  EXPECT_EQ(s.trackingFrameNumber, 5);
  EXPECT_EQ(s.alternateOrientation, 3);
  const TrackedFaceList& faces = *handle->faces;
  EXPECT_EQ(faces.count, 0);
  EXPECT_EQ(faces.levelWeight, 307);
  EXPECT_EQ(faces.changeWeight, 409);
  // OR-ing the fields lets one comparison per slot catch a nonzero value in whichever field holds
  // it.
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(faces.confirmation[i] | faces.foundFlag[i] | faces.slotInUse[i] | faces.histogramSlot[i] |
                  faces.reported[i] | faces.framesWithoutDetection[i],
              0);
  EXPECT_EQ(result.count, 0);
  ASSERT_NE(result.rects, nullptr);
  result.rects[6] = {1, 2, 3, 4};  // room for every face
  EXPECT_EQ(handle->cascade->stageCount, 22);
  EXPECT_EQ(handle->cascade->sum.data.ptr, s.sum->pixels) << "the cascade reads the engine's sums";
}

// Modes 0 and 7 do not make the call fail; they are stored as mode 1.
TEST_F(EngineInit, OrientationModes) {
  struct Case {
    int32_t mode, keptMode, code;
  };
  const Case cases[] = {{0, 1, 1}, {7, 1, 1}, {1, 1, 1}, {2, 2, 1}, {4, 4, 2}, {5, 5, 3}, {6, 6, 1}};
  for (const auto& c : cases) {
    ASSERT_EQ(Init({320, 240, 4, 640}, c.mode, 10), 0);
    EXPECT_EQ(handle->state->orientationMode, c.keptMode) << c.mode;
    EXPECT_EQ(handle->state->orientationCode, c.code) << c.mode;
    ZMFPAF_UninitialFaceEngine(pool, &handle, &result);
  }
}

// A refused call must return 2, leave the caller's handle unwritten and hold no pool memory.
TEST_F(EngineInit, RefusalsGiveEveryBlockBack) {
  struct Case {
    const char* what;
    ZmfpafImageInfo info;
    int32_t maxFaces;
  };
  // The pitch cases are one byte short: 640 pixels need 1280 bytes as YUYV, 1920 as B,G,R and 640
  // for a Y plane.
  const Case cases[] = {
      {"format 3", {640, 480, 3, 1280}, 5},
      {"format 7", {640, 480, 7, 1280}, 5},
      {"format 12", {640, 480, 12, 1280}, 5},
      {"format 15", {640, 480, 15, 1280}, 5},
      {"format 0", {640, 480, 0, 1280}, 5},
      {"negative format", {640, 480, -4, 1280}, 5},
      {"width 0", {0, 480, 4, 1280}, 5},
      {"height 0", {640, 0, 4, 1280}, 5},
      {"pitch too small for YUYV", {640, 480, 4, 1279}, 5},
      {"pitch too small for B,G,R", {640, 480, 1, 1919}, 5},
      {"pitch too small for the Y plane", {640, 480, 5, 639}, 5},
      {"no faces", {640, 480, 4, 1280}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // This is only a recognizable non-null address and is not an engine. Starting from null could
    // not show whether the call had written null.
    ZmfpafHandle* untouched = reinterpret_cast<ZmfpafHandle*>(&result);
    handle = untouched;
    ZmfpafImageInfo info = c.info;
    EXPECT_EQ(ZMFPAF_InitialFaceEngine(pool, &info, &result, &handle, 1, 28, c.maxFaces), 2);
    EXPECT_EQ(handle, untouched);
    EXPECT_EQ(result.rects, nullptr);
    EXPECT_EQ(FreeBlocks(), WholePool());
    // Cleared so that TearDown does not hand the marker to the release call as if it were an
    // engine.
    handle = nullptr;
  }
  ZmfpafImageInfo info{640, 480, 4, 1280};
  EXPECT_EQ(ZMFPAF_InitialFaceEngine(pool, &info, nullptr, &handle, 1, 28, 5), 2);
  EXPECT_EQ(ZMFPAF_InitialFaceEngine(pool, nullptr, &result, &handle, 1, 28, 5), 2);
  EXPECT_EQ(ZMFPAF_InitialFaceEngine(pool, &info, &result, nullptr, 1, 28, 5), 2);
  EXPECT_EQ(FreeBlocks(), WholePool());
}

// Pools too small at each step: the code of that step, and the pool as it was.
TEST(EngineInitMemory, EachShortageGivesItsCodeAndLosesNothing) {
  ZmfpafImageInfo info{640, 480, 4, 1280};
  std::vector<uint8_t> big(16 << 20);
  // A first engine in a roomy pool measures how many bytes its blocks take; the cases below are
  // sized from that number.
  MHandle measure = MMemMgrCreate(big.data(), uint32_t(big.size()));
  FaceTrackResult result{};
  ZmfpafHandle* handle = nullptr;
  ASSERT_EQ(ZMFPAF_InitialFaceEngine(measure, &info, &result, &handle, 1, 28, 20), 0);
  // Bytes the engine holds: everything but the free rest of the pool.
  auto used = [&] {
    uint32_t header[2];
    uint64_t total = 0;
    for (auto* p = static_cast<uint8_t*>(measure);; p += 8 + header[0]) {
      std::memcpy(header, p, 8);
      if (header[0] == 0xFFFFFFFFu) break;
      // Headers count as well, since a pool of the right size must hold them too.
      if (header[1]) total += 8 + header[0];
    }
    return total;
  }();
  // The release must follow the measurement, which counts blocks still in use.
  ZMFPAF_UninitialFaceEngine(measure, &handle, &result);

  struct Case {
    const char* what;
    uint32_t poolBytes;
    int32_t code;
  };
  // The face list case has 200 + 320 + 64 = 584 bytes, where 320 is 16 bytes for each of 20 faces.
  // As the measured size already includes the block headers, 16 bytes more are enough for the last
  // case.
  const Case cases[] = {
      {"not even the result array", 200, 4},   {"no room for the face list", 200 + 20 * 16 + 64, 4},
      {"no room for the cascade", 1 << 20, 1}, {"one block short of the engine", uint32_t(used) - 64, 4},
      {"just enough", uint32_t(used) + 16, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> buffer(c.poolBytes);
    MHandle pool = MMemMgrCreate(buffer.data(), c.poolBytes);
    handle = nullptr;
    EXPECT_EQ(ZMFPAF_InitialFaceEngine(pool, &info, &result, &handle, 1, 28, 20), c.code);
    ZMFPAF_UninitialFaceEngine(pool, &handle, &result);
    // The largest request the pool can serve is its size rounded down to 8, less 16 for the header
    // and end marker: 568 of 584 bytes. A block still held, or free neighbours left unmerged,
    // would make it fail.
    void* whole = MMemAlloc(pool, (c.poolBytes & ~7u) - 16);
    EXPECT_NE(whole, nullptr) << "the pool is one free block again";
  }
}

// A priority outside 0 to 3 is stored as 0 and a face number outside 1 to 5, the engine's maximum
// here, as 5. A negative tracking number leaves the earlier value alone. The setters return 0 in
// these cases too.
TEST_F(EngineInit, SettingsClampTheirValues) {
  ASSERT_EQ(Init({320, 240, 4, 640}, 1, 10, 5), 0);
  const FaceEngineState& s = *handle->state;
  struct Case {
    int32_t (*set)(ZmfpafHandle*, int32_t);
    int32_t value;
    const int32_t* field;
    int32_t stored;
  };
  // Order matters: the last entry expects the 9 stored by the one before it.
  const Case cases[] = {
      {ZMFPAF_SetFaceOutPriority, 3, &s.faceOutPriority, 3},
      {ZMFPAF_SetFaceOutPriority, 4, &s.faceOutPriority, 0},
      {ZMFPAF_SetFaceOutPriority, 2, &s.faceOutPriority, 2},
      {ZMFPAF_SetFaceOutPriority, -1, &s.faceOutPriority, 0},
      {ZMFPAF_SetFaceOutNumber, 3, &s.faceOutNumber, 3},
      {ZMFPAF_SetFaceOutNumber, 0, &s.faceOutNumber, 5},
      {ZMFPAF_SetFaceOutNumber, 1, &s.faceOutNumber, 1},
      {ZMFPAF_SetFaceOutNumber, -2, &s.faceOutNumber, 5},
      {ZMFPAF_SetFaceOutNumber, 6, &s.faceOutNumber, 5},
      {ZMFPAF_SetTrackingFrameNumber, 0, &s.trackingFrameNumber, 0},
      {ZMFPAF_SetTrackingFrameNumber, 9, &s.trackingFrameNumber, 9},
      {ZMFPAF_SetTrackingFrameNumber, -1, &s.trackingFrameNumber, 9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.set(handle, c.value), 0);
    EXPECT_EQ(*c.field, c.stored) << c.value;
    EXPECT_EQ(c.set(nullptr, c.value), 2);
  }
}

// The first release nulls both the handle and the rectangles, which is how the second one knows
// there is nothing left to free.
TEST_F(EngineInit, UninitTwiceAndWithoutEngine) {
  ASSERT_EQ(Init({560, 420, 4, 1120}, 6, 28), 0);
  EXPECT_EQ(ZMFPAF_UninitialFaceEngine(pool, &handle, &result), 0);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(result.rects, nullptr);
  EXPECT_EQ(FreeBlocks(), WholePool()) << "the pool is one free block again";
  EXPECT_EQ(ZMFPAF_UninitialFaceEngine(pool, &handle, &result), 0);
  EXPECT_EQ(FreeBlocks(), WholePool());
  EXPECT_EQ(ZMFPAF_UninitialFaceEngine(pool, nullptr, nullptr), 0);
}

TEST(EngineVersion, ConstantRecord) {
  const ZmfpafVersion* v = Zovanta_Face_Tracking_GetVersion();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->codebase, 2);
  EXPECT_EQ(v->major, 5);
  EXPECT_EQ(v->minor, 1);
  EXPECT_EQ(v->build, 1);
  EXPECT_STREQ(v->version, "2.5.1.1");
  EXPECT_STREQ(v->buildDate, "08/20/2007");
  // Both calls return the same address, so callers share one record.
  EXPECT_EQ(v, Zovanta_Face_Tracking_GetVersion());
}

}  // namespace
