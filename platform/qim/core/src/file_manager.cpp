/*
 * Finds layout files by name and loads them. An absolute path only has to exist; other names are
 * looked up among the pushed files, then beside those files, then in the added folders. Pushed
 * files are searched newest first, folders in the order they were added. Open loads the first
 * match, or returns null and records an error if there is none.
 */
#include "qim/file_manager.h"

#include <filesystem>
#include <system_error>

namespace qim {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDirectPrefix = "$M\\";

bool IsRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

bool FileManager::AddAui(const std::string& path) {
  if (!IsRegularFile(path)) return false;
  pushed_.push_back(path);
  return true;
}

// Drops only the most recently pushed file, undoing one successful AddAui; the folders stay.
void FileManager::Clear() {
  if (!pushed_.empty()) pushed_.pop_back();
}

void FileManager::SetFolder(const std::string& folder) {
  folders_.push_back(folder);
}

std::string FileManager::Resolve(std::string_view name) const {
  if (name.empty()) return {};
  if (name.substr(0, kDirectPrefix.size()) == kDirectPrefix) name.remove_prefix(kDirectPrefix.size());
  const fs::path wanted{std::string(name)};
  if (wanted.is_absolute()) return IsRegularFile(wanted) ? wanted.string() : std::string();
  for (auto it = pushed_.rbegin(); it != pushed_.rend(); ++it) {
    // Compares bare file names, so a name with a subfolder cannot match here and goes on to the
    // searches below.
    if (fs::path(*it).filename() == wanted) return *it;
  }
  for (auto it = pushed_.rbegin(); it != pushed_.rend(); ++it) {
    const fs::path sibling = fs::path(*it).parent_path() / wanted;
    if (IsRegularFile(sibling)) return sibling.string();
  }
  for (const std::string& folder : folders_) {
    const fs::path inFolder = fs::path(folder) / wanted;
    if (IsRegularFile(inFolder)) return inFolder.string();
  }
  return {};
}

Ref<AuiResource> FileManager::Open(std::string_view name) {
  const std::string path = Resolve(name);
  if (path.empty()) {
    lastError_ = LoadError{std::string(name), 0, "no layout file of this name is known to the file manager"};
    return nullptr;
  }
  lastError_ = {};
  return AuiResource::LoadFile(path, &lastError_);
}

}  // namespace qim
