// The base of the video step panel: the workflow's step-panel base with its layout taken from
// the plug-in's own bundle by name. The layout is not hidden when made; DeactiveSelf hides it.
#pragma once

#include "app/shell/workflow/option_panel.h"

namespace sprocka {

class COptionPanel : public ::COptionPanel {
 public:
  // Makes layout `name` of the plug-in's "UI" folder inside `parent` (at the end, both
  // anchors 3); a null parent or a layout that cannot be made leaves the panel without one.
  COptionPanel(qim::Panel* parent, const char16_t* name);
};

}  // namespace sprocka
