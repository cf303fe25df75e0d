/*
 * Tests the cascade code from the table words to grouped detections, against values worked out by
 * hand or by plain pixel sums. Small synthetic tables go through BuildEclTable or FlatTable into
 * the loader; the classifier is then run on single windows, and the scanner on whole working
 * images. The layout of features, the integer square root and the grouping are also tested on
 * their own, so a failing scan can be traced to one part. Most tests pass a null pool; those about
 * running out of memory build a pool over a local buffer of chosen size.
 */
#include "landmarks/ecl_cascade.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "landmarks/ecl_geometry.h"
#include "landmark_fixture.h"

namespace {

using landmarktest::FlatTable;
using landmarktest::IntegralsOf;

// Owns one loaded cascade with n scales. c is null when the table was refused, so tests check it
// before use; a copy would free the same block twice.
struct Cascade {
  EclCascade* c = nullptr;
  explicit Cascade(const std::vector<int32_t>& table, int32_t n = 1)
      : c(ecl_LoadLUTHidCascade(nullptr, table.data(), table.size(), n, 0)) {}
  ~Cascade() { MMemFree(nullptr, c); }
};

// Runs the cascade on a window-sized image at the trained size.
int32_t ClassifyAtTrainedSize(EclCascade* c, const std::vector<uint8_t>& grey, int32_t* score) {
  // The cascade is bound to these local buffers, so after this function returns it must be bound
  // again before another run.
  const auto integrals = IntegralsOf(grey, c->windowWidth, c->windowHeight);
  ecl_BindCascade(c, integrals.sum.data(), integrals.sqsum.data(), integrals.rows, integrals.cols);
  ecl_BindInnerWindow(c, 1.0);
  // Scales are stored from the largest down, so the last index is the trained size that the inner
  // window was bound for.
  return ecl_zfRunLUTHaarClassifierCascade(c, 0, 0, 0, c->scaleCount - 1, score);
}

// 6 x 4: column 0 = left, column 5 = right, everything else 100 but pixel (1, 1) = inner.
std::vector<uint8_t> EdgeWindow(uint8_t left, uint8_t right, uint8_t inner) {
  std::vector<uint8_t> grey(24, 100);
  for (int y = 0; y < 4; ++y) grey[size_t(y * 6)] = left, grey[size_t(y * 6 + 5)] = right;
  // Index 7 is row 1, column 1 in rows of 6. This pixel lies inside the one-pixel border, so it
  // alone gives an otherwise flat inner window some variance.
  grey[7] = inner;
  return grey;
}

// One stage, one horizontal edge over the 6 x 4 window; table value 100 x bin.
std::vector<int32_t> BinProbeTable() {
  lutcascade::TableFeature f;
  f.type = 1;
  // The second rectangle is given as the left half, but the layout places the subtracted box in
  // the right half, so the response is the left sum minus the right sum.
  f.rects = {{{0, 0, 6, 4}, {0, 0, 3, 4}, {}}};
  for (int b = 0; b < kEclBins; ++b) f.lut[size_t(b)] = 100 * b;
  // The loader keeps 8192 - lutOffset, which makes the stored offset 1610612736 = 24 x 2^26. A
  // response of zero therefore falls in bin 24.
  f.lutOffset = 8192 - 1610612736;  // bin offset 24 x 2^26
  // With this scale one bin spans 2^26 of normalised response: 2^26 >> 14 = 4096, and 4096 x 512 =
  // 2^21, which the final shift by 21 turns into 1.
  f.lutScale = 512;
  lutcascade::TableStage stage;
  // A threshold of 358 acts as zero here, so the score equals the table value and tells which bin
  // was read.
  stage.threshold = 358;
  stage.features = {f};
  return eclcascade::BuildEclTable(6, 4, {stage});
}

TEST(EclClassifierTest, BinsAndScoresByHand) {
  struct Case {
    const char* what;
    std::vector<uint8_t> grey;
    int32_t bin;
  };
  std::vector<uint8_t> halves(24);
  // The left half sums to 120 and the right to 240, hence R = -120. The inner 4 x 2 pixels have
  // sum 120 and square sum 2000, and the root of 8 x 2000 - 120 x 120 is 40, the divisor in the
  // norm.
  for (int i = 0; i < 24; ++i) halves[size_t(i)] = i % 6 < 3 ? 10 : 20;
  const Case cases[] = {
      // R = -120, norm = 2^28 / 40: ((R norm + 24 x 2^26) >> 14) x 512 + 2^20 >> 21 = 12.
      {"edge of 10 against 20", halves, 12},
      // R = 1021 against a variance of 7: R x norm is 1021 x 2^27, past 32 bits; the bin clamps.
      {"bright border, nearly flat inside", EdgeWindow(255, 0, 101), 47},
      {"dark border, nearly flat inside", EdgeWindow(0, 255, 101), 0},
  };
  Cascade cascade(BinProbeTable());
  ASSERT_NE(cascade.c, nullptr);
  for (const Case& k : cases) {
    int32_t score = -1;
    // Bin 0 gives a margin of exactly 0, which still passes, so the dark border is accepted too.
    EXPECT_EQ(ClassifyAtTrainedSize(cascade.c, k.grey, &score), 1) << k.what;
    EXPECT_EQ(score, 100 * k.bin) << k.what;
  }
}

// A flat window has no variance to normalise by. It gives 0, the same result as a failure in stage
// 0, but the score is left alone, which the preset 777 reveals.
TEST(EclClassifierTest, FlatWindowIsRejectedWithoutScore) {
  Cascade cascade(BinProbeTable());
  int32_t score = 777;
  EXPECT_EQ(ClassifyAtTrainedSize(cascade.c, std::vector<uint8_t>(24, 90), &score), 0);
  EXPECT_EQ(score, 777);
}

// Each stage passes or fails on its own margin, while the score adds up the margins including the
// failing one. For {5, 3}, {5, 4}, {5, 6} the margins are 2, 1 and -1: stage 2 fails although the
// score is still 2. A failure in stage 0 gives result 0, so only a positive result means
// acceptance.
TEST(EclClassifierTest, FailingStageGivesMinusItsIndex) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> stages;  // table value, threshold over 358
    int32_t result, score;
  };
  const Case cases[] = {
      {{{5, 3}}, 1, 2},          {{{5, 3}, {5, 9}}, -1, -2}, {{{5, 3}, {5, 4}, {5, 6}}, -2, 2},
      {{{5, 6}, {5, 0}}, 0, -1}, {{{5, 5}, {5, 5}}, 1, 0},  // a margin of 0 passes
  };
  for (const Case& k : cases) {
    std::vector<lutcascade::TableStage> stages;
    for (const auto& [value, over] : k.stages) {
      lutcascade::TableStage stage;
      stage.threshold = 358 + over;
      stage.features = {landmarktest::FlatFeature(value, 6, 4)};
      stages.push_back(stage);
    }
    Cascade cascade(eclcascade::BuildEclTable(6, 4, stages));
    ASSERT_NE(cascade.c, nullptr);
    int32_t score = 0;
    // The features are flat, so the pixels do not affect the score; they only need enough variance
    // to get past the flat-window rejection.
    EXPECT_EQ(ClassifyAtTrainedSize(cascade.c, EdgeWindow(10, 200, 50), &score), k.result) << k.stages.size();
    EXPECT_EQ(score, k.score) << k.stages.size();
  }
}

