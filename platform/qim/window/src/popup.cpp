/*
 * Opens a pop-up panel over a window and takes it down again. The window lists its pop-ups in the
 * order of opening and holds a reference to each until it closes. Close first closes the pop-ups
 * opened from this one, then leaves the list, gives up capture and focus, and tells the owner
 * last.
 */
#include "qim/window/popup.h"

#include <algorithm>

#include "qim/events.h"
#include "qim/global_values.h"
#include "qim/window/keyboard_focus.h"
#include "qim/window/window.h"

namespace qim {

Ref<PopupSurface> PopupSurface::Open(Window& window, Element& owner, PopupRecord& record) {
  if (!window.Exists() || !window.GetRoot() || !record.files || !record.layoutName) return nullptr;
  const Element* ownerRoot = owner.GetRoot();
  // The owner may lie in the window's layout or in a pop-up already open over it, which is how
  // pop-ups nest.
  const bool inWindow = ownerRoot == window.GetRoot() ||
                        std::any_of(window.popups_.begin(), window.popups_.end(),
                                    [ownerRoot](const PopupSurface* p) { return p->GetRoot() == ownerRoot; });
  if (!inWindow) return nullptr;
  Ref<AuiResource> layout = record.files->Open(record.layoutName);
  Ref<Panel> root = layout ? layout->CreateLayout() : nullptr;
  if (!root) return nullptr;
  root->SetLocalPos(record.position);
  // Unless both are positive the layout keeps its own size.
  if (record.rootParams[0] > 0 && record.rootParams[1] > 0) {
    root->SetLocalSize({record.rootParams[0], record.rootParams[1]});
  }
  auto popup = MakeRef<PopupSurface>();
  popup->window_ = &window;
  popup->owner_ = Ref<Element>::Retained(&owner);
  popup->root_ = root;
  popup->Retain();  // the window's reference, dropped when the pop-up closes
  window.popups_.push_back(popup.get());
  record.root = root.get();
  root->Redraw();
  return popup;
}

Rect PopupSurface::GetRect() const {
  return root_ ? Rect::FromPosSize(root_->GetLocalPos(), root_->GetLocalSize()) : Rect{};
}

void PopupSurface::Close() {
  if (!window_) return;
  // Keeps the object alive through Release and the notifications below.
  Ref<PopupSurface> self = Ref<PopupSurface>::Retained(this);
  // The pop-ups opened from this one go first, the latest first.
  for (;;) {
    // The list is searched afresh each time, because closing a child notifies its owner, whose
    // handlers may change the list.
    const auto& open = window_->popups_;
    const auto child = std::find_if(open.rbegin(), open.rend(), [this](const PopupSurface* p) {
      return p != this && p->owner_->GetRoot() == root_.get();
    });
    if (child == open.rend()) break;
    (*child)->Close();
    if (!window_) return;  // a handler of that closing closed this one too
  }
  auto& list = window_->popups_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // Cleared before the owner is notified, so that a handler calling Close again returns at once.
  window_ = nullptr;
  Release();  // the window's reference
  if (Element* capture = GetCapture(); capture && capture->GetRoot() == root_.get()) SetCapture(nullptr);
  // The keyboard goes back to the control that opened the pop-up.
  if (Element* focus = GetFocus(); focus && focus->GetRoot() == root_.get())
    SetFocus(IsFocusableKind(owner_->GetKind()) ? owner_.get() : nullptr);
  Panel* root = root_.get();
  owner_->Notify(kEventPopupClosed, root);
  owner_->Notify(kEventPopupClosedHigh, root);
}

}  // namespace qim
