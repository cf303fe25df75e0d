/*
 * Drives a real window through a headless driver and checks the path its input takes. An open
 * pop-up comes first, then the window's message handler, which sees a message number and two
 * words, and then the elements, unless the handler marked the message as handled. The driver's own
 * calls act at once, while posted messages and events wait for Pump or Run. Focus, main window and
 * custom handler are shared by the whole program, so the tests that set them also reset them.
 */
#include "qim/window/window.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "qim/button.h"
#include "qim/global_values.h"
#include "qim/scroll_bar.h"
#include "qim/text_controls.h"
#include "qim/window/application.h"
#include "qim/window/headless_driver.h"
#include "qim/window/popup.h"
#include "clicks.h"

namespace qim {
namespace {

// One recorded call of a handler. The defaulted comparison lets a test compare a whole list of
// them, order included, in one check.
struct Message {
  uint32_t message;
  intptr_t word, lparam;
  friend bool operator==(const Message&, const Message&) = default;
};

// Lets a failed comparison print readable messages. It has to be in the namespace of Message for
// the test library to find it.
std::ostream& operator<<(std::ostream& os, const Message& m) {
  return os << m.message << "(" << m.word << "," << m.lparam << ")";
}

// Records what reaches a window's ProcessMessage; consumes the messages it is told to.
struct MessageLog {
  std::vector<Message> messages;
  std::vector<uint32_t> consume;
  std::thread::id thread;
  static int32_t Handler(Window&, uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled, void* user) {
    auto& self = *static_cast<MessageLog*>(user);
    self.messages.push_back({message, word, lparam});
    // Keeps the thread of the latest delivery only, which is enough to show that a message posted
    // by a worker was handled on the UI thread.
    self.thread = std::this_thread::get_id();
    for (uint32_t m : self.consume) {
      // Setting handled is what keeps a message from the elements; the return value stays 0 either
      // way.
      if (m == message) handled = 1;
    }
    return 0;
  }
  // Gives the log in its order but without one kind of message. Showing and activating a window
  // add mouse moves of their own, which the tests of other messages leave out.
  std::vector<Message> Without(uint32_t skipped) const {
    std::vector<Message> out;
    for (const Message& m : messages) {
      if (m.message != skipped) out.push_back(m);
    }
    return out;
  }
};

// A 400 x 300 window at (100, 100) with a button "butn_go" and an edit box "edit_name".
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeRef<Panel>();
    root->SetLocalSize({400, 300});
    button = MakeRef<Button>();
    button->SetName("butn_go");
    button->SetLocalPos({20, 20});
    button->SetLocalSize({80, 24});
    button->InsertInto(root.get());
    button->SetCallback(&Clicks::Callback, &clicks);
    edit = MakeRef<EditBox>();
    edit->SetName("edit_name");
    edit->SetLocalPos({20, 60});
    edit->SetLocalSize({200, 22});
    edit->InsertInto(root.get());
    // The size is 400 x 300, the same as the root panel's, so a point in the window is also a
    // point in the panel.
    ASSERT_TRUE(window.Create(root.get(), {100, 100, 500, 400}));
    window.SetMessageHandler(&MessageLog::Handler, &log);
    window.Show(kShowNormal);
    // Showing the window already sent messages; cleared here so that a test finds only what it
    // caused itself.
    log.messages.clear();
  }
  void TearDown() override {
    window.Close();
    // The focus is global and may still be on this fixture's edit box, so it is dropped before the
    // box goes.
    SetFocus(nullptr);
  }

  HeadlessDriver driver;
  Ref<Panel> root;
  Ref<Button> button;
  Ref<EditBox> edit;
  Window window;
  MessageLog log;
  Clicks clicks;
};

TEST_F(WindowTest, MouseReachesTheHandlerPackedThenTheElementsUnlessHandled) {
  driver.Click(window, {30, 40});
  // The point is packed into the last word with x in the low 16 bits and y above them: 30 | (40 <<
  // 16) is 2621470.
  std::vector<Message> expected = {{kMsgMouseDown, 1, 30 | (40 << 16)}, {kMsgMouseUp, 1, 30 | (40 << 16)}};
  EXPECT_EQ(log.messages, expected);
  EXPECT_EQ(clicks.names, std::vector<std::string>{"butn_go"});
  log.consume = {kMsgMouseDown, kMsgMouseUp};
  driver.Click(window, {30, 40});
  EXPECT_EQ(clicks.names.size(), 1u);  // the handler kept them
  // A negative x needs its sign restored on the way back, and its set high bits must not spill
  // into the y packed beside it.
  EXPECT_EQ(UnpackMousePoint(PackMousePoint({-3, 1000})), (Point{-3, 1000}));
}

TEST_F(WindowTest, DragAndMoveAreTheirOwnMessages) {
  driver.MouseMove(window, {5, 6});
  driver.MouseDown(window, {5, 6});
  // The same call gives another message here because the button is down: dragged instead of moved.
  driver.MouseMove(window, {7, 8});
  driver.MouseUp(window, {7, 8});
  const std::vector<uint32_t> expected = {kMsgMouseMoved, kMsgMouseDown, kMsgMouseDragged, kMsgMouseUp};
  std::vector<uint32_t> got;
  for (const Message& m : log.messages) got.push_back(m.message);
  EXPECT_EQ(got, expected);
  // The application keeps the position in screen coordinates: the window's corner at (100, 100)
  // plus (7, 8).
  EXPECT_EQ(Application::Get().GetMousePosition(), (Point{107, 108}));
}

