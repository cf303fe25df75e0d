/*
 * Saves a picture as a web page for a panorama applet: the page itself and, beside it, a "_files"
 * folder with pano.jpg and the viewer's own files. ExportPTViewer prepares the folder and the
 * JPEG, then has ExportPTViewerHtml copy the viewer files and fill in the page. Both enter what
 * they newly make in one CreatedFiles list and leave out what was there before. Keep() is reached
 * only when every step has succeeded.
 */
#include "app/edit/webexport/ptviewer_export.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/edit/webexport/created_files.h"
#include "app/edit/webexport/page_text.h"
#include "app/edit/webexport/web_resources.h"
#include "app/shell/framework/progress_dialog.h"
#include "platform/mac/atomic_file.h"
#include "platform/mac/write_errors.h"
#include "qim/codecs/error_codes.h"
#include "qim/pc/utf.h"
#include "qim/window/application.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kViewerFormatJpeg = 1;
constexpr int32_t kViewerSaveCancelled = -30;
constexpr size_t kFolderNameBytes = 1023;
// Copied into the "_files" folder under their own names, in this order.
constexpr const char* s_CopyFileName[] = {"ptviewer.jar", "quillora.GIF"};

// Looks at the entry itself and does not follow links, so a dangling symlink counts as existing. A
// path that cannot be examined counts as absent.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// The first `limit` bytes of a file; false when it cannot be opened.
bool ReadHead(const std::string& path, size_t limit, std::string& text) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  // The buffer starts at the full limit and is then cut to the bytes really read, so a shorter
  // file leaves no padding.
  text.assign(limit, '\0');
  text.resize(std::fread(text.data(), 1, limit, file));
  std::fclose(file);
  return true;
}

// Message 5 for `path` and why, the progress window closed, 0.
int Fail(const std::string& path, int errorCode) {
  HideProgress();
  ShowExportFailed(path, errorCode);
  return 0;
}

}  // namespace

// One relay serves every call, so two exports must not run at the same time.
ExportProgressRelay& PTViewerProgressRelay() {
  static ExportProgressRelay relay;
  return relay;
}

// Replaces the slash and its full-width form U+FF0F, so that the name stays a single path
// component: "a/b.html" becomes "a-b.html".
std::u16string CleanPTViewerName(std::u16string name) {
  for (char16_t& c : name)
    if (c == u'/' || c == u'\uFF0F') c = u'-';
  return name;
}

// "Panorama2.HTML" gives "Panorama2_files". Without a dot rfind returns npos and the whole name is
// kept.
std::u16string PTViewerFilesFolderName(const std::u16string& cleanedName) {
  return cleanedName.substr(0, cleanedName.rfind(u'.')) + u"_files";
}

int ExportPTViewerHtml(const std::string& folder, const std::u16string& pageName, const std::string& filesFolder,
                       CreatedFiles* made) {
  const std::string sources = GetPTViewFolder();
  const std::string pagePath = TargetPath(folder, pageName);
  std::string pageTemplate;
  if (sources.empty() || pagePath.empty() ||
      !ReadHead(sources + "ptviewer.html", kPTViewerPageTemplateLimit, pageTemplate))
    return 0;

  const std::u16string saving = ExportProgressText();
  int32_t percent = 80;
  for (const char* name : s_CopyFileName) {
    const std::string from = sources + name, to = filesFolder + "/" + name;
    std::error_code ec;
    // A viewer file missing from the resources is skipped without an error, but one that is there
    // and cannot be copied ends the export.
    if (fs::is_regular_file(from, ec)) {
      // Has to be asked before the copy, since afterwards the file is there in either case.
      const bool existed = Exists(to);
      if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) return 0;
      if (!existed && made) made->Add(to);
    }
    SetProgress(saving.c_str(), percent);
    percent += 10;
  }

  // The page refers to the folder by its last component only, so page and folder can be moved
  // together.
  std::string folderName = ToPageCharset(fs::path(filesFolder).filename().string());
  if (folderName.size() > kFolderNameBytes) return 0;
  const bool pageExisted = Exists(pagePath);
  if (!platform::mac::WriteFileAtomically(pagePath, FillPageTemplate(pageTemplate, EscapeHtml(folderName), true)))
    return 0;
  if (!pageExisted && made) made->Add(pagePath);
  return 1;
}

int ExportPTViewer(qim::Picture* picture, ExportTarget* target) {
  if (!picture || !target) return 0;
  target->name = CleanPTViewerName(target->name);
  const std::u16string& name = target->name;
  const std::string pagePath = TargetPath(target->folder, name);
  const std::string filesPath = TargetPath(target->folder, PTViewerFilesFolderName(name));
  CreatedFiles made;
  std::error_code ec;
  if (pagePath.empty() || filesPath.empty()) return Fail(target->folder, qim::codecs::kErrBadParameter);
  if (Exists(filesPath)) {
    // Something of that name that is not a folder is the user's: never replaced.
    if (!fs::is_directory(fs::symlink_status(filesPath, ec))) return Fail(pagePath, qim::codecs::kErrBadParameter);
  } else {
    if (!fs::create_directory(filesPath, ec)) return Fail(pagePath, platform::mac::WriteErrorFromErrno(ec.value()));
    // Only a folder made here is listed; one that already existed is reused and stays off the
    // list.
    made.Add(filesPath);
  }

  ExportProgressRelay& relay = PTViewerProgressRelay();
  // The relay outlives each export, so a cancel left from an earlier one would stop this save at
  // once.
  relay.Clear();
  const std::u16string saving = ExportProgressText();
  ShowProgress(saving.c_str(), qim::Application::Get().GetMainWindow(), 1);
  SetProgress(saving.c_str(), 0);

  qim::Ref<qim::Picture> copy(picture->Copy());
  if (!copy) {
    HideProgress();
    return 0;
  }
  const std::string jpegPath = filesPath + "/pano.jpg";
  const FileMade jpeg = CreateOrTakeFile(jpegPath);
  if (jpeg == FileMade::kFailed) return Fail(pagePath, LastWriteError());
  if (jpeg == FileMade::kCreated) made.Add(jpegPath);
  const int32_t saved = SaveImgFile(copy.get(), jpegPath.c_str(), kViewerFormatJpeg, nullptr, 20, 70,
                                    &ExportProgressRelay::ShowProgressFunc, &ExportProgressRelay::AbortProc, &relay);
  // A cancel closes the progress window without a message, unlike the other save errors, which go
  // through Fail.
  if (saved == kViewerSaveCancelled) {
    HideProgress();
    return 0;
  }
  if (saved != 0) return Fail(pagePath, saved);
  if (!ExportPTViewerHtml(target->folder, name, filesPath, &made) || !Exists(pagePath))
    return Fail(pagePath, LastWriteError());
  SetProgress(saving.c_str(), 100);
  HideProgress();
  made.Keep();
  return 1;
}