TEST(EclLoaderTest, InnerWindowAreasStartWithTheLargestScale) {
  // The inner window leaves out a border of one pixel on each side, so 20 x 12 becomes 18 x 10. At
  // scale 1.2 that is 21.6 x 12, rounded to 22 x 12.
  Cascade cascade(FlatTable(20, 12, 1), 3);
  ASSERT_NE(cascade.c, nullptr);
  // Scales 1.44, 1.2, 1.0 of the 18 x 10 inner window, each side rounded.
  EXPECT_EQ(cascade.c->areas[0], 26 * 14);
  EXPECT_EQ(cascade.c->areas[1], 22 * 12);
  EXPECT_EQ(cascade.c->areas[2], 18 * 10);
  EXPECT_EQ(cascade.c->stageCount, 1);
  EXPECT_EQ(cascade.c->windowWidth, 20);
  EXPECT_EQ(cascade.c->windowHeight, 12);
  EXPECT_EQ(cascade.c->stages[0].threshold, 0);
  EXPECT_EQ(cascade.c->stages[0].binParams[0], 0);  // 8192 - lutOffset
}

// Starts from one sound table and breaks a single word or the length per case, so each refusal has
// one cause. Words 1 to 3 are the stage count and window sides, word 4 the first stage's feature
// count, the next ones its type counts, and word 12 a rectangle.
TEST(EclLoaderTest, UnsoundTablesDoNotLoad) {
  const std::vector<int32_t> sound = FlatTable(8, 6, 1, 2);
  struct Case {
    const char* what;
    std::vector<int32_t> table;
  };
  std::vector<Case> cases;
  auto edit = [&](const char* what, size_t word, int32_t value) {
    Case k{what, sound};
    k.table[word] = value;
    cases.push_back(k);
  };
  edit("type counts above the feature count", 5, 2);
  edit("feature count above the type counts", 4, 2);
  edit("negative type count", 6, -1);
  edit("no stages", 1, 0);
  edit("more stages than the table holds", 1, 3);
  edit("window too small", 2, 2);
  // A rectangle is packed one byte per value, x in the lowest, then y, width and height. Here x +
  // w = 9 passes the window's edge although each value alone would fit.
  edit("rectangle past the window", 12, int32_t(0x06080001));  // x 1, w 8 in a window 8 wide
  edit("rectangle wider than the window", 12, int32_t(0x06090000));
  Case longer{"longer than its stages", sound};
  longer.table.push_back(0);
  cases.push_back(longer);
  Case shorter{"shorter than its stages", sound};
  shorter.table.pop_back();
  cases.push_back(shorter);
  cases.push_back({"shorter than its header", {0, 1, 8}});

  // An empty text means the table is sound. Checking the unedited table first shows that the
  // refusals below come from the edits.
  EXPECT_STREQ(ecl_ValidateTable(sound.data(), sound.size()), "");
  for (const Case& k : cases) {
    EXPECT_STRNE(ecl_ValidateTable(k.table.data(), k.table.size()), "") << k.what;
    EXPECT_EQ(ecl_LoadLUTHidCascade(nullptr, k.table.data(), k.table.size(), 6, 0), nullptr) << k.what;
  }
  // The table is sound here; the scale count alone is out of range, just below and just above what
  // the loader takes.
  EXPECT_EQ(ecl_LoadLUTHidCascade(nullptr, sound.data(), sound.size(), 0, 0), nullptr);
  EXPECT_EQ(ecl_LoadLUTHidCascade(nullptr, sound.data(), sound.size(), kEclMaxScales + 1, 0), nullptr);
}

