// The shared test photos' panorama folder, with a trailing slash.
#pragma once

#include <string>

inline const std::string kPanorama = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/";
