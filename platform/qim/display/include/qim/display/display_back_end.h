// The display back end: one SDL2 window per toolkit window showing the software renderer's
// picture, with real mouse, keyboard, wheel, resizing, closing, focus and cursors.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qim/display/click_counter.h"
#include "qim/render/window_frame.h"
#include "qim/window/back_end.h"
#include "qim/window/window_events.h"

struct SDL_Window;
struct SDL_Cursor;
union SDL_Event;

namespace qim::display {

// Environment variable that forces a back end: "headless" or "display".
inline constexpr char kBackEndVariable[] = "QUILLORA_BACKEND";

class DisplayBackEnd : public BackEnd {
 public:
  // Null when no display can be opened.
  static std::unique_ptr<DisplayBackEnd> Open();
  ~DisplayBackEnd() override;

  Rect AvailableScreenBounds() const override;
  void WindowCreated(Window& window) override;
  void WindowClosed(Window& window) override;
  void WindowChanged(Window& window) override;
  void CursorChanged(const CursorInfo* cursor, bool visible) override;
  // The modal window is marked modal for the window below it and brought to the front.
  void ModalStarted(Window& window) override;
  int32_t IdleWaitMs() const override { return 0; }
  // Moves the display's input into the application's queue and presents what changed.
  void PumpEvents() override;

  // Brings every shown window on screen up to date.
  void Present() override;
  // The window's picture as presented, as PNG; 0 or the image-file error code (-1: no such
  // window).
  int Snapshot(Window& window, const std::string& utf8Path);
  // The renderer of a window (hover, default button, looks), null when it has none.
  render::Renderer* GetRenderer(const Window& window);

 private:
  struct View;
  DisplayBackEnd() = default;
  View* FindView(uint32_t sdlWindowId);
  View* FindView(const Window& window);
  void Translate(const SDL_Event& event);
  void OnWindowEvent(View& view, const SDL_Event& event);
  void OnMouse(View& view, const SDL_Event& event);
  // Keeps the server's time of a left press, which SDL's press event lacks.
  void NoteServerEvent(const SDL_Event& event);
  // The click count a left press or release carries.
  int32_t CountClicks(const SDL_Event& event, int32_t kind, Point point);
  // An open combo list takes the press itself; true when it did.
  bool PressOnComboList(View& view, Point point);
  void TrackHover(View& view, Point point);
  void PostKey(View& view, int32_t kind, uint8_t character, uint8_t keyCode, int32_t modifiers);
  void PresentView(View& view, bool whole);
  void SetSdlCursor(const CursorInfo* cursor);
  // The modal window whose loop blocks input to `window`, else null.
  View* ModalInFrontOf(const Window& window);
  // The application's menu bar along the top of the screen, and the menu open below it.
  struct MenuStrip;
  void UpdateMenus();
  // True when the event belonged to the menus (or closed an open menu).
  bool OnMenuEvent(const SDL_Event& event, uint32_t sdlWindowId);
  // The menus by keyboard: F10 in the main window opens the first menu; while one is open the
  // arrows move along the bar and the items, Return chooses, Escape or F10 closes, and every
  // other key is the menu's. True when the key was the menus'.
  bool OnMenuKey(int32_t sdlKey, uint32_t sdlWindowId);
  // Opens the 0-based menu from the keyboard, its first item that can be chosen marked.
  void OpenMenuByKey(int32_t index);
  void CloseMenu();
  // After a menu closed by a key or a choice: the keyboard goes back to the window that had it
  // when the menu opened, however the menu was opened.
  void GiveKeyboardBack();

  std::map<const Window*, std::unique_ptr<View>> views_;
  std::map<int32_t, SDL_Cursor*> cursors_;
  std::unique_ptr<MenuStrip> menus_;
  ClickCounter clicks_;
  std::optional<uint32_t> pressServerMs_;  // of the left press SDL is about to report
  bool serverCounted_ = false;             // the last press was counted from the server's time
  // Files of a drop from the desktop, gathered until the drop completes.
  std::vector<std::string> dropped_;
};

// The back end to start with: QUILLORA_BACKEND chooses ("headless" or "display"); otherwise a
// display when one can be opened, else headless.
std::unique_ptr<BackEnd> MakeBackEnd();

}  // namespace qim::display