TEST(EclLoaderTest, BlockComesFromThePoolAndFailsCleanly) {
  const std::vector<int32_t> table = FlatTable(8, 6, 1, 3);
  const int64_t bytes = ecl_LoadedBytes(table.data(), table.size(), 6);
  ASSERT_GT(bytes, 0);
  // Half the needed bytes must make the load fail; the extra 256 leave the pool room for its own
  // bookkeeping. Both buffers must outlive the pools built over them.
  std::vector<uint8_t> small(size_t(bytes) / 2), large(size_t(bytes) + 256);
  EXPECT_EQ(
      ecl_LoadLUTHidCascade(MMemMgrCreate(small.data(), uint32_t(small.size())), table.data(), table.size(), 6, 0),
      nullptr);
  MHandle pool = MMemMgrCreate(large.data(), uint32_t(large.size()));
  EclCascade* c = ecl_LoadLUTHidCascade(pool, table.data(), table.size(), 6, 0);
  ASSERT_NE(c, nullptr);
  // An address inside the buffer shows that the block came from the pool and not from the general
  // heap.
  EXPECT_GE(reinterpret_cast<uint8_t*>(c), large.data());
  EXPECT_LT(reinterpret_cast<uint8_t*>(c), large.data() + large.size());
  MMemFree(pool, c);
}

