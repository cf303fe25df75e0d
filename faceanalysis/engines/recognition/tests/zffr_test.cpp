/*
 * Exercises the recognition engine from start-up through face normalisation and feature extraction
 * to the comparison of two features. The comparison tests use a bare engine whose model has only a
 * count; the extraction tests load a model file into a pool and feed synthetic pictures, and the
 * last one uses a real portrait with the packaged model. An extracted feature points into the
 * model's coefficients, so the next extraction on the same engine overwrites it and tests copy
 * what they want to keep.
 */
#include "recognition/zffr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "facepicture/full_range_yuyv.h"
#include "facetest/face_data.h"
#include "recognition_fixture.h"

namespace {

using zffrtest::Image;
using zffrtest::Pool;
using zffrtest::Texture;

// A model of 8 patterned directions, written once for the tests that need any model.
std::string PatternModel() {
  // The static initialiser runs once per process. The file stays in place afterwards because later
  // tests load it again.
  static const std::string path = [] {
    const std::string p = ::testing::TempDir() + "zffr_pattern_" + std::to_string(::getpid()) + ".mod";
    PcaModel* model = zfCreatePCAMod(nullptr, 8, kZffrVectorLength, 1);
    for (int32_t d = 0; d < kZffrVectorLength; ++d) {
      model->mean[d] = 0;
      // Frequency and phase both depend on i, so the eight directions differ from one another;
      // with the mean at 0 the input vector is projected as it is.
      for (int32_t i = 0; i < 8; ++i) model->eigenvectors[i][d] = float(std::sin(0.001 * (i + 1) * d + i));
    }
    ZfSavePCAModel(p.c_str(), model);
    zfDestroyPCAMod(nullptr, &model);
    return p;
  }();
  return path;
}

// Ties an engine to a scope. Declare it after its Pool, so that it is destroyed first and returns
// its memory to a buffer that still exists. Check code before using engine.
struct Engine {
  MHandle pool;
  ZffrEngine* engine = nullptr;
  // Must stay declared after engine: members are initialised in declaration order, and the nullptr
  // initialiser would otherwise wipe out the pointer that ZFFR_InitialEngine stored.
  int32_t code;
  Engine(MHandle p, const std::string& model) : pool(p), code(ZFFR_InitialEngine(p, model.c_str(), &engine)) {}
  ~Engine() {
    if (engine) ZFFR_UninitialEngine(pool, &engine);
  }
};

// A one-byte-per-pixel (planar luma) picture.
struct Picture {
  int32_t width, height;
  std::vector<uint8_t> pixels;
  Picture(int32_t w, int32_t h, uint8_t (*fill)(int32_t, int32_t)) : width(w), height(h), pixels(size_t(w) * h) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) pixels[size_t(y) * w + x] = fill(x, y);
  }
  // The result points into pixels and is usable only while the picture lives. Rows are packed, so
  // the pitch equals the width.
  EngineImageInfo info(uint32_t format = kEnginePlanar5) { return {width, height, width, format, pixels.data()}; }
};

uint8_t Flat(int32_t, int32_t) {
  return 100;
}

// Box edges are inclusive: 50..109 is 60 columns. Orientation 1 is the upright face; the portrait
// test uses 2 and 3 for the quarter turns.
ZffrFaceInput Face(int32_t l, int32_t t, int32_t r, int32_t b, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   int32_t orientation = 1) {
  return {l, t, r, b, x1, y1, x2, y2, 0, 0, orientation};
}

TEST(FaceComparison, ScoresTheCosineBetweenFeatures) {
  // Comparison needs nothing from the model but count, which fixes the feature length at 4 floats
  // or 16 bytes.
  PcaModel model{};
  model.count = 4;
  ZffrEngine engine{};
  engine.model = &model;
  const std::vector<float> a{1, 2, 3, 4}, minusA{-1, -2, -3, -4}, x{1, 0, 0, 0}, y{0, 1, 0, 0}, zero(4, 0.0f);
  // The expected scores lie on 0.25 + 0.75 * cosine: 1 for cosine 1, -0.5 for -1, 0.25 for 0. A
  // zero vector has no direction and counts as cosine 0. A match needs a score strictly above the
  // threshold, so 1.0 against 1.0 fails while 0.25 against 0.2 passes.
  const struct {
    const char* name;
    const std::vector<float>& a;
    const std::vector<float>& b;
    double threshold;
    float score;
    int32_t match;
  } cases[] = {
      {"identical", a, a, 0.6, 1.0f, 1},        {"opposite", a, minusA, 0.6, -0.5f, 0},
      {"orthogonal", x, y, 0.6, 0.25f, 0},      {"all zero", zero, a, 0.6, 0.25f, 0},
      {"both zero", zero, zero, 0.2, 0.25f, 1}, {"score equal to the threshold", a, a, 1.0, 1.0f, 0},
  };
  for (const auto& c : cases) {
    const ZffrFeature fa{const_cast<float*>(c.a.data()), 16}, fb{const_cast<float*>(c.b.data()), 16};
    ZffrMatchResult result{};
    EXPECT_EQ(ZFFR_Authentication(nullptr, &engine, &fa, &fb, &result, c.threshold), 0) << c.name;
    EXPECT_FLOAT_EQ(result.score, c.score) << c.name;
    EXPECT_EQ(result.isMatch, c.match) << c.name;
  }
}