TEST_F(WindowTest, LosingTheActiveStateAndHidingAreMessages) {
  window.Activate(false);
  EXPECT_EQ(log.Without(kMsgMouseMoved), (std::vector<Message>{{kMsgWindowDeactivated, 0, 0}}));
  log.messages.clear();
  window.Activate(true);
  // Becoming active has no message of its own; apart from mouse moves the log stays empty.
  EXPECT_TRUE(log.Without(kMsgMouseMoved).empty());
  window.Show(kShowHide);
  // The first call hides an active window and so gives two messages, first the loss of the active
  // state and then the hiding.
  window.Show(kShowHide);  // already hidden: nothing more
  EXPECT_EQ(log.Without(kMsgMouseMoved),
            (std::vector<Message>{{kMsgWindowDeactivated, 0, 0}, {kMsgWindowHidden, 0, 0}}));
}

TEST_F(WindowTest, KeyFiltersPassOnlyTheRealKeys) {
  struct Case {
    const char* what;
    KeyFilter filter;
    // Control with a letter gives the same character as some real keys: Control-M is 13, like
    // Return. Only the key code tells them apart, so a filter looks at both.
    uint8_t character, keyCode;
    bool delivered;
    // The word the handler should see, unused when nothing is delivered. The character is widened
    // as a signed byte, so 0xE9, which is 233, arrives as 233 - 256 = -23.
    intptr_t word;
  };
  const Case cases[] = {
      {"Return key", KeyFilter::kMainWindow, 13, kKeyCodeReturn, true, 13},
      {"Control-M", KeyFilter::kMainWindow, 13, 0x2E, false, 0},
      {"keypad Enter becomes Return", KeyFilter::kMainWindow, 3, kKeyCodeKeypadEnter, true, 13},
      {"Control-C is not Enter", KeyFilter::kMainWindow, 3, 0x08, false, 0},
      {"Escape key", KeyFilter::kMainWindow, 27, kKeyCodeEscape, true, 27},
      {"Control-[", KeyFilter::kMainWindow, 27, 0x21, false, 0},
      {"Delete key", KeyFilter::kMainWindow, 8, kKeyCodeDelete, true, 8},
      {"Control-H in the main window", KeyFilter::kMainWindow, 8, 0x04, false, 0},
      {"Control-H in a dialog", KeyFilter::kDialog, 8, 0x04, true, 8},
      {"Control-M in a dialog", KeyFilter::kDialog, 13, 0x2E, false, 0},
      {"letters pass", KeyFilter::kMainWindow, 'a', 0x00, true, 'a'},
      {"high characters as signed bytes", KeyFilter::kMainWindow, 0xE9, 0x0E, true, -23},
      {"no filter", KeyFilter::kNone, 13, 0x2E, true, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.SetKeyFilter(c.filter);
    log.messages.clear();
    // The handler takes the key, so it ends there and does not reach an element.
    log.consume = {kMsgKeyDown};
    driver.Key(window, c.character, c.keyCode, kModifierShift);
    if (c.delivered) {
      ASSERT_EQ(log.messages.size(), 1u);
      // The modifiers travel in the last word unchanged, also where the filter turned Enter into
      // Return.
      EXPECT_EQ(log.messages[0], (Message{kMsgKeyDown, c.word, kModifierShift}));
    } else {
      EXPECT_TRUE(log.messages.empty());
    }
  }
}

TEST_F(WindowTest, UnhandledKeysTypeIntoTheFocusedEditBox) {
  SetFocus(edit.get());
  driver.Key(window, 'h', 0x04);
  // Sent as a repeat, which types just like a first press.
  driver.Key(window, 'i', 0x22, 0, true);
  EXPECT_EQ(edit->GetText(), u"hi");
  log.consume = {kMsgKeyDown};
  driver.Key(window, 'x', 0x07);
  EXPECT_EQ(edit->GetText(), u"hi");
}

TEST_F(WindowTest, AnyCharacterTypesWholeAndOnlyEightBitOnesAreKeyMessages) {
  SetFocus(edit.get());
  // Eight characters, of which five fit in 8 bits. The two ideographs and the emoji reach the box
  // without a key message, as the handler could not be given them in a signed byte.
  driver.Type(window, u"Zo\u00EB \u6771\u4EAC \U0001F600");
  EXPECT_EQ(edit->GetText(), u"Zo\u00EB \u6771\u4EAC \U0001F600");
  // The handlers saw the characters they can test, as before; 0xEB is negative as a signed byte.
  const std::vector<Message> expected = {{kMsgKeyDown, 'Z', 0},
                                         {kMsgKeyDown, 'o', 0},
                                         {kMsgKeyDown, -0x15, 0},
                                         {kMsgKeyDown, ' ', 0},
                                         {kMsgKeyDown, ' ', 0}};
  EXPECT_EQ(log.messages, expected);
  // A handler that takes a key keeps it from the box; Command shortcuts type nothing.
  log.consume = {kMsgKeyDown};
  driver.Type(window, u"x");
  log.consume.clear();
  // With Command held neither character is typed, whether it fits in 8 bits or not.
  driver.Type(window, u"\u00E9\u6771", kModifierCommand);
  EXPECT_EQ(edit->GetText(), u"Zo\u00EB \u6771\u4EAC \U0001F600");
}

TEST(TypedKeyEvents, OneEventPerCharacterWithItsEightBitFormWhenItHasOne) {
  struct Case {
    const char* what;
    std::u16string text;
    std::vector<std::u16string> typed;
    // Runs parallel to typed, with one entry for each event. It is 0 where the character has no
    // 8-bit form: U+00E9 gives 0xE9, but U+20AC gives 0.
    std::vector<uint8_t> characters;
  };
  const Case cases[] = {
      {"ASCII", u"a1", {u"a", u"1"}, {'a', '1'}},
      {"Latin-1", u"\u00E9\u00FF", {u"\u00E9", u"\u00FF"}, {0xE9, 0xFF}},
      {"beyond 8 bits", u"\u20AC\u6771", {u"\u20AC", u"\u6771"}, {0, 0}},
      {"a pair stays whole", u"\U0001F600!", {u"\U0001F600", u"!"}, {0, '!'}},
      {"control characters are no text", u"\n\t\u007F\u0085a", {u"a"}, {'a'}},
      {"lone halves are dropped", std::u16string{u'\xD83D', u'a', u'\xDE00'}, {u"a"}, {'a'}},
      {"a high half at the end", std::u16string{u'b', u'\xD83D'}, {u"b"}, {'b'}},
  };
  for (const Case& c : cases) {
    // The window number, kind, key code and modifiers are the same for every event of the text, so
    // the loop below checks them on each one.
    const std::vector<WindowEvent> events = TypedKeyEvents(7, c.text, kKeyRepeat, 0x04, kModifierShift);
    std::vector<std::u16string> typed;
    std::vector<uint8_t> characters;
    for (const WindowEvent& e : events) {
      typed.push_back(e.text);
      characters.push_back(e.character);
      EXPECT_EQ(e.type, WindowEvent::Type::kKey) << c.what;
      EXPECT_EQ(e.window, 7u) << c.what;
      EXPECT_EQ(e.kind, kKeyRepeat) << c.what;
      EXPECT_EQ(e.keyCode, 0x04) << c.what;
      EXPECT_EQ(e.modifiers, kModifierShift) << c.what;
    }
    // Comparing the whole list also checks the count: a surrogate pair has to make one event, and
    // a lone half none.
    EXPECT_EQ(typed, c.typed) << c.what;
    EXPECT_EQ(characters, c.characters) << c.what;
  }
}

// A key as the back ends post it.
struct KeyPress {
  uint8_t character, keyCode;
  int32_t modifiers = 0;
  bool repeat = false;
};

constexpr KeyPress kBackspace{kCharBackspace, kKeyCodeDelete};
constexpr KeyPress kForwardDelete{kCharDelete, 0x75};
constexpr KeyPress kLeft{kCharLeftArrow, 0x7B};
constexpr KeyPress kRight{kCharRightArrow, 0x7C};
constexpr KeyPress kHome{kCharHome, 0x73};
constexpr KeyPress kEnd{kCharEnd, 0x77};
constexpr KeyPress kShiftLeft{kCharLeftArrow, 0x7B, kModifierShift};
constexpr KeyPress kShiftRight{kCharRightArrow, 0x7C, kModifierShift};
constexpr KeyPress kShiftHome{kCharHome, 0x73, kModifierShift};
constexpr KeyPress kShiftEnd{kCharEnd, 0x77, kModifierShift};
// The character alone, with key code 0. The cast is needed because braces do not allow a narrowing
// from char to an unsigned byte.
constexpr KeyPress Typed(char c) {
  return {uint8_t(c), 0};
}

// What a text-change handler saw: the text and the caret at that moment.
struct TextChange {
  std::u16string text;
  int32_t caret;
  friend bool operator==(const TextChange&, const TextChange&) = default;
};

std::ostream& operator<<(std::ostream& os, const TextChange& c) {
  // Cuts each UTF-16 unit down to a char, so characters beyond ASCII print wrongly. That affects
  // only the text of a failure, not the comparison.
  return os << std::string(c.text.begin(), c.text.end()) << "@" << c.caret;
}

int32_t RecordTextChange(Element* element, int32_t code, void*, void* user) {
  if (code == kEventTextChanged) {
    auto& edit = static_cast<EditBox&>(*element);
    // Text and caret are read inside the callback, so a box that reported the change before moving
    // its caret would be caught here. The cast requires that the callback is set on an EditBox
    // only.
    static_cast<std::vector<TextChange>*>(user)->push_back({edit.GetText(), edit.GetCaret()});
  }
  return 0;
}

TEST_F(WindowTest, EditingKeysEditTheFocusedEditBox) {
  // "a", a surrogate pair (one character in two units), "b".
  const std::u16string pair = u"a\U0001F600b";
  struct Case {
    const char* what;
    std::u16string text;
    int32_t selStart, selEnd;  // the caret is at the end
    std::vector<KeyPress> keys;
    std::u16string expected;
    // Offsets count UTF-16 units. In "a, pair, b" the pair takes units 1 and 2, so a single
    // Backspace or Left from caret 3 ends at 1, never at 2.
    int32_t expectedStart, expectedEnd, expectedCaret;
    // One entry for each change reported. An empty list also demands that moving the caret or a
    // key without effect reports nothing.
    std::vector<TextChange> changes;
    // 0 means no limit. With 3, typing X over the first letter of "abc" gives "Xbc", since the
    // selection goes first and makes room; the Y after it finds the box full and is dropped.
    int32_t limit = 0;
    bool enabled = true;
  };
  // With Shift the caret moves and the anchor stays. From caret 3, Shift-Left selects 2 to 3, the
  // first Shift-Right empties that again, and the second selects 3 to 4 with the caret at 4.
  const Case cases[] = {
      {"Backspace deletes the character before the caret", u"abc", 2, 2, {kBackspace}, u"ac", 1, 1, 1, {{u"ac", 1}}},
      {"Backspace at the start changes nothing", u"abc", 0, 0, {kBackspace}, u"abc", 0, 0, 0, {}},
      {"Backspace deletes the selection", u"abcdef", 1, 4, {kBackspace}, u"aef", 1, 1, 1, {{u"aef", 1}}},
      {"a held Backspace repeats",
       u"abc",
       3,
       3,
       {kBackspace, {kCharBackspace, kKeyCodeDelete, 0, true}},
       u"a",
       1,
       1,
       1,
       {{u"ab", 2}, {u"a", 1}}},
      {"Delete removes the character after the caret", u"abc", 1, 1, {kForwardDelete}, u"ac", 1, 1, 1, {{u"ac", 1}}},
      {"Delete at the end changes nothing", u"abc", 3, 3, {kForwardDelete}, u"abc", 3, 3, 3, {}},
      {"Delete removes the selection", u"abcdef", 2, 5, {kForwardDelete}, u"abf", 2, 2, 2, {{u"abf", 2}}},
      {"Right stops at the end", u"abc", 1, 1, {kRight, kRight, kRight}, u"abc", 3, 3, 3, {}},
      {"Left stops at the start", u"abc", 2, 2, {kLeft, kLeft, kLeft}, u"abc", 0, 0, 0, {}},
      {"Left collapses a selection to its start", u"abcdef", 1, 4, {kLeft}, u"abcdef", 1, 1, 1, {}},
      {"Right collapses a selection to its end", u"abcdef", 1, 4, {kRight}, u"abcdef", 4, 4, 4, {}},
      {"Shift-Left selects backwards from the caret",
       u"abcdef",
       4,
       4,
       {kShiftLeft, kShiftLeft},
       u"abcdef",
       2,
       4,
       2,
       {}},
      {"Shift-Right shrinks back across the anchor",
       u"abcdef",
       3,
       3,
       {kShiftLeft, kShiftRight, kShiftRight},
       u"abcdef",
       3,
       4,
       4,
       {}},
      {"Shift-Left shrinks a selection made forwards", u"abcdef", 1, 4, {kShiftLeft}, u"abcdef", 1, 3, 3, {}},
      {"End goes to the end", u"abc", 1, 1, {kEnd}, u"abc", 3, 3, 3, {}},
      {"Home", u"abc", 2, 2, {kHome}, u"abc", 0, 0, 0, {}},
      {"Shift-End selects to the end", u"abcdef", 2, 2, {kShiftEnd}, u"abcdef", 2, 6, 6, {}},
      {"Shift-Home after Shift-End keeps the anchor", u"abcdef", 2, 2, {kShiftEnd, kShiftHome}, u"abcdef", 0, 2, 0, {}},
      {"typing replaces the selection", u"abcdef", 1, 4, {Typed('X')}, u"aXef", 2, 2, 2, {{u"aXef", 2}}},
      {"typing replaces a Shift-selection",
       u"abcdef",
       4,
       4,
       {kShiftLeft, kShiftLeft, Typed('X')},
       u"abXef",
       3,
       3,
       3,
       {{u"abXef", 3}}},
      {"the limit holds when typing over a selection",
       u"abc",
       0,
       1,
       {Typed('X'), Typed('Y')},
       u"Xbc",
       1,
       1,
       1,
       {{u"Xbc", 1}},
       3},
      {"room made by Backspace takes one character",
       u"abc",
       3,
       3,
       {kBackspace, Typed('z'), Typed('q')},
       u"abz",
       3,
       3,
       3,
       {{u"ab", 2}, {u"abz", 3}},
       3},
      {"Backspace removes a whole surrogate pair", pair, 3, 3, {kBackspace}, u"ab", 1, 1, 1, {{u"ab", 1}}},
      {"Delete removes a whole surrogate pair", pair, 1, 1, {kForwardDelete}, u"ab", 1, 1, 1, {{u"ab", 1}}},
      {"Right steps over a surrogate pair", pair, 1, 1, {kRight}, pair, 3, 3, 3, {}},
      {"Left steps over a surrogate pair", pair, 3, 3, {kLeft}, pair, 1, 1, 1, {}},
      {"Shift-Right selects the whole pair", pair, 1, 1, {kShiftRight, Typed('x')}, u"axb", 2, 2, 2, {{u"axb", 2}}},
      {"an unhandled Command shortcut types nothing",
       u"abc",
       3,
       3,
       {{'s', 0x01, kModifierCommand | kModifierControl}},
       u"abc",
       3,
       3,
       3,
       {}},
      {"Up, Down, Tab and Page keys leave the text alone",
       u"abc",
       1,
       1,
       {{30, 0x7E}, {31, 0x7D}, {9, 0x30}, {11, 0x74}, {12, 0x79}},
       u"abc",
       1,
       1,
       1,
       {}},
      {"a disabled box ignores the keys",
       u"abc",
       1,
       1,
       {kBackspace, kForwardDelete, kRight, Typed('x')},
       u"abc",
       1,
       1,
       1,
       {},
       0,
       false},
  };
  // The stricter filter is used on purpose: the editing keys have to get past it with their key
  // codes before the box can act on them.
  window.SetKeyFilter(KeyFilter::kMainWindow);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed before the text is prepared, so that SetText is not recorded as a change and nothing
    // is written to the vector of the previous case, which is already gone.
    edit->SetCallback(nullptr, nullptr);
    edit->SetText(c.text);
    edit->SetSelection(c.selStart, c.selEnd);
    // Limit and enabled state are set in every case, even to their defaults, because all cases
    // share one box and would otherwise inherit them from the row before.
    edit->SetLimit(c.limit);
    edit->Enable(c.enabled);
    std::vector<TextChange> changes;
    edit->SetCallback(&RecordTextChange, &changes);
    SetFocus(edit.get());
    for (const KeyPress& k : c.keys) driver.Key(window, k.character, k.keyCode, k.modifiers, k.repeat);
    EXPECT_EQ(edit->GetText(), c.expected);
    EXPECT_EQ(edit->GetSelectionStart(), c.expectedStart);
    EXPECT_EQ(edit->GetSelectionEnd(), c.expectedEnd);
    EXPECT_EQ(edit->GetCaret(), c.expectedCaret);
    EXPECT_EQ(changes, c.changes);
  }
  // The callback still points to the vector of the last case, which ended with the loop.
  edit->SetCallback(nullptr, nullptr);
}

