/*
 * Looks for the missing partner of eyes left single after pairing, then rejects singles that fall
 * inside a found face. EyeMate_Match drives it: EyeMatch_Search compares the eye's surroundings
 * with windows on both sides, EyeRefine_Run finds the reddest spot in the best match, and a
 * validated result is appended to the list with links both ways. Working objects live on the pool
 * and are released within the same pass. Rectangles have inclusive bounds, with even left and odd
 * right columns where they must cover whole YCbYCr pairs.
 */
#include "redeye/eye_mate.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "redeye/eye_pair.h"
#include "redeye/image_layer.h"
#include "redeye/mem_pool.h"

namespace redeye {

namespace {

// Values of nStatus. In nMate, bit 0x8000 marks a mated eye and the low byte holds the partner's
// list index.
constexpr uint16_t kConfirmed = 1, kRejected = 2;
// Keeps the indexes of added eyes below 256, as a partner index has to fit the low byte of nMate.
constexpr int32_t kMostRecords = 200;
// A progress answer that ends the mate search but keeps the eyes added so far; another non-zero
// answer sets their count back to 0.
constexpr int32_t kMateSkipStage = -8;

int32_t Width(const EyeRect& r) {
  return r.right - r.left + 1;
}
int32_t Height(const EyeRect& r) {
  return r.bottom - r.top + 1;
}
int32_t EvenUp(int32_t v) {
  return v + (v & 1);
}
int32_t OddDown(int32_t v) {
  return (v & 1) ? v : v - 1;
}
bool IsSingle(const TRegion& r) {
  return r.nStatus == kConfirmed && (r.nMate & 0x8000) == 0;
}

}  // namespace

int32_t log2_ll(int32_t v) {
  int32_t level = 0;
  while (v > 1) {
    v >>= 1;
    ++level;
  }
  return level;
}

int32_t EyePose_GetEyeRect(int32_t x, int32_t y, int32_t radius, int32_t width, int32_t height, EyeRect* rect) {
  const int32_t R = 3 * radius;
  EyeRect r;
  r.left = std::max((x - R) & ~1, 0);
  r.right = std::min(x + R, width - 1);
  // An odd right edge ends a pair: in a picture 115 wide, x 100 and radius 5 give min(115, 114) =
  // 114, then 115, which lies outside and becomes 113.
  r.right += 1 - (r.right & 1);
  r.top = std::max((y - R) & ~1, 0);
  r.bottom = std::min(y + R, height - 1);
  r.bottom += 1 - (r.bottom & 1);
  // Made odd at the last row or column the rectangle would reach past the picture.
  if (r.right >= width) r.right -= 2;
  if (r.bottom >= height) r.bottom = height - 1;
  if (r.right <= r.left || r.bottom <= r.top) return 0;
  *rect = r;
  return 1;
}

EyeMatch* EyeMatch_Init(void* pool, RedEyeProgressProc progress, int32_t progressValue, void* userData,
                        const EngineOffscreen* picture, int32_t fmt, int32_t x, int32_t y, int32_t radius,
                        int32_t axisY, int32_t axisX, const EyeRect* eye, int32_t inner, int32_t surround) {
  if (pool == nullptr || eye == nullptr || !isValidOffscreen(picture)) return nullptr;
  if (x < 0 || x >= picture->width || y < 0 || y >= picture->height || radius < 1) return nullptr;
  // A zero axis has no direction, and the search window divides by its length.
  if (axisY == 0 && axisX == 0) return nullptr;
  auto* match = static_cast<EyeMatch*>(MemPoolAlloc(pool, sizeof(EyeMatch)));
  if (match == nullptr) return nullptr;
  *match = EyeMatch{};
  match->picture = picture;
  match->fmt = fmt;
  match->x = x, match->y = y, match->radius = radius;
  match->inner = inner, match->surround = surround;
  match->axisY = axisY, match->axisX = axisX;
  match->eye = *eye;
  match->pool = pool;
  match->progress = progress;
  match->userData = userData;
  match->progressValue = progressValue;
  return match;
}

void EyeMatch_Release(EyeMatch* match) {
  if (match != nullptr) MemPoolFree(match->pool, match);
}

int32_t EyeMatch_getSearchWindow(EyeMatch* match) {
  const EyeRect& eye = match->eye;
  const int32_t ew = Width(eye), eh = Height(eye), s = std::max(ew, eh);
  if (s == 0) return 0;
  const bool vertical = std::abs(match->axisY) > std::abs(match->axisX);
  int32_t a = match->axisX, b = match->axisY;
  // Turns the axis to point right or, when it is mostly vertical, up, so that side 1 means the
  // same side in the clipping below.
  if ((!vertical && a < 0) || (vertical && b > 0)) a = -a, b = -b;
  const int64_t D = 10000 * int64_t(MSRoot_Long(uint32_t(a * a + b * b)));
  // 9397 and 3420 are the cosine and sine of 20 degrees times 10000, so p and m are the axis
  // turned by 20 degrees each way, at the length of the eye's longer side. For a horizontal axis
  // of length 1 and s = 40, p is (37, 13) and m is (37, -13).
  const int64_t px = s * (9397LL * a - 3420LL * b) / D, py = s * (3420LL * a + 9397LL * b) / D;
  const int64_t mx = s * (9397LL * a + 3420LL * b) / D, my = s * (9397LL * b - 3420LL * a) / D;
  const int32_t W = match->picture->width, H = match->picture->height;
  match->windowCount = 0;
  for (int32_t side : {1, -1}) {
    int64_t left = INT64_MAX, right = INT64_MIN, top = INT64_MAX, bottom = INT64_MIN;
    // Two and five eye sizes out along both directions bound the window: with those vectors it
    // spans 74 to 185 columns to the side and 65 rows up and down, before half an eye is added all
    // round.
    for (int64_t k : {2, 5})
      for (const auto& [vx, vy] : {std::pair{px, py}, std::pair{mx, my}}) {
        const int64_t u = match->x + side * k * vx, v = match->y + side * k * vy;
        left = std::min(left, u), right = std::max(right, u), top = std::min(top, v), bottom = std::max(bottom, v);
      }
    EyeRect w{int32_t(left - ew / 2), int32_t(right + ew / 2), int32_t(top - eh / 2), int32_t(bottom + eh / 2)};
    // The edge facing the eye is held at the eye's own border, so a window does not reach across
    // the eye, and the other edges stay in the picture.
    if (!vertical) {
      if (side == 1)
        w.left = std::max(w.left, eye.right), w.right = std::min(w.right, W - 1);
      else
        w.left = std::max(w.left, 0), w.right = std::min(w.right, eye.left);
      w.top = std::max(w.top, 0), w.bottom = std::min(w.bottom, H - 1);
    } else {
      if (side == 1)
        w.bottom = std::min(w.bottom, eye.top), w.top = std::max(w.top, 0);
      else
        w.top = std::max(w.top, eye.bottom), w.bottom = std::min(w.bottom, H - 1);
      w.left = std::max(w.left, 0), w.right = std::min(w.right, W - 1);
    }
    w.left = EvenUp(w.left);
    w.right = OddDown(w.right);
    // A window must be able to hold the whole eye. Up to two are stored without gaps, so index 0
    // may be either side.
    if (w.left < w.right && w.top < w.bottom && Width(w) >= ew && Height(w) >= eh)
      match->windows[match->windowCount++] = w;
  }
  return 1;
}

void MateFeatureMap_Release(MateFeatureMap* map) {
  if (map != nullptr) MemPoolFree(map->pool, map);
}

namespace {

// Grows [low, high] by g on both sides within [0, limit].
void Grow(int32_t* low, int32_t* high, int32_t g, int32_t limit) {
  *low = std::max(*low - g, 0);
  *high = std::min(*high + g, limit);
}

}  // namespace

// Enlarges a small eye and then, if needed, the window, both within the picture. An eye 5 wide and
// 4 high grows by one on each side to 7 and 6 before the columns are aligned. Returns 0 when the
// picture's edges leave too little room, and then the map must not be used.
int32_t MateFeatureMap_tuneRect(MateFeatureMap* map, const EyeRect& eyeIn, const EyeRect& windowIn) {
  const int32_t W = map->picture->width, H = map->picture->height;
  EyeRect e = eyeIn;
  const int32_t w = Width(e), h = Height(e);
  if (w < h) {
    if (h < 7) Grow(&e.top, &e.bottom, (8 - h) / 2, H - 1);
    if (w < 5) Grow(&e.left, &e.right, (6 - w) / 2, W - 1);
  } else {
    if (w < 7) Grow(&e.left, &e.right, (8 - w) / 2, W - 1);
    if (h < 5) Grow(&e.top, &e.bottom, (6 - h) / 2, H - 1);
  }
  if (e.left != 0) e.left = EvenUp(e.left);
  e.right = OddDown(e.right);
  const int32_t tw = Width(e), th = Height(e);
  // The template size is taken from these sizes less 2, so 3 is the least that leaves something.
  if (e.left >= e.right || std::min(tw, th) < 3) return 0;
  map->eye = e;

  EyeRect win = windowIn;
  if (tw > Width(win)) Grow(&win.left, &win.right, (tw - Width(win) + 1) / 2, W - 1);
  if (Height(win) < th) Grow(&win.top, &win.bottom, (th - Height(win) + 1) / 2, H - 1);
  win.left = EvenUp(win.left);
  win.right = OddDown(win.right);
  if (win.left >= win.right || tw > Width(win) || th > Height(win)) return 0;
  map->window = win;
  return 1;
}

MateFeatureMap* MateFeatureMap_Init(void* pool, const EngineOffscreen* picture, const EyeRect* eye,
                                    const EyeRect* window, int32_t flags) {
  if (pool == nullptr || eye == nullptr || window == nullptr) return nullptr;
  if (eye->right < eye->left || eye->bottom < eye->top || window->right < window->left ||
      window->bottom < window->top || !isValidOffscreen(picture))
    return nullptr;
  auto* map = static_cast<MateFeatureMap*>(MemPoolAlloc(pool, sizeof(MateFeatureMap)));
  if (map == nullptr) return nullptr;
  *map = MateFeatureMap{};
  map->picture = picture;
  map->pool = pool;
  map->windowFlags = flags;
  if (!MateFeatureMap_tuneRect(map, *eye, *window)) {
    MateFeatureMap_Release(map);
    return nullptr;
  }
  // The longer side is scaled towards 16 cells and the shorter towards 8. An eye of 100x60 gets
  // level 2 both ways and a template of 24x14.
  const int32_t ew = Width(map->eye), eh = Height(map->eye);
  if (ew < eh) {
    map->yLevel = log2_ll(eh >> 4);
    map->xLevel = log2_ll(ew >> 3);
  } else {
    map->xLevel = log2_ll(ew >> 4);
    map->yLevel = log2_ll(eh >> 3);
  }
  map->templateWidth = (ew - 2) >> map->xLevel;
  map->templateHeight = (eh - 2) >> map->yLevel;
  map->mapWidth = (Width(map->window) - 2) >> map->xLevel;
  map->mapHeight = (Height(map->window) - 2) >> map->yLevel;
  // How often the working size must be quartered to fit the pool.
  int64_t need = int64_t{Width(map->window)} * Height(map->window) * 3;
  int32_t k = 0;
  // With nothing available the loop below could not end, as need stops at 0.
  if (MemPoolAvail(pool) <= 0) {
    MateFeatureMap_Release(map);
    return nullptr;
  }
  while (need >= MemPoolAvail(pool)) {
    need >>= 2;
    ++k;
  }
  const int32_t longer = std::max(ew >> k, eh >> k), shorter = std::min(ew >> k, eh >> k);
  // Applies at k = 0 too, so an eye whose longer side is under 16 pixels or whose shorter side is
  // under 8 is refused however large the pool is.
  if (longer < 16 || shorter < 8) {
    MateFeatureMap_Release(map);
    return nullptr;
  }
  map->memoryLevel = k;
  return map;
}

// Sums absolute differences over sampled pairs; smaller means more alike. Cr is shared by two
// pixels and therefore counts twice, and Cb is not compared. Luma differences of 4 and 6 with a Cr
// difference of 5 add (10 + 10) / 2 = 10. Both pointers must start on a pair, and an even
// columnStep keeps a pair from being counted twice.
int32_t EyeMatch_similarityYCBYCR(const uint8_t* a, const uint8_t* b, int32_t width, int32_t height, int32_t pitch,
                                  int32_t rowStep, int32_t columnStep) {
  int32_t d1 = 0, d2 = 0;
  for (int32_t r = 0; r < height; r += rowStep) {
    const uint8_t* ra = a + int64_t{r} * pitch;
    const uint8_t* rb = b + int64_t{r} * pitch;
    for (int32_t c = 0; c < width; c += columnStep) {
      const uint8_t* pa = ra + (c >> 1) * 4;
      const uint8_t* pb = rb + (c >> 1) * 4;
      d1 += std::abs(pa[0] - pb[0]) + std::abs(pa[2] - pb[2]);
      d2 += 2 * std::abs(pa[3] - pb[3]);
    }
  }
  return (d1 + d2) >> 1;
}

namespace {

enum class Explore { kReady, kFailed, kSkipped };

// The redness-contrast mask of the window's template positions, over the map and its integral
// image (both from the pool, released by the caller).
Explore ExploreInit(EyeMatch* match, const MateFeatureMap* map, uint8_t** mapBytes, uint32_t** integral) {
  const int32_t MW = map->mapWidth, MH = map->mapHeight, tw = map->templateWidth, th = map->templateHeight;
  const int32_t SW = Width(map->window), SH = Height(map->window);
  *mapBytes = static_cast<uint8_t*>(MemPoolAlloc(match->pool, uint32_t(MW) * uint32_t(MH)));
  if (*mapBytes == nullptr) return Explore::kFailed;
  *integral = static_cast<uint32_t*>(MemPoolAlloc(match->pool, 4u * uint32_t(MW) * uint32_t(MH)));
  if (*integral == nullptr) {
    MemPoolFree(match->pool, *mapBytes);
    *mapBytes = nullptr;
    return Explore::kFailed;
  }
  const EngineOffscreen* p = match->picture;
  uint8_t* m = *mapBytes;
  for (int32_t i = 0; i < MH; ++i)
    for (int32_t j = 0; j < MW; ++j) {
      const int32_t col = map->window.left + j * SW / MW, row = map->window.top + i * SH / MH;
      const uint8_t* pair = p->pixels + int64_t{row} * p->pitch + (col >> 1) * 4;
      // The luma clamp keeps very dark pixels from inflating the ratio: Y 80 and cr 30 give 96,
      // and Y 5 is treated as 32.
      const int32_t Y = std::clamp(int32_t(pair[(col & 1) * 2]), 32, 220), cr = pair[3] - 128;
      m[i * MW + j] = uint8_t(cr >= 1 ? std::min(256 * cr / Y, 255) : 0);
    }
  // Must precede the scoring loop, which writes its results over the same bytes with a row length
  // of PW instead of MW.
  IntegralTwoImage_Fast(m, MW, MH, *integral, 0);
  const uint32_t* I = *integral;
  const auto at = [&](int32_t r, int32_t c) { return int32_t(I[r * MW + c]); };
  const int32_t a = std::max(match->radius >> map->yLevel, 1), b = std::max(match->radius >> map->xLevel, 1);
  const int32_t A = (2 * b + 1) * (2 * a + 1);
  // A template no larger than its inner box has no surround to compare with.
  if (tw * th - A <= 0) return Explore::kSkipped;
  const int32_t PW = MW - tw + 1, PH = MH - th + 1;
  int32_t histogram[256] = {};
  for (int32_t i = 0; i < PH; ++i)
    for (int32_t j = 0; j < PW; ++j) {
      const int32_t S = at(i + th - 1, j + tw - 1) - at(i, j + tw - 1) - at(i + th - 1, j) + at(i, j);
      const int32_t ci = i + th / 2, cj = j + tw / 2;
      int32_t contrast = 0;
      if (ci - a >= 0 && cj - b >= 0 && ci + a < MH && cj + b < MW) {
        const int32_t Sin = at(ci + a, cj + b) - at(ci - a, cj + b) - at(ci + a, cj - b) + at(ci - a, cj - b);
        contrast = std::clamp(Sin / A - (S - Sin) / (tw * th - A), 0, 255);
      }
      m[i * PW + j] = uint8_t(contrast);
      ++histogram[contrast];
    }
  const int32_t positions = PW * PH;
  // Aims at the top eightieth of the positions, 50 of 4000, or at 10 when there are fewer than 80.
  const int32_t wanted = positions / 80 == 0 ? 10 : positions / 80;
  int32_t t = -1, running = 0;
  for (int32_t level = 255; level >= 0; --level) {
    running += histogram[level];
    if (running >= wanted) {
      t = level;
      break;
    }
  }
  // Strictly above t, so fewer than the wanted number remain. With fewer than 10 positions t stays
  // -1 and all of them pass.
  for (int32_t k = 0; k < positions; ++k) m[k] = m[k] > t ? 1 : 0;
  match->mask = m;
  return Explore::kReady;
}

// Takes null for either block, and clears the mask because it points into mapBytes.
void ExploreRelease(EyeMatch* match, uint8_t* mapBytes, uint32_t* integral) {
  if (integral != nullptr) MemPoolFree(match->pool, integral);
  if (mapBytes != nullptr) MemPoolFree(match->pool, mapBytes);
  match->mask = nullptr;
}

struct Best {
  int32_t d, row, column;
};

// The most alike template position of the window; kSkipped when the window has nothing to offer.
Explore GetMate(EyeMatch* match, const MateFeatureMap* map, Best* best) {
  const int32_t tw = map->templateWidth, th = map->templateHeight, MW = map->mapWidth, MH = map->mapHeight;
  if (MW < tw || MH < th) return Explore::kFailed;
  uint8_t* mapBytes = nullptr;
  uint32_t* integral = nullptr;
  const Explore ready = ExploreInit(match, map, &mapBytes, &integral);
  if (ready != Explore::kReady) {
    ExploreRelease(match, mapBytes, integral);
    return ready;
  }
  const EngineOffscreen* p = match->picture;
  const int32_t SW = Width(map->window), SH = Height(map->window);
  const int32_t ew = Width(map->eye), eh = Height(map->eye);
  const int32_t xs = std::max(SW / MW, 1), ys = std::max(SH / MH, 1);
  const int32_t PW = MW - tw + 1;
  *best = {INT_MAX, 0, 0};
  const uint8_t* eyePixels = p->pixels + int64_t{map->eye.top} * p->pitch + (map->eye.left >> 1) * 4;
  for (int32_t i = 0; i <= MH - th; ++i)
    for (int32_t j = 0; j <= MW - tw; ++j) {
      if (mapBytes[i * PW + j] != 1) continue;
      int32_t sx = SW * j / MW;
      // Snaps the column to the cell size and to an even value, because the candidate pointer
      // addresses a pair: SW 200, MW 49 and j 10 give 40 from the window's left edge.
      sx = ((sx - sx % xs) & ~1) + map->window.left;
      int32_t sy = SH * i / MH;
      sy = sy - sy % ys + map->window.top;
      if (sx + ew - 1 >= p->width || sy + eh - 1 >= p->height) continue;
      if (match->progress != nullptr && i % 16 == 0 && match->progress(match->progressValue, match->userData) != 0) {
        ExploreRelease(match, mapBytes, integral);
        return Explore::kFailed;
      }
      const uint8_t* candidate = p->pixels + int64_t{sy} * p->pitch + (sx >> 1) * 4;
      const int32_t d = match->fmt != kRedEyeYcbycr ? -1
                                                    : EyeMatch_similarityYCBYCR(eyePixels, candidate, ew, eh, p->pitch,
                                                                                1 << match->scale, 2 << match->scale);
      if (d < best->d) *best = {d, i, j};
    }
  ExploreRelease(match, mapBytes, integral);
  return Explore::kReady;
}

// The mate candidate of window i: (x, y, d); kSkipped when the window offers none.
Explore GetMatchedEye(EyeMatch* match, int32_t i, int32_t* x, int32_t* y, int32_t* d) {
  const int32_t flags =
      (i == 0 ? 1 : 0) | (i == match->windowCount - 1 ? 4 : 0) | (i != 0 && i != match->windowCount - 1 ? 2 : 0);
  MateFeatureMap* map = MateFeatureMap_Init(match->pool, match->picture, &match->eye, &match->windows[i], flags);
  if (map == nullptr) return Explore::kFailed;
  match->xLevel = map->xLevel;
  match->yLevel = map->yLevel;
  // The sampling step is set with the first window and kept for the second, so that their
  // dissimilarities can be compared. A shorter side of 64 gives scale 2.
  if (i == 0) {
    const int32_t m = std::min(Width(map->eye), Height(map->eye));
    match->scale = m >= 64 ? log2_ll(m >> 4) : m >= 32 ? 1 : 0;
  }
  Best best{};
  const Explore result = GetMate(match, map, &best);
  // The outputs are set on success alone. The corner is placed one map cell ahead of the best
  // position, though not outside the window.
  if (result == Explore::kReady) {
    *x = std::max((best.column - 1) << map->xLevel, 0) + match->windows[i].left;
    *y = std::max((best.row - 1) << map->yLevel, 0) + match->windows[i].top;
    *d = best.d;
  }
  MateFeatureMap_Release(map);
  return result;
}

}  // namespace

// Tries each window and keeps the better candidate as a rectangle of the eye's size, cut at the
// picture's edge. A failure in either window voids the search, whereas a skipped window does not.
int32_t EyeMatch_Search(EyeMatch* match) {
  if (!EyeMatch_getSearchWindow(match)) return 0;
  const int32_t ew = Width(match->eye), eh = Height(match->eye);
  const int32_t W = match->picture->width, H = match->picture->height;
  EyeRect kept[2];
  int32_t dissimilarity[2];
  int32_t n = 0;
  for (int32_t i = 0; i < match->windowCount; ++i) {
    int32_t x = 0, y = 0, d = 0;
    const Explore e = GetMatchedEye(match, i, &x, &y, &d);
    if (e == Explore::kFailed) return 0;
    if (e == Explore::kSkipped) continue;
    const EyeRect c{x, OddDown(std::min(x + ew - 1, W - 1)), y, std::min(y + eh - 1, H - 1)};
    if (c.right < x) continue;
    kept[n] = c;
    dissimilarity[n++] = d;
  }
  if (n == 0) return 0;
  if (n == 2) {
    // Equal values give no ground to choose a side, so no mate is reported.
    if (dissimilarity[0] == dissimilarity[1]) return 0;
    match->mate = dissimilarity[0] < dissimilarity[1] ? kept[0] : kept[1];
  } else {
    match->mate = kept[0];
  }
  return 1;
}

// Builds a mask of the rectangle's redder cells, at reduced size if the pool is short. x and y are
// range-checked and stored but play no part in the mask. On failure, what was allocated goes back
// to the pool and the result is null.
EyeRefine* EyeRefine_Init(void* pool, const EngineOffscreen* picture, int32_t fmt, int32_t x, int32_t y, int32_t radius,
                          int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (pool == nullptr || picture == nullptr || !isValidOffscreen(picture)) return nullptr;
  const int32_t W = picture->width, H = picture->height;
  if (x < 0 || y < 0 || x >= W || y >= H || radius < 1 || left < 0 || top < 0 || right >= W || bottom >= H ||
      left > right || top > bottom)
    return nullptr;
  auto* refine = static_cast<EyeRefine*>(MemPoolAlloc(pool, sizeof(EyeRefine)));
  if (refine == nullptr) return nullptr;
  *refine = EyeRefine{};
  refine->picture = picture, refine->fmt = fmt, refine->x = x, refine->y = y, refine->radius = radius;
  refine->pool = pool;
  const int32_t l = EvenUp(left), r = OddDown(right);
  if (l >= r) {
    MemPoolFree(pool, refine);
    return nullptr;
  }
  const int32_t w = r - l + 1, h = bottom - top + 1;
  // One mask byte plus the four-byte integral entry that EyeRefine_Run adds, for each cell.
  // 200x100 needs 100,000 bytes; with 30,000 available one step makes it 25,000 and the mask
  // 100x50.
  int64_t need = int64_t{w} * h * 5;
  int32_t k = 0;
  while (need >= MemPoolAvail(pool)) {
    need >>= 2;
    ++k;
    if (need < 25) {
      MemPoolFree(pool, refine);
      return nullptr;
    }
  }
  const int32_t mw = w >> k, mh = h >> k;
  if (mw <= 0 || mh <= 0) {
    MemPoolFree(pool, refine);
    return nullptr;
  }
  const uint32_t bytes = uint32_t(mw) * uint32_t(mh);
  uint8_t* M = static_cast<uint8_t*>(MemPoolAlloc(pool, bytes));
  uint8_t* B = M != nullptr ? static_cast<uint8_t*>(MemPoolAlloc(pool, bytes)) : nullptr;
  uint8_t* C = B != nullptr ? static_cast<uint8_t*>(MemPoolAlloc(pool, bytes)) : nullptr;
  if (C == nullptr) {
    if (B != nullptr) MemPoolFree(pool, B);
    if (M != nullptr) MemPoolFree(pool, M);
    MemPoolFree(pool, refine);
    return nullptr;
  }
  int64_t sum = 0;
  int32_t lo = 255, hi = 0;
  for (int32_t i = 0; i < mh; ++i)
    for (int32_t j = 0; j < mw; ++j) {
      const int32_t u = l + (j << k), v = top + (i << k);
      const uint8_t* pair = picture->pixels + int64_t{v} * picture->pitch + (u >> 1) * 4;
      const int32_t Y = k == 0 ? pair[(u & 1) * 2] : pair[0];
      // The redness scale that FixPixel uses to index its table, with 128 as neutral.
      const int32_t value = std::clamp(128 + 128 * (pair[3] - 128) / (Y + 1), 0, 255);
      C[i * mw + j] = uint8_t(value);
      sum += value;
      lo = std::min(lo, value), hi = std::max(hi, value);
    }
  // The mean plus a fifth of the range: mean 130 with values from 110 to 210 gives 150. In a
  // uniform area no cell exceeds it.
  const int32_t threshold = int32_t(sum / bytes) + (hi - lo) / 5;
  for (uint32_t t = 0; t < bytes; ++t) B[t] = C[t] > threshold ? 1 : 0;
  for (int32_t i = 0; i < mh; ++i)
    for (int32_t j = 0; j < mw; ++j) {
      int32_t ones = 0;
      if (i > 0 && j > 0 && i < mh - 1 && j < mw - 1)
        for (int32_t di = -1; di <= 1; ++di)
          for (int32_t dj = -1; dj <= 1; ++dj) ones += B[(i + di) * mw + j + dj];
      M[i * mw + j] = ones >= 3 ? 1 : 0;
    }
  MemPoolFree(pool, C);
  MemPoolFree(pool, B);
  refine->mask = M;
  refine->left = l, refine->top = top, refine->width = w, refine->height = h, refine->level = k;
  return refine;
}

void EyeRefine_Release(EyeRefine* refine) {
  if (refine == nullptr) return;
  if (refine->mask != nullptr) MemPoolFree(refine->pool, refine->mask);
  MemPoolFree(refine->pool, refine);
}

// Slides a square of side 2s over the mask and takes the one with the most set cells as the pupil,
// then measures the mean redness inside and around it. Returns 0 without memory, for another
// format or for an empty window; the centre may be set even then, but the means are not.
int32_t EyeRefine_Run(EyeRefine* refine) {
  const int32_t k = refine->level, mw = refine->width >> k, mh = refine->height >> k;
  const int32_t s = refine->radius >> k, d = 2 * s;
  auto* I = static_cast<uint32_t*>(MemPoolAlloc(refine->pool, 4u * uint32_t(mw) * uint32_t(mh)));
  if (I == nullptr) return 0;
  IntegralTwoImage_Fast(refine->mask, mw, mh, I, 0);
  const auto at = [&](int32_t r, int32_t c) { return int32_t(I[r * mw + c]); };
  int32_t best = 0, bestX = 0, bestY = 0;
  if (d > 0)
    for (int32_t y = 1; y <= mh - d - 1; ++y)
      for (int32_t x = 1; x <= mw - d - 1; ++x) {
        const int32_t count = at(y + d - 1, x + d - 1) - at(y - 1, x + d - 1) - at(y + d - 1, x - 1) + at(y - 1, x - 1);
        if (count > best) best = count, bestX = x, bestY = y;
      }
  MemPoolFree(refine->pool, I);
  // Back to picture pixels: k 1, s 4, bestX 10 and left 60 give 88. The radius loses its low bits
  // on the way, 9 becoming 8.
  const int32_t cx = ((s + bestX) << k) + refine->left, cy = ((s + bestY) << k) + refine->top, r = s << k;
  refine->centerX = cx, refine->centerY = cy, refine->resultRadius = r;

  const EngineOffscreen* p = refine->picture;
  const int32_t W = p->width, H = p->height;
  int32_t L = std::max(cx - 5 * r - 3, 2), R = std::min(cx + 5 * r + 3, W - 3);
  int32_t T = std::max(cy - 5 * r - 3, 2), B = std::min(cy + 5 * r + 3, H - 3);
  L = EvenUp(L), T = EvenUp(T);
  R += 1 - (R & 1), B += 1 - (B & 1);
  LimitRectSize(&L, &R, &T, &B, W, H);
  if (!(T < B && L < R) || refine->fmt != kRedEyeYcbycr) return 0;
  int64_t inSum = 0, outSum = 0;
  int32_t inCount = 0, outCount = 0;
  for (int32_t v = T; v <= B && v < H; ++v)
    for (int32_t u = L; u <= R && u < W; ++u) {
      const uint8_t* pair = p->pixels + int64_t{v} * p->pitch + (u >> 1) * 4;
      const int32_t Y = pair[(u & 1) * 2];
      if (Y > 200) continue;
      const int32_t value = std::clamp(128 + 128 * (pair[3] - 128) / (Y + 1), 0, 255);
      if ((u - cx) * (u - cx) + (v - cy) * (v - cy) < r * r)
        inSum += value, ++inCount;
      else
        outSum += value, ++outCount;
    }
  refine->inner = int32_t(inSum / std::max(inCount, 1));
  refine->surround = int32_t(outSum / std::max(outCount, 1));
  return 1;
}

// Lays a face frame through two eyes, with the line between them as the along axis and sine and
// cosine scaled by 1024. Eyes at (100, 100) and (180, 100) give a centre at x 140, length 40 and q
// = 20, a quarter of the distance; the frame reaches 30 along and 80 across each way.
void getFaceRectFromEyes(EyeFaceRect* face, int32_t x1, int32_t y1, int32_t /*r1*/, int32_t x2, int32_t y2,
                         int32_t /*r2*/) {
  face->cx = (x1 + x2) / 2;
  face->cy = (y1 + y2) / 2;
  face->dx = x2 - face->cx;
  face->dy = y2 - face->cy;
  face->length = std::max(int32_t(MSRoot_Long(uint32_t(face->dx * face->dx + face->dy * face->dy))), 1);
  face->cosine = (face->dx << 10) / face->length;
  face->sine = (face->dy << 10) / face->length;
  const int32_t u1 = ((x1 - face->cx) * face->cosine + (y1 - face->cy) * face->sine) / 1024;
  const int32_t u2 = (face->dx * face->cosine + face->dy * face->sine) / 1024;
  face->q = (std::abs(u2 - u1) + 3) / 4;
  face->alongLow = -(3 * face->q) / 2, face->alongHigh = (3 * face->q) / 2;
  face->acrossLow = -4 * face->q, face->acrossHigh = 4 * face->q;
}

// Returns 1 for a circle that touches the face frame but has its centre more than 1.5 q off the
// eye line. With q = 20, an offset of 50 counts and 20 does not, although distance is written for
// both. Outside the frame distance is left alone.
int32_t isInsideFace(const EyeFaceRect* face, int32_t x, int32_t y, int32_t r, int32_t* distance) {
  const int32_t u = ((x - face->cx) * face->cosine + (y - face->cy) * face->sine) >> 10;
  const int32_t v = ((y - face->cy) * face->cosine - (x - face->cx) * face->sine) >> 10;
  const int32_t q = face->q;
  if (u - r > 3 * q / 2 || u + r < -(3 * q) / 2 || v - r > 4 * q || v + r < -4 * q) return 0;
  *distance = std::abs(v);
  return std::abs(v) > (3 * q) / 2 ? 1 : 0;
}

// Of the first five singles that isInsideFace accepts, returns the index of the one farthest from
// the eye line, the earlier one on a tie, or -1 for none or no memory. The pair itself, k and p,
// is passed over.
int32_t searchInvalidSingleEye(void* pool, const EyeFaceRect* face, int32_t k, int32_t p, const TRegion* list,
                               int32_t n) {
  auto* hits = static_cast<int32_t*>(MemPoolAlloc(pool, 40));
  if (hits == nullptr) return -1;
  int32_t found = 0;
  for (int32_t i = 0; i < n && found < 5; ++i) {
    if (i == k || i == p || !IsSingle(list[i])) continue;
    int32_t distance = 0;
    if (isInsideFace(face, list[i].nLeft, list[i].nTop, list[i].nRight, &distance) == 1) {
      hits[2 * found] = i;
      hits[2 * found + 1] = distance;
      ++found;
    }
  }
  int32_t result = -1, farthest = -1;
  for (int32_t h = 0; h < found; ++h)
    if (hits[2 * h + 1] > farthest) farthest = hits[2 * h + 1], result = hits[2 * h];
  MemPoolFree(pool, hits);
  return result;
}

// In these records nLeft and nTop are the eye's centre and nRight its radius. Mates are appended
// behind the first count records until the list holds 200, so the caller's array must have that
// room. Returns how many were appended.
int32_t EyeMate_Match(void* pool, const EyeCascade* cascade, RedEyeProgressProc progress, void* userData,
                      const EngineOffscreen* picture, int32_t fmt, TRegion* list, int32_t count, int32_t* invalidated) {
  *invalidated = 0;
  if (pool == nullptr || cascade == nullptr || picture == nullptr || list == nullptr || count <= 0) return 0;
  if (picture->width < 2 || picture->height < 1 || !isValidOffscreen(picture)) return 0;
  if (count > 1) {
    EyePair* pairing = EyePair_Init(pool, picture, fmt, list, count);
    if (pairing == nullptr) return 0;
    const bool paired = EyePair_GetPairs(pairing) != 0;
    if (paired) EyePair_Mark(pairing);
    EyePair_Release(pairing);
    if (!paired) return 0;
  }
  int32_t singles = 0;
  for (int32_t i = 0; i < count; ++i) singles += IsSingle(list[i]);
  int32_t added = 0;
  if (singles > 0) {
    const int32_t step = std::max(25 / singles, 1);
    int32_t total = count;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t percent = std::min(75 + i * step, 99);
      if (total > kMostRecords - 1) break;
      if (!IsSingle(list[i])) continue;
      if (progress != nullptr) {
        const int32_t answer = progress(percent, userData);
        if (answer == kMateSkipStage) break;
        if (answer != 0) {
          added = 0;
          break;
        }
      }
      TRegion& eye = list[i];
      EyeRect rect;
      if (!EyePose_GetEyeRect(eye.nLeft, eye.nTop, eye.nRight, picture->width, picture->height, &rect)) continue;
      EyeMatch* match = EyeMatch_Init(pool, progress, percent, userData, picture, fmt, eye.nLeft, eye.nTop, eye.nRight,
                                      0, 1, &rect, eye.nRedIn, eye.nRedOut);
      if (match == nullptr) continue;
      const bool searched = EyeMatch_Search(match) != 0;
      const EyeRect mate = match->mate;
      EyeMatch_Release(match);
      if (!searched) continue;
      EyeRefine* refine =
          EyeRefine_Init(pool, picture, fmt, 0, 0, eye.nRight, mate.left, mate.top, mate.right, mate.bottom);
      if (refine == nullptr) continue;
      const bool refined = EyeRefine_Run(refine) != 0;
      const EyeRefine found = *refine;
      EyeRefine_Release(refine);
      if (!refined) continue;
      const int32_t x = found.centerX, y = found.centerY, r = found.resultRadius;
      bool overlaps = false;
      for (int32_t j = 0; j < total && !overlaps; ++j) {
        // Too close to a known eye, the source and rejected ones included, when both offsets are
        // below twice the sum of the radii: 44 for radii 10 and 12.
        const int32_t limit = 2 * (r + list[j].nRight);
        overlaps = std::abs(list[j].nLeft - x) < limit && std::abs(list[j].nTop - y) < limit;
      }
      if (overlaps) continue;
      if (ValidateSingle(pool, cascade, picture, fmt, x, y, r) <= 0) continue;
      TRegion& added_eye = list[total];
      added_eye.nLeft = int32_t(x), added_eye.nTop = y, added_eye.nRight = r;
      added_eye.nRedIn = int16_t(found.inner), added_eye.nRedOut = int16_t(found.surround);
      added_eye.nStatus = kConfirmed;
      // Links both records: for i = 2 and total = 7 the new eye gets 0xE402, and the source keeps
      // its bits 8 to 14, with 7 in the low byte and bit 15 set. IsSingle is false for both from
      // then on.
      added_eye.nMate = uint16_t(0xE400 | (i & 0xFF));
      eye.nMate = uint16_t((eye.nMate & 0x7F00) | 0x8000 | (total & 0xFF));
      ++total;
      ++added;
    }
  }
  const int32_t n = count + added;
  bool anySingle = false;
  for (int32_t i = 0; i < n; ++i) anySingle = anySingle || IsSingle(list[i]);
  if (anySingle)
    for (int32_t k = 0; k < n; ++k) {
      const TRegion& a = list[k];
      if (a.nStatus != kConfirmed || (a.nMate & 0x8000) == 0) continue;
      const int32_t p = a.nMate & 0xFF;
      // k < p visits a pair once, and p < n skips links to records that a cancelled search no
      // longer counts.
      if (!(k < p && p < n)) continue;
      EyeFaceRect face;
      getFaceRectFromEyes(&face, a.nLeft, a.nTop, a.nRight, list[p].nLeft, list[p].nTop, list[p].nRight);
      const int32_t s = searchInvalidSingleEye(pool, &face, k, p, list, n);
      if (s != -1) {
        list[s].nStatus = kRejected;
        ++*invalidated;
      }
    }
  return added;
}

}  // namespace redeye
