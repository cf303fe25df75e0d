#include "qim/display/display_back_end.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "qim/combo_box.h"
#include "qim/display/key_map.h"
#include "qim/render/menu_painter.h"
#include "qim/pc/utf.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"
#include "qim/window/popup.h"
#include "platform/mac/app_requests.h"
#include "qlog/log.h"

namespace qim::display {

struct DisplayBackEnd::View {
  Window* window = nullptr;
  SDL_Window* sdl = nullptr;
  render::WindowFrame frame;
  uint8_t pendingKeyCode = 0;  // of the key whose text is still to come
  bool pendingRepeat = false;
  int32_t pendingModifiers = 0;
  bool raisedActive = false;  // raised since it last became the active window
};

struct DisplayBackEnd::MenuStrip {
  SDL_Window* bar = nullptr;
  SDL_Window* drop = nullptr;
  render::Renderer renderer;
  render::Frame barFrame, dropFrame;
  render::MenuBarLayout barLayout;
  render::MenuLayout menuLayout;
  int32_t open = -1;                 // 0-based menu shown open
  int32_t hover = 0;                 // 1-based item under the mouse
  const Window* keysFrom = nullptr;  // the window that had the keyboard when the menu opened
  std::u16string painted;            // what the bar shows, to repaint only on change
  bool dropDirty = false;

