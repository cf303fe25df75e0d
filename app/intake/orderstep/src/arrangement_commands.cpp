/*
 * Carries out the commands both arrangement steps pass on, with the step's cache supplied as a
 * hold callback. The longest path is the stitch: hold the cache, run the stitcher under the
 * progress dialog, release the cache, then either enter the result view or restore the photo
 * count. The rest sets menu masks, opens a panorama and checks a photo's file.
 */
#include "app/intake/orderstep/arrangement_commands.h"

#include <sys/stat.h>

#include "app/intake/exif/res_format.h"
#include "app/intake/thumbs/thumbnail.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/platform_tools.h"
#include "app/shell/framework/progress_dialog.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/panel_support.h"
#include "app/shell/workflow/result_view_step.h"
#include "app/shell/stitch/stitch.h"
#include "app/shell/stitch/unmatched_photos.h"
#include "app/stitchui/view/result_view_entry.h"
#include "qim/global_values.h"
#include "qim/window/application.h"

namespace intake {

namespace {

constexpr int32_t kCommandsStrCount = 20, kStrStitching = 37;
constexpr int32_t kMsgPhotoGone = 183;

using panel_support::MainWindow;

}  // namespace

void StripGrid(int32_t panoramaType, long count, long& columns, long& rows) {
  const bool vertical = panoramaType == PANO_VERTICAL;
  columns = vertical ? 1 : count;
  rows = vertical ? count : 1;
}

void StitchIntoResultView(long columns, long rows, int32_t count, const CacheHold& hold,
                          const std::function<int32_t(DIBHandle)>& viewFor) {
  if (!g_pMainFrame || !g_pMainFrame->GetStitch()) return;
  MainFrame& frame = *g_pMainFrame;
  CStitch& stitch = *frame.GetStitch();
  hold(true);
  const std::u16string text = ResString(kStrStitching);
  ShowProgress(text.c_str(), MainWindow(), 1);
  frame.SetStatusText(text.c_str(), 0);
  DIBHandle result = stitch.DoStitch(columns, rows);
  // The cache is released as soon as the stitcher returns, on success and failure alike, so no
  // later exit can leave it held.
  hold(false);
  if (result) {
    HideProgress();
    // Going back keeps the arrangement: the order step stays with its photos loaded.
    if (GoBackForUnmatchedPhotos(stitch)) {
      stitch.ReleaseResultDIB();
      result = nullptr;
    }
  }
  if (!result) {
    frame.SetStatusText(ResFormat(kCommandsStrCount, count).c_str(), 0);
  } else {
    if (!EnterResultView(viewFor(result), StitchedArrival(&stitch, result))) {
      HideProgress();
      frame.ActivateOptionPanel(OP_GETPHOTO);
      return;
    }
  }
  // After a failure or cancel the dialog is still open here, since the earlier call runs only when
  // there is a result.
  HideProgress();
  Mac_SendMouseEventToWindow(MainWindow());
}

void OpenPanoramaHeld(const CacheHold& hold) {
  hold(true);
  OpenPanoramaIntoView();
  hold(false);
}

void ClearArrangementMasks(intptr_t firstMask, intptr_t secondMask) {
  auto* first = reinterpret_cast<uint32_t*>(firstMask);
  auto* second = reinterpret_cast<uint32_t*>(secondMask);
  // Both masks are needed; if either is null, neither is written.
  if (!first || !second) return;
  *first = *second = 0xFFFFFFFFu;
  uint32_t cleared = 0;
  // Each command number is a bit position, so it must stay below 32; command 12, for example, is
  // bit 0x1000.
  for (int32_t command : {CMD_EXPORTFRAMES, CMD_OPENVIDEO, CMD_SAVEAS, CMD_SAVEAS2, CMD_PAGESETUP, CMD_PRINT,
                          CMD_ZOOMIN, CMD_ZOOMOUT, CMD_FULLSCREEN, CMD_PROPERTIES})
    cleared |= 1u << command;
  *first &= ~cleared;
  *second &= ~cleared;
  // During a capture only the second mask loses these two commands; the first keeps them.
  if (qim::GetCapture()) *second &= ~((1u << CMD_STARTOVER) | (1u << CMD_OPENPANORAMA));
}

void CheckPhotoProperties(const CThumbnail* current, const CacheHold& hold) {
  if (!current || !current->GetImageInfo()) return;
  struct stat info {};
  if (::stat(current->GetImageInfo()->path.c_str(), &info) != 0) {
    QMessageBox(kMsgPhotoGone, kMbIconWarning);
    return;
  }
  hold(true);
  hold(false);
}

}  // namespace intake
