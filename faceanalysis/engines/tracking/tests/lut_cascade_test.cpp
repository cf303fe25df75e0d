/*
 * Checks the loading of look-up-table Haar cascades from word tables, the binding of their
 * rectangle corners to integral images, and the feature values read through those corners. Most
 * tests build a small table with MicroTable, load it into a single block, bind it with
 * fpzf_zfInitialCascade and compare the outcome with sums counted pixel by pixel or with sizes
 * worked out by hand. Binding must come before any corner is read, because the corners are element
 * offsets that depend on the row length of the integral image.
 */
#include "tracking/lut_cascade.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "micro_table.h"
#include "mmem/zf_cv_alloc.h"
#include "tracking/engine_records.h"
#include "tracking/face_model_table.h"

namespace {

using zftest::MicroFeature;
using zftest::Picture;

// Lets unique_ptr release a cascade through zf_cvFree. That function takes the address of a void
// pointer, hence the local copy, and the null pool here has to match the null pool that Load
// allocates with.
struct CascadeFree {
  void operator()(LutHaarCascade* c) const {
    void* block = c;
    zf_cvFree(nullptr, &block);
  }
};
using CascadePtr = std::unique_ptr<LutHaarCascade, CascadeFree>;

// Gives an empty pointer when the loader refuses the table, which the refusal test relies on.
CascadePtr Load(const std::vector<int32_t>& table, int32_t levels) {
  return CascadePtr(fpzf_LoadLUTHidCascade(nullptr, table.data(), table.size(), levels));
}

// A weighted rectangle [x0, x1) x [y0, y1) of the upright window.
struct Part {
  int coefficient, x0, y0, x1, y1;
};

// Describes one feature twice: as the model stores it, and as the weighted rectangles it stands
// for. The tests compare the two, so a new kind needs both written independently.
struct KindCase {
  const char* what;
  MicroFeature feature;
  std::vector<Part> value;
};

// Each kind as the model layout describes it, at scale 1, with the rectangles it must add up.
const std::vector<KindCase>& KindCases() {
  // The second rectangle carries the split: in the first case its width 4 is half of 8, so the
  // halves meet at x = 2 + 4 = 6. The weights 3 and 4 cancel the whole on a flat picture. In the
  // kind 4 cases that meet at a corner, the first rectangle keeps its size but is moved to touch
  // the second: {8, 3, 4, 5} is summed at x 7 to 11, y 5 to 10, sharing the point (7, 10) with the
  // second.
  static const std::vector<KindCase> cases = {
      {"kind 1 horizontal: left minus right half",
       {1, {2, 3, 8, 5}, {0, 3, 4, 5}},
       {{1, 2, 3, 6, 8}, {-1, 6, 3, 10, 8}}},
      {"kind 1 vertical: upper minus lower half",
       {1, {4, 2, 6, 10}, {4, 0, 6, 5}},
       {{1, 4, 2, 10, 7}, {-1, 4, 7, 10, 12}}},
      {"kind 2 horizontal: 3 x middle third minus whole",
       {2, {3, 4, 12, 6}, {7, 4, 4, 6}},
       {{3, 7, 4, 11, 10}, {-1, 3, 4, 15, 10}}},
      {"kind 2 vertical", {2, {5, 2, 6, 9}, {5, 5, 6, 3}}, {{3, 5, 5, 11, 8}, {-1, 5, 2, 11, 11}}},
      {"kind 3: checkerboard around the centre",
       {3, {4, 4, 10, 8}, {4, 4, 5, 4}, 9, 8},
       {{1, 4, 4, 9, 8}, {1, 9, 8, 14, 12}, {-1, 9, 4, 14, 8}, {-1, 4, 8, 9, 12}}},
      {"kind 4 stacked", {4, {3, 2, 5, 4}, {3, 9, 5, 4}}, {{1, 3, 9, 8, 13}, {-1, 3, 2, 8, 6}}},
      {"kind 4 side by side", {4, {2, 5, 4, 6}, {10, 5, 4, 6}}, {{1, 10, 5, 14, 11}, {-1, 2, 5, 6, 11}}},
      {"kind 4 at their own places", {4, {2, 4, 5, 6}, {9, 7, 5, 6}}, {{1, 9, 7, 14, 13}, {-1, 2, 4, 7, 10}}},
      {"kind 4 meeting at a corner, second to the left",
       {4, {8, 3, 4, 5}, {3, 10, 4, 5}},
       {{1, 3, 10, 7, 15}, {-1, 7, 5, 11, 10}}},
      {"kind 4 meeting at a corner, second to the right",
       {4, {3, 3, 4, 5}, {9, 12, 4, 5}},
       {{1, 9, 12, 13, 17}, {-1, 5, 7, 9, 12}}},
      {"kind 4 turned second, to the left", {4, {8, 2, 6, 3}, {2, 9, 3, 6}}, {{1, 2, 9, 5, 15}, {-1, 5, 6, 11, 9}}},
      {"kind 4 turned second, to the right", {4, {2, 2, 6, 3}, {10, 9, 3, 6}}, {{1, 10, 9, 13, 15}, {-1, 4, 6, 10, 9}}},
      {"kind 5 horizontal: 3 x the third at rect 2 minus whole",
       {5, {2, 3, 12, 5}, {10, 3, 4, 5}},
       {{3, 10, 3, 14, 8}, {-1, 2, 3, 14, 8}}},
      {"kind 5 vertical", {5, {4, 1, 7, 15}, {4, 11, 7, 5}}, {{3, 4, 11, 11, 16}, {-1, 4, 1, 11, 16}}},
      {"kind 6 horizontal: 4 x the quarter at rect 2 minus whole",
       {6, {1, 2, 16, 4}, {5, 2, 4, 4}},
       {{4, 5, 2, 9, 6}, {-1, 1, 2, 17, 6}}},
      {"kind 6 vertical", {6, {3, 0, 5, 16}, {3, 8, 5, 4}}, {{4, 3, 8, 8, 12}, {-1, 3, 0, 8, 16}}},
  };
  return cases;
}

// The feature's raw value on a picture at window (wx, wy), from corners bound to its integral.
int64_t Evaluate(const MicroFeature& feature, Picture& picture, int wx, int wy, int orientation, int32_t levels = 1,
                 int level = 0) {
  // Has to run before the matrix header is made, since it sizes the sum buffer whose address the
  // header takes.
  picture.Integrate();
  auto cascade = Load(zftest::MicroTable({{feature}}), levels);
  // EXPECT with an explicit return, because the ASSERT macros return void and cannot be used in a
  // function with a value.
  EXPECT_NE(cascade, nullptr);
  if (!cascade) return 0;
  CvMat sum = cvMat(picture.height + 1, picture.width + 1, CV_32SC1, picture.sum.data());
  // The same matrix serves as the integral of squares, as the raw value does not involve the
  // normalisation.
  fpzf_zfInitialCascade(cascade.get(), &sum, &sum);
  // Orientations count from 1 but the array from 0. Level 0 is the largest scale, which with a
  // single level is scale 1.
  const int32_t* corners = cascade->stages[0].corners[orientation - 1][level];
  return zf::LutFeatureRaw(feature.kind, corners, picture.sum.data() + wy * (picture.width + 1) + wx, orientation);
}

// The standard fixes the output of mt19937 for a given seed, so a failing picture can be
// reproduced on any platform.
Picture RandomWindow(unsigned seed) {
  Picture upright(20, 20);
  std::mt19937 random(seed);
  for (auto& p : upright.pixels) p = uint8_t(random());
  return upright;
}

TEST(LutCascadeKinds, UprightValuesAreTheDrawnRectangleSums) {
  for (const auto& c : KindCases()) {
    SCOPED_TRACE(c.what);
    Picture picture = RandomWindow(7);
    // A window away from the origin, at (3, 2), makes the test fail if the window position or the
    // row length is mishandled.
    Picture framed(26, 26);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) framed.at(3 + x, 2 + y) = picture.at(x, y);
    // Summed on the unframed picture without an integral image, so the expectation shares no
    // arithmetic with the evaluator.
    int64_t expected = 0;
    for (const Part& p : c.value) expected += p.coefficient * picture.Sum(p.x0, p.y0, p.x1, p.y1);
    EXPECT_EQ(Evaluate(c.feature, framed, 3, 2, 1), expected);
  }
}