TEST_F(WindowTest, EditingKeysMoveTheCaretOnScreen) {
  edit->SetText(u"abc");
  SetFocus(edit.get());
  // Taking the rectangle also empties it, so the next check sees only what the key below has
  // invalidated.
  root->TakeInvalidRect();
  driver.Key(window, kEnd.character, kEnd.keyCode);
  // A moved caret repaints the whole box, not just the strip around the caret.
  EXPECT_EQ(root->TakeInvalidRect(), edit->GetWindowRect());
  driver.Key(window, kEnd.character, kEnd.keyCode);  // already there
  EXPECT_TRUE(root->TakeInvalidRect().IsEmpty());
  driver.Key(window, kShiftLeft.character, kShiftLeft.keyCode, kShiftLeft.modifiers);
  // From the end, Shift-Left selects the last character; a changed selection has to be repainted
  // too.
  EXPECT_EQ(root->TakeInvalidRect(), edit->GetWindowRect());
}

TEST_F(WindowTest, WheelAndBoundsMessages) {
  driver.Wheel(window, -3, 1);
  window.SetBounds({100, 100, 600, 500});
  window.SetBounds({150, 120, 650, 520}, true);  // a user drag reports nothing
  const std::vector<Message> expected = {{kMsgWheel, -3, 1}, {kMsgBoundsChanged, 0, 0}};
  EXPECT_EQ(log.Without(kMsgMouseMoved), expected);
  // The root panel follows the window: 600 - 100 = 500 wide and 500 - 100 = 400 high. The second
  // call kept that size and only moved the window.
  EXPECT_EQ(root->GetLocalSize(), (Size{500, 400}));
}

