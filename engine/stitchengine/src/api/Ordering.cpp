// PSAutoOrder.
#include <algorithm>
#include <cstring>

#include "AutoOrder.h"
#include "Host.h"
#include "StitchOptions.h"
#include "Boundary.h"
#include "tessaro/tessaro.h"

namespace {

// Settles a starting grid, lets CAutoOrder rearrange the elements, then copies their paths back in
// the new order. The host's paths, cols and rows are written only after a zero result, so a failed
// run leaves them as they were.
long AutoOrder(CStitchOptions* o, unsigned char paths[][1024], long* cols, long* rows,
               long bReturnGrid, long maxCols, long maxRows) {
    CStitchMatrix& m = o->m_matrix;
    // A freshly loaded tile set is one row: start from a grid that holds it.
    if (m.m_lStyle == STITCH_TILE && m.m_lCols * m.m_lRows != m.m_lCount) {
        // With 9 tiles and maxCols 10 the call gets 2 and min(9 / 2, 10) = 4 as its column
        // arguments.
        long c = 0, r = 0;
        CAutoOrder::FallbackTileGrid(m.m_lCount, 2, std::min(m.m_lCount / 2, maxCols), maxRows, &c,
                                     &r);
        m.m_lCols = c;
        m.m_lRows = r;
    }
    o->m_bSearchGrid = bReturnGrid;
    // The host's grid counts only when it holds the whole set: 4 by 3 is taken for 12 images and
    // ignored for 11.
    if (!bReturnGrid && *cols * *rows == m.m_lCount) {
        m.m_lCols = *cols;
        m.m_lRows = *rows;
    }
    long result;
    {
        CAutoOrder order(o, 0);
        result = order.Run(maxCols, maxRows, 0);
    }
    if (result != 0) {
        Host::ShowProgress(100);
        return result;
    }
    for (long i = 0; i < m.m_lCount && i < m.m_lLength; ++i)
        std::memcpy(paths[i], m.m_pElements[i].m_szPath, 1024);
    if (bReturnGrid) {
        *cols = m.m_lCols;
        *rows = m.m_lRows;
    }
    return 0;
}

}  // namespace

extern "C" long PSAutoOrder(StitchHandle h, unsigned char paths[][1024], long* cols, long* rows,
                            long bReturnGrid, long maxCols, long maxRows) {
    if (!h || !paths || !cols || !rows) return StitchErrArgument;
    return GuardEntryPoint(
        [&] { return AutoOrder(h, paths, cols, rows, bReturnGrid, maxCols, maxRows); });
}
