// Showing the About box (the settings area's CAboutDlg) over the main window. While it is up
// the main window takes no mouse input.
#pragma once

#include <cstdint>
#include <string>

// Shows the About box and returns when it is closed.
void ShowAboutBox(const std::u16string& version);

// True while a message box or the About box is up.
extern int32_t g_isAboutPopup;
