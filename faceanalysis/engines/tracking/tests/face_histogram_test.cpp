/*
 * Checks the colour models that let a face be followed without a detection: sorting pixels into
 * bins, comparing the face's inner rectangle with the ring around it, and handing out model slots.
 * The tests paint a picture of a few flat or stepped colours, so that the count in each bin can be
 * worked out by hand. They then call the histogram or model builder directly, or go through
 * HistogramMaintenance, which decides which faces get a new model or a refresh, and read the
 * slot's counts and ratios back.
 */
#include "tracking/colour_models.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace {

using zftest::Colour;
using zftest::EngineFixture;

int Bin(Colour c) {
  return zf::ColourBin(c.y, c.u, c.v);
}

// The colours must fall in different bins. Their levels for y, u, v are skin (6, 4, 7), wall (2,
// 5, 5), mark (9, 1, 1), spot (0, 4, 7) and unused (10, 10, 10); spot and skin differ in grey
// level alone.
const Colour kSkin{150, 100, 170}, kWall{60, 128, 128}, kMark{230, 40, 40}, kSpot{20, 100, 170}, kUnused{255, 255, 255};

TEST(ColourHistogram, BinTableHasElevenLevels) {
  // The shift gives 0 to 31 and the division 0 to 10, so a level covers 24 values, except the
  // last, which has the 16 from 240 to 255. Eleven levels in three channels make 11 x 11 x 11 =
  // 1331 bins, the last being 1330.
  for (int v = 0; v < 256; ++v) EXPECT_EQ(zf_hist_bin_array[v >> 3], (v >> 3) / 3) << v;
  EXPECT_EQ(Bin({255, 255, 255}), 1330);
}

