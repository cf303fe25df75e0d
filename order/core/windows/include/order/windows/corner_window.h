// Base window and dialog of the order windows (check-out dialog, progress window, message
// boxes): made from an .aui layout, with the Mac-style title elements enabled exactly where the
// layout has their counterparts, and default roles bound to named elements.
//
// Our windows are frameless already, so the round-cornered window definition of the Mac has
// nothing to do here; the drag role moves nothing (the window manager moves windows).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "qim/window/window.h"

namespace OrderProducts {

// Default roles of elements (SetDefaultCallBackName).
enum EDefaultRole : int32_t {
  kRoleClose = 0,
  kRoleMinimise = 1,
  kRoleMaximise = 2,
  kRoleDrag = 3,
  kRoleOk = 5,
  kRoleCancel = 6,
};

// End codes of the order dialogs' OK and cancel roles.
inline constexpr int32_t kEndOk = 0;
inline constexpr int32_t kEndCancel = 1;

// Role bindings of one window: a click on the element acts for the role. A dialog's close
// and cancel end it with kEndCancel, OK with kEndOk; a window's close closes it.
class CDefaultRoles {
 public:
  explicit CDefaultRoles(qim::Window& window) : window_(window) {}
  // False when the layout has no such element.
  bool Bind(std::string_view elementName, int32_t role);

 private:
  struct Binding {
    CDefaultRoles* owner;
    int32_t role;
  };
  static int32_t OnClick(qim::Element* element, int32_t code, void* data, void* user);

  qim::Window& window_;
  std::vector<std::unique_ptr<Binding>> bindings_;
};

// Shows "cata_drag_mac" (hiding "cata_drag") when the layout has it, enables each Mac title
// element exactly when its counterpart exists, and binds the roles; a layout without
// "cata_drag_mac" keeps its own title elements as they are.
void SetUpCornerTitle(qim::Window& window, CDefaultRoles& roles, bool dialog);

class CCornerQimWindow : public qim::Window {
 public:
  CCornerQimWindow() : roles_(*this) {}
  // Makes the window from the layout at the path expression; an empty or null rectangle gives
  // the layout's size. False when the layout cannot be had or the window exists.
  bool Create(const char16_t* layoutPath, const qim::Rect* rect, qim::Window* parent,
              int32_t windowClass = qim::kWindowClassDocument);
  bool GetRoundWindow() const { return true; }

 protected:
  // Runs inside Create, after the window exists.
  virtual void DidCreate();
  CDefaultRoles& Roles() { return roles_; }

 private:
  CDefaultRoles roles_;
};

class CCornerQimDialog : public qim::Dialog {
 public:
  CCornerQimDialog() : roles_(*this) {}
  bool Create(const char16_t* layoutPath, const qim::Rect* rect, qim::Window* parent);
  bool GetRoundWindow() const { return true; }
  void SetRoundWindow(bool) {}

 protected:
  virtual void DidCreate();
  CDefaultRoles& Roles() { return roles_; }

 private:
  CDefaultRoles roles_;
};

}  // namespace OrderProducts
