/*
 * Drives the application without a screen, by posting the events a person's input would cause.
 * Each event is processed before the call returns, except inside an answer to a modal window,
 * where the modal loop takes it from the queue. Answers are stored in the back end beforehand,
 * because the call that opens the window does not return until its loop ends. The layout dump
 * turns the element tree into text.
 */
#include "qim/window/headless_driver.h"

#include <memory>
#include <sstream>

#include "platform/mac/atomic_file.h"
#include "qim/pc/utf.h"
#include "qim/timer.h"
#include "qim/window/popup.h"

namespace qim {

HeadlessDriver::HeadlessDriver() {
  auto backEnd = std::make_unique<HeadlessBackEnd>();
  // The application takes ownership; this pointer is kept only to hand over modal answers.
  backEnd_ = backEnd.get();
  Application::Get().SetBackEnd(std::move(backEnd));
}

HeadlessDriver::~HeadlessDriver() {
  // A fresh back end replaces the driver's, which also discards unused answers: they hold a
  // pointer to this driver.
  Application::Get().SetBackEnd(std::make_unique<HeadlessBackEnd>());
}

void HeadlessDriver::Post(const WindowEvent& event) {
  Application::Get().PostEvent(event);
  // An answer runs before its modal loop has begun to turn, so its events are left queued for that
  // loop.
  if (!answering_) Pump();
}

int32_t HeadlessDriver::Pump() {
  return Application::Get().ProcessPendingEvents();
}

void HeadlessDriver::PostMouse(Window& window, int32_t kind, Point point, int32_t modifiers, int32_t clicks) {
  WindowEvent e;
  e.type = WindowEvent::Type::kMouse;
  e.window = window.GetId();
  e.kind = kind;
  e.point = point;
  e.clicks = clicks;
  e.modifiers = modifiers;
  Post(e);
}

void HeadlessDriver::MouseDown(Window& window, Point point, int32_t modifiers, int32_t clicks) {
  buttonDown_ = true;
  PostMouse(window, kMouseDown, point, modifiers, clicks);
}

void HeadlessDriver::MouseUp(Window& window, Point point, int32_t modifiers, int32_t clicks) {
  buttonDown_ = false;
  PostMouse(window, kMouseUp, point, modifiers, clicks);
}

void HeadlessDriver::MouseMove(Window& window, Point point, int32_t modifiers) {
  // As on a real mouse, a move with the button held is a drag; MouseDown and MouseUp keep track of
  // this.
  PostMouse(window, buttonDown_ ? kMouseDragged : kMouseMoved, point, modifiers, 0);
}

void HeadlessDriver::MouseExit(Window& window) {
  PostMouse(window, kMouseExited, {}, 0, 0);
}

void HeadlessDriver::Click(Window& window, Point point, int32_t modifiers) {
  MouseDown(window, point, modifiers);
  MouseUp(window, point, modifiers);
}

bool HeadlessDriver::ClickElement(Window& window, std::string_view name) {
  Element* e = window.Find(name);
  if (!e) return false;
  const Rect r = e->GetWindowRect();
  // The middle of the element: from left 10 to right 30 it clicks at x 20.
  Click(window, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  return true;
}

void HeadlessDriver::Key(Window& window, uint8_t character, uint8_t keyCode, int32_t modifiers, bool repeat) {
  WindowEvent e;
  e.type = WindowEvent::Type::kKey;
  e.window = window.GetId();
  e.kind = repeat ? kKeyRepeat : kKeyDown;
  e.character = character;
  e.keyCode = keyCode;
  e.modifiers = modifiers;
  Post(e);
}

void HeadlessDriver::Type(Window& window, std::u16string_view text, int32_t modifiers) {
  // Each character is processed before the next one is posted.
  for (const WindowEvent& e : TypedKeyEvents(window.GetId(), text, kKeyDown, 0, modifiers)) Post(e);
}

void HeadlessDriver::Wheel(Window& window, int32_t delta, int32_t axis, int32_t modifiers) {
  WindowEvent e;
  e.type = WindowEvent::Type::kMouse;
  e.window = window.GetId();
  e.kind = kMouseWheel;
  e.wheelDelta = delta;
  e.wheelAxis = axis;
  e.modifiers = modifiers;
  Post(e);
}

void HeadlessDriver::Tick(int64_t ticks) {
  // Events already waiting are handled at the old time, and those that come up as the clock
  // advances are handled after it.
  Pump();
  AdvanceVirtualClock(ticks);
  Pump();
}

void HeadlessDriver::AnswerNextModalWithButton(std::string elementName) {
  // The name is stored in the answer itself, as it is used only after this call has returned.
  backEnd_->PushModalAnswer([this, name = std::move(elementName)](Window& window) {
    answering_ = true;
    ClickElement(window, name);
    answering_ = false;
  });
}

void HeadlessDriver::AnswerNextModalWithKey(uint8_t character, uint8_t keyCode) {
  backEnd_->PushModalAnswer([this, character, keyCode](Window& window) {
    answering_ = true;
    Key(window, character, keyCode);
    answering_ = false;
  });
}

namespace {

std::string KindText(Kind kind) {
  // Larger kinds are read as four characters, highest byte first: 0x61626364 prints as "abcd".
  if (kind < 0x01000000) return std::to_string(kind);
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += char((kind >> shift) & 0xFF);
  return s;
}

void Dump(const Element& e, int depth, std::ostringstream& out) {
  const Point p = e.GetLocalPos();
  const Size s = e.GetLocalSize();
  out << std::string(size_t(depth) * 2, ' ') << KindText(e.GetKind());
  if (!e.GetName().empty()) out << " \"" << e.GetName() << "\"";
  out << " (" << p.x << "," << p.y << " " << s.width << "x" << s.height << ")";
  if (!e.IsVisible()) out << " hidden";
  if (!e.IsEnabled()) out << " disabled";
  if (!e.GetText().empty()) out << " text=\"" << pc::ToUtf8(e.GetText()) << "\"";
  out << "\n";
  // Only panels have children; each level is indented by two more spaces.
  if (auto* panel = dynamic_cast<const Panel*>(&e)) {
    for (int32_t i = 0; i < panel->ChildCount(); ++i) Dump(*panel->ChildAt(i), depth + 1, out);
  }
}

}  // namespace

std::string HeadlessDriver::DumpLayout(const Element& root) {
  std::ostringstream out;
  Dump(root, 0, out);
  return out.str();
}

bool HeadlessDriver::SnapshotLayout(const Window& window, const std::string& path) const {
  if (!window.GetRoot()) return false;
  std::string text = DumpLayout(*window.GetRoot());
  // Popups have roots of their own, so the window's tree does not contain them and they are added
  // after it.
  for (const PopupSurface* popup : window.Popups()) text += "popup\n" + DumpLayout(*popup->GetRoot());
  return platform::mac::WriteFileAtomically(path, text);
}

}  // namespace qim
