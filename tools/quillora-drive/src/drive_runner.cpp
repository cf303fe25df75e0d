/*
 * Runs a script of user actions and checks against the program in its own process, by posting
 * mouse and key events to its queue and reading element state back. Run walks the lines and
 * Execute hands each to the method for its verb. While a dialog is up, OnModalStarted carries on
 * with the same lines through the shared next_, so nested dialogs and the main loop advance one
 * script. The first failure sets stopped_, which ends those loops. Time passes by real timers when
 * display_ is set, and otherwise by a virtual clock that the runner advances.
 */
#include "drive_runner.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <optional>
#include <cstdio>
#include <thread>

#include "app/shell/framework/drive_hooks.h"
#include "app/shell/framework/qim_window.h"
#include "element_path.h"
#include "platform/web/web_view.h"
#include "qim/album/album.h"
#include "qim/button.h"
#include "qim/combo_box.h"
#include "qim/display/key_map.h"
#include "qim/global_values.h"
#include "qim/imgc/image_control.h"
#include "qim/pc/utf.h"
#include "qim/picture/picture.h"
#include "qim/progress_bar.h"
#include "qim/render/window_frame.h"
#include "qim/scroll_bar.h"
#include "qim/timer.h"
#include "qim/window/application.h"

namespace drive {

namespace {

// The limit for `wait PATH` and the default for `page wait`.
constexpr int64_t kWaitLimitMs = 10000;
// Whole-number division makes this 16, so PassTime turns 1000 elapsed ms into 63 ticks.
constexpr int64_t kMsPerTick = 1000 / 60;

// Names must be in lower case here, since ParseKey lowers the script's word before comparing.
struct NamedKey {
  const char* name;
  uint8_t character;
  uint8_t keyCode;
};

// Keys by name; "Enter" is the keypad's, "Return" the main keyboard's.
constexpr NamedKey kNamedKeys[] = {
    {"return", 13, 0x24}, {"enter", 3, 0x4C},     {"escape", 27, 0x35},   {"esc", 27, 0x35},
    {"tab", 9, 0x30},     {"backspace", 8, 0x33}, {"delete", 127, 0x75},  {"left", 28, 0x7B},
    {"right", 29, 0x7C},  {"up", 30, 0x7E},       {"down", 31, 0x7D},     {"home", 1, 0x73},
    {"end", 4, 0x77},     {"pageup", 11, 0x74},   {"pagedown", 12, 0x79}, {"space", 32, 0x31},
};

// Lower case as well, for ParseModifier; several names may share one bit.
struct NamedModifier {
  const char* name;
  int32_t bit;
};
constexpr NamedModifier kModifiers[] = {
    {"cmd", qim::kModifierCommand},
    {"command", qim::kModifierCommand},
    {"shift", qim::kModifierShift},
    {"alt", 0x800},
    {"option", 0x800},
    {"ctrl", qim::kModifierControl},
    {"control", qim::kModifierControl},
};

// The cast to uint8_t matters: tolower is undefined for a negative char, which a byte of UTF-8
// text can be.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}

// The whole string must be a number: "-3" passes, while "+5", " 5", "12px" and a value too large
// for 64 bits fail. After "12px" `value` already holds 12, so callers must go by the result.
bool ParseInt(const std::string& s, int64_t& value) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}

// `character` is the code after Shift and Control have been applied, while `keyCode` names the
// physical key and does not change with them.
struct KeyStroke {
  uint8_t character = 0;
  uint8_t keyCode = 0;
  int32_t modifiers = 0;
};

// One modifier's bit by its name; false with `why` for another word.
bool ParseModifier(const std::string& word, int32_t& modifiers, std::string& why) {
  const std::string mod = Lower(word);
  const auto* m =
      std::find_if(std::begin(kModifiers), std::end(kModifiers), [&](const NamedModifier& n) { return mod == n.name; });
  if (m == std::end(kModifiers)) {
    why = "\"" + mod + "\" is no modifier (cmd, shift, alt, ctrl)";
    return false;
  }
  // Or-ed in, so bits from earlier words stay and a repeated word changes nothing.
  modifiers |= m->bit;
  return true;
}

// "mod[+mod...]": the modifiers held with a click.
bool ParseModifiers(const std::string& spec, int32_t& modifiers, std::string& why) {
  // For "cmd+shift" the loop takes "cmd" and the return takes "shift". A plus at the end leaves an
  // empty last word, which is refused.
  size_t start = 0;
  for (size_t plus; (plus = spec.find('+', start)) != std::string::npos; start = plus + 1) {
    if (!ParseModifier(spec.substr(start, plus - start), modifiers, why)) return false;
  }
  return ParseModifier(spec.substr(start), modifiers, why);
}

// "[mod+...]key": a key name or one printable ASCII character.
bool ParseKey(const std::string& spec, KeyStroke& key, std::string& why) {
  std::string rest = spec;
  for (;;) {
    const size_t plus = rest.find('+');
    // The same test serves "ctrl++": after "ctrl" is taken off, the plus that remains is the key.
    if (plus == std::string::npos || plus + 1 == rest.size()) break;  // "+" alone is the key
    if (!ParseModifier(rest.substr(0, plus), key.modifiers, why)) return false;
    rest = rest.substr(plus + 1);
  }
  // Key names ignore case, but `rest` keeps its own, which a single character needs below.
  const std::string name = Lower(rest);
  for (const NamedKey& k : kNamedKeys) {
    if (name == k.name) {
      key.character = k.character;
      key.keyCode = k.keyCode;
      return true;
    }
  }
  // A letter outside ASCII takes several bytes in UTF-8, so the length test refuses it.
  if (rest.size() != 1 || uint8_t(rest[0]) < 0x20 || uint8_t(rest[0]) > 0x7E) {
    why = "\"" + rest + "\" is no key";
    return false;
  }
  char c = rest[0];
  // Looked up in lower case, so "a" and "A" are the same physical key.
  key.keyCode = qim::display::KeyCodeOf(std::tolower(uint8_t(c)));
  // Shift changes letters only; "shift+1" still sends the character 1. A capital written without
  // Shift stays a capital but carries no Shift bit.
  if ((key.modifiers & qim::kModifierShift) && std::isalpha(uint8_t(c))) c = char(std::toupper(uint8_t(c)));
  // Control turns a letter into its control character (Control-M is 13).
  if ((key.modifiers & qim::kModifierControl) && std::isalpha(uint8_t(c))) c = char(std::toupper(uint8_t(c)) & 0x1F);
  key.character = uint8_t(c);
  return true;
}

// `value` is left alone when the word is not a boolean.
bool ParseBool(const std::string& s, bool& value) {
  const std::string l = Lower(s);
  if (l == "true" || l == "1" || l == "yes") {
    value = true;
    return true;
  }
  if (l == "false" || l == "0" || l == "no") {
    value = false;
    return true;
  }
  return false;
}

// In the window's coordinates, as PostMouse expects. Halves are cut off: edges 10 and 31 give 20.
qim::Point Centre(const qim::Element& e) {
  const qim::Rect r = e.GetWindowRect();
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Only queues the event; nothing reacts until Deliver or another loop takes it from the queue.
void PostMouse(qim::Window& window, int32_t kind, qim::Point point, int32_t clicks, int32_t modifiers = 0) {
  qim::WindowEvent e;
  e.type = qim::WindowEvent::Type::kMouse;
  e.window = window.GetId();
  e.kind = kind;
  e.point = point;
  e.clicks = clicks;
  e.modifiers = modifiers;
  qim::Application::Get().PostEvent(e);
}

// Queues a key-down only; no key-up follows.
void PostKey(qim::Window& window, const KeyStroke& key) {
  qim::WindowEvent e;
  e.type = qim::WindowEvent::Type::kKey;
  e.window = window.GetId();
  e.kind = qim::kKeyDown;
  e.character = key.character;
  e.keyCode = key.keyCode;
  e.modifiers = key.modifiers;
  qim::Application::Get().PostEvent(e);
}

// Handling an event can open a dialog, and further script lines may then run before this returns.
// That is why callers look at stopped_ or interrupted_ afterwards.
void Deliver() {
  qim::Application::Get().ProcessPendingEvents();
}

std::string BoolText(bool b) {
  return b ? "true" : "false";
}

// The state an `expect` names, as text; false with `why` when the target has no such state.
bool ReadProperty(const PathTarget& t, const std::string& property, std::string& value, std::string& why) {
  qim::Element* e = t.element;
  // Null for an element inside a window, and possibly for a window too, so it is tested before
  // use.
  const CQUVQimWindow* owner = t.isWindow ? CQUVQimWindow::FetchQimWindow(t.window) : nullptr;
  if (property == "exists") {
    // Evaluate gets here only once the path has been resolved, so the answer is already known.
    value = "true";
  } else if (property == "checked") {
    auto* check = dynamic_cast<qim::CheckBox*>(e);
    if (!check) {
      why = "it is no check box or radio button";
      return false;
    }
    value = BoolText(check->GetCheck());
  } else if (property == "visible") {
    // For a window's root the window itself is asked, so a minimised window counts as not visible;
    // other elements go by IsShownInTree.
    value = BoolText(t.isWindow && t.window->GetRoot() == e ? t.window->IsVisible() && !t.window->IsMinimised()
                                                            : e->IsShownInTree());
  } else if (property == "enabled") {
    value = BoolText(e->IsEnabledInTree());
  } else if (property == "focused") {
    value = BoolText(qim::GetFocus() == e);
  } else if (property == "text") {
    value = qim::pc::ToUtf8(e->GetText());
  } else if (property == "tip") {
    value = qim::pc::ToUtf8(e->GetTip());
  } else if (property == "value") {
    // The control's type decides which number is read; any other type is an error and not a 0 that
    // a script could mistake for a position.
    if (auto* bar = dynamic_cast<qim::ScrollBar*>(e))
      value = std::to_string(bar->GetScrollPos());
    else if (auto* progress = dynamic_cast<qim::ProgressBar*>(e))
      value = std::to_string(progress->GetProgressPos());
    else {
      why = "it is no scroll bar, slider or progress bar";
      return false;
    }
  } else if (property == "selected") {
    if (auto* combo = dynamic_cast<qim::ComboBox*>(e))
      value = std::to_string(combo->GetSel());
    else if (auto* album = dynamic_cast<qim::Album*>(e))
      value = std::to_string(album->GetCur());
    else {
      why = "it is no combo box or album";
      return false;
    }
  } else if (property == "count") {
    if (auto* album = dynamic_cast<qim::Album*>(e))
      value = std::to_string(album->GetCount());
    else if (auto* combo = dynamic_cast<qim::ComboBox*>(e))
      value = std::to_string(combo->GetCount());
    else {
      why = "it is no album or combo box";
      return false;
    }
  } else if (property == "picture") {
    auto* control = dynamic_cast<qim::ImageControl*>(e);
    if (!control) {
      why = "it is no image control";
      return false;
    }
    const qim::Picture* picture = control->GetPicture();
    // Gives "none", "640x480", or "640x480 empty" for a picture without layers.
    value = !picture ? "none"
                     : std::to_string(picture->Width()) + "x" + std::to_string(picture->Height()) +
                           (picture->LayerCount() == 0 ? " empty" : "");
  } else if (property == "size") {
    // A window's size is worked out from its bounds: left 100 and right 900 make a width of 800.
    const qim::Size s = t.isWindow ? qim::Size{t.window->GetBounds().right - t.window->GetBounds().left,
                                               t.window->GetBounds().bottom - t.window->GetBounds().top}
                                   : e->GetSize();
    value = std::to_string(s.width) + "x" + std::to_string(s.height);
  } else if (property == "bounds") {
    // Written as left,top,right,bottom. A window gives its own bounds, an element its rectangle
    // within the window.
    const qim::Rect r = t.isWindow ? t.window->GetBounds() : e->GetWindowRect();
    value = std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
            std::to_string(r.bottom);
  } else if (property == "maximised" || property == "maximized") {
    // Maximised is asked of the CQUVQimWindow and minimised of the qim window, hence the two
    // different tests.
    if (!owner) {
      why = "it is no window";
      return false;
    }
    value = BoolText(owner->IsMaximized() != 0);
  } else if (property == "minimised" || property == "minimized") {
    if (!t.isWindow) {
      why = "it is no window";
      return false;
    }
    value = BoolText(t.window->IsMinimised());
  } else if (property == "title") {
    if (!t.isWindow) {
      why = "it is no window";
      return false;
    }
    value = qim::pc::ToUtf8(t.window->GetTitle());
  } else {
    why = "\"" + property +
          "\" is no property (exists, checked, visible, enabled, focused, text, tip, value, "
          "selected, count, picture, size, bounds, maximised, minimised, title)";
    return false;
  }
  return true;
}

// Must list the same names for which ReadProperty answers with BoolText. Evaluate uses it to
// default the value to true and to accept words such as yes, so a new boolean property has to be
// added in both places.
bool IsBooleanProperty(const std::string& p) {
  return p == "exists" || p == "checked" || p == "visible" || p == "enabled" || p == "focused" || p == "maximised" ||
         p == "maximized" || p == "minimised" || p == "minimized";
}

// kNotHeld may still come true, so Wait keeps trying; kError ends the wait at once.
enum class Verdict { kHeld, kNotHeld, kError };

// `PATH [PROPERTY [VALUE]]`: PROPERTY defaults to exists, a boolean VALUE to true.
Verdict Evaluate(const std::vector<std::string>& words, std::string& report) {
  if (words.empty() || words.size() > 3) {
    report = "expected PATH [PROPERTY [VALUE]]";
    return Verdict::kError;
  }
  const std::string property = words.size() > 1 ? Lower(words[1]) : "exists";
  std::string wanted = words.size() > 2 ? words[2] : "";
  if (words.size() <= 2) {
    // Only a boolean has a natural default; "text" or "count" without a value is an error.
    if (!IsBooleanProperty(property)) {
      report = "\"" + property + "\" needs a value";
      return Verdict::kError;
    }
    wanted = "true";
  }
  bool wantedBool = false;
  const bool boolean = IsBooleanProperty(property);
  if (boolean && !ParseBool(wanted, wantedBool)) {
    report = "\"" + wanted + "\" is neither true nor false";
    return Verdict::kError;
  }
  PathTarget target;
  std::string why;
  if (!ResolvePath(words[0], target, why)) {
    // A path that leads nowhere is just what "exists false" asks for. For the rest it is kNotHeld
    // and not an error, because the element may appear while Wait is polling.
    if (property == "exists" && !wantedBool) return Verdict::kHeld;
    report = why;
    return Verdict::kNotHeld;
  }
  std::string found;
  if (!ReadProperty(target, property, found, why)) {
    report = words[0] + " " + property + ": " + why;
    return Verdict::kError;
  }
  // A boolean is put back into "true" or "false", so a script's "yes" matches. Everything else is
  // compared as exact text: "05" does not match a count of 5.
  const std::string expected = boolean ? BoolText(wantedBool) : wanted;
  if (found == expected) return Verdict::kHeld;
  report = words[0] + " " + property + ": expected \"" + expected + "\", found \"" + found + "\"";
  return Verdict::kNotHeld;
}

// Where a script's "Title/Item" (the item's label without the shortcut after a tab) or
// "#command-id" lies in the menu bar; nothing, with the reason, when it names no item.
struct MenuPlace {
  int32_t menuId = 0;
  int32_t item = 0;  // 1-based
};

std::optional<MenuPlace> FindMenuItem(const std::string& spec, std::string& error) {
  const auto& menus = qim::Application::Get().GetMenuBar().Menus();
  // A command id is looked for in all menus, and the first item that carries it wins.
  if (!spec.empty() && spec[0] == '#') {
    int64_t command = 0;
    if (!ParseInt(spec.substr(1), command)) {
      error = "\"" + spec + "\" is no command id";
      return std::nullopt;
    }
    for (const qim::Menu& menu : menus) {
      for (size_t i = 0; i < menu.items.size(); ++i) {
        if (menu.items[i].command == command) return MenuPlace{menu.id, int32_t(i + 1)};
      }
    }
    error = "no menu item has command " + spec.substr(1);
    return std::nullopt;
  }
  // Split at the first slash, so an item's own label may contain one: "File/A/B" is item "A/B" of
  // menu "File".
  const size_t slash = spec.find('/');
  if (slash == std::string::npos) {
    error = "a menu item is named \"Title/Item\" or #command-id";
    return std::nullopt;
  }
  const std::u16string title = qim::pc::ToUtf16(spec.substr(0, slash));
  const std::u16string item = qim::pc::ToUtf16(spec.substr(slash + 1));
  for (const qim::Menu& menu : menus) {
    // Titles and labels are compared exactly, case included.
    if (menu.title != title) continue;
    for (size_t i = 0; i < menu.items.size(); ++i) {
      const std::u16string& text = menu.items[i].text;
      // A label "Save", a tab and a shortcut is compared as "Save". Without a tab, find gives npos
      // and substr keeps the whole text.
      if (text.substr(0, text.find(u'\t')) == item) return MenuPlace{menu.id, int32_t(i + 1)};
    }
    error = "menu \"" + spec.substr(0, slash) + "\" has no item \"" + spec.substr(slash + 1) + "\"";
    // The first menu with this title settles it; a later one of the same title is not searched.
    return std::nullopt;
  }
  error = "no menu \"" + spec.substr(0, slash) + "\"";
  return std::nullopt;
}

// `menu ITEM [enabled [BOOL]]`: the item as the menu would show it opened now.
Verdict EvaluateMenu(const std::vector<std::string>& words, std::string& report) {
  // words[0] is the word "menu" itself, so the item is words[1] and the wanted value words[3].
  if (words.size() < 2 || words.size() > 4 || (words.size() > 2 && Lower(words[2]) != "enabled")) {
    report = "expected menu ITEM [enabled [BOOL]]";
    return Verdict::kError;
  }
  // FindMenuItem writes its reason straight into `report`.
  const std::optional<MenuPlace> place = FindMenuItem(words[1], report);
  if (!place) return Verdict::kError;
  if (words.size() == 2) return Verdict::kHeld;
  const std::string wanted = words.size() == 4 ? Lower(words[3]) : "true";
  // Stricter than ParseBool: 1, 0, yes and no are refused here.
  if (wanted != "true" && wanted != "false") {
    report = "enabled takes true or false";
    return Verdict::kError;
  }
  qim::Application& app = qim::Application::Get();
  // The refresh has to come before the flag is read, or the flag would be the one left by an
  // earlier refresh.
  app.UpdateMenuStatus(place->menuId);
  const bool enabled = app.GetMenuBar().FindMenu(place->menuId)->Item(place->item)->enabled;
  if (enabled == (wanted == "true")) return Verdict::kHeld;
  report = "menu " + words[1] + " enabled: expected " + wanted + ", found " + (enabled ? "true" : "false");
  return Verdict::kNotHeld;
}

}  // namespace

// --- running ---

int32_t Runner::Run(const std::vector<ScriptLine>& lines) {
  // Only the address is kept, so the vector must stay alive and unchanged while the lines run.
  lines_ = &lines;
  next_ = 0;
  stopped_ = false;
  failure_.clear();
  RunLines();
  // From here on, things the script prepared but nothing used count as failures. Each check is
  // skipped once something has failed, so the first reason is the one reported.
  if (!stopped_ && !ahead_.empty()) {
    failure_ = "line " + std::to_string(aheadLine_) + ": ahead was never used: no click followed";
    stopped_ = true;
  }
  if (!stopped_ && !answers_.empty()) {
    const Answer& a = answers_.front();
    failure_ = "line " + std::to_string(a.line) + ": answer " + a.what + " was never used: no dialog opened";
    stopped_ = true;
  }
  if (!stopped_ && !fileAnswerLines_.empty() && GetDriveHooks().unusedFileAnswers) {
    const size_t unused = GetDriveHooks().unusedFileAnswers();
    if (unused > 0 && unused <= fileAnswerLines_.size()) {
      failure_ = "line " + std::to_string(fileAnswerLines_[fileAnswerLines_.size() - unused]) +
                 ": answer-file was never used: no open or save dialog took it";
      stopped_ = true;
    }
  }
  return stopped_ ? 1 : 0;
}

void Runner::RunLines() {
  while (!stopped_ && next_ < lines_->size()) {
    // next_ moves on before the line runs. If the line opens a dialog, OnModalStarted starts with
    // the line after it and does not repeat this one.
    const ScriptLine& line = (*lines_)[next_++];
    Execute(line);
  }
}

bool Runner::Fail(const ScriptLine& line, const std::string& what) {
  // A later failure does not replace the first. The result is always false, so a command can
  // return it directly.
  if (!stopped_) failure_ = "line " + std::to_string(line.number) + ": " + what;
  stopped_ = true;
  return false;
}

void Runner::CloseModal(qim::Window& window) {
  // A window that has a CQUVQimWindow is closed through it, others directly.
  if (CQUVQimWindow* owner = CQUVQimWindow::FetchQimWindow(&window))
    owner->Close();
  else
    window.Close();
}

// Runs the lines that follow while the dialog is up. When it closes, the loop outside goes on from
// wherever next_ has got to.
void Runner::OnModalStarted(qim::Window& window) {
  qim::Application& app = qim::Application::Get();
  // With no script, or after a failure, nobody would answer the dialog, so it is closed at once.
  if (!lines_ || stopped_) {
    CloseModal(window);
    return;
  }
  if (!answers_.empty()) {
    const Answer answer = answers_.front();
    // Copied and removed before it is applied: the press may open another dialog, which must take
    // the next answer and not this one again.
    answers_.pop_front();
    std::string why;
    if (!ApplyAnswer(answer, window, why)) {
      // Names the line that gave the answer, not the one that opened the dialog.
      failure_ = "line " + std::to_string(answer.line) + ": answer " + answer.what + ": " + why;
      stopped_ = true;
    }
  }
  // The innermost dialog is last; Click and PassTime look at it to learn whether the script's
  // dialog has closed.
  modals_.push_back(&window);
  // If the answer has already closed the dialog, no line runs here.
  while (!stopped_ && app.IsModalRunning(window) && next_ < lines_->size()) {
    const size_t index = next_++;
    interrupted_ = false;
    Execute((*lines_)[index]);
    // A wait cut short by the dialog closing waits again once the dialog is gone.
    if (interrupted_) next_ = index;
    // Cleared so that the flag does not reach the line that opened the dialog: a Wait there would
    // take it for its own and end early.
    interrupted_ = false;
  }
  modals_.pop_back();
  // Past this point the dialog is still open, either because a line failed or because the lines
  // ran out; only the second needs a new message.
  if (!app.IsModalRunning(window)) return;
  if (!stopped_) {
    const std::string name = WindowName(window);
    failure_ = "line " + std::to_string(lines_->empty() ? 0 : lines_->back().number) + ": the script ended while " +
               (name.empty() ? std::string("a dialog") : name) + " was still open";
    stopped_ = true;
  }
  // Closed in both cases, so that the dialog does not stay open with no lines left to work it.
  CloseModal(window);
}

bool Runner::ApplyAnswer(const Answer& answer, qim::Window& window, std::string& why) {
  const std::string what = Lower(answer.what);
  if (what == "escape" || what == "return") {
    KeyStroke key;
    // The result can be ignored, as both words are in kNamedKeys.
    ParseKey(what, key, why);
    PostKey(window, key);
    Deliver();
    return true;
  }
  // The spellings are tried in turn. Any other answer is an element name, used in the case it was
  // written in.
  std::vector<std::string> names;
  if (what == "ok")
    names = {"butn_ok", "butn_Ok", "butn_OK"};
  else if (what == "cancel")
    names = {"butn_cancel", "butn_Cancel"};
  else if (what == "yes")
    names = {"butn_yes", "butn_Yes"};
  else if (what == "no")
    names = {"butn_no", "butn_No"};
  else
    names = {answer.what};
  for (const std::string& name : names) {
    qim::Element* e = window.Find(name);
    // A hidden button is passed over, so a later spelling that is shown can still match.
    if (!e || !e->IsShownInTree()) continue;
    const qim::Point p = Centre(*e);
    PostMouse(window, qim::kMouseDown, p, 1);
    PostMouse(window, qim::kMouseUp, p, 1);
    Deliver();
    return true;
  }
  const std::string name = WindowName(window);
  // Only the first spelling is named: a missing OK button is reported as "butn_ok".
  why = (name.empty() ? std::string("the dialog") : name) + " shows no " + names.front();
  return false;
}

bool Runner::Execute(const ScriptLine& line) {
  // Verbs ignore case, but the message for an unknown one quotes it as written.
  const std::string verb = Lower(line.verb);
  if (verb == "click") return Click(line, 1);
  if (verb == "dclick") return Click(line, 2);
  if (verb == "key") return Key(line);
  if (verb == "ahead") return Ahead(line);
  if (verb == "type") return Type(line);
  if (verb == "choose") return Choose(line);
  if (verb == "drag") return Drag(line);
  if (verb == "wheel") return Wheel(line);
  if (verb == "menu") return Menu(line);
  if (verb == "wait") return Wait(line);
  if (verb == "tick") return Tick(line);
  if (verb == "expect") return Expect(line);
  if (verb == "answer") return AnswerLine(line);
  if (verb == "answer-file") return AnswerFile(line);
  if (verb == "snap") return Snap(line);
  if (verb == "page") return Page(line);
  return Fail(line, "\"" + line.verb + "\" is no script command");
}

// Posts at most one step of a drag per call, so the window can move or grow between steps.
void Runner::FeedGesture() {
  if (gesture_.empty()) return;
  // Looked up by id each time, because the window may be gone halfway through the drag; the
  // remaining steps are then dropped.
  qim::Window* window = qim::Application::Get().FindWindow(gestureWindow_);
  if (!window) {
    gesture_.clear();
    return;
  }
  const GestureStep step = gesture_.front();
  gesture_.pop_front();
  const qim::Rect b = window->GetBounds();
  // Screen to window: a step at 130,90 with the window at 100,50 is posted at 30,40.
  PostMouse(*window, step.kind, {step.screen.x - b.left, step.screen.y - b.top}, step.clicks);
}

// --- commands ---

bool Runner::Click(const ScriptLine& line, int32_t clicks) {
  if (line.words.empty() || line.words.size() > 2)
    return Fail(line, line.verb + " takes PATH [MODIFIERS], e.g. shift or cmd+shift");
  std::string why;
  int32_t modifiers = 0;
  if (line.words.size() == 2 && !ParseModifiers(line.words[1], modifiers, why)) return Fail(line, why);
  PathTarget t;
  if (!ResolvePath(line.words[0], t, why)) return Fail(line, why);
  // A click is sent to a point and not to an element, so on a hidden one it could land on whatever
  // is shown there.
  if (!t.element->IsShownInTree()) return Fail(line, line.words[0] + " is not visible");
  const qim::Point p = Centre(*t.element);
  // A double click is press and release with count 1, then both again with count 2.
  for (int32_t n = 1; n <= clicks; ++n) {
    PostMouse(*t.window, qim::kMouseDown, p, n, modifiers);
    PostMouse(*t.window, qim::kMouseUp, p, n, modifiers);
  }
  if (ahead_.empty()) {
    Deliver();
    return true;
  }
  // The click runs first; when it closes the dialog the script is in, the keys wait in the queue
  // for the code after the dialog, as the program's own modal loop leaves them.
  qim::Application& app = qim::Application::Get();
  // Outside a dialog this is always false, and the loop below then runs until the queue is empty.
  const auto dialogClosed = [&] { return !modals_.empty() && !app.IsModalRunning(*modals_.back()); };
  // One event at a time, so the closing is noticed right after the event that caused it; Deliver
  // would go on to the rest.
  while (!dialogClosed() && app.ProcessOneEvent()) {
  }
  for (const std::string& word : ahead_) {
    KeyStroke key;
    // Ahead has already checked each word, so the result is not needed.
    ParseKey(word, key, why);
    PostKey(*t.window, key);
  }
  // The keys serve one click. Emptying the list also tells Run that they were used.
  ahead_.clear();
  if (!dialogClosed()) Deliver();
  return true;
}

bool Runner::Ahead(const ScriptLine& line) {
  if (line.words.empty()) return Fail(line, "ahead takes KEY..., e.g. Escape");
  for (const std::string& word : line.words) {
    // Parsed here only to check it, so that a bad key is reported on this line and not on the
    // later click.
    KeyStroke key;
    std::string why;
    if (!ParseKey(word, key, why)) return Fail(line, why);
  }
  // Replaces the keys of an earlier `ahead` that no click has used yet.
  ahead_ = line.words;
  aheadLine_ = line.number;
  return true;
}

bool Runner::Key(const ScriptLine& line) {
  if (line.words.size() != 1) return Fail(line, "key takes one KEY, e.g. Escape, Enter, ctrl+m");
  KeyStroke key;
  std::string why;
  if (!ParseKey(line.words[0], key, why)) return Fail(line, why);
  // Keys go to whichever window is in front when the line runs, so no path is needed.
  qim::Window* front = FrontWindow();
  if (!front) return Fail(line, "no window is open");
  PostKey(*front, key);
  Deliver();
  return true;
}

bool Runner::Type(const ScriptLine& line) {
  // With more than one word the line's `rest` is typed, not the words joined again.
  const std::string text = line.words.size() == 1 ? line.words[0] : line.rest;
  if (text.empty()) return Fail(line, "type takes the text to type");
  qim::Window* front = FrontWindow();
  if (!front) return Fail(line, "no window is open");
  for (const qim::WindowEvent& e : qim::TypedKeyEvents(front->GetId(), qim::pc::ToUtf16(text), qim::kKeyDown, 0, 0)) {
    qim::Application::Get().PostEvent(e);
  }
  Deliver();
  return true;
}

bool Runner::Choose(const ScriptLine& line) {
  int64_t index = 0;
  if (line.words.size() != 2 || !ParseInt(line.words[1], index)) return Fail(line, "choose takes PATH INDEX");
  PathTarget t;
  std::string why;
  if (!ResolvePath(line.words[0], t, why)) return Fail(line, why);
  auto* combo = dynamic_cast<qim::ComboBox*>(t.element);
  if (!combo) return Fail(line, line.words[0] + " is no combo box");
  if (!combo->IsShownInTree()) return Fail(line, line.words[0] + " is not visible");
  // The index counts from 0: a box with 3 items takes 0 to 2. Checking it here also keeps the cast
  // to int32_t below from cutting it.
  if (index < 0 || index >= combo->GetCount())
    return Fail(line, line.words[0] + " has " + std::to_string(combo->GetCount()) + " items");
  // As a user does it: the list opens on a click, then the item is picked from it.
  const qim::Point p = Centre(*combo);
  PostMouse(*t.window, qim::kMouseDown, p, 1);
  PostMouse(*t.window, qim::kMouseUp, p, 1);
  // The click must be handled first, so that the list is open when the item is picked.
  Deliver();
  combo->ChooseItem(int32_t(index));
  Deliver();
  return true;
}

bool Runner::Drag(const ScriptLine& line) {
  int64_t v[4];
  if (line.words.size() != 5 || !ParseInt(line.words[1], v[0]) || !ParseInt(line.words[2], v[1]) ||
      !ParseInt(line.words[3], v[2]) || !ParseInt(line.words[4], v[3])) {
    return Fail(line, "drag takes PATH X1 Y1 X2 Y2 (points inside the element)");
  }
  PathTarget t;
  std::string why;
  if (!ResolvePath(line.words[0], t, why)) return Fail(line, why);
  if (!t.element->IsShownInTree()) return Fail(line, line.words[0] + " is not visible");
  // The mouse moves on screen; each step is placed relative to the window as it is when the
  // step is taken, and a grow tracking started by the press reads the steps itself.
  const qim::Rect b = t.window->GetBounds();
  const qim::Point at = t.element->GetPos();
  // Window corner plus element position plus the script's offset: 100 + 20 + 5 puts the press at x
  // 125 on screen.
  const qim::Point from{b.left + at.x + int32_t(v[0]), b.top + at.y + int32_t(v[1])};
  const qim::Point to{b.left + at.x + int32_t(v[2]), b.top + at.y + int32_t(v[3])};
  constexpr int32_t kSteps = 8;
  // Steps left from an earlier drag must not mix with this one.
  gesture_.clear();
  gestureWindow_ = t.window->GetId();
  gesture_.push_back({qim::kMouseDown, from, 1});
  // Multiplying before dividing makes the last move land exactly on `to`. From x 100 to 180 the
  // moves go to 110, 120 and so on up to 180.
  for (int32_t i = 1; i <= kSteps; ++i) {
    gesture_.push_back(
        {qim::kMouseDragged, {from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps}, 0});
  }
  gesture_.push_back({qim::kMouseUp, to, 1});
  // Nothing has been posted here: the steps wait in gesture_ until FeedGesture posts them singly.
  Deliver();
  return true;
}

bool Runner::Wheel(const ScriptLine& line) {
  int64_t notches = 0;
  if (line.words.size() != 2 || !ParseInt(line.words[1], notches))
    return Fail(line, "wheel takes PATH NOTCHES (negative turns towards the person, down the page)");
  PathTarget t;
  std::string why;
  if (!ResolvePath(line.words[0], t, why)) return Fail(line, why);
  if (!t.element->IsShownInTree()) return Fail(line, line.words[0] + " is not visible");
  // The wheel turns what lies under the pointer: the pointer goes there first.
  PostMouse(*t.window, qim::kMouseMoved, Centre(*t.element), 0);
  // This event sets no point of its own and relies on the move queued just before it, so the two
  // must keep their order.
  qim::WindowEvent e;
  e.type = qim::WindowEvent::Type::kMouse;
  e.window = t.window->GetId();
  e.kind = qim::kMouseWheel;
  e.wheelDelta = int32_t(notches);
  e.wheelAxis = 1;
  qim::Application::Get().PostEvent(e);
  Deliver();
  return true;
}

bool Runner::Menu(const ScriptLine& line) {
  if (line.words.size() != 1) return Fail(line, "menu takes \"Title/Item\" or #command-id");
  std::string error;
  const std::optional<MenuPlace> place = FindMenuItem(line.words[0], error);
  if (!place) return Fail(line, error);
  // A false result is reported as a disabled item, since FindMenuItem has already shown that it
  // exists.
  if (qim::Application::Get().ChooseMenuItem(place->menuId, place->item)) return true;
  const std::string& spec = line.words[0];
  // spec[0] exists: an empty spec has no slash, so FindMenuItem has refused it above.
  return Fail(line,
              spec[0] == '#' ? "menu command " + spec + " is disabled" : "menu item \"" + spec + "\" is disabled");
}

// Keeps the program running until `holds` is true or `ms` have passed. It returns false with
// interrupted_ set when the dialog the script is in closes first. With `ms` at 0 it still makes
// one full round.
template <class Condition>
bool Runner::PassTime(int64_t ms, Condition holds) {
  const auto start = std::chrono::steady_clock::now();
  // Virtual ticks given so far. After 40 ms the loop below has brought it to 3, as 0, 16 and 32
  // lie below 40; a later round adds only what is missing.
  int64_t ticked = 0;
  for (;;) {
    Deliver();
    // Tested before `holds`, because the closing leaves the line to be run again outside the
    // dialog.
    if (!modals_.empty() && !qim::Application::Get().IsModalRunning(*modals_.back())) {
      interrupted_ = true;
      return false;
    }
    if (holds()) return true;
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (display_) {
      qim::Timers().RunDue();
      Deliver();
    } else {
      // The virtual clock keeps pace with the time that passed.
      for (; ticked * kMsPerTick < elapsed; ++ticked) {
        qim::AdvanceVirtualClock(1);
        Deliver();
      }
    }
    // Asked once more, since the timers that have just run may have made it true.
    if (elapsed >= ms) return holds();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool Runner::Wait(const ScriptLine& line) {
  int64_t ms = 0;
  // A lone number is always a time and never a path.
  if (line.words.size() == 1 && ParseInt(line.words[0], ms) && ms >= 0) {
    // The condition is never true, so only the time or a closing dialog ends this.
    PassTime(ms, [] { return false; });
    return !stopped_;
  }
  if (line.words.empty()) return Fail(line, "wait takes milliseconds, or PATH [PROPERTY [VALUE]] to wait for");
  std::string report;
  Verdict verdict = Verdict::kNotHeld;
  const bool held = PassTime(kWaitLimitMs, [&] {
    verdict = Evaluate(line.words, report);
    // An error ends the polling too, so `held` alone does not mean success; the verdict is looked
    // at below.
    return verdict != Verdict::kNotHeld;
  });
  // The order matters: a failure in a nested line is already recorded, and an interrupted wait is
  // no failure, because OnModalStarted sets next_ back to run it again.
  if (stopped_) return false;
  if (interrupted_) return true;
  if (verdict == Verdict::kError) return Fail(line, report);
  if (!held) return Fail(line, "still not so after " + std::to_string(kWaitLimitMs / 1000) + " s: " + report);
  return true;
}

bool Runner::Page(const ScriptLine& line) {
  const std::string action = line.words.empty() ? std::string() : Lower(line.words[0]);
  if (action == "wait") {
    int64_t seconds = kWaitLimitMs / 1000;
    if (line.words.size() < 2 || line.words.size() > 3 ||
        (line.words.size() == 3 && (!ParseInt(line.words[2], seconds) || seconds < 0))) {
      return Fail(line, "page wait takes ID [SECONDS]");
    }
    const std::string& id = line.words[1];
    const bool held = PassTime(seconds * 1000, [&] {
      // Fetched anew each round, as another page may have come to the front. A page that is still
      // busy does not count, even if it has the element.
      web::WebView* page = web::WebView::Front();
      return page && !page->IsBusy() && page->HasElement(id);
    });
    if (stopped_ || interrupted_) return !stopped_;
    if (!held) {
      return Fail(line, "page wait: " + std::string(web::WebView::Front() ? "the page" : "no page is open, so it") +
                            " still has no element " + id + " after " + std::to_string(seconds) + " s");
    }
    return true;
  }
  const bool fill = action == "fill";
  if (!fill && action != "click") return Fail(line, "page takes fill ID TEXT, click ID or wait ID [SECONDS]");
  // Fill needs at least one word of text, while click takes nothing after the ID.
  if (fill ? line.words.size() < 3 : line.words.size() != 2) {
    return Fail(line, fill ? "page fill takes ID TEXT" : "page click takes ID");
  }
  web::WebView* page = web::WebView::Front();
  if (!page) return Fail(line, "no page is open");
  const std::string& id = line.words[1];
  bool done = false;
  if (fill) {
    // The text is the rest of the line: blanks between its words are kept as one.
    std::string text = line.words[2];
    for (size_t i = 3; i < line.words.size(); ++i) text += " " + line.words[i];
    done = page->TypeIntoElement(id, text);
  } else {
    done = page->ClickElement(id);
  }
  if (!done) return Fail(line, "the page has no element " + id);
  Deliver();
  return !stopped_;
}

bool Runner::Tick(const ScriptLine& line) {
  int64_t ticks = 0;
  if (line.words.size() != 1 || !ParseInt(line.words[0], ticks) || ticks < 0) {
    return Fail(line, "tick takes a count of 1/60 s ticks");
  }
  if (display_) {
    // Rounded up to whole milliseconds, so the wait is never shorter than the ticks: 1 tick gives
    // 17 ms and 3 give 50.
    PassTime((ticks * 1000 + 59) / 60, [] { return false; });
    return !stopped_;
  }
  // Events already waiting are handled before the first tick.
  Deliver();
  // Stops at once when a line run in a dialog opened by a tick has failed.
  for (int64_t i = 0; i < ticks && !stopped_; ++i) {
    qim::AdvanceVirtualClock(1);
    Deliver();
  }
  return !stopped_;
}

bool Runner::Expect(const ScriptLine& line) {
  // As first words, "step" and "menu" are taken before any path, so an element of that name cannot
  // be checked this way.
  if (!line.words.empty() && Lower(line.words[0]) == "step") {
    int64_t step = 0;
    if (line.words.size() != 2 || !ParseInt(line.words[1], step)) return Fail(line, "expect step takes a step number");
    const auto& current = GetDriveHooks().currentStep;
    if (!current) return Fail(line, "expect step: the program reports no workflow step yet");
    const int32_t found = current();
    if (found != step) {
      return Fail(line, "expect step: expected " + std::to_string(step) + ", found " + std::to_string(found));
    }
    return true;
  }
  std::string report;
  const bool menu = !line.words.empty() && Lower(line.words[0]) == "menu";
  // Judged once, as things stand now; a script that must allow time uses `wait` first.
  switch (menu ? EvaluateMenu(line.words, report) : Evaluate(line.words, report)) {
    case Verdict::kHeld:
      return true;
    case Verdict::kNotHeld:
      return Fail(line, "expect " + report);
    case Verdict::kError:
      return Fail(line, "expect: " + report);
  }
  // Each verdict has returned above; this only gives the function an end.
  return false;
}

bool Runner::AnswerLine(const ScriptLine& line) {
  if (line.words.size() != 1) return Fail(line, "answer takes ok, yes, no, cancel, escape, return or an element name");
  // Only stored: the next dialog to open takes the oldest answer, so this line must come before
  // the one that opens it. Whether the name fits is found out then.
  answers_.push_back({line.number, line.words[0]});
  return true;
}

bool Runner::AnswerFile(const ScriptLine& line) {
  if (line.words.size() != 1) return Fail(line, "answer-file takes one path");
  const auto& hook = GetDriveHooks().answerFile;
  if (!hook) return Fail(line, "answer-file: the program has no open or save dialog to answer yet");
  std::string why;
  if (!hook(line.words[0], &why)) return Fail(line, "answer-file: " + why);
  // Noted only after the hook has accepted the path, so the list matches what the hook holds and
  // Run can count back from its end.
  fileAnswerLines_.push_back(line.number);
  return true;
}

bool Runner::Snap(const ScriptLine& line) {
  if (line.words.empty() || line.words.size() > 2) return Fail(line, "snap takes FILE.png [WINDOW]");
  qim::Window* window = FrontWindow();
  if (line.words.size() == 2) {
    PathTarget t;
    std::string why;
    if (!ResolvePath(line.words[1], t, why)) return Fail(line, why);
    // The path only selects the window; the picture shows all of it, even when the path names an
    // element inside.
    window = t.window;
  }
  if (!window) return Fail(line, "no window is open");
  // Changes still waiting in the queue are handled first, so that the picture shows their effect.
  Deliver();
  if (const int rc = qim::render::SnapshotWindow(*window, line.words[0]); rc != 0) {
    return Fail(line, "snap: " + line.words[0] + " could not be written (" + std::to_string(rc) + ")");
  }
  const qim::Rect b = window->GetBounds();
  std::printf("snap %s %dx%d\n", line.words[0].c_str(), b.right - b.left, b.bottom - b.top);
  return true;
}

}  // namespace drive
