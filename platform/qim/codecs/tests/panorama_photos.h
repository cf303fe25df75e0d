// The shared test photos' panorama folder, with a trailing slash.
#pragma once

#include <string>

namespace qim::codecs {

inline const std::string kPanorama = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/";

}  // namespace qim::codecs