  ~MenuStrip() {
    if (drop) SDL_DestroyWindow(drop);
    if (bar) SDL_DestroyWindow(bar);
  }
};

namespace {

// Copies part of a frame onto an SDL window's surface and shows it.
void Blit(SDL_Window* window, const render::Frame& frame, Rect area) {
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (!target) return;
  area = area.Intersect({0, 0, target->w, target->h}).Intersect({0, 0, frame.GetSize().width, frame.GetSize().height});
  if (area.IsEmpty()) return;
  SDL_Surface* source =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(frame.Pixels()), frame.GetSize().width,
                                         frame.GetSize().height, 32, int(frame.Stride()), SDL_PIXELFORMAT_RGBA32);
  if (!source) return;
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_Rect rect{area.left, area.top, area.right - area.left, area.bottom - area.top};
  SDL_Rect to = rect;
  SDL_BlitSurface(source, &rect, target, &to);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurfaceRects(window, &rect, 1);
}

SDL_SystemCursor SystemCursorFor(std::string_view shape) {
  if (shape == "watch") return SDL_SYSTEM_CURSOR_WAIT;
  if (shape == "pointing-hand" || shape == "open-hand") return SDL_SYSTEM_CURSOR_HAND;
  if (shape == "closed-hand" || shape == "move" || shape == "tile-swap" || shape == "seam-move") {
    return SDL_SYSTEM_CURSOR_SIZEALL;
  }
  if (shape == "not-allowed" || shape == "seam-forbidden" || shape == "seam-not-here") return SDL_SYSTEM_CURSOR_NO;
  if (shape == "crop-top-left" || shape == "crop-bottom-right") return SDL_SYSTEM_CURSOR_SIZENWSE;
  if (shape == "crop-top-right" || shape == "crop-bottom-left") return SDL_SYSTEM_CURSOR_SIZENESW;
  if (shape.starts_with("look-") || shape.starts_with("zoom-") || shape.starts_with("seam-")) {
    return SDL_SYSTEM_CURSOR_CROSSHAIR;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

ComboBox* FindOpenCombo(Element& e) {
  if (!e.IsVisible()) return nullptr;
  if (e.GetKind() == kKindComboBox && static_cast<ComboBox&>(e).IsListOpen()) return static_cast<ComboBox*>(&e);
  if (auto* panel = dynamic_cast<Panel*>(&e)) {
    for (int32_t i = 0; i < panel->ChildCount(); ++i) {
      if (Element* child = panel->ChildAt(i)) {
        if (ComboBox* found = FindOpenCombo(*child)) return found;
      }
    }
  }
  return nullptr;
}

// Under a window manager the child stays above the parent (X11's transient-for; elsewhere the
// window manager's own stacking is kept).
void KeepAbove(SDL_Window* child, SDL_Window* parent) {
  SDL_SysWMinfo childInfo, parentInfo;
  SDL_VERSION(&childInfo.version);
  SDL_VERSION(&parentInfo.version);
  if (!SDL_GetWindowWMInfo(child, &childInfo) || !SDL_GetWindowWMInfo(parent, &parentInfo)) return;
  if (childInfo.subsystem != SDL_SYSWM_X11 || parentInfo.subsystem != SDL_SYSWM_X11) return;
  XSetTransientForHint(childInfo.info.x11.display, childInfo.info.x11.window, parentInfo.info.x11.window);
}

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

}  // namespace

std::unique_ptr<DisplayBackEnd> DisplayBackEnd::Open() {
  // The program handles SIGINT and SIGTERM as quit requests itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The click that focuses a window (main window, dialog, menu bar) is acted on, as X11
  // programs do; SDL would drop it otherwise.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Window pictures go out as plain X images: SDL's default takes them through OpenGL, which
  // Mesa renders in software on a machine without a GPU, at a cost above the drawing itself
  // (half the program's time to its first panorama, and 130 MB).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  SDL_StartTextInput();
  // The X events themselves, for the times the server stamped on presses.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return std::unique_ptr<DisplayBackEnd>(new DisplayBackEnd());
}

DisplayBackEnd::~DisplayBackEnd() {
  menus_.reset();
  for (auto& [window, view] : views_) SDL_DestroyWindow(view->sdl);
  views_.clear();
  for (auto& [id, cursor] : cursors_) SDL_FreeCursor(cursor);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Rect DisplayBackEnd::AvailableScreenBounds() const {
  SDL_Rect r{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &r);
  // The menu bar takes the top of the screen.
  return {r.x, r.y + render::kMenuBarHeight, r.x + r.w, r.y + r.h};
}

DisplayBackEnd::View* DisplayBackEnd::FindView(uint32_t sdlWindowId) {
  SDL_Window* sdl = SDL_GetWindowFromID(sdlWindowId);
  for (auto& [window, view] : views_) {
    if (view->sdl == sdl) return view.get();
  }
  return nullptr;
}

DisplayBackEnd::View* DisplayBackEnd::FindView(const Window& window) {
  const auto it = views_.find(&window);
  return it == views_.end() ? nullptr : it->second.get();
}

render::Renderer* DisplayBackEnd::GetRenderer(const Window& window) {
  View* view = FindView(window);
  return view ? &view->frame.GetRenderer() : nullptr;
}

void DisplayBackEnd::WindowCreated(Window& window) {
  const Rect b = window.GetBounds();
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (window.GetClass() == kWindowClassUtility)
    flags |= SDL_WINDOW_UTILITY;
  else
    flags |= SDL_WINDOW_BORDERLESS;
  if (window.GetClass() == kWindowClassDocument) flags |= SDL_WINDOW_RESIZABLE;
  std::string title;
  pc::Utf16ToUtf8(window.GetTitle(), title);
  SDL_Window* sdl = SDL_CreateWindow(title.empty() ? "Quillora" : title.c_str(), b.left, b.top,
                                     std::max(b.right - b.left, 1), std::max(b.bottom - b.top, 1), flags);
  if (!sdl) {
    qlog::Error("display: cannot open a window: %s", SDL_GetError());
    return;
  }
  auto view = std::make_unique<View>();
  view->window = &window;
  view->sdl = sdl;
  views_[&window] = std::move(view);
  // Dialogs, progress windows and the full-screen viewer never go behind the main window.
  if (Window* main = Application::Get().GetMainWindow(); main && main != &window) {
    if (View* mainView = FindView(*main)) KeepAbove(sdl, mainView->sdl);
  }
  WindowChanged(window);
}

DisplayBackEnd::View* DisplayBackEnd::ModalInFrontOf(const Window& window) {
  Window* modal = Application::Get().ModalWindow();
  // A dialog that has ended is no longer in front: the window below may come forward (take the
  // focus back) while the dialog's loop unwinds.
  if (!modal || !Application::Get().IsModalRunning(*modal)) return nullptr;
  for (const Window* w = &window; w; w = w->GetParent()) {
    if (w == modal) return nullptr;
  }
  return FindView(*modal);
}

void DisplayBackEnd::ModalStarted(Window& window) {
  View* view = FindView(window);
  if (!view) return;
  Window* below = window.GetParent() ? window.GetParent() : Application::Get().GetMainWindow();
  View* belowView = below && below != &window ? FindView(*below) : nullptr;
  if (belowView) SDL_SetWindowModalFor(view->sdl, belowView->sdl);
  if (window.IsVisible()) SDL_RaiseWindow(view->sdl);
}

void DisplayBackEnd::WindowClosed(Window& window) {
  const auto it = views_.find(&window);
  if (it == views_.end()) return;
  SDL_DestroyWindow(it->second->sdl);
  views_.erase(it);
}

void DisplayBackEnd::WindowChanged(Window& window) {
  View* view = FindView(window);
  if (!view) return;
  std::string title;
  pc::Utf16ToUtf8(window.GetTitle(), title);
  if (!title.empty() && title != SDL_GetWindowTitle(view->sdl)) SDL_SetWindowTitle(view->sdl, title.c_str());
  const bool fullScreen =
      (SDL_GetWindowFlags(view->sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  // The window's whole picture is put on screen again only when the screen lost it (shown,
  // restored, resized, full screen on or off): a change of the active window or the title keeps
  // it, and each put of a picture costs a whole-window draw where SDL renders in software.
  bool whole = window.IsFullScreen() != fullScreen;
  if (whole) {
    SDL_SetWindowFullscreen(view->sdl, window.IsFullScreen() ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  if (!window.IsFullScreen()) {
    const Rect b = window.GetBounds();
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(view->sdl, &x, &y);
    SDL_GetWindowSize(view->sdl, &w, &h);
    if (x != b.left || y != b.top) SDL_SetWindowPosition(view->sdl, b.left, b.top);
    if (w != b.right - b.left || h != b.bottom - b.top) {
      SDL_SetWindowSize(view->sdl, std::max(b.right - b.left, 1), std::max(b.bottom - b.top, 1));
      whole = true;
    }
  }
  float opacity = 1.0f;
  if (SDL_GetWindowOpacity(view->sdl, &opacity) == 0 && opacity != window.GetAlpha())
    SDL_SetWindowOpacity(view->sdl, window.GetAlpha());
  const Uint32 flags = SDL_GetWindowFlags(view->sdl);
  if (!window.IsVisible() || window.IsMinimised()) view->raisedActive = false;
  if (!window.IsVisible()) {
    if (flags & SDL_WINDOW_SHOWN) SDL_HideWindow(view->sdl);
  } else if (window.IsMinimised()) {
    if (!(flags & SDL_WINDOW_MINIMIZED)) SDL_MinimizeWindow(view->sdl);
  } else {
    if (!(flags & SDL_WINDOW_SHOWN)) SDL_ShowWindow(view->sdl);
    if (flags & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(view->sdl);
    whole = whole || !(flags & SDL_WINDOW_SHOWN) || (flags & SDL_WINDOW_MINIMIZED);
    // Raised (and given the focus) once as it becomes the active window, not at every change:
    // a window of another program the person went to keeps the focus.
    const bool active = window.IsActive() && !ModalInFrontOf(window);
    if (active && !view->raisedActive) SDL_RaiseWindow(view->sdl);
    view->raisedActive = active;
    PresentView(*view, whole);
  }
}

void DisplayBackEnd::SetSdlCursor(const CursorInfo* cursor) {
  const SDL_SystemCursor id = SystemCursorFor(cursor ? cursor->shape : "arrow");
  SDL_Cursor*& made = cursors_[int32_t(id)];
  if (!made) made = SDL_CreateSystemCursor(id);
  if (made) SDL_SetCursor(made);
}

void DisplayBackEnd::CursorChanged(const CursorInfo* cursor, bool visible) {
  SetSdlCursor(cursor);
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

// Handlers reached from here may run modal loops, which pump again: that is fine, as no
// iteration over the windows is under way while events are translated.
void DisplayBackEnd::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) Translate(event);
  Present();
}

void DisplayBackEnd::Translate(const SDL_Event& e) {
  Uint32 windowId = 0;
  switch (e.type) {
    case SDL_WINDOWEVENT:
      windowId = e.window.windowID;
      break;
    case SDL_MOUSEMOTION:
      windowId = e.motion.windowID;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      windowId = e.button.windowID;
      break;
    case SDL_MOUSEWHEEL:
      windowId = e.wheel.windowID;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      windowId = e.key.windowID;
      break;
    case SDL_TEXTINPUT:
      windowId = e.text.windowID;
      break;
    case SDL_QUIT:
      platform::mac::RequestQuit();
      return;
    case SDL_SYSWMEVENT:
      NoteServerEvent(e);
      return;
    // Files dropped from the desktop (XDND) arrive one by one; when the drop is complete they
    // go to the program as documents opened with it.
    case SDL_DROPFILE:
      if (e.drop.file) dropped_.emplace_back(e.drop.file);
      SDL_free(e.drop.file);
      return;
    case SDL_DROPCOMPLETE:
      if (!dropped_.empty()) {
        platform::mac::RequestOpenDocuments(std::exchange(dropped_, {}));
        Application::Get().DeliverOpenDocumentsRequest();
      }
      return;
    default:
      return;
  }
  if (OnMenuEvent(e, windowId)) return;
  View* view = FindView(windowId);
  const bool keyboard = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT;
  // Keys that come while SDL has not yet taken a window's focus in (it waits a little after a
  // focus change, as after a dialog closed) belong to the active window.
  if (!view && keyboard) {
    if (Window* active = Application::Get().GetActiveWindow()) view = FindView(*active);
  }
  if (!view) return;
  // A press on (or focus to) a window a modal loop blocks brings the modal window back.
  const bool focused = e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
  if (e.type == SDL_MOUSEBUTTONDOWN || focused) {
    if (View* modal = ModalInFrontOf(*view->window)) {
      SDL_RaiseWindow(modal->sdl);
      return;
    }
  }
  // A key carries the modifiers held with it: by the time it is translated, a quick Ctrl+Q may
  // have released Ctrl again in SDL's state.
  const bool keyEvent = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP;
  const int32_t modifiers = MacModifiers(keyEvent ? uint16_t(e.key.keysym.mod) : uint16_t(SDL_GetModState()));
  switch (e.type) {
    case SDL_WINDOWEVENT:
      OnWindowEvent(*view, e);
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      OnMouse(*view, e);
      break;
    case SDL_MOUSEWHEEL: {
      const int32_t sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
      WindowEvent w;
      w.type = WindowEvent::Type::kMouse;
      w.window = view->window->GetId();
      w.kind = kMouseWheel;
      w.modifiers = modifiers;
      if (e.wheel.y) {
        w.wheelDelta = sign * e.wheel.y, w.wheelAxis = 1;
        Application::Get().PostEvent(w);
      }
      if (e.wheel.x) {
        w.wheelDelta = sign * e.wheel.x, w.wheelAxis = 0;
        Application::Get().PostEvent(w);
      }
      break;
    }
    case SDL_KEYDOWN: {
      const int32_t kind = e.key.repeat ? kKeyRepeat : kKeyDown;
      const SDL_Keycode key = e.key.keysym.sym;
      // With Num Lock off the keypad moves, as the arrows and Page keys do; with it on it types.
      auto special = SpecialKey(key);
      if (!special && !(e.key.keysym.mod & KMOD_NUM)) special = KeypadNavigationKey(key);
      if (special) {
        PostKey(*view, kind, special->character, special->keyCode, modifiers);
      } else if ((modifiers & 0x100) && key > 0 && key < 0x80) {
        // Shortcuts: no text comes with them.
        PostKey(*view, kind, uint8_t(key), KeyCodeOf(key), modifiers);
      } else {
        view->pendingKeyCode = KeyCodeOf(key);
        view->pendingRepeat = e.key.repeat != 0;
        view->pendingModifiers = modifiers;
      }
      break;
    }
    case SDL_TEXTINPUT: {
      const int32_t held = view->pendingKeyCode ? view->pendingModifiers : modifiers;
      if (held & 0x100) break;  // already sent as a shortcut
      const std::u16string text = pc::ToUtf16(e.text.text);
      const int32_t kind = view->pendingRepeat ? kKeyRepeat : kKeyDown;
      for (const WindowEvent& typed : TypedKeyEvents(view->window->GetId(), text, kind, view->pendingKeyCode, held)) {
        Application::Get().PostEvent(typed);
      }
      view->pendingKeyCode = 0;
      view->pendingRepeat = false;
      break;
    }
    default:
      break;
  }
}

void DisplayBackEnd::PostKey(View& view, int32_t kind, uint8_t character, uint8_t keyCode, int32_t modifiers) {
  WindowEvent w;
  w.type = WindowEvent::Type::kKey;
  w.window = view.window->GetId();
  w.kind = kind;
  w.character = character;
  w.keyCode = keyCode;
  w.modifiers = modifiers;
  Application::Get().PostEvent(w);
}

void DisplayBackEnd::OnWindowEvent(View& view, const SDL_Event& e) {
  Window& window = *view.window;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      const Rect b = window.GetBounds();
      const Size wanted{e.window.data1, e.window.data2};
      if (window.IsFullScreen()) {
        // Full screen covers the whole screen, the menu bar's strip and any panel too: the
        // window takes the place the screen gave it.
        int x = 0, y = 0;
        SDL_GetWindowPosition(view.sdl, &x, &y);
        window.SetBounds(Rect::FromPosSize({x, y}, wanted));
        break;
      }
      if (wanted == Size{b.right - b.left, b.bottom - b.top}) break;
      const Size used = window.GrowTo(wanted);
      if (used != wanted) SDL_SetWindowSize(view.sdl, used.width, used.height);
      break;
    }
    case SDL_WINDOWEVENT_MOVED: {
      const Rect b = window.GetBounds();
      if (window.IsFullScreen() || (e.window.data1 == b.left && e.window.data2 == b.top)) break;
      window.SetBounds(b.Offset(e.window.data1 - b.left, e.window.data2 - b.top), true);
      break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
      PresentView(view, true);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      window.Activate(true);
      break;
    case SDL_WINDOWEVENT_LEAVE: {
      view.frame.GetRenderer().SetHover(nullptr);
      // Behind the moves that came before it, so a tip they would show stays hidden.
      WindowEvent left;
      left.type = WindowEvent::Type::kMouse;
      left.window = window.GetId();
      left.kind = kMouseExited;
      Application::Get().PostEvent(left);
      break;
    }
    case SDL_WINDOWEVENT_CLOSE:
      // The main window's close button asks to quit (the program may refuse); a dialog's
      // works like Escape; other windows close.
      if (&window == Application::Get().GetMainWindow()) {
        platform::mac::RequestQuit();
      } else if (window.GetClass() == kWindowClassMovableModal) {
        PostKey(view, kKeyDown, 27, 0x35, 0);
      } else {
        window.Close();  // the view is gone after this
      }
      break;
    default:
      break;
  }
}

void DisplayBackEnd::OnMouse(View& view, const SDL_Event& e) {
  WindowEvent w;
  w.type = WindowEvent::Type::kMouse;
  w.window = view.window->GetId();
  w.modifiers = MacModifiers(uint16_t(SDL_GetModState()));
  if (e.type == SDL_MOUSEMOTION) {
    w.point = {e.motion.x, e.motion.y};
    w.kind = (e.motion.state & SDL_BUTTON_LMASK) ? kMouseDragged : kMouseMoved;
    TrackHover(view, w.point);
  } else {
    if (e.button.button != SDL_BUTTON_LEFT) return;
    w.point = {e.button.x, e.button.y};
    w.kind = e.type == SDL_MOUSEBUTTONDOWN ? kMouseDown : kMouseUp;
    w.clicks = CountClicks(e, w.kind, w.point);
    if (w.kind == kMouseDown && PressOnComboList(view, w.point)) return;
  }
  Application::Get().PostEvent(w);
}

void DisplayBackEnd::NoteServerEvent(const SDL_Event& e) {
  const SDL_SysWMmsg* message = e.syswm.msg;
  if (!message || message->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = message->msg.x11.event;
  if (x.type == ButtonPress && x.xbutton.button == Button1) pressServerMs_ = uint32_t(x.xbutton.time);
}

int32_t DisplayBackEnd::CountClicks(const SDL_Event& e, int32_t kind, Point point) {
  if (kind == kMouseDown) {
    serverCounted_ = pressServerMs_.has_value();
    if (serverCounted_) return clicks_.Press(e.button.windowID, point, *std::exchange(pressServerMs_, std::nullopt));
  }
  // Without the server's time (a display other than X), SDL's count, made as it reads.
  return serverCounted_ ? clicks_.Count() : e.button.clicks;
}

bool DisplayBackEnd::PressOnComboList(View& view, Point point) {
  Panel* root = view.window->GetRoot();
  ComboBox* combo = root ? FindOpenCombo(*root) : nullptr;
  if (!combo) return false;
  const render::ComboListLayout list =
      render::LayOutComboList(*combo, root->GetSize(), view.frame.GetRenderer().GetTheme());
  if (list.rect.Contains(point)) {
    const int32_t index = list.ItemAt(point, combo->GetCount());
    if (index >= 0) combo->ChooseItem(index);
    return true;
  }
  if (combo->GetWindowRect().Contains(point)) return false;  // the box itself closes it
  combo->CloseList();
  return true;
}

void DisplayBackEnd::TrackHover(View& view, Point point) {
  Element* hit = nullptr;
  if (PopupSurface* popup = view.window->PopupAt(point); popup && popup->GetRoot()) {
    hit = popup->GetRoot()->HitTest(point);
  } else if (Panel* root = view.window->GetRoot()) {
    hit = root->HitTest(point);
  }
  view.frame.GetRenderer().SetHover(hit);
}

void DisplayBackEnd::Present() {
  for (auto& [window, view] : views_) {
    if (window->IsVisible() && !window->IsMinimised()) PresentView(*view, false);
  }
  UpdateMenus();
}

void DisplayBackEnd::UpdateMenus() {
  const MenuBar& bar = Application::Get().GetMenuBar();
  const Window* main = Application::Get().GetMainWindow();
  const bool show = !bar.Menus().empty() && main && main->IsVisible() && !main->IsFullScreen();
  if (!show) {
    menus_.reset();
    return;
  }
  if (!menus_) {
    SDL_Rect screen{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &screen);
    menus_ = std::make_unique<MenuStrip>();
    menus_->bar = SDL_CreateWindow("", screen.x, screen.y, screen.w, render::kMenuBarHeight,
                                   SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_SHOWN);
    if (!menus_->bar) {
      menus_.reset();
      return;
    }
    menus_->barFrame.Resize({screen.w, render::kMenuBarHeight});
  }
  MenuStrip& m = *menus_;
  if (m.open >= int32_t(bar.Menus().size())) CloseMenu();
  // Repaint the bar when its titles or the open menu changed.
  std::u16string shown(1, char16_t(m.open + 1));
  for (const Menu& menu : bar.Menus()) shown += menu.title + u'\n';
  if (shown != m.painted) {
    m.painted = shown;
    m.barLayout = render::LayOutMenuBar(bar, m.renderer);
    render::PaintMenuBar(m.barFrame, bar, m.barLayout, m.open, m.renderer);
    Blit(m.bar, m.barFrame, {0, 0, m.barFrame.GetSize().width, m.barFrame.GetSize().height});
  }
  if (m.open >= 0 && !m.drop) {
    Application::Get().UpdateMenuStatus(bar.Menus()[size_t(m.open)].id);
    const Menu& menu = bar.Menus()[size_t(m.open)];
    m.menuLayout = render::LayOutMenu(menu, m.renderer);
    int x = 0, y = 0;
    SDL_GetWindowPosition(m.bar, &x, &y);
    const Rect& title = m.barLayout.titles[size_t(m.open)];
    m.drop = SDL_CreateWindow(
        "", x + title.left, y + render::kMenuBarHeight, m.menuLayout.size.width, m.menuLayout.size.height,
        SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SHOWN);
    m.dropFrame.Resize(m.menuLayout.size);
    m.dropDirty = true;
  }
  if (m.drop && m.dropDirty) {
    m.dropDirty = false;
    render::PaintMenu(m.dropFrame, bar.Menus()[size_t(m.open)], m.menuLayout, m.hover, m.renderer);
    Blit(m.drop, m.dropFrame, {0, 0, m.dropFrame.GetSize().width, m.dropFrame.GetSize().height});
  }
}

void DisplayBackEnd::CloseMenu() {
  if (!menus_) return;
  if (menus_->drop) SDL_DestroyWindow(menus_->drop);
  menus_->drop = nullptr;
  menus_->open = -1;
  menus_->hover = 0;
}

bool DisplayBackEnd::OnMenuEvent(const SDL_Event& e, uint32_t windowId) {
  if (!menus_) return false;
  MenuStrip& m = *menus_;
  const bool onBar = windowId == SDL_GetWindowID(m.bar);
  const bool onDrop = m.drop && windowId == SDL_GetWindowID(m.drop);
  if (onBar || onDrop) {
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
      m.painted.clear();
      m.dropDirty = true;
    }
  }
  // An open menu has the keyboard whichever window the keys come to: the bar has it once clicked.
  if (e.type == SDL_KEYDOWN && OnMenuKey(e.key.keysym.sym, windowId)) return true;
  const bool keyboard = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT;
  if (m.open >= 0 && keyboard) return true;
  // With no menu open, keys that still reach the bar are the active window's.
  if (keyboard) return false;
  if (onBar) {
    if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
      const int32_t title = m.barLayout.TitleAt({e.button.x, e.button.y});
      const bool same = title == m.open;
      if (m.open < 0) m.keysFrom = Application::Get().GetActiveWindow();
      CloseMenu();
      if (same) GiveKeyboardBack();
      if (!same) m.open = title;
    } else if (e.type == SDL_MOUSEMOTION && m.open >= 0) {
      // Sliding along the bar with a menu open opens the menu under the mouse.
      const int32_t title = m.barLayout.TitleAt({e.motion.x, e.motion.y});
      if (title >= 0 && title != m.open) {
        CloseMenu();
        m.open = title;
      }
    }
    return true;
  }
  if (onDrop) {
    if (e.type == SDL_MOUSEMOTION) {
      const int32_t item = m.menuLayout.ItemAt({e.motion.x, e.motion.y});
      if (item != m.hover) m.hover = item, m.dropDirty = true;
    } else if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) {
      const int32_t item = m.menuLayout.ItemAt({e.button.x, e.button.y});
      const int32_t menuId = Application::Get().GetMenuBar().Menus()[size_t(m.open)].id;
      CloseMenu();
      GiveKeyboardBack();
      if (item > 0) Application::Get().ChooseMenuItem(menuId, item);
    }
    return true;
  }
  if (m.open >= 0 && e.type == SDL_MOUSEBUTTONDOWN) {
    CloseMenu();  // with a menu open, a press elsewhere only closes it
    return true;
  }
  return false;
}

bool DisplayBackEnd::OnMenuKey(int32_t key, uint32_t windowId) {
  MenuStrip& m = *menus_;
  const std::vector<Menu>& menus = Application::Get().GetMenuBar().Menus();
  const auto count = int32_t(menus.size());
  if (m.open < 0) {
    if (key != SDLK_F10 || count == 0) return false;
    View* view = FindView(windowId);
    if (!view) {
      Window* active = Application::Get().GetActiveWindow();
      view = active ? FindView(*active) : nullptr;
    }
    // Not over a modal window: its loop blocks what the menus would do.
    if (!view || view->window != Application::Get().GetMainWindow() || ModalInFrontOf(*view->window)) return false;
    m.keysFrom = view->window;
    OpenMenuByKey(0);
    return true;
  }
  switch (key) {
    case SDLK_ESCAPE:
    case SDLK_F10:
      CloseMenu();
      GiveKeyboardBack();
      break;
    case SDLK_LEFT:
    case SDLK_RIGHT:
      OpenMenuByKey((m.open + (key == SDLK_RIGHT ? 1 : count - 1)) % count);
      break;
    case SDLK_UP:
    case SDLK_DOWN:
      m.hover = menus[size_t(m.open)].NextChoosable(m.hover, key == SDLK_DOWN ? 1 : -1);
      m.dropDirty = true;
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE: {
      const int32_t item = m.hover;
      const int32_t menuId = menus[size_t(m.open)].id;
      CloseMenu();
      GiveKeyboardBack();
      if (item > 0) Application::Get().ChooseMenuItem(menuId, item);
      break;
    }
    default:
      break;
  }
  return true;
}

void DisplayBackEnd::GiveKeyboardBack() {
  if (!menus_) return;
  View* view = menus_->keysFrom ? FindView(*menus_->keysFrom) : nullptr;
  menus_->keysFrom = nullptr;
  // A click on the bar gave it the display's keyboard (the menu below is gone with its share);
  // a menu opened by F10 never took it.
  SDL_Window* holder = SDL_GetKeyboardFocus();
  if (!view || (holder && holder != menus_->bar)) return;
  SDL_RaiseWindow(view->sdl);
  SDL_SetWindowInputFocus(view->sdl);
}

void DisplayBackEnd::OpenMenuByKey(int32_t index) {
  CloseMenu();
  MenuStrip& m = *menus_;
  m.open = index;
  const Menu& menu = Application::Get().GetMenuBar().Menus()[size_t(index)];
  Application::Get().UpdateMenuStatus(menu.id);
  m.hover = menu.NextChoosable(0, 1);
}

void DisplayBackEnd::PresentView(View& view, bool whole) {
  Rect damage = view.frame.Update(*view.window);
  const Size size = view.frame.GetFrame().GetSize();
  if (whole) damage = {0, 0, size.width, size.height};
  if (!damage.IsEmpty()) Blit(view.sdl, view.frame.GetFrame(), damage);
}

int DisplayBackEnd::Snapshot(Window& window, const std::string& utf8Path) {
  View* view = FindView(window);
  if (!view) return -1;
  view->frame.Update(window);
  return view->frame.GetFrame().SavePng(utf8Path);
}

std::unique_ptr<BackEnd> MakeBackEnd() {
  const char* forced = std::getenv(kBackEndVariable);
  const std::string choice = forced ? forced : "";
  if (choice == "headless") return std::make_unique<HeadlessBackEnd>();
  if (choice == "display" || (choice.empty() && HasDisplay())) {
    if (auto display = DisplayBackEnd::Open()) return display;
    if (choice == "display")
      qlog::Warning("display: no display can be opened (%s); running without one", SDL_GetError());
  } else if (!choice.empty()) {
    qlog::Warning("%s: \"%s\" is neither \"display\" nor \"headless\"", kBackEndVariable, choice.c_str());
    if (HasDisplay()) {
      if (auto display = DisplayBackEnd::Open()) return display;
    }
  }
  return std::make_unique<HeadlessBackEnd>();
}

}  // namespace qim::display
