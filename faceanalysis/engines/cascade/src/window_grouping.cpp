/*
 * Reduces many overlapping accepted windows to few rectangles. Accumulate lets OpenCV label
 * similar windows and sums each group in a pool block; PatternRec and PatternRec_Mini average
 * those sums, drop small groups and push results, then free the block. The first picks by score,
 * the second by group order. isValidOverlapping stands apart and compares two given rectangles.
 */
#include "cascade/window_grouping.h"

#include <algorithm>
#include <type_traits>

namespace lutcascade {
namespace {

// For aw = 24 the allowed shift is 5 and bw may run from 20 to 29. The shift depends on a's width
// alone, so swapping the arguments can change the answer.
int SimilarRects(int32_t ax, int32_t ay, int32_t aw, int32_t bx, int32_t by, int32_t bw) {
  const auto d = static_cast<int32_t>(0.2 * aw + 0.5);
  return ax - d <= bx && bx <= ax + d && ay - d <= by && by <= ay + d && bw <= static_cast<int32_t>(1.2 * aw + 0.5) &&
         aw <= static_cast<int32_t>(1.2 * bw + 0.5);
}

struct Accumulator {
  int64_t x, y, width, height;
  int32_t count;
  int64_t score;
};

int32_t Average(int64_t sum, int32_t n) {
  // Rounds to nearest with halves going up for sums of 0 or more: sum 7 over 2 members gives 16 /
  // 4 = 4. n must not be 0.
  return static_cast<int32_t>((n + 2 * sum) / (2 * int64_t{n}));
}

WindowRect AverageOf(const Accumulator& a) {
  return {Average(a.x, a.count), Average(a.y, a.count), Average(a.width, a.count), Average(a.height, a.count)};
}

// Partitions seq and sums every element into its group's accumulator (pool block, caller frees).
// Null when the pool has no room.
template <class Element>
Accumulator* Accumulate(CvSeq* seq, CvCmpFunc similar, MHandle pool, int& groupCount) {
  CvMemStorage* scratch = cvCreateChildMemStorage(seq->storage);
  CvSeq* labels = nullptr;
  groupCount = cvSeqPartition(seq, scratch, &labels, similar, nullptr);
  // At least one accumulator is requested, so a partition without groups does not ask for zero
  // bytes.
  auto* groups = static_cast<Accumulator*>(MMemAlloc(pool, uint32_t(std::max(groupCount, 1)) * sizeof(Accumulator)));
  if (groups) {
    MMemSet(groups, 0, uint32_t(std::max(groupCount, 1)) * sizeof(Accumulator));
    for (int i = 0; i < seq->total; ++i) {
      const auto* e = reinterpret_cast<const Element*>(cvGetSeqElem(seq, i));
      // Labels run parallel to seq: label i is the group number of element i.
      Accumulator& g = groups[*reinterpret_cast<const int*>(cvGetSeqElem(labels, i))];
      g.x += e->x;
      g.y += e->y;
      g.width += e->width;
      g.height += e->height;
      ++g.count;
      // The maximum starts from the zeroed field, so a group whose scores are all negative keeps
      // 0.
      if constexpr (std::is_same_v<Element, DetectionCandidate>) g.score = std::max(g.score, e->score);
    }
  }
  // The labels live in this storage, so it is released only after the loop has read them.
  cvReleaseMemStorage(&scratch);
  return groups;
}

}  // namespace

int is_equal(const void* a, const void* b, void*) {
  const auto* p = static_cast<const DetectionCandidate*>(a);
  const auto* q = static_cast<const DetectionCandidate*>(b);
  return SimilarRects(p->x, p->y, p->width, q->x, q->y, q->width);
}

int is_equal_mini(const void* a, const void* b, void*) {
  const auto* p = static_cast<const WindowRect*>(a);
  const auto* q = static_cast<const WindowRect*>(b);
  return SimilarRects(p->x, p->y, p->width, q->x, q->y, q->width);
}

int32_t PatternRec(CvSeq* candidates, CvSeq* groups, CvSeq* results, int32_t minCount, MHandle pool) {
  int count = 0;
  Accumulator* acc = Accumulate<DetectionCandidate>(candidates, is_equal, pool, count);
  if (!acc) return 4;
  for (int g = 0; g < count; ++g) {
    if (acc[g].count < minCount) continue;
    const WindowRect r = AverageOf(acc[g]);
    DetectionGroup group{r.x, r.y, r.width, r.height, acc[g].count, acc[g].score};
    cvSeqPush(groups, &group);
  }
  MMemFree(pool, acc);
  const DetectionGroup* best = nullptr;
  int64_t bestScore = 0;
  for (int i = 0; i < groups->total; ++i) {
    const auto* g = reinterpret_cast<const DetectionGroup*>(cvGetSeqElem(groups, i));
    // Starting from 0 with a strict comparison means a group scoring 0 is not chosen, and results
    // may gain nothing.
    if (g->score > bestScore) best = g, bestScore = g->score;
  }
  if (best) {
    WindowRect r{best->x, best->y, best->width, best->height};
    cvSeqPush(results, &r);
  }
  return 0;
}

int32_t PatternRec_Mini(CvSeq* rects, CvSeq* results, int32_t minCount, MHandle pool) {
  int count = 0;
  Accumulator* acc = Accumulate<WindowRect>(rects, is_equal_mini, pool, count);
  if (!acc) return 4;
  for (int g = 0; g < count; ++g) {
    if (acc[g].count < minCount) continue;
    WindowRect r = AverageOf(acc[g]);
    cvSeqPush(results, &r);
    // At most one rectangle is added, and leaving by break still reaches the free below.
    break;
  }
  MMemFree(pool, acc);
  return 0;
}

int32_t isValidOverlapping(int32_t left1, int32_t top1, int32_t right1, int32_t bottom1, int32_t left2, int32_t top2,
                           int32_t right2, int32_t bottom2) {
  const int32_t left = std::max(left1, left2), top = std::max(top1, top2);
  const int32_t right = std::min(right1, right2), bottom = std::min(bottom1, bottom2);
  // An overlap only one pixel wide or high counts as none, although the edges are inclusive.
  if (left >= right || top >= bottom) return 0;
  const int32_t I = (right - left + 1) * (bottom - top + 1);
  const int32_t A1 = ((right1 - left1 + 1) * (bottom1 - top1 + 1)) >> 2;
  const int32_t A2 = ((right2 - left2 + 1) * (bottom2 - top2 + 1)) >> 1;
  // Both comparisons are strict: 10 by 10 squares shifted by 5 share 50 pixels, not more than 100
  // / 2, and give 0; shifted by 4 they share 60 and give 1.
  return float(I) > float(A2) && float(I) > float(A1) ? 1 : 0;
}

}  // namespace lutcascade