TEST(FaceComparison, RefusesFeaturesOfAnotherLength) {
  PcaModel model{};
  model.count = 4;
  ZffrEngine engine{};
  engine.model = &model;
  // Eight floats cover the longest length tried, 32 bytes. That pair agrees with itself but not
  // with the model's 16 bytes, so equal lengths alone are not enough.
  std::vector<float> values(8, 1.0f);
  for (auto [la, lb] : {std::pair{12, 16}, {16, 20}, {0, 16}, {-4, 16}, {32, 32}}) {
    const ZffrFeature fa{values.data(), la}, fb{values.data(), lb};
    // Starts from a match with score 9, so the checks below prove that a refusal resets the result
    // to no match and 0.25.
    ZffrMatchResult result{1, 9.0f};
    EXPECT_EQ(ZFFR_Authentication(nullptr, &engine, &fa, &fb, &result, 0.6), 2) << la << "/" << lb;
    EXPECT_EQ(result.isMatch, 0);
    EXPECT_FLOAT_EQ(result.score, 0.25f);
  }
}

TEST(FaceMask, KeepsTheOvalOnly) {
  Pool pool;
  Image image(pool.handle, 128, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 128; ++x) image.at(x, y) = 200;
  DoMask(image.image);
  // Kept spans are mirrored about the middle of the 64 columns: first + last is 63, as in 9 + 54.
  // The top and bottom rows are cleared completely.
  const struct {
    int32_t row, first, last;  // kept columns of the row; first > last: none
  } rows[] = {{0, 1, 0}, {1, 9, 54}, {17, 2, 61}, {30, 1, 62}, {55, 10, 53}, {62, 17, 46}, {63, 1, 0}};
  for (const auto& r : rows)
    for (int32_t x = 0; x < 128; ++x) {
      const int32_t column = x % 64;  // the mask repeats across a wider image
      ASSERT_EQ(image.at(x, r.row), column >= r.first && column <= r.last ? 200 : 0) << r.row << "," << x;
    }
}

