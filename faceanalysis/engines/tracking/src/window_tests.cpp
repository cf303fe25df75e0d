#include "tracking/window_tests.h"

#include <algorithm>
#include <cstring>

#include "tracking/normaliser.h"

namespace {

const int32_t* SumPixels(const WorkImage& sum) {
  return reinterpret_cast<const int32_t*>(sum.pixels);
}
int32_t RowElements(const WorkImage& image) {
  return image.rowStep / static_cast<int32_t>((image.depth & ~kWorkDepthSigned) / 8);
}

// The edge cell value of a line detector: the block sum minus three times its middle band.
uint8_t EdgeCell(int64_t v) {
  return v < 0 ? 0 : static_cast<uint8_t>(std::min<int64_t>(v >> 4, 255));
}

}  // namespace

extern "C" {

void fpzf_GetHaarEdgeSumMap(FaceEngineState* state, int32_t orientation) {
  if (!state || orientation < 1 || orientation > 3) return;
  const bool upright = orientation == 1;
  WorkImage& map = upright ? *state->uprightEdgeMap : *state->turnedEdgeMap;
  WorkImage& edgeSum = upright ? *state->uprightEdgeSum : *state->turnedEdgeSum;
  if (map.width < 1 || map.height < 1) return;
  for (int32_t r = 0; r < map.height; ++r) std::memset(map.pixels + int64_t{r} * map.rowStep, 0, map.width);
  const int32_t W = state->grey->width, H = state->grey->height;
  const int32_t* S = SumPixels(*state->sum);
  const int32_t n = RowElements(*state->sum);
  auto at = [&](int32_t x, int32_t y) { return int64_t{S[int64_t{y} * n + x]}; };
  auto block = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
  };
  if (upright) {
    for (int32_t r = 3; r < (H + 1) - 4; r += 3)
      for (int32_t c = 2; c < (W + 1) - 3; c += 2)
        map.pixels[int64_t{(r - 3) / 3} * map.rowStep + (c - 2) / 2] =
            EdgeCell(block(c - 2, r - 3, c + 2, r + 3) - 3 * block(c - 2, r - 1, c + 2, r + 1));
  } else {
    for (int32_t r = 2; r < (H + 1) - 3; r += 2)
      for (int32_t c = 3; c < (W + 1) - 4; c += 3)
        map.pixels[int64_t{(r - 2) / 2} * map.rowStep + (c - 3) / 3] =
            EdgeCell(block(c - 3, r - 2, c + 3, r + 2) - 3 * block(c - 1, r - 2, c + 1, r + 2));
  }
  CvMat source = zf::WorkImageAsMat(map), integral = zf::WorkImageAsMat(edgeSum);
  cvIntegral(&source, &integral);
}

int32_t zfHaarEdge(const WorkImage* edgeSum, int32_t x, int32_t y, int32_t w, int32_t threshold, int32_t upright) {
  int32_t r0, r1, c0, c1;
  if (upright) {
    r0 = ((341 * y - 1023) >> 10) + 1;
    r1 = ((341 * (y + w) - 1364) >> 10) + 1;
    c0 = ((x - 2) >> 1) + 1;
    c1 = ((x + w - 3) >> 1) + 1;
  } else {
    r0 = ((y - 2) >> 1) + 1;
    r1 = ((y + w - 3) >> 1) + 1;
    c0 = ((341 * x - 1023) >> 10) + 1;
    c1 = ((341 * (x + w) - 1364) >> 10) + 1;
  }
  // A window at the far edge may reach one cell past the map: read its last cell instead.
  auto clampTo = [](int32_t v, int32_t limit) { return std::clamp(v, 0, limit - 1); };
  r0 = clampTo(r0, edgeSum->height), r1 = clampTo(r1, edgeSum->height);
  c0 = clampTo(c0, edgeSum->width), c1 = clampTo(c1, edgeSum->width);
  const int32_t* E = SumPixels(*edgeSum);
  const int32_t n = RowElements(*edgeSum);
  const int64_t energy = int64_t{E[r1 * n + c1]} + E[r0 * n + c0] - E[r0 * n + c1] - E[r1 * n + c0];
  return energy > threshold ? 1 : 0;
}

void PreCalculateSigFilter(int32_t grid[12], int32_t w, const WorkImage* sum) {
  const int32_t n = RowElements(*sum);
  const int32_t a = (307 * w) >> 11, b = (717 * w) >> 11, c = (3 * w) >> 3, d = (589 * w) >> 10;
  const int32_t e = 2 * b - a, f = c + d - a;
  const int32_t columns[4] = {a, c, d, f}, rows[3] = {a, b, e};
  for (int row = 0; row < 3; ++row)
    for (int k = 0; k < 4; ++k) grid[4 * row + k] = rows[row] * n + columns[k];
}

void PreCalculateSigFilter23(int32_t grid[12], int32_t w, const WorkImage* sum, int32_t orientation) {
  const int32_t n = RowElements(*sum);
  const int32_t a = (307 * w) >> 11, b = (717 * w) >> 11, c = (3 * w) >> 3, d = (589 * w) >> 10;
  const int32_t e = 2 * b - a, f = c + d - a;
  const int32_t p = (819 * w) >> 10, q = (563 * w) >> 10, r = 2 * q - p, g = c + d - p;
  const int32_t columns2[3] = {a, b, e}, rows2[4] = {p, d, c, g};
  const int32_t columns3[3] = {r, q, p}, rows3[4] = {f, d, c, a};
  const int32_t* columns = orientation == 3 ? columns3 : columns2;
  const int32_t* rows = orientation == 3 ? rows3 : rows2;
  for (int column = 0; column < 3; ++column)
    for (int k = 0; k < 4; ++k) grid[4 * column + k] = rows[k] * n + columns[column];
}

