/*
 * Builds a step panel by making the plug-in's layout first, handing it to the workflow's base
 * class and then inserting the resulting panel into the parent.
 */
#include "option_panel.h"

#include "sprocka_res.h"

namespace sprocka {
namespace {

qim::Ref<qim::Panel> LayoutFor(qim::Panel* parent, const char16_t* name) {
  return parent && name ? CreatePluginLayout(name) : nullptr;
}

}  // namespace

COptionPanel::COptionPanel(qim::Panel* parent, const char16_t* name)
    : ::COptionPanel(parent, LayoutFor(parent, name).get()) {
  qim::Panel* panel = GetPanel();
  if (!panel) return;
  panel->InsertInto(parent, -1);
  panel->SetAnchor(3);
  panel->SetAnchor2(3);
}

}  // namespace sprocka