TEST(EclSqrtTest, FloorOfTheSquareRoot) {
  // The pairs sit on both sides of perfect squares and of the 32-bit limit, where a rounded root
  // or a lost high word would show: 0xFFFFFFFF must give 65535, and one more gives 65536.
  const std::pair<uint64_t, uint32_t> cases[] = {
      {0, 0},
      {1, 1},
      {3, 1},
      {4, 2},
      {99, 9},
      {0xFFFFFFFFull, 65535},
      {0x100000000ull, 65536},
      {1000000000000000000ull, 1000000000},
      {(1ull << 60) - 1, (1u << 30) - 1},
      {999999999999999999ull, 999999999},
  };
  for (const auto& [value, root] : cases)
    EXPECT_EQ(ecl_zfSqrt64(uint32_t(value), uint32_t(value >> 32)), root) << value;
}

TEST(EclGeometryTest, BoxesOfEveryTypeAndPlacement) {
  using eclgeom::Box;
  struct Case {
    const char* what;
    int32_t type;
    std::array<uint8_t, 4> p0, p1;
    int32_t S;
    Box a, b;
  };
  // S is the scale in 1/1024ths, so 1536 is 1.5: a 4 x 4 box becomes 6 x 6, and a band at y 2,
  // height 2 moves to y 3, height 3. In type 4 with differing widths the boxes meet at a corner:
  // {4, 0, 2, 3} moves to x 5, the right edge of the second box, which itself starts at row 3,
  // below the first.
  const Case cases[] = {
      {"type 1 across, scale 1.5", 1, {0, 0, 4, 4}, {0, 2, 4, 2}, 1536, {0, 0, 6, 6}, {0, 3, 6, 3}},
      {"type 1 along", 1, {1, 1, 4, 2}, {1, 1, 2, 2}, 1024, {1, 1, 4, 2}, {3, 1, 2, 2}},
      {"type 2 centred band", 2, {0, 0, 6, 2}, {2, 0, 2, 2}, 1024, {0, 0, 6, 2}, {2, 0, 2, 2}},
      {"type 2 across, scale 2", 2, {0, 0, 2, 3}, {0, 1, 2, 1}, 2048, {0, 0, 4, 6}, {0, 2, 4, 2}},
      {"type 5 lower band", 5, {1, 0, 2, 6}, {1, 4, 2, 2}, 1024, {1, 0, 2, 6}, {1, 4, 2, 2}},
      {"type 6 right band", 6, {0, 1, 8, 2}, {6, 1, 2, 2}, 1024, {0, 1, 8, 2}, {6, 1, 2, 2}},
      {"type 4, widths differ, second left", 4, {4, 0, 2, 3}, {2, 0, 3, 2}, 1024, {5, 0, 2, 3}, {2, 3, 3, 2}},
      {"type 4, widths differ, second right", 4, {0, 0, 2, 3}, {2, 3, 3, 2}, 1024, {0, 0, 2, 3}, {2, 3, 3, 2}},
      {"type 4, widths differ, scale 2", 4, {0, 0, 2, 3}, {2, 3, 3, 2}, 2048, {0, 0, 4, 6}, {4, 6, 6, 4}},
      {"type 4, same column", 4, {1, 1, 2, 2}, {1, 3, 2, 2}, 1024, {1, 1, 2, 2}, {1, 3, 2, 2}},
      {"type 4, same row", 4, {1, 1, 2, 2}, {3, 1, 2, 2}, 1024, {1, 1, 2, 2}, {3, 1, 2, 2}},
      {"type 4, diagonal down left", 4, {3, 0, 2, 2}, {1, 2, 2, 2}, 1024, {3, 0, 2, 2}, {1, 2, 2, 2}},
      {"type 4, diagonal down right", 4, {0, 0, 2, 2}, {2, 2, 2, 2}, 1024, {0, 0, 2, 2}, {2, 2, 2, 2}},
      {"type 4, second half a height down", 4, {0, 0, 2, 4}, {3, 2, 2, 4}, 1024, {0, 0, 2, 4}, {3, 2, 2, 4}},
  };
  auto same = [](const Box& x, const Box& y) {
    return x.left == y.left && x.top == y.top && x.width == y.width && x.height == y.height;
  };
  for (const Case& k : cases) {
    const auto f = eclgeom::LayOut(k.type, k.p0.data(), k.p1.data(), k.S);
    EXPECT_TRUE(same(f.a, k.a)) << k.what << ": " << f.a.left << "," << f.a.top << "," << f.a.width << ","
                                << f.a.height;
    EXPECT_TRUE(same(f.b, k.b)) << k.what << ": " << f.b.left << "," << f.b.top << "," << f.b.width << ","
                                << f.b.height;
  }
  // Type 3 is one box cut into quarters, so 4 x 6 gives half sides of 2 and 3.
  const std::array<uint8_t, 4> quad = {1, 0, 4, 6};
  const auto diagonal = eclgeom::LayOut(3, quad.data(), quad.data(), 1024);
  EXPECT_TRUE(same(diagonal.a, {1, 0, 4, 6}));
  EXPECT_EQ(diagonal.halfWidth, 2);
  EXPECT_EQ(diagonal.halfHeight, 3);
}

