// `tessaro-stitch load`: loads photos into an engine instance and prints the
// level plan, the pyramid of every photo and the timing, then releases the
// instance and checks that every image and block went back.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tessaro/tessaro.h"

struct LoadRequest {
    tagStitchStyle style = STITCH_HORIZONTAL;
    tagStitchOutputSize size = OUTPUT_FULL;
    std::vector<std::string> photos;
};

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitImbalance = 3 };

// showProgress draws the engine's progress on stderr.
int RunLoad(const LoadRequest& request, std::ostream& out, std::ostream& err, bool showProgress);
