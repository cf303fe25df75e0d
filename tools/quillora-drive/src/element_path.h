// Where a script's PATH leads. The first segment names a window by its layout name (without
// ".aui"), a pop-up by its layout name, or "front" (the top modal window, else the active
// window, else the main window). Each further segment is an element name found nested below
// the previous one, or the layout name of a dialog, box or pop-up open over the window so
// far ("MainFrame/straighten/butn_right"). "name#k" takes the k-th match (1 is the first); a
// number after an album names its item panel of that index (0 is the first item).
#pragma once

#include <string>

#include "qim/element.h"
#include "qim/window/window.h"

namespace drive {

struct PathTarget {
  qim::Window* window = nullptr;
  qim::Element* element = nullptr;  // the window's layout root when the path names a window
  bool isWindow = false;            // the path names a window or pop-up itself
};

// False with `why` set when a segment cannot be found.
bool ResolvePath(const std::string& path, PathTarget& target, std::string& why);
// The front window as "front" means it; null when there is none.
qim::Window* FrontWindow();
// A window's layout name, "" for a window that the framework did not make.
std::string WindowName(const qim::Window& window);

}  // namespace drive