// Responses from the corner references equal the same combination of plain pixel sums.
TEST(EclGeometryTest, ResponsesMatchPixelSums) {
  const int32_t W = 12, H = 10;
  std::vector<uint8_t> grey(size_t(W * H));
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) grey[size_t(y * W + x)] = landmarktest::Texture(x, y);
  const auto integrals = IntegralsOf(grey, W, H);
  // Adds the pixels one by one without touching the integral image, so a mistake in the corner
  // references cannot cancel out.
  auto pixels = [&](const eclgeom::Box& b) {
    int64_t total = 0;
    for (int32_t y = b.top; y < b.top + b.height; ++y)
      for (int32_t x = b.left; x < b.left + b.width; ++x) total += grey[size_t(y * W + x)];
    return total;
  };
  struct Case {
    int32_t type;
    std::array<uint8_t, 4> p0, p1;
  };
  const Case cases[] = {{1, {0, 0, 4, 4}, {0, 2, 4, 2}}, {2, {0, 0, 6, 2}, {2, 0, 2, 2}},
                        {3, {1, 1, 4, 6}, {1, 1, 2, 3}}, {4, {0, 0, 2, 2}, {2, 2, 2, 2}},
                        {5, {1, 0, 2, 6}, {1, 4, 2, 2}}, {6, {0, 1, 8, 2}, {6, 1, 2, 2}}};
  for (const Case& k : cases) {
    // 1229 / 1024 is about 1.2, a scale at which the sides no longer come out whole and the
    // rounding matters.
    for (int32_t S : {1024, 1229}) {
      const auto f = eclgeom::LayOut(k.type, k.p0.data(), k.p1.data(), S);
      int32_t refs[12] = {};  // type 3 alone writes the last four
      eclgeom::WriteCorners(f, integrals.cols, refs);
      const int64_t r = eclgeom::Response(k.type, refs, integrals.sum.data());
      int64_t expected = 0;
      if (k.type == 3) {
        const int32_t hw = f.halfWidth, hh = f.halfHeight, l = f.a.left, t = f.a.top;
        // The top-left and bottom-right quarters count as plus, the other two as minus.
        expected = pixels({l, t, hw, hh}) + pixels({l + hw, t + hh, hw, hh}) - pixels({l + hw, t, hw, hh}) -
                   pixels({l, t + hh, hw, hh});
      } else {
        const int64_t a = pixels(f.a), b = pixels(f.b);
        // The weights balance the areas, so that even grey gives 0: in type 2 the box is three
        // times the band, in type 6 four times, and in type 4 both boxes are equal.
        expected = k.type == 1 ? (a - b) - b : k.type == 4 ? b - a : (k.type == 6 ? 4 : 3) * b - a;
      }
      EXPECT_EQ(r, expected) << "type " << k.type << " S " << S;
    }
  }
}

