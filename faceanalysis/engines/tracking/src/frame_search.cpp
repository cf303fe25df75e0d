/*
 * Slides square windows of many sizes over the working picture and hands the promising ones to the
 * cascade. HaarDetectObjects sets up the scales and sequences, then goes through all scales twice,
 * largest window first: SearchCentre covers windows centred in the search rectangle, SearchBorder
 * the bands around it. For each scale, Scan derives its values, gathers candidates through cheap
 * tests and evaluates them together. Either pass ends the whole search as soon as the association
 * asks for a stop. Level numbers rise as windows shrink, by a factor of 1.2 a level.
 */
#include "tracking/frame_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tracking/window_tests.h"

namespace zf {
namespace {

constexpr double kDown = 1.0 / 1.2;

// A grid of windows: rows x columns from (x0, y0), positions in 1/1024 pixel.
struct Grid {
  int32_t rows, columns, x0, y0;
};

// Everything the scan of one scale needs.
struct Scan {
  MHandle pool;
  FaceEngineState* state;
  TrackedFaceList* list;
  LutHaarCascade* cascade;
  FaceTrackResult* result;
  ZmfpafCallback callback;
  void* userData;
  int32_t orientation;
  CvSeq *raw, *groups, *scratch;
  // Indexed by map label minus 2, the same numbering FillSearchMap uses for the faces.
  const int32_t* faceLevels;
  int32_t smallestFaceLevel;
  const SearchObserver& observer;

  // Scale-dependent values.
  int32_t level = 0, step = 0, half = 0, w = 0, quarter = 0, h2 = 0, edgeThreshold = 0;
  int32_t reachX = 0, reachY = 0;            // the window side, or the features' reach where it is larger
  CascadeReach reaches[kLutMaxLevels] = {};  // per level, found once a frame
  int32_t sixSeg[12] = {};
  int32_t candidateCount = 0, candidateCapacity = 0;

  // Must run before Candidates and Evaluate at each scale, since it also sets the cascade up for
  // that scale. At s = 2.488 the step is 2547 or so in 1/1024 pixel and w is 50, giving quarter
  // 12, h2 25 and an edge threshold of 156.
  void StartScale(int32_t scaleLevel, double s) {
    level = scaleLevel;
    // Windows never move by less than 2 pixels, even at the smallest scales.
    step = s > 2.0 ? static_cast<int32_t>(1024 * s) : 2048;
    half = step >> 1;
    w = static_cast<int32_t>(20 * s + 0.5);
    quarter = w >> 2;
    h2 = (w + 1) >> 1;
    edgeThreshold = (w * w) >> 4;
    zfSetImagesForHaarClassifierCascade(cascade, s);
    reachX = std::max(w, reaches[level].x);
    reachY = std::max(w, reaches[level].y);
    if (orientation == 1)
      PreCalculateSigFilter(sixSeg, w, state->sum);
    else
      PreCalculateSigFilter23(sixSeg, w, state->sum, orientation);
    candidateCount = 0;
  }

  bool MapAllows(uint8_t cell) const {
    return SearchMapAllows(cell, level, faceLevels, smallestFaceLevel, cascade->levelCount);
  }

