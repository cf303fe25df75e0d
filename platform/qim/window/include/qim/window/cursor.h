// Cursors by number: theme cursors and the application's cursor resources.
#pragma once

#include <cstdint>

namespace qim {

enum ThemeCursor : int32_t {
  kCursorArrow = 0,
  kCursorWatch = 7,
  kCursorClosedHand = 8,
  kCursorOpenHand = 9,
  kCursorPointingHand = 10,
  kCursorNotAllowed = 18,
};

struct CursorInfo {
  int32_t id;
  bool theme;         // a theme cursor, else a resource cursor
  const char* shape;  // what a display back end shows
};

// Null for an id the table lacks.
const CursorInfo* FindThemeCursor(int32_t id);
// Resource cursors 128 to 148 (crop handles, viewer directions, tile swap, seams), and the seam
// step's 1467 (a point may go here) and 1468 (not here).
const CursorInfo* FindResourceCursor(int32_t id);

}  // namespace qim
