/*
 * Runs the registration calls of the steps, the save flow, the viewer and the plug-in bindings in
 * one fixed sequence. It passes no arguments and keeps no state, so a further step joins the
 * program through its include and a call in this list.
 */
#include "app/quillora/program_panels.h"

#include "app/edit/editstep/edit_panel.h"
#include "app/edit/export/main_save_flow_host.h"
#include "app/edit/print/print_panel.h"
#include "app/intake/orderstep/adjust_order_panel.h"
#include "app/intake/photostep/get_photo_panel.h"
#include "app/intake/tilestep/adjust_order_tile_panel.h"
#include "app/quillora/bindings/quillora_bindings.h"
#include "app/stitchui/finetune/fine_tune_panel.h"
#include "app/stitchui/fullscreen/full_screen_dlg.h"
#include "app/stitchui/manual/manual_panel.h"
#include "app/stitchui/view/result_view_entry.h"

void RegisterProgramPanels() {
  RegisterMainSaveFlowHost();
  RegisterPhotoStep();
  RegisterResultViewStep();
  RegisterEditStep();
  RegisterManualStep();
  RegisterFineTuneStep();
  RegisterPluginBindings();
  RegisterFullScreenViewer();
  intake::RegisterOrderStep();
  intake::RegisterTileStep();
  RegisterPrintStep();
}
