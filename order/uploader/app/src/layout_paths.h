// Layouts and string tables of the uploader's own bundle ("UI" resources).
#pragma once

#include <string>

namespace remsa {

// "$M\" and the absolute path of UI/<name>.aui in the uploader's bundle; "" when it is missing.
std::u16string UiResourcePath(const char16_t* name);

}  // namespace remsa