// Orientation 2 puts an upright point (x, y) at (y, 19 - x), orientation 3 at (19 - y, x): a
// window column c becomes row 18 - c (one row above an exact quarter turn), and so on.
TEST(LutCascadeKinds, TurnedWindowsGiveTheUprightValue) {
  for (const auto& c : KindCases()) {
    SCOPED_TRACE(c.what);
    Picture upright = RandomWindow(11);
    Picture turned2(24, 24), turned3(24, 24);
    // The margin must be at least 1: upright column 19 lands in row wy - 1 of the orientation 2
    // picture, and upright row 19 in column wx - 1 of the orientation 3 picture.
    const int wx = 2, wy = 2;
    for (int r = 0; r < 20; ++r)
      for (int col = 0; col < 20; ++col) {
        // Example: upright (3, 2) goes to (wx + 2, wy + 15) here and to (wx + 16, wy + 3) in the
        // next line.
        turned2.at(wx + r, wy + 18 - col) = upright.at(col, r);
        turned3.at(wx + 18 - r, wy + col) = upright.at(col, r);
      }
    Picture framed(24, 24);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) framed.at(wx + x, wy + y) = upright.at(x, y);
    const int64_t value = Evaluate(c.feature, framed, wx, wy, 1);
    EXPECT_EQ(Evaluate(c.feature, turned2, wx, wy, 2), value);
    EXPECT_EQ(Evaluate(c.feature, turned3, wx, wy, 3), value);
  }
}