TEST_F(WindowTest, GrowKeepsTheMinimumAndTheScreen) {
  driver.GetBackEnd().SetAvailableScreenBounds({0, 22, 1024, 768});
  // A window whose minimum was never set does not go below 600 x 400, although Create accepted the
  // smaller 400 x 300.
  EXPECT_EQ(window.GrowTo({300, 200}), (Size{600, 400}));
  window.SetMinSize({100, 100});
  EXPECT_EQ(window.GrowTo({300, 200}), (Size{300, 200}));
  // The upper bound is the available screen: 1024 wide and 768 - 22 = 746 high.
  EXPECT_EQ(window.GrowTo({5000, 5000}), (Size{1024, 746}));
}

TEST_F(WindowTest, MaximiseFillsTheScreenAndRestores) {
  driver.GetBackEnd().SetAvailableScreenBounds({0, 22, 1024, 768});
  window.SetMaximised(true);
  EXPECT_EQ(window.GetBounds(), (Rect{0, 22, 1024, 768}));
  // The bounds from before are kept apart while the window is maximised; the same rectangle has to
  // come back below, both from here and from full screen.
  EXPECT_EQ(window.GetRestoreBounds(), (Rect{100, 100, 500, 400}));
  window.SetMaximised(false);
  EXPECT_EQ(window.GetBounds(), (Rect{100, 100, 500, 400}));
  window.SetFullScreen(true);
  EXPECT_TRUE(window.IsFullScreen());
  window.SetFullScreen(false);
  EXPECT_EQ(window.GetBounds(), (Rect{100, 100, 500, 400}));
}

