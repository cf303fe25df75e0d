// Merging the overlapping windows a cascade scan accepts around one object: OpenCV sequences
// partitioned by a similarity predicate, groups averaged into one rectangle each.
//
// The sequences live in OpenCV memory storages the engine owns; those storages take their
// memory from OpenCV's own heap (OpenCV 4 cannot route it into an MMem pool). The per-call
// accumulators come from the engine's pool. OpenCV reports its errors by throwing: callers
// guard their entry points (zf::GuardEngineCall).
#pragma once

#include <cstdint>

#include <opencv2/core/core_c.h>

#include "mmem/mmem.h"

namespace lutcascade {

struct WindowRect {
  int32_t x, y, width, height;
};

// 64-bit layout: six i32 at 0..20, score at 24; 32 bytes.
struct DetectionCandidate {
  int32_t reserved0;
  int32_t x, y, width, height;
  int32_t reserved1;
  int64_t score;  // sum of the window's stage margins
};

// 64-bit layout: five i32 at 0..16, padding, score at 24; 32 bytes.
struct DetectionGroup {
  int32_t x, y, width, height;
  int32_t count;
  int64_t score;  // the best member's
};

// b lies within d = trunc(0.2 a.width + 0.5) of a in x and y, and the widths are within a
// factor 1.2 of each other (rounded). Heights are not compared.
int is_equal(const void* a, const void* b, void* user);
int is_equal_mini(const void* a, const void* b, void* user);

// Groups the DetectionCandidate sequence; appends each group of at least minCount members to
// groups (DetectionGroup), then the rectangle of the best-scoring element of the whole groups
// sequence (score > 0, first of equals) to results (WindowRect). 0, or 4 when the pool has no
// room for the accumulators.
int32_t PatternRec(CvSeq* candidates, CvSeq* groups, CvSeq* results, int32_t minCount, MHandle pool);
// Appends the averaged rectangle of the lowest-numbered group of at least minCount members of
// the WindowRect sequence to results. 0, or 4 as above.
int32_t PatternRec_Mini(CvSeq* rects, CvSeq* results, int32_t minCount, MHandle pool);

// Whether the intersection of two inclusive rectangles covers more than half of rectangle 2 and
// more than a quarter of rectangle 1.
int32_t isValidOverlapping(int32_t left1, int32_t top1, int32_t right1, int32_t bottom1, int32_t left2, int32_t top2,
                           int32_t right2, int32_t bottom2);

}  // namespace lutcascade
