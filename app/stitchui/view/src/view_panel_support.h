// Small pieces the result view's source files share: status texts and event kinds.
#pragma once

#include <cstdint>
#include <string>

#include "app/shell/framework/string_res.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/panel_support.h"
#include "app/stitchui/view/view_panorama_panel.h"
#include "qim/events.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"

namespace result_view {

using namespace panel_support;

// Status text string `id`; with `now` one pending event is delivered so it shows at once.
inline void SetStatus(int32_t id, int32_t now = 0) {
  if (!g_pMainFrame) return;
  g_pMainFrame->SetStatusText(ResString(id).c_str(), now);
}

inline bool IsScrollEvent(int32_t code) {
  return code == qim::kEventScrollStep || code == qim::kEventScrollSet || code == qim::kEventScrollTrack;
}

inline bool IsPopupClosed(int32_t code) {
  return code == qim::kEventPopupClosed || code == qim::kEventPopupClosedHigh;
}

inline void* AsUserData(CViewPanoramaPanel* panel) {
  return static_cast<CQUVQimCallbackMap*>(panel);
}

}  // namespace result_view
