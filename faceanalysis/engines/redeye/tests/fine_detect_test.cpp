/*
 * Checks the detector that searches a small crop for one compact red pupil and reports its centre,
 * radius and redness. Synthetic pictures drive the full sequence of Init, InitMask_Fast and Clear,
 * which must also hold when the crop is unusable or the pool runs short. The single steps, from
 * histogram threshold through central mask and choice of region to the radial edge model, are
 * tested on planes filled by the test itself, so that their limits can be hit exactly.
 */
#include "redeye/fine_detect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "label_fixture.h"
#include "redeye/mem_pool.h"
#include "redeye_fixture.h"

namespace {

using namespace redeye;
using redeyetest::kRedPupil;
using redeyetest::kSkin;
using redeyetest::YcbycrPicture;
using redeyetest::Ycc;

struct FineResult {
  int32_t found, x, y, radius, in, out;
};

// Runs the fine detector over the whole picture with the coarse stage's redness estimates.
FineResult Detect(YcbycrPicture& picture, int32_t inner, int32_t surround, redeyetest::Pool& pool) {
  TRedEyeFineDetect d;
  // Counting blocks before Init lets the check after Clear work for a pool in whatever state the
  // caller hands over.
  const uint32_t blocks = pool.Blocks();
  // Right and bottom are inclusive, hence the - 1.
  TRedEyeFineDetect_Init(pool.get(), &d, picture.Record(), kRedEyeYcbycr, 0, 0, picture.Record()->width - 1,
                         picture.Record()->height - 1);
  FineResult r{};
  r.found = TRedEyeFineDetect_InitMask_Fast(pool.get(), &d, inner, surround);
  // The centre is relative to the crop, so the crop's origin is added to get picture coordinates.
  // The fields are read before Clear gives up the detector's memory.
  r.x = d.nCenterX + d.nX0, r.y = d.nCenterY + d.nY0, r.radius = d.nRadius, r.in = d.nMeanIn, r.out = d.nMeanOut;
  TRedEyeFineDetect_Clear(pool.get(), &d);
  EXPECT_EQ(pool.Blocks(), blocks);
  return r;
}

TEST(FineDetect, FindsTheCentreAndRadiusOfSyntheticPupils) {
  // The pupil's visible radius is the middle of its fade.
  struct Case {
    double cx, cy, solid, edge;
  };
  const Case cases[] = {
      {20, 20, 3, 7},  {21, 19, 3, 7}, {20.5, 20.5, 2, 6}, {24, 24, 5, 10},
      {32, 32, 8, 14}, {16, 16, 1, 4}, {30, 22, 4, 8},
  };
  for (const Case& c : cases) {
    // The picture is about twice the centre's coordinates, which puts the pupil in the middle of
    // the crop. Clearing the lowest bit keeps the width even, since Init refuses an odd one: a
    // centre of 20.5 gives 41 and then 40 columns.
    YcbycrPicture picture(int32_t(2 * c.cx) & ~1, int32_t(2 * c.cy));
    picture.PaintWith([&](int32_t x, int32_t y) {
      return redeyetest::SoftPupil(x, y, c.cx, c.cy, c.solid, c.edge, kRedPupil, kSkin);
    });
    redeyetest::Pool pool;
    const FineResult r = Detect(picture, 200, 150, pool);
    const std::string name = std::to_string(c.cx) + "," + std::to_string(c.cy) + " r " + std::to_string(c.solid);
    ASSERT_EQ(r.found, 1) << name;
    EXPECT_LE(std::abs(r.x - c.cx), 1.0) << name;
    EXPECT_LE(std::abs(r.y - c.cy), 1.0) << name;
    // A pupil that is solid to 3 and fades out at 7 has an expected radius of 5, with one pixel of
    // tolerance.
    EXPECT_LE(std::abs(r.radius - (c.solid + c.edge) / 2), 1.0) << name;
    EXPECT_GT(r.in, r.out + 40) << name;
  }
}

TEST(FineDetect, RejectsCropsWithoutOneCompactPupil) {
  const auto skin = [](int32_t, int32_t) { return kSkin; };
  const auto cornerPupil = [](int32_t x, int32_t y) {
    return redeyetest::SoftPupil(x, y, 6, 6, 3, 7, kRedPupil, kSkin);
  };
  // The pupils reach 3 pixels from columns 16 and 24, so skin remains between them and they form
  // two equal regions instead of one long one.
  const auto twins = [](int32_t x, int32_t y) {
    return x < 20 ? redeyetest::SoftPupil(x, y, 16, 20, 1, 3, kRedPupil, kSkin)
                  : redeyetest::SoftPupil(x, y, 24, 20, 1, 3, kRedPupil, kSkin);
  };
  const auto allRed = [](int32_t, int32_t) { return kRedPupil; };
  const auto brownPupil = [](int32_t x, int32_t y) {
    return redeyetest::SoftPupil(x, y, 20, 20, 3, 7, Ycc{60, 120, 135}, kSkin);
  };
  struct Named {
    const char* name;
    std::function<Ycc(int32_t, int32_t)> colour;
  };
  const Named cases[] = {
      {"skin only", skin},        {"pupil in the corner", cornerPupil},   {"two pupils of equal size", twins},
      {"red everywhere", allRed}, {"dark, barely red pupil", brownPupil},
  };
  for (const Named& c : cases) {
    YcbycrPicture picture(40, 40);
    picture.PaintWith(c.colour);
    redeyetest::Pool pool;
    // The same redness estimates of 200 and 150 succeed with real pupils above, so the rejection
    // has to come from the content of the crop.
    EXPECT_EQ(Detect(picture, 200, 150, pool).found, 0) << c.name;
  }
}

TEST(FineDetect, ThresholdSplitsTheHistogramWhereTheMeansLieFurthestApart) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> bins;  // bin, count
    int32_t inner, surround, threshold;
  };
  // The expected thresholds all lie above surround. The same two groups give 50 with surround 40
  // but 51 with surround 50, and an empty histogram gives surround + 1. With inner at 152 or 153
  // against 150 there is no useful range left, and the answer is 151.
  const Case cases[] = {
      {"no room for a split", {{50, 10}, {200, 10}}, 152, 150, 151},
      {"almost no room", {{50, 10}, {200, 10}}, 153, 150, 151},
      {"two groups: the lowest split that empties the lower side", {{50, 100}, {200, 20}}, 210, 40, 50},
      {"split above the lower group", {{50, 100}, {200, 20}}, 210, 50, 51},
      {"empty histogram", {}, 100, 10, 11},
  };
  for (const Case& c : cases) {
    int32_t histogram[256] = {};
    for (const auto& [bin, count] : c.bins) histogram[bin] = count;
    EXPECT_EQ(TRedEyeFineDetect_InitMask_getThreshold(c.inner, c.surround, histogram), c.threshold) << c.name;
  }
}