TEST(FeatureHelpers, StandardiseAndCompareVectors) {
  std::vector<float> v{1, 2, 3, 4, 5};
  ZeroMeanUnitLength(v.data(), 5);
  // The mean is 3 and the squared deviations sum to 10, so the divisor is the standard deviation
  // sqrt(10 / 5), not the vector's length sqrt(10).
  EXPECT_FLOAT_EQ(v[0], -2 / std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(v[2], 0);
  std::vector<float> flat{3, 3, 3};
  ZeroMeanUnitLength(flat.data(), 3);
  // A constant vector has deviation 0 and must come out as zeros instead of being divided by it.
  EXPECT_EQ(flat, (std::vector<float>{0, 0, 0}));
  const std::vector<float> a{1, 0, 1}, b{1, 1, 0};
  // The dot product is 1 and both lengths are sqrt(2), hence 1 / 2.
  EXPECT_FLOAT_EQ(JetSimilarityMag(a.data(), b.data(), 3), 0.5f);
}

TEST(RecognitionEngine, InitialisationFailuresLeaveNoEngine) {
  Pool pool;
  const struct {
    const char* name;
    const char* path;
    size_t poolBytes;
    int32_t code;
  } cases[] = {
      {"missing file", "/nonexistent/ZFFR.mod", 16 << 20, ZFFR_ERR_MODEL_FILE},
      {"no path", nullptr, 16 << 20, 2},
      {"pool too small for the filters", "", 250 << 10, 4},
  };
  const std::string model = PatternModel();
  for (const auto& c : cases) {
    // Each case gets a fresh pool, so the allocation at the end of the loop measures only what
    // this failed start left behind.
    Pool p(c.poolBytes);
    // Starts non-null because a failed start has to clear the pointer, unlike ZfLoadPCAModel,
    // which leaves it alone.
    ZffrEngine* engine = reinterpret_cast<ZffrEngine*>(uintptr_t{0x10});
    // An empty path is replaced by the pattern model's, while a null one is passed on unchanged;
    // testing for null first keeps *c.path from reading through it.
    EXPECT_EQ(ZFFR_InitialEngine(p.handle, c.path && !*c.path ? model.c_str() : c.path, &engine), c.code) << c.name;
    EXPECT_EQ(engine, nullptr) << c.name;
    // Everything built was given back.
    EXPECT_NE(MMemAlloc(p.handle, uint32_t(c.poolBytes) - 256), nullptr) << c.name;
  }
  EXPECT_EQ(ZFFR_UninitialEngine(pool.handle, nullptr), 2);
  ZffrEngine* none = nullptr;
  EXPECT_EQ(ZFFR_UninitialEngine(pool.handle, &none), 2);
}

TEST(RecognitionEngine, RefusesFacesItCannotReadBeforeReadingPixels) {
  Pool pool;
  Engine e(pool.handle, PatternModel());
  ASSERT_EQ(e.code, 0);
  Picture picture(200, 120, Flat);
  EngineImageInfo info = picture.info();
  // Each row departs from a readable face in one respect. Position and orientation errors give 2,
  // the pixel format gives 3. The eye at (199, 119) is on the picture's last pixel, so the
  // picture's bounds alone would accept it.
  const struct {
    const char* name;
    ZffrFaceInput face;
    uint32_t format;
    int32_t code;
  } cases[] = {
      {"orientation 0", Face(50, 30, 109, 89, 70, 50, 90, 50, 0), kEnginePlanar5, 2},
      {"orientation 4", Face(50, 30, 109, 89, 70, 50, 90, 50, 4), kEnginePlanar5, 2},
      {"box right of the picture", Face(300, 30, 359, 89, 320, 50, 340, 50), kEnginePlanar5, 2},
      {"box below the picture", Face(50, 200, 109, 259, 70, 220, 90, 220), kEnginePlanar5, 2},
      {"empty box", Face(50, 30, 40, 89, 70, 50, 90, 50), kEnginePlanar5, 2},
      {"eye outside the crop", Face(50, 30, 109, 89, 70, 50, 199, 119), kEnginePlanar5, 2},
      {"eye left of the picture", Face(0, 30, 59, 89, -3, 50, 20, 50), kEnginePlanar5, 2},
      {"eyes one pixel apart", Face(50, 30, 109, 89, 70, 50, 71, 51), kEnginePlanar5, 2},
      {"eyes on one pixel", Face(50, 30, 109, 89, 70, 50, 70, 50), kEnginePlanar5, 2},
      {"unsupported pixel format", Face(50, 30, 109, 89, 70, 50, 90, 50), 7, 3},
  };
  for (const auto& c : cases) {
    info.format = c.format;
    ZffrFeature feature{nullptr, -1};
    EXPECT_EQ(ZFFR_GetFRFeature(pool.handle, e.engine, &info, &c.face, &feature), c.code) << c.name;
    // The record is set before any check.
    EXPECT_EQ(feature.data, e.engine->model->coefficients) << c.name;
    // Eight coefficients of 4 bytes, reported even though the call failed.
    EXPECT_EQ(feature.byteLength, 32) << c.name;
  }
}

TEST(RecognitionEngine, AFaceAtTheLeftEdgeKeepsACropTwiceItsWidth) {
  Pool pool;
  Picture picture(200, 120, Flat);
  EngineImageInfo info = picture.info();
  Image work(pool.handle, 64, 64);
  // Box 0..59: the crop runs from column 0 over 120 columns. The warp reads columns 85..104 for
  // row 18; a crop cut to 1.5 widths (90 columns) would leave white there.
  const ZffrFaceInput face = Face(0, 30, 59, 89, 90, 50, 100, 50);
  ASSERT_EQ(zfNormaliseFace(pool.handle, &info, &face, work.image), 0);
  for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(work.at(x, 18), 100) << x;
  // Beyond the crop's 120 columns it is white.
  const ZffrFaceInput far = Face(0, 30, 59, 89, 105, 50, 115, 50);
  ASSERT_EQ(zfNormaliseFace(pool.handle, &info, &far, work.image), 0);
  // Both eyes moved 15 columns to the right and the columns read moved with them, so the end of
  // row 18 passes column 119. The picture itself is 200 wide, so the white comes from the crop's
  // limit and not from the picture's edge.
  EXPECT_EQ(work.at(63, 18), 255);
  EXPECT_EQ(work.at(15, 18), 100);
}

TEST(RecognitionEngine, ASecondExtractionOverwritesTheFirstFeature) {
  Pool pool;
  Engine e(pool.handle, PatternModel());
  ASSERT_EQ(e.code, 0);
  Picture picture(200, 120, Texture);
  EngineImageInfo info = picture.info();
  ZffrFeature first{}, second{};
  const ZffrFaceInput a = Face(50, 30, 109, 89, 65, 50, 95, 50), b = Face(60, 20, 119, 79, 75, 40, 105, 44);
  ASSERT_EQ(ZFFR_GetFRFeature(pool.handle, e.engine, &info, &a, &first), 0);
  // Copied before the second call, since first.data refers to the engine's own coefficients.
  const std::vector<float> kept(first.data, first.data + 8);
  ASSERT_EQ(ZFFR_GetFRFeature(pool.handle, e.engine, &info, &b, &second), 0);
  EXPECT_EQ(first.data, second.data);
  EXPECT_NE(std::vector<float>(first.data, first.data + 8), kept);
  ZffrMatchResult result{};
  const ZffrFeature copy{const_cast<float*>(kept.data()), 32};
  EXPECT_EQ(ZFFR_Authentication(pool.handle, e.engine, &copy, &second, &result, 0.6), 0);
  EXPECT_LT(result.score, 1.0f);
}

TEST(RecognitionEngine, AModelWithoutEigenvectorsGivesEmptyFeatures) {
  Pool pool;
  const std::string path = ::testing::TempDir() + "zffr_empty_" + std::to_string(::getpid()) + ".mod";
  PcaModel* empty = zfCreatePCAMod(nullptr, 0, kZffrVectorLength, 1);
  // ZfLoadPCAModel refuses files with values that are not finite, so the mean is filled before
  // saving.
  std::fill(empty->mean, empty->mean + kZffrVectorLength, 0.0f);
  ASSERT_EQ(ZfSavePCAModel(path.c_str(), empty), 0);
  zfDestroyPCAMod(nullptr, &empty);
  Engine e(pool.handle, path);
  ASSERT_EQ(e.code, 0);
  Picture picture(200, 120, Texture);
  EngineImageInfo info = picture.info();
  const ZffrFaceInput face = Face(50, 30, 109, 89, 65, 50, 95, 50);
  ZffrFeature feature{};
  EXPECT_EQ(ZFFR_GetFRFeature(pool.handle, e.engine, &info, &face, &feature), 0);
  EXPECT_EQ(feature.byteLength, 0);
  ZffrMatchResult result{};
  // A length of 0 is accepted here because it equals 4 * count for a model without vectors; with a
  // count of 4 the same length is refused.
  EXPECT_EQ(ZFFR_Authentication(pool.handle, e.engine, &feature, &feature, &result, 0.6), 0);
  EXPECT_FLOAT_EQ(result.score, 0.25f);
  std::remove(path.c_str());
}

TEST(RecognitionEngine, FiltersWhoseBlocksAreAllEqualGiveZeros) {
  Pool pool;
  Image work(pool.handle, 64, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) work.at(x, y) = Texture(x, y);
  // Filters without regions and base 0 answer 0 everywhere: every block magnitude is equal.
  SgwFilter silent{1, 0, 0, 25, 0.0f, 0, 0, nullptr};
  SgwFilter* bank[kZffrFilterCount];
  for (auto& f : bank) f = &silent;
  // Prefilled with 7 so that an entry left unwritten fails. Dividing by a spread of zero would
  // give NaN, which fails the comparison with 0 as well.
  std::vector<float> vector(kZffrVectorLength, 7.0f);
  ASSERT_EQ(zfGaborVector(pool.handle, work.image, bank, bank, vector.data()), 0);
  for (float v : vector) ASSERT_EQ(v, 0.0f);
}

// The packaged portrait turned a quarter turn: counter-clockwise (the face's top to the left) or
// clockwise; its grey copy as the component hands it over.
struct Portrait {
  qim::codecs::DecodedImage bgr;
  std::vector<uint8_t> yuyv;
  int32_t pitch = 0;
  EngineImageInfo info() { return {bgr.width, bgr.height, pitch, kEngineYuyv, yuyv.data()}; }
  // Has to run after every change to bgr and before info(), which hands out yuyv and pitch as they
  // stand.
  void Convert() {
    yuyv = facepicture::BgrToFullRangeYuyv(bgr.pixels.data(), bgr.width, bgr.height, int64_t{bgr.width} * 3, pitch);
  }
};

Portrait Turn(const Portrait& p, bool counterClockwise) {
  Portrait t;
  t.bgr.width = p.bgr.height;
  t.bgr.height = p.bgr.width;
  t.bgr.pixels.resize(p.bgr.pixels.size());
  for (int32_t y = 0; y < p.bgr.height; ++y)
    for (int32_t x = 0; x < p.bgr.width; ++x) {
      // The source's top left pixel (0, 0) lands at the bottom left when turned counter-clockwise
      // and at the top right when turned clockwise. Width and height were swapped above, so each
      // source pixel gets its own target.
      const int32_t tx = counterClockwise ? y : p.bgr.height - 1 - y, ty = counterClockwise ? p.bgr.width - 1 - x : x;
      for (int k = 0; k < 3; ++k)
        t.bgr.pixels[(size_t(ty) * t.bgr.width + tx) * 3 + k] = p.bgr.pixels[(size_t(y) * p.bgr.width + x) * 3 + k];
    }
  t.Convert();
  return t;
}

TEST(RecognitionEngine, AFaceLyingOnItsSideMatchesItselfUpright) {
  Pool pool;
  if (!std::ifstream(ZFFR_MODEL).good()) FAIL() << ZFFR_MODEL << " is missing: run tools/fetch-face-data and build";
  Engine e(pool.handle, ZFFR_MODEL);
  ASSERT_EQ(e.code, 0);
  Portrait upright;
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", upright.bgr));
  upright.Convert();
  const int32_t W = upright.bgr.width, H = upright.bgr.height;
  // The astronaut's face and eye centres.
  const ZffrFaceInput face = Face(172, 80, 278, 180, 200, 130, 245, 128);
  ZffrFeature feature{};
  EngineImageInfo info = upright.info();
  ASSERT_EQ(ZFFR_GetFRFeature(pool.handle, e.engine, &info, &face, &feature), 0);
  // Kept as a copy because the extractions in the loop below reuse the same buffer.
  const std::vector<float> reference(feature.data, feature.data + feature.byteLength / 4);

  const struct {
    bool counterClockwise;
    int32_t orientation;
  } cases[] = {{true, 2}, {false, 3}};
  for (const auto& c : cases) {
    Portrait turned = Turn(upright, c.counterClockwise);
    // (x, y) goes to (y, W - 1 - x) counter-clockwise, to (H - 1 - y, x) clockwise.
    auto map = [&](int32_t x, int32_t y, int32_t& tx, int32_t& ty) {
      tx = c.counterClockwise ? y : H - 1 - y;
      ty = c.counterClockwise ? W - 1 - x : x;
    };
    ZffrFaceInput t{};
    int32_t ax, ay, bx, by;
    map(face.left, face.top, ax, ay);
    map(face.right, face.bottom, bx, by);
    // A turn changes which corner is top left, so the edges are sorted again. Counter-clockwise,
    // columns 172..278 become rows W - 279..W - 173: the old right edge is the new top. The eyes
    // are mapped without sorting and keep their roles.
    t.left = std::min(ax, bx), t.right = std::max(ax, bx), t.top = std::min(ay, by), t.bottom = std::max(ay, by);
    map(face.eye1X, face.eye1Y, t.eye1X, t.eye1Y);
    map(face.eye2X, face.eye2Y, t.eye2X, t.eye2Y);
    t.orientation = c.orientation;
    EngineImageInfo turnedInfo = turned.info();
    ASSERT_EQ(ZFFR_GetFRFeature(pool.handle, e.engine, &turnedInfo, &t, &feature), 0) << c.orientation;
    const ZffrFeature a{const_cast<float*>(reference.data()), int32_t(reference.size() * 4)};
    ZffrMatchResult result{};
    ASSERT_EQ(ZFFR_Authentication(pool.handle, e.engine, &a, &feature, &result, 0.6), 0);
    // By the scale of the comparison test, 0.99 asks for a cosine of at least about 0.987, which
    // leaves room for small differences in resampling.
    EXPECT_GE(result.score, 0.99f) << "orientation " << c.orientation;
    EXPECT_EQ(result.isMatch, 1);
  }
}

}  // namespace
