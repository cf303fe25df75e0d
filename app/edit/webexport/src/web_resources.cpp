/*
 * Finds the web export's templates and viewer files inside the application's language folder.
 */
#include "app/edit/webexport/web_resources.h"

#include <cstring>
#include <filesystem>

#include "app/shell/framework/string_res.h"

namespace {

constexpr size_t kResourcePathBytes = 1024;

}  // namespace

int GetTemplatePath(const char* name, char* out) {
  if (!name || !out) return 0;
  char folder[kResourcePathBytes];
  if (!GetAppLanguageFolder(folder, "ResDll")) return 0;
  const std::string path = std::string(folder) + "FLASH/" + name;
  // The caller's buffer must hold 1024 bytes; a path that does not fit with its terminator is
  // refused, not cut.
  if (path.size() >= kResourcePathBytes) return 0;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 1;
}

// The result ends in a slash, so file names can be appended directly.
std::string GetPTViewFolder() {
  char folder[kResourcePathBytes];
  if (!GetAppLanguageFolder(folder, "ResDll")) return {};
  const std::string path = std::string(folder) + "PTView/";
  std::error_code ec;
  return std::filesystem::is_directory(path, ec) ? path : std::string();
}