TEST_F(WindowTest, RepositionCentresOnScreenMainWindowOrParent) {
  driver.GetBackEnd().SetAvailableScreenBounds({0, 22, 1024, 768});
  auto childRoot = MakeRef<Panel>();
  childRoot->SetLocalSize({100, 50});
  Window child;
  // Empty bounds take the size from the root panel, so the child is 100 x 50 and only its position
  // is left to find.
  ASSERT_TRUE(child.Create(childRoot.get(), {}, &window));
  struct Case {
    int32_t kind;
    // On the screen, x is (1024 - 100) / 2 = 462 and y is 22 + (746 - 50) / 2 = 370. On the
    // parent, x is 100 + (400 - 100) / 2 = 250 and y is 100 + (300 - 50) / 2 = 225.
    Rect expected;
  };
  // Cleared so that the second case really has no main window and has to fall back to the screen.
  Application::Get().SetMainWindow(nullptr);
  const Case cases[] = {
      {kCentreOnScreen, {462, 370, 562, 420}},
      {kCentreOnMainWindow, {462, 370, 562, 420}},  // no main window: the screen
      {kCentreOnParent, {250, 225, 350, 275}},
  };
  for (const Case& c : cases) {
    child.Reposition(c.kind);
    EXPECT_EQ(child.GetBounds(), c.expected) << c.kind;
  }
  Application::Get().SetMainWindow(&window);
  // Moved away first; the last case left the child on the expected spot already, and a call that
  // did nothing would pass unnoticed.
  child.SetBounds({0, 0, 100, 50});
  child.Reposition(kCentreOnMainWindow);
  EXPECT_EQ(child.GetBounds(), (Rect{250, 225, 350, 275}));
  child.Reposition(9);  // unknown kinds do nothing
  EXPECT_EQ(child.GetBounds(), (Rect{250, 225, 350, 275}));
  Application::Get().SetMainWindow(nullptr);
}

