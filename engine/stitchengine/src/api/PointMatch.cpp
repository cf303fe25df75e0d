// PSAutoMatch: snaps a point the user placed in a cell onto the scene point
// shown at a point of its neighbour.
#include <algorithm>
#include <cmath>

#include "StitchMatch.h"
#include "StitchOptions.h"
#include "Boundary.h"
#include "tessaro/tessaro.h"

extern "C" long PSAutoMatch(StitchHandle h, tagPOINT cell, unsigned long bRight, double zoom,
                            tagPOINT* pointInNeighbour, tagPOINT* pointInCell) {
    // A view scale of 0 or less (or NaN) gives no search radius.
    if (!h || !pointInNeighbour || !pointInCell || !(zoom > 0.0)) return StitchErrInput;
    return GuardEntryPoint([&] {
        const double r = std::min(32.0 / zoom, 100.0);
        CStitchMatch match(h);
        return match.AutoMatchForFineTune(cell, bRight, static_cast<long>(r), pointInNeighbour,
                                          pointInCell);
    });
}
