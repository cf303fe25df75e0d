/*
 * Turns the detector's hits into tracked faces. During the search each new hit is compared with
 * earlier ones; two that agree merge into one detection, which is matched to a face still missing
 * in this frame or may start a new one. After the search, hits that stayed single get a similar
 * chance, faces still missing are followed by their colours or dropped, and the gaps are closed.
 * Both stages share the list's found flags, where any non-zero value means settled for this frame,
 * and mark arrays indexed like a sequence, whose order must hold while they are in use.
 */
#include "tracking/association.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "tracking/meanshift.h"
#include "tracking/smoothing.h"

namespace zf {
namespace {

// A pool array of int32 for one call; empty (null) when the pool has no room.
class PoolInts {
 public:
  PoolInts(MHandle pool, int count) : pool_(pool) {
    if (count > 0) data_ = static_cast<int32_t*>(MMemAlloc(pool, static_cast<uint32_t>(count) * 4));
    // The zeros matter: the code below reads them as not taken, not dropped or kUsed.
    if (data_) std::memset(data_, 0, static_cast<size_t>(count) * 4);
  }
  ~PoolInts() { MMemFree(pool_, data_); }
  PoolInts(const PoolInts&) = delete;
  PoolInts& operator=(const PoolInts&) = delete;
  // False for a count of 0 as well as for a failed allocation, so callers whose sequence may be
  // empty test the count too.
  explicit operator bool() const { return data_ != nullptr; }
  int32_t& operator[](int i) { return data_[i]; }

