// Frameless windows whose whole content is a layout: the base of the main window, every
// dialog, the message box, the progress window, the splash, About and Tips windows.
//
// The title bar, its buttons, the drag area and the resize grip are ordinary layout elements
// bound to the window's handlers by name; SetDefaultCallBackName binds a role to another
// element. Closing (by Close, or by the toolkit) runs WillClose, drops every handler,
// releases the layout, takes the window off the application's list, deletes a window that
// was made with `new` and, for the main window, ends the event loop. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/shared/geometry_types.h"
#include "app/shell/framework/callback_map.h"
#include "qim/window/window.h"

enum QimDefaultCallBackKind : int32_t {
  kQimCallBackClose = 0,
  kQimCallBackMinimize = 1,
  kQimCallBackMaximize = 2,
  kQimCallBackDrag = 3,
  kQimCallBackResize = 4,
  kQimCallBackOK = 5,      // dialogs
  kQimCallBackCancel = 6,  // dialogs
};

enum QimWindowRepositionKind : int32_t {
  kQimCentreOnScreen = 0,
  kQimCentreOnMainWindow = 1,
  kQimCentreOnParent = 2,
};

// What PreCreateWind may change before the window is made.
struct CREATESTRUCT {
  int32_t windowClass = qim::kWindowClassDocument;
  uint32_t attributes = 0x2080000;
  SRect32 bounds{};
};

// Set by the window class's own allocation function, taken by the next window constructor.
extern int32_t g_QimWnd_NeedDelete;

class CQUVQimWindow : public CQUVQimCallbackMap {
 public:
  CQUVQimWindow();
  ~CQUVQimWindow() override;

  // Windows made with `new` are deleted when they close.
  static void* operator new(std::size_t size);
  static void operator delete(void* p) noexcept;

  // --- handlers (bound by role) ---
  virtual int32_t QimCloseProc(qim::Element* element, void* data);
  virtual int32_t QimDragProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t QimResizeProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t QimMinimizeProc(qim::Element* element, void* data);
  virtual int32_t QimMaximizeProc(qim::Element* element, void* data);

  // Makes the window from the layout over `parent`. A null or empty rectangle gives the
  // layout's natural size; otherwise the layout takes the rectangle's size. 1 made, 0 not
  // (PreCreate refused, or the layout cannot be made).
  virtual int32_t Create(const char* layoutName, const SRect32* rect, qim::Window* parent);
  // Binds a role to an element of the layout; the previous element keeps its handler.
  virtual void SetDefaultCallBackName(const char* name, int32_t kind);
  virtual int32_t QuitAppAfterDestroyed() { return 0; }
  virtual void PreCreateWind(CREATESTRUCT& cs) { (void)cs; }
  virtual bool CreateWind(const SRect32* rect, qim::Window* parent);
  virtual int32_t PreCreate() { return 1; }
  virtual void DidCreate() {}
  virtual void WillClose() {}
  // Non-zero lets the close element close the window.
  virtual int32_t AskClose() { return 1; }

  // The framework window showing a toolkit window, or null.
  static CQUVQimWindow* FetchQimWindow(const qim::Window* window);

  int32_t IsWindowEnabled() const;
  void EnableWindow(int32_t enable);
  // 5 shows, 0 hides, 2 minimises; other values do nothing.
  void ShowWindow(int32_t cmd);
  void EnableResize(int32_t enable) { resizeEnabled_ = enable; }
  void RepositionWindow(int32_t kind);
  void Close();
  void DoForClose();
  // The layout's root panel (borrowed), null without a window.
  qim::Panel* GetCatalog() const;
  qim::Element* GetElementByName(const char* name, int32_t nested) const;
  // The named element of the layout (nested search) as a T; null without a window, or when
  // there is none or it is no T.
  template <class T>
  T* FindAs(std::string_view name) const {
    qim::Panel* catalog = GetCatalog();
    return catalog ? catalog->FindAs<T>(name) : nullptr;
  }

