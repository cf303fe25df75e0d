/*
 * Runs a window over an element tree: its bounds and states, its closing, and the way of input
 * through it. Mouse input is offered to the open pop-ups, then to the message handler, then to the
 * layout. A key passes the filter, the closing of a pop-up by Escape, the focused control's own
 * keys and the handler before it reaches DefaultKey. The first stage to take an input ends its
 * way. After creation the bounds change only through SetBounds, which keeps the layout and the
 * back end in step.
 */
#include "qim/window/window.h"

#include <algorithm>

#include "qim/global_values.h"
#include "qim/input.h"
#include "qim/text_controls.h"
#include "qim/window/application.h"
#include "qim/window/control_keys.h"
#include "qim/window/edit_keys.h"
#include "qim/window/keyboard_focus.h"
#include "qim/window/popup.h"
#include "qim/window/tip_tracker.h"
#include "window_buttons.h"

namespace qim {

namespace {

int32_t InputKindOf(int32_t mouseKind) {
  switch (mouseKind) {
    case kMouseDown:
      return kInputPress;
    case kMouseUp:
      return kInputRelease;
    case kMouseMoved:
    case kMouseDragged:
      return kInputMove;
    default:
      // DeliverMouse drops kinds that map to 0.
      return 0;
  }
}

Rect CentredIn(const Rect& area, Size size) {
  // A width of 40 in an area from 0 to 100 starts at 30; one of 140 starts at -20 and sticks out
  // equally on both sides.
  const Point at{area.left + (area.right - area.left - size.width) / 2,
                 area.top + (area.bottom - area.top - size.height) / 2};
  return Rect::FromPosSize(at, size);
}

Size SizeOf(const Rect& r) {
  return {r.right - r.left, r.bottom - r.top};
}

// The element itself or its nearest ancestor that takes the focus.
Element* FocusableAround(Element* e) {
  for (; e; e = e->GetParent()) {
    if (IsFocusableKind(e->GetKind())) return e;
  }
  return nullptr;
}

}  // namespace

Window::Window() = default;

Window::~Window() {
  Close();
}

bool Window::Create(Panel* root, const Rect& bounds, Window* parent, int32_t windowClass) {
  if (Exists() || !root) return false;
  root_ = Ref<Panel>::Retained(root);
  parent_ = parent;
  class_ = windowClass;
  bounds_ = bounds.IsEmpty() ? Rect::FromPosSize({0, 0}, root->GetLocalSize()) : bounds;
  // Done before the back end hears of the window, which so finds the layout at its final size.
  PlaceRoot();
  Application& app = Application::Get();
  id_ = app.AddWindow(*this);
  app.GetBackEnd().WindowCreated(*this);
  return true;
}

void Window::PlaceRoot() {
  if (!root_) return;
  // The layout starts at 0, 0 wherever the window lies on the screen, so its points are the
  // window's own.
  root_->SetLocalPos({0, 0});
  root_->SetLocalSize(SizeOf(bounds_));
}

void Window::SetBounds(const Rect& bounds, bool userDrag) {
  if (!Exists() || bounds == bounds_) return;
  bounds_ = bounds;
  PlaceRoot();
  Application::Get().GetBackEnd().WindowChanged(*this);
  // The handler hears of changes made by the program, not of the user's dragging.
  if (!userDrag) SendMessage(kMsgBoundsChanged, 0, 0);
}

Size Window::GrowTo(Size wanted) {
  const Rect screen = Application::Get().GetBackEnd().AvailableScreenBounds();
  const Size max = SizeOf(screen);
  // The minimum is cut to the screen first, because std::clamp needs its lower bound not to exceed
  // the upper: a minimum width of 800 on a screen 600 wide becomes 600.
  const Size size{std::clamp(wanted.width, std::min(minSize_.width, max.width), max.width),
                  std::clamp(wanted.height, std::min(minSize_.height, max.height), max.height)};
  SetBounds(Rect::FromPosSize({bounds_.left, bounds_.top}, size));
  // The window now has a size of its own, so the next SetMaximised(true) saves these bounds
  // instead of returning early.
  maximised_ = false;
  return size;
}

void Window::Reposition(int32_t kind) {
  if (!Exists()) return;
  Application& app = Application::Get();
  Rect area = app.GetBackEnd().AvailableScreenBounds();
  switch (kind) {
    case kCentreOnScreen:
      break;
    case kCentreOnMainWindow:
      // Without another main window to centre on, the screen area set above stays in use.
      if (Window* main = app.GetMainWindow(); main && main->Exists() && main != this) area = main->GetBounds();
      break;
    case kCentreOnParent:
      if (parent_ && parent_->Exists()) area = parent_->GetBounds();
      break;
    default:
      return;
  }
  SetBounds(CentredIn(area, SizeOf(bounds_)));
}

void Window::SetMaximised(bool on) {
  if (!Exists() || on == maximised_) return;
  if (on) {
    // Saved before SetBounds overwrites them.
    restoreBounds_ = bounds_;
    maximised_ = true;
    SetBounds(Application::Get().GetBackEnd().AvailableScreenBounds());
  } else {
    maximised_ = false;
    SetBounds(restoreBounds_);
  }
}

void Window::SetFullScreen(bool on) {
  if (!Exists() || on == fullScreen_) return;
  fullScreen_ = on;
  if (on) {
    // Kept apart from restoreBounds_, so a maximised window returns from full screen to its
    // maximised bounds and can still be restored from there.
    boundsBeforeFullScreen_ = bounds_;
    SetBounds(Application::Get().GetBackEnd().AvailableScreenBounds());
  } else {
    SetBounds(boundsBeforeFullScreen_);
  }
}

void Window::Show(int32_t code) {
  if (!Exists()) return;
  Application& app = Application::Get();
  switch (code) {
    case kShowNormal:
      visible_ = true;
      minimised_ = false;
      app.SetActive(this);
      break;
    case kShowHide: {
      const bool wasVisible = visible_;
      visible_ = false;
      if (app.GetActiveWindow() == this) app.SetActive(nullptr);
      // Sent only when the window was visible before, and only if it still exists after giving up
      // its active state.
      if (wasVisible && Exists()) SendMessage(kMsgWindowHidden, 0, 0);
      break;
    }
    case kShowMinimise:
      minimised_ = true;
      if (app.GetActiveWindow() == this) app.SetActive(nullptr);
      break;
    default:
      return;
  }
  if (code != kShowNormal) Tips().PointerLeft(*this);
  app.GetBackEnd().WindowChanged(*this);
  // Hover states under the mouse may have changed.
  if (code != kShowMinimise) {
    if (Window* front = app.GetActiveWindow()) app.SendMouseMoved(*front);
  }
}

void Window::Activate(bool on) {
  if (!Exists()) return;
  Application& app = Application::Get();
  if (on && visible_ && !minimised_)
    app.SetActive(this);
  else if (!on && app.GetActiveWindow() == this)
    app.SetActive(nullptr);
}

bool Window::IsActive() const {
  return Exists() && Application::Get().GetActiveWindow() == this;
}

void Window::Close() {
  if (!Exists()) return;
  OnClose();
  Tips().PointerLeft(*this);
  // Asked while the window is still whole, but acted on at the very end, when everything has been
  // taken down.
  const bool quit = QuitAppAfterClosed();
  while (!popups_.empty()) popups_.back()->Close();
  Application& app = Application::Get();
  app.WindowClosing(*this);
  ForgetWindowButtons(*this);
  app.GetBackEnd().WindowClosed(*this);
  app.RemoveWindow(*this);
  id_ = 0;
  visible_ = false;
  // Has to come before root_ is dropped, as the capture is recognised by its root.
  if (root_ && GetCapture() && GetCapture()->GetRoot() == root_.get()) SetCapture(nullptr);
  root_ = nullptr;
  if (quit) app.QuitEventLoop();
}

void Window::SetAlpha(float alpha) {
  alpha_ = std::clamp(alpha, 0.0f, 1.0f);
  if (Exists()) Application::Get().GetBackEnd().WindowChanged(*this);
}

void Window::SetMessageHandler(WindowMessageHandler handler, void* user) {
  handler_ = handler;
  handlerUser_ = handler ? user : nullptr;
}

int32_t Window::SendMessage(uint32_t message, intptr_t word, intptr_t lparam) {
  int32_t handled = 0;
  if (handler_) handler_(*this, message, word, lparam, handled, handlerUser_);
  // The caller gets the handled flag, not the handler's return value, so nonzero means that the
  // message was taken.
  return handled;
}

PopupSurface* Window::PopupAt(Point point) const {
  // Later pop-ups lie above earlier ones, so the search runs from the latest.
  for (auto it = popups_.rbegin(); it != popups_.rend(); ++it) {
    if ((*it)->GetRect().Contains(point)) return *it;
  }
  return nullptr;
}

// Returns true when a pop-up has used up the input, which then must not reach the handler or the
// layout.
bool Window::RouteToPopup(int32_t inputKind, Point point) {
  PopupSurface* top = TopPopup();
  if (!top) return false;
  if (Element* capture = GetCapture()) {
    // The capture holder takes the input, in whichever pop-up (or the layout) it lies.
    for (PopupSurface* popup : popups_) {
      if (capture->GetRoot() == popup->GetRoot()) {
        // A handler of the input may close the pop-up, which drops the window's reference while
        // the call is still running.
        Ref<PopupSurface> hold = Ref<PopupSurface>::Retained(popup);
        PostMouse(*popup->GetRoot(), inputKind, point);
        return true;
      }
    }
    // The capture lies in no pop-up, so the input goes on to the layout even with pop-ups open; a
    // drag begun there can finish.
    return false;
  }
  Ref<PopupSurface> hold = Ref<PopupSurface>::Retained(top);
  if (inputKind == kInputPress && !top->GetRect().Contains(point)) {
    top->Close();  // a press outside closes the pop-up and goes no further
    return true;
  }
  // Moves show hovering in a pop-up below the top one too.
  PopupSurface* target = inputKind == kInputMove ? PopupAt(point) : top;
  // A move over no pop-up still goes to the top one, so that it can end its hovering.
  if (!target) target = top;
  Ref<PopupSurface> holdTarget = Ref<PopupSurface>::Retained(target);
  if (inputKind == kInputPress) {
    if (Element* focusable = FocusableAround(target->GetRoot()->HitTest(point))) SetFocus(focusable);
  }
  PostMouse(*target->GetRoot(), inputKind, point);
  return true;
}

void Window::DeliverMouse(int32_t kind, Point point, int32_t clicks, int32_t modifiers) {
  if (!Exists()) return;
  SetKeyModifiers(modifiers);
  const int32_t inputKind = InputKindOf(kind);
  if (!inputKind) return;
  // The ring is for keyboard use: a press hides it, and moving the focus with Tab shows it again.
  if (inputKind == kInputPress) ShowFocusRing(false);
  if (RouteToPopup(inputKind, point)) return;
  // The handler gets the click count as the word and the packed point as the last argument.
  if (SendMessage(6000u + uint32_t(kind), clicks, PackMousePoint(point))) return;
  if (root_) {
    // Keeps the layout alive if a handler below closes the window.
    Ref<Panel> hold = root_;
    // A press gives the control under it the keyboard focus, as in desktop toolkits.
    if (inputKind == kInputPress) {
      if (Element* focusable = FocusableAround(hold->HitTest(point))) SetFocus(focusable);
    }
    PostMouse(*hold, inputKind, point);
  }
}

namespace {

// The focused element when it lies under `root`, shown and enabled.
Element* FocusUnder(const Panel* root) {
  Element* focus = GetFocus();
  if (!focus || !root || focus->GetRoot() != root) return nullptr;
  return focus->IsShownInTree() && focus->IsEnabledInTree() ? focus : nullptr;
}

// The focused element when it lies in the window's layout, shown and enabled.
Element* FocusInLayout(const Window& window) {
  return FocusUnder(window.GetRoot());
}

// Keys that belong to the focused control before any handler sees them: a drop-down's, a
// slider's and a radio group's own keys, Tab and Shift+Tab move the focus, Space and Return
// press a focused button, Command+A selects a focused edit box's text. With a pop-up open the
// keyboard is the top pop-up's, as the mouse is.
bool FocusKey(Window& window, int32_t kind, uint8_t character, int32_t modifiers) {
  Panel* keyRoot = window.IsPopupOpen() ? window.TopPopup()->GetRoot() : window.GetRoot();
  if (!keyRoot) return false;
  const bool command = (modifiers & kModifierCommand) != 0;
  // Asked first, so that a control's own keys win over the general meaning of Tab, Space and
  // Return.
  if (Element* focus = FocusUnder(keyRoot); focus && ControlKey(*focus, character, modifiers)) return true;
  if (character == kCharTab && !command) {
    Ref<Panel> hold = Ref<Panel>::Retained(keyRoot);
    // With the focus elsewhere FocusUnder gives null, and the chain is entered at its first stop,
    // or at its last with Shift.
    if (Element* next = NextInFocusChain(*hold, FocusUnder(keyRoot), (modifiers & kModifierShift) != 0)) {
      SetFocus(next);
      ShowFocusRing(true);
    }
    // Tab is used up even when nothing can take the focus, so the message handler does not see it
    // without Command.
    return true;
  }
  Element* focus = FocusUnder(keyRoot);
  if (!focus) return false;
  const Kind focusKind = focus->GetKind();
  const bool button = focusKind == kKindButton || focusKind == kKindCheckBox || focusKind == kKindRadioButton;
  if (character == kCharSpace && button && !command) {
    // Other kinds, such as repeats of a held key, are used up without pressing, so holding Space
    // presses once.
    if (kind == kKeyDown) PressButton(*focus);
    return true;
  }
  // Only plain buttons take Return; on a check box or radio button it goes on and can reach the
  // default button.
  if (character == kCharReturn && focusKind == kKindButton && !command) {
    if (kind == kKeyDown) PressButton(*focus);
    return true;
  }
  if (command && (character == 'a' || character == 'A') && focusKind == kKindEditBox) {
    static_cast<EditBox*>(focus)->SetSelection(0, INT32_MAX);
    return true;
  }
  return false;
}

}  // namespace

void Window::DeliverWheel(int32_t delta, int32_t axis, int32_t modifiers) {
  if (!Exists()) return;
  SetKeyModifiers(modifiers);
  // The result is not looked at, since the wheel has no default action here.
  SendMessage(kMsgWheel, delta, axis);
}

void Window::DeliverKey(int32_t kind, uint8_t character, uint8_t keyCode, int32_t modifiers, std::u16string_view text) {
  if (!Exists()) return;
  SetKeyModifiers(modifiers);
  if (character == 0 && !text.empty()) {
    DefaultKey(kind, character, text);  // text beyond 8 bits: no key message can carry it
    return;
  }
  // The filter may also change the character, turning the keypad's Enter into Return for all the
  // steps below.
  if (!FilterKey(keyFilter_, character, keyCode)) return;  // swallowed
  if (kind == kKeyDown && character == kCharEscape && IsPopupOpen()) {
    // Only the top pop-up goes, so nested ones need an Escape each.
    TopPopup()->Close();
    return;
  }
  if (FocusKey(*this, kind, character, modifiers)) return;
  // The character is sent as a signed byte, so codes from 0x80 arrive negative: 0xE9 comes as -23.
  if (SendMessage(uint32_t(kind), intptr_t(int8_t(character)), modifiers)) return;
  DefaultKey(kind, character, text);
}

// Keys go to the focused edit box of this window or of a pop-up over it (Return confirms its
// text); a Command shortcut no handler took types nothing. Otherwise Return presses the
// default button and Escape the cancel button.
void Window::DefaultKey(int32_t kind, uint8_t character, std::u16string_view text) {
  const bool returnOrEscape = character == kCharReturn || character == kCharEscape;
  // Return in a focused edit box passes on to Confirm below, while Escape goes to the cancel
  // button even from there. Both are used up when no button is set.
  if (returnOrEscape && kind == kKeyDown && !IsPopupOpen() &&
      (character == kCharEscape || !dynamic_cast<EditBox*>(FocusInLayout(*this)))) {
    Element* button = character == kCharReturn ? GetDefaultButton(*this) : GetCancelButton(*this);
    // The button may have left this layout since it was set, and is then not pressed.
    if (button && button->GetRoot() == root_.get()) PressButton(*button);
    return;
  }
  auto* edit = dynamic_cast<EditBox*>(GetFocus());
  if (!edit || !root_ || !edit->IsEnabledInTree()) return;
  const Element* editRoot = edit->GetRoot();
  const auto inPopup = [editRoot](const PopupSurface* p) { return p->GetRoot() == editRoot; };
  // The focus is not tied to a window, so an edit box in another window's tree must not get this
  // window's keys.
  if (editRoot != root_.get() && std::none_of(popups_.begin(), popups_.end(), inPopup)) return;
  const int32_t modifiers = GetKeyModifiers();
  if (character == kCharReturn) {
    edit->Confirm();
  } else if (const auto command = EditCommandOfKey(character)) {
    // Handled before the test for Command, so the editing keys still work while it is held.
    edit->Edit(*command, (modifiers & kModifierShift) != 0);
  } else if (modifiers & kModifierCommand) {
    return;
  } else if (!text.empty()) {
    // The text is preferred because it can hold what the 8-bit character cannot.
    edit->Type(text);
  } else if (character >= 0x20 && character != kCharDelete) {
    // Without text the character itself is widened to one UTF-16 unit; control codes below 0x20
    // type nothing.
    const char16_t typed = character;
    edit->Type(std::u16string_view(&typed, 1));
  }
}

// --- dialogs ---

int32_t Dialog::DoModal() {
  // A dialog that was not created, or is already closed, returns the stored code without running a
  // loop.
  if (!Exists()) return endCode_;
  Show(kShowNormal);
  Application::Get().RunModal(*this);
  // Closing is left to this place: EndDialog only stores the code and ends the loop, so the dialog
  // still exists while its handlers return.
  Close();
  return endCode_;
}

void Dialog::EndDialog(int32_t code) {
  // Stored before the loop is told to quit, since DoModal returns it afterwards.
  endCode_ = code;
  Application& app = Application::Get();
  app.QuitModal(*this);
  if (Window* main = app.GetMainWindow(); main && main != this && main->Exists()) {
    main->Activate(true);
    // The mouse may already rest over the main window, whose hover state is brought up to date
    // this way.
    app.SendMouseMoved(*main);
  }
}

}  // namespace qim
