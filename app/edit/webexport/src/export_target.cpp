/*
 * Builds and claims the path an export writes to, and turns file errors into the message shown.
 * CreateOrTakeFile reports failure through errno, so LastWriteError must be called before anything
 * else can change it.
 */
#include "app/edit/webexport/export_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "app/shell/framework/message_box.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/framework/write_failure.h"
#include "platform/mac/write_errors.h"
#include "qim/pc/utf.h"

namespace {

constexpr int32_t kStringSaving = 0x26;

}  // namespace

std::string TargetPath(const std::string& folder, std::u16string_view name) {
  if (name.empty() || name == u"." || name == u".." || name.find(u'/') != std::u16string_view::npos) return {};
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path + qim::pc::ToUtf8(name);
}

std::u16string ExportProgressText() {
  return ResString(kStringSaving);
}

void ShowExportFailed(const std::string& path, int errorCode) {
  ShowWriteFailure(kStringPictureNotSaved, path, errorCode);
}

int LastWriteError() {
  return platform::mac::WriteErrorFromErrno(errno);
}

FileMade CreateOrTakeFile(const std::string& path) {
  if (path.empty()) {
    errno = EINVAL;
    return FileMade::kFailed;
  }
  // O_EXCL makes the open fail if the name exists, so kCreated proves this call made the file and
  // a caller may delete it after a failed export.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
    return FileMade::kCreated;
  }
  // The file check below may overwrite errno, so it is kept; a folder of that name still reports
  // EEXIST.
  const int failure = errno;
  std::error_code ec;
  if (failure == EEXIST && std::filesystem::is_regular_file(path, ec)) return FileMade::kTaken;
  errno = failure;
  return FileMade::kFailed;
}