// A quarter turn of a checkerboard swaps its positive and negative fields, unlike the other kinds,
// whose weights travel with their rectangles.
TEST(LutCascadeKinds, TurnedCheckerboardComesOutNegated) {
  const MicroFeature board{3, {4, 4, 10, 8}, {4, 4, 5, 4}, 9, 8};
  Picture upright = RandomWindow(3), turned(24, 24);
  for (int r = 0; r < 20; ++r)
    for (int col = 0; col < 20; ++col) turned.at(2 + r, 2 + 18 - col) = upright.at(col, r);
  Picture framed(24, 24);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) framed.at(2 + x, 2 + y) = upright.at(x, y);
  const int64_t value = Evaluate(board, framed, 2, 2, 1);
  // Zero equals its own negation, so the comparisons below would prove nothing with it.
  ASSERT_NE(value, 0);
  // The turned corners read with the upright formula give the negation; the turned evaluator
  // negates it back.
  turned.Integrate();
  auto cascade = Load(zftest::MicroTable({{board}}), 1);
  CvMat sum = cvMat(25, 25, CV_32SC1, turned.sum.data());
  fpzf_zfInitialCascade(cascade.get(), &sum, &sum);
  const int32_t* window = turned.sum.data() + 2 * 25 + 2;
  // Same corners and same window in both lines; only the orientation argument differs, which
  // isolates the sign change in the evaluator.
  EXPECT_EQ(zf::LutFeatureRaw(3, cascade->stages[0].corners[1][0], window, 1), -value);
  EXPECT_EQ(zf::LutFeatureRaw(3, cascade->stages[0].corners[1][0], window, 2), value);
}