TEST_F(WindowTest, ShowCodesAndTheSyntheticMouseMovedAfterShowing) {
  struct Case {
    int32_t code;
    bool visible, minimised;
  };
  // The order of the rows matters, as each starts from the state the one before it left. Code 7 is
  // unknown and comes after a hide, so the window has to stay hidden.
  const Case cases[] = {{kShowMinimise, true, true},
                        {kShowNormal, true, false},
                        {kShowHide, false, false},
                        {7, false, false},
                        {kShowNormal, true, false}};
  for (const Case& c : cases) {
    window.Show(c.code);
    EXPECT_EQ(window.IsVisible(), c.visible) << c.code;
    EXPECT_EQ(window.IsMinimised(), c.minimised) << c.code;
  }
  EXPECT_TRUE(window.IsActive());
  // The mouse was last seen outside the window: the synthetic move comes at (0, 0).
  driver.MouseMove(window, {-50, -50});
  log.messages.clear();
  window.Show(kShowNormal);
  const std::vector<Message> expected = {{kMsgMouseMoved, 0, 0}};
  EXPECT_EQ(log.messages, expected);
}

// Receives the messages posted to window number 0, which belong to no window and go to the
// application's custom handler instead.
struct CustomLog {
  std::vector<Message> messages;
  std::thread::id thread;
  static int32_t Handler(uint32_t message, intptr_t word, intptr_t lparam, void* user) {
    auto& self = *static_cast<CustomLog*>(user);
    self.messages.push_back({message, word, lparam});
    self.thread = std::this_thread::get_id();
    // Ends the loop after the second message, as many as the test posts to window 0. Without it,
    // Run would not be told to stop.
    if (self.messages.size() == 2) Application::Get().QuitEventLoop();
    return 0;
  }
};

TEST_F(WindowTest, MessagesPostedByAWorkerAreHandledOnTheUiThread) {
  CustomLog custom;
  Application& app = Application::Get();
  app.SetCustomMessageHandler(&CustomLog::Handler, &custom);
  const char16_t* path = u"/photos/a.jpg";
  const uint32_t target = window.GetId();  // the worker never touches the window itself
  std::thread worker([&app, target, path] {
    // Posted before the other two: delivery keeps the order, so the window has its message before
    // the second custom one ends the loop.
    app.PostMessage(target, 2145, 7, 8);
    app.PostMessage(0u, 9316, 0, 0);
    // Only the pointer is posted, not the text. That works because a string literal lives as long
    // as the program.
    app.PostMessage(0u, 9317, reinterpret_cast<intptr_t>(path), 5);
  });
  EXPECT_TRUE(app.Run());
  worker.join();
  // The handler's log is a local of this test, so the shared application has to forget it before
  // the test returns.
  app.SetCustomMessageHandler(nullptr, nullptr);
  EXPECT_EQ(log.messages, (std::vector<Message>{{2145, 7, 8}}));
  EXPECT_EQ(log.thread, std::this_thread::get_id());
  const std::vector<Message> expected = {{9316, 0, 0}, {9317, reinterpret_cast<intptr_t>(path), 5}};
  EXPECT_EQ(custom.messages, expected);
  EXPECT_EQ(custom.thread, std::this_thread::get_id());
}

TEST_F(WindowTest, MessagesForAClosedWindowAreDropped) {
  auto otherRoot = MakeRef<Panel>();
  MessageLog otherLog;
  {
    Window other;
    ASSERT_TRUE(other.Create(otherRoot.get(), {0, 0, 10, 10}));
    other.SetMessageHandler(&MessageLog::Handler, &otherLog);
    // Still in the queue when the scope ends and destroys its window.
    Application::Get().PostMessage(&other, 1069, 1, 2);
  }
  // A new window must not receive the old one's message.
  Window late;
  ASSERT_TRUE(late.Create(otherRoot.get(), {0, 0, 10, 10}));
  // Both windows write to the same log, so the message would show there whichever of the two it
  // reached.
  late.SetMessageHandler(&MessageLog::Handler, &otherLog);
  driver.Pump();
  EXPECT_TRUE(otherLog.messages.empty());
}

// A grip that runs the grow tracking when pressed, as a window's resize element does.
struct Grip {
  explicit Grip(Window* w) : window(w) {}
  Window* window;
  std::optional<Size> grown;
  int32_t presses = 0;
  static int32_t Callback(Element* e, int32_t code, void* data, void* user) {
    if (code != kEventMouseDown) return 0;
    auto& self = *static_cast<Grip*>(user);
    ++self.presses;
    // The press comes with a point relative to the element, so it can be read as a Point only
    // after the code was checked above.
    const Point local = *static_cast<Point*>(data);
    const Rect b = self.window->GetBounds();
    // Turns the point into screen coordinates: the window at 100, the grip at 384 and a press 6
    // inside it give x = 490, and y is 100 + 284 + 6 = 390.
    const Point start{b.left + e->GetPos().x + local.x, b.top + e->GetPos().y + local.y};
    // Waits for the drag and the release inside this callback and takes those events off the queue
    // itself. It returns the new size, or nothing if the size did not change or no release came.
    self.grown = Application::Get().TrackGrow(*self.window, start, {300, 200}, {800, 600});
    return 0;
  }
};

