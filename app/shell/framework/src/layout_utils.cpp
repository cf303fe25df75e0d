/*
 * Turns .aui layouts into windows and pop-ups, and reads and sets the rectangles and scroll bars
 * of elements. A layout comes from the file manager through LoadAui to GenObjFromAuiFile, which
 * creates the window with it, while PopupAui opens a surface over the window of the owner element.
 * Pop-ups opened here share one static list, from which PopupLayoutName finds a layout's name by
 * its root panel. The Scr_ functions do nothing, or give 0, when the element is not a scroll bar.
 */
#include "app/shell/framework/layout_utils.h"

#include <algorithm>
#include <vector>

#include "qim/as.h"
#include "qim/scroll_bar.h"
#include "qim/window/application.h"

namespace {

struct OpenPopup {
  qim::Ref<qim::PopupSurface> surface;
  std::string layout;
};

// Pop-ups opened by PopupAui, so that their layout names can be looked up; closed ones are
// forgotten at the next look.
std::vector<OpenPopup>& OpenPopups() {
  static std::vector<OpenPopup> popups;
  // An entry holds a reference, so a closed surface can stay in memory until this sweep drops it.
  std::erase_if(popups, [](const OpenPopup& p) { return !p.surface->IsOpen(); });
  return popups;
}

}  // namespace

// Strips the folders and the extension: "ui/Progress.aui" gives "Progress". Only ".aui" and ".AUI"
// count, and a name that is nothing but the extension is kept; null gives an empty name.
std::string LayoutNameOf(const char* file) {
  std::string s(file ? file : "");
  if (const auto slash = s.find_last_of('/'); slash != std::string::npos) s.erase(0, slash + 1);
  if (s.size() > 4 && (s.compare(s.size() - 4, 4, ".aui") == 0 || s.compare(s.size() - 4, 4, ".AUI") == 0)) {
    s.resize(s.size() - 4);
  }
  return s;
}

qim::Ref<qim::Panel> LoadAui(const char* name, qim::FileManager* files) {
  if (!name || !files) return nullptr;
  qim::Ref<qim::AuiResource> layout = files->Open(name);
  return layout ? layout->CreateLayout() : nullptr;
}

// Works only on a window that does not exist yet. The local reference ends at the return, so the
// caller gets a borrowed pointer and no reference of its own.
qim::Panel* GenObjFromAuiFile(qim::Window* window, const char* name, qim::FileManager* files) {
  if (!window || window->Exists()) return nullptr;
  qim::Ref<qim::Panel> root = LoadAui(name, files);
  if (!root || !window->Create(root.get(), qim::Rect{})) return nullptr;
  root->Show(true);
  root->Enable(true);
  return root.get();
}

qim::Panel* PopupAui(qim::Window* window, qim::FileManager* files, const char* name, const POINT* position,
                     qim::Element* owner, qim::PopupSurface** out) {
  (void)window;  // the owner's window is the one that matters
  if (!files || !name || !owner) return nullptr;
  qim::Window* shown = qim::Application::Get().FindWindowOf(*owner);
  if (!shown) return nullptr;
  qim::PopupRecord record;
  record.layoutName = name;
  record.files = files;
  if (position) record.position = {position->x, position->y};
  qim::Ref<qim::PopupSurface> surface = qim::PopupSurface::Open(*shown, *owner, record);
  if (!surface || !record.root) return nullptr;
  qim::Panel* root = record.root;
  root->Redraw();
  OpenPopups().push_back({surface, LayoutNameOf(name)});
  // With `out` given, the caller takes over this reference and has to give it back, as
  // ReleasePopupSurface does; otherwise the list's reference is the one that remains.
  if (out) *out = surface.Detach();
  return root;
}

// Closes first, then drops the reference handed out by PopupAui; the pointer must not be used
// afterwards.
void ReleasePopupSurface(qim::PopupSurface* surface) {
  if (!surface) return;
  surface->Close();
  surface->Release();
}

std::string PopupLayoutName(const qim::Panel* root) {
  for (const OpenPopup& p : OpenPopups()) {
    if (p.surface->GetRoot() == root) return p.layout;
  }
  return {};
}

// The rectangle is split into origin and size: {10, 20, 110, 50} gives the origin 10, 20 and the
// size 100 by 30.
void SetQimDstRect(qim::Element* element, const SRect32& rect, bool redraw) {
  if (!element) return;
  element->SetOrigin({rect.left, rect.top});
  element->SetNewPos({rect.left, rect.top});
  element->SetNewSize({rect.right - rect.left, rect.bottom - rect.top});
  // Announced either way: the element's hook and children must follow before it is drawn.
  element->GeometryChanged();
  if (redraw) element->Redraw();
}

void GetQimRect(qim::Element* element, SRect32& rect) {
  rect = {};
  if (!element) return;
  const qim::Point p = element->GetPos();
  const qim::Size s = element->GetSize();
  rect = {p.x, p.y, p.x + s.width, p.y + s.height};
}