TEST(LutCascadeKinds, QuarterTurnPlacesColumnsOneRowAbove) {
  // Stacked rectangles over columns [3, 8): in orientation 2 they span rows [11, 16).
  const MicroFeature stacked{4, {3, 2, 5, 4}, {3, 9, 5, 4}};
  auto cascade = Load(zftest::MicroTable({{stacked}}), 1);
  const int n = 100;
  // No pixels are needed, because binding works out offsets from the row length and this test
  // reads nothing but the offsets.
  CvMat sum = cvMat(100, n, CV_32SC1, nullptr);
  fpzf_zfInitialCascade(cascade.get(), &sum, &sum);
  int minRow = 1000, maxRow = -1000, minCol = 1000, maxCol = -1000;
  // Two rectangles with four corners each.
  for (int k = 0; k < 8; ++k) {
    const int32_t offset = cascade->stages[0].corners[1][0][k];
    // Adding 10 rows before dividing keeps the dividend positive, as integer division would round
    // a negative offset towards zero and name the wrong row. Offset 1102 gives (1102 + 1000) / 100
    // - 10 = 11 and column 2.
    const int row = (offset + 10 * n) / n - 10, col = offset - row * n;
    minRow = std::min(minRow, row), maxRow = std::max(maxRow, row);
    minCol = std::min(minCol, col), maxCol = std::max(maxCol, col);
  }
  // A corner on upright column edge c lies on row 19 - c, so the edges 8 and 3 become 11 and 16.
  EXPECT_EQ(minRow, 19 - 8);
  EXPECT_EQ(maxRow, 19 - 3);
  EXPECT_EQ(minCol, 2) << "rows of the upright window become columns";
  // The lower rectangle ends at upright row 9 + 4 = 13.
  EXPECT_EQ(maxCol, 13);
}

TEST(LutCascadeLoad, WindowAreaTableFromTheLargestScaleDown) {
  const auto table = zftest::MicroTable({{{1, {2, 3, 8, 5}, {0, 3, 4, 5}}}});
  struct Case {
    int32_t levels;
    int64_t first, last;
  };
  // r = trunc(18 x 1.2^k + 0.5): 13 levels reach 1.2^12 = 8.916, r = 160.
  const Case cases[] = {{1, 324, 324}, {10, 93 * 93, 324}, {13, 160 * 160, 324}};
  // Entry 0 belongs to the largest scale: with 10 levels that is 1.2^9 = 5.16, and 18 x 5.16 + 0.5
  // truncates to 93. The last entry is scale 1, 18 x 18 = 324.
  for (const auto& c : cases) {
    auto cascade = Load(table, c.levels);
    ASSERT_NE(cascade, nullptr);
    EXPECT_EQ(cascade->levelCount, c.levels);
    EXPECT_EQ(cascade->windowArea[0], c.first) << c.levels;
    EXPECT_EQ(cascade->windowArea[c.levels - 1], c.last) << c.levels;
  }
  // A 20-pixel window grows to 178 at 1.2^12 and to 214 at 1.2^13, which no longer fits into 200;
  // the exponents 0 to 12 make 13 levels.
  EXPECT_EQ(zf::ScaleLevelCount(200, 300), 13);
}

TEST(LutCascadeLoad, CopiesStagesAndFeatures) {
  MicroFeature a{2, {3, 4, 12, 6}, {7, 4, 4, 6}};
  a.origin = 5000;
  a.lut = -7;
  const MicroFeature b{1, {2, 3, 8, 5}, {0, 3, 4, 5}};
  // The features are passed as kind 2, then kind 1; MicroTable writes them sorted by kind, so b
  // becomes feature 0 and a feature 1.
  auto cascade = Load(zftest::MicroTable({{a, b}}, 20, 1000), 1);
  ASSERT_NE(cascade, nullptr);
  const LutHaarStage& stage = cascade->stages[0];
  // The loader takes 358 off the stored word, so MicroTable's default stage word yields a
  // threshold of 0.
  EXPECT_EQ(stage.threshold, 1000 - 358);
  EXPECT_EQ(stage.featureCount, 2);
  EXPECT_EQ(stage.kindCount[0], 1);
  EXPECT_EQ(stage.kindCount[1], 1);
  // Kind 1 first, as stored.
  EXPECT_EQ(stage.params[0].slot[0].word, zftest::RectWord(b.first));
  EXPECT_EQ(stage.params[1].slot[1].word, zftest::RectWord(a.second));
  EXPECT_EQ(stage.bins[1].offset, 8192 - 5000);
  EXPECT_EQ(stage.bins[1].scale, 1 << 21);
  // Each feature owns 48 look-up entries in a row; this is the last entry of the second feature.
  EXPECT_EQ(stage.luts[48 + 47], -7);
}

