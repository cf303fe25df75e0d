/*
 * Walks a slash-separated path from an open window down to one element. ResolvePath looks the
 * first segment up among the open windows and pop-ups, then narrows `target` one segment at a
 * time, trying in order a window or pop-up over the current one, an album index and a nested
 * element name. `sofar` collects the resolved segments for the error text. When a later segment
 * fails, `target` stays at the last one that resolved.
 */
#include "element_path.h"

#include <charconv>
#include <vector>

#include "app/shell/framework/layout_utils.h"
#include "app/shell/framework/qim_app.h"
#include "app/shell/framework/qim_window.h"
#include "qim/album/album.h"
#include "qim/panel.h"
#include "qim/window/application.h"
#include "qim/window/popup.h"

namespace drive {

namespace {

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // With `<=`, a trailing slash or an empty path still produces an empty last part: "Main/" gives
  // "Main" and "", which ResolvePath rejects.
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool ParseNumber(const std::string& s, int& value) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole string has to be the number, so "12x" is refused. A leading minus is accepted, so
  // callers check the range themselves.
  return ec == std::errc() && end == s.data() + s.size();
}

// "name#k": the name and k (1 when not given); false for a malformed k.
bool SplitMatch(const std::string& segment, std::string& name, int& k) {
  const size_t hash = segment.rfind('#');
  k = 1;
  name = segment;
  if (hash == std::string::npos || hash == 0) return true;
  name = segment.substr(0, hash);
  return ParseNumber(segment.substr(hash + 1), k) && k >= 1;
}

// The k-th element (depth first, in child order) named `name` below `scope`.
qim::Element* FindNth(const qim::Element& scope, const std::string& name, int& k) {
  const auto* panel = dynamic_cast<const qim::Panel*>(&scope);
  if (!panel) return nullptr;
  for (int32_t i = 0; i < panel->ChildCount(); ++i) {
    qim::Element* child = panel->ChildAt(i);
    // `k` is shared by the whole recursion and drops by one at each match, before that match's own
    // children are searched. With k = 2, the first match leaves 1, and the next one below or after
    // it is returned.
    if (child->GetName() == name && --k == 0) return child;
    if (qim::Element* found = FindNth(*child, name, k)) return found;
  }
  return nullptr;
}

// A window or pop-up with that layout name, open over `over` (any window when null); the
// newest first.
bool FindLayoutWindow(const std::string& name, qim::Window* over, PathTarget& target) {
  qim::Application& app = qim::Application::Get();
  const auto& windows = app.Windows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    qim::Window* w = *it;
    if (!w->Exists()) continue;
    if ((!over || w->GetParent() == over) && w != over && WindowName(*w) == name) {
      target = {w, w->GetRoot(), true};
      return true;
    }
  }
  // Pop-ups are tried only when no window matched, so a window wins over a pop-up of the same
  // name. With `over` set, only that window's own pop-ups count.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    qim::Window* w = *it;
    if (over && w != over) continue;
    const auto& popups = w->Popups();
    for (auto p = popups.rbegin(); p != popups.rend(); ++p) {
      if (PopupLayoutName((*p)->GetRoot()) == name) {
        target = {w, (*p)->GetRoot(), true};
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::string WindowName(const qim::Window& window) {
  const CQUVQimWindow* owner = CQUVQimWindow::FetchQimWindow(&window);
  return owner ? owner->GetLayoutName() : std::string();
}

qim::Window* FrontWindow() {
  qim::Application& app = qim::Application::Get();
  if (qim::Window* modal = app.ModalWindow(); modal && modal->Exists()) return modal;
  if (qim::Window* active = app.GetActiveWindow()) return active;
  return app.GetMainWindow();
}

bool ResolvePath(const std::string& path, PathTarget& target, std::string& why) {
  const std::vector<std::string> parts = Split(path);
  if (parts.empty() || parts.front().empty()) {
    why = "no window named in \"" + path + "\"";
    return false;
  }
  if (parts.front() == "front") {
    qim::Window* front = FrontWindow();
    if (!front || !front->GetRoot()) {
      why = "no window is open";
      return false;
    }
    target = {front, front->GetRoot(), true};
  } else if (!FindLayoutWindow(parts.front(), nullptr, target)) {
    why = "no window \"" + parts.front() + "\" is open";
    return false;
  }
  std::string sofar = parts.front();
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& segment = parts[i];
    std::string name;
    int k = 1;
    if (segment.empty() || !SplitMatch(segment, name, k)) {
      why = "\"" + segment + "\" is no element name in \"" + path + "\"";
      return false;
    }
    // A window or pop-up open over the window reached so far.
    if (target.isWindow && k == 1) {
      PathTarget over;
      // Tried before the element search, so an open dialog hides an element of the same name.
      // "name#2" skips this, and once a segment has led to an element, the later segments no
      // longer look for windows.
      if (FindLayoutWindow(name, target.window, over)) {
        target = over;
        sofar += "/" + segment;
        continue;
      }
    }
    int index = 0;
    // Below an album a segment that is wholly a number is an index, even a negative one, which
    // fails here instead of being searched for as a name.
    if (auto* album = dynamic_cast<qim::Album*>(target.element); album && ParseNumber(segment, index)) {
      qim::Panel* item = index >= 0 ? album->GetItem(index) : nullptr;
      if (!item) {
        why = sofar + " has no item panel " + segment + " on screen (" + std::to_string(album->GetCount()) + " items)";
        return false;
      }
      target = {target.window, item, false};
      sofar += "/" + segment;
      continue;
    }
    int left = k;
    qim::Element* found = FindNth(*target.element, name, left);
    if (!found) {
      why = sofar + " has no element \"" + segment + "\"";
      return false;
    }
    target = {target.window, found, false};
    sofar += "/" + segment;
  }
  return true;
}

}  // namespace drive
