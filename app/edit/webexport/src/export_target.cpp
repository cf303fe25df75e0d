#include "app/edit/webexport/export_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "app/shell/framework/message_box.h"
#include "app/shell/framework/string_res.h"
#include "qim/pc/utf.h"

namespace {

constexpr int32_t kStringExportFailed = 5;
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

void ShowExportFailed(std::u16string_view name) {
  std::u16string text = ResString(kStringExportFailed);
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, name);
  QMessageBox(text.c_str(), kMbIconWarning);
}

FileMade CreateOrTakeFile(const std::string& path) {
  if (path.empty()) return FileMade::kFailed;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
    return FileMade::kCreated;
  }
  std::error_code ec;
  return errno == EEXIST && std::filesystem::is_regular_file(path, ec) ? FileMade::kTaken : FileMade::kFailed;
}
