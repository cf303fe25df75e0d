// What the controller does when the video plug-in or the print-ordering library hands control
// back.
#include "app/intake/filetypes/quv_function.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/result_picture_taker.h"
#include "app/shell/workflow/result_view_step.h"

namespace {

constexpr int32_t kMsgSaveFirst = 0xA8;
constexpr int32_t kVideoDpi = 300;

int32_t ViewStepOf(int32_t type) {
  return type == PANO_VERTICAL ? OP_VIEW_V : OP_VIEW;
}

// Leaving ordering for the photo step drops the result; unsaved edits are offered for saving
// first. False when the user stays in ordering.
bool MayDropResult(IResultViewStep& view) {
  if (!g_pMainFrame->ISEdited()) return true;
  const int32_t answer = QMessageBox(kMsgSaveFirst, kMbYesNoCancel | kMbIconQuestion);
  if (answer == kIdYes) return view.SavePanorama() != 0;
  return answer == kIdNo;
}

}  // namespace

int32_t MainFrame::VideoPanelProc(intptr_t, int32_t) {
  if (g_pMainFrame) g_pMainFrame->ActivateOptionPanel(OP_GETPHOTO);
  return 1;
}

int32_t MainFrame::VideoMenuProc(intptr_t, int32_t) {
  if (g_pMainFrame) g_pMainFrame->UpdateMenuItemState();
  return 1;
}

int32_t MainFrame::VideoResultProc(intptr_t, char** dib, SRect32 crop, intptr_t vertical) {
  MainFrame* frame = g_pMainFrame;
  if (!frame) return 1;
  frame->m_bAutoStitch = 0;
  frame->m_bVideoResult = 1;
  const int32_t type = vertical == 1 ? PANO_VERTICAL : PANO_HORIZONTAL;
  const int32_t step = ViewStepOf(type);
  frame->ActivateOptionPanel(step);
  frame->SetPanoramaType(type);
  if (!dib || !frame->StepAs<IResultViewStep>(step)) return 1;
  // The mosaic is the plug-in's: it is corrected in place and written before we return.
  QUVFUNCTION::Sharpness(dib);
  QUVFUNCTION::AutoExpoSual(dib);
  frame->SetDpi(kVideoDpi, kVideoDpi);
  ResultArrival arrival;
  arrival.dib = dib;
  arrival.crop = crop;
  arrival.canBack = 1;
  EnterResultView(step, arrival);
  return 1;
}

int32_t MainFrame::PanelProc(intptr_t picture, int32_t code) {
  MainFrame* frame = g_pMainFrame;
  auto* handedBack = reinterpret_cast<qim::Picture*>(picture);
  if (!frame) {
    if (handedBack && (code == 1 || code == 2)) handedBack->Release();
    return 1;
  }
  const int32_t type = frame->GetPanoramaType();
  switch (code) {
    case 0: {
      auto* view = frame->StepAs<IResultViewStep>(ViewStepOf(type));
      if (view && !MayDropResult(*view)) return 1;
      frame->m_bVideoResult = 0;
      frame->ActivateOptionPanel(OP_GETPHOTO);
      if (!view) return 1;
      // The edit and print steps give their references back before the view lets it go.
      const int32_t editStep = type == PANO_VERTICAL ? OP_EDIT_V : OP_EDIT;
      if (auto* edit = frame->StepAs<IResultPictureTaker>(editStep)) edit->DropResult();
      if (auto* print = frame->StepAs<IResultPictureTaker>(OP_PRINT)) print->DropResult();
      view->ClearForNewResult();
      return 1;
    }
    case 1:
      if (handedBack) handedBack->Release();
      frame->ActivateOptionPanel(ViewStepOf(type));
      return 1;
    case 2:
      if (handedBack) handedBack->Release();
      frame->ActivateOptionPanel(type == PANO_VERTICAL ? OP_EDIT_V : OP_EDIT);
      return 1;
    case 3:
      frame->ActivateOptionPanel(OP_PRINT);
      return 1;
    default:
      return 1;
  }
}
