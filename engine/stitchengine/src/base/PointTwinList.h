// Point twins of a neighbouring pair: m_ptThis lies in the image owning the
// list (left or upper), m_ptOther is the same scene point in the neighbour.
#pragma once

#include "tessaro/tessaro.h"

struct PointTwin {
    tagPOINT m_ptThis;
    tagPOINT m_ptOther;
};

struct PointTwinList {
    static constexpr long kCapacity = 40;
    long m_lCount;
    PointTwin m_twin[kCapacity];
};
