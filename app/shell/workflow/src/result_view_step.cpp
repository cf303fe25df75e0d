#include "app/shell/workflow/result_view_step.h"

#include "app/shell/stitch/stitch.h"
#include "app/shell/workflow/main_frame.h"

ResultArrival StitchedArrival(CStitch* stitch, DIBHandle dib, qim::Picture* picture) {
  ResultArrival arrival;
  arrival.dib = dib;
  arrival.picture = dib ? nullptr : picture;
  if (stitch) stitch->GetCropRect(arrival.crop);
  arrival.canBack = 1;
  if (stitch && dib) arrival.releaseEngineResult = [stitch] { stitch->ReleaseResultDIB(); };
  return arrival;
}

IResultViewStep* EnterResultView(int32_t step, const ResultArrival& arrival) {
  if (!g_pMainFrame || (step != OP_VIEW && step != OP_VIEW_V)) return nullptr;
  // A file may land in the other orientation's view: the hidden one must not keep the old
  // panorama or its hold on the result file.
  if (!arrival.canBack) {
    for (int32_t slot : {OP_VIEW, OP_VIEW_V}) {
      if (auto* view = g_pMainFrame->StepAs<IResultViewStep>(slot)) view->ClearForNewResult();
    }
  }
  g_pMainFrame->ActivateOptionPanel(step);
  auto* view = g_pMainFrame->StepAs<IResultViewStep>(step);
  if (!view) {
    if (arrival.releaseEngineResult) arrival.releaseEngineResult();
    return nullptr;
  }
  return view->ShowResult(arrival) ? view : nullptr;
}