  // GetFaceCandidates: the windows of a grid that pass the map, six-segment and edge tests.
  void Candidates(const Grid& g) {
    const WorkImage& map = *state->searchMap;
    const int32_t W = state->grey->width, H = state->grey->height, n = W + 1;
    const auto* sum = reinterpret_cast<const int32_t*>(state->sum->pixels);
    auto* out = reinterpret_cast<WindowCandidate*>(state->candidates);
    const WorkImage* edges = orientation == 1 ? state->uprightEdgeSum : state->turnedEdgeSum;
    for (int32_t k = 0; k < g.rows; ++k) {
      const int32_t y = g.y0 + k * step;
      // The map has half the resolution, so a quarter of w in cells is half a window: with y at
      // pixel 40 and w = 50, my = 20 + 12 = 32, the cell under the window's centre.
      const int32_t py = (y + 512) >> 10, my = ((y + 512) >> 11) + quarter;
      // Turned features reach one row (orientation 2) or column (3) before their window:
      // windows on the picture's first row or column are not taken in those orientations.
      // A window may touch the picture's last row and column (sum element H or W) as long as
      // its features stay inside the sum image.
      if (py + reachY > H || my >= map.height || (orientation == 2 && py == 0)) break;
      for (int32_t j = 0; j < g.columns; ++j) {
        const int32_t x = g.x0 + j * step;
        const int32_t px = (x + 512) >> 10, mx = ((x + 512) >> 11) + quarter;
        if (px + reachX > W || mx >= map.width) break;
        // Skips just this column; the ones to its right are still valid, so the row goes on.
        if (orientation == 3 && px == 0) continue;
        if (!MapAllows(map.pixels[int64_t{my} * map.rowStep + mx])) continue;
        // Counts elements of the sum image, whose rows must therefore be W + 1 elements long.
        const int32_t index = py * n + px;
        const bool sixSegments = orientation == 1 ? zfSixSeg1_feature(sixSeg, sum, index)
                                                  : zfSixSeg23_feature(sixSeg, sum, index, orientation);
        if (!sixSegments || !zfHaarEdge(edges, px, py, w, edgeThreshold, orientation == 1)) continue;
        // A full buffer drops the remaining windows of this scale without an error.
        if (candidateCount >= candidateCapacity) return;
        out[candidateCount++] = {index, 0};
      }
    }
  }

  // Normaliser and cascade over the scale's candidates; true when the association says stop.
  bool Evaluate(SearchArea area) {
    auto* candidates = reinterpret_cast<WindowCandidate*>(state->candidates);
    // The normalisers are worked out for the whole batch before the cascade is run on it.
    ComputeInvVar(cascade, state, level, candidates, candidateCount);
    void* stop = orientation == 1
                     ? FaceBasedSearching(pool, cascade, candidates, candidateCount, raw, groups, scratch, w, level,
                                          state, list, result, callback, userData)
                     : FaceBasedSearching23(pool, cascade, candidates, candidateCount, raw, groups, scratch, w, level,
                                            state, list, result, callback, userData, orientation);
    if (observer) observer({area, level, candidateCount, stop != nullptr});
    return stop != nullptr;
  }

