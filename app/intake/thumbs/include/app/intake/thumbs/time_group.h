// The shooting group around a clicked photo, by taking time: what the photo grid and the
// media browser select with one click when group selection is on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int32_t kGroupGapSeconds = 40;  // largest gap inside a shooting group
inline constexpr int32_t kGroupReach = 49;       // farthest group member, in candidates

// The time group around photo `clicked` of `times` (the candidates' taking times in list
// order): it grows downwards, then upwards, while each next photo lies within
// kGroupGapSeconds of the span so far and within kGroupReach of the clicked one. Up to
// `maximum` photos are chosen: the whole group in list order when it fits, else the nearest in
// time first (a tie takes the later photo), in the order they were chosen. Indices into
// `times`; none when `clicked` is out of range or `maximum` is below 1.
std::vector<size_t> SelectTimeGroup(const std::vector<int64_t>& times, size_t clicked, int32_t maximum);
