// Typed handlers bound beside the element callback, and the typed lookup.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qim/button.h"
#include "qim/global_values.h"
#include "qim/input.h"
#include "qim/panel.h"
#include "qim/radio.h"
#include "qim/scroll_bar.h"
#include "qim/text_controls.h"
#include "qim/timer.h"

namespace qim {
namespace {

// Builds a named element and, when a parent is given, inserts it last, with its position and size
// already set. The caller's reference comes on top of the one the panel holds.
template <class T>
Ref<T> Make(const char* name, Panel* parent, Point pos = {}, Size size = {40, 20}) {
  Ref<T> e = MakeRef<T>();
  e->SetName(name);
  e->SetLocalPos(pos);
  e->SetLocalSize(size);
  if (parent) e->InsertInto(parent);
  return e;
}

class TypedHandlers : public ::testing::Test {
 protected:
  // Clicks can leave the capture or the focus on an element of this test, and both would outlast
  // it.
  void TearDown() override {
    SetCapture(nullptr);
    SetFocus(nullptr);
  }
  ScopedVirtualClock clock_;
};

// LoggingCallback's user pointer is taken by the answer, so the log has to reach it through this
// global. A test sets it before the first event and clears it before its log goes out of scope.
std::vector<std::string>* g_log = nullptr;

int32_t LoggingCallback(Element*, int32_t code, void*, void* answer) {
  g_log->push_back("callback " + std::to_string(code));
  return *static_cast<int32_t*>(answer);
}

TEST_F(TypedHandlers, RunAfterTheCallbackInTheOrderBoundForTheirCodeOnly) {
  auto button = Make<Button>("butn", nullptr);
  std::vector<std::string> log;
  g_log = &log;
  int32_t callbackAnswer = 0;
  button->SetCallback(&LoggingCallback, &callbackAnswer);
  button->On(kEventClick, [&](void*) { log.push_back("first"); });
  button->On(kEventButtonPressed, [&](void*) { log.push_back("pressed"); });
  button->On(kEventClick, [&](void*) { log.push_back("second"); });
  // A click is a press and a release, and each gives two events: mouse down and 2, then mouse up
  // and 1000. Handlers for a code run right after the callback has seen that code, so "pressed"
  // comes between the two halves.
  PostClick(*button);
  EXPECT_EQ(
      log, (std::vector<std::string>{"callback " + std::to_string(kEventMouseDown), "callback 2", "pressed",
                                     "callback " + std::to_string(kEventMouseUp), "callback 1000", "first", "second"}));
  g_log = nullptr;
}

TEST_F(TypedHandlers, TheAnswerIsTheCallbacksElseTheFirstNonZeroHandlers) {
  struct Case {
    const char* what;
    bool callback;
    int32_t callbackAnswer;
    std::vector<int32_t> handlerAnswers;
    int32_t answer;
  };
  // A non-zero answer from the callback wins. With a silent callback and handlers answering 0, 4
  // and 5, the result is 4, the first that is not zero.
  const Case cases[] = {
      {"nobody listens", false, 0, {}, 0},         {"callback only", true, 7, {}, 7},
      {"callback answers first", true, 7, {3}, 7}, {"callback silent, handlers answer", true, 0, {0, 4, 5}, 4},
      {"handlers only", false, 0, {0, 0, 9}, 9},
  };
  std::vector<std::string> log;
  g_log = &log;
  for (const Case& c : cases) {
    auto e = Make<Panel>("cata", nullptr);
    // A copy, because the user pointer is not const and the cases are.
    int32_t callbackAnswer = c.callbackAnswer;
    if (c.callback) e->SetCallback(&LoggingCallback, &callbackAnswer);
    for (const int32_t a : c.handlerAnswers) e->On(2058, [a](void*) { return a; });
    EXPECT_EQ(e->Notify(2058, nullptr), c.answer) << c.what;
  }
  g_log = nullptr;
}

TEST_F(TypedHandlers, AReleasedElementsHandlersAreDroppedNeverCalled) {
  auto token = std::make_shared<int>(0);
  int ticks = 0;
  {
    auto button = Make<Button>("butn", nullptr);
    button->On(kEventTimer, [token, &ticks](void*) { ++ticks; });
    button->OnClick([token] {});
    button->SetTimer(1);
    AdvanceVirtualClock(1);
    EXPECT_EQ(ticks, 1);
    // One reference is the test's own and one sits in each bound handler, so the token counts the
    // handlers still alive. It must fall to 1 once the button is released.
    EXPECT_EQ(token.use_count(), 3);
  }
  EXPECT_EQ(token.use_count(), 1) << "the released button still holds its handlers";
  AdvanceVirtualClock(5);
  EXPECT_EQ(ticks, 1);
}

TEST_F(TypedHandlers, AHandlerMayReleaseItsElementsLastOtherReferenceOrBindMore) {
  auto root = Make<Panel>("root", nullptr);
  Ref<Button> button = Make<Button>("butn", root.get());
  Button* raw = button.get();
  button = nullptr;  // the panel holds the only reference now
  int clicks = 0, later = 0;
  // Changes the handler list and drops the element while that list is being run. The event must
  // therefore hold its own reference, and a handler bound now must not join the current round.
  raw->OnClick([&] {
    ++clicks;
    raw->OnClick([&] { ++later; });  // runs from the next click on
    raw->Detach();                   // drops the last reference but the event's own
  });
  // raw may point to a destroyed button after this call, so the checks below use only the counters
  // and the panel.
  PostClick(*raw);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(later, 0);
  EXPECT_EQ(root->ChildCount(), 0);
}

TEST_F(TypedHandlers, CopiesCarryNoHandlers) {
  auto button = Make<Button>("butn", nullptr);
  int clicks = 0;
  button->OnClick([&] { ++clicks; });
  Ref<Button> copy = Ref<Button>::Adopt(button->Copy());
  PostClick(*copy);
  EXPECT_EQ(clicks, 0);
  // Clicking the original as well shows that the handler does work, so the 0 above comes from the
  // copy having none.
  PostClick(*button);
  EXPECT_EQ(clicks, 1);
}

TEST_F(TypedHandlers, ControlsReportTheirOwnEventsTyped) {
  auto root = Make<Panel>("root", nullptr, {}, {400, 300});
  auto button = Make<Button>("butn", root.get());
  auto check = Make<CheckBox>("chck", root.get(), {0, 30});
  auto slider = Make<Slider>("srcl", root.get(), {0, 60}, {100, 16});
  auto edit = Make<EditBox>("cedt", root.get(), {0, 90}, {100, 20});
  ScrollInfo info;
  info.mask = kScrollAll;
  // A line step is 5 and a page step 20. StepLines(2) moves the slider to 10, and StepPages(-1)
  // would take it to -10, which is held at the minimum of 0.
  info.min = 0, info.max = 100, info.page = 0, info.step1 = 5, info.step2 = 20;
  slider->SetInfo(info);

  std::vector<std::string> log;
  button->OnClick([&] { log.push_back("button clicked"); });
  // The box changes its state before it reports the click, so the first click logs "checked". The
  // reference is captured by reference: a copy held inside the box's own handler would keep the
  // box alive forever.
  check->OnClick([&] { log.push_back(check->GetCheck() ? "checked" : "cleared"); });
  slider->OnChange([&](int32_t pos) { log.push_back("slider " + std::to_string(pos)); });
  // Narrowing character by character is enough here because the test types only ASCII.
  edit->OnTextChanged(
      [&](const std::u16string& text) { log.push_back("text " + std::string(text.begin(), text.end())); });

  PostClick(*button);
  button->Activate();  // the keyboard's click
  PostClick(*check);
  slider->StepLines(2);
  slider->StepPages(-1);
  slider->SetScrollPos(50);  // set by code: no event
  // Typing two characters at once gives one report with the whole text, not one for each
  // character.
  edit->Type(u"ab");
  edit->SetText(u"xyz");  // edit boxes report every change
  EXPECT_EQ(log, (std::vector<std::string>{"button clicked", "button clicked", "checked", "slider 10", "slider 0",
                                           "text ab", "text xyz"}));
}

TEST_F(TypedHandlers, FindAsGivesTheElementOnlyWhenItIsOfTheKindAsked) {
  auto root = Make<Panel>("root", nullptr);
  auto group = Make<RadioGroup>("radg", root.get());
  auto radio = Make<RadioButton>("rado", group.get());
  auto slider = Make<Slider>("srcl", root.get());
  auto scroll = Make<ScrollBar>("hscr", root.get());
  struct Case {
    const char* name;
    bool asButton, asRadio, asScrollBar, asSlider, asPanel;
  };
  // The lookup goes by class, not by exact kind, so a derived control is found under its base too.
  // A wrong type and an unknown name both give null.
  const Case cases[] = {
      {"rado", true, true, false, false, false},   // nested, and a radio is a button
      {"srcl", false, false, true, true, false},   // a slider is a scroll bar
      {"hscr", false, false, true, false, false},  // but a scroll bar is no slider
      {"radg", false, false, false, false, true}, {"none", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(root->FindAs<Button>(c.name) != nullptr, c.asButton) << c.name;
    EXPECT_EQ(root->FindAs<RadioButton>(c.name) != nullptr, c.asRadio) << c.name;
    EXPECT_EQ(root->FindAs<ScrollBar>(c.name) != nullptr, c.asScrollBar) << c.name;
    EXPECT_EQ(root->FindAs<Slider>(c.name) != nullptr, c.asSlider) << c.name;
    EXPECT_EQ(root->FindAs<Panel>(c.name) != nullptr, c.asPanel) << c.name;
  }
  // The typed result is the very element in the tree, not a copy.
  EXPECT_EQ(root->FindAs<RadioButton>("rado"), radio.get());
}

}  // namespace
}  // namespace qim
