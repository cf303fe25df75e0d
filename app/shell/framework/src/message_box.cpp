/*
 * Shows the program's modal message boxes and returns the person's answer. The QMessageBox
 * overloads load the text and the cached title and go through QimMessageBox to ShowMessageBox,
 * which stores text, title and style, creates the dialog and runs it. InitUI then shows the
 * buttons and icon the style asks for, and FitText makes room for a long text. A click, Return or
 * Escape ends the box. Where layouts, title and help come from is one shared MessageBoxSource, to
 * be set before the first box that should use it.
 */
#include "app/shell/framework/message_box.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "app/shell/framework/map_handler.h"
#include "app/shell/framework/qim_app.h"
#include "app/shell/framework/string_res.h"
#include "qim/global_values.h"
#include "qim/pc/utf.h"
#include "qim/render/wrapped_text.h"
#include "qim/window/application.h"
#include "qim/window/keyboard_focus.h"
#include "qim/window/popup.h"

namespace {

MessageBoxSource& Source() {
  static MessageBoxSource source;
  return source;
}

// The title, loaded at the first box and kept.
std::optional<std::u16string>& CachedTitle() {
  static std::optional<std::u16string> title;
  return title;
}

// At most `limit` characters, never half of a surrogate pair.
std::u16string Cut(const char16_t* text, size_t limit) {
  const std::u16string_view s(text);
  // The prefix length is worked out on whole characters, so a pair that straddles the limit is
  // left out altogether.
  return std::u16string(s.substr(0, qim::pc::Utf16PrefixLength(s, limit)));
}

std::u16string LoadTitle() {
  const MessageBoxSource& source = Source();
  // A title function in the source takes precedence over the string number.
  if (source.title) return source.title();
  char16_t buffer[256] = {};
  // A missing string leaves the zeroed buffer as it was, so the title is then empty.
  ResLoadString(source.titleId, buffer, 256);
  return buffer;
}

const char* const kButtons[] = {"butn_ok", "butn_yes", "butn_no", "butn_cancel"};

// The low four bits of the style choose the buttons: 0 is OK, 1 is OK and Cancel, 3 is Yes, No and
// Cancel, 4 is Yes and No.
bool ButtonShown(const char* name, uint32_t buttons) {
  const std::string_view n(name);
  if (n == "butn_ok") return buttons <= 1;
  if (n == "butn_yes" || n == "butn_no") return buttons == 3 || buttons == 4;
  return buttons == 1 || buttons == 3;  // butn_cancel
}

struct Icon {
  const char* name;
  uint32_t bits;
};
constexpr Icon kIcons[] = {{"cata_error", kMbIconError},
                           {"cata_question", kMbIconQuestion},
                           {"cata_warning", kMbIconWarning},
                           {"cata_information", kMbIconInformation}};

bool AnyPopupOpen() {
  for (const qim::Window* w : qim::Application::Get().Windows()) {
    if (w->IsPopupOpen()) return true;
  }
  return false;
}

}  // namespace

void SetMessageBoxSource(MessageBoxSource source) {
  Source() = std::move(source);
  // Without this a title cached from the earlier source would go on being shown.
  CachedTitle().reset();
}

qim::Ref<qim::Panel> CQimMessageBox::MakeLayout(const char* name) {
  const MessageBoxSource& source = Source();
  return source.makeLayout ? source.makeLayout(name) : CQUVQimDialog::MakeLayout(name);
}

int32_t CQimMessageBox::ShowMessageBox(const char* layout, const char16_t* text, qim::Window* parent,
                                       const char16_t* title, uint32_t style) {
  // The members must be set before Create, because InitUI reads them. One place is kept for the
  // closing zero, and a null text or title leaves the member as it is.
  if (text) text_ = Cut(text, kTextChars - 1);
  if (title) title_ = Cut(title, kTitleChars - 1);
  style_ = style;
  if (Create(layout, nullptr, parent)) {
    RepositionWindow(kQimCentreOnScreen);
    ShowWindow(qim::kShowNormal);
  }
  return DoModal();
}

void CQimMessageBox::DidCreate() {
  CQUVQimDialog::DidCreate();
  SetDefaultCallBackName("cata_drag", kQimCallBackDrag);
  EnableResize(0);
  InitUI();
}

void CQimMessageBox::InitUI() {
  qim::Panel* catalog = GetCatalog();
  if (!catalog) return;
  const uint32_t buttons = style_ & 0x0F;
  for (const char* name : kButtons) {
    if (qim::Element* e = catalog->Find(name, true)) e->Show(ButtonShown(name, buttons));
  }
  for (const Icon& icon : kIcons) {
    // The icon is a value in bits 4 to 7, compared as a whole, so at most one of several different
    // icon values matches.
    if (qim::Element* e = catalog->Find(icon.name, true)) e->Show((style_ & 0xF0) == icon.bits);
  }
  // Drawn as the default: the button Return gives.
  if (qim::Window* window = GetWindow()) {
    // ReturnButton asks which buttons are visible, so it has to come after the loop that shows and
    // hides them.
    const char* byReturn = ReturnButton();
    qim::SetDefaultButton(*window, byReturn ? catalog->Find(byReturn, true) : nullptr);
  }
  if (qim::Element* e = catalog->Find("view_title", true)) e->SetText(title_);
  if (qim::Element* e = catalog->Find("view_text", true)) e->SetText(text_);
  FitText();
}

