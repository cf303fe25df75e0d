// One candidate neighbour of an image, found by the automatic ordering.
#pragma once

struct ORDER_PARAM {
    long lCol;
    long lRow;
    long lDx;  // the neighbour's pixel (u, v) falls on this image's (u + lDx, v + lDy)
    long lDy;
    double dCost;  // lower is better
};
