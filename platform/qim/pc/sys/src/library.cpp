/*
 * Loads plug-in bundles with dlopen, but only from a few folders. The UTF-16 and by-name entry
 * points reduce their argument to an absolute UTF-8 path and hand it to one loader, which resolves
 * links, checks the location, finds the executable and opens it. A failed load returns null and
 * leaves its reason in a per-thread string; a successful one clears that string.
 */
#include "qim/pc/library.h"

#include "platform/mac/bundle.h"
#include "platform/mac/folders.h"
#include "qim/pc/utf.h"

#include <climits>
#include <cstdlib>
#include <new>

#include <dlfcn.h>

namespace qim::pc {

struct QimLibraryRecord {
  void* handle;
};

namespace {

thread_local std::string t_lastError;

QimLibrary Fail(std::string reason) {
  t_lastError = std::move(reason);
  return nullptr;
}

// Resolves links and dot segments; a path that does not exist gives an empty string, which callers
// treat as a failure.
std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// "/a/b" gives "/a"; "/a", or a path without a slash, gives "/".
std::string ParentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The slash check keeps "/x/PlugInsOld" from counting as inside "/x/PlugIns", and an empty folder
// contains nothing.
bool IsInside(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// Expects a canonical path, since the comparisons are plain text. A bundle in PlugIns must be its
// direct child, while the support folders accept one at any depth.
bool IsTrustedBundleFolder(const std::string& canonicalBundle) {
  const std::string plugIns = Canonical(platform::mac::ApplicationPlugInsFolder());
  if (!plugIns.empty() && ParentOf(canonicalBundle) == plugIns) return true;
  // Components come from the all-users support folder or, laid out the same way, from the
  // application's own SharedSupport.
  const std::string local =
      Canonical(platform::mac::FindFolder(platform::mac::FolderKind::LocalApplicationSupport, false));
  return IsInside(canonicalBundle, local) ||
         (!plugIns.empty() && IsInside(canonicalBundle, Canonical(ParentOf(plugIns) + "/SharedSupport")));
}

}  // namespace

QimLibrary QimLoadLibrary(const std::string& utf8BundlePath) {
  if (utf8BundlePath.empty() || utf8BundlePath[0] != '/') return Fail("not an absolute bundle path: " + utf8BundlePath);
  const std::string folder = Canonical(utf8BundlePath);
  if (folder.empty()) return Fail("no such bundle: " + utf8BundlePath);
  if (!IsTrustedBundleFolder(folder)) return Fail("bundle outside the plug-in folders: " + folder);
  auto bundle = platform::mac::Bundle::Open(folder);
  if (!bundle) return Fail("not a bundle folder: " + folder);
  const std::string object = Canonical(bundle->executablePath());
  // The executable is resolved separately because a link within the bundle could lead out of the
  // folder just checked.
  if (object.empty() || !IsInside(object, folder)) return Fail("bundle without its shared object: " + folder);
  auto* record = new (std::nothrow) QimLibraryRecord{nullptr};
  if (!record) return Fail("out of memory");
  ::dlerror();
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps one
  // plug-in's exports from satisfying another's references.
  record->handle = ::dlopen(object.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!record->handle) {
    const char* reason = ::dlerror();
    delete record;
    return Fail(reason ? reason : "dlopen failed");
  }
  t_lastError.clear();
  return record;
}

QimLibrary QimLoadLibrary(const char16_t* bundlePath) {
  if (!bundlePath) return Fail("no bundle path");
  std::string utf8;
  if (!Utf16ToUtf8(bundlePath, utf8)) return Fail("bundle path is not valid UTF-16");
  return QimLoadLibrary(utf8);
}

QimLibrary QimLoadPlugIn(std::string_view bundleName) {
  // A slash or dot name could turn the joined path into something other than an entry of PlugIns.
  if (bundleName.empty() || bundleName == "." || bundleName == ".." || bundleName.find('/') != std::string_view::npos)
    return Fail("not a plug-in name: " + std::string(bundleName));
  const std::string plugIns = platform::mac::ApplicationPlugInsFolder();
  if (plugIns.empty()) return Fail("no application PlugIns folder");
  return QimLoadLibrary(plugIns + "/" + std::string(bundleName));
}

void* QimGetProcAddress(QimLibrary library, const char* name) {
  if (!library || !name) return nullptr;
  return ::dlsym(library->handle, name);
}

bool QimFreeLibrary(QimLibrary library) {
  if (!library) return false;
  const bool closed = ::dlclose(library->handle) == 0;
  delete library;
  return closed;
}

std::string QimLastLibraryError() {
  return t_lastError;
}

}  // namespace qim::pc
