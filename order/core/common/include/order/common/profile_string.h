// Configuration values from a bundle's Info.plist.
#pragma once

#include <cstdint>

// Looks key up in the Info.plist of the bundle with identifier bundleId
// (section is not used). A string value is copied into out, cut to at most max
// UTF-16 units without splitting a character, and answers 1; otherwise the
// default (cut the same way) is copied and the answer is 0. out must hold
// max + 1 units: the text is always terminated.
int LoadProfileString(const char16_t* section, const char16_t* key, const char16_t* defaultValue, char16_t* out,
                      int32_t max, const char16_t* bundleId);