// A detector over caller-owned planes: w x h pixels of colour `fill` and redness `red`.
struct Planes {
  // Fills the interleaved image in the order Cb, Cr, Y, three bytes to a pixel, and starts from a
  // zeroed detector. The detector's pointers refer to the vectors of this object, so a copied
  // Planes would still work on the original's memory. Init and Clear are not used with it, because
  // the planes don't come from a pool.
  Planes(int32_t w, int32_t h, Ycc fill, uint8_t red)
      : image(size_t(w * h) * 3), redness(size_t(w * h), red), mask(size_t(w * h)) {
    for (int32_t i = 0; i < w * h; ++i)
      image[size_t(i) * 3] = fill.cb, image[size_t(i) * 3 + 1] = fill.cr, image[size_t(i) * 3 + 2] = fill.y;
    d = TRedEyeFineDetect{};
    d.pImage = image.data(), d.pRedness = redness.data(), d.pMask = mask.data();
    d.nWidth = w, d.nHeight = h;
  }
  std::vector<uint8_t> image, redness, mask;
  TRedEyeFineDetect d;
};

TEST(FineDetect, CentralMaskNeedsAGapAboveNine) {
  struct Case {
    const char* name;
    uint8_t centralRedness;
    Ycc colour;
    int32_t result;
  };
  // Against a surrounding 90 the central values 100 and 99 put the gap at 10 and 9. The last two
  // cases have a gap of 30 and fail on colour alone, through neutral Cr or low Cb.
  const Case cases[] = {
      {"gap 10", 100, Ycc{100, 128, 150}, 1},
      {"gap 9", 99, Ycc{100, 128, 150}, 0},
      {"no red chroma", 120, Ycc{100, 128, 128}, 0},
      {"blue difference too large", 120, Ycc{100, 100, 150}, 0},
  };
  for (const Case& c : cases) {
    Planes p(9, 9, c.colour, 90);
    // Central part: rows and columns 4..6.
    for (int32_t y = 4; y <= 6; ++y)
      for (int32_t x = 4; x <= 6; ++x) p.redness[size_t(y * 9 + x)] = c.centralRedness;
    // Set beforehand so that a rejection must actively clear it.
    p.d.nValid = 1;
    EXPECT_EQ(TRedEyeFineDetect_InitMask_getMask(&p.d, 90), c.result) << c.name;
    EXPECT_EQ(p.d.nValid, c.result) << c.name;
    if (c.result) {
      EXPECT_EQ(p.d.nMeanIn, c.centralRedness) << c.name;
      EXPECT_EQ(p.d.nMeanOut, 90) << c.name;
      EXPECT_EQ(p.mask[4 * 9 + 4], 255) << c.name;
      // Pixel (3, 3) lies just outside the central part and must stay out of the mask.
      EXPECT_EQ(p.mask[3 * 9 + 3], 0) << c.name;
    }
  }
}