  // The toolkit window, null until created and after closing.
  qim::Window* GetWindow() const { return window_.Exists() ? const_cast<ShellWindow*>(&window_) : nullptr; }
  qim::Window* GetParentWindow() const { return parent_; }
  // The layout the window was made from, without ".aui".
  const std::string& GetLayoutName() const { return layoutName_; }

  int32_t GetFlags() const { return flags_; }
  void SetFlags(int32_t flags) { flags_ = flags; }
  void SetMinSize(int32_t width, int32_t height) {
    minWidth_ = width;
    minHeight_ = height;
  }
  int32_t IsResizeEnabled() const { return resizeEnabled_; }
  int32_t IsMaximized() const { return maximized_; }
  void SetMaximized(int32_t on) { maximized_ = on; }
  // Bounds to go back to from the maximised state (screen coordinates, 32-bit).
  SRect32 GetRestoreBounds() const { return restoreBounds_; }
  void SetRestoreBounds(const SRect32& bounds) { restoreBounds_ = bounds; }
  void SetKeepCapture(int32_t on) { keepCapture_ = on; }
  // The maximise element's check and tip follow the maximised field.
  void UpdateMaximizeElement();

  // Static trampolines (user data: the window).
  static int32_t QimCloseProc(qim::Element* element, void* data, void* user);
  static int32_t QimDragProc(qim::Element* element, int32_t code, void* data, void* user);
  static int32_t QimResizeProc(qim::Element* element, int32_t code, void* data, void* user);
  static int32_t QimMinimizeProc(qim::Element* element, void* data, void* user);
  static int32_t QimMaximizeProc(qim::Element* element, void* data, void* user);

  void RegisterCallBacks() override;

 protected:
  // The layout's root for Create; the application's layout files by default.
  virtual qim::Ref<qim::Panel> MakeLayout(const char* name);
  // Window messages (keys, mouse, bounds): non-zero `handled` when consumed.
  virtual void OnWindowMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
    (void)message, (void)word, (void)lparam, (void)handled;
  }
  qim::Window* RawWindow() { return &window_; }

 private:
  // The toolkit window; it tells its framework window when it closes.
  class ShellWindow : public qim::Window {
   public:
    CQUVQimWindow* owner = nullptr;

   protected:
    void OnClose() override;
  };
  static int32_t MessageProc(qim::Window& window, uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled,
                             void* user);
  // The close sequence, while the toolkit window closes; true when the object must be deleted.
  void CloseSequence();

  int32_t deleteOnClose_ = 0;
  ShellWindow window_;
  qim::Window* parent_ = nullptr;
  int32_t flags_ = 1;
  int32_t minWidth_ = 600;
  int32_t minHeight_ = 400;
  std::string maximizeName_ = "butn_maximize";
  std::string resizeName_ = "resize";
  std::string dragName_ = "drag";
  int32_t resizeEnabled_ = 0;
  int32_t maximized_ = 0;
  SRect32 restoreBounds_{};
  int32_t keepCapture_ = 0;
  std::string layoutName_;
  CREATESTRUCT createStruct_;
  bool pendingDelete_ = false;
};

// Closing it ends the event loop; resizing is on once it is made.
class CQUVQimMainWind : public CQUVQimWindow {
 public:
  int32_t QuitAppAfterDestroyed() override { return 1; }
  void DidCreate() override { EnableResize(1); }
};

// Movable-modal: no resizing, and a double click on the drag area does not collapse it.
class CQUVQimModalWnd : public CQUVQimWindow {
 public:
  CQUVQimModalWnd() { SetFlags(GetFlags() & ~1); }
  void PreCreateWind(CREATESTRUCT& cs) override { cs.windowClass = qim::kWindowClassMovableModal; }
  void DidCreate() override {
    EnableResize(0);
    SetFlags(GetFlags() & ~1);
  }
};

// Converts a point of the window to screen coordinates.
qim::Point PortToGlobal(const qim::Window& window, qim::Point point);