TEST(ColourHistogram, ChromaIsPairedFromTheRectangleLeftEdge) {
  EngineFixture engine(16, 8);
  // Grey 100 everywhere; U cell k holds 8 x 3 x k, so each cell lands in its own level.
  engine.Paint([](int x, int) { return Colour{100, uint8_t(24 * (x / 2)), 0}; });
  struct Case {
    const char* what;
    FaceRect16 rect;
    std::vector<std::pair<int, int>> cellCounts;  // U cell, pixels counted with it
  };
  // With left edge 3, pixel 4 is counted with cell 1 although it lies over cell 2, because pairs
  // start at the edge. In the last case each of the two rows gives cells 1, 1, 2, 2, 3, hence the
  // counts 4, 4 and 2.
  const Case cases[] = {
      {"odd left edge: pixels 3,4 share cell 1, pixels 5,6 cell 2", {3, 0, 6, 0}, {{1, 2}, {2, 2}}},
      {"even left edge", {4, 0, 7, 0}, {{2, 2}, {3, 2}}},
      {"a last single pixel takes the next cell", {3, 0, 7, 1}, {{1, 4}, {2, 4}, {3, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> histogram(kHistogramBins, 0);
    const FaceEngineState& s = engine.state();
    fpzf_zfGetRectHistogram(&c.rect, histogram.data(), s.grey, s.planeU, s.planeV);
    int total = 0;
    for (const auto& [cell, count] : c.cellCounts) {
      EXPECT_EQ(histogram[Bin({100, uint8_t(24 * cell), 0})], count) << "cell " << cell;
      total += count;
    }
    int all = 0;
    for (int32_t v : histogram) all += v;
    // Equal sums prove that no pixel landed in a bin the case does not list.
    EXPECT_EQ(all, total);
  }
}

// A 24-wide face of skin inside walls; d = 3 and e = 1 (new) or 6 (refresh).
struct ModelCase {
  const char* what;
  FaceRect16 face;
  int spots;  // pixels of the spot colour inside the inner rectangle
  zf::ModelKind kind;
  // A spotRatio of -1 means that the case paints no spots and the ratio is not checked.
  int32_t spotRatio, skinRatio, wallRatio, unusedRatio;
};

TEST(ColourHistogram, ModelRatioTable) {
  // The scaled values round down: (255 x 1920) >> 11 = 239 and (255 x 128) >> 11 = 15.
  const ModelCase cases[] = {
      {"a colour only on the face: 2048 once its count passes 15, so the scale is 255",
       {20, 20, 43, 43},
       16,
       zf::ModelKind::kNew,
       255,
       255,
       0,
       15},
      {"14 pixels of a colour give (14 + 1) x 128 = 1920 before scaling",
       {20, 20, 43, 43},
       14,
       zf::ModelKind::kNew,
       (255 * 1920) >> 11,
       255,
       0,
       15},
      {"a bin empty on face and ring: 128 in a new model",
       {20, 20, 43, 43},
       0,
       zf::ModelKind::kNew,
       -1,
       255,
       0,
       (255 * 128) >> 11},
      {"... and 0 in a refresh", {20, 20, 43, 43}, 0, zf::ModelKind::kRefresh, -1, 255, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture engine(64, 64);
    // Inset by the same 3 that is passed to BuildColourModel, which leaves 24 - 6 = 18 pixels a
    // side. The spots go in one row, so a case can have at most 18.
    const FaceRect16 inner{c.face.left + 3, c.face.top + 3, c.face.right - 3, c.face.bottom - 3};
    engine.Paint([&](int x, int y) {
      const bool inFace = x >= c.face.left && x <= c.face.right && y >= c.face.top && y <= c.face.bottom;
      // The spots (skin chroma, dark) fill the first pixels of the inner rectangle's first row.
      if (y == inner.top && x >= inner.left && x < inner.left + c.spots) return kSpot;
      return inFace ? kSkin : kWall;
    });
    engine.SetFaces({{c.face, 1, 1}});
    zf::BuildColourModel(engine.state(), &engine.list(), c.face, 1, 3, c.kind == zf::ModelKind::kNew ? 1 : 6, c.kind);
    const int32_t* R = zf::SlotRatios(&engine.list(), 1);
    const int32_t* F = zf::SlotHistogram(&engine.list(), 1);
    if (c.spotRatio >= 0) {
      EXPECT_EQ(R[Bin(kSpot)], c.spotRatio);
    }
    EXPECT_EQ(R[Bin(kSkin)], c.skinRatio);
    EXPECT_EQ(R[Bin(kWall)], c.wallRatio);
    EXPECT_EQ(R[Bin(kUnused)], c.unusedRatio);
    EXPECT_EQ(F[Bin(kSkin)] + F[Bin(kSpot)], 18 * 18) << "the inner rectangle alone";
  }
}

TEST(ColourHistogram, RingAtThePictureBorderIsClipped) {
  // Face (0, 20)-(23, 43): d = 3, e = 1; the middle and outer rectangles are clipped at x = 0, so
  // the left band is the single column 0, where the marks are. Inner area 18 x 18 = 324, ring
  // area 28 x 32 - 28 x 25 = 196; 34 marks are counted (two rows counted twice), scaled by
  // 324 x 1024 / 196 = 1692: (1692 x 34) >> 10 = 56.
  EngineFixture engine(64, 64);
  const FaceRect16 face{0, 20, 23, 43};
  engine.Paint([&](int x, int y) {
    if (x == 0) return kMark;
    return x <= face.right && y >= face.top && y <= face.bottom ? kSkin : kWall;
  });
  engine.SetFaces({{face, 1, 1}});
  zf::BuildColourModel(engine.state(), &engine.list(), face, 1, 3, 1, zf::ModelKind::kNew);
  EXPECT_EQ(engine.list().ring.bins[Bin(kMark)], 56);
  EXPECT_EQ(zf::SlotRatios(&engine.list(), 1)[Bin(kMark)], 0) << "only in the ring";
  // The inner rectangle starts at x = 3, so column 0 adds nothing to the face's own counts.
  EXPECT_EQ(zf::SlotHistogram(&engine.list(), 1)[Bin(kMark)], 0);
}

TEST(HistogramMaintenance, SlotsAndStatus) {
  struct Face {
    zftest::FaceSpec spec;
    int32_t slotAfter;
  };
  struct Case {
    const char* what;
    std::vector<Face> faces;
    std::vector<int32_t> heldSlots;  // in use without a face in the list
    int32_t status;
  };
  const FaceRect16 a{10, 10, 33, 33}, b{40, 10, 63, 33}, c{10, 40, 33, 63};
  // Slots count from 1, and 0 means none. Status 1 reports that a face entitled to a model found
  // no free slot; a face that is not yet entitled leaves it at 0. In the last case the first face
  // already holds slot 2, so the second gets slot 1.
  const Case cases[] = {
      {"a reportable face takes the first free slot", {{{a, 1, 1}, 2}}, {1}, 0},
      {"not reported yet: no slot", {{{a, 1, 0}, 0}}, {}, 0},
      {"not confirmed: no slot", {{{a, 0, 1}, 0}}, {}, 0},
      {"every slot held: no model and status 1", {{{a, 1, 1}, 0}}, {1, 2, 3}, 1},
      {"the last free slot to the first face, none for the second", {{{a, 1, 1}, 3}, {{b, 1, 1}, 0}}, {1, 2}, 1},
      {"faces keep their slots", {{{a, 2, 1, 1, 0, 2}, 2}, {{c, 1, 1}, 1}}, {}, 0},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    EngineFixture engine(64, 64, 3);
    engine.Paint([](int x, int y) { return Colour{uint8_t(x * 4), uint8_t(y * 4), 128}; });
    std::vector<zftest::FaceSpec> specs;
    for (const auto& f : t.faces) specs.push_back(f.spec);
    engine.SetFaces(specs);
    for (int32_t held : t.heldSlots) engine.list().slotInUse[held - 1] = 1;
    EXPECT_EQ(HistogramMaintenance(&engine.state(), &engine.list()), t.status);
    for (size_t i = 0; i < t.faces.size(); ++i) {
      EXPECT_EQ(engine.list().histogramSlot[i], t.faces[i].slotAfter) << "face " << i;
      if (t.faces[i].slotAfter) {
        EXPECT_EQ(engine.list().slotInUse[t.faces[i].slotAfter - 1], 1);
      }
    }
  }
}

TEST(HistogramMaintenance, RefreshOnlyWhenTheCascadeFoundTheFace) {
  struct Case {
    const char* what;
    int32_t frames;
    bool refreshed;
  };
  const Case cases[] = {{"found by the cascade this frame", 0, true}, {"only tracked", 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture engine(64, 64, 2);
    const FaceRect16 face{20, 20, 43, 43};
    engine.SetFaces({{face, 2, 1, 1, c.frames, 1}});
    int32_t* F = zf::SlotHistogram(&engine.list(), 1);
    // A planted count in a bin that skin does not use: a rebuild wipes it, and without a refresh
    // it stays.
    F[0] = 12345;
    engine.Paint([&](int, int) { return kSkin; });
    EXPECT_EQ(HistogramMaintenance(&engine.state(), &engine.list()), 0);
    EXPECT_EQ(F[0] != 12345, c.refreshed);
    if (c.refreshed) {
      // The whole picture is skin, yet only the 18 x 18 = 324 pixels of the inner rectangle are
      // counted.
      EXPECT_EQ(F[Bin(kSkin)], 18 * 18);
    }
  }
}

}  // namespace