int32_t zfSixSeg1_feature(const int32_t grid[12], const int32_t* sum, int32_t windowIndex) {
  const int32_t* s = sum + windowIndex;
  auto P = [&](int k) { return s[grid[k]]; };
  const int32_t M = P(1) - P(2) - P(9) + P(10), F = P(0) - P(3) - P(8) + P(11);
  if (!(4 * (F - M) <= 9 * M)) return 0;
  const int32_t D = (P(0) - P(1) + P(2) - P(3)) + 2 * (P(5) - P(4) - P(6) + P(7)) + (P(8) - P(9) + P(10) - P(11));
  return D < 1 ? 1 : 0;
}

int32_t zfSixSeg23_feature(const int32_t grid[12], const int32_t* sum, int32_t windowIndex, int32_t orientation) {
  const int32_t* s = sum + windowIndex;
  auto P = [&](int k) { return s[grid[k]]; };
  const int32_t M = P(2) - P(1) + P(9) - P(10), F = P(3) - P(0) + P(8) - P(11);
  if (!(4 * (F - M) <= 9 * M)) return 0;
  const int32_t D = (P(1) - P(0) - P(2) + P(3)) + 2 * (P(4) - P(5) + P(6) - P(7)) + (P(9) - P(8) - P(10) + P(11));
  return (orientation == 3 ? D >= 0 : D <= 0) ? 1 : 0;
}

void ComputeInvVar(const LutHaarCascade* cascade, const FaceEngineState* state, int32_t scaleIndex,
                   WindowCandidate* candidates, int32_t count) {
  const int32_t* c = cascade->normCorners;
  const int32_t* sum = SumPixels(*state->sum);
  const int64_t area = cascade->windowArea[scaleIndex];
  const bool wide = state->sqsum->depth == kWorkDepth64S;
  const auto* squares64 = reinterpret_cast<const int64_t*>(state->sqsum->pixels);
  const auto* squares32 = reinterpret_cast<const uint32_t*>(state->sqsum->pixels);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = candidates[k].windowIndex;
    const int64_t s = int64_t{sum[i + c[4]]} - sum[i + c[5]] - sum[i + c[6]] + sum[i + c[7]];
    // 32-bit squared sums wrap for bright pictures; their differences over a window are exact
    // in unsigned 32-bit arithmetic.
    const int64_t q =
        wide ? squares64[i + c[0]] - squares64[i + c[1]] - squares64[i + c[2]] + squares64[i + c[3]]
             : int64_t{uint32_t(squares32[i + c[0]] - squares32[i + c[1]] - squares32[i + c[2]] + squares32[i + c[3]])};
    candidates[k].normaliser = zf::NormaliserFromVariance(area * q - s * s);
  }
}

static void* Search(MHandle pool, const LutHaarCascade* cascade, const WindowCandidate* candidates, int32_t count,
                    CvSeq* rawHits, CvSeq* groups, CvSeq* scratch, int32_t windowSize, int32_t scaleIndex,
                    FaceEngineState* state, TrackedFaceList* list, FaceTrackResult* result, ZmfpafCallback callback,
                    void* userData, int32_t orientation) {
  const int32_t* sum = SumPixels(*state->sum);
  const int32_t n = RowElements(*state->sum);
  for (int32_t k = 0; k < count; ++k) {
    const WindowCandidate& c = candidates[k];
    const zf::CascadeVerdict verdict =
        zf::EvaluateWindow(*cascade, sum, c.windowIndex, c.normaliser, scaleIndex, orientation);
    if (!verdict.face) continue;
    if (!zf::PushFace(rawHits, {verdict.score, c.windowIndex % n, c.windowIndex / n, windowSize, 0, 1})) return nullptr;
    if (void* stop =
            GroupSeqEleandDataAssociation(pool, rawHits, groups, scratch, state, list, result, callback, userData))
      return stop;
  }
  return nullptr;
}

void* FaceBasedSearching(MHandle pool, const LutHaarCascade* cascade, const WindowCandidate* candidates, int32_t count,
                         CvSeq* rawHits, CvSeq* groups, CvSeq* scratch, int32_t windowSize, int32_t scaleIndex,
                         FaceEngineState* state, TrackedFaceList* list, FaceTrackResult* result,
                         ZmfpafCallback callback, void* userData) {
  return Search(pool, cascade, candidates, count, rawHits, groups, scratch, windowSize, scaleIndex, state, list, result,
                callback, userData, 1);
}

void* FaceBasedSearching23(MHandle pool, const LutHaarCascade* cascade, const WindowCandidate* candidates,
                           int32_t count, CvSeq* rawHits, CvSeq* groups, CvSeq* scratch, int32_t windowSize,
                           int32_t scaleIndex, FaceEngineState* state, TrackedFaceList* list, FaceTrackResult* result,
                           ZmfpafCallback callback, void* userData, int32_t orientation) {
  return Search(pool, cascade, candidates, count, rawHits, groups, scratch, windowSize, scaleIndex, state, list, result,
                callback, userData, orientation);
}

}  // extern "C"
