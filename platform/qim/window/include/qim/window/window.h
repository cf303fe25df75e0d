// Frameless windows whose whole content is a layout surface, and modal dialogs.
// Bounds are screen coordinates; the root panel always has the window's size.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qim/panel.h"
#include "qim/window/child_view.h"
#include "qim/window/window_events.h"

namespace qim {

class PopupSurface;

enum WindowClass : int32_t {
  kWindowClassMovableModal = 4,
  kWindowClassDocument = 6,
  // A small window of its own with the desktop's frame (title, move, close), kept off the
  // task bar: the uploader's progress window.
  kWindowClassUtility = 8,
  kWindowClassFloating = 10,
};

enum ShowCode : int32_t {
  kShowHide = 0,
  kShowMinimise = 2,
  kShowNormal = 5,
};

enum RepositionKind : int32_t {
  kCentreOnScreen = 0,
  kCentreOnMainWindow = 1,
  kCentreOnParent = 2,
};

class Window;
// ProcessMessage: (message, word, long, handled); a handler that consumed the message sets
// handled to non-zero. Its return value is its own.
using WindowMessageHandler = int32_t (*)(Window& window, uint32_t message, intptr_t word, intptr_t lparam,
                                         int32_t& handled, void* user);

class Window {
 public:
  Window();
  // A window still open is closed, but without its subclass's OnClose (gone by then): close
  // windows that need it before destroying them.
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Makes the window around a layout root (one reference is kept). An empty `bounds` gives the
  // window the root's size at (0, 0); otherwise the root is sized to the bounds. False when the
  // window exists already or the root is null.
  bool Create(Panel* root, const Rect& bounds, Window* parent = nullptr, int32_t windowClass = kWindowClassDocument);
  bool Exists() const { return id_ != 0; }
  uint32_t GetId() const { return id_; }
  Panel* GetRoot() const { return root_.get(); }
  Window* GetParent() const { return parent_; }
  int32_t GetClass() const { return class_; }
  Element* Find(std::string_view name) const { return root_ ? root_->Find(name, true) : nullptr; }
  // The named element of the layout as a T; null when there is none or it is no T.
  template <class T>
  T* FindAs(std::string_view name) const {
    return root_ ? root_->FindAs<T>(name) : nullptr;
  }

  // --- placement ---
  Rect GetBounds() const { return bounds_; }
  // Moves and sizes the window; the root follows. Sends message 0x1B unless the user is
  // dragging the window (a drag reports nothing).
  void SetBounds(const Rect& bounds, bool userDrag = false);
  // The user's resize: the size is kept between the minimum size and the screen's available
  // area. Returns the size used.
  Size GrowTo(Size wanted);
  void SetMinSize(Size size) { minSize_ = size; }
  Size GetMinSize() const { return minSize_; }
  void Reposition(int32_t kind);
  // Maximising fills the screen's available area and keeps the bounds to restore; restoring
  // goes back to them. The restore bounds may also be set while maximised.
  void SetMaximised(bool on);
  bool IsMaximised() const { return maximised_; }
  void SetRestoreBounds(const Rect& bounds) { restoreBounds_ = bounds; }
  Rect GetRestoreBounds() const { return restoreBounds_; }
  void SetFullScreen(bool on);
  bool IsFullScreen() const { return fullScreen_; }

  // --- state ---
  // 5 shows (and restores a minimised window), 0 hides, 2 minimises; other codes do nothing.
  void Show(int32_t code);
  bool IsVisible() const { return visible_; }
  bool IsMinimised() const { return minimised_; }
  void Activate(bool on);
  bool IsActive() const;
  // Opacity of the whole window, 0 (clear) to 1 (opaque), where the display can show it.
  void SetAlpha(float alpha);
  float GetAlpha() const { return alpha_; }
  void SetTitle(std::u16string title) { title_ = std::move(title); }
  const std::u16string& GetTitle() const { return title_; }
  // Closes and forgets the window: OnClose, its modal loop (if any) ends, the root is let go.
  void Close();

  // --- child views (drawn above the layout, in the order added) ---
  ChildView* AddChildView() {
    childViews_.push_back(std::make_unique<ChildView>());
    return childViews_.back().get();
  }
  void RemoveChildView(ChildView* view) {
    std::erase_if(childViews_, [view](const std::unique_ptr<ChildView>& v) { return v.get() == view; });
  }
  const std::vector<std::unique_ptr<ChildView>>& ChildViews() const { return childViews_; }

