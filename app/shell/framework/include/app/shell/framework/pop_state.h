// The main window while something pops up over it (the progress window): its layout disabled
// and the keyboard focus put aside, then both given back.
#pragma once

#include <cstdint>

// Non-zero: remembers the focused element and disables the main window's root panel; zero:
// enables the root panel again and gives the focus back to the remembered element.
void Mac_ChangePopState(int32_t flag);
