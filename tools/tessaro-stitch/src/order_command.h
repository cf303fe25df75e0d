// `tessaro-stitch order`: loads photos, lets the engine find their order and
// prints it on standard output, one path per line (a tile grid adds a last
// line "grid <cols>x<rows>"); pair costs and timing go to standard error.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tessaro/tessaro.h"

struct OrderRequest {
    tagStitchStyle style = STITCH_HORIZONTAL;
    std::vector<std::string> photos;
};

// "row", "column", "360" or "tile"; false for anything else.
bool ParseOrderStyle(const std::string& name, tagStitchStyle& style);
// Exit codes as for `load`; no order found is a failure.
int RunOrder(const OrderRequest& request, std::ostream& out, std::ostream& err, bool showProgress);
// The sub-command's arguments after "order": parses them and runs.
int OrderMain(int argc, char** argv);
