// Small platform tools of the user-interface code: the one-event pump of busy windows, the
// synthetic mouse-moved event, cursors by number, the toolbox version, revealing a file, and
// file references on POSIX paths.
#pragma once

#include <cstdint>
#include <string>

#include "qim/window/window.h"

// A reference to an existing file or folder: its folder (absolute, symbolic links resolved)
// and its name.
struct FSSpec {
  std::string parent;
  std::string name;
};

// Takes the next pending event without waiting and delivers it (a press with the events up to
// its release); nothing without a window or without an event.
void Mac_ProcessEvent(qim::Window* window);
// A synthetic mouse-moved event, so hover states follow the mouse after elements changed.
void Mac_SendMouseEventToWindow(qim::Window* window);
// Sets the application cursor of that number from the platform's table; an unknown number
// leaves the cursor as it is. The colour flag has no meaning here.
void Mac_ChangeCursor(int32_t id, int32_t colour);
// major * 256 + minor * 16 + patch of the user-interface toolbox; there is none here: 0.
int32_t GetOSVersion();
// Shows the file in the file manager; nothing when the path does not exist.
void ExploreFile(const char* path);

// 1 when the path names an existing file or folder.
int32_t Mac_GetFileByPath(const char* path, FSSpec* spec);
// The POSIX path into `path` (1024 bytes); 0 when it does not fit or the reference is empty.
int32_t Mac_GetPathByFile(const FSSpec& spec, char* path);
// 1 when both name the same item: same folder, names equal without regard to case.
int32_t Mac_CompareFSSpec(const FSSpec& a, const FSSpec& b);
