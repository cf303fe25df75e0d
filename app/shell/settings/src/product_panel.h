// The product panel of "about.aui", shared by the splash and the About box.
#pragma once

#include "app/shell/framework/qim_window.h"

#include <string>

// Gives "cata_Pro" the handler (all events) and shows it, hides "cata_about", and shows the
// version: none hides "version_num"; otherwise it goes into "version_num1" when the layout
// has one, else into "version_num", which is shown.
void ShowProductPanel(CQUVQimWindow& window, QimElementHandler handler, const std::u16string& version);
