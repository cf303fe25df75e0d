/*
 * Saves or orders a picture with its border and texts laid in. The frame is merged only for the
 * save or the copy, then taken out again, so the picture on screen stays editable.
 */
#include "app/edit/editstep/framed_picture.h"

#include "app/shell/saveflow/main_save_flow.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/plugin_bindings.h"
#include "app/shell/workflow/step_panels.h"

void MergeFrameInto(qim::Picture* picture) {
  CSaveFlow& flow = MainSaveFlow();
  flow.AddBorderLayIntoPict(picture);
  flow.AddAllTextLayIntoPict(picture);
}

void UnmergeFrameFrom(qim::Picture* picture) {
  CSaveFlow::DelBorderTextLayFromPict(picture);
}

int32_t SaveFramedPicture(qim::Picture* picture) {
  if (!picture) return 0;
  CSaveFlow& flow = MainSaveFlow();
  const int32_t noWebFormats = CSaveFlow::OffersWebFormats(picture->Width(), picture->Height()) ? 0 : 1;
  if (!flow.SavePanoStep1(noWebFormats, picture)) return 0;
  MergeFrameInto(picture);
  const int32_t result = flow.SavePanoStep2(picture);
  // Runs whatever the result, so a failed save does not leave the frame in the picture.
  UnmergeFrameFrom(picture);
  if (result && g_pMainFrame) g_pMainFrame->SetNeedSave(0);
  return result;
}

void OrderFramedCopy(qim::Picture* picture, int32_t sourceStep) {
  PluginBindings& orders = GetPluginBindings();
  if (!picture || !orders.OrderingReady()) return;
  MergeFrameInto(picture);
  qim::Picture* copy = picture->Copy();
  // The copy keeps the frame; the original is restored before the null check, so a failed copy
  // leaves nothing behind.
  UnmergeFrameFrom(picture);
  if (!copy) return;
  if (g_pMainFrame) g_pMainFrame->ActivateOptionPanel(OP_ONLINE);
  orders.EnterProductSetting(copy, sourceStep);
  copy->Release();
  if (g_pMainFrame) g_pMainFrame->UpdateMenuOrderLine();
}