TEST(LutCascadeLoad, RefusesWhatIsNoModel) {
  const MicroFeature good{1, {2, 3, 8, 5}, {0, 3, 4, 5}};
  auto valid = zftest::MicroTable({{good}});
  struct Case {
    const char* what;
    std::vector<int32_t> table;
    int32_t levels;
  };
  // Copies the valid table and changes one word. Word 1 is the stage count, words 2 and 3 the
  // window sides, word 4 the feature count of the first stage and word 5 its number of kind 1
  // features.
  auto with = [&](size_t at, int32_t value) {
    auto t = valid;
    t[at] = value;
    return t;
  };
  auto truncated = valid;
  truncated.pop_back();
  auto longer = valid;
  longer.push_back(0);
  // The rectangle beyond the window ends at 14 + 8 = 22, past 20. In the corner case both
  // rectangles lie inside, but a middle third of width 4 at x = 2 puts the third to its left at
  // -2.
  const Case cases[] = {
      {"kind counts do not add up", with(5, 2), 1},
      {"negative kind count", with(5, -1), 1},
      {"no stages", with(1, 0), 1},
      {"window not square", with(3, 24), 1},
      {"rectangle beyond the window", zftest::MicroTable({{{1, {14, 3, 8, 5}, {0, 3, 4, 5}}}}), 1},
      {"empty rectangle", zftest::MicroTable({{{4, {3, 2, 0, 4}, {3, 9, 5, 4}}}}), 1},
      {"corner beyond the window", zftest::MicroTable({{{2, {0, 4, 12, 6}, {2, 4, 4, 6}}}}), 1},
      {"table cut short", truncated, 1},
      {"words left over", longer, 1},
      {"no scale level", valid, 0},
      {"too many scale levels", valid, 61},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The size function and the loader must refuse the same tables, as one reports the bytes that
    // the other allocates.
    EXPECT_EQ(zfLutCascadeBytes(c.table.data(), c.table.size(), c.levels), -1);
    EXPECT_EQ(Load(c.table, c.levels), nullptr);
  }
  EXPECT_EQ(fpzf_LoadLUTHidCascade(nullptr, nullptr, 0, 10), nullptr);
}

TEST(LutCascadeLoad, FailsWithoutPoolRoomAndTakesNothing) {
  const auto table = zftest::MicroTable({{{1, {2, 3, 8, 5}, {0, 3, 4, 5}}}});
  std::vector<uint8_t> buffer(1024);
  MHandle pool = MMemMgrCreate(buffer.data(), uint32_t(buffer.size()));
  // Guards the premise: if the cascade fitted into 1024 bytes, the refusal below would say nothing
  // about a full pool.
  ASSERT_GT(zfLutCascadeBytes(table.data(), table.size(), 10), 1024);
  EXPECT_EQ(fpzf_LoadLUTHidCascade(pool, table.data(), table.size(), 10), nullptr);
  // Asks for the whole pool less 16 bytes, which could not succeed if the failed load had kept a
  // block.
  void* whole = MMemAlloc(pool, 1024 - 16);
  EXPECT_NE(whole, nullptr) << "the pool is untouched";
}

