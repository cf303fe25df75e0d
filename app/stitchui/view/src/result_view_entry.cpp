#include "app/stitchui/view/result_view_entry.h"

#include "app/shell/framework/message_box.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/result_view_step.h"
#include "app/shell/workflow/step_panels.h"
#include "app/stitchui/view/view_panorama_panel.h"
#include "qim/picture/picture.h"
#include "qim/window/application.h"

namespace {

constexpr int32_t kMsgOpenUnreadable = 226;
constexpr int32_t kMsgTooNarrow = 181;
constexpr int32_t kStrReady = 17;
constexpr int32_t kMinPanoramaWidth = 200;

}  // namespace

int32_t CViewPanoramaPanel::ShowResult(const ResultArrival& arrival) {
  const int32_t written = arrival.dib ? WriteToOrgFile(arrival.dib) : WriteToOrgFile(arrival.picture);
  SetCropRect(arrival.crop);
  if (arrival.releaseEngineResult) arrival.releaseEngineResult();
  if (!written || !SetStitchPict(1)) return 0;
  SetCanBack(arrival.canBack);
  SetNeedSave(arrival.canBack);
  UpdateMainNeedSave();
  return 1;
}

int32_t EnterOpenedPanorama(qim::Picture* picture) {
  if (!g_pMainFrame || !picture) return 0;
  if (picture->Width() < kMinPanoramaWidth) {
    QMessageBox(kMsgTooNarrow, kMbIconWarning);
    return 0;
  }
  // Both views let go of what they showed: the file may land in the other orientation's
  // panel, and the hidden one must not keep the old panorama or its hold on the result file.
  for (int32_t slot : {OP_VIEW, OP_VIEW_V}) {
    if (auto* view = g_pMainFrame->StepAs<CViewPanoramaPanel>(slot)) view->ClearForNewResult();
  }
  picture->SetSaveOption(qim::kSaveOptionOrientation, 1);
  char16_t ready[64] = {};
  ResLoadString(kStrReady, ready, 64);
  g_pMainFrame->SetStatusText(ready, 0);
  const bool vertical = picture->Width() < picture->Height();
  g_pMainFrame->SetPanoramaType(vertical ? PANO_VERTICAL : PANO_HORIZONTAL);
  ResultArrival arrival;
  arrival.picture = picture;
  arrival.canBack = 0;
  const int32_t step = vertical ? OP_VIEW_V : OP_VIEW;
  if (!EnterResultView(step, arrival)) return 0;
  if (auto* view = g_pMainFrame->StepAs<CViewPanoramaPanel>(step)) view->BeginCrop(0);
  return 1;
}

int32_t OpenPanoramaIntoView() {
  if (!g_pMainFrame) return 0;
  char path[1024] = {};
  if (!OpenPanorama(path)) return 0;
  qim::Application& app = qim::Application::Get();
  app.SetThemeCursor(7);
  long error = 0;
  qim::Ref<qim::Picture> picture(OpenImgFile(path, &error, 0, nullptr, nullptr, 1));
  if (picture) {
    int32_t xDpi = 300, yDpi = 300;
    GetImgFileDpiInfo(path, &xDpi, &yDpi);
    g_pMainFrame->SetDpi(xDpi, yDpi);
  }
  app.SetThemeCursor(0);
  if (!picture) {
    QMessageBox(kMsgOpenUnreadable, kMbIconWarning);
    return 0;
  }
  return EnterOpenedPanorama(picture.get());
}

void RegisterResultViewPanels() {
  for (int32_t slot : {OP_VIEW, OP_VIEW_V}) {
    RegisterStepPanel(slot, [](int32_t, qim::Panel* parent, const char* layout) -> COptionPanel* {
      return new CViewPanoramaPanel(parent, layout);
    });
  }
}
