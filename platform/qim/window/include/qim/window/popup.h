// Pop-up surfaces: a layout shown over a window on behalf of an owner element (the straighten
// and brightness pop-ups), in the window's layout or in another pop-up open over it (a colour
// pop-up opened from a pop-up panel). A press outside the pop-up or Escape closes it, and so
// does Close(); the owner then receives 0x853 and 0x40000853 (data: the pop-up's root).
// Closing a pop-up first closes the pop-ups opened from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qim/file_manager.h"
#include "qim/object.h"
#include "qim/panel.h"

namespace qim {

class Window;

inline constexpr Kind kKindPopupSurface = FourCC("pops");

// The pop-up record. The original's 36 bytes hold 32-bit words; here the address words are
// pointer-sized: 0 size, 8 root (out), 16 layout name, 24 file manager, 32 position (x, y;
// window coordinates), 40 the value 1, 44 two words handed to the root as its content size
// when non-zero. 56 bytes.
struct PopupRecord {
  int32_t size = int32_t(sizeof(PopupRecord));
  Panel* root = nullptr;
  const char* layoutName = nullptr;
  FileManager* files = nullptr;
  Point position{};
  int32_t one = 1;
  int32_t rootParams[2] = {0, 0};
};

static_assert(sizeof(PopupRecord) == 56 && offsetof(PopupRecord, root) == 8 && offsetof(PopupRecord, position) == 32 &&
              offsetof(PopupRecord, rootParams) == 44);

class PopupSurface : public Object {
 public:
  // Opens the layout `record.layoutName` (through `record.files`) over the owner's window, on
  // top of the pop-ups open there. Null when the owner is neither in the window's layout nor
  // in one of its open pop-ups, or the layout cannot be made; otherwise record.root is set
  // and the caller holds one reference.
  static Ref<PopupSurface> Open(Window& window, Element& owner, PopupRecord& record);

  Panel* GetRoot() const { return root_.get(); }
  Element* GetOwner() const { return owner_.get(); }
  Window* GetWindow() const { return window_; }
  bool IsOpen() const { return window_ != nullptr; }
  // QIM_SURFACE_CLOSE_POPUP; tells the owner. Nothing when closed already.
  void Close();
  // The pop-up's area in window coordinates.
  Rect GetRect() const;

  PopupSurface() : Object(kKindPopupSurface) {}

 private:
  Window* window_ = nullptr;
  Ref<Element> owner_;
  Ref<Panel> root_;
};

}  // namespace qim
