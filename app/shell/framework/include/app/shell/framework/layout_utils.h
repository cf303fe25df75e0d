// Free functions around layouts and elements: loading a layout through a file manager, a
// layout as a window's surface or as a pop-up over an owner element, element rectangles,
// partial invalidation, scroll bar and slider values, and fitting a picture into a preview.
// They hold no state and do nothing (or answer 0 or an empty rectangle) for a missing
// element, file manager or name.
#pragma once

#include <cstdint>
#include <string>

#include "app/shared/geometry_types.h"
#include "qim/file_manager.h"
#include "qim/panel.h"
#include "qim/window/popup.h"
#include "qim/window/window.h"

// The name a layout goes by: its file name without folder and ".aui" ("MainFrame").
std::string LayoutNameOf(const char* file);

// The layout's root with one reference for the caller; the name must be one the file manager
// resolves as it stands.
qim::Ref<qim::Panel> LoadAui(const char* name, qim::FileManager* files);
// Makes the layout the content of a window that has none yet; the root is shown, enabled and
// returned (the window holds it).
qim::Panel* GenObjFromAuiFile(qim::Window* window, const char* name, qim::FileManager* files);
// Opens the layout as a pop-up over the owner's window at `position` (window coordinates) and
// returns its root, or null. The surface goes to `out` (the caller closes it with
// ReleasePopupSurface), or is left to the window when `out` is null.
qim::Panel* PopupAui(qim::Window* window, qim::FileManager* files, const char* name, const POINT* position,
                     qim::Element* owner, qim::PopupSurface** out);
void ReleasePopupSurface(qim::PopupSurface* surface);
// The layout a pop-up was opened from (without ".aui"), or "" for a root that is no open
// pop-up of PopupAui.
std::string PopupLayoutName(const qim::Panel* root);

// Places the element at rect (in its parent) and announces the change; with `redraw` it is
// also redrawn at once.
void SetQimDstRect(qim::Element* element, const SRect32& rect, bool redraw);
// (x, y, x + width, y + height), (x, y) in window coordinates.
void GetQimRect(qim::Element* element, SRect32& rect);
// The same with (x, y) in the parent.
void GetQimRect2(qim::Element* element, SRect32& rect);
// Invalidates the element, or only the part of `rect` (element coordinates) inside it.
void Ele_InvalidateRect(qim::Element* element, const SRect32* rect);

int32_t Scr_GetPos(qim::Element* element);
void Scr_SetPos(qim::Element* element, int32_t position);
void Scr_SetRange(qim::Element* element, int32_t minimum, int32_t maximum);
void Scr_GetRange(qim::Element* element, int32_t* minimum, int32_t* maximum);
void Scr_SetPage(qim::Element* element, int32_t page);
void Scr_GetPage(qim::Element* element, int32_t* page);
void Scr_SetStep(qim::Element* element, int32_t first, int32_t second);
void Scr_GetStep(qim::Element* element, int32_t& first, int32_t& second);

// Centres a picture of width x height in `area` (changed in place) at the scale that fits;
// without `enlarge` small pictures keep scale 1. Returns the scale; 1.0 for a null area.
double NavFitInRect(MacRect* area, int32_t width, int32_t height, unsigned char enlarge);