// Differs from GetQimRect in starting from GetOrigin instead of GetPos; a null element gives an
// all-zero rectangle in both.
void GetQimRect2(qim::Element* element, SRect32& rect) {
  rect = {};
  if (!element) return;
  const qim::Point p = element->GetOrigin();
  const qim::Size s = element->GetSize();
  rect = {p.x, p.y, p.x + s.width, p.y + s.height};
}

void Ele_InvalidateRect(qim::Element* element, const SRect32* rect) {
  if (!element) return;
  if (!rect) {
    element->Invalidate();
    return;
  }
  const qim::Size s = element->GetSize();
  // The rectangle is in the element's own coordinates and is clipped to its size: in an element of
  // 100 by 20, {90, 10, 120, 30} becomes {90, 10, 100, 20}. One wholly outside invalidates
  // nothing.
  const qim::Rect area =
      qim::Rect{rect->left, rect->top, rect->right, rect->bottom}.Intersect({0, 0, s.width, s.height});
  if (!area.IsEmpty()) element->Invalidate(&area);
}

int32_t Scr_GetPos(qim::Element* element) {
  qim::ScrollBar* bar = qim::As<qim::ScrollBar>(element);
  return bar ? bar->GetScrollPos() : 0;
}

void Scr_SetPos(qim::Element* element, int32_t position) {
  if (qim::ScrollBar* bar = qim::As<qim::ScrollBar>(element)) bar->SetScrollPos(position);
}

void Scr_SetRange(qim::Element* element, int32_t minimum, int32_t maximum) {
  qim::ScrollBar* bar = qim::As<qim::ScrollBar>(element);
  if (!bar) return;
  qim::ScrollInfo info;
  // The mask names the fields that are filled in; page and position are left out of it.
  info.mask = qim::kScrollMin | qim::kScrollMax;
  info.min = minimum;
  info.max = maximum;
  bar->SetInfo(info);
}

// Either pointer may be null. For an element that is no scroll bar the outputs keep their old
// values, so callers should set them beforehand.
void Scr_GetRange(qim::Element* element, int32_t* minimum, int32_t* maximum) {
  qim::ScrollBar* bar = qim::As<qim::ScrollBar>(element);
  if (!bar) return;
  qim::ScrollInfo info;
  info.mask = qim::kScrollMin | qim::kScrollMax | qim::kScrollPage;
  bar->GetInfo(info);
  if (minimum) *minimum = info.min;
  if (maximum) *maximum = info.max;
}

void Scr_SetPage(qim::Element* element, int32_t page) {
  qim::ScrollBar* bar = qim::As<qim::ScrollBar>(element);
  if (!bar) return;
  qim::ScrollInfo info;
  info.mask = qim::kScrollPage;
  info.page = page;
  bar->SetInfo(info);
}

void Scr_GetPage(qim::Element* element, int32_t* page) {
  qim::ScrollBar* bar = qim::As<qim::ScrollBar>(element);
  if (!bar || !page) return;
  qim::ScrollInfo info;
  info.mask = qim::kScrollPage;
  bar->GetInfo(info);
  *page = info.page;
}

void Scr_SetStep(qim::Element* element, int32_t first, int32_t second) {
  qim::ScrollBar* bar = qim::As<qim::ScrollBar>(element);
  if (!bar) return;
  qim::ScrollInfo info;
  info.mask = qim::kScrollSteps;
  info.step1 = first;
  info.step2 = second;
  bar->SetInfo(info);
}

void Scr_GetStep(qim::Element* element, int32_t& first, int32_t& second) {
  qim::ScrollBar* bar = qim::As<qim::ScrollBar>(element);
  if (!bar) return;
  qim::ScrollInfo info;
  info.mask = qim::kScrollSteps;
  bar->GetInfo(info);
  first = info.step1;
  second = info.step2;
}

// Shrinks `area` to the largest centred rectangle with the proportions of width by height and
// returns the scale. For 400 by 100 in {0, 0, 200, 100} (left, top, right, bottom) the scale is
// min(0.5, 1) = 0.5, the size 200 by 50, and the area ends with top 25 and bottom 75. A width or
// height of zero or less gives 1.0 and leaves the area alone.
double NavFitInRect(MacRect* area, int32_t width, int32_t height, unsigned char enlarge) {
  if (!area) return 1.0;
  const int32_t aw = area->right - area->left, ah = area->bottom - area->top;
  if (width <= 0 || height <= 0) return 1.0;
  float scale = std::min(float(aw) / float(width), float(ah) / float(height));
  // Without `enlarge`, something smaller than the area keeps its size and is only centred.
  if (!enlarge && scale > 1.0f) scale = 1.0f;
  const int32_t nw = int32_t(float(width) * scale), nh = int32_t(float(height) * scale);
  area->left = int16_t(area->left + (aw - nw) / 2);
  area->top = int16_t(area->top + (ah - nh) / 2);
  // Left and top already hold their new values here, so right and bottom must be set after them.
  area->right = int16_t(area->left + nw);
  area->bottom = int16_t(area->top + nh);
  return scale;
}
