// snap-layout: renders one layout file alone to a PNG, for reviewing screens.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace snaplayout {

// Runs the command with its arguments (without the program name): `<file.aui> -o out.png`.
// 0 on success; 2 for wrong usage; 1 when the layout cannot be loaded or the PNG written.
// Messages go to `err`.
int Run(const std::vector<std::string>& args, std::ostream& err);

}  // namespace snaplayout
