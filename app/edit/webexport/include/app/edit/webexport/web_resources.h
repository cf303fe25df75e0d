// Where the viewer exports find their templates: the language folder "ResDll" of the
// application bundle (the user's language, else English), sub-folders "FLASH/" and "PTView/".
#pragma once

#include <string>

// <bundle>/Contents/Language/ResDll/<lang>/FLASH/<name> into `out` (1024 bytes); 1, or 0
// when there is no language folder or the path does not fit.
int GetTemplatePath(const char* name, char* out);
// <bundle>/Contents/Language/ResDll/<lang>/PTView/ when that folder exists, else "".
std::string GetPTViewFolder();