// Raw detections for the grouping; neighbours and scores as the scanner would leave them.
struct Grouping {
  // Must stay the first member: members are initialised in declaration order, and both sequences
  // are created in this storage. Releasing it frees them as well.
  CvMemStorage* storage = cvCreateMemStorage(0);
  CvSeq* raw = cvCreateSeq(0, sizeof(CvSeq), sizeof(EclRawDetection), storage);
  CvSeq* result = cvCreateSeq(0, sizeof(CvSeq), sizeof(EclDetection), storage);
  ~Grouping() { cvReleaseMemStorage(&storage); }
  void Add(int32_t x, int32_t y, int32_t size, int32_t score, int32_t copies = 1) {
    for (int32_t k = 0; k < copies; ++k) {
      // Copies shift by at most one pixel, to (0, 0), (1, 0), (0, 1) and (1, 1), close enough to
      // fall into one class.
      const EclRawDetection d{x + k % 2, y + k / 2 % 2, size, size, 0, score};
      cvSeqPush(raw, &d);
    }
  }
  std::vector<EclDetection> Run(int32_t minNeighbors) {
    EXPECT_EQ(ecl_GroupDetections(raw, result, nullptr, minNeighbors), 0);
    // Copied out because the sequence's elements go away with the storage.
    std::vector<EclDetection> out;
    for (int i = 0; i < result->total; ++i) out.push_back(*reinterpret_cast<EclDetection*>(cvGetSeqElem(result, i)));
    return out;
  }
};

TEST(EclGroupingTest, LargestClassesAndContainment) {
  // Only classes that share the highest neighbour count are kept, and that count must reach
  // minNeighbors. A class lying inside another is dropped at two neighbours but survives at three.
  struct Case {
    const char* what;
    std::vector<std::array<int32_t, 4>> groups;  // x, y, size, copies
    int32_t minNeighbors;
    std::vector<std::array<int32_t, 3>> kept;  // x, y, neighbours
  };
  const Case cases[] = {
      {"only the largest class", {{10, 10, 20, 3}, {60, 60, 20, 1}}, 1, {{10, 10, 3}}},
      {"equal largest classes both kept",
       {{10, 10, 20, 2}, {60, 60, 20, 2}, {100, 10, 20, 1}},
       1,
       {{10, 10, 2}, {60, 60, 2}}},
      {"two neighbours inside another dropped", {{0, 0, 50, 2}, {10, 10, 20, 2}}, 1, {{0, 0, 2}}},
      {"three neighbours inside another kept", {{0, 0, 50, 3}, {10, 10, 20, 3}}, 1, {{0, 0, 3}, {10, 10, 3}}},
      {"largest class below the minimum", {{10, 10, 20, 2}}, 3, {}},
  };
  for (const Case& k : cases) {
    Grouping g;
    for (const auto& group : k.groups) g.Add(group[0], group[1], group[2], 10, group[3]);
    const auto out = g.Run(k.minNeighbors);
    ASSERT_EQ(out.size(), k.kept.size()) << k.what;
    for (size_t i = 0; i < out.size(); ++i) {
      // The copies sit at x, x + 1 (and y, y + 1): their rounded means.
      const int32_t n = k.kept[i][2];
      // Sums over the copies: every second one adds 1 to x, and the third adds 1 to y, so this
      // holds for up to three copies. Two copies at x 10 and 11 sum to 21, and (2 + 42) / 4 = 11
      // is the mean of 10.5 rounded up.
      const int32_t xs = n * k.kept[i][0] + n / 2, ys = n * k.kept[i][1] + (n >= 3 ? 1 : 0);
      EXPECT_EQ(out[i].x, (n + 2 * xs) / (2 * n)) << k.what;
      EXPECT_EQ(out[i].y, (n + 2 * ys) / (2 * n)) << k.what;
      EXPECT_EQ(out[i].neighbors, n) << k.what;
      EXPECT_EQ(out[i].score, 10) << k.what;
    }
  }
}

// For a width of 20 a shift of 4 is still close and 5 is not; a width of 24 is still close and 25
// is not. The width limit holds whichever of the two is the larger.
TEST(EclGroupingTest, CloseMeansWithinAFifthAndAtMostATwelfthLarger) {
  const struct {
    EclRawDetection a, b;
    int close;
  } cases[] = {
      {{10, 10, 20, 20, 0, 0}, {14, 6, 20, 20, 0, 0}, 1},
      {{10, 10, 20, 20, 0, 0}, {15, 10, 20, 20, 0, 0}, 0},
      {{10, 10, 20, 20, 0, 0}, {10, 10, 24, 5, 0, 0}, 1},  // heights are not compared
      {{10, 10, 20, 20, 0, 0}, {10, 10, 25, 20, 0, 0}, 0},
      {{10, 10, 20, 20, 0, 0}, {10, 10, 16, 20, 0, 0}, 0},  // 20 > trunc(1.2 x 16 + 0.5)
  };
  for (const auto& k : cases) EXPECT_EQ(is_equal(&k.a, &k.b, nullptr), k.close) << k.b.x << " " << k.b.width;
}

