#include "app/shell/workflow/result_view_step.h"

#include "app/shell/workflow/main_frame.h"

IResultViewStep* EnterResultView(int32_t step, const ResultArrival& arrival) {
  if (!g_pMainFrame || (step != OP_VIEW && step != OP_VIEW_V)) return nullptr;
  g_pMainFrame->ActivateOptionPanel(step);
  auto* view = g_pMainFrame->StepAs<IResultViewStep>(step);
  if (!view) {
    if (arrival.releaseEngineResult) arrival.releaseEngineResult();
    return nullptr;
  }
  return view->ShowResult(arrival) ? view : nullptr;
}
