// The frame-sequence track table: made zero-filled in one pool block, reset in place, and the
// copies between a track's slot and the working slot.
#pragma once

#include "smile/zssd.h"

namespace zssd {

// Null when the pool has no room. Freed with one MMemFree.
ZssdTrackTable* CreateTrackTable(MHandle pool);
// Zero-fills the whole block and points the header at its areas again.
void ResetTrackTable(ZssdTrackTable* table);

// Copies the history, miss counter and history count of one cascade (kid or smile) from slot
// `from` to slot `to`.
void CopyHistory(ZssdTrackTable& t, int32_t from, int32_t to, bool kid);
// Moves everything of slot `from` to slot `to`: face, scale, kid flag and both histories.
void MoveTrack(ZssdTrackTable& t, int32_t from, int32_t to);
// Empties both histories and all four counters of a slot.
void ClearHistories(ZssdTrackTable& t, int32_t slot);

}  // namespace zssd
