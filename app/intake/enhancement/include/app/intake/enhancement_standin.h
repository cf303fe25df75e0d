// What the stand-in of the enhancement functions was asked, for the callers' tests.
#pragma once

#include "app/intake/image_enhancement_api.h"

#include <string>
#include <vector>

struct ZceStandInCall {
    std::string function;
    bool withPool;
    ZceImage image;  // as passed; cleared for calls without an image
    int level;
};

// The calls since the last take, in order.
std::vector<ZceStandInCall> TakeZceStandInCalls();
