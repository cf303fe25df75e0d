// Whether the desktop opened what the program handed it (a page, a file or a folder), so that
// a caller can say so in words when nothing did.
#pragma once

#include <functional>

// Hands something on through `open`, which is false when it could not be handed on and else
// tells later, on any thread, whether the desktop's opener opened it. Waits a few seconds for
// that word; an opener still busy then has found a program for it.
bool DesktopOpened(const std::function<bool(std::function<void(bool opened)>)>& open);
