// One entry of an order under construction by the automatic ordering.
#pragma once

struct MATCH_DATA {
    long lCol;  // the image's cell as the grid stood before ordering
    long lRow;
    long lDx;  // offset of the successor (right neighbour in a tile row)
    long lDy;
    long lDownDx;  // offset of the image below (tile grids)
    long lDownDy;
    long lIndex;       // for a waiting alternative: the order position it would fill
    double dCost;      // link to the successor; the "no link" cost while there is none
    double dDownCost;  // link to the image below
};
