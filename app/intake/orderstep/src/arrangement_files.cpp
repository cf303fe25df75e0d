/*
 * Lets the user pick photo files, feeds paths into a photo list and checks a saved list before it
 * is used again. ChoosePhotoFiles returns paths that can go straight to AddPhotoFiles, which
 * reaches the receiving list through the callbacks of a PhotoAdder and so depends on no particular
 * strip or board. CheckSavedPhotos works on photo records instead of paths and replaces the saved
 * list only when each photo in it is still on disk.
 */
#include "app/intake/orderstep/arrangement_files.h"

#include <sys/stat.h>

#include "app/intake/filetypes/file_type_filter.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/platform_tools.h"
#include "app/shell/navdialogs/nav_dialog.h"
#include "app/shell/settings/setting.h"
#include "app/shell/workflow/main_frame.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"
#include "tessaro/tessaro.h"

namespace intake {

namespace {

constexpr int32_t kMsgNoMemory = 4, kMsgDuplicate = 6, kMsgRefused = 14, kFilesMsgPhotoGone = 32;
constexpr int32_t kMsgBoardFull = 218, kMsgCannotOpen = 226;
constexpr int32_t kFormatNames = 189;
// Among them kNavAllowMultipleFiles: several photos are added at once.
constexpr unsigned long kOpenDialogOptions = 0x20E4;

}  // namespace

// Succeeds when stat does, so a folder passes as well, and a file whose parent folder cannot be
// searched counts as gone.
bool PhotoFileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::vector<std::string> ChoosePhotoFiles() {
  qim::Window* main = qim::Application::Get().GetMainWindow();
  CFileTypeFilter names(kFormatNames);
  const tagNavFormat formats[] = {
      {names.GetAt(0), kNavAnyType, u""},
      {names.GetAt(1), 0x4A504547, u".JPG|.JPEG"},
      {names.GetAt(2), 0x54494646, u".TIF|.TIFF"},
      {names.GetAt(3), 0x52415720,
       u".RAW|.CRW|.NEF|.DNG|.CR2|.ORF|.ARW|.SR2|.ERF|.MEF|.DCR|.KDC|.X3F|.MRW|.MOS|.PEF|.RAF"},
  };
  CNavDialog dialog;
  dialog.InitNavDialog(main, nullptr, kOpenDialogOptions);
  // The raw entry stands last in the table so that a count of 3 cuts it off when raw support is
  // off. A new format has to go before it, with both counts raised.
  dialog.ResetNavFormat(formats, g_setting.IsSupportRAW() ? 4 : 3, 0);
  char folder[2048] = {};
  g_setting.GetLastOpenDir(folder, sizeof folder);
  const bool ran = dialog.RunNavDialog(kNavTypeOpen, folder);
  Mac_SendMouseEventToWindow(main);
  NavReplyRecord reply;
  std::vector<std::string> paths;
  if (ran && dialog.GetNavReply(&reply)) {
    paths = CNavDialog::GetFSRefsFromNavReply(&reply);
    // A cancelled dialog or an empty reply keeps the folder remembered from last time.
    if (!paths.empty()) g_setting.SetLastOpenDir(reply.folder.c_str());
  }
  dialog.ReleaseNavDialog();
  return paths;
}

// Problems are gathered in flags and reported after the loop, so ten refused files give one
// message. The result counts the photos added, not the paths given.
int32_t AddPhotoFiles(const std::vector<std::string>& paths, const PhotoAdder& adder) {
  if (paths.empty()) return 0;
  bool duplicate = false, failed = false, refused = false, full = false;
  int32_t added = 0;
  qim::Application& app = qim::Application::Get();
  app.SetThemeCursor(qim::kCursorWatch);
  for (const std::string& path : paths) {
    if (path.empty() || path.size() >= kPathCompareBytes) continue;
    // Asked again before each path, since the previous add may have taken the last place. An empty
    // full callback means no limit; holds and add are called untested and must be set.
    if (adder.full && adder.full()) {
      full = true;
      continue;
    }
    if (adder.holds(path.c_str())) {
      duplicate = true;
      continue;
    }
    const int32_t code = adder.add(path.c_str());
    // This error ends the loop at once; photos added before it stay, and the messages gathered so
    // far still appear.
    if (code == StitchErrArgument) {
      QMessageBox(kMsgNoMemory, kMbIconError);
      break;
    }
    if (code == 0) {
      ++added;
    } else if (code == StitchErrInput) {
      refused = true;
    } else {
      failed = true;
    }
  }
  app.SetThemeCursor(qim::kCursorArrow);
  if (duplicate) QMessageBox(kMsgDuplicate, kMbIconWarning);
  if (failed) QMessageBox(kMsgCannotOpen, kMbIconWarning);
  if (refused) QMessageBox(kMsgRefused, kMbIconWarning);
  if (full) QMessageBox(kMsgBoardFull, kMbIconWarning);
  return added;
}

// Builds a second list beside the saved one. If a photo is gone, the copies made so far are freed,
// saved keeps its old records and the answer is false.
bool CheckSavedPhotos(std::vector<_tagImageInfo*>& saved, CThumbFolder& cache) {
  std::vector<_tagImageInfo*> checked;
  for (const _tagImageInfo* photo : saved) {
    if (!PhotoFileExists(photo->path)) {
      MainFrame::VecImage_free(checked);
      QMessageBox(kFilesMsgPhotoGone, kMbIconError);
      return false;
    }
    if (cache.FindCacheThumb(photo->path.c_str()) < 0) cache.AddCacheThumb(photo->path.c_str(), nullptr);
    const _tagImageInfo* record = cache.GetImageInfoByFilePath(photo->path.c_str());
    // The cache's record is preferred over the saved one, but word is carried over from the saved
    // photo. The list owns this copy, so it does not depend on the cache's record.
    auto* copy = new _tagImageInfo(record ? *record : *photo);
    copy->word = photo->word;
    checked.push_back(copy);
  }
  // The loop reads the old records up to its last round, so they can be freed only here.
  MainFrame::VecImage_free(saved);
  saved = std::move(checked);
  return true;
}

}  // namespace intake
