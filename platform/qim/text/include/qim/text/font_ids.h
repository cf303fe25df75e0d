// Numbers for installed faces, the way text layouts keep their font: 0 is no face, and one
// face keeps its number for the life of the process. Safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "qim/text/face.h"

namespace qim::text {

// 0 for an invalid face.
uint32_t FontIdOf(const FaceInfo& face);
// The face behind a number; invalid for 0 or a number never handed out.
FaceInfo FaceOfFontId(uint32_t id);
// FindNamedFace's answer as a number, 0 when nothing installed answers to the name. Answers
// are kept, so asking again costs no font lookup.
uint32_t FindFontIdByName(std::string_view name);

}  // namespace qim::text