  // --- properties ---
  // Pointer-sized values that other code (a plug-in, a component's host) attaches to the
  // window under a (creator, tag) pair; setting again replaces the value.
  void SetProperty(uint32_t creator, uint32_t tag, intptr_t value) { properties_[{creator, tag}] = value; }
  // False (and `value` untouched) when the window has no such property.
  bool GetProperty(uint32_t creator, uint32_t tag, intptr_t* value) const {
    const auto found = properties_.find({creator, tag});
    if (found == properties_.end()) return false;
    if (value) *value = found->second;
    return true;
  }
  void RemoveProperty(uint32_t creator, uint32_t tag) { properties_.erase({creator, tag}); }

  // --- messages and input ---
  void SetMessageHandler(WindowMessageHandler handler, void* user);
  // The handler and user data installed now (null when none), so another can chain to it.
  WindowMessageHandler GetMessageHandler(void** user) const {
    if (user) *user = handlerUser_;
    return handler_;
  }
  void SetKeyFilter(KeyFilter filter) { keyFilter_ = filter; }
  KeyFilter GetKeyFilter() const { return keyFilter_; }
  // Offers a message to the handler; returns the handled flag.
  int32_t SendMessage(uint32_t message, intptr_t word, intptr_t lparam);
  // Input as the event loop delivers it (window-relative points).
  void DeliverMouse(int32_t kind, Point point, int32_t clicks, int32_t modifiers);
  void DeliverWheel(int32_t delta, int32_t axis, int32_t modifiers);
  // A key typing a character carries it in `text` (UTF-16, a surrogate pair whole); when the
  // character has no 8-bit form, `character` is 0 and no key message is sent for it.
  void DeliverKey(int32_t kind, uint8_t character, uint8_t keyCode, int32_t modifiers, std::u16string_view text = {});

  // --- pop-up surfaces over this window ---
  // Pop-ups stack in the order opened (one may open from another); each is drawn over the
  // ones below it. Mouse input goes to the top pop-up (or the one holding the capture), and
  // its moves to the highest pop-up under the mouse; a press outside the top one closes only
  // that one and goes no further. Escape closes the top one.
  bool IsPopupOpen() const { return !popups_.empty(); }
  PopupSurface* TopPopup() const { return popups_.empty() ? nullptr : popups_.back(); }
  const std::vector<PopupSurface*>& Popups() const { return popups_; }
  // The highest pop-up whose area holds the window point, or null.
  PopupSurface* PopupAt(Point point) const;

 protected:
  // Runs first when the window closes, while everything still exists.
  virtual void OnClose() {}
  // Closing this window ends the application's event loop.
  virtual bool QuitAppAfterClosed() const { return false; }
  // Input no handler consumed: mouse goes into the element tree, keys to the focused edit box
  // of the layout or an open pop-up (typed text, Return and the editing keys of edit_keys.h).
  virtual void DefaultKey(int32_t kind, uint8_t character, std::u16string_view text);

 private:
  friend class PopupSurface;
  friend class Application;
  void PlaceRoot();
  bool RouteToPopup(int32_t inputKind, Point point);

  uint32_t id_ = 0;
  Ref<Panel> root_;
  Window* parent_ = nullptr;
  int32_t class_ = kWindowClassDocument;
  Rect bounds_{};
  Size minSize_{600, 400};
  bool maximised_ = false;
  Rect restoreBounds_{};
  bool fullScreen_ = false;
  Rect boundsBeforeFullScreen_{};
  bool visible_ = false;
  bool minimised_ = false;
  float alpha_ = 1.0f;
  std::u16string title_;
  std::map<std::pair<uint32_t, uint32_t>, intptr_t> properties_;
  std::vector<std::unique_ptr<ChildView>> childViews_;
  WindowMessageHandler handler_ = nullptr;
  void* handlerUser_ = nullptr;
  KeyFilter keyFilter_ = KeyFilter::kNone;
  std::vector<PopupSurface*> popups_;  // each holds a reference of its own
};

// A window run modally: DoModal shows it, runs a modal loop until EndDialog, closes it and
// returns the end code; -1 when it was closed otherwise.
class Dialog : public Window {
 public:
  Dialog() { SetKeyFilter(KeyFilter::kDialog); }
  bool Create(Panel* root, const Rect& bounds, Window* parent = nullptr) {
    return Window::Create(root, bounds, parent, kWindowClassMovableModal);
  }
  int32_t DoModal();
  // Stores the code, ends the modal loop, activates the main window and sends it a synthetic
  // mouse-moved event.
  void EndDialog(int32_t code);
  int32_t GetEndCode() const { return endCode_; }

 private:
  int32_t endCode_ = -1;
};

}  // namespace qim