// Grey working image of the pool's kind.
struct Work {
  WorkImage* image;
  Work(int32_t w, int32_t h, bool textured) : image(zfCreatePoolImage(nullptr, w, h, kWorkDepth8U)) {
    // Rows are addressed by rowStep, which may exceed the width. The grey value 128 gives windows
    // without variance, the texture gives windows the classifier can accept.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        image->pixels[y * image->rowStep + x] = textured ? landmarktest::Texture(x, y) : uint8_t(128);
  }
  ~Work() { zfReleasePoolImage(nullptr, &image); }
};

TEST(EclScanTest, WindowsScannedPerScale) {
  struct Case {
    const char* what;
    int32_t width, height;
    bool textured;
    int32_t minNeighbors;
    std::vector<std::array<int32_t, 4>> found;
  };
  // Neighbouring finds lie 4 columns or 2 rows apart, more than a fifth of the width of 7, so
  // grouping leaves four classes of one, all tied for the largest and all kept.
  const Case cases[] = {
      // Ratio 2.17: scale 1.2 only (windows 7 x 5, step 2 pixels, 3 x 2 positions, every other
      // column skipped after an accept).
      {"accepted windows, ungrouped", 14, 10, true, 0, {{0, 0, 7, 5}, {4, 0, 7, 5}, {0, 2, 7, 5}, {4, 2, 7, 5}}},
      {"separate classes of one each", 14, 10, true, 1, {{0, 0, 7, 5}, {4, 0, 7, 5}, {0, 2, 7, 5}, {4, 2, 7, 5}}},
      {"uniform grey", 14, 10, false, 0, {}},
      {"fits the window only at the trained size", 7, 5, true, 0, {}},
      {"smaller than the window", 5, 3, true, 0, {}},
  };
  for (const Case& k : cases) {
    Cascade cascade(FlatTable(6, 4, 1), 2);
    Work work(k.width, k.height, k.textured);
    CvMemStorage* storage = cvCreateMemStorage(0);
    CvSeq* seq = ecl_HaarDetectObjects(work.image, cascade.c, storage, nullptr, k.minNeighbors);
    // Finding nothing still returns a sequence, an empty one; null is kept for a scan that could
    // not run.
    ASSERT_NE(seq, nullptr) << k.what;
    ASSERT_EQ(seq->total, int(k.found.size())) << k.what;
    for (int i = 0; i < seq->total; ++i) {
      const auto* d = reinterpret_cast<EclDetection*>(cvGetSeqElem(seq, i));
      EXPECT_EQ((std::array<int32_t, 4>{d->x, d->y, d->width, d->height}), k.found[size_t(i)]) << k.what << " " << i;
    }
    cvReleaseMemStorage(&storage);
  }
}

// The pool has room for the cascade and 64 spare bytes, too little for the images a 40 x 30 scan
// needs. The scan must return null, and sum.data must be null afterwards so that the cascade holds
// no pointer to a released image.
TEST(EclScanTest, NoImagesFromTheEmptyPoolMeansNoResult) {
  const std::vector<int32_t> table = FlatTable(6, 4, 1);
  std::vector<uint8_t> buffer(size_t(ecl_LoadedBytes(table.data(), table.size(), 2)) + 64);
  MHandle pool = MMemMgrCreate(buffer.data(), uint32_t(buffer.size()));
  EclCascade* c = ecl_LoadLUTHidCascade(pool, table.data(), table.size(), 2, 0);
  ASSERT_NE(c, nullptr);
  Work work(40, 30, true);
  CvMemStorage* storage = cvCreateMemStorage(0);
  EXPECT_EQ(ecl_HaarDetectObjects(work.image, c, storage, pool, 1), nullptr);
  EXPECT_EQ(c->sum.data, nullptr);
  cvReleaseMemStorage(&storage);
  MMemFree(pool, c);
}

}  // namespace