// The block is exactly what the table needs: the last piece carved ends at the block's end.
TEST(LutCascadeLoad, BlockSizeFollowsTheTable) {
  std::vector<std::vector<MicroFeature>> stages424;
  // These add up to 424. The first stage has three features and so lacks kinds 4 to 6, which
  // covers kind counts of zero.
  const int sizes[] = {3, 10, 15, 20, 30, 40, 45, 55, 57, 49, 45, 55};
  const MicroFeature mix[] = {{1, {2, 3, 8, 5}, {0, 3, 4, 5}},        {2, {3, 4, 12, 6}, {7, 4, 4, 6}},
                              {3, {4, 4, 10, 8}, {4, 4, 5, 4}, 9, 8}, {4, {3, 2, 5, 4}, {3, 9, 5, 4}},
                              {5, {2, 3, 12, 5}, {10, 3, 4, 5}},      {6, {1, 2, 16, 4}, {5, 2, 4, 4}}};
  for (int n : sizes) {
    stages424.emplace_back();
    for (int i = 0; i < n; ++i) stages424.back().push_back(mix[i % 6]);
  }
  const std::vector<int32_t> converted(zfFaceModelTable, zfFaceModelTable + zfFaceModelTableWords);
  struct Case {
    const char* what;
    std::vector<int32_t> table;
    int32_t levels;
    int64_t bytes;  // 0: only the structural check
  };
  // One kind-1 feature, one level: the record, area 8, stage 80, look-up 192, bins 8, pointer
  // arrays 3 x 8, corner blocks 3 x 32, parameters 24.
  const int64_t record = (sizeof(LutHaarCascade) + 7) & ~size_t{7};
  const Case cases[] = {
      {"micro table", zftest::MicroTable({{{1, {2, 3, 8, 5}, {0, 3, 4, 5}}}}), 1,
       record + 8 + 80 + 192 + 8 + 24 + 96 + 24},
      {"424 features in 12 stages", zftest::MicroTable(stages424), 17, 0},
      {"converted face cascade", converted, 17, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t bytes = zfLutCascadeBytes(c.table.data(), c.table.size(), c.levels);
    ASSERT_GT(bytes, 0);
    if (c.bytes) {
      EXPECT_EQ(bytes, c.bytes);
    }
    auto cascade = Load(c.table, c.levels);
    ASSERT_NE(cascade, nullptr);
    // The parameters of the last stage are the final piece of the block, so their end shows
    // whether the computed size and the carving agree exactly.
    const LutHaarStage& last = cascade->stages[cascade->stageCount - 1];
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(last.params + last.featureCount),
              reinterpret_cast<const uint8_t*>(cascade.get()) + bytes);
  }
}

TEST(LutCascadeNormalisation, CornersEncloseTheWindowAreaOfTheScale) {
  auto cascade = Load(zftest::MicroTable({{{1, {2, 3, 8, 5}, {0, 3, 4, 5}}}}), 3);
  const int n = 61;
  // An element of the squares matrix is a pair of 32-bit channels, room for one 64-bit sum, so
  // both matrices have 61 elements in a row.
  CvMat sum = cvMat(50, n, CV_32SC1, nullptr), squares = cvMat(50, n, CV_32SC2, nullptr);
  fpzf_zfInitialCascade(cascade.get(), &sum, &squares);
  // The largest of three levels is 1.2^2. Dividing by 1.2 follows the level order down to 1, with
  // window sides 26, 22 and 18; the scale picks up rounding errors on the way, which the level
  // choice has to tolerate.
  double scale = 1.44;
  for (int level = 0; level < 3; ++level, scale /= 1.2) {
    zfSetImagesForHaarClassifierCascade(cascade.get(), scale);
    const int32_t* c = cascade->normCorners;
    // Corners 4, 5 and 6 are top left, top right and bottom left, so their differences give the
    // width directly and the height in rows of n elements.
    const int width = c[5] - c[4], height = (c[6] - c[4]) / n;
    EXPECT_EQ(int64_t{width} * height, cascade->windowArea[level]) << scale;
    EXPECT_EQ(c[0], c[4]) << "both integral images have the same width in elements";
  }
  // A scale of zero or below must leave the corners of the last valid scale in place.
  int32_t before[8];
  std::copy(cascade->normCorners, cascade->normCorners + 8, before);
  for (double s : {0.0, -1.0}) {
    zfSetImagesForHaarClassifierCascade(cascade.get(), s);
    EXPECT_TRUE(std::equal(before, before + 8, cascade->normCorners)) << s;
  }
}

}  // namespace
