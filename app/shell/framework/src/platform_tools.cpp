/*
 * Small services on top of the toolkit and the file system: pumping events, setting the cursor,
 * showing a file, and turning paths into FSSpec values and back. An FSSpec here is a parent folder
 * and a name, made by Mac_GetFileByPath and joined again by Mac_GetPathByFile.
 */
#include "app/shell/framework/platform_tools.h"

#include <cstring>
#include <filesystem>

#include "platform/mac/launch.h"
#include "qim/pc/case_map.h"
#include "qim/global_values.h"
#include "qim/pc/utf.h"
#include "qim/window/application.h"

void Mac_ProcessEvent(qim::Window* window) {
  if (!window) return;
  qim::Application& app = qim::Application::Get();
  if (!app.ProcessOneEvent()) return;
  // A press is followed to its release, as a control tracks the mouse: one click is one event.
  while (qim::GetCapture() && app.ProcessOneEvent()) {
  }
}

void Mac_SendMouseEventToWindow(qim::Window* window) {
  if (window) qim::Application::Get().SendMouseMoved(*window);
}

void Mac_ChangeCursor(int32_t id, int32_t) {
  qim::Application::Get().SetResourceCursor(id);
}

int32_t GetOSVersion() {
  return 0;
}

void ExploreFile(const char* path) {
  std::error_code ec;
  if (path && std::filesystem::exists(path, ec)) platform::mac::RevealFile(path);
}

// Needs an existing file or folder. "/Users/Shared/a/" gives the parent "/Users/Shared" and the
// name "a".
int32_t Mac_GetFileByPath(const char* path, FSSpec* spec) {
  if (!path || !*path || !spec) return 0;
  std::error_code ec;
  const std::filesystem::path p(path);
  if (!std::filesystem::exists(p, ec)) return 0;
  const std::filesystem::path absolute = std::filesystem::absolute(p, ec).lexically_normal();
  std::filesystem::path name = absolute.filename();
  std::filesystem::path parent = absolute.parent_path();
  if (name.empty()) {  // a path ending in a separator names its folder
    name = parent.filename();
    parent = parent.parent_path();
  }
  // Only the parent is resolved, so a symbolic link as the last part keeps its own name.
  const std::filesystem::path folder = std::filesystem::canonical(parent, ec);
  if (ec) return 0;
  spec->parent = folder.string();
  spec->name = name.string();
  return 1;
}

int32_t Mac_GetPathByFile(const FSSpec& spec, char* path) {
  if (!path || spec.parent.empty()) return 0;
  std::string full = spec.parent;
  if (!spec.name.empty()) {
    // A parent of "/" already ends in the separator.
    if (full.back() != '/') full += '/';
    full += spec.name;
  }
  // The caller's buffer must hold 1024 bytes, so at most 1023 and the closing zero fit; a longer
  // path leaves it untouched.
  if (full.size() >= 1024) return 0;
  std::memcpy(path, full.c_str(), full.size() + 1);
  return 1;
}

// Parents must match exactly, names regardless of case: "Photo.PNG" equals "photo.png".
int32_t Mac_CompareFSSpec(const FSSpec& a, const FSSpec& b) {
  if (a.parent != b.parent) return 0;
  const std::u16string x = qim::pc::ToUtf16(a.name), y = qim::pc::ToUtf16(b.name);
  if (x.size() != y.size()) return 0;
  for (size_t i = 0; i < x.size(); ++i) {
    if (qim::pc::SimpleFoldCase(x[i]) != qim::pc::SimpleFoldCase(y[i])) return 0;
  }
  return 1;
}