TEST(FineDetect, DominantRegionChoice) {
  struct Rect {
    int32_t x, y, w, h;
  };
  struct Case {
    const char* name;
    std::vector<Rect> rects;
    int32_t result, index, area;
  };
  // The runner-up may have at most 90 pixels against 100, so 7 x 13 = 91 already makes the choice
  // ambiguous. A single region needs at least 4 pixels. The rectangles are listed from top to
  // bottom, and the expected index counts them in that order, including a region that was dropped.
  const Case cases[] = {
      {"areas 100 and 91: no single dominant region", {{12, 8, 10, 10}, {24, 18, 7, 13}}, 0, 0, 0},
      {"areas 100 and 90: the larger", {{12, 8, 10, 10}, {24, 18, 9, 10}}, 1, 0, 100},
      {"the larger second", {{12, 8, 5, 2}, {14, 18, 9, 10}}, 1, 1, 90},
      {"3 pixels", {{18, 18, 3, 1}}, 0, 0, 0},
      {"4 pixels", {{18, 18, 2, 2}}, 1, 0, 4},
      {"region 0 in the border band is dropped first", {{2, 8, 10, 10}, {20, 20, 5, 5}}, 1, 1, 25},
      {"a later region in the band is not", {{12, 8, 5, 5}, {30, 20, 10, 10}}, 1, 1, 100},
      {"nothing", {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows(40, std::string(40, '.'));
    for (const Rect& r : c.rects)
      for (int32_t y = r.y; y < r.y + r.h; ++y)
        for (int32_t x = r.x; x < r.x + r.w; ++x) rows[size_t(y)][size_t(x)] = '#';
    redeyetest::LabelFixture f(rows);
    f.Label(8);
    Planes p(40, 40, Ycc{100, 128, 150}, 0);
    // Starts at -1 to show that the index is written on rejection too, where 0 is expected.
    int32_t index = -1;
    EXPECT_EQ(TRedEyeFineDetect_InitMask_initRegion(f.pool_.get(), &p.d, &f.label_, &index), c.result) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
    if (c.result) {
      // The chosen region is the sole survivor and is renumbered to 0, while index still gives its
      // former position.
      EXPECT_EQ(f.label_.nCount, 1) << c.name;
      EXPECT_EQ(f.Region(0).nArea, c.area) << c.name;
      EXPECT_EQ(f.Region(0).nIndex, 0) << c.name;
    } else {
      EXPECT_EQ(f.label_.pRegions, nullptr) << c.name;  // cleared on every rejection
    }
  }
}

TEST(FineDetect, EdgeModelGeometryOfASevenPixelBox) {
  Planes p(40, 40, Ycc{100, 128, 150}, 0);
  // The box spans 7 pixels and the model expects radius 5, with an annulus from 4 to 6 kept as the
  // squares 16 and 36. Seven bins cover the radii 0 to 6, and the scan extends 7 pixels from the
  // centre: 20 - 7 = 13 and 20 + 7 = 27.
  p.d.nLeft = 17, p.d.nRight = 23, p.d.nTop = 17, p.d.nBottom = 23;
  p.d.nCenterX = 20, p.d.nCenterY = 20;
  TRedEdgeGeometry g;
  GetRedEdgeImage_Sub2(&p.d, &g);
  EXPECT_EQ(g.expected, 5);
  EXPECT_EQ(g.minRadius2, 16);
  EXPECT_EQ(g.maxRadius2, 36);
  EXPECT_EQ(g.bins, 7);
  EXPECT_EQ(g.left, 13);
  EXPECT_EQ(g.right, 27);
  EXPECT_EQ(g.top, 13);
  EXPECT_EQ(g.bottom, 27);
  // Near the crop's edges the scan stops one pixel inside.
  p.d.nCenterX = 3, p.d.nCenterY = 36;
  GetRedEdgeImage_Sub2(&p.d, &g);
  // Unclipped, the scan would run from 3 - 7 = -4 and to 36 + 7 = 43. In a crop of 40 it is held
  // to 1 and 38.
  EXPECT_EQ(g.left, 1);
  EXPECT_EQ(g.bottom, 38);
}

TEST(FineDetect, RadiusFollowsTheStrongestRadialRednessEdge) {
  struct Case {
    const char* name;
    int32_t edgeRadius;  // redness 220 inside, 60 outside; 0: flat
    int32_t radius;
  };
  for (const Case& c : {Case{"edge at 4.5", 5, 4}, Case{"edge at 5.5", 6, 5}, Case{"flat redness", 0, 0},
                        Case{"edge outside the annulus", 9, 0}}) {
    Planes p(40, 40, Ycc{100, 128, 150}, 60);
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 40; ++x)
        if (c.edgeRadius > 0 && (x - 20) * (x - 20) + (y - 20) * (y - 20) < c.edgeRadius * c.edgeRadius)
          p.redness[size_t(y * 40 + x)] = 220;
    p.d.nLeft = 17, p.d.nRight = 23, p.d.nTop = 17, p.d.nBottom = 23;
    p.d.nCenterX = 20, p.d.nCenterY = 20;
    redeyetest::Pool pool;
    // A result of 0 means that no edge was found between radius 4 and 6; the edge at 9 is strong
    // but lies outside that range.
    EXPECT_EQ(GetRedEdgeImage(pool.get(), &p.d), c.radius) << c.name;
    EXPECT_EQ(pool.Blocks(), 1u);
  }
}

TEST(FineDetect, ACropThatCannotBeMadeIsRejected) {
  YcbycrPicture picture(40, 40, kSkin);
  struct Case {
    const char* name;
    int32_t left, top, right, bottom;
    uint32_t pool;
  };
  // Columns 0..6 are seven, an odd width. The 40 x 40 crop needs 5 bytes a pixel for image,
  // redness and mask, 8000 in all, far more than the last pool can give.
  const Case cases[] = {
      {"odd width", 0, 0, 6, 9, 1u << 20},
      {"outside the picture", 30, 30, 49, 49, 1u << 20},
      {"no room in the pool", 0, 0, 39, 39, 4096 + 64 + 2000},
  };
  for (const Case& c : cases) {
    redeyetest::Pool pool(c.pool);
    TRedEyeFineDetect d;
    EXPECT_EQ(TRedEyeFineDetect_Init(pool.get(), &d, picture.Record(), kRedEyeYcbycr, c.left, c.top, c.right, c.bottom),
              0)
        << c.name;
    // The detector is declared without initialisation, so a failing Init must still leave it in a
    // state that InitMask_Fast refuses and Clear accepts.
    EXPECT_EQ(TRedEyeFineDetect_InitMask_Fast(pool.get(), &d, 200, 150), 0) << c.name;
    TRedEyeFineDetect_Clear(pool.get(), &d);
    EXPECT_EQ(pool.Blocks(), 1u) << c.name;
  }
}

}  // namespace

