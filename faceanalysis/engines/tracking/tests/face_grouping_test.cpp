/*
 * Checks how square window hits become faces: two agreeing hits merge into one detection, which is
 * matched to a tracked face or admitted as a new one, and single hits are weighed at the end of
 * the frame. The tests set up a fresh engine fixture, put in faces or state first, push hits and
 * then read back the raw tags, the face list, the search map or the result. The merging tests rely
 * on association running after every hit, while the end-of-frame tests push all hits and associate
 * once.
 */
#include "tracking/association.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "tracking/colour_models.h"

namespace {

using zftest::EngineFixture;
using zftest::FaceSpec;

// A square hit, so only a width is given. The tables fill it by position, which fixes the order
// score, x, y, width.
struct RawHit {
  int32_t score, x, y, w;
};

// Reads the tags in push order. In the tests below a merged hit ends with -1 and an unmerged one
// with a positive number, so {-1, 2, -1} says that the first and third hits merged and the second
// stayed alone.
std::vector<int32_t> Tags(CvSeq* raw) {
  std::vector<int32_t> tags;
  for (int k = 0; k < zf::FaceCount(raw); ++k) tags.push_back(zf::FaceAt(raw, k)->heightOrTag);
  return tags;
}

TEST(Grouping, WhichHitsMerge) {
  struct Case {
    const char* what;
    std::vector<RawHit> hits;
    std::vector<int32_t> tags;
    FaceRect16 newFace;  // the merged detection, admitted at once into the empty list
  };
  // A right edge of -1 marks a case in which no face may appear; the loop below tests that edge
  // alone.
  const FaceRect16 none{0, 0, -1, -1};
  // The merged square is the mean of the two hits, with inclusive edges. Lefts 50 and 56 give 53,
  // and width 20 puts the right edge at 53 + 20 - 1 = 72. Widths 20 and 28 give 24, hence 50 to
  // 73. In the last case the first and third hits average to (11, 11), although a distant hit came
  // between them.
  const Case cases[] = {
      {"6 pixels apart at width 20 merge (t = trunc(6.5))",
       {{100, 50, 50, 20}, {120, 56, 50, 20}},
       {-1, -1},
       {53, 50, 72, 69}},
      {"7 pixels apart do not", {{100, 50, 50, 20}, {120, 57, 50, 20}}, {1, 2}, none},
      {"widths 20 and 28 merge", {{100, 50, 50, 20}, {120, 50, 50, 28}}, {-1, -1}, {50, 50, 73, 73}},
      {"widths 20 and 29 do not", {{100, 50, 50, 20}, {120, 50, 50, 29}}, {1, 2}, none},
      {"a third agreeing hit changes nothing",
       {{100, 50, 50, 20}, {120, 56, 50, 20}, {130, 52, 51, 20}},
       {-1, -1, -1},
       {53, 50, 72, 69}},
      {"the newest hit pairs with the newest agreeing one",
       {{100, 10, 10, 20}, {110, 100, 100, 20}, {120, 12, 12, 20}},
       {-1, 2, -1},
       {11, 11, 30, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture engine(200, 150);
    engine.FillSearchMap(1);
    for (const auto& h : c.hits) engine.Hit(h.score, h.x, h.y, h.w);
    EXPECT_EQ(Tags(engine.raw()), c.tags);
    const TrackedFaceList& l = engine.list();
    if (c.newFace.right < 0) {
      EXPECT_EQ(l.count, 0);
      continue;
    }
    ASSERT_EQ(l.count, 1);
    EXPECT_EQ(std::tie(l.rect[0].left, l.rect[0].top, l.rect[0].right, l.rect[0].bottom),
              std::tie(c.newFace.left, c.newFace.top, c.newFace.right, c.newFace.bottom));
    EXPECT_EQ(l.reported[0], 1) << "a merged detection is strong";
    EXPECT_EQ(l.confirmation[0], 1);
    EXPECT_EQ(l.foundFlag[0], 1);
  }
}

// Two equal hits average to themselves, so an offset or a loss of width in the result comes from
// the shrink alone. In orientation 1 the core of 32 starts at (64, 43) and ends at 64 + 32 - 1 =
// 95 and 43 + 32 - 1 = 74.
TEST(Grouping, ShrinkToTheFaceCorePerOrientation) {
  struct Case {
    const char* what;
    int32_t orientation, hitWidth;
    FaceRect16 face;
  };
  // Width 40: core (102 x 40 + 64) >> 7 = 32, d = 9.
  const Case cases[] = {
      {"width 24 is not shrunk", 1, 24, {60, 40, 83, 63}},
      {"orientation 1: 40 becomes 32 at (+4, +3)", 1, 40, {64, 43, 95, 74}},
      {"orientation 2: at (+3, +4)", 2, 40, {63, 44, 94, 75}},
      {"orientation 3: at (+4, +4)", 3, 40, {64, 44, 95, 75}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture engine(200, 150);
    // Must be set before the hits, because the second one already merges, shrinks and admits the
    // face.
    engine.state().orientationCode = c.orientation;
    engine.Hit(100, 60, 40, c.hitWidth);
    engine.Hit(100, 60, 40, c.hitWidth);
    ASSERT_EQ(engine.list().count, 1);
    const FaceRect16& r = engine.list().rect[0];
    EXPECT_EQ(std::tie(r.left, r.top, r.right, r.bottom),
              std::tie(c.face.left, c.face.top, c.face.right, c.face.bottom));
  }
}

TEST(Grouping, SearchMapClearedAroundAMergedDetection) {
  EngineFixture engine(200, 150);
  // The map starts at 1 so that a cleared cell, which is 0, can be told from an untouched one.
  engine.FillSearchMap(1);
  engine.Hit(100, 50, 50, 20);
  engine.Hit(120, 56, 50, 20);
  // G = (53, 50, 20): m = 2, cells from (25, 24), n = 12 columns and 11 rows.
  const WorkImage& map = *engine.state().searchMap;
  auto cell = [&](int x, int y) { return int(map.pixels[y * map.rowStep + x]); };
  struct Case {
    int x, y, value;
  };
  // The cleared block spans columns 25 to 25 + 12 - 1 = 36 and rows 24 to 24 + 11 - 1 = 34. Two
  // opposite corners and an inner cell must be 0; the nearest cell beyond each of the four sides
  // must still be 1.
  const Case cases[] = {{25, 24, 0}, {36, 34, 0}, {30, 30, 0}, {24, 24, 1}, {37, 24, 1}, {25, 23, 1}, {25, 35, 1}};
  for (const auto& c : cases) EXPECT_EQ(cell(c.x, c.y), c.value) << c.x << "," << c.y;
}

TEST(Matching, GroupsAgainstTrackedFaces) {
  struct Case {
    const char* what;
    RawHit hit;  // pushed twice: one merged detection
    FaceRect16 faceAfter;
    int32_t confirmation, reported;
  };
  const FaceRect16 face{50, 50, 89, 89};
  // The group (60, 60, 20) is centred on 70, so a 40-wide square around it starts at 70 - 20 = 50
  // and the face stays put. In the second case the hit of 38 first shrinks to (102 x 38 + 64) >> 7
  // = 30 at (55, 55), and with 1600 / 900 = 1.78 the face takes that smaller rectangle. The third
  // group is centred on 110, beyond the face's edge at 89.
  const Case cases[] = {
      {"a group of 20 on a face of 40 (area ratio 4) is re-centred to 40 x 40",
       {90, 60, 60, 20},
       {50, 50, 89, 89},
       2,
       1},
      {"a group of 30 (ratio 1.78) is taken as it is", {90, 51, 52, 38}, {55, 55, 84, 84}, 2, 1},
      {"a group whose centre is outside the face is no match", {90, 100, 100, 20}, {50, 50, 89, 89}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture engine(200, 150, 1);
    // The face starts with confirmation 1 and unreported, so a match by a merged detection shows
    // as 2 and 1, and a miss leaves 1 and 0.
    engine.SetFaces({{face, 1, 0}});
    engine.Hit(c.hit.score, c.hit.x, c.hit.y, c.hit.w);
    engine.Hit(c.hit.score, c.hit.x, c.hit.y, c.hit.w);
    const TrackedFaceList& l = engine.list();
    ASSERT_EQ(l.count, 1) << "the list is full: no new face";
    EXPECT_EQ(std::tie(l.rect[0].left, l.rect[0].top, l.rect[0].right, l.rect[0].bottom),
              std::tie(c.faceAfter.left, c.faceAfter.top, c.faceAfter.right, c.faceAfter.bottom));
    EXPECT_EQ(l.confirmation[0], c.confirmation);
    EXPECT_EQ(l.reported[0], c.reported);
  }
}

TEST(Matching, StopOnlyWhenEveryFaceIsFoundOrTheListIsFull) {
  struct Case {
    const char* what;
    int32_t maxFaces;
    std::vector<FaceSpec> faces;
    std::vector<RawHit> hits;  // each pushed twice
    std::vector<bool> stops;   // after each pair
  };
  const FaceSpec a{{20, 20, 59, 59}}, b{{120, 20, 159, 59}};
  // In the first case the list already holds two faces of two, yet the search goes on because b
  // has not been found. In the last the only face is found, but there is room for two more, so it
  // goes on as well.
  const Case cases[] = {
      {"one of two faces found", 2, {a, b}, {{90, 30, 30, 20}}, {false}},
      {"both faces found again", 2, {a, b}, {{90, 30, 30, 20}, {90, 130, 30, 20}}, {false, true}},
      {"a new face fills the list", 1, {}, {{90, 30, 30, 20}}, {true}},
      {"a new face with room left", 3, {}, {{90, 30, 30, 20}}, {false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture engine(200, 150, c.maxFaces);
    engine.SetFaces(c.faces);
    for (size_t k = 0; k < c.hits.size(); ++k) {
      const RawHit& h = c.hits[k];
      engine.Hit(h.score, h.x, h.y, h.w);
      // The answer to the first hit of a pair is ignored; the second hit completes the merge, and
      // its return value is the stop decision.
      EXPECT_EQ(engine.Hit(h.score, h.x, h.y, h.w), c.stops[k]) << "pair " << k;
    }
  }
}

int32_t CountCalls(FaceTrackResult* result, void* calls) {
  // The user pointer is the test's own counter. The count is checked inside the call, so the
  // result must already be filled when the callback runs.
  ++*static_cast<int*>(calls);
  EXPECT_GT(result->count, 0);
  return 0;
}

TEST(Matching, CallbackHearsOfEveryChange) {
  EngineFixture engine(200, 150, 3);
  int calls = 0;
  // Pushes one hit with tag 0, not grouped yet, and associates at once. The first call finds no
  // partner; the second, at the same place, completes the pair and so triggers the callback.
  auto hit = [&](int32_t x) {
    EXPECT_TRUE(zf::PushFace(engine.raw(), {90, x, 30, 20, 0, 1}));
    GroupSeqEleandDataAssociation(engine.pool(), engine.raw(), engine.groups(), engine.scratch(), &engine.state(),
                                  &engine.list(), &engine.result(), CountCalls, &calls);
  };
  hit(30);
  EXPECT_EQ(calls, 0) << "a single hit changes no face";
  hit(30);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(engine.result().count, 1);
  EXPECT_EQ(engine.result().rects[0].left, 30) << "ratio 1: input coordinates equal working ones";
}

// End of a frame: single hits only, pushed as the cascade pushes them.
void EndFrame(EngineFixture& engine, const std::vector<RawHit>& singles, bool found = true) {
  // All hits are in the sequence before the one association call, so the choice between them can
  // compare score, place and width.
  for (const auto& h : singles) EXPECT_TRUE(zf::PushFace(engine.raw(), {h.score, h.x, h.y, h.w, 0, 1}));
  zf::EndOfFrameAssociation(engine.pool(), engine.raw(), engine.groups(), engine.scratch(), &engine.state(),
                            &engine.list(), found);
}

TEST(NewFaces, PriorityDecidesWhatIsAdmitted) {
  struct Case {
    const char* what;
    int32_t priority, maxFaces;
    std::vector<RawHit> singles;
    std::vector<int32_t> admittedLefts;
  };
  // Single windows wider than 24 are weak in orientation 1, narrower ones strong.
  const std::vector<RawHit> weak = {{50, 10, 10, 30}, {80, 100, 10, 30}, {60, 150, 100, 40}};
  // Scores 50, 80 and 60 make the weak hit at 100 the winner. For priority 1 the picture centre is
  // (100, 75): the hit at (95, 60) is centred on (105, 70) and beats the higher score in the
  // corner. For priority 2 width 24 beats width 20, again against the score.
  const Case cases[] = {
      {"priority 0 takes the highest-scoring weak one", 0, 1, weak, {100}},
      {"priority 2 too (weak ones are picked by score)", 2, 1, weak, {100}},
      {"priority 1 never takes a weak one", 1, 3, weak, {}},
      {"priority 3 neither", 3, 3, weak, {}},
      {"priority 0: strong before weak, highest score first",
       0,
       3,
       {{50, 10, 10, 30}, {70, 100, 10, 20}, {90, 160, 100, 20}},
       {160, 100, 10}},
      {"priority 1: the strong one nearest the centre first", 1, 3, {{90, 10, 10, 20}, {50, 95, 60, 20}}, {95, 10}},
      {"priority 2: the widest strong one first", 2, 3, {{90, 10, 10, 20}, {50, 100, 60, 24}}, {100, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture engine(200, 150, c.maxFaces);
    engine.state().faceOutPriority = c.priority;
    EndFrame(engine, c.singles);
    const TrackedFaceList& l = engine.list();
    ASSERT_EQ(l.count, int32_t(c.admittedLefts.size()));
    // Places in the list follow the order of admission, so comparing them one by one also checks
    // the ranking.
    for (size_t i = 0; i < c.admittedLefts.size(); ++i) EXPECT_EQ(l.rect[i].left, c.admittedLefts[i]) << i;
  }
}

TEST(NewFaces, SmallDetectionInsideALargerOneIsDropped) {
  struct Case {
    const char* what;
    RawHit small;
    int32_t admittedLeft;
  };
  // The large one (weak, 45 wide) and the small one (strong) are in different classes (area
  // ratio 5); only one face may be admitted, the strong one first unless it is dropped.
  const RawHit large{50, 50, 50, 45};
  // The large hit covers 50 to 94 both ways. The first small one, 60 to 79, lies inside it and
  // goes, leaving the weak hit to be admitted. The second ends at row 120 + 20 - 1 = 139, which is
  // 45 below 94, so it survives and wins as the strong one.
  const Case cases[] = {
      {"inside the larger one: dropped", {90, 60, 60, 20}, 50},
      {"its bottom a width below the larger one's bottom: kept", {90, 60, 120, 20}, 60},
      {"its left edge on the larger one's: kept", {90, 50, 60, 20}, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture engine(200, 200, 1);
    EndFrame(engine, {large, c.small});
    ASSERT_EQ(engine.list().count, 1);
    EXPECT_EQ(engine.list().rect[0].left, c.admittedLeft);
  }
}

// Columns 55 to 69 and rows 50 to 69 are shared, which makes the 15 x 20 = 300 pixels. That
// overlap keeps the pick from becoming a second face; whether it moves the existing one depends on
// the frames since the last detection.
TEST(NewFaces, PickOverlappingAFaceMovesItInstead) {
  struct Case {
    const char* what;
    int32_t frames;
    FaceRect16 faceAfter;
  };
  // The face (50, 50)-(69, 69) was found this frame; the single hit (55, 45, 40) lies outside
  // its marking rectangle but covers 300 of its 400 pixels.
  const Case cases[] = {
      {"a face tracked without detection takes the pick's rectangle", 3, {55, 45, 94, 84}},
      {"a face the cascade found keeps its own", 0, {50, 50, 69, 69}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // There is room for three faces, so a count of 1 cannot come from a full list.
    EngineFixture engine(200, 150, 3);
    engine.SetFaces({{{50, 50, 69, 69}, 2, 1, 1, c.frames}});
    EndFrame(engine, {{60, 55, 45, 40}});
    const TrackedFaceList& l = engine.list();
    ASSERT_EQ(l.count, 1) << "the pick is not admitted";
    EXPECT_EQ(std::tie(l.rect[0].left, l.rect[0].top, l.rect[0].right, l.rect[0].bottom),
              std::tie(c.faceAfter.left, c.faceAfter.top, c.faceAfter.right, c.faceAfter.bottom));
  }
}

TEST(EndOfFrame, SingleHitsColourTrackingAndDrops) {
  struct Case {
    const char* what;
    FaceSpec face;
    std::vector<RawHit> singles;
    bool anythingFound;
    int32_t count, frames, confirmation;
  };
  const FaceRect16 face{40, 40, 79, 79};
  const Case cases[] = {
      // Re-centred to 40 wide, one window is no evidence to report the face: its count goes back to 1.
      {"a single hit in the face matches it", {face, 1, 0}, {{90, 50, 50, 20}}, true, 1, 0, 1},
      {"no hit: followed by its colours", {face, 2, 1, 0, 0, 1}, {}, false, 1, 1, 3},
      {"no hit and no colour model: dropped", {face, 2, 1}, {}, false, 0, 0, 0},
      {"a hit elsewhere, no model: dropped, the hit becomes a face", {face, 2, 1}, {{90, 150, 100, 20}}, true, 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture engine(200, 150, 3);
    engine.Paint([&](int x, int y) {
      return x >= 40 && x < 80 && y >= 40 && y < 80 ? zftest::Colour{150, 100, 170} : zftest::Colour{60, 128, 128};
    });
    if (c.face.slot) {
      // A slot is given only to a confirmed and reported face, so the model is built from such a
      // face first. The SetFaces call after this block then puts in the case's own counters, still
      // pointing at slot 1.
      engine.SetFaces({{face, 1, 1}});
      ASSERT_EQ(HistogramMaintenance(&engine.state(), &engine.list()), 0);
    }
    engine.SetFaces({c.face});
    // Taken after the setup, so the comparison covers the end-of-frame work alone.
    const uint64_t freeBefore = engine.PoolFreeBytes();
    EndFrame(engine, c.singles, c.anythingFound);
    EXPECT_EQ(engine.PoolFreeBytes(), freeBefore) << "the frame's working blocks are given back";
    const TrackedFaceList& l = engine.list();
    ASSERT_EQ(l.count, c.count);
    if (!c.count) {
      EXPECT_EQ(l.slotInUse[0], 0);
      continue;
    }
    EXPECT_EQ(l.framesWithoutDetection[0], c.frames);
    EXPECT_EQ(l.confirmation[0], c.confirmation);
  }
}

TEST(Purify, KeepsOnlyHitsNeverMerged) {
  EngineFixture engine(200, 150);
  // The fifth value is the tag. The hit with -1 was merged and must go; tags 3 and 0 both count as
  // unmerged and stay, in their old order. The tag field is then reused for the height.
  for (const auto& e : std::vector<FaceSeqEle>{{1, 10, 10, 20, -1, 1}, {2, 30, 10, 24, 3, 1}, {3, 60, 10, 28, 0, 1}})
    zf::PushFace(engine.raw(), e);
  PurifyFaceSeqEle(engine.pool(), engine.raw(), engine.scratch());
  ASSERT_EQ(zf::FaceCount(engine.raw()), 2);
  EXPECT_EQ(zf::FaceAt(engine.raw(), 0)->score, 2);
  EXPECT_EQ(zf::FaceAt(engine.raw(), 0)->heightOrTag, 24) << "height = width";
  EXPECT_EQ(zf::FaceAt(engine.raw(), 1)->heightOrTag, 28);
  EXPECT_EQ(zf::FaceCount(engine.scratch()), 0);
}

}  // namespace