  bool AnythingFound() const { return FaceCount(raw) > 0 || FaceCount(groups) > 0; }
};

// Returns true when the search is to stop.
bool SearchCentre(Scan& scan, bool& found) {
  FaceEngineState& s = *scan.state;
  const int32_t W = s.grey->width, H = s.grey->height;
  const int32_t L = s.searchLeft, T = s.searchTop, R = s.searchRight, B = s.searchBottom;
  // Puts the first window's centre just inside the rectangle: L = 80 and h2 = 25 give x0 = 56,
  // centre 81.
  const int32_t x0 = std::max(0, L - scan.h2 + 1), y0 = std::max(0, T - scan.h2 + 1);
  // The first bound is for a grid starting at 0, so with a larger y0 it can admit rows past the
  // picture; the reach check in Candidates ends those.
  const int32_t rows =
      std::min(((H - scan.w) * 1024 - scan.half) / scan.step, ((B - scan.h2 - y0 + 2) * 1024 - scan.half) / scan.step);
  const int32_t columns =
      std::min(((W - scan.w) * 1024 - scan.half) / scan.step, ((R - scan.h2 - x0 + 2) * 1024 - scan.half) / scan.step);
  // No grid at this scale is not a reason to stop; smaller windows may still fit.
  if (rows < 1 || columns < 1) return false;
  scan.Candidates({rows, columns, x0 * 1024, y0 * 1024});
  const bool stop = scan.Evaluate(SearchArea::kCentre);
  found = found || scan.AnythingFound();
  return stop;
}

// Covers what SearchCentre leaves out: bands above and below across the full width, and bands left
// and right over the rows between them. A band exists only if a window centre fits on that side.
// All bands share one candidate buffer and are evaluated in one go.
bool SearchBorder(Scan& scan, bool& found) {
  FaceEngineState& s = *scan.state;
  const int32_t W = s.grey->width, H = s.grey->height;
  const int32_t L = s.searchLeft, T = s.searchTop, R = s.searchRight, B = s.searchBottom;
  const int32_t w = scan.w, h2 = scan.h2, step = scan.step, half = scan.half;
  const int32_t columns = ((W - w) * 1024 - half) / step, allRows = ((H - w) * 1024 - half) / step;
  if (columns < 1 || allRows < 1) return false;
  const int32_t sideTop = std::max(0, T - h2 + 1);
  const int32_t sideRows = ((B - h2 - sideTop + 2) * 1024 - half) / step;
  Grid bands[4];
  int count = 0;
  // With T = 60, h2 = 25 and a step of 2548 this is 37888 / 2548 = 14 rows, the last centred near
  // row 57, still above T.
  if (h2 - 1 <= T) bands[count++] = {((T - h2 + 2) * 1024) / step, columns, 0, 0};
  if (H - h2 - 1 >= B)
    bands[count++] = {((H - w - (B - h2 + 1)) * 1024 - half) / step, columns, 0, (B - h2 + 1) * 1024};
  if (h2 - 1 <= L) bands[count++] = {sideRows, ((L - h2 + 2) * 1024) / step, 0, sideTop * 1024};
  if (W - h2 - 1 >= R)
    bands[count++] = {sideRows, ((W - w + h2 - R) * 1024 - half) / step, (R - h2) * 1024, sideTop * 1024};
  for (int b = 0; b < count; ++b)
    if (bands[b].rows >= 1 && bands[b].columns >= 1) scan.Candidates(bands[b]);
  const bool stop = scan.Evaluate(SearchArea::kBorder);
  found = found || scan.AnythingFound();
  return stop;
}

}  // namespace

// Finds the largest window that fits, a base side of 20 times a power of 1.2. For 320 x 240, m is
// 11.95, so 14 steps up and one back give 1.2 to the 13th, about 10.7, a window of 214. A shorter
// side of 21 or less leaves level0 at levels and s0 below 1, which the caller takes as nothing to
// search.
void LargestScale(int32_t W, int32_t H, int32_t levels, int32_t* level0, double* s0) {
  const double m = (std::min(W, H) - 1) / 20.0;
  int32_t level = levels;
  double s = 1.0;
  while (m > s) {
    --level;
    s *= 1.2;
  }
  s /= 1.2;
  // A cascade with fewer levels than the picture allows starts smaller: with 12 levels the example
  // arrives at level -2 and is moved to level 0 at 1.2 to the 11th.
  while (level < 0) {
    ++level;
    s *= kDown;
  }
  *level0 = level;
  *s0 = s;
}

double LevelScale(int32_t level, int32_t levels) {
  return std::pow(1.2, levels - 1 - level);
}

bool SearchMapAllows(uint8_t cell, int32_t level, const int32_t* faceLevels, int32_t smallestFaceLevel,
                     int32_t levels) {
  if (cell == 0) return false;
  // Accepts two levels either way of the face's own. Face level 6 admits 4 to 8; level 3 gives -1,
  // which turns into a huge unsigned value and fails.
  if (cell >= 2) return static_cast<uint32_t>(level - faceLevels[cell - 2] + 2) <= 4;
  // Once a face is known, open cells are searched no more than three levels finer than the largest
  // face. A value above levels means there are no faces, and so no such limit.
  if (smallestFaceLevel <= levels) return level - smallestFaceLevel <= 3;
  return true;
}

int32_t FaceLevel(int32_t faceSize, int32_t level0, double s0) {
  const double f = faceSize / 20.0;
  double t = s0;
  int32_t level = level0;
  while (t > f) {
    t *= kDown;
    ++level;
  }
  // Picks the nearer of the two neighbouring scales. Size 56 gives f = 2.8, between 2.488 and
  // 2.986; the upper is closer, so the level goes down by one.
  if (f - t > t * 1.2 - f) --level;
  return level;
}

int32_t HaarDetectObjects(MHandle pool, TrackedFaceList* list, FaceEngineState* state, LutHaarCascade* cascade,
                          FaceTrackResult* result, CvMemStorage* storage, int32_t orientation, ZmfpafCallback callback,
                          void* userData, const SearchObserver& observer) {
  const int32_t maxFaces = state->maxFaces;
  auto* faceLevels = static_cast<int32_t*>(MMemAlloc(pool, static_cast<uint32_t>(maxFaces) * 4));
  CvMemStorage* child = CreateChildStorage(storage);
  CvSeq* raw = CreateFaceSequence(child);
  CvSeq* groups = CreateFaceSequence(child);
  CvSeq* scratch = CreateFaceSequence(child);
  auto release = [&] {
    MMemFree(pool, faceLevels);
    ReleaseSequenceStorage(&child);
  };
  // Returns before any found flag is cleared, and frees whatever was obtained.
  if (!faceLevels || !raw || !groups || !scratch) {
    release();
    return 4;
  }
  for (int32_t i = 0; i < maxFaces; ++i) list->foundFlag[i] = 0;

  const int32_t W = state->grey->width, H = state->grey->height, levels = cascade->levelCount;
  int32_t level0;
  double s0;
  LargestScale(W, H, levels, &level0, &s0);
  // Starts above levels to mark an empty list; the cap below keeps a very small face from being
  // mistaken for that.
  int32_t smallestFaceLevel = levels + 1;
  for (int32_t i = 0; i < list->count; ++i) {
    faceLevels[i] = FaceLevel(list->rect[i].right - list->rect[i].left + 1, level0, s0);
    smallestFaceLevel = std::min(smallestFaceLevel, std::min(faceLevels[i], levels));
  }
  state->groupTag = 1;
  bool found = false;

  // A picture too small for the cascade's largest window runs no search.
  if (s0 >= 1.0 && level0 < levels) {
    // Counts 16 bytes for each position on a 2-pixel grid, the finest step used. state->candidates
    // must be at least this large, since Candidates writes up to this limit.
    const int64_t slots =
        (int64_t{std::max(W - 21, 0) / 2} * (std::max(H - 21, 0) / 2) * 16) / int64_t{sizeof(WindowCandidate)};
    Scan scan{pool,        state, list,   cascade, result,     callback,          userData,
              orientation, raw,   groups, scratch, faceLevels, smallestFaceLevel, observer};
    scan.candidateCapacity = static_cast<int32_t>(std::min<int64_t>(slots, INT32_MAX));
    // Both passes need these values, so they are found once here. The level count must not exceed
    // kLutMaxLevels, the size of the array.
    for (int32_t level = level0; level < levels; ++level)
      scan.reaches[level] = FeatureReach(*cascade, level, orientation);
    bool stop = false;
    // The centre is finished at all sizes before the border is begun, so a stop here saves the
    // whole second pass.
    for (int32_t level = level0; level < levels && !stop; ++level) {
      scan.StartScale(level, LevelScale(level, levels));
      stop = SearchCentre(scan, found);
    }
    for (int32_t level = level0; level < levels && !stop; ++level) {
      scan.StartScale(level, LevelScale(level, levels));
      stop = SearchBorder(scan, found);
    }
  }

  // Also runs when nothing was found but faces are known, so the list is updated for a frame
  // without hits.
  if (found)
    EndOfFrameAssociation(pool, raw, groups, scratch, state, list, true);
  else if (list->count > 0)
    EndOfFrameAssociation(pool, raw, groups, scratch, state, list, false);
  ClearFaces(raw);
  ClearFaces(groups);
  ClearFaces(scratch);
  // Comes last because the three sequences live in the child storage it releases.
  release();
  return 0;
}

}  // namespace zf

extern "C" int32_t fpzf_zfHaarDetectObjects(MHandle pool, TrackedFaceList* list, FaceEngineState* state,
                                            LutHaarCascade* cascade, FaceTrackResult* result, CvMemStorage* storage,
                                            int32_t orientation, ZmfpafCallback callback, void* userData) {
  return zf::HaarDetectObjects(pool, list, state, cascade, result, storage, orientation, callback, userData, {});
}
