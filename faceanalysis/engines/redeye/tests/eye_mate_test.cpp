/*
 * Checks how confirmed red eyes are joined into pairs and how a mate is sought for an eye left
 * single. Lists of TRegion records are filled by hand and passed to the pairing functions, which
 * write their result back into nMate; the mate search may also turn a single eye's nStatus to
 * rejected. Later tests take the steps apart: the face band spanned by a pair, the rectangle
 * around an eye, and the search followed by refinement of the mate's centre. Pool block counts
 * confirm that the working memory is returned.
 */
#include "redeye/eye_mate.h"

#include <gtest/gtest.h>

#include <vector>

#include "redeye/eye_pair.h"
#include "redeye_fixture.h"

namespace {

using namespace redeye;
using redeyetest::Pool;
using redeyetest::YcbycrPicture;
using redeyetest::Ycc;

struct Eye {
  int32_t x, y, radius, redIn;
};

// Builds a list as the pairing functions expect it: status 1, the centre in nLeft and nTop, and
// the radius in nRight instead of a right edge. There is room for 201 records, and those past the
// given eyes stay zero. nMate starts at 0x64FF, with the paired bit 0x8000 clear.
std::vector<TRegion> Confirmed(const std::vector<Eye>& eyes) {
  std::vector<TRegion> list(201);
  for (size_t i = 0; i < eyes.size(); ++i) {
    TRegion& r = list[i];
    r.nStatus = 1;
    r.nLeft = eyes[i].x, r.nTop = eyes[i].y, r.nRight = eyes[i].radius;
    r.nRedIn = int16_t(eyes[i].redIn), r.nRedOut = 120;
    r.nMate = 0x64FF;
  }
  return list;
}

// nMate packs the paired bit 0x8000, a value in 0x7F00 and the partner's index in the low byte.
// Both records must name each other; eye 0 paired with eye 1 reads 0xE401, which is 0x8000 +
// 0x6400 + 1.
bool Paired(const std::vector<TRegion>& list, int32_t a, int32_t b) {
  return (list[a].nMate & 0x8000) && (list[a].nMate & 0xFF) == b && (list[b].nMate & 0x8000) &&
         (list[b].nMate & 0xFF) == a && (list[a].nMate & 0x7F00) == 0x6400;
}

TEST(EyePairing, DistanceRadiusAndRednessRules) {
  struct Case {
    const char* name;
    std::vector<Eye> eyes;
    bool paired;
  };
  // With radius 4 the limits of 5 and 30 radii are 20 and 120 pixels, both inclusive: 19 and 121
  // are refused. The two redness cases differ by one unit in the weaker eye, 70 against 71.
  const Case cases[] = {
      {"5 radii apart", {{100, 100, 4, 200}, {120, 100, 4, 200}}, true},
      {"30 radii apart", {{20, 100, 4, 200}, {140, 100, 4, 200}}, true},
      {"30 radii and one pixel apart", {{20, 100, 4, 200}, {141, 100, 4, 200}}, false},
      {"under 5 radii apart", {{100, 100, 4, 200}, {119, 100, 4, 200}}, false},
      {"inner rednesses 90 and 70", {{100, 100, 4, 90}, {140, 100, 4, 70}}, false},
      {"inner rednesses 90 and 71", {{100, 100, 4, 90}, {140, 100, 4, 71}}, true},
  };
  for (const Case& c : cases) {
    YcbycrPicture picture(200, 200, Ycc{150, 110, 150});
    Pool pool;
    std::vector<TRegion> list = Confirmed(c.eyes);
    EyePair* pairing = EyePair_Init(pool.get(), picture.Record(), kRedEyeYcbycr, list.data(), 2);
    ASSERT_NE(pairing, nullptr) << c.name;
    EXPECT_EQ(pairing->capacity, 1) << c.name;
    // The result is 1 for the refused cases too, so it doesn't tell whether a pair was found. That
    // can be read from the list after EyePair_Mark, which has to run before the pairing is
    // released.
    ASSERT_EQ(EyePair_GetPairs(pairing), 1) << c.name;
    EyePair_Mark(pairing);
    EyePair_Release(pairing);
    EXPECT_EQ(Paired(list, 0, 1), c.paired) << c.name;
    EXPECT_EQ(pool.Blocks(), 1u) << c.name;
  }
}

TEST(EyePairing, MutualProposalsMakeOneEntryAndConflictsLeaveOnePairPerEye) {
  YcbycrPicture picture(300, 200, Ycc{150, 110, 150});
  Pool pool;
  // The middle eye is proposed by both neighbours.
  std::vector<TRegion> list = Confirmed({{50, 100, 4, 200}, {120, 100, 4, 200}, {190, 100, 4, 200}});
  EyePair* pairing = EyePair_Init(pool.get(), picture.Record(), kRedEyeYcbycr, list.data(), 3);
  ASSERT_NE(pairing, nullptr);
  ASSERT_EQ(EyePair_getPairs_coarse(pairing), 1);
  // Neighbours are 70 pixels or 17.5 radii apart, but the outer eyes are 140 pixels or 35 radii
  // apart and can't pair. That leaves 0-1 and 1-2 as the two entries; a proposal made from both
  // sides must not add another.
  int32_t entries = 0;
  for (int32_t e = 0; e < pairing->capacity; ++e) entries += pairing->table[e].active;
  EXPECT_EQ(entries, 2);
  ASSERT_EQ(EyePair_resolveConflictEx5(pairing), 1);
  EyePair_Mark(pairing);
  EyePair_Release(pairing);
  EXPECT_TRUE(list[1].nMate & 0x8000);
  const int32_t partner = list[1].nMate & 0xFF;
  EXPECT_TRUE(partner == 0 || partner == 2);
  // The partner is 0 or 2, so 2 - partner is the other outer eye, which must remain unpaired.
  EXPECT_FALSE(list[2 - partner].nMate & 0x8000);
  EXPECT_EQ(pool.Blocks(), 1u);
}

TEST(EyeMateSearch, PairedEyesNeedNoSearchAndAFullListTakesNoMate) {
  YcbycrPicture picture(300, 200, Ycc{150, 110, 150});
  Pool pool;
  EyeCascade* cascade = EX_LoadEyeCascade(pool.get());
  ASSERT_NE(cascade, nullptr);
  std::vector<TRegion> list = Confirmed({{100, 100, 4, 200}, {150, 100, 4, 200}});
  int32_t invalidated = -1;
  EXPECT_EQ(EyeMate_Match(pool.get(), cascade, nullptr, nullptr, picture.Record(), kRedEyeYcbycr, list.data(), 2,
                          &invalidated),
            0);
  EXPECT_EQ(invalidated, 0);
  EXPECT_TRUE(Paired(list, 0, 1));

  // A red pupil beside a single eye: with 200 records listed nothing is appended.
  std::vector<Eye> many;
  // The grid of 20 columns and 10 rows ends at pixel (276, 172), inside the 300 x 200 picture.
  for (int32_t i = 0; i < 200; ++i) many.push_back({10 + (i % 20) * 14, 10 + (i / 20) * 18, 1, 200});
  std::vector<TRegion> full = Confirmed(many);
  EXPECT_EQ(EyeMate_Match(pool.get(), cascade, nullptr, nullptr, picture.Record(), kRedEyeYcbycr, full.data(), 200,
                          &invalidated),
            0);
  EX_ReleaseEyeCascade(pool.get(), cascade);
  EXPECT_EQ(pool.Blocks(), 1u);
}

TEST(EyeMateSearch, ASingleEyeInsideTheFaceBandOfAPairIsRejected) {
  YcbycrPicture picture(300, 220, Ycc{150, 110, 150});
  Pool pool;
  EyeCascade* cascade = EX_LoadEyeCascade(pool.get());
  ASSERT_NE(cascade, nullptr);
  // The third eye proposes the first, but the pair of equal redness wins the conflict; on flat
  // skin no mate is found for it, and it lies below the pair, inside its face band.
  std::vector<TRegion> list = Confirmed({{100, 100, 3, 200}, {160, 100, 3, 200}, {130, 150, 3, 50}});
  int32_t invalidated = -1;
  EXPECT_EQ(EyeMate_Match(pool.get(), cascade, nullptr, nullptr, picture.Record(), kRedEyeYcbycr, list.data(), 3,
                          &invalidated),
            0);
  EXPECT_TRUE(Paired(list, 0, 1));
  EXPECT_EQ(list[2].nStatus, 2);
  // The return value counts mates that were found, while the rejected eye is reported through
  // invalidated and by status 2 in its record.
  EXPECT_EQ(invalidated, 1);
  EX_ReleaseEyeCascade(pool.get(), cascade);
  EXPECT_EQ(pool.Blocks(), 1u);
}

TEST(EyeFaceBand, SingleEyesBetweenAndBelowAPairAreRejected) {
  // The band is centred between the eyes at (130, 100). The point (130, 120) is 20 across the axis
  // and too close to the eyes, (130, 70) shows that the band extends to both sides, and (170, 140)
  // is 40 along the axis, past the limit of 22.
  EyeFaceRect face;
  getFaceRectFromEyes(&face, 100, 100, 3, 160, 100, 3);
  EXPECT_EQ(face.q, 15);
  struct Case {
    int32_t x, y, inside;
  };
  // Along the axis +-22, across +-60; inside needs |v| > 22.
  const Case cases[] = {{130, 140, 1}, {130, 120, 0}, {130, 70, 1}, {130, 170, 0}, {170, 140, 0}, {130, 162, 1}};
  for (const Case& c : cases) {
    int32_t distance = 0;
    EXPECT_EQ(isInsideFace(&face, c.x, c.y, 3, &distance), c.inside) << c.x << "," << c.y;
  }
  Pool pool;
  std::vector<TRegion> list =
      Confirmed({{100, 100, 3, 200}, {160, 100, 3, 200}, {130, 130, 3, 200}, {130, 150, 3, 200}});
  // The pair is marked by hand, since searchInvalidSingleEye is called here without the pairing
  // step. Records 2 and 3 lie 30 and 50 pixels from the eye axis, so index 3 is expected.
  list[0].nMate = 0xE401, list[1].nMate = 0xE400;
  // The farther of two single eyes inside the band is the one rejected.
  EXPECT_EQ(searchInvalidSingleEye(pool.get(), &face, 0, 1, list.data(), 4), 3);
  EXPECT_EQ(pool.Blocks(), 1u);
}

TEST(EyeRectangles, StayInsideThePictureAtItsEdges) {
  struct Case {
    int32_t x, y, r, width, height;
    EyeRect expected;
  };
  // The bounds are inclusive: an eye at 50 with radius 3 gets 40..59. In the last case the final
  // valid index is 98, so the rectangle has to end there or earlier.
  const Case cases[] = {
      {50, 50, 3, 100, 100, {40, 59, 40, 59}},
      {2, 2, 3, 100, 100, {0, 11, 0, 11}},
      {97, 97, 3, 99, 99, {88, 97, 88, 98}},  // odd-making would reach column and row 99
  };
  for (const Case& c : cases) {
    EyeRect r{};
    ASSERT_EQ(EyePose_GetEyeRect(c.x, c.y, c.r, c.width, c.height, &r), 1);
    EXPECT_EQ(r.left, c.expected.left) << c.x;
    EXPECT_EQ(r.right, c.expected.right) << c.x;
    EXPECT_EQ(r.top, c.expected.top) << c.x;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.x;
  }
}

TEST(EyeMateSearch, FindsThePartnerOfASingleRedEye) {
  // Two identical dark eyes with red pupils on skin; only the left one is listed.
  YcbycrPicture picture(240, 160, Ycc{160, 110, 150});
  for (int32_t cx : {80, 150}) {
    // The dark disc has to be painted first, because the red pupil of radius 4 is drawn over its
    // middle.
    picture.Disc(cx, 80, 9, Ycc{70, 120, 135});
    picture.Disc(cx, 80, 4, Ycc{70, 110, 200});
  }
  Pool pool;
  EyeRect rect{};
  ASSERT_EQ(EyePose_GetEyeRect(80, 80, 4, 240, 160, &rect), 1);
  EyeMatch* match = EyeMatch_Init(pool.get(), nullptr, 75, nullptr, picture.Record(), kRedEyeYcbycr, 80, 80, 4, 0, 1,
                                  &rect, 200, 120);
  ASSERT_NE(match, nullptr);
  ASSERT_EQ(EyeMatch_Search(match), 1);
  // The rectangle is copied out before the match is released, as the refinement still needs it.
  const EyeRect mate = match->mate;
  EyeMatch_Release(match);
  EyeRefine* refine = EyeRefine_Init(pool.get(), picture.Record(), kRedEyeYcbycr, 0, 0, 4, mate.left, mate.top,
                                     mate.right, mate.bottom);
  ASSERT_NE(refine, nullptr);
  ASSERT_EQ(EyeRefine_Run(refine), 1);
  // The refined centre may be off by up to 4 pixels, the radius of the pupil, from the unlisted
  // eye at (150, 80).
  EXPECT_NEAR(refine->centerX, 150, 4);
  EXPECT_NEAR(refine->centerY, 80, 4);
  EXPECT_GT(refine->inner, refine->surround);
  EyeRefine_Release(refine);
  EXPECT_EQ(pool.Blocks(), 1u);
}

}  // namespace
