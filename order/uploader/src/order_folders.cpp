/*
 * Locates the user's order data and decides whether a path is one of the upload copies. The check
 * resolves both the file's folder and the permitted folders to real paths and compares those, so
 * links and ".." cannot change the answer. Whatever cannot be resolved counts as a no.
 */
#include "order_folders.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/mac/folders.h"

namespace remsa {

namespace {

// The real path of an existing file or folder; "" when it cannot be resolved.
std::string RealPath(const std::string& path) {
  // realpath allocates the result with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// The slash after the prefix matters: "/a/Upload" contains "/a/Upload/x" but not "/a/Upload2/x".
bool IsInside(const std::string& folder, const std::string& path) {
  return !folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

}  // namespace

std::string UserOrderDataFolder() {
  const std::string preferences = platform::mac::FindFolder(platform::mac::FolderKind::UserPreferences, false);
  return preferences.empty() ? preferences : preferences + "/com.zovanta.Ovelt";
}

bool IsTemporaryUploadCopy(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // Needs an absolute path that ends in a name, not in a slash.
  if (path.empty() || path[0] != '/' || slash == std::string::npos || slash + 1 == path.size()) return false;
  const std::string name = path.substr(slash + 1);
  if (name == "." || name == "..") return false;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // The folder is resolved (links, "..") before it is compared; the file itself is never followed.
  const std::string folder = RealPath(slash == 0 ? "/" : path.substr(0, slash));
  const std::string support = platform::mac::FindFolder(platform::mac::FolderKind::UserApplicationSupport, false);
  if (folder.empty() || support.empty()) return false;
  for (const char* kind : {"Upload", "OrgStore"}) {
    // A permitted folder that does not exist resolves to "" and is skipped.
    const std::string allowed = RealPath(support + "/Zovanta/Quillora/" + kind);
    if (!allowed.empty() && (folder == allowed || IsInside(allowed, folder))) return true;
  }
  return false;
}

}  // namespace remsa
