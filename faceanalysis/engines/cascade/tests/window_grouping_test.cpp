/*
 * Checks how raw detection windows are merged into groups and how one group is chosen as the
 * result. Windows are pushed into OpenCV sequences, the grouping call joins those that the
 * similarity test links directly or through others, and each group's rectangle is the rounded
 * average of its members. One form picks the group with the best score, while the smaller form
 * picks the first group that is large enough. The random test rebuilds the groups independently
 * and compares, and the remaining tests cover the overlap rule and a pool that is too small.
 */
#include "cascade/window_grouping.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace lutcascade;

// Owns the memory behind the sequences made by Seq. They are not freed one by one and must not be
// used once this object is gone.
struct Storage {
  CvMemStorage* storage = cvCreateMemStorage(0);
  ~Storage() { cvReleaseMemStorage(&storage); }
  template <class T>
  CvSeq* Seq() {
    return cvCreateSeq(0, sizeof(CvSeq), sizeof(T), storage);
  }
};

DetectionCandidate Candidate(int32_t x, int32_t y, int32_t w, int32_t h, int64_t score) {
  return {0, x, y, w, h, 0, score};
}

template <class T>
std::vector<T> Elements(CvSeq* seq) {
  // The elements are copied out, so the vector does not depend on the storage.
  std::vector<T> out;
  for (int i = 0; i < seq->total; ++i) out.push_back(*reinterpret_cast<T*>(cvGetSeqElem(seq, i)));
  return out;
}