 private:
  MHandle pool_;
  int32_t* data_ = nullptr;
};

struct Point {
  int32_t x, y;
};

// Right and bottom are inclusive, hence the + 1: left 10 and right 19 give (10 + 19 + 1) >> 1 =
// 15, the same as left + width / 2.
Point FaceCentre(const FaceRect16& r) {
  return {(r.left + r.right + 1) >> 1, (r.top + r.bottom + 1) >> 1};
}

bool Inside(Point p, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

enum class Extension { kThird, kHalf };

// Marks every free element whose centre lies in the rectangle [left, right] x [top, bottom].
void MarkTaken(CvSeq* elements, PoolInts& taken, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  for (int k = 0; k < FaceCount(elements); ++k) {
    const FaceSeqEle& e = *FaceAt(elements, k);
    // The height is read from heightOrTag, so raw hits may come here only after PurifyFaceSeqEle
    // has replaced their group tag by the width.
    if (!taken[k] && Inside({e.left + e.width / 2, e.top + e.heightOrTag / 2}, left, top, right, bottom)) taken[k] = 1;
  }
}

// The rectangle of a matched element extended below or to the sides by a part of its width.
void MarkAroundMatch(CvSeq* elements, PoolInts& taken, const FaceSeqEle& g, int orientation, Extension extension) {
  // A width of 30 gives 10 with kThird, used during the search, and 15 with kHalf, used on the
  // single hits at the end of the frame.
  const int32_t part = extension == Extension::kThird ? g.width / 3 : g.width / 2;
  const int32_t x = g.left, y = g.top, w = g.width, h = g.heightOrTag;
  switch (orientation) {
    case 1:
      MarkTaken(elements, taken, x, y, x + w, y + h + part);
      break;
    case 2:
      MarkTaken(elements, taken, x, y, x + w + part, y + h);
      break;
    case 3:
      MarkTaken(elements, taken, x - part, y, x + w + part, y + h);
      break;
    default:
      MarkTaken(elements, taken, x, y, x + w, y + h);
      break;
  }
}

// A face already found in this frame claims the elements around it.
void MarkAroundFound(CvSeq* elements, PoolInts& taken, const FaceRect16& r, int orientation) {
  // The face was settled before this pass, so only its stored rectangle is at hand. Claiming the
  // detections on it keeps them from starting a second face.
  const int32_t third = (r.right - r.left + 1) / 3;
  FaceRect16 m = r;
  if (orientation == 1) m.bottom += third;
  if (orientation == 2) m.right += third;
  if (orientation == 3) m.left += third;
  MarkTaken(elements, taken, m.left, m.top, m.right, m.bottom);
}

// The best free element whose centre lies in the face, or -1: the largest positive
// trunc(score x (1 - (w^2 / A - 1)^2 / 5)) in single precision, the first on a tie.
int BestMatch(CvSeq* elements, PoolInts& taken, const FaceRect16& face) {
  const int32_t S = face.right - face.left + 1;
  const float area = static_cast<float>(S) * static_cast<float>(S);
  int best = -1;
  int32_t bestValue = 0;
  for (int k = 0; k < FaceCount(elements); ++k) {
    const FaceSeqEle& e = *FaceAt(elements, k);
    if (taken[k] ||
        !Inside({e.left + (e.width >> 1), e.top + (e.width >> 1)}, face.left, face.top, face.right, face.bottom))
      continue;
    // A face of 40 and an element of 60 with score 1000 give q = 3600 / 1600 - 1 = 1.25 and a
    // value of 687; an element of 40 keeps its full 1000. Above about 1.8 times the face's size
    // the value is no longer positive, so such an element cannot match.
    const float q = static_cast<float>(e.width) * static_cast<float>(e.width) / area - 1.0f;
    const auto value = static_cast<int32_t>(static_cast<float>(e.score) * (1.0f - q * q / 5.0f));
    if (value > 0 && value > bestValue) {
      best = k;
      bestValue = value;
    }
  }
  return best;
}

// A detection far from the face's size takes the face's size around its own centre.
void Recentre(FaceSeqEle& g, int32_t S, const FaceEngineState& state) {
  const int64_t A = int64_t{S} * S, a = int64_t{g.width} * g.width;
  // Areas within a factor of 2 keep the detection as it is: for S = 40 these are widths 29 to 56.
  // A width of 60 at left 100 becomes 40 at left 100 + 30 - 20 = 110.
  if (A <= 2 * a && a <= 2 * A) return;
  g.left += (g.width >> 1) - (S >> 1);
  g.top += (g.width >> 1) - (S >> 1);
  g.width = g.heightOrTag = S;
  // The max is applied last, so a face larger than the picture starts at 0 and not at a negative
  // place.
  g.left = std::max(0, std::min(g.left, state.grey->width - g.width));
  g.top = std::max(0, std::min(g.top, state.grey->height - g.heightOrTag));
}

// History: the previous measurement moves back, the old centre and size become the current one.
void PushHistory(TrackedFaceList* list, int i, Point oldCentre, int32_t oldSize) {
  // Three pairs hold centre x, centre y and size, the older value at the even index and the newer
  // at the odd one; each pair must shift before its odd word is overwritten.
  int32_t* h = list->history + int64_t{kHistoryWords} * i;
  h[0] = h[1];
  h[2] = h[3];
  h[4] = h[5];
  h[1] = oldCentre.x;
  h[3] = oldCentre.y;
  h[5] = oldSize;
}

// A face found again by a detection.
void UpdateFace(TrackedFaceList* list, int i, const FaceSeqEle& g, int orientation) {
  // The old rectangle is copied first, because the changes and the history are measured from it
  // and it is replaced at the end.
  const FaceRect16 old = list->rect[i];
  const Point oldCentre = FaceCentre(old);
  const int32_t oldSize = old.right - old.left + 1;
  list->framesWithoutDetection[i] = 0;
  list->foundFlag[i] = 1;
  // The second confirmation is the first moment with two measurements, so the starting change of
  // size and position is taken here.
  if (++list->confirmation[i] == 2) {
    list->sizeChange[i] = g.width - oldSize;
    list->xChange[i] = ((2 * g.left + g.heightOrTag + 1) >> 1) - oldCentre.x;
    list->yChange[i] = ((2 * g.top + g.heightOrTag + 1) >> 1) - oldCentre.y;
    if (g.hits > 1 || (orientation == 1 && g.width < 25)) list->reported[i] = 1;
    // A face that is still not reported goes back to 1, so its next detection reaches 2 again and
    // repeats the test above.
    if (!list->reported[i]) list->confirmation[i] = 1;
  }
  PushHistory(list, i, oldCentre, oldSize);
  list->rect[i] = {g.left, g.top, g.left + g.width - 1, g.top + g.heightOrTag - 1};
}

// Matches free elements to the faces not found yet. False when a face stays unmatched.
bool MatchFaces(CvSeq* elements, PoolInts& taken, FaceEngineState* state, TrackedFaceList* list, int& changes,
                Extension extension) {
  const int orientation = state->orientationCode;
  bool allFound = true;
  for (int i = 0; i < list->count; ++i) {
    if (list->foundFlag[i]) {
      MarkAroundFound(elements, taken, list->rect[i], orientation);
      continue;
    }
    // List order decides: an element claimed for one face is no longer free for the faces after
    // it.
    const int best = BestMatch(elements, taken, list->rect[i]);
    if (best < 0) {
      allFound = false;
      continue;
    }
    ++changes;
    FaceSeqEle& g = *FaceAt(elements, best);
    // The element is changed in place, so both the face's new rectangle and the area claimed
    // around it use the adjusted size.
    Recentre(g, list->rect[i].right - list->rect[i].left + 1, *state);
    UpdateFace(list, i, g, orientation);
    MarkAroundMatch(elements, taken, g, orientation, extension);
  }
  return allFound;
}

int64_t Area(const FaceSeqEle& e) {
  return int64_t{e.width} * e.heightOrTag;
}

int64_t Intersection(const FaceSeqEle& a, const FaceSeqEle& b) {
  const int64_t w = std::min(a.left + a.width, b.left + b.width) - std::max(a.left, b.left);
  const int64_t h = std::min(a.top + a.heightOrTag, b.top + b.heightOrTag) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

bool SameFace(const FaceSeqEle& a, const FaceSeqEle& b) {
  const int64_t areaA = Area(a), areaB = Area(b);
  const int64_t small = std::min(areaA, areaB), large = std::max(areaA, areaB);
  const int64_t twice = 2 * Intersection(a, b);
  // The division is an integer one, so area ratios just below 5 still pass: a square of 20 inside
  // one of 44 gives 1936 / 400 = 4 and is the same face, while one of 45 gives 5 and is not.
  // Testing small > 0 first keeps an empty element from dividing by zero.
  return small > 0 && large / small < 5 && (twice > areaA || twice > areaB);
}

// Finds the root of a class and shortens the path on the way, so later lookups take fewer steps.
int Find(PoolInts& parent, int i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

enum Flag : int32_t { kUsed = 0, kWeak = 1, kStrong = 2 };

// The free elements of `from` reduced to one candidate per class (C.1 to C.4), appended to
// `to` with their flags in `flags` (indexed as in `to`). False when the pool has no room.
bool CollectCandidates(MHandle pool, CvSeq* from, PoolInts& taken, CvSeq* to, int orientation, PoolInts& flags) {
  // `to` must be empty on entry: flags has room for n entries and is indexed from the start of
  // `to`.
  const int n = FaceCount(from);
  PoolInts free(pool, n), parent(pool, n), best(pool, n), dropped(pool, n);
  if (n && (!free || !parent || !best || !dropped)) return false;
  int m = 0;
  for (int k = 0; k < n; ++k)
    if (!taken[k]) free[m++] = k;
  for (int i = 0; i < m; ++i) parent[i] = i;
  for (int i = 0; i < m; ++i)
    for (int j = i + 1; j < m; ++j)
      if (SameFace(*FaceAt(from, free[i]), *FaceAt(from, free[j]))) {
        const int a = Find(parent, i), b = Find(parent, j);
        // The smaller index becomes the root, so a root is also the first member of its class. The
        // loops below rely on this when they look for members only behind the root.
        parent[std::max(a, b)] = std::min(a, b);
      }
  // Representatives, class by class in the order of their first members.
  int reps = 0;
  for (int i = 0; i < m; ++i) {
    if (Find(parent, i) != i) continue;
    int rep = i;
    for (int j = i + 1; j < m; ++j) {
      if (Find(parent, j) != i) continue;
      const FaceSeqEle& c = *FaceAt(from, free[j]);
      const FaceSeqEle& r = *FaceAt(from, free[rep]);
      // More hits win. On equal hits the higher score wins, except that an upright element
      // narrower than 25 replaces the current choice whatever its score.
      if (c.hits > r.hits || (c.hits == r.hits && ((orientation == 1 && c.width < 25) || c.score > r.score))) rep = j;
    }
    best[reps++] = free[rep];
  }
  for (int a = 0; a < reps; ++a) {
    const FaceSeqEle& A = *FaceAt(from, best[a]);
    for (int b = 0; b < reps && !dropped[a]; ++b) {
      const FaceSeqEle& B = *FaceAt(from, best[b]);
      // Drops a small element inside a much larger one, where inside reaches one width of B below
      // it. With B an 80-pixel square at 0, 0, an A of 30 (4 x 900 < 6400) goes if its bottom edge
      // is above 160. A B that was itself dropped still counts here.
      if (a != b && 4 * Area(A) < Area(B) && A.left > B.left && A.top > B.top && A.left + A.width < B.left + B.width &&
          A.top + A.heightOrTag < B.top + B.heightOrTag + B.width)
        dropped[a] = 1;
    }
  }
  for (int a = 0; a < reps; ++a) {
    if (dropped[a]) continue;
    const FaceSeqEle c = *FaceAt(from, best[a]);
    if (!PushFace(to, c)) continue;
    // The flag is written only after a successful push, so flags and elements stay aligned when a
    // push fails.
    flags[FaceCount(to) - 1] = (c.hits > 1 || (orientation == 1 && c.width < 25)) ? kStrong : kWeak;
  }
  return true;
}

// The next candidate to admit by the face-out priority, or -1.
int NextPick(CvSeq* candidates, PoolInts& flags, const FaceEngineState& state) {
  // Priorities 1 and 3 prefer the smallest horizontal plus vertical distance from the picture's
  // centre, 2 the widest element, and other values the highest score. The comparison is strict, so
  // the first candidate wins a tie.
  const int priority = state.faceOutPriority;
  const bool nearest = priority == 1 || priority == 3;
  const int32_t start = nearest ? INT_MAX : INT_MIN + 1;
  const int32_t W = state.grey->width, H = state.grey->height;
  int pick = -1;
  int32_t best = start;
  for (int k = 0; k < FaceCount(candidates); ++k) {
    if (flags[k] != kStrong) continue;
    const FaceSeqEle& c = *FaceAt(candidates, k);
    int32_t value = c.score;
    if (nearest)
      value = std::abs(c.left + (c.width >> 1) - W / 2) + std::abs(c.top + (c.width >> 1) - H / 2);
    else if (priority == 2)
      value = c.width;
    if (nearest ? value < best : value > best) {
      pick = k;
      best = value;
    }
  }
  // Weak candidates are looked at only when no strong one is left.
  if (pick >= 0) return pick;
  best = start;
  for (int k = 0; k < FaceCount(candidates); ++k) {
    const FaceSeqEle& c = *FaceAt(candidates, k);
    if (flags[k] == kWeak && c.score > best) {
      pick = k;
      best = c.score;
    }
  }
  return pick;
}

// The existing face the pick overlaps by more than half of either area, or -1.
int OverlappedFace(const FaceSeqEle& pick, const TrackedFaceList& list) {
  const FaceRect16 p{pick.left, pick.top, pick.left + pick.width - 1, pick.top + pick.heightOrTag - 1};
  for (int i = 0; i < list.count; ++i) {
    const FaceRect16& f = list.rect[i];
    // The + 1 belongs to the inclusive edges: rectangles ending at 19 and starting at 19 share one
    // column, and a start at 20 gives 0 and no overlap.
    const int64_t w = std::min(p.right, f.right) - std::max(p.left, f.left) + 1;
    const int64_t h = std::min(p.bottom, f.bottom) - std::max(p.top, f.top) + 1;
    if (w <= 0 || h <= 0) continue;
    const int64_t faceArea = int64_t{f.right - f.left + 1} * (f.bottom - f.top + 1);
    if (2 * w * h > Area(pick) || 2 * w * h > faceArea) return i;
  }
  return -1;
}

// Admits candidates while the list has room (C.5, C.6); with checkOverlap a pick that overlaps a
// face is refused and may move that face instead. Returns the number admitted.
int AdmitFaces(CvSeq* candidates, PoolInts& flags, FaceEngineState* state, TrackedFaceList* list, bool checkOverlap) {
  int admitted = 0;
  while (list->count < state->maxFaces) {
    const int k = NextPick(candidates, flags, *state);
    if (k < 0) break;
    const bool strong = flags[k] == kStrong;
    // Marked as used before the overlap test, so a refused pick is not chosen again and the loop
    // comes to an end.
    flags[k] = kUsed;
    const FaceSeqEle& c = *FaceAt(candidates, k);
    if (checkOverlap) {
      const int face = OverlappedFace(c, *list);
      if (face >= 0) {
        // A face that has been followed by colour takes the place of the detection; one with a
        // recent detection keeps its own rectangle.
        if (list->framesWithoutDetection[face] > 0)
          list->rect[face] = {c.left, c.top, c.left + c.width - 1, c.top + c.heightOrTag - 1};
        continue;
      }
    }
    const int i = list->count++;
    ++admitted;
    list->foundFlag[i] = 1;
    list->confirmation[i] = 1;
    list->rect[i] = {c.left, c.top, c.left + c.width - 1, c.top + c.heightOrTag - 1};
    int32_t* h = list->history + int64_t{kHistoryWords} * i;
    // Both history entries get the same values, so a new face starts without apparent movement or
    // growth.
    h[0] = h[1] = (c.width + 2 * c.left) >> 1;
    h[2] = h[3] = (c.heightOrTag + 2 * c.top) >> 1;
    h[4] = h[5] = c.width;
    // A weak candidate is tracked but held back from the report until UpdateFace confirms it.
    list->reported[i] = strong ? 1 : 0;
  }
  return admitted;
}

// Moves the candidates still flagged weak or strong into `to`.
void KeepUnadmitted(CvSeq* candidates, PoolInts& flags, CvSeq* to) {
  // What was not admitted goes back to the groups, where the next merged detection of this frame
  // finds it again as a possible match.
  for (int k = 0; k < FaceCount(candidates); ++k)
    if (flags[k] != kUsed) PushFace(to, *FaceAt(candidates, k));
}

void ClearSearchMapAround(const FaceSeqEle& g, WorkImage& map) {
  // The margin is about 15% of the width, and the map has one cell for two pixels each way. A
  // width of 40 at left 20 gives m = 5, a first column of (20 - 5) >> 1 = 7 and n = 50 >> 1 = 25.
  // Cells set to 0 are not searched again.
  const int32_t m = (307 * g.width) >> 11;
  const int32_t xs = std::max((g.left - m) >> 1, 0), ys = std::max((g.top - m) >> 1, 0);
  int32_t n = (g.width + 2 * m) >> 1;
  if (ys + n > map.height) n = map.height - ys;
  if (xs + n > map.width) n = map.width - xs;
  for (int32_t y = ys; y < ys + n - 1; ++y)
    std::memset(map.pixels + int64_t{y} * map.rowStep + xs, 0, static_cast<size_t>(std::max(n, 0)));
}

void ShrinkToFaceCore(FaceSeqEle& g, int orientation) {
  if (g.width <= 24) return;
  // Keeps about 80% of the width and moves the corner by a share of what was cut. Upright with
  // width 40: core = 4144 >> 7 = 32, d = 9, so left moves by 4 and top by 2 + 1 = 3.
  const int32_t core = (102 * g.width + 64) >> 7, d = g.width - core + 1;
  switch (orientation) {
    case 1:
      g.left += d >> 1, g.top += (d >> 2) + (d >> 3);
      break;
    case 2:
      g.left += (d >> 2) + (d >> 3), g.top += d >> 1;
      break;
    case 3:
      g.left += (d >> 1) + (d >> 3) - 1, g.top += d >> 1;
      break;
    default:
      break;
  }
  g.width = g.heightOrTag = core;
}

// A: groups the newest raw hit. True when it merged into a new group pushed onto `groups`.
bool GroupNewestHit(CvSeq* rawHits, CvSeq* groups, FaceEngineState* state) {
  const int n = FaceCount(rawHits);
  if (n < 1) return false;
  FaceSeqEle& N = *FaceAt(rawHits, n - 1);
  FaceSeqEle* P = nullptr;
  // Walks back from the latest hit and stops at the first one that agrees.
  for (int k = n - 2; k >= 0 && !P; --k) {
    FaceSeqEle& c = *FaceAt(rawHits, k);
    const int32_t t = static_cast<int32_t>(0.3 * c.width + 0.5);
    // For an earlier hit of width 20 the corners may differ by 6 pixels each way and the new width
    // may be at most 28. The width test runs in both directions, so neither may be much larger
    // than the other.
    if (std::abs(N.left - c.left) <= t && std::abs(N.top - c.top) <= t &&
        N.width <= static_cast<int32_t>(1.4 * c.width + 0.5) && c.width <= static_cast<int32_t>(1.4 * N.width + 0.5))
      P = &c;
  }
  if (!P) {
    N.heightOrTag = state->groupTag++;
    return false;
  }
  N.heightOrTag = P->heightOrTag;
  // A tag of -1 means the neighbour already belongs to a merged detection. The new hit is absorbed
  // by taking the same tag, and no second group is made.
  if (P->heightOrTag == -1) return false;
  N.heightOrTag = P->heightOrTag = -1;
  // The better score is kept, while position and width are averages rounded to nearest: widths 20
  // and 23 give (2 x 43 + 2) >> 2 = 22.
  FaceSeqEle g{std::max(P->score, N.score),
               (2 * (P->left + N.left) + 2) >> 2,
               (2 * (P->top + N.top) + 2) >> 2,
               (2 * (P->width + N.width) + 2) >> 2,
               0,
               2};
  g.heightOrTag = g.width;
  // The map is cleared before the shrink, so the area closed to the search follows the full merged
  // window and not the smaller core.
  ClearSearchMapAround(g, *state->searchMap);
  ShrinkToFaceCore(g, state->orientationCode);
  return PushFace(groups, g);
}

void Report(FaceEngineState* state, TrackedFaceList* list, FaceTrackResult* result, ZmfpafCallback callback,
            void* userData) {
  if (!callback || !result) return;
  // Smoothing writes the rectangles afresh in working coordinates, so the factors below are
  // applied once to each. It also turns found flag 1 into 2, which still counts as found in the
  // matching.
  fpzf_zfExpSmooth(result, list, state);
  float fx, fy;
  InputFactors(*state, &fx, &fy);
  for (int32_t k = 0; k < result->count; ++k) {
    FaceRect16& r = result->rects[k];
    r = {static_cast<int32_t>(r.left * fx), static_cast<int32_t>(r.top * fy), static_cast<int32_t>(r.right * fx),
         static_cast<int32_t>(r.bottom * fy)};
  }
  callback(result, userData);
}

// E.3: follows a face that no hit matched by its colours, or drops it. `blocking(j)` tells
// whether face j's rectangle keeps the followed face's centre out.
template <typename Blocking>
void FollowOrDrop(FaceEngineState* state, TrackedFaceList* list, int i, CvSeq* singles, PoolInts* taken,
                  Blocking&& blocking) {
  const int32_t slot = list->histogramSlot[i];
  const int32_t limit = list->reported[i] ? 1073741822 : 536870911;
  // Works on a copy, so the list keeps the old rectangle until the move is accepted.
  FaceRect16 moved = list->rect[i];
  // Slot 0 means the face has no histogram, so it is tested first and the mean shift is called
  // only with a real slot; slots count from 1.
  bool followed =
      slot && list->framesWithoutDetection[i] <= limit && zfTrackFaceMeanshift(list, &moved, slot, state) == 1;
  if (followed) {
    const Point centre = FaceCentre(moved);
    for (int j = 0; j < list->count && followed; ++j) {
      const FaceRect16& f = list->rect[j];
      // A centre inside another face's rectangle would leave two entries on one face, so this one
      // is given up.
      if (j != i && blocking(j) && Inside(centre, f.left, f.top, f.right, f.bottom)) followed = false;
    }
  }
  if (!followed) {
    // The found flag stays 0, as both callers pass only faces not found; MoveTrackHist then closes
    // the gap. The colour slot is released for use by another face.
    list->framesWithoutDetection[i] = 0;
    list->reported[i] = 0;
    list->confirmation[i] = 0;
    if (slot) {
      list->slotInUse[slot - 1] = 0;
      list->histogramSlot[i] = 0;
    }
    return;
  }
  const FaceRect16 old = list->rect[i];
  const Point oldCentre = FaceCentre(old), centre = FaceCentre(moved);
  const int32_t oldSize = old.right - old.left + 1;
  list->foundFlag[i] = 1;
  ++list->framesWithoutDetection[i];
  if (++list->confirmation[i] == 2) {
    list->sizeChange[i] = (moved.right - moved.left + 1) - oldSize;
    list->xChange[i] = centre.x - oldCentre.x;
    list->yChange[i] = centre.y - oldCentre.y;
  }
  PushHistory(list, i, oldCentre, oldSize);
  list->rect[i] = moved;
  // Single hits on the followed face are claimed, so they cannot become a new face later in this
  // frame.
  if (singles && taken) MarkTaken(singles, *taken, moved.left, moved.top, moved.right, moved.bottom);
}

}  // namespace

void EndOfFrameAssociation(MHandle pool, CvSeq* rawHits, CvSeq* groups, CvSeq* scratch, FaceEngineState* state,
                           TrackedFaceList* list, bool anythingFound) {
  if (!state || !list) return;
  if (!anythingFound) {
    if (list->count == 0) return;
    for (int i = 0; i < list->count; ++i) list->foundFlag[i] = 0;
    // Only faces handled before this one can block it; those after it still hold the rectangles of
    // the previous frame.
    for (int i = 0; i < list->count; ++i) FollowOrDrop(state, list, i, nullptr, nullptr, [i](int j) { return j < i; });
    MoveTrackHist(list, state);
    return;
  }
  // Must run before the marks are made, because it removes merged hits and so changes both count
  // and indices.
  PurifyFaceSeqEle(pool, rawHits, scratch);
  PoolInts taken(pool, FaceCount(rawHits));
  if (FaceCount(rawHits) && !taken) return;
  int changes = 0;
  MatchFaces(rawHits, taken, state, list, changes, Extension::kHalf);
  // Following comes after the matching of all faces, so a detection takes precedence over colours,
  // and faces already found block those being followed.
  for (int i = 0; i < list->count; ++i)
    if (!list->foundFlag[i])
      FollowOrDrop(state, list, i, rawHits, &taken, [list](int j) { return list->foundFlag[j] != 0; });
  MoveTrackHist(list, state);

  // Single hits may start faces only while there is room and either the frame counter is 0 or no
  // face is left. MoveTrackHist has to come first, since it sets the count to the found faces.
  if (list->count >= state->maxFaces || (state->frameCounter != 0 && list->count > 0)) return;
  ClearFaces(groups);
  PoolInts flags(pool, FaceCount(rawHits));
  if (FaceCount(rawHits) && !flags) return;
  if (!CollectCandidates(pool, rawHits, taken, groups, state->orientationCode, flags)) return;
  // The overlap check is on because single hits are weaker evidence and may lie on a face that is
  // already tracked.
  AdmitFaces(groups, flags, state, list, true);
}

}  // namespace zf

extern "C" {

void* GroupSeqEleandDataAssociation(MHandle pool, CvSeq* rawHits, CvSeq* groups, CvSeq* scratch, FaceEngineState* state,
                                    TrackedFaceList* list, FaceTrackResult* result, ZmfpafCallback callback,
                                    void* userData) {
  using namespace zf;
  if (!rawHits || !groups || !scratch || !state || !list) return nullptr;
  if (!GroupNewestHit(rawHits, groups, state)) return nullptr;

  // B: merged detections against the faces not found yet.
  PoolInts taken(pool, FaceCount(groups));
  if (!taken) return nullptr;
  int changes = 0;
  // True also for an empty list, which is why the room left in the list is considered again below.
  bool stop = MatchFaces(groups, taken, state, list, changes, Extension::kThird);
  ClearFaces(scratch);
  for (int k = 0; k < FaceCount(groups); ++k)
    if (!taken[k]) PushFace(scratch, *FaceAt(groups, k));
  ClearFaces(groups);
  const int free = FaceCount(scratch);
  if (list->count >= state->maxFaces || free == 0) {
    for (int k = 0; k < free; ++k) PushFace(groups, *FaceAt(scratch, k));
  } else {
    // C: new faces from the free merged detections.
    PoolInts none(pool, free), flags(pool, free);
    if (none && flags && CollectCandidates(pool, scratch, none, groups, state->orientationCode, flags)) {
      // The candidates are in `groups` now; admit from there and keep the rest.
      ClearFaces(scratch);
      // The copy keeps the order, so each flag still belongs to its element.
      for (int k = 0; k < FaceCount(groups); ++k) PushFace(scratch, *FaceAt(groups, k));
      ClearFaces(groups);
      changes += AdmitFaces(scratch, flags, state, list, false);
      KeepUnadmitted(scratch, flags, groups);
    }
    // While free detections were at hand and the list had room, the search ends only if admission
    // filled the list and the known faces were all found. Without free detections, finding the
    // known faces is enough.
    stop = stop && list->count >= state->maxFaces;
  }
  ClearFaces(scratch);
  // The callback is told only when this hit matched or added a face.
  if (changes > 0) Report(state, list, result, callback, userData);
  return stop ? list : nullptr;
}

void PurifyFaceSeqEle(MHandle, CvSeq* rawHits, CvSeq* scratch) {
  using namespace zf;
  if (!rawHits || !scratch) return;
  ClearFaces(scratch);
  for (int k = 0; k < FaceCount(rawHits); ++k) {
    FaceSeqEle e = *FaceAt(rawHits, k);
    // Hits tagged -1 already live on in a merged detection and would be counted twice. The others
    // get their width as height, since the tag occupied that field.
    if (e.heightOrTag == -1) continue;
    e.heightOrTag = e.width;
    PushFace(scratch, e);
  }
  ClearFaces(rawHits);
  for (int k = 0; k < FaceCount(scratch); ++k) PushFace(rawHits, *FaceAt(scratch, k));
  ClearFaces(scratch);
}

}  // extern "C"
