/*
 * Picks the photos taken close in time to a clicked one and returns their indexes. It first widens
 * a run around the click, photo by photo, and then, if the run exceeds the maximum, fills the
 * result outwards by distance in time. An untrimmed result is ascending; a trimmed one starts with
 * the clicked index.
 */
#include "app/intake/thumbs/time_group.h"

#include <algorithm>
#include <cstdlib>

std::vector<size_t> SelectTimeGroup(const std::vector<int64_t>& times, size_t clicked, int32_t maximum) {
  const auto n = static_cast<int64_t>(times.size());
  const auto k = static_cast<int64_t>(clicked);
  if (k >= n || maximum < 1) return {};
  int64_t lo = k, hi = k;
  int64_t tmin = times[size_t(k)], tmax = tmin;
  const auto joins = [&](int64_t i) {
    return times[size_t(i)] >= tmin - kGroupGapSeconds && times[size_t(i)] <= tmax + kGroupGapSeconds;
  };
  const auto widen = [&](int64_t i) {
    tmin = std::min(tmin, times[size_t(i)]);
    tmax = std::max(tmax, times[size_t(i)]);
  };
  for (int64_t i = k - 1; i >= 0 && k - i <= kGroupReach && joins(i); --i) {
    widen(i);
    lo = i;
  }
  for (int64_t i = k + 1; i < n && i - k <= kGroupReach && joins(i); ++i) {
    widen(i);
    hi = i;
  }

  std::vector<size_t> chosen;
  if (hi - lo + 1 <= maximum) {
    for (int64_t i = lo; i <= hi; ++i) chosen.push_back(size_t(i));
    return chosen;
  }
  const auto distance = [&](int64_t i) { return std::llabs(times[size_t(i)] - times[size_t(k)]); };
  chosen.push_back(size_t(k));
  int64_t a = std::max(k - 1, lo), b = std::min(k + 1, hi);
  while (static_cast<int32_t>(chosen.size()) < maximum) {
    const bool below = a >= lo && a != k, above = b <= hi && b != k;
    if (!below && !above) break;
    // A tie takes the later photo: times 10 s apart, index 30 and a maximum of 40 give 11 to 50.
    if (below && (!above || distance(a) < distance(b))) {
      chosen.push_back(size_t(a--));
    } else {
      chosen.push_back(size_t(b++));
    }
  }
  return chosen;
}
