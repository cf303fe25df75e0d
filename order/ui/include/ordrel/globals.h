// Ordrel's process-wide state. Set and cleared on the main thread by the exported entry
// points and the order frame; every order screen reads it.
#pragma once

namespace qim {
class Window;
}

namespace ordrel {

class COrderFrame;

// The single order frame; null before the order panel is made and after it is gone.
extern COrderFrame* g_OrderPanel;
// The window behind the host's root panel: the parent of every message box of Ordrel.
extern qim::Window* g_hFrameWnd;
// Layout scale of the order screens: the toolkit's display scale, at most kMaxRatio.
extern double g_dRatio;
// The list-control plug-in the history panel's list lives in (a loaded library handle).
extern void* g_hListContainer;

inline constexpr double kMaxRatio = 1.3;
// The display scale capped for the order screens.
double OrderScreenRatio();

}  // namespace ordrel