struct Rect {
  int32_t x, y, w, h;
  bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

Rect Of(const WindowRect& r) {
  return {r.x, r.y, r.width, r.height};
}
Rect Of(const DetectionGroup& r) {
  return {r.x, r.y, r.width, r.height};
}

TEST(WindowGroupingTest, SimilarityPredicate) {
  struct Case {
    DetectionCandidate a, b;
    int similar;
  };
  // Each width may be at most 1.2 times the other, rounded: for 46 and 53 the limits are 55 and
  // 64. Offsets in x and y may reach d, a fifth of the first window's width, rounded. The last two
  // rows are one pair in both orders: width 23 allows 5, but width 20 allows only 4, so the test
  // is not symmetric.
  const Case cases[] = {
      {Candidate(0, 0, 46, 10, 0), Candidate(0, 0, 53, 99, 0), 1},     // 53 <= 55 and 46 <= 64; heights ignored
      {Candidate(0, 0, 30, 10, 0), Candidate(0, 0, 40, 10, 0), 0},     // 40 > 36
      {Candidate(0, 0, 40, 10, 0), Candidate(30, 0, 40, 10, 0), 0},    // x 30 beyond d = 8
      {Candidate(10, 10, 20, 20, 0), Candidate(14, 6, 20, 20, 0), 1},  // d = 4: both offsets on the edge
      {Candidate(10, 10, 20, 20, 0), Candidate(15, 10, 20, 20, 0), 0},
      {Candidate(10, 10, 23, 20, 0), Candidate(15, 10, 20, 20, 0), 1},  // d = trunc(4.6 + 0.5) = 5, from a alone
      {Candidate(15, 10, 20, 20, 0), Candidate(10, 10, 23, 20, 0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.width << " vs " << c.b.x << "," << c.b.width);
    // The plain rectangles carry the same numbers without the score, so both predicates must give
    // the same answer.
    WindowRect ra{c.a.x, c.a.y, c.a.width, c.a.height}, rb{c.b.x, c.b.y, c.b.width, c.b.height};
    EXPECT_EQ(is_equal(&c.a, &c.b, nullptr), c.similar);
    EXPECT_EQ(is_equal_mini(&ra, &rb, nullptr), c.similar);
  }
}

TEST(WindowGroupingTest, BestScoreGrouping) {
  struct Case {
    const char* name;
    std::vector<DetectionCandidate> candidates;
    int32_t minCount;
    std::vector<Rect> groups;
    std::vector<int32_t> counts;
    std::vector<Rect> result;
  };
  const auto a = Candidate(10, 10, 20, 20, 5);
  // Groups below the minimum count are left out altogether. Averages round to nearest: 10, 11, 11
  // sum to 32, and (3 + 2 x 32) / 6 gives 11. The winner needs a score strictly above the best so
  // far, which starts at 0, so ties go to the earlier group and a group whose best score is 0 is
  // listed but not chosen.
  const Case cases[] = {
      {"empty", {}, 1, {}, {}, {}},
      {"three identical, minimum 3", {a, a, a}, 3, {{10, 10, 20, 20}}, {3}, {{10, 10, 20, 20}}},
      {"three identical, minimum 4", {a, a, a}, 4, {}, {}, {}},
      {"averaging 10, 11, 11",
       {Candidate(10, 0, 20, 20, 1), Candidate(11, 0, 20, 20, 1), Candidate(11, 0, 20, 20, 1)},
       3,
       {{11, 0, 20, 20}},
       {3},
       {{11, 0, 20, 20}}},
      {"overlapping but too far apart in x",
       {Candidate(0, 0, 20, 20, 1), Candidate(5, 0, 20, 20, 1)},
       1,
       {{0, 0, 20, 20}, {5, 0, 20, 20}},
       {1, 1},
       {{0, 0, 20, 20}}},
      {"scores 5 then 9: the second",
       {Candidate(0, 0, 20, 20, 5), Candidate(100, 0, 20, 20, 9)},
       1,
       {{0, 0, 20, 20}, {100, 0, 20, 20}},
       {1, 1},
       {{100, 0, 20, 20}}},
      {"equal scores: the first",
       {Candidate(0, 0, 20, 20, 9), Candidate(100, 0, 20, 20, 9)},
       1,
       {{0, 0, 20, 20}, {100, 0, 20, 20}},
       {1, 1},
       {{0, 0, 20, 20}}},
      {"best member's score counts; score 0 never chosen",
       {Candidate(0, 0, 20, 20, 0), Candidate(0, 0, 20, 20, -4)},
       1,
       {{0, 0, 20, 20}},
       {2},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Storage storage;
    CvSeq* candidates = storage.Seq<DetectionCandidate>();
    CvSeq* groups = storage.Seq<DetectionGroup>();
    CvSeq* results = storage.Seq<WindowRect>();
    for (const auto& candidate : c.candidates) cvSeqPush(candidates, &candidate);
    ASSERT_EQ(PatternRec(candidates, groups, results, c.minCount, nullptr), 0);
    const auto g = Elements<DetectionGroup>(groups);
    ASSERT_EQ(g.size(), c.groups.size());
    for (size_t i = 0; i < g.size(); ++i) {
      EXPECT_TRUE(Of(g[i]) == c.groups[i]) << i;
      EXPECT_EQ(g[i].count, c.counts[i]);
    }
    const auto r = Elements<WindowRect>(results);
    ASSERT_EQ(r.size(), c.result.size());
    // At most one result is expected per call, so checking the first element is enough.
    if (!r.empty()) {
      EXPECT_TRUE(Of(r[0]) == c.result[0]);
    }
  }
}

TEST(WindowGroupingTest, GroupsAccumulateOverCalls) {
  Storage storage;
  CvSeq* groups = storage.Seq<DetectionGroup>();
  CvSeq* results = storage.Seq<WindowRect>();
  // Candidates are new for each call, but groups and results carry over. The positions, 90 and 50,
  // are too far apart to merge and show which group won.
  for (int64_t score : {9, 5}) {
    CvSeq* candidates = storage.Seq<DetectionCandidate>();
    const auto c = Candidate(int32_t(score) * 10, 0, 20, 20, score);
    cvSeqPush(candidates, &c);
    PatternRec(candidates, groups, results, 1, nullptr);
  }
  // The second call's best is still the first call's group.
  const auto r = Elements<WindowRect>(results);
  // Each call searches all the groups collected so far, so the score of 9 wins again and x = 90 is
  // appended twice. Results for one call alone need an empty group sequence.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].x, 90);
  EXPECT_EQ(groups->total, 2);
}

TEST(WindowGroupingTest, FirstGroupGrouping) {
  struct Case {
    const char* name;
    std::vector<WindowRect> rects;
    int32_t minCount;
    std::vector<Rect> result;
  };
  // The order of groups follows their first member, not their position in the image. In the second
  // case 100 and 101 average to 100.5, which rounds up to 101; y goes from 0.5 to 1 in the same
  // way.
  const Case cases[] = {
      {"empty", {}, 1, {}},
      {"two groups qualify: the earliest rectangle's",
       {{100, 0, 20, 20}, {0, 0, 20, 20}, {101, 1, 20, 20}, {1, 0, 20, 20}},
       2,
       {{101, 1, 20, 20}}},
      {"only the later group is large enough", {{100, 0, 20, 20}, {0, 0, 20, 20}, {1, 0, 20, 20}}, 2, {{1, 0, 20, 20}}},
      {"none large enough", {{0, 0, 20, 20}, {100, 0, 20, 20}}, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Storage storage;
    CvSeq* rects = storage.Seq<WindowRect>();
    CvSeq* results = storage.Seq<WindowRect>();
    for (const auto& r : c.rects) cvSeqPush(rects, &r);
    ASSERT_EQ(PatternRec_Mini(rects, results, c.minCount, nullptr), 0);
    const auto r = Elements<WindowRect>(results);
    ASSERT_EQ(r.size(), c.result.size());
    if (!r.empty()) {
      EXPECT_TRUE(Of(r[0]) == c.result[0]) << r[0].x << "," << r[0].y;
    }
  }
}

// Group numbers and sizes on random scans agree with a plain transitive closure of the
// predicate, numbered by first member.
TEST(WindowGroupingTest, GroupsMatchTheTransitiveClosure) {
  // The fixed seed lets a failing trial be run again with the same windows.
  std::mt19937 random(7);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<DetectionCandidate> list;
    // Trials grow from 5 windows to 62 over the same 60 x 40 range of positions, so later ones
    // form longer chains.
    const int n = 5 + trial * 3;
    for (int i = 0; i < n; ++i) {
      const int32_t w = 18 + int32_t(random() % 12);
      list.push_back(Candidate(int32_t(random() % 60), int32_t(random() % 40), w, w, int64_t(random() % 100) + 1));
    }
    std::vector<int> label(n, -1);
    int groups = 0;
    for (int i = 0; i < n; ++i) {
      if (label[i] >= 0) continue;
      std::vector<int> stack = {i};
      label[i] = groups;
      while (!stack.empty()) {
        const int k = stack.back();
        stack.pop_back();
        for (int j = 0; j < n; ++j)
          if (label[j] < 0 && (is_equal(&list[k], &list[j], nullptr) || is_equal(&list[j], &list[k], nullptr)))
            label[j] = groups, stack.push_back(j);
      }
      ++groups;
    }
    std::vector<int64_t> sx(groups), counts(groups);
    for (int i = 0; i < n; ++i) sx[label[i]] += list[i].x, ++counts[label[i]];

    Storage storage;
    CvSeq* candidates = storage.Seq<DetectionCandidate>();
    CvSeq* out = storage.Seq<DetectionGroup>();
    CvSeq* results = storage.Seq<WindowRect>();
    for (const auto& c : list) cvSeqPush(candidates, &c);
    // A minimum of 1 keeps even single windows, so group k in the output lines up with label k.
    PatternRec(candidates, out, results, 1, nullptr);
    const auto g = Elements<DetectionGroup>(out);
    ASSERT_EQ(int(g.size()), groups) << "trial " << trial;
    for (int k = 0; k < groups; ++k) {
      EXPECT_EQ(g[k].count, counts[k]) << "trial " << trial << " group " << k;
      // Adding half the divisor rounds to nearest in whole numbers: members at 0 and 1 give (2 +
      // 2) / 4 = 1.
      EXPECT_EQ(g[k].x, int32_t((counts[k] + 2 * sx[k]) / (2 * counts[k])));
    }
  }
}

TEST(WindowGroupingTest, OverlapTest) {
  struct Case {
    const char* name;
    // Rectangles are given as left, top, right, bottom, not as sizes. The order of the two
    // matters: a contained rectangle must cover over a quarter of the large one when passed
    // second, but over half when passed first.
    int32_t r1[4], r2[4];
    int32_t expected;
  };
  const Case cases[] = {
      {"itself", {0, 0, 9, 9}, {0, 0, 9, 9}, 1},
      {"only an edge column shared", {0, 0, 9, 9}, {9, 0, 19, 9}, 0},
      {"small inside large as rectangle 2, over a quarter of the large", {0, 0, 19, 19}, {0, 0, 10, 10}, 1},
      {"small inside large as rectangle 2, a quarter or less", {0, 0, 19, 19}, {0, 0, 9, 9}, 0},
      {"small inside large as rectangle 1, over half of the large", {0, 0, 19, 14}, {0, 0, 19, 19}, 1},
      {"small inside large as rectangle 1, half or less", {0, 0, 19, 9}, {0, 0, 19, 19}, 0},
      {"apart", {0, 0, 9, 9}, {20, 20, 29, 29}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isValidOverlapping(c.r1[0], c.r1[1], c.r1[2], c.r1[3], c.r2[0], c.r2[1], c.r2[2], c.r2[3]), c.expected)
        << c.name;
}

TEST(WindowGroupingTest, NoRoomForTheAccumulators) {
  Storage storage;
  CvSeq* candidates = storage.Seq<DetectionCandidate>();
  CvSeq* groups = storage.Seq<DetectionGroup>();
  CvSeq* results = storage.Seq<WindowRect>();
  const auto c = Candidate(0, 0, 20, 20, 3);
  cvSeqPush(candidates, &c);
  std::vector<uint8_t> buffer(64);
  MHandle pool = MMemMgrCreate(buffer.data(), uint32_t(buffer.size()));
  ASSERT_NE(pool, nullptr);
  // Takes part of the 64 bytes, leaving too little for the group accumulators.
  void* filler = MMemAlloc(pool, 16);
  // 4 reports the failed allocation, where success is 0. This lone candidate would otherwise win
  // with its score of 3, so the empty result shows that nothing was chosen.
  EXPECT_EQ(PatternRec(candidates, groups, results, 1, pool), 4);
  EXPECT_EQ(results->total, 0);
  MMemFree(pool, filler);
}

}  // namespace
