/*
 * Runs dialogs, the event loop and event sources on a headless back end, with nobody at the
 * keyboard. A modal test queues its answers first and then calls DoModal; the loop inside takes
 * the next answer and lets it act on the dialog, and the number given to EndDialog comes back as
 * the result, or -1 when none was given. Modeless tests post events and pump them by hand.
 * Application is one shared object, so the document handlers, quit handlers and event sources
 * placed there capture locals of a test and are taken off again before it ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/mac/app_requests.h"
#include "qim/button.h"
#include "qim/global_values.h"
#include "qim/timer.h"
#include "qim/window/application.h"
#include "qim/window/headless_driver.h"
#include "qim/window/window.h"

namespace qim {
namespace {

// A dialog with OK and Cancel buttons ending it with 0 and 1, and Escape ending it with 2.
class TestDialog : public Dialog {
 public:
  bool Make(Window* parent) {
    auto root = MakeRef<Panel>();
    root->SetLocalSize({300, 120});
    for (const char* name : {"butn_Ok", "butn_Cancel"}) {
      auto b = MakeRef<Button>();
      b->SetName(name);
      // The sixth character tells the names apart: 'O' puts OK at x = 20 and 'C' puts Cancel at x
      // = 120, so the 80 wide buttons cover 20 to 100 and 120 to 200 without overlapping.
      b->SetLocalPos({name[5] == 'O' ? 20 : 120, 80});
      b->SetLocalSize({80, 24});
      b->SetCallback(&TestDialog::ButtonProc, this);
      b->InsertInto(root.get());
    }
    // The empty rectangle leaves the size to the root panel, 300 x 120 here; Reposition below then
    // finds the place, so it has to come after Create.
    if (!Create(root.get(), {}, parent)) return false;
    SetMessageHandler(&TestDialog::Keys, this);
    Reposition(kCentreOnScreen);
    return true;
  }
  std::function<void()> onOk;  // runs before the dialog ends

 private:
  static int32_t ButtonProc(Element* e, int32_t code, void*, void* user) {
    if (code != kEventClick) return 0;
    auto& self = *static_cast<TestDialog*>(user);
    if (e->GetName() == "butn_Ok") {
      // Runs while this dialog is still open, so the callback can put another modal dialog on top
      // and finish it before this one gets its end code.
      if (self.onOk) self.onOk();
      self.EndDialog(0);
    } else {
      self.EndDialog(1);
    }
    return 0;
  }
  static int32_t Keys(Window& w, uint32_t message, intptr_t word, intptr_t, int32_t& handled, void*) {
    if (message == kMsgKeyDown && word == kCharEscape) {
      // The downcast holds because Make installs this handler on a TestDialog and nothing else
      // uses it.
      static_cast<TestDialog&>(w).EndDialog(2);
      // Marks the key as taken, so it does not go on to the elements of the dialog.
      handled = 1;
    }
    return 0;
  }
};

struct MainClicks {
  int32_t clicks = 0;
  static int32_t Callback(Element*, int32_t code, void*, void* user) {
    if (code == kEventClick) ++static_cast<MainClicks*>(user)->clicks;
    return 0;
  }
};

// A press and a release, queued without being delivered.
void PostClick(Window& window, Point point) {
  // The press has to be queued before the release, as a button reports its click only once both
  // have arrived. They are two separate events, so ProcessOneEvent needs two calls to deliver
  // them.
  for (int32_t kind : {kMouseDown, kMouseUp}) {
    WindowEvent e;
    e.type = WindowEvent::Type::kMouse;
    e.window = window.GetId();
    e.kind = kind;
    e.point = point;
    Application::Get().PostEvent(e);
  }
}

// Gives each test a shown main window with a counting button, registered with the application as
// its main window. The dialogs take it as their parent.
class ModalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mainRoot = MakeRef<Panel>();
    mainRoot->SetLocalSize({800, 600});
    mainButton = MakeRef<Button>();
    mainButton->SetName("butn_main");
    mainButton->SetLocalSize({50, 50});
    mainButton->InsertInto(mainRoot.get());
    mainButton->SetCallback(&MainClicks::Callback, &mainClicks);
    ASSERT_TRUE(main.Create(mainRoot.get(), {0, 22, 800, 622}));
    Application::Get().SetMainWindow(&main);
    main.Show(kShowNormal);
    // An idle modal loop gives up after this time. The cases that expect -1 with nothing left to
    // do rely on it, and a long value would make them slow.
    driver.GetBackEnd().SetStallMs(100);
  }
  void TearDown() override {
    // Taken off before the window closes, because the application outlives the fixture and would
    // otherwise keep a pointer to a window that is gone.
    Application::Get().SetMainWindow(nullptr);
    main.Close();
  }

  // Members are destroyed from the bottom up, so the window goes first, while its panel, its
  // button and the driver still exist.
  HeadlessDriver driver;
  Ref<Panel> mainRoot;
  Ref<Button> mainButton;
  MainClicks mainClicks;
  Window main;
};

TEST_F(ModalTest, TheResponderEndsTheDialogWithTheButtonsCode) {
  struct Case {
    const char* what;
    std::function<void(HeadlessDriver&)> script;
    int32_t code;
  };
  const Case cases[] = {
      {"OK", [](HeadlessDriver& d) { d.AnswerNextModalWithButton("butn_Ok"); }, 0},
      {"Cancel", [](HeadlessDriver& d) { d.AnswerNextModalWithButton("butn_Cancel"); }, 1},
      {"Escape", [](HeadlessDriver& d) { d.AnswerNextModalWithKey(kCharEscape, kKeyCodeEscape); }, 2},
      // Control-[ is not Escape: the dialog stays until the loop gives up, and counts as closed.
      {"swallowed key", [](HeadlessDriver& d) { d.AnswerNextModalWithKey(kCharEscape, 0x21); }, -1},
      {"nothing scripted", [](HeadlessDriver&) {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new dialog for each case, since DoModal leaves the window destroyed whichever way it
    // ended.
    TestDialog dialog;
    ASSERT_TRUE(dialog.Make(&main));
    c.script(driver);
    EXPECT_EQ(dialog.DoModal(), c.code);
    EXPECT_FALSE(dialog.Exists());
    // The answer is used up even when its key was swallowed, so nothing is left over to answer the
    // dialog of the next case.
    EXPECT_EQ(driver.PendingAnswers(), 0u);
  }
}

TEST_F(ModalTest, ADialogClosedWithoutEndDialogReturnsMinusOne) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Make(&main));
  // The script acts on the window directly: Close ends the loop without any EndDialog, so there is
  // no code to return.
  driver.GetBackEnd().PushModalAnswer([](Window& w) { w.Close(); });
  EXPECT_EQ(dialog.DoModal(), -1);
}

TEST_F(ModalTest, OtherWindowsGetNoInputWhileTheDialogRuns) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Make(&main));
  driver.GetBackEnd().PushModalAnswer([this, &dialog](Window&) {
    // Posted from the script: the modal loop delivers them in order.
    PostClick(main, {10, 10});
    const Rect ok = dialog.Find("butn_Ok")->GetWindowRect();
    // One pixel inside OK's corner, (21, 81) in the dialog. This click is queued behind the one
    // for the main window, so by the time it ends the loop the other has already been dealt with.
    PostClick(dialog, {ok.left + 1, ok.top + 1});
  });
  EXPECT_EQ(dialog.DoModal(), 0);
  EXPECT_EQ(mainClicks.clicks, 0);
  driver.ClickElement(main, "butn_main");  // and afterwards it does again
  EXPECT_EQ(mainClicks.clicks, 1);
  EXPECT_TRUE(main.IsActive());
}

TEST_F(ModalTest, AMessageBoxOverADialogIsAnsweredByTheNextScriptEntry) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Make(&main));
  // No button or key gives 99, so a box that never ran cannot be mistaken for one that was
  // answered.
  int32_t boxCode = 99;
  dialog.onOk = [&] {
    TestDialog box;
    // A failure here leaves only the lambda, not the test; boxCode then stays 99 and the last
    // check reports it.
    ASSERT_TRUE(box.Make(&dialog));
    boxCode = box.DoModal();
  };
  // Answers are taken in the order they were queued. The outer loop uses the first one, whose
  // click runs onOk, and the box's own loop inside it then finds the second.
  driver.AnswerNextModalWithButton("butn_Ok");
  driver.AnswerNextModalWithButton("butn_Cancel");
  EXPECT_EQ(dialog.DoModal(), 0);
  EXPECT_EQ(boxCode, 1);
}

TEST_F(ModalTest, OneEventPumpDeliversASingleEvent) {
  TestDialog progress;
  ASSERT_TRUE(progress.Make(&main));
  // Shown without DoModal, so no modal loop runs and the test itself decides when an event is
  // delivered.
  progress.Show(kShowNormal);
  const Rect r = progress.Find("butn_Cancel")->GetWindowRect();
  PostClick(progress, {r.left + 2, r.top + 2});
  Application& app = Application::Get();
  EXPECT_TRUE(app.ProcessOneEvent());
  // Only the press has arrived, so there is no click yet and the end code still has its starting
  // value.
  EXPECT_EQ(progress.GetEndCode(), -1);
  EXPECT_TRUE(app.ProcessOneEvent());
  EXPECT_EQ(progress.GetEndCode(), 1);
  EXPECT_FALSE(app.ProcessOneEvent());
}

TEST_F(ModalTest, PendingEscapeOrCommandPeriodCountsAsUserCancel) {
  Application& app = Application::Get();
  EXPECT_FALSE(app.CheckUserCancel());
  WindowEvent e;
  e.type = WindowEvent::Type::kKey;
  e.window = main.GetId();
  e.kind = kKeyDown;
  e.character = '.';
  app.PostEvent(e);
  // A period without Command is an ordinary character and cancels nothing.
  EXPECT_FALSE(app.CheckUserCancel());
  e.modifiers = kModifierCommand;
  app.PostEvent(e);
  EXPECT_TRUE(app.CheckUserCancel());
  // The answer depends on what is still waiting: once the pump has delivered both keys there is
  // nothing left to count as a cancel.
  driver.Pump();
  EXPECT_FALSE(app.CheckUserCancel());
}

// The main window of an application: closing it ends the event loop.
class MainWindow : public Window {
 protected:
  bool QuitAppAfterClosed() const override { return true; }
};

TEST_F(ModalTest, TheEventLoopDeliversDocumentsAndAsksBeforeQuitting) {
  const char* argv[] = {"Quillora", "/photos/one.jpg", "/photos/two.jpg"};
  // Set before Run, which hands the documents over. The first entry is the program's name and is
  // not among them.
  platform::mac::SetLaunchArguments(3, argv);
  Application& app = Application::Get();
  std::vector<std::string> opened;
  app.SetOpenDocumentsHandler([&](const std::vector<std::string>& docs) { opened = docs; });
  int32_t asked = 0;
  app.SetQuitHandler([&] { return ++asked == 2; });  // refuse once, then allow
  auto root = MakeRef<Panel>();
  MainWindow window;
  ASSERT_TRUE(window.Create(root.get(), {0, 0, 10, 10}));
  platform::mac::RequestQuit();
  app.PostMessage(&window, 1, 0, 0);
  // Setting the handler after posting is early enough, since the message waits in the queue until
  // Run delivers it.
  window.SetMessageHandler(
      [](Window&, uint32_t, intptr_t, intptr_t, int32_t&, void*) {
        // The second request, made from inside the loop: the first was refused with asked at 1,
        // and this one raises it to 2 and is allowed, so Run returns.
        platform::mac::RequestQuit();
        return 0;
      },
      nullptr);
  EXPECT_TRUE(app.Run());
  EXPECT_EQ(opened, (std::vector<std::string>{"/photos/one.jpg", "/photos/two.jpg"}));
  EXPECT_EQ(asked, 2);
  // Closing the main window ends the loop too.
  app.PostMessage(&window, 1, 0, 0);
  window.SetMessageHandler(
      [](Window& w, uint32_t, intptr_t, intptr_t, int32_t&, void*) {
        w.Close();
        return 0;
      },
      nullptr);
  EXPECT_TRUE(app.Run());
  EXPECT_FALSE(window.Exists());
  app.SetOpenDocumentsHandler(nullptr);
  app.SetQuitHandler(nullptr);
}

TEST_F(ModalTest, EndDialogReactivatesTheMainWindowWithAMouseMove) {
  struct Seen {
    std::vector<uint32_t> messages;
    static int32_t Handler(Window&, uint32_t message, intptr_t, intptr_t, int32_t&, void* user) {
      static_cast<Seen*>(user)->messages.push_back(message);
      return 0;
    }
  } seen;
  main.SetMessageHandler(&Seen::Handler, &seen);
  TestDialog dialog;
  ASSERT_TRUE(dialog.Make(&main));
  driver.AnswerNextModalWithButton("butn_Ok");
  dialog.DoModal();
  EXPECT_TRUE(main.IsActive());
  // Stops the test here if nothing was recorded, as back() on an empty vector is undefined.
  ASSERT_FALSE(seen.messages.empty());
  EXPECT_EQ(seen.messages.back(), kMsgMouseMoved);
}

}  // namespace
}  // namespace qim

namespace qim {
namespace {

TEST(HeadlessDriverTest, ScriptedAnswersEndWithTheirDriver) {
  {
    HeadlessDriver driver;
    driver.AnswerNextModalWithButton("butn_Ok");
  }
  // A later modal loop must not call into the driver that is gone.
  auto& backEnd = dynamic_cast<HeadlessBackEnd&>(Application::Get().GetBackEnd());
  // The back end is still there after the driver has gone, so the driver has to take its unused
  // answer out of the queue as it ends.
  EXPECT_EQ(backEnd.PendingModalAnswers(), 0u);
}

TEST_F(ModalTest, AnEventSourceIsPumpedInModalLoopsAndKeepsAnIdleLoopAliveWhileBusy) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Make(&main));
  // A source that stays busy for a while (longer than the stall time of 100 ms), then ends
  // the dialog from inside the modal loop and removes itself.
  const auto start = std::chrono::steady_clock::now();
  int32_t pumps = 0;
  uint32_t id = 0;
  // The lambda captures id by reference because the number is known only when AddEventSource
  // returns, which is before the modal loop pumps it.
  id = Application::Get().AddEventSource([&] {
    ++pumps;
    // True means busy and keeps the loop waiting, here for 400 ms, four times the stall time.
    // False alone would let it give up with -1.
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(400)) return true;
    dialog.EndDialog(7);
    Application::Get().RemoveEventSource(id);
    return false;
  });
  EXPECT_EQ(dialog.DoModal(), 7);
  EXPECT_GT(pumps, 1);
  const int32_t after = pumps;
  Application::Get().ProcessPendingEvents();
  // The source removed itself during its last call, so further processing does not reach it.
  EXPECT_EQ(pumps, after);

  // Without the busy answer an idle modal loop gives up after the stall time.
  TestDialog idle;
  ASSERT_TRUE(idle.Make(&main));
  const uint32_t quiet = Application::Get().AddEventSource([] { return false; });
  EXPECT_EQ(idle.DoModal(), -1);
  Application::Get().RemoveEventSource(quiet);
}

// Without a driver the loops run on the steady clock: an idle loop sleeps until the next timer
// falls due and fires it then, as in the real program.
TEST(WallClockLoop, AnIdleLoopFiresEachTimerWhenItFallsDue) {
  // The test measures real time, so it cannot run while a virtual clock is still installed.
  ASSERT_EQ(dynamic_cast<VirtualClock*>(&Timers().GetClock()), nullptr);
  Application::Get().SetBackEnd(std::make_unique<HeadlessBackEnd>());
  struct Ticks {
    std::vector<std::chrono::steady_clock::time_point> at;
    static int32_t Callback(Element* e, int32_t code, void*, void* user) {
      if (code != kEventTimer) return 0;
      auto& self = *static_cast<Ticks*>(user);
      self.at.push_back(std::chrono::steady_clock::now());
      if (self.at.size() == 3) {
        // Stopped before the loop is told to quit, so no fourth tick can reach ticks, a local of
        // this test.
        e->KillTimer();
        Application::Get().QuitEventLoop();
      }
      return 0;
    }
  } ticks;
  auto element = MakeRef<Button>();
  element->SetCallback(&Ticks::Callback, &ticks);
  const auto start = std::chrono::steady_clock::now();
  element->SetTimer(6);  // every 100 ms
  EXPECT_TRUE(Application::Get().Run());
  ASSERT_EQ(ticks.at.size(), 3u);
  const auto ms = [&](auto t) { return std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count(); };
  // A tick never comes early; each waits for its interval (within a tick of rounding).
  EXPECT_GE(ms(ticks.at[0]), 83);
  // Six ticks at 60 a second are 100 ms; one tick less is 5/60 s, or 83 ms once the fraction is
  // cut off.
  EXPECT_GE(ms(ticks.at[2]) - ms(ticks.at[1]), 83);
  EXPECT_LT(ms(ticks.at[2]), 2000);
}

}  // namespace
}  // namespace qim