TEST_F(WindowTest, GrowTrackingFollowsTheMouseUntilReleaseWithinTheLimits) {
  auto grip = MakeRef<Button>();
  grip->SetName("resize");
  grip->SetLocalPos({384, 284});
  grip->SetLocalSize({16, 16});
  grip->InsertInto(root.get());
  Grip state{&window};
  grip->SetCallback(&Grip::Callback, &state);
  struct Case {
    const char* what;
    std::vector<Point> travel;  // window points after the press at (390, 290)
    bool release;
    // The travel is added to the 400 x 300 the window has: from (390, 290) to (440, 320) is 50 and
    // 30, which gives 450 x 330. The result is then held between 300 x 200 and 800 x 600.
    std::optional<Size> expected;
  };
  const Case cases[] = {
      {"grows by the travel", {{400, 300}, {440, 320}}, true, Size{450, 330}},
      {"shrinks no further than the minimum", {{10, 10}}, true, Size{300, 200}},
      {"grows no further than the maximum", {{2000, 2000}}, true, Size{800, 600}},
      {"a release where it began changes nothing", {{390, 290}}, true, std::nullopt},
      {"no release: the wait gives up", {{440, 320}}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigned in place, since the grip's callback keeps the address of state for all the cases.
    state = Grip{&window};
    auto post = [&](int32_t kind, Point p) {
      WindowEvent e;
      e.type = WindowEvent::Type::kMouse;
      e.window = window.GetId();
      e.kind = kind;
      e.point = p;
      e.clicks = 1;
      Application::Get().PostEvent(e);
    };
    post(kMouseDown, {390, 290});
    // The whole drag is queued before anything is delivered, because the press does not return
    // until the tracking is over and nothing could be posted in between.
    for (Point p : c.travel) post(kMouseDragged, p);
    if (c.release) post(kMouseUp, c.travel.back());
    driver.GetBackEnd().SetStallMs(-1);
    driver.Pump();
    EXPECT_EQ(state.presses, 1);
    EXPECT_EQ(state.grown, c.expected);
    EXPECT_EQ(window.GetBounds(), (Rect{100, 100, 500, 400}));  // the caller sizes the window
  }
}

// Adds a folder with a small layout file, from which the pop-up is built, and makes the window's
// button its owner, which records what it is told on closing.
class PopupTest : public WindowTest {
 protected:
  void SetUp() override {
    // Comes first, because the callback below needs the button it makes.
    WindowTest::SetUp();
    // The process number keeps test programs running side by side out of each other's folder.
    folder = std::filesystem::temp_directory_path() / ("qim_popup_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "brightness.aui") << R"(<aui><layout><panel width="120" height="60">
        <button name="butn_text" x="10" y="10" width="50" height="20"/></panel></layout></aui>)";
    files = MakeRef<FileManager>();
    files->SetFolder(folder.string());
    button->SetCallback(&PopupTest::OwnerCallback, this);
  }
  void TearDown() override {
    // Closes the window, and with it a pop-up still open, before the layout files are deleted.
    WindowTest::TearDown();
    std::filesystem::remove_all(folder);
  }
  static int32_t OwnerCallback(Element*, int32_t code, void* data, void* user) {
    auto& self = *static_cast<PopupTest*>(user);
    if (code == kEventPopupClosed || code == kEventPopupClosedHigh) {
      self.closeEvents.push_back(code);
      // The data pointer of a closing event is the root of the pop-up. It is stored unowned, so it
      // is of use only while the test still holds a reference to the pop-up.
      self.closedRoot = static_cast<Panel*>(data);
    }
    return 0;
  }
  Ref<PopupSurface> Open() {
    PopupRecord record;
    record.layoutName = "brightness.aui";
    record.files = files.get();
    // Directly below the button, which starts at y = 20 and is 24 high. The pop-up then covers x
    // 20 to 140 and y 44 to 104.
    record.position = {20, 44};
    return PopupSurface::Open(window, *button, record);
  }

  std::filesystem::path folder;
  Ref<FileManager> files;
  std::vector<int32_t> closeEvents;
  Panel* closedRoot = nullptr;
};

TEST_F(PopupTest, PressOutsideClosesAndTellsTheOwnerUnderBothCodes) {
  Ref<PopupSurface> popup = Open();
  ASSERT_TRUE(popup);
  EXPECT_TRUE(window.IsPopupOpen());
  Clicks popupClicks;
  popup->GetRoot()->Find("butn_text", true)->SetCallback(&Clicks::Callback, &popupClicks);
  // The pop-up's button starts at (20 + 10, 44 + 10) = (30, 54) and is 50 x 20, so the point is
  // inside it. The edit box below begins at y = 60 and would get the click if the pop-up did not
  // come first.
  driver.Click(window, {35, 60});  // on the pop-up's button, which lies over the window's edit box
  EXPECT_EQ(popupClicks.names, std::vector<std::string>{"butn_text"});
  EXPECT_TRUE(window.IsPopupOpen());
  driver.Click(window, {300, 250});
  EXPECT_FALSE(window.IsPopupOpen());
  EXPECT_EQ(closeEvents, (std::vector<int32_t>{kEventPopupClosed, kEventPopupClosedHigh}));
  EXPECT_EQ(closedRoot, popup->GetRoot());
  // Input over an open pop-up is the pop-up's; the press that closed it went no further.
  const std::vector<Message> afterClose = {{kMsgMouseUp, 1, 300 | (250 << 16)}};
  // The press closed the pop-up and was used up by it; the release found none open and so went to
  // the window as usual.
  EXPECT_EQ(log.Without(kMsgMouseMoved), afterClose);
  popup->Close();  // closing again tells nobody
  EXPECT_EQ(closeEvents.size(), 2u);
}

TEST_F(PopupTest, ElementsLeadToTheirWindowThroughLayoutAndPopup) {
  Ref<PopupSurface> popup = Open();
  ASSERT_TRUE(popup);
  Application& app = Application::Get();
  auto loose = MakeRef<Button>();
  struct Case {
    const char* what;
    Element* element;
    Window* expected;
  };
  const Case cases[] = {
      {"root", root.get(), &window},
      {"button in the layout", button.get(), &window},
      {"button in the pop-up", popup->GetRoot()->Find("butn_text", true), &window},
      {"element in no window", loose.get(), nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(app.FindWindowOf(*c.element), c.expected) << c.what;
  Element* popupButton = popup->GetRoot()->Find("butn_text", true);
  // The test's reference keeps the pop-up's elements alive after this, so the pointer can still be
  // asked about; it just no longer leads to a window.
  popup->Close();
  EXPECT_EQ(app.FindWindowOf(*popupButton), nullptr);
}

TEST_F(PopupTest, TheKeyboardIsTheOpenPopupsAndGoesBackToItsOwner) {
  std::ofstream(folder / "keys.aui") << R"(<aui><layout><panel width="120" height="80">
      <slider name="Srcl_angle" x="10" y="10" width="100" height="16" min="-10" max="21" page="1" step1="1" step2="5"/>
      <button name="butn_apply" x="10" y="40" width="50" height="20"/></panel></layout></aui>)";
  PopupRecord record;
  record.layoutName = "keys.aui";
  record.files = files.get();
  record.position = {20, 44};
  // The owner needs the focus before the pop-up opens, or there would be nothing to give it back
  // to at the end.
  SetFocus(button.get());
  Ref<PopupSurface> popup = PopupSurface::Open(window, *button, record);
  ASSERT_TRUE(popup);
  auto* slider = popup->GetRoot()->FindAs<Slider>("Srcl_angle");
  Element* apply = popup->GetRoot()->Find("butn_apply", true);
  Clicks popupClicks;
  apply->SetCallback(&Clicks::Callback, &popupClicks);
  driver.Key(window, kCharTab, 0x30);
  EXPECT_EQ(GetFocus(), slider);
  struct Step {
    uint8_t character;
    int32_t position;
  };
  // Each step starts where the last one ended, the first at 0: an arrow moves by 1 and a page key
  // by 5. End stops at 10, as 21 positions from -10 reach to -10 + 21 - 1, and Page Down at the
  // lower end stays there.
  const Step steps[] = {{kCharRightArrow, 1}, {kCharPageUp, 6}, {kCharLeftArrow, 5},
                        {kCharEnd, 10},       {kCharHome, -10}, {kCharPageDown, -10}};
  for (const Step& step : steps) {
    // Key code 0 is enough here: the slider goes by the character.
    driver.Key(window, step.character, 0);
    EXPECT_EQ(slider->GetScrollPos(), step.position) << int(step.character);
  }
  driver.Key(window, kCharTab, 0x30);
  EXPECT_EQ(GetFocus(), apply);
  driver.Key(window, kCharSpace, 0x31);
  EXPECT_EQ(popupClicks.names, std::vector<std::string>{"butn_apply"});
  // The slider lies 10 inside the pop-up, so in the window it runs from (30, 54) to (130, 70).
  driver.Click(window, {80, 62});  // on the slider
  EXPECT_EQ(GetFocus(), slider);
  // The window's handler saw none of the keys the pop-up's controls took.
  EXPECT_EQ(std::count_if(log.messages.begin(), log.messages.end(),
                          [](const Message& m) { return m.message == kMsgKeyDown; }),
            0);
  driver.Key(window, kCharEscape, kKeyCodeEscape);
  EXPECT_FALSE(popup->IsOpen());
  EXPECT_EQ(GetFocus(), button.get());
}

TEST_F(PopupTest, EscapeOrClosingTheWindowClosesIt) {
  Ref<PopupSurface> popup = Open();
  ASSERT_TRUE(popup);
  driver.Key(window, kCharEscape, kKeyCodeEscape);
  EXPECT_FALSE(popup->IsOpen());
  // Escape was taken by the pop-up, so the window's handler did not see it and cannot act on it a
  // second time.
  EXPECT_TRUE(log.messages.empty());
  popup = Open();
  window.Close();
  EXPECT_FALSE(popup->IsOpen());
  // Two pop-ups were closed, one by Escape and one with its window, and each told its owner under
  // both codes.
  EXPECT_EQ(closeEvents.size(), 4u);
}

TEST_F(PopupTest, AMissingLayoutMakesNoPopup) {
  PopupRecord record;
  record.layoutName = "nothing.aui";
  record.files = files.get();
  EXPECT_FALSE(PopupSurface::Open(window, *button, record));
  // A failed open leaves no root in the caller's record, so nobody can take it for a finished
  // pop-up.
  EXPECT_EQ(record.root, nullptr);
  EXPECT_FALSE(window.IsPopupOpen());
}

TEST_F(WindowTest, SnapshotsAreLayoutDumpsWrittenWhole) {
  const std::string dump = HeadlessDriver::DumpLayout(*root);
  // Two spaces of indent for each level, then type, name, position and size. The comparison is
  // exact, so a change to the dump's format shows up here.
  EXPECT_EQ(dump,
            "cata (0,0 400x300)\n"
            "  butn \"butn_go\" (20,20 80x24)\n"
            "  cedt \"edit_name\" (20,60 200x22)\n");
  const auto path = std::filesystem::temp_directory_path() / ("qim_snapshot_" + std::to_string(::getpid()) + ".txt");
  ASSERT_TRUE(driver.SnapshotLayout(window, path.string()));
  std::ifstream in(path);
  // The extra parentheses keep the line from being read as the declaration of a function. These
  // iterators also keep spaces and line ends, which reading with >> would skip.
  std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(read, dump);
  std::filesystem::remove(path);
  // A folder that does not exist cannot be written to, and the driver reports that by its result.
  EXPECT_FALSE(driver.SnapshotLayout(window, "/nonexistent-folder/x.txt"));
}

}  // namespace
}  // namespace qim
