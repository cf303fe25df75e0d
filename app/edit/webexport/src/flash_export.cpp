#include "app/edit/webexport/flash_export.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/edit/webexport/created_files.h"
#include "app/edit/webexport/page_text.h"
#include "app/edit/webexport/swf_movie.h"
#include "app/edit/webexport/web_resources.h"
#include "app/shared/zov_path.h"
#include "app/shell/framework/progress_dialog.h"
#include "platform/mac/atomic_file.h"
#include "platform/mac/folders.h"
#include "qim/codecs/error_codes.h"
#include "qim/window/application.h"

namespace {

constexpr int32_t kFormatJpeg = 1;
constexpr int32_t kSaveCancelled = -30;
constexpr size_t kPathBytes = 1024;

// The rewrite's steps move the progress window; a Cancel there stops the rewrite.
bool MovieProgress(int percent, void*) {
  return SetProgress(nullptr, percent) != 0;
}

// A file that exists only while it is written: removed unless it was moved into place.
class PartFile {
 public:
  explicit PartFile(const std::string& target) {
    const auto slash = target.rfind('/');
    std::string pattern = target.substr(0, slash + 1) + ".part-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    ::fchmod(fd, 0644);  // a page's movie is for others to read, as the page is
    file_ = ::fdopen(fd, "w+b");
    if (!file_) {
      ::close(fd);
      ::unlink(pattern.c_str());
      return;
    }
    path_ = pattern;
  }
  ~PartFile() {
    Close();
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  FILE* get() const { return file_; }
  bool Close() {
    const bool ok = !file_ || std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }
  // Closes the file and puts it in place of `target`.
  bool MoveTo(const std::string& target) {
    if (!file_ || !Close()) return false;
    std::error_code ec;
    std::filesystem::rename(path_, target, ec);
    if (ec) return false;
    path_.clear();
    return true;
  }

 private:
  FILE* file_ = nullptr;
  std::string path_;
};

struct FileCloser {
  void operator()(FILE* file) const {
    if (file) std::fclose(file);
  }
};
using OpenFile = std::unique_ptr<FILE, FileCloser>;

}  // namespace

ExportProgressRelay& FlashProgressRelay() {
  static ExportProgressRelay relay;
  return relay;
}

namespace {

// The movie into `movie`, which the caller puts in place.
int WriteMovie(PartFile& movie, const char* swfPath, const char* templatePath, qim::Picture* picture) {
  if (!swfPath || !templatePath || !picture) return 0;
  const std::string temporary = platform::mac::TemporaryItemsFolder();
  if (temporary.empty()) return 0;
  const std::string jpegPath = temporary + "/TempQUV.JPG";
  if (CreateOrTakeFile(jpegPath) == FileMade::kFailed) {
    ShowExportFailed(swfPath, LastWriteError());
    return 0;
  }
  CreatedFiles afterUse;  // the JPEG never outlives the export
  afterUse.Add(jpegPath);

  ExportProgressRelay& relay = FlashProgressRelay();
  const int32_t saved = SaveImgFile(picture, jpegPath.c_str(), kFormatJpeg, nullptr, 0, 80,
                                    &ExportProgressRelay::ShowProgressFunc, &ExportProgressRelay::AbortProc, &relay);
  if (saved == kSaveCancelled) return 0;
  if (saved != 0) {
    ShowExportFailed(swfPath, saved);
    return 0;
  }

  const int width = picture->Width(), height = picture->Height();
  OpenFile templateFile(std::fopen(templatePath, "rb"));
  OpenFile jpeg(std::fopen(jpegPath.c_str(), "rb"));
  if (!movie.get() || !templateFile || !jpeg) return 0;
  return swfExportMyData(movie.get(), templateFile.get(), jpeg.get(), width, height, 80, 90, &MovieProgress, nullptr);
}

}  // namespace

int ExportSwf(const char* swfPath, const char* templatePath, qim::Picture* picture) {
  if (!swfPath) return 0;
  PartFile movie(swfPath);
  return WriteMovie(movie, swfPath, templatePath, picture) && movie.MoveTo(swfPath) ? 1 : 0;
}

int ExportSwfHtm(const char* pagePath, const char* templatePath) {
  if (!pagePath || !templatePath) return 0;
  OpenFile templateFile(std::fopen(templatePath, "rb"));
  if (!templateFile) return 0;
  std::string text(kFlashPageTemplateLimit, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), templateFile.get()));
  if (text.empty()) return 0;
  std::string name;
  GetFileName(pagePath, &name, nullptr);
  return platform::mac::WriteFileAtomically(pagePath, FillPageTemplate(text, EscapeHtml(name), false)) ? 1 : 0;
}

int ExportFlash(qim::Picture* picture, ExportTarget* target) {
  if (!picture || !target) return 0;
  const std::string pagePath = TargetPath(target->folder, target->name);
  CreatedFiles made;
  const FileMade page = pagePath.size() < kPathBytes ? CreateOrTakeFile(pagePath) : FileMade::kFailed;
  if (page == FileMade::kFailed) {
    ShowExportFailed(pagePath.empty() ? target->folder : pagePath,
                     pagePath.size() < kPathBytes ? LastWriteError() : qim::codecs::kErrNameTooLong);
    return 0;
  }
  if (page == FileMade::kCreated) made.Add(pagePath);

  FlashProgressRelay().Clear();
  const std::u16string saving = ExportProgressText();
  ShowProgress(saving.c_str(), qim::Application::Get().GetMainWindow(), 1);
  SetProgress(saving.c_str(), 0);

  std::string moviePath = pagePath;
  moviePath.erase(size_t(MyPathFindExtension(moviePath.c_str()) - moviePath.c_str()));
  moviePath += ".swf";
  // The movie goes in place only with its page: a movie of that name from before stays
  // untouched by an export that fails.
  PartFile movie(moviePath);
  char movieTemplate[kPathBytes], pageTemplate[kPathBytes];
  bool written = GetTemplatePath("Template1.dat", movieTemplate) && GetTemplatePath("Template0.dat", pageTemplate) &&
                 WriteMovie(movie, moviePath.c_str(), movieTemplate, picture);
  int pageError = 0;  // the page or the movie written, but not put in place
  if (written) {
    SetProgress(saving.c_str(), 90);
    errno = 0;  // an empty template gives no page and leaves it so: no write failure
    written = ExportSwfHtm(pagePath.c_str(), pageTemplate) && movie.MoveTo(moviePath);
    // A template missing from the bundle is the installation's fault, not the disk's.
    if (!written && errno != 0 && ::access(pageTemplate, R_OK) == 0) pageError = LastWriteError();
  }
  if (written) SetProgress(saving.c_str(), 100);
  HideProgress();
  if (pageError != 0) ShowExportFailed(pagePath, pageError);
  if (!written) return 0;
  made.Keep();
  return 1;
}
