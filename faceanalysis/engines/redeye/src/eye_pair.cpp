/*
 * Finds which red-eye candidate regions belong together as the two eyes of a face and records that
 * in the regions. Init allocates a table with one slot per possible pair; GetPairs first proposes
 * a partner per region by distance and size, then settles regions claimed by several pairs by
 * scoring texture, skin and redness. Mark writes the surviving pairs back into the region list, so
 * it has to run after GetPairs. Both stages communicate only through the table's active flags.
 * Picture and region list are held by pointer and must outlive the pairing.
 */
#include "redeye/eye_pair.h"

#include <algorithm>
#include <cstdlib>

#include "redeye/image_layer.h"
#include "redeye/mem_pool.h"

namespace redeye {

namespace {

constexpr uint16_t kPairConfirmed = 1;

int32_t X(const TRegion& r) {
  return r.nLeft;
}
int32_t Y(const TRegion& r) {
  return r.nTop;
}
// Regions are treated as circles here: nLeft and nTop hold the centre and nRight holds the radius,
// not a rectangle edge.
int32_t Radius(const TRegion& r) {
  return r.nRight;
}

// Luma of picture pixel (u, v).
int32_t LumaAt(const EngineOffscreen* p, int32_t u, int32_t v) {
  // Two pixels share four bytes, with luma at bytes 0 and 2 of the group. For u = 5 the offset in
  // the row is 2 * 4 + 2 = 10.
  return p->pixels[int64_t{v} * p->pitch + (u >> 1) * 4 + (u & 1) * 2];
}

bool Inside(const EngineOffscreen* p, int32_t u, int32_t v) {
  return u >= 0 && v >= 0 && u < p->width && v < p->height;
}

}  // namespace

int32_t combination2(int32_t n) {
  return n < 2 ? 0 : n * (n - 1) / 2;
}

// Needs at least two regions, since fewer cannot form a pair. Returns null on bad arguments or
// failed allocation, giving back the first block if the second cannot be had.
EyePair* EyePair_Init(void* pool, const EngineOffscreen* picture, int32_t fmt, TRegion* list, int32_t count) {
  if (pool == nullptr || list == nullptr || count < 2 || !isValidOffscreen(picture)) return nullptr;
  auto* pairing = static_cast<EyePair*>(MemPoolAlloc(pool, sizeof(EyePair)));
  if (pairing == nullptr) return nullptr;
  // One slot per unordered pair, for example 10 for 5 regions. Because EyePair_addPair rejects
  // duplicates, distinct pairs can't run out of slots.
  const int32_t capacity = combination2(count);
  auto* table = static_cast<EyePairEntry*>(MemPoolAlloc(pool, uint32_t(sizeof(EyePairEntry)) * uint32_t(capacity)));
  if (table == nullptr) {
    MemPoolFree(pool, pairing);
    return nullptr;
  }
  std::fill_n(table, capacity, EyePairEntry{0, 0, 0});
  *pairing = {table, capacity, picture, fmt, list, count, pool};
  return pairing;
}

void EyePair_Release(EyePair* pairing) {
  if (pairing == nullptr) return;
  // The pool pointer lives inside the block being freed, so it is read out first.
  void* pool = pairing->pool;
  MemPoolFree(pool, pairing->table);
  MemPoolFree(pool, pairing);
}

// Returns the confirmed region whose radius is closest to that of region i, or -1. Region i itself
// need not be confirmed. On equal differences the lowest index wins, because the comparison is
// strict.
int32_t EyePair_findPair(EyePair* pairing, int32_t i) {
  if (i < 0 || i >= pairing->count) return -1;
  auto* scratch = static_cast<int32_t*>(MemPoolAlloc(pairing->pool, 4u * uint32_t(pairing->count)));
  if (scratch == nullptr) return -1;
  const TRegion* list = pairing->list;
  int32_t best = -1, bestDifference = pairing->picture->width;
  for (int32_t j = 0; j < pairing->count; ++j) {
    if (j == i || list[j].nStatus != kPairConfirmed) continue;
    const int64_t rmax = std::max(Radius(list[i]), Radius(list[j]));
    const int64_t dx = X(list[j]) - X(list[i]), dy = Y(list[j]) - Y(list[i]);
    const int64_t d2 = dx * dx + dy * dy;
    // The centres must be 5 to 30 times the larger radius apart, tested on squares to avoid a
    // root. With rmax = 10, distances from 50 to 300 pass, both ends included.
    if (d2 < 25 * rmax * rmax || d2 > 900 * rmax * rmax) continue;
    const int32_t difference = std::abs(Radius(list[j]) - Radius(list[i]));
    if (difference < bestDifference) {
      bestDifference = difference;
      best = j;
    }
  }
  MemPoolFree(pairing->pool, scratch);
  return best;
}

// Order of i and j doesn't matter. The active flag is not consulted, so a pair switched off by
// conflict resolution still matches until its slot is reused.
int32_t EyePair_hasPair(const EyePair* pairing, int32_t i, int32_t j) {
  for (int32_t k = 0; k < pairing->capacity; ++k) {
    const EyePairEntry& e = pairing->table[k];
    if ((e.i == i && e.j == j) || (e.i == j && e.j == i)) return 1;
  }
  return 0;
}

// Succeeds without a new entry if the pair is already active in either order, so two regions that
// choose each other take one slot. Otherwise it fills the first inactive slot, and returns 0 only
// when there is none.
int32_t EyePair_addPair(EyePair* pairing, int32_t i, int32_t j) {
  for (int32_t k = 0; k < pairing->capacity; ++k) {
    const EyePairEntry& e = pairing->table[k];
    if (e.active && ((e.i == i && e.j == j) || (e.i == j && e.j == i))) return 1;
  }
  for (int32_t k = 0; k < pairing->capacity; ++k)
    if (pairing->table[k].active == 0) {
      pairing->table[k] = {1, i, j};
      return 1;
    }
  return 0;
}

int32_t EyePair_getPairs_coarse(EyePair* pairing) {
  for (int32_t i = 0; i < pairing->count; ++i) {
    const int32_t j = EyePair_findPair(pairing, i);
    // A negative j just means region i has no partner and is not an error; only a full table stops
    // the pass.
    if (j >= 0 && !EyePair_addPair(pairing, i, j)) return 0;
  }
  return 1;
}

// Sums absolute luma differences between two windows that may differ in size, stretching the
// smaller one by nearest-neighbour sampling. With ha = 10 and hb = 20, step k = 7 compares row 3
// of a with row 7 of b. Both pointers must start on a two-pixel group, or the luma offsets would
// hit chroma.
int32_t EyePair_diffYCBYCR(const uint8_t* a, const uint8_t* b, int32_t pitch, int32_t wa, int32_t wb, int32_t ha,
                           int32_t hb) {
  const int32_t N = std::max(ha, hb), M = std::max(wa, wb) & ~1;
  if (N <= 0 || M <= 0) return 0;
  int32_t sum = 0;
  for (int32_t k = 0; k < N; ++k) {
    const uint8_t* rowA = a + int64_t{k * ha / N} * pitch;
    const uint8_t* rowB = b + int64_t{k * hb / N} * pitch;
    for (int32_t c = 0; c < M; ++c) {
      const int32_t ca = c * wa / M, cb = c * wb / M;
      sum += std::abs(rowA[(ca >> 1) * 4 + (ca & 1) * 2] - rowB[(cb >> 1) * 4 + (cb & 1) * 2]);
    }
  }
  return sum;
}

namespace {

// All four bounds are inclusive, hence the + 1 when sizes are computed.
struct Window {
  int32_t left, right, top, bottom;
};

// Clips a square of half-size R to the picture, with left even and right odd so that it covers
// whole two-pixel groups.
Window TextureWindow(const EngineOffscreen* p, int32_t x, int32_t y, int32_t R) {
  Window w;
  w.left = (x - R) & ~1;
  if (w.left < 0) w.left = 0;
  w.right = std::min(x + R, p->width - 1);
  w.right += 1 - (w.right & 1);
  // Happens only with an odd picture width: at width 101, right = 100 is raised to 101, outside
  // the picture, and drops back to 99.
  if (w.right == p->width) w.right -= 2;
  w.top = std::max(y - R, 0);
  w.bottom = std::min(y + R, p->height - 1);
  return w;
}

}  // namespace

int32_t EyePair_getTextureAbsDiff(EyePair* pairing, int32_t i, int32_t j, int32_t* area) {
  const TRegion* list = pairing->list;
  const EngineOffscreen* p = pairing->picture;
  // Both windows use the larger radius so they cover the same extent; only clipping at the border
  // makes their sizes differ.
  const int32_t R = 4 * std::max(Radius(list[i]), Radius(list[j]));
  const Window a = TextureWindow(p, X(list[i]), Y(list[i]), R), b = TextureWindow(p, X(list[j]), Y(list[j]), R);
  const int32_t wa = a.right - a.left + 1, wb = b.right - b.left + 1;
  const int32_t ha = a.bottom - a.top + 1, hb = b.bottom - b.top + 1;
  *area = std::max(wa, wb) * std::max(ha, hb);
  // The area is already set at this point, so callers can read it for other formats too.
  if (pairing->fmt != kRedEyeYcbycr) return 0x7FFFFFFF;
  uint8_t* pa = p->pixels;
  uint8_t* pb = p->pixels;
  ZRER_MoveTo(&pa, p->pitch, kRedEyeYcbycr, a.left, a.top);
  ZRER_MoveTo(&pb, p->pitch, kRedEyeYcbycr, b.left, b.top);
  return EyePair_diffYCBYCR(pa, pb, p->pitch, wa, wb, ha, hb);
}

// Gathers skin and luma statistics for one pair in boxes aligned to the line between the eyes.
// Returns -1 for other formats or coinciding centres, where no direction exists.
int32_t EyePair_GetPairAssistInfo(EyePairAssist* assist) {
  if (assist == nullptr || assist->fmt != kRedEyeYcbycr) return -1;
  const EngineOffscreen* p = assist->picture;
  const int32_t dX = assist->x1 - assist->x2, dY = assist->y2 - assist->y1;
  const int32_t L = int32_t(MSRoot_Long(uint32_t(dX * dX + dY * dY)));
  if (L == 0) return -1;
  // Direction of the eye line in fixed point, 1024 standing for 1. In offset, a runs along that
  // line and b across it: for eyes at (100, 50) and (200, 50), s = -1024 and c = 0, so a = 10
  // gives (-10, 0) and b = 10 gives (0, 10).
  int32_t c = (dY << 10) / L, s = (dX << 10) / L;
  // Negating both turns the box by half a circle, which covers the same pixels.
  if (c < 0) c = -c, s = -s;
  // Even sizes keep the loops symmetric around 0: L = 100 with divisor 4 gives 24, so -12 to 12.
  // The minimum of 6 still yields 7 by 7 samples.
  const int32_t A = std::max((L / assist->boxWidthDivisor) & ~1, 6);
  const int32_t B = std::max((L / assist->boxHeightDivisor) & ~1, 6);
  const auto offset = [&](int32_t a, int32_t b, int32_t* dx, int32_t* dy) {
    *dx = (s * a - c * b) / 1024;
    *dy = -(c * a + s * b) / 1024;
  };

  // Skin between the eyes.
  const int32_t mx = (assist->x1 + assist->x2) >> 1, my = (assist->y1 + assist->y2 + 1) >> 1;
  int32_t skin = 0, samples = 0;
  for (int32_t a = -A / 2; a <= A / 2; ++a)
    for (int32_t b = -B / 2; b <= B / 2; ++b) {
      int32_t dx, dy;
      offset(a, b, &dx, &dy);
      const int32_t u = mx + dx, v = my + dy;
      // Points off the picture are left out of the sample count as well, so ratios stay meaningful
      // near the border.
      if (!Inside(p, u, v)) continue;
      ++samples;
      const uint8_t* pair = p->pixels + int64_t{v} * p->pitch + (u >> 1) * 4;
      if (IsSkinYcc(pair[(u & 1) * 2], pair[1], pair[3])) ++skin;
    }
  assist->skinCount = skin;
  assist->skinSamples = samples;

  // Luma beyond each eye, each moved away from the other.
  const int32_t dx3 = ((std::abs(s) * L) >> 10) / assist->shiftDivisor;
  const int32_t dy3 = ((std::abs(c) * L) >> 10) / assist->shiftDivisor;
  const bool firstIsLeft = assist->x1 <= assist->x2;
  int32_t qx = firstIsLeft ? assist->x1 : assist->x2, qy = firstIsLeft ? assist->y1 : assist->y2;
  int32_t px = firstIsLeft ? assist->x2 : assist->x1, py = firstIsLeft ? assist->y2 : assist->y1;
  const int32_t qyOriginal = qy;
  qx -= dx3;
  px += dx3;
  // The higher eye moves up and the lower one down, continuing the eye line outwards; at equal
  // height only x changes.
  if (qy < py) {
    qy -= dy3;
    py += dy3;
  } else if (qyOriginal > py) {
    qy += dy3;
    py -= dy3;
  }
  int32_t sum = 0, differences = 0;
  for (int32_t a = -A / 2; a <= A / 2; ++a)
    for (int32_t b = -B / 2; b <= B / 2; ++b) {
      int32_t dx, dy;
      offset(a, b, &dx, &dy);
      // Both points must be inside, since a sample is the difference between the two boxes at the
      // same offset.
      if (!Inside(p, qx + dx, qy + dy) || !Inside(p, px + dx, py + dy)) continue;
      ++differences;
      sum += std::abs(LumaAt(p, px + dx, py + dy) - LumaAt(p, qx + dx, qy + dy));
    }
  assist->differenceSum = sum;
  assist->differenceSamples = differences;
  return 0;
}

// Leaves each region in at most one active pair, which EyePair_Mark relies on. Regions are handled
// in index order and a beaten pair is not brought back: with 0-1, 1-2 and 2-3, if 1-2 beats 0-1
// and then loses to 2-3, only 2-3 remains. Returns 0 if allocation or measuring fails.
int32_t EyePair_resolveConflictEx5(EyePair* pairing) {
  const int32_t n = pairing->count, capacity = pairing->capacity;
  struct Collected {
    int32_t pair, area, difference;
  };
  // The assist records hold a pointer: they come first, where the pool's block is 8-aligned.
  const uint32_t assistBytes = uint32_t(sizeof(EyePairAssist)) * uint32_t(n);
  auto* block = static_cast<uint8_t*>(
      MemPoolAlloc(pairing->pool, assistBytes + uint32_t(sizeof(Collected)) * uint32_t(n) + 4u * uint32_t(capacity)));
  if (block == nullptr) return 0;
  auto* assists = reinterpret_cast<EyePairAssist*>(block);
  auto* collected = reinterpret_cast<Collected*>(block + assistBytes);
  auto* votes = reinterpret_cast<int32_t*>(block + assistBytes + sizeof(Collected) * size_t(n));
  for (int32_t t = 0; t < n; ++t) assists[t] = {pairing->picture, pairing->fmt, 3, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0};
  std::fill_n(votes, capacity, 0);
  const TRegion* list = pairing->list;
  const auto redness = [&](int32_t pair) {
    const EyePairEntry& e = pairing->table[pair];
    return std::abs(list[e.i].nRedIn - list[e.j].nRedIn);
  };

  int32_t ok = 1;
  for (int32_t c = 0; c < n && ok; ++c) {
    int32_t k = 0;
    for (int32_t e = 0; e < capacity && k < n; ++e) {
      EyePairEntry& entry = pairing->table[e];
      if (entry.active && (entry.i == c || entry.j == c)) {
        // All pairs of region c are switched off here; the sole one or the winner is switched on
        // again below.
        entry.active = 0;
        collected[k++].pair = e;
      }
    }
    if (k == 0) continue;
    if (k == 1) {
      pairing->table[collected[0].pair].active = 1;
      continue;
    }
    for (int32_t t = 0; t < k && ok; ++t) {
      const EyePairEntry& e = pairing->table[collected[t].pair];
      collected[t].difference = EyePair_getTextureAbsDiff(pairing, e.i, e.j, &collected[t].area);
      assists[t].x1 = X(list[e.i]), assists[t].y1 = Y(list[e.i]);
      assists[t].x2 = X(list[e.j]), assists[t].y2 = Y(list[e.j]);
      if (collected[t].difference < 0 || EyePair_GetPairAssistInfo(&assists[t]) < 0) ok = 0;
      // Marks the pair as contested, which exempts it from the final redness test.
      ++votes[collected[t].pair];
    }
    if (!ok) break;
    int32_t best = 0;
    for (int32_t t = 1; t < k; ++t) {
      const Collected& ct = collected[t];
      const Collected& cb = collected[best];
      const EyePairAssist& at = assists[t];
      const EyePairAssist& ab = assists[best];
      // Each criterion moves the two scores in opposite directions, with an extra penalty for poor
      // absolute values, here a mean luma difference above 40. Differences 3000 and 4000 over area
      // 100 give means 30 and 40: no penalty, and the first gains a lead of 2.
      int32_t st = ct.difference > 40 * ct.area ? -1 : 0, sb = cb.difference > 40 * cb.area ? -1 : 0;
      // Cross-multiplying compares the means without division; 64 bits keep the products from
      // overflowing.
      if (int64_t{ct.difference} * cb.area < int64_t{ct.area} * cb.difference)
        ++st, --sb;
      else
        --st, ++sb;
      // Ratios from 20 samples or fewer on either side are ignored.
      if (at.skinSamples > 20 && ab.skinSamples > 20) {
        if (at.skinSamples > 3 * at.skinCount) --st;
        if (ab.skinSamples > 3 * ab.skinCount) --sb;
        if (int64_t{at.skinCount} * ab.skinSamples > int64_t{at.skinSamples} * ab.skinCount)
          ++st, --sb;
        else
          --st, ++sb;
      }
      if (at.differenceSamples > 20 && ab.differenceSamples > 20) {
        if (at.differenceSum > 150 * at.differenceSamples) --st;
        if (ab.differenceSum > 150 * ab.differenceSamples) --sb;
        if (int64_t{at.differenceSum} * ab.differenceSamples < int64_t{at.differenceSamples} * ab.differenceSum)
          ++st, --sb;
        else
          --st, ++sb;
      }
      const int32_t rt = redness(ct.pair), rb = redness(cb.pair);
      if (rb >= 41) --sb;
      if (rt >= 41) --st;
      if (rb < rt)
        ++sb, --st;
      else
        --sb, ++st;
      // The challenger must score strictly higher, so a tie keeps the earlier pair.
      if (sb < st) best = t;
    }
    pairing->table[collected[best].pair].active = 1;
  }
  if (ok)
    for (int32_t e = 0; e < capacity; ++e) {
      EyePairEntry& entry = pairing->table[e];
      if (!entry.active || votes[e] != 0) continue;
      const int32_t a = list[entry.i].nRedIn, b = list[entry.j].nRedIn;
      // Uncontested pairs need similar redness, the smaller value above 7/9 of the larger: 80
      // against 100 stays (720 > 700), 77 goes (693). Two zeros also fail.
      if (!(9 * std::min(a, b) > 7 * std::max(a, b))) entry.active = 0;
    }
  MemPoolFree(pairing->pool, block);
  return ok;
}

int32_t EyePair_GetPairs(EyePair* pairing) {
  if (pairing == nullptr) return 0;
  // Conflict resolution runs only if the coarse pass succeeded.
  return EyePair_getPairs_coarse(pairing) && EyePair_resolveConflictEx5(pairing) ? 1 : 0;
}

void EyePair_Mark(EyePair* pairing) {
  for (int32_t e = 0; e < pairing->capacity; ++e) {
    const EyePairEntry& entry = pairing->table[e];
    if (!entry.active) continue;
    TRegion& a = pairing->list[entry.i];
    TRegion& b = pairing->list[entry.j];
    // Bit 15 flags a paired region, the low byte takes the low 8 bits of the partner's index, and
    // bits 8 to 14 are kept. For example 0x1203 with partner 5 becomes 0x9205.
    a.nMate = uint16_t((a.nMate & 0x7F00) | 0x8000 | (entry.j & 0xFF));
    b.nMate = uint16_t((b.nMate & 0x7F00) | 0x8000 | (entry.i & 0xFF));
  }
}

}  // namespace redeye
