/*
 * Looks up cursors by id in two constant tables, one for theme cursors and one for resource
 * cursors. The pointers returned lead into these tables, so they stay valid while the program runs
 * and are not to be freed; an unknown id gives null.
 */
#include "qim/window/cursor.h"

#include <algorithm>
#include <iterator>

namespace qim {

namespace {

constexpr CursorInfo kThemeCursors[] = {
    {kCursorArrow, true, "arrow"},
    {kCursorWatch, true, "watch"},
    {kCursorClosedHand, true, "closed-hand"},
    {kCursorOpenHand, true, "open-hand"},
    {kCursorPointingHand, true, "pointing-hand"},
    {kCursorNotAllowed, true, "not-allowed"},
};

// The ids jump from 148 to 1467, so they cannot serve as an index and the table is searched.
constexpr CursorInfo kResourceCursors[] = {
    {128, false, "crop-top-left"},     {129, false, "crop-top-right"}, {130, false, "crop-bottom-left"},
    {131, false, "crop-bottom-right"}, {132, false, "move"},           {133, false, "look-up"},
    {134, false, "look-down"},         {135, false, "look-left"},      {136, false, "look-right"},
    {137, false, "look-up-left"},      {138, false, "look-up-right"},  {139, false, "look-down-left"},
    {140, false, "look-down-right"},   {141, false, "zoom-in"},        {142, false, "zoom-out"},
    {143, false, "tile-swap"},         {144, false, "seam-point"},     {145, false, "seam-add"},
    {146, false, "seam-remove"},       {147, false, "seam-move"},      {148, false, "seam-forbidden"},
    {1467, false, "seam-may-add"},     {1468, false, "seam-not-here"},
};

// Taking the array by reference keeps its length, so tables of different sizes share one search
// and a new row needs no count changed.
template <size_t N>
const CursorInfo* Find(const CursorInfo (&table)[N], int32_t id) {
  auto it = std::find_if(std::begin(table), std::end(table), [id](const CursorInfo& c) { return c.id == id; });
  return it == std::end(table) ? nullptr : it;
}

}  // namespace

const CursorInfo* FindThemeCursor(int32_t id) {
  return Find(kThemeCursors, id);
}
const CursorInfo* FindResourceCursor(int32_t id) {
  return Find(kResourceCursors, id);
}

}  // namespace qim
