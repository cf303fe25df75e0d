/*
 * Puts a panorama into the result view, either stitched by the engine or opened from a file.
 * ShowResult takes an arrival with a DIB or a picture, shows it and writes the working file that
 * later steps read, then sets the flags and, on request, lays the person's earlier turns and crop
 * over the new result. Opening a file goes from OpenPanoramaIntoView, which loads it, to
 * EnterOpenedPanorama, which checks its width and picks the upright or the wide view.
 */
#include "app/stitchui/view/result_view_entry.h"

#include <vector>

#include "app/shared/rect32.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/pictures/dib.h"
#include "app/shell/pictures/dib_picture.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/result_view_step.h"
#include "app/shell/workflow/step_panels.h"
#include "app/stitchui/view/view_panorama_panel.h"
#include "qim/picture/picture.h"
#include "qim/window/application.h"
#include "qim/window/back_end.h"

namespace {

constexpr int32_t kMsgOpenUnreadable = 226;
constexpr int32_t kMsgTooNarrow = 181;
constexpr int32_t kStrReady = 17;
constexpr int32_t kMinPanoramaWidth = 200;
constexpr int32_t kMsgUnreadable = 4;
// Multiplies pixels per metre to give dots per inch: 11811 becomes 299.9994.
constexpr double kInchesPerMetre = 0.0254;

// The engine's result as a picture, with the resolution its result file gives when read.
qim::Picture* PictureOfEngineResult(DIBHandle dib) {
  qim::Picture* picture = Dib2Pict(dib);
  if (!picture) return nullptr;
  const BITMAPINFOHEADER header = DibHeader(dib);
  if (header.biXPelsPerMeter > 0 && header.biYPelsPerMeter > 0)
    picture->SetDpi(header.biXPelsPerMeter * kInchesPerMetre, header.biYPelsPerMeter * kInchesPerMetre);
  return picture;
}

}  // namespace

int32_t CViewPanoramaPanel::ShowEngineResult(const ResultArrival& arrival) {
  qim::Ref<qim::Picture> shown(PictureOfEngineResult(arrival.dib));
  if (!shown) {
    if (arrival.releaseEngineResult) arrival.releaseEngineResult();
    QMessageBox(kMsgUnreadable, kMbIconError);
    return 0;
  }
  ShowPicture(std::move(shown), 1);
  // On screen before the file is written, which takes tens of milliseconds for a panorama.
  qim::Application::Get().GetBackEnd().Present();
  // Written after the view has its picture: Restore and the other steps read the file.
  const int32_t written = WriteToOrgFile(arrival.dib);
  // WriteToOrgFile reads the DIB, so the engine's result is released only now; the early return
  // above releases it too.
  if (arrival.releaseEngineResult) arrival.releaseEngineResult();
  if (!written) FreePicts(1);
  return written;
}

int32_t CViewPanoramaPanel::ShowResult(const ResultArrival& arrival) {
  // A copy, not a reference: TurnAgain appends to appliedTurns_ while it walks this list.
  const std::vector<int32_t> turns = arrival.keepEdits ? appliedTurns_ : std::vector<int32_t>();
  const bool edited = arrival.keepEdits && g_pMainFrame && g_pMainFrame->ISEdited();
  SRect32 ownCrop{};
  if (arrival.keepEdits && !Zov_EqualRect(&cropRect_, &autoCropRect_)) {
    // Where the person's crop lay against the automatic one, it lies against the new one.
    ownCrop = cropRect_;
    // An automatic crop moved from (10, 5) to (14, 5) turns an own crop {30, 20, 200, 100} into
    // {34, 20, 204, 100}. If either automatic crop is empty, the own crop stays as it was.
    if (!Zov_IsRectEmpty(&autoCropRect_) && !Zov_IsRectEmpty(&arrival.crop))
      Zov_OffsetRect(&ownCrop, arrival.crop.left - autoCropRect_.left, arrival.crop.top - autoCropRect_.top);
  }
  const int32_t restore = restoreFlag_;
  SetCropRect(arrival.crop);
  if (arrival.dib) {
    if (!ShowEngineResult(arrival)) return 0;
  } else if (!WriteToOrgFile(arrival.picture) || !SetStitchPict(1)) {
    return 0;
  }
  SetCanBack(arrival.canBack);
  // canBack also decides whether there is something to save: an opened file arrives with 0.
  SetNeedSave(arrival.canBack);
  UpdateMainNeedSave();
  // A new result starts unedited; one back from manual seams keeps the edits made before.
  if (edited)
    MarkEdited();
  else if (g_pMainFrame)
    g_pMainFrame->SetEdited(0);
  if (arrival.keepEdits) KeepEdits(turns, ownCrop, restore);
  return 1;
}

void CViewPanoramaPanel::KeepEdits(const std::vector<int32_t>& turns, const SRect32& ownCrop, int32_t restore) {
  if (turns.empty() && Zov_IsRectEmpty(&ownCrop)) return;
  restoreFlag_ = restore;
  if (!turns.empty() && !TurnAgain(turns)) QMessageBox(kMsgUnreadable, kMbIconError);
  // Turns come before the crop, which is cut here to the size of the turned picture. No picture
  // gives an empty rect, so no crop is set.
  const SRect32 whole{0, 0, picture_ ? picture_->Width() : 0, picture_ ? picture_->Height() : 0};
  SRect32 crop{};
  if (!Zov_IsRectEmpty(&ownCrop) && Zov_IntersectRect(&crop, &ownCrop, &whole)) {
    cropRect_ = crop;
    if (cropMode_) BeginCrop(1);
  }
  Refresh();
  UpdateBtnsState();
}

int32_t EnterOpenedPanorama(qim::Picture* picture) {
  if (!g_pMainFrame || !picture) return 0;
  // Exactly 200 passes; only the width is tested.
  if (picture->Width() < kMinPanoramaWidth) {
    QMessageBox(kMsgTooNarrow, kMbIconWarning);
    return 0;
  }
  picture->SetSaveOption(qim::kSaveOptionOrientation, 1);
  char16_t ready[64] = {};
  ResLoadString(kStrReady, ready, 64);
  g_pMainFrame->SetStatusText(ready, 0);
  // A square picture counts as horizontal.
  const bool vertical = picture->Width() < picture->Height();
  g_pMainFrame->SetPanoramaType(vertical ? PANO_VERTICAL : PANO_HORIZONTAL);
  ResultArrival arrival;
  arrival.picture = picture;
  arrival.canBack = 0;
  return EnterResultView(vertical ? OP_VIEW_V : OP_VIEW, arrival) ? 1 : 0;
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
    // 300 by 300 holds unless GetImgFileDpiInfo writes other values.
    int32_t xDpi = 300, yDpi = 300;
    GetImgFileDpiInfo(path, &xDpi, &yDpi);
    g_pMainFrame->SetDpi(xDpi, yDpi);
  }
  // Set back before any message box, on success and failure alike.
  app.SetThemeCursor(0);
  if (!picture) {
    QMessageBox(kMsgOpenUnreadable, kMbIconWarning);
    return 0;
  }
  return EnterOpenedPanorama(picture.get());
}

void RegisterResultViewStep() {
  RegisterStep<CViewPanoramaPanel>(OP_VIEW, OP_VIEW_V);
}