// A text of more lines than its place holds makes the box taller, as far as the screen allows,
// and the buttons move down with it.
void CQimMessageBox::FitText() {
  qim::Window* window = GetWindow();
  qim::Panel* catalog = GetCatalog();
  qim::Element* text = catalog ? catalog->Find("view_text", true) : nullptr;
  if (!window || !text) return;
  const qim::Size place = text->GetLocalSize();
  const qim::Rect bounds = window->GetBounds();
  const qim::Rect screen = qim::Application::Get().GetBackEnd().AvailableScreenBounds();
  // The room may be negative for a window taller than the screen; grow is then negative too and
  // nothing changes.
  const int32_t room = (screen.bottom - screen.top) - (bounds.bottom - bounds.top);
  // With 600 of room and a text 150 high in a place of 90, the box grows by 60. With only 40 of
  // room it grows by 40.
  const int32_t grow = std::min(room, qim::render::WrappedTextHeight(text_, place.width) - place.height);
  if (grow <= 0) return;
  text->SetLocalSize({place.width, place.height + grow});
  for (const char* name : kButtons) {
    if (qim::Element* button = catalog->Find(name, true)) {
      const qim::Point at = button->GetLocalPos();
      button->SetLocalPos({at.x, at.y + grow});
    }
  }
  window->SetBounds({bounds.left, bounds.top, bounds.right, bounds.bottom + grow});
}

void CQimMessageBox::RegisterCallBacks() {
  using map_handler::Trampoline;
  CQUVQimDialog::RegisterCallBacks();
  AddCallBack("butn_ok", qim::kEventClick, &Trampoline<&CQimMessageBox::ButnAnswerProc<kIdOk>>);
  AddCallBack("butn_yes", qim::kEventClick, &Trampoline<&CQimMessageBox::ButnAnswerProc<kIdYes>>);
  AddCallBack("butn_no", qim::kEventClick, &Trampoline<&CQimMessageBox::ButnAnswerProc<kIdNo>>);
  AddCallBack("butn_cancel", qim::kEventClick, &Trampoline<&CQimMessageBox::ButnAnswerProc<kIdCancel>>);
}

// Serves both the drawing of the default button and the Return key, so the two agree. No is chosen
// only when the style asks for it and the button is shown; otherwise Yes comes before OK.
const char* CQimMessageBox::ReturnButton() const {
  if ((style_ & kMbDefaultNo) && IsShown("butn_no")) return "butn_no";
  return IsShown("butn_yes") ? "butn_yes" : IsShown("butn_ok") ? "butn_ok" : nullptr;
}

bool CQimMessageBox::IsShown(const char* name) const {
  const qim::Element* e = GetElementByName(name, 1);
  return e && e->IsVisible();
}

int32_t CQimMessageBox::ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) {
  (void)lparam;
  if (message != qim::kMsgKeyDown) return 0;
  if (wparam == qim::kCharEscape) {
    // Escape gives the mildest answer on offer: Cancel, else No, else -1 for a box with neither.
    EndDialog(IsShown("butn_cancel") ? kIdCancel : IsShown("butn_no") ? kIdNo : -1);
    handled = 1;
  } else if (wparam == qim::kCharReturn) {
    if (const char* byReturn = ReturnButton())
      EndDialog(std::string_view(byReturn) == "butn_no"    ? kIdNo
                : std::string_view(byReturn) == "butn_yes" ? kIdYes
                                                           : kIdOk);
    // Return counts as handled even when there is no button for it, and the box then stays open.
    handled = 1;
  } else if (wparam == '/' && (qim::GetKeyModifiers() & qim::kModifierShift)) {
    if (Source().help) Source().help();
    handled = 1;
  }
  // The result is 0 on all paths; `handled` is what tells whether the key was used.
  return 0;
}

int32_t QimMessageBox(qim::Window* parent, const char16_t* text, const char16_t* title, uint32_t style,
                      bool secondLayout) {
  CQimMessageBox box;
  return box.ShowMessageBox(secondLayout ? "GeneralDialog2.aui" : "GeneralDialog.aui", text, parent, title, style);
}

int32_t QMessageBox(qim::Window* parent, const char16_t* text, uint32_t style, bool secondLayout) {
  // Loaded once and kept until SetMessageBoxSource clears it.
  if (!CachedTitle()) CachedTitle() = LoadTitle();
  const int32_t result = QimMessageBox(parent, text, CachedTitle()->c_str(), style, secondLayout);
  // Ending the box activated the main window; a box over another window gives that one back.
  qim::Window* main = qim::Application::Get().GetMainWindow();
  if (main && parent != main) {
    main->Activate(false);
    if (parent && parent->Exists()) parent->Activate(true);
  }
  return result;
}

int32_t QMessageBox(const char16_t* text, uint32_t style, bool secondLayout) {
  qim::Ref<qim::Element> focus;
  // With a pop-up open no focus is remembered, and the call after the box then sets it to none.
  // The reference keeps the element alive while the box runs.
  if (!AnyPopupOpen()) focus = qim::Ref<qim::Element>::Retained(qim::GetFocus());
  const int32_t result = QMessageBox(qim::Application::Get().GetMainWindow(), text, style, secondLayout);
  qim::SetFocus(focus.get());
  return result;
}

int32_t QMessageBox(qim::Window* parent, int32_t id, uint32_t style) {
  // Zeroed first, since ResLoadString does not touch the buffer for an unknown id; the box then
  // has an empty text.
  char16_t text[CQimMessageBox::kTextChars] = {};
  ResLoadString(id, text, CQimMessageBox::kTextChars);
  return QMessageBox(parent, text, style, false);
}

int32_t QMessageBox(int32_t id, uint32_t style) {
  char16_t text[CQimMessageBox::kTextChars] = {};
  ResLoadString(id, text, CQimMessageBox::kTextChars);
  return QMessageBox(text, style, false);
}
