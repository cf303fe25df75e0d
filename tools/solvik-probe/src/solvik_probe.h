// solvik-probe: drives the staged media service as the photo step does, in a headless window.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace solvikprobe {

// solvik-probe [--app <Quillora.app>] [--snap <file.png>]; 0 unless the arguments are wrong,
// the snapshot cannot be written or the service bundle cannot be loaded.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace solvikprobe
