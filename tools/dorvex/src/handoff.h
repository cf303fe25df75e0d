// The QuickTime VR hand-off as the movie builder takes it: a BMP named ".<name>.bmp" (turned
// by 90 degrees, its height a multiple of 24) becomes the movie "<name>.MOV" beside it.
#pragma once

#include <string>

namespace dorvex {

// The movie's path for a hand-off file: the folder kept, the leading "." and the extension
// dropped, ".MOV" added. Empty when no name is left.
std::string MovieNameFor(const std::string& handoffPath);

}  // namespace dorvex
