// Damaging a video file in place for tests of how damaged frames are reported.
#pragma once

#include <string>

namespace platform::media::testing {

// Turns over 64 bytes at each of five places through the middle third of the file: a JPEG
// picture may take one such change without any sign, hardly five. False when the file could
// not be read and written back.
bool DamageMiddle(const std::string& path);

}  // namespace platform::media::testing