namespace {

TEST(FineDetect, SurvivesEveryShortageOfPoolMemory) {
  YcbycrPicture picture(48, 48);
  picture.PaintWith([](int32_t x, int32_t y) { return redeyetest::SoftPupil(x, y, 24, 24, 3, 7, kRedPupil, kSkin); });
  int32_t found = 0;
  // The pool grows in steps of 263 bytes from almost nothing to more than the detector needs, so
  // memory runs out at different allocations along the way. Detect checks for each size that the
  // block count is restored.
  for (uint32_t size = 4096 + 16; size < 4096 + 48 * 48 * 5 + 48 * 48 * 4 + 500 * 56 + 8000 + 4000; size += 263) {
    redeyetest::Pool pool(size);
    const FineResult r = Detect(picture, 200, 150, pool);
    // A shortage may cost the detection but not its accuracy: a pupil that is reported must be at
    // the true centre.
    if (r.found) {
      ++found;
      EXPECT_EQ(r.x, 24);
      EXPECT_EQ(r.y, 24);
    }
  }
  EXPECT_GT(found, 0);  // the largest pools are enough
}

}  // namespace

namespace {

// With Y = 255 byte redness is 128 + (Cr - 128) / 2. A 60 x 60 crop: redness 150 around, a ring
// (rows and columns 15..44, outside the central third) that the growth adds, and a core (the
// central third, 21..40) that the central mask takes.
TEST(FineDetect, RegionNeedsAMeanGapOfTenAfterTheCentralMaskPassed) {
  struct Case {
    const char* name;
    uint8_t coreCr, ringCr;
    bool reachesEdgeModel;
  };
  // The core has 20 x 20 = 400 pixels and the ring 30 x 30 - 400 = 500. The first region mean is
  // (400 * 162 + 500 * 157) / 900 = 159.2, cut to 159 and 9 above 150; the second is (400 * 164 +
  // 500 * 158) / 900 = 160.7, cut to 160 and 10 above.
  const Case cases[] = {
      {"region gap 9 (central gap 11)", 196, 186, false},  // core 162, ring 157: region 159 vs 150
      {"region gap 10 (central gap 13)", 200, 188, true},  // core 164, ring 158: region 160 vs 150
  };
  for (const Case& c : cases) {
    // Cr 172 gives the background redness 128 + 44 / 2 = 150. The redness plane is passed in as
    // zeros, so the detector has to compute it from the image.
    Planes p(60, 60, Ycc{255, 128, 172}, 0);
    for (int32_t y = 15; y <= 44; ++y)
      for (int32_t x = 15; x <= 44; ++x) {
        const bool core = y >= 21 && y <= 40 && x >= 21 && x <= 40;
        p.image[size_t(y * 60 + x) * 3 + 1] = core ? c.coreCr : c.ringCr;
      }
    redeyetest::Pool pool;
    // The estimates are set slightly apart from the true values: 2 above the core's redness and 1
    // below the background.
    const int32_t inner = 128 + (c.coreCr - 128) / 2 + 2, surround = 149;
    EXPECT_EQ(TRedEyeFineDetect_InitMask_Fast(pool.get(), &p.d, inner, surround), c.reachesEdgeModel ? 1 : 0) << c.name;
    EXPECT_EQ(p.d.nLeft, 15) << c.name;  // the grown region
    EXPECT_EQ(p.d.nBottom, 44) << c.name;
    // The edge model centres itself on the region; a region rejected for its gap never gets there.
    EXPECT_EQ(p.d.nCenterX, c.reachesEdgeModel ? 29 : 0) << c.name;
    if (!c.reachesEdgeModel) {
      EXPECT_EQ(p.d.nMeanIn - p.d.nMeanOut, 9) << c.name;
    }
    EXPECT_EQ(pool.Blocks(), 1u) << c.name;
  }
}

}  // namespace
