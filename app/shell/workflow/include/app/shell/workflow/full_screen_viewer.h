// The full-screen viewer the result view and the edit step open, set by its own module so that
// neither step depends on it. Main thread only.
#pragma once

#include <functional>

#include "qim/picture/picture.h"

// Runs modally over the main window.
void SetFullScreenViewer(std::function<void(qim::Picture*)> viewer);
// Runs it; nothing when none is set.
void RunFullScreenViewer(qim::Picture* picture);
