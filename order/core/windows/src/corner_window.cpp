/*
 * Makes order windows and dialogs from a layout and turns clicks on named elements into window
 * actions. Create loads the layout, makes the base window and then calls the virtual DidCreate,
 * whose versions here set up the title elements. Each bound element holds a bare pointer to a
 * Binding owned by the window's CDefaultRoles, so that object has to outlive the clicks.
 */
#include "order/windows/corner_window.h"

#include "order/common/aui_loading.h"
#include "qim/as.h"
#include "qim/events.h"

namespace OrderProducts {

bool CDefaultRoles::Bind(std::string_view elementName, int32_t role) {
  qim::Element* element = window_.Find(elementName);
  if (!element) return false;
  // The Binding lives on the heap because the element keeps its address: when the vector grows,
  // the unique_ptrs move but the objects they point to stay put.
  bindings_.push_back(std::make_unique<Binding>(Binding{this, role}));
  element->SetCallback(&CDefaultRoles::OnClick, bindings_.back().get());
  return true;
}

int32_t CDefaultRoles::OnClick(qim::Element*, int32_t code, void*, void* user) {
  if (code != qim::kEventClick) return 0;
  const Binding& binding = *static_cast<Binding*>(user);
  qim::Window& window = binding.owner->window_;
  // Null for a plain window, where the OK and cancel roles then do nothing.
  auto* dialog = qim::As<qim::Dialog>(&window);
  switch (binding.role) {
    case kRoleClose:
      if (dialog) {
        dialog->EndDialog(kEndCancel);
      } else {
        window.Close();
      }
      break;
    case kRoleMinimise:
      window.Show(qim::kShowMinimise);
      break;
    case kRoleMaximise:
      window.SetMaximised(!window.IsMaximised());
      break;
    case kRoleOk:
      if (dialog) dialog->EndDialog(kEndOk);
      break;
    case kRoleCancel:
      if (dialog) dialog->EndDialog(kEndCancel);
      break;
    default:
      break;  // the window manager moves windows
  }
  return 0;
}

void SetUpCornerTitle(qim::Window& window, CDefaultRoles& roles, bool dialog) {
  qim::Element* macDrag = window.Find("cata_drag_mac");
  if (!macDrag) return;
  macDrag->Show(true);
  if (qim::Element* drag = window.Find("cata_drag")) drag->Show(false);
  struct Pair {
    const char* mac;
    const char* dialogCounterpart;
    const char* windowCounterpart;
  };
  static constexpr Pair kPairs[] = {
      {"butn_close_mac", "butn_close", "butn_close"},
      {"butn_minimize_mac", "butn_minimize", "butn_minwindows"},
      {"butn_maximize_mac", "chck_maxwindows", "chck_maxwindows"},
  };
  // The minimise counterpart is the one whose name depends on the kind: with only
  // "butn_minwindows" in the layout, the Mac button is enabled in a window and disabled in a
  // dialog.
  for (const Pair& pair : kPairs) {
    if (qim::Element* mac = window.Find(pair.mac)) {
      mac->Enable(window.Find(dialog ? pair.dialogCounterpart : pair.windowCounterpart) != nullptr);
    }
  }
  roles.Bind("cata_drag_mac", kRoleDrag);
  if (!dialog) {
    roles.Bind("butn_close_mac", kRoleClose);
    roles.Bind("butn_minimize_mac", kRoleMinimise);
    roles.Bind("butn_maximize_mac", kRoleMaximise);
  }
}

namespace {

qim::Rect RectOrEmpty(const qim::Rect* rect) {
  return rect ? *rect : qim::Rect{};
}

}  // namespace

bool CCornerQimWindow::Create(const char16_t* layoutPath, const qim::Rect* rect, qim::Window* parent,
                              int32_t windowClass) {
  // Adopt takes over the reference CreateLayout hands out, so root gives it up on each way out,
  // failure included.
  qim::Ref<qim::Panel> root = qim::Ref<qim::Panel>::Adopt(CreateLayout(layoutPath));
  if (!root || !Window::Create(root.get(), RectOrEmpty(rect), parent, windowClass)) return false;
  DidCreate();
  return true;
}

void CCornerQimWindow::DidCreate() {
  SetUpCornerTitle(*this, roles_, false);
}

bool CCornerQimDialog::Create(const char16_t* layoutPath, const qim::Rect* rect, qim::Window* parent) {
  qim::Ref<qim::Panel> root = qim::Ref<qim::Panel>::Adopt(CreateLayout(layoutPath));
  if (!root || !Dialog::Create(root.get(), RectOrEmpty(rect), parent)) return false;
  // Runs last because it looks elements up in the made dialog. An override replaces the title
  // set-up unless it calls this version; CMsgBoxDlg binds its own title elements instead.
  DidCreate();
  return true;
}

void CCornerQimDialog::DidCreate() {
  SetUpCornerTitle(*this, roles_, true);
}

}  // namespace OrderProducts
