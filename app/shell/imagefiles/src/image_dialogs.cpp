/*
 * Puts message boxes and file dialogs around the work on picture files: the warning texts for
 * rotating, the report of a failed export, and the questions where to save and what to open.
 * ExportImage leaves the writing to ExportThroughTemporary and acts on its result. Both dialog
 * functions keep one order: prepare, set the formats, run, read the reply, release. They fill the
 * caller's output after a confirmed reply and leave it untouched otherwise. Settings supply the
 * folder to start in and take back the one last used.
 */
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/framework/message_box.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/framework/write_failure.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/navdialogs/nav_dialog.h"
#include "app/shell/settings/setting.h"
#include "app/shell/viewerlink/tvq_apple_event.h"
#include "qim/window/application.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kStringOpenFormats = 0xbc;
constexpr int32_t kStringRotateTitle = 0xcc;
constexpr int32_t kDialogFormatJpeg = 1;
constexpr int32_t kErrCancelled = -30;
constexpr unsigned long kOpenDialogFlags = 0x64;
constexpr unsigned long kSaveDialogFlags = 0x20064;

// The one "%s" of a resource text replaced by `name`, as plain text.
std::u16string PutName(std::u16string text, std::u16string_view name) {
  // One search and one replacement, so a "%s" inside the file name itself stays as it is.
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, name);
  return text;
}

}  // namespace

char16_t* CombineMultiLineFromResource(const int32_t* ids, int32_t count, const char16_t* fileName) {
  if (!ids || count < 1 || !fileName) return nullptr;
  std::u16string message;
  for (int32_t i = 0; i < count; ++i) {
    // Ids of 0 or less are skipped, which lets a caller pad a fixed array: {title, second, 0, 0}
    // gives two paragraphs.
    if (ids[i] <= 0) continue;
    const std::u16string text = ResString(ids[i]);
    if (i == 0) {
      if (text.empty()) return nullptr;
      message = PutName(text, fileName);
    } else if (!text.empty()) {
      message += u"\n\n";
      message += text;
    }
  }
  // One unit more than the text for the terminator, which c_str() supplies and the copy includes.
  auto* result = new char16_t[message.size() + 1];
  std::memcpy(result, message.c_str(), (message.size() + 1) * sizeof(char16_t));
  return result;
}

int32_t PopupRotWarningDlg(int32_t kind, const char16_t* fileName) {
  int32_t second = 0;
  switch (kind) {
    case kRotateWarningOpen:
      second = 0xc7;
      break;
    case kRotateWarningLossy:
    case kRotateWarningLossless:
      return 1;
    case kRotateWarningFormat:
      second = 0xca;
      break;
    case kRotateWarningSave:
      second = 0xd0;
      break;
    case kRotateWarningMemory:
      second = 0xc8;
      break;
    default:
      return 0;
  }
  const int32_t ids[4] = {kStringRotateTitle, second, 0, 0};
  // A null name becomes an empty one here, because the combining function returns null for a null
  // name and no box would appear.
  char16_t* message = CombineMultiLineFromResource(ids, 4, fileName ? fileName : u"");
  if (message) {
    QMessageBox(message, kMbIconError);
    delete[] message;
  }
  return 2;
}

bool ExportImage(qim::Picture* picture, const tagExportInfo& info, int32_t progressStart, int32_t progressEnd,
                 qim::SaveProgressProc progress, qim::SaveAbortProc abort, void* callbackData) {
  std::string target;
  const int32_t result = ExportThroughTemporary(picture, info, nullptr, progressStart, progressEnd, progress, abort,
                                                callbackData, &target);
  if (result == 0) {
    if (g_setting.IsSupportTorva() && Mac_FindSaveFileType(target.c_str()) == kDialogFormatJpeg) {
      TvqAE_MakeAppleEvent(target.c_str());  // a viewer that is not running changes nothing
    }
    return true;
  }
  // `target` is filled before the first check of the export, so the message can name the path even
  // when the name itself was refused.
  if (result != kErrCancelled) ShowWriteFailure(kStringPictureNotSaved, target, result);
  return false;
}

bool Mac_GetExportFileName(const char* startFolder, const tagNavFormat* formats, int32_t count, int32_t defaultIndex,
                           const char16_t* defaultName, tagExportInfo* info) {
  if (!info) return false;
  CNavSaveDialog dialog;
  dialog.InitNavDialog(qim::Application::Get().GetMainWindow(), nullptr, kSaveDialogFlags);
  dialog.SetDefaultSaveName(defaultName ? defaultName : u"");
  // A negative count is turned into 0 first; cast to unsigned long it would become a huge number
  // of formats to read.
  dialog.ResetNavFormat(formats, count > 0 ? (unsigned long)count : 0, defaultIndex);
  bool confirmed = false;
  NavReplyRecord reply;
  if (dialog.RunNavDialog(kNavTypeSave, startFolder) && dialog.GetNavReply(&reply)) {
    info->folder = reply.folder;
    info->name = reply.name;
    info->formatIndex = int32_t(dialog.GetNavSaveFormat());
    info->hideExtension = false;
    confirmed = true;
  }
  dialog.ReleaseNavDialog();
  return confirmed;
}

int32_t OpenPanorama(char* path) {
  if (!path) return 0;
  char folder[2048] = {};
  g_setting.GetLastOpenDir(folder, sizeof folder);
  const auto names = SplitNavExtensions(ResString(kStringOpenFormats));
  // A resource with fewer names than formats gives empty names instead of a read past the end.
  auto name = [&](size_t i) { return i < names.size() ? names[i] : std::u16string(); };
  const tagNavFormat formats[] = {
      {name(0), kNavAnyType, u""},          {name(1), 0x4A504547, u".JPG|.JPEG"}, {name(2), 0x424D5020, u".BMP"},
      {name(3), 0x54494646, u".TIF|.TIFF"}, {name(4), 0x54474120, u".TGA"},
  };
  CNavDialog dialog;
  dialog.InitNavDialog(qim::Application::Get().GetMainWindow(), nullptr, kOpenDialogFlags);
  // The 5 must match the length of `formats`; index 0, the entry for any type, is preselected.
  dialog.ResetNavFormat(formats, 5, 0);
  int32_t chosen = 0;
  NavReplyRecord reply;
  std::string file;
  // All four conditions must hold before anything is stored. The limit of 1024 counts the
  // terminator, so 1023 bytes of path fit, and the caller's buffer must hold 1024.
  if (dialog.RunNavDialog(kNavTypeOpen, folder) && dialog.GetNavReply(&reply) &&
      CNavDialog::GetFSRefFromNavReply(&reply, &file) && file.size() < 1024) {
    g_setting.SetLastOpenDir(reply.folder.c_str());
    std::memcpy(path, file.c_str(), file.size() + 1);
    chosen = 1;
  }
  dialog.ReleaseNavDialog();
  return chosen;
}
