/*
 * Keeps a header and ten parallel per-slot arrays in one block, with the header's pointers leading
 * into the block itself. Creation and reset both zero the block and then set those pointers, so a
 * new table and a reset one are in the same state. The remaining functions work on one slot across
 * the arrays, with the caller giving valid slot numbers.
 */
#include "track_table.h"

#include <cstring>

namespace zssd {
namespace {

constexpr size_t Align8(size_t bytes) {
  // Rounds up to a multiple of 8: 13 gives 16, and 16 stays 16.
  return (bytes + 7) & ~size_t{7};
}

// Byte offsets of the areas after the header.
struct Layout {
  size_t prevRects, smileHistory, kidHistory, matched, trackScale, trackKid, smileMisses, kidMisses, smileHistoryCount,
      kidHistoryCount, total;
  Layout() {
    size_t at = Align8(sizeof(ZssdTrackTable));
    // Returns the current offset, then moves past the area, so the order of the calls below is the
    // order in memory.
    auto take = [&at](size_t bytes) {
      const size_t here = at;
      at += Align8(bytes);
      return here;
    };
    prevRects = take(kZssdSlots * sizeof(FaceRect16));
    smileHistory = take(kZssdSlots * kZssdHistory * sizeof(ZssdHistoryRect));
    kidHistory = take(kZssdSlots * kZssdHistory * sizeof(ZssdHistoryRect));
    matched = take(kZssdSlots * 4);
    trackScale = take(kZssdSlots * 4);
    trackKid = take(kZssdSlots * 4);
    smileMisses = take(kZssdSlots * 4);
    kidMisses = take(kZssdSlots * 4);
    smileHistoryCount = take(kZssdSlots * 4);
    kidHistoryCount = take(kZssdSlots * 4);
    total = at;
  }
};

const Layout kLayout;

void PointAreas(ZssdTrackTable* t) {
  auto* base = reinterpret_cast<uint8_t*>(t);
  t->prevRects = reinterpret_cast<FaceRect16*>(base + kLayout.prevRects);
  // The pointer is to whole rows, so `sizeof(t.smileHistory[0])` is the full history of one slot.
  t->smileHistory = reinterpret_cast<ZssdHistoryRect(*)[kZssdHistory]>(base + kLayout.smileHistory);
  t->kidHistory = reinterpret_cast<ZssdHistoryRect(*)[kZssdHistory]>(base + kLayout.kidHistory);
  t->matched = reinterpret_cast<int32_t*>(base + kLayout.matched);
  t->trackScale = reinterpret_cast<int32_t*>(base + kLayout.trackScale);
  t->trackKid = reinterpret_cast<int32_t*>(base + kLayout.trackKid);
  t->smileMisses = reinterpret_cast<int32_t*>(base + kLayout.smileMisses);
  t->kidMisses = reinterpret_cast<int32_t*>(base + kLayout.kidMisses);
  t->smileHistoryCount = reinterpret_cast<int32_t*>(base + kLayout.smileHistoryCount);
  t->kidHistoryCount = reinterpret_cast<int32_t*>(base + kLayout.kidHistoryCount);
  t->prevFaceCount = 0;
  // Covers the track slots only, 20 x 4 = 80 bytes, though the area has kZssdSlots entries.
  t->matchedBytes = kZssdTracks * 4;
}

}  // namespace

ZssdTrackTable* CreateTrackTable(MHandle pool) {
  auto* t = static_cast<ZssdTrackTable*>(MMemAlloc(pool, uint32_t(kLayout.total)));
  if (t) ResetTrackTable(t);
  return t;
}

void ResetTrackTable(ZssdTrackTable* t) {
  // This wipes the header's pointers too, so PointAreas has to follow.
  std::memset(t, 0, kLayout.total);
  PointAreas(t);
}

void CopyHistory(ZssdTrackTable& t, int32_t from, int32_t to, bool kid) {
  if (kid) {
    // Copies the full row whatever the count says. The slots must differ, as memcpy does not allow
    // overlap.
    std::memcpy(t.kidHistory[to], t.kidHistory[from], sizeof(t.kidHistory[0]));
    t.kidMisses[to] = t.kidMisses[from];
    t.kidHistoryCount[to] = t.kidHistoryCount[from];
  } else {
    std::memcpy(t.smileHistory[to], t.smileHistory[from], sizeof(t.smileHistory[0]));
    t.smileMisses[to] = t.smileMisses[from];
    t.smileHistoryCount[to] = t.smileHistoryCount[from];
  }
}

// Leaves the source slot and both matched flags as they are; the caller updates the flags.
void MoveTrack(ZssdTrackTable& t, int32_t from, int32_t to) {
  t.prevRects[to] = t.prevRects[from];
  t.trackScale[to] = t.trackScale[from];
  t.trackKid[to] = t.trackKid[from];
  CopyHistory(t, from, to, false);
  CopyHistory(t, from, to, true);
}

void ClearHistories(ZssdTrackTable& t, int32_t slot) {
  std::memset(t.smileHistory[slot], 0, sizeof(t.smileHistory[0]));
  std::memset(t.kidHistory[slot], 0, sizeof(t.kidHistory[0]));
  t.smileMisses[slot] = t.kidMisses[slot] = t.smileHistoryCount[slot] = t.kidHistoryCount[slot] = 0;
}

}  // namespace zssd
