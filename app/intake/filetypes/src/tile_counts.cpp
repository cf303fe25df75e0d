/*
 * Answers from a fixed list, so zero and negative counts give 0.
 */
#include "app/intake/filetypes/quv_function.h"

long NumCanBeTileStitch(long count) {
  switch (count) {
    case 4:
    case 6:
    case 8:
    case 9:
    case 12:
    case 16:
      return 1;
    default:
      return 0;
  }
}
