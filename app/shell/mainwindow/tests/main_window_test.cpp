// The main window and the workflow controller over the staged bundle, on a headless back
// end: placement, the key filter, which window messages reach the step panels, step
// activation, the photo list, routing of messages and commands, closing and help pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/framework/callback_map.h"
#include "app/shell/framework/startup.h"
#include "app/shell/mainwindow/main_window.h"
#include "app/shell/settings/setting.h"
#include "app/shell/workflow/about_dialog.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/placeholder_panel.h"
#include "platform/mac/bundle.h"
#include "qim/window/application.h"
#include "qim/window/back_end.h"

namespace {

// One message as a panel saw it. The slot tells which panel logged it, since the panels share one
// log; the third message argument is not kept.
struct Received {
  int32_t slot;
  uint32_t message;
  intptr_t word;
};

// A step panel that records what reaches it and answers as told.
class RecordingPanel : public CQUVQimCallbackMap, public COptionPanel {
 public:
  RecordingPanel(int32_t slot, qim::Panel* parent, std::vector<Received>* log)
      : COptionPanel(parent, "placeholder.aui"), slot_(slot), log_(log) {}

  // Logs before it decides, so a message appears in the log even when handled stays untouched. The
  // slot number as the result lets a test see whose answer came back.
  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t, int32_t& handled) override {
    log_->push_back({slot_, message, word});
    if (handlesMessages) handled = 1;
    return slot_;
  }
  int32_t DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) override {
    commands.push_back(command);
    // For this command word and lparam hold the addresses of two 32-bit masks. Bits are only ever
    // cleared here, so with both clear masks at 0 the masks go back as they came.
    if (command == CMD_QUERYSTATE) {
      *reinterpret_cast<uint32_t*>(word) &= ~clearMask1;
      *reinterpret_cast<uint32_t*>(lparam) &= ~clearMask2;
      return 0;
    }
    if (command == CMD_ASKCLOSE && askCloseAnswer >= 0) {
      handled = 1;
      return askCloseAnswer;
    }
    if (command == handledCommand) handled = 1;
    return 0;
  }

  bool handlesMessages = false;
  int32_t handledCommand = 0;
  int32_t askCloseAnswer = -1;  // -1: does not decide
  uint32_t clearMask1 = 0, clearMask2 = 0;
  std::vector<int32_t> commands;

 private:
  int32_t slot_;
  // Points at the fixture's log_, which every recording panel writes to; the panel does not own
  // it.
  std::vector<Received>* log_;
};

// Starts the whole application for each test and shuts it down afterwards. Three steps are built
// as recording panels, so a test drives the real window and controller and then reads what arrived
// in log_ and in each panel's commands.
class MainWindowTest : public ::testing::Test {
 protected:
  // The order matters: settings folder, bundle folder, back end and panel factories must all be in
  // place before QuilloraStartUp, because the first step's panel is already built during that
  // call.
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    // Tests within one process use the same path in turn, and TearDown removes it after each.
    const auto scratch = std::filesystem::temp_directory_path() / ("quillora-main-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    scratch_ = scratch;
    platform::mac::SetMainBundleFolder(QUILLORA_APP_DIR);
    auto backEnd = std::make_unique<qim::HeadlessBackEnd>();
    // Expected positions in the tests below rest on this area: a 1024 by 600 restore size centred
    // in it starts at 448, 240.
    backEnd->SetAvailableScreenBounds({0, 0, 1920, 1080});
    qim::Application::Get().SetBackEnd(std::move(backEnd));
    // The factories capture this fixture, so they must not outlive it; TearDown replaces each with
    // a null one.
    for (int32_t slot : {OP_GETPHOTO, OP_ADJUSTORDER, OP_VIEW}) {
      RegisterStepPanel(slot, [this](int32_t s, qim::Panel* parent, const char*) -> COptionPanel* {
        // The splash is gone by the time a test looks: what it was is kept now.
        if (s == OP_GETPHOTO)
          for (qim::Window* w : ShownWindows()) shownWhileBuilding_.push_back({w == g_hFrameWnd, w->GetBounds()});
        // The frame gets the pointer as the factory's result. The fixture keeps a copy for the
        // tests and never deletes the panel itself.
        auto* panel = new RecordingPanel(s, parent, &log_);
        panels_[s] = panel;
        return panel;
      });
    }
    app_ = QuilloraStartUp();
    ASSERT_NE(app_, nullptr);
    ASSERT_NE(g_pMainFrame, nullptr);
    // What start-up sent (the mouse position for the new window) is not the tests' concern.
    qim::Application::Get().ProcessPendingEvents();
    // Clearing has to follow the event processing above, or messages still queued from start-up
    // would land in the test's own log.
    log_.clear();
  }
  // The application ends first, while the factories, the bundle folder and the scratch folder it
  // was started with still exist.
  void TearDown() override {
    QuilloraShutDown(std::move(app_));
    for (int32_t slot : {OP_GETPHOTO, OP_ADJUSTORDER, OP_VIEW}) RegisterStepPanel(slot, nullptr);
    platform::mac::SetMainBundleFolder("");
    // With an error code, a folder that cannot be removed does not throw out of TearDown; the
    // result is ignored.
    std::error_code ec;
    std::filesystem::remove_all(scratch_, ec);
  }

  // Null until the step is first built. Only the three slots registered in SetUp are ever filled,
  // so for other steps ask the frame's GetOptionPanel.
  RecordingPanel* Panel(int32_t slot) { return panels_[slot]; }
  std::vector<uint32_t> MessagesSeen() const {
    std::vector<uint32_t> seen;
    for (const Received& r : log_) seen.push_back(r.message);
    return seen;
  }

  // Reads the application's own window list and needs nothing from the fixture, so the panel
  // factory can call it while start-up is still under way.
  static std::vector<qim::Window*> ShownWindows() {
    std::vector<qim::Window*> shown;
    for (qim::Window* window : qim::Application::Get().Windows())
      if (window->IsVisible()) shown.push_back(window);
    return shown;
  }

  std::filesystem::path scratch_;
  struct Shown {
    bool mainWindow;
    qim::Rect bounds;
  };
  std::vector<Shown> shownWhileBuilding_;  // when the first step was built
  std::unique_ptr<CQUVQimApp> app_;
  std::vector<Received> log_;
  RecordingPanel* panels_[kOptionPanelCount] = {};
};

// The size stays 1024 by 600 whatever the screen. For {0, 22, 1920, 1080} the free height is 1058,
// so the top is 22 + (1058 - 600) / 2 = 251 and the left is (1920 - 1024) / 2 = 448. A smaller
// screen gives negative offsets: (800 - 1024) / 2 = -112, and the window hangs over both sides.
TEST(MainRestoreRectTest, CentresTheMinimumSizeWithTruncatingOffsets) {
  struct Case {
    SRect32 available, expected;
  };
  const Case cases[] = {
      {{0, 0, 1024, 600}, {0, 0, 1024, 600}},
      {{0, 22, 1920, 1080}, {448, 251, 1472, 851}},
      {{0, 0, 800, 480}, {-112, -60, 912, 540}},
      {{0, 0, 799, 479}, {-112, -60, 912, 540}},  // -112.5 and -60.5 truncate toward zero
  };
  for (const Case& c : cases) {
    const SRect32 got = MainRestoreRect(c.available);
    EXPECT_EQ(got.left, c.expected.left);
    EXPECT_EQ(got.top, c.expected.top);
    EXPECT_EQ(got.right, c.expected.right);
    EXPECT_EQ(got.bottom, c.expected.bottom);
  }
}

TEST_F(MainWindowTest, WindowCoversTheScreenMarkedMaximisedWithStepZeroInFront) {
  ASSERT_NE(g_hFrameWnd, nullptr);
  EXPECT_EQ(g_hFrameWnd->GetBounds(), (qim::Rect{0, 0, 1920, 1080}));
  EXPECT_TRUE(gMainWnd->IsMaximized());
  // The window fills the screen, yet its restore bounds are the centred minimum size: (1920 -
  // 1024) / 2 = 448 and (1080 - 600) / 2 = 240.
  const SRect32 restore = gMainWnd->GetRestoreBounds();
  EXPECT_EQ(restore.left, 448);
  EXPECT_EQ(restore.top, 240);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_GETPHOTO);
  EXPECT_EQ(g_pMainFrame->GetHelpStep(), 1);
  ASSERT_NE(Panel(OP_GETPHOTO), nullptr);
  EXPECT_TRUE(Panel(OP_GETPHOTO)->IsActive());
  EXPECT_EQ(g_pMainFrame->GetDpiX(), 300);
  EXPECT_EQ(g_hFrameWnd->GetTitle(), u"Quillora");
}

// While the first step is built the splash alone stands on the screen, centred; once the main
// window shows it is gone.
TEST_F(MainWindowTest, TheSplashStandsWhileTheFirstStepIsBuiltAndGoesWithTheMainWindow) {
  // One entry means that the factory ran once for this step and that a single window was visible
  // at that moment. It is an assertion because the lines below index the entry.
  ASSERT_EQ(shownWhileBuilding_.size(), 1u);
  EXPECT_FALSE(shownWhileBuilding_[0].mainWindow);
  const qim::Rect bounds = shownWhileBuilding_[0].bounds;
  // The two edges add up to twice the centre, so 1920 means centred at 960. The tolerance of 1
  // allows for an odd width or height, which cannot be centred exactly.
  EXPECT_NEAR(bounds.left + bounds.right, 1920, 1);
  EXPECT_NEAR(bounds.top + bounds.bottom, 1080, 1);
  EXPECT_EQ(ShownWindows(), std::vector<qim::Window*>{g_hFrameWnd});
}

// The character alone cannot decide: Control-H and Delete both send 8, and only the key codes 0x04
// and 0x33 tell them apart. Keypad Enter sends 3 and must reach the panel as 13, the same as
// Return.
TEST_F(MainWindowTest, KeyFilterSwallowsControlKeysAndTurnsKeypadEnterIntoReturn) {
  struct Case {
    uint8_t character, keyCode;
    bool arrives;
    intptr_t word;
  };
  const Case cases[] = {
      {8, 0x04, false, 0},   // Control-H
      {13, 0x2E, false, 0},  // Control-M
      {27, 0x21, false, 0},  // Control-[
      {3, 0x4C, true, 13},   // keypad Enter
      {13, 0x24, true, 13},  // Return
      {8, 0x33, true, 8},    // Delete
      {'a', 0x00, true, 'a'},
  };
  for (const Case& c : cases) {
    // Emptied for each key, so that a size of 1 proves this key produced exactly one message.
    log_.clear();
    g_hFrameWnd->DeliverKey(qim::kKeyDown, c.character, c.keyCode, 0);
    if (!c.arrives) {
      EXPECT_TRUE(log_.empty()) << int(c.character);
    } else {
      ASSERT_EQ(log_.size(), 1u) << int(c.character);
      EXPECT_EQ(log_[0].message, qim::kMsgKeyDown);
      EXPECT_EQ(log_[0].word, c.word);
    }
  }
}

// Only the global flag is set; no dialog is opened. The same click at the same point arrives once
// the flag is down, which shows that the flag held it back and not the position.
TEST_F(MainWindowTest, ClicksWaitWhileTheAboutBoxIsUp) {
  g_isAboutPopup = 1;
  g_hFrameWnd->DeliverMouse(qim::kMouseDown, {300, 300}, 1, 0);
  g_hFrameWnd->DeliverMouse(qim::kMouseUp, {300, 300}, 1, 0);
  // Reset before the first check, since the flag is global and the last click needs it down.
  g_isAboutPopup = 0;
  EXPECT_TRUE(log_.empty());
  g_hFrameWnd->DeliverMouse(qim::kMouseDown, {300, 300}, 1, 0);
  EXPECT_EQ(MessagesSeen(), std::vector<uint32_t>{qim::kMsgMouseDown});
}

TEST_F(MainWindowTest, BoundsChangesReachThePanelsUnlessTheUserDrags) {
  const qim::Rect bounds = g_hFrameWnd->GetBounds();
  // The whole rectangle moves by 10 with its size unchanged, and the second argument marks the
  // change as the user's drag. The later call leaves that argument out and yields exactly one
  // message.
  g_hFrameWnd->SetBounds({bounds.left + 10, bounds.top + 10, bounds.right + 10, bounds.bottom + 10}, true);
  EXPECT_TRUE(log_.empty());
  g_hFrameWnd->SetBounds({0, 0, 1200, 700});
  EXPECT_EQ(MessagesSeen(), std::vector<uint32_t>{qim::kMsgBoundsChanged});
}

// Leaving a step hides its panel but does not destroy it, so coming back finds the same object.
// The video and online steps become current while no panel at all is active.
TEST_F(MainWindowTest, ActivationKeepsPanelsAndLeavesNoneActiveForPluginSteps) {
  g_pMainFrame->ActivateOptionPanel(OP_ADJUSTORDER);
  RecordingPanel* arrange = Panel(OP_ADJUSTORDER);
  ASSERT_NE(arrange, nullptr);
  EXPECT_FALSE(Panel(OP_GETPHOTO)->IsActive());
  EXPECT_FALSE(Panel(OP_GETPHOTO)->IsVisible());

  // The current step again changes nothing, not even the help page.
  g_pMainFrame->ActivateOptionPanel(OP_ADJUSTORDER);
  EXPECT_EQ(Panel(OP_ADJUSTORDER), arrange);
  EXPECT_EQ(g_pMainFrame->GetHelpStep(), 2);

  struct Case {
    int32_t step, help;
  };
  for (const Case c : {Case{OP_VIDEO, 10}, Case{OP_ONLINE, 9}}) {
    g_pMainFrame->ActivateOptionPanel(c.step);
    EXPECT_EQ(g_pMainFrame->GetCurrentStep(), c.step);
    EXPECT_EQ(g_pMainFrame->GetHelpStep(), c.help);
    // Every slot is looked at because panels of earlier steps are still held. A slot that was
    // never built gives null, which counts as not active.
    for (int32_t slot = 0; slot < kOptionPanelCount; ++slot) {
      const COptionPanel* panel = g_pMainFrame->GetOptionPanel(slot);
      EXPECT_FALSE(panel && panel->IsActive()) << slot;
    }
  }
  g_pMainFrame->ActivateOptionPanel(OP_ADJUSTORDER);
  // The cast names the base class that the frame hands out, so both sides are compared as the same
  // pointer type.
  EXPECT_EQ(g_pMainFrame->GetOptionPanel(OP_ADJUSTORDER), static_cast<COptionPanel*>(arrange));
  EXPECT_TRUE(arrange->IsActive());
}

// Null entries may go into the list but do not come out: four entries with two nulls give two
// records, in their old order.
TEST_F(MainWindowTest, PhotoListCopiesOnlyRealRecords) {
  _tagImageInfo first{"/tmp/a.jpg", 100, {}, 1};
  first.exif.width = 3000;
  first.exif.model[0] = u'X';
  _tagImageInfo second{"/tmp/b.jpg", 200, {}, 2};
  g_pMainFrame->VecImage_set({&first, nullptr, &second, nullptr});
  // The leftover entry shows that the call replaces the vector's content; appending would give a
  // size of 3.
  std::vector<_tagImageInfo*> got{new _tagImageInfo{"stale"}};
  g_pMainFrame->VecImage_get(got);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]->path, "/tmp/a.jpg");
  EXPECT_EQ(got[0]->time, 100);
  EXPECT_EQ(got[0]->exif.width, 3000);
  EXPECT_EQ(got[0]->exif.model[0], u'X');
  EXPECT_EQ(got[1]->word, 2);
  // A different address means a copy, which the caller has to give back through VecImage_free;
  // that call also empties the vector.
  EXPECT_NE(got[0], &first);
  MainFrame::VecImage_free(got);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(g_pMainFrame->VecImage_check(), 0);  // the paths do not exist
}

// The result of ProcessMessage is the slot number that the recording panel returns, which proves
// the answer came from the active step. For the menus each command is a bit at its own number in
// one of two masks, and a bit the panel clears disables the item.
TEST_F(MainWindowTest, FirstActivePanelDecidesMessagesAndMenuMasks) {
  RecordingPanel* photos = Panel(OP_GETPHOTO);
  photos->handlesMessages = true;
  int32_t handled = 0;
  EXPECT_EQ(g_pMainFrame->ProcessMessage(qim::kMsgWheel, 3, 0, handled), OP_GETPHOTO);
  EXPECT_EQ(handled, 1);

  photos->clearMask1 = 1u << CMD_SAVEAS;
  photos->clearMask2 = 1u << CMD_PRINT;
  struct Case {
    int32_t command, answered, enable;
  };
  const Case cases[] = {
      {CMD_SAVEAS, 1, 0},   {CMD_PRINT, 1, 0},  {CMD_STARTOVER, 1, 1},
      {CMD_TOOLTIPS, 1, 1}, {CMD_ABOUT, 0, -1},  // never follows the masks
  };
  for (const Case& c : cases) {
    // Starting from -1, a value that was never written can be told from 0 (disabled) and 1
    // (enabled).
    int32_t enable = -1;
    EXPECT_EQ(g_pMainFrame->UpdateCommand(c.command, enable), c.answered) << c.command;
    EXPECT_EQ(enable, c.enable) << c.command;
  }
  // No active panel (the online step): the items keep their state.
  g_pMainFrame->ActivateOptionPanel(OP_ONLINE);
  int32_t enable = -1;
  EXPECT_EQ(g_pMainFrame->UpdateCommand(CMD_SAVEAS, enable), 0);
  EXPECT_EQ(enable, -1);
}

// Works from either starting state, as it compares with the setting read at the beginning. After
// each switch the setting, the menu's tick and the panel's tips must agree.
TEST_F(MainWindowTest, ToolTipsCommandTwiceRestoresTheFirstState) {
  const long before = g_setting.GetShowTips();
  // Looks the item up afresh at each call and also checks its command, so a menu whose items have
  // shifted fails here instead of reading another item's tick.
  auto checked = [] {
    const qim::MenuItem* item = qim::Application::Get().GetMenuBar().FindMenu(2)->Item(6);
    return item && item->command == CMD_TOOLTIPS && item->checked;
  };
  EXPECT_EQ(checked(), before == 1);
  for (int round = 0; round < 2; ++round) {
    int32_t handled = 0;
    g_pMainFrame->DoCommand(CMD_TOOLTIPS, CMD_SOURCE_MENU, 0, handled);
    const bool on = g_setting.GetShowTips() == 1;
    EXPECT_EQ(checked(), on);
    EXPECT_EQ(g_pMainFrame->GetRootPanel()->AreTipsEnabled(), on);
  }
  EXPECT_EQ(g_setting.GetShowTips(), before);
  // Items of other editions are gone; menu 8 too.
  qim::MenuBar& bar = qim::Application::Get().GetMenuBar();
  EXPECT_EQ(bar.FindMenu(8), nullptr);
  EXPECT_EQ(bar.FindMenu(1)->Item(6)->command, CMD_SAVEAS);
}

// Entering the cart greys the File and View menus, but the window can still be closed there,
// so Quit stays.
TEST_F(MainWindowTest, TheCartGreysFileAndViewButQuit) {
  g_pMainFrame->UpdateMenuOrderLine();
  qim::MenuBar& bar = qim::Application::Get().GetMenuBar();
  for (int32_t id : {1, 2}) {
    for (const qim::MenuItem& item : bar.FindMenu(id)->items) {
      // Entries with command 0 carry no command, and their state is not checked.
      if (item.command != 0) {
        EXPECT_EQ(item.enabled, item.command == CMD_QUIT) << "command " << item.command;
      }
    }
  }
  // The loop above would also pass if Quit were missing from the menus, so its presence is checked
  // separately.
  ASSERT_NE(bar.FindCommand(CMD_QUIT), nullptr);
}

// The panel's answer wins over the need-save flag: 0 refuses and 1 allows, both with something to
// save. Only at -1 does the frame's own flag count, and with 0 there the window may close.
TEST_F(MainWindowTest, AskCloseByThePanelDecidesAlone) {
  struct Case {
    int32_t panelAnswer, needSave, expected;
  };
  const Case cases[] = {
      {0, 1, 0}, {1, 1, 1}, {-1, 0, 1},  // the panel does not decide, nothing to save
  };
  for (const Case& c : cases) {
    Panel(OP_GETPHOTO)->askCloseAnswer = c.panelAnswer;
    g_pMainFrame->SetNeedSave(c.needSave);
    EXPECT_EQ(g_pMainFrame->AskClose(), c.expected) << c.panelAnswer;
  }
  g_pMainFrame->SetNeedSave(0);
}

// The folder stands between the two photos on purpose: the photos must get indexes 0 and 1, not 0
// and 2.
TEST_F(MainWindowTest, OpenDocumentsStoresFilesOnlyWithConsecutiveIndexes) {
  const auto photo1 = scratch_ / "one.jpg";
  const auto photo2 = scratch_ / "two.jpg";
  std::filesystem::create_directories(scratch_ / "folder");
  for (const auto& p : {photo1, photo2}) std::ofstream(p) << "x";
  g_pMainFrame->OnOpenDocuments({photo1.string(), (scratch_ / "folder").string(), photo2.string()});
  EXPECT_EQ(g_setting.GetDrogNum(), 2);
  char buffer[1024] = {};
  EXPECT_STREQ(g_setting.GetDrogFile(0, buffer), photo1.c_str());
  EXPECT_STREQ(g_setting.GetDrogFile(1, buffer), photo2.c_str());
  // The photo step hears at once that a drop waits.
  ASSERT_FALSE(log_.empty());
  // The message's word carries the number of files stored by this drop: 2 here, 1 for the second
  // drop below.
  EXPECT_EQ(log_.back().message, kMsgDropWaiting);
  EXPECT_EQ(log_.back().word, 2);

  // A name the settings file cannot carry is left out: no earlier drop's file takes its place.
  const auto bell = scratch_ / "bell\x07.jpg";
  std::ofstream(bell) << "x";
  g_pMainFrame->OnOpenDocuments({bell.string(), photo2.string()});
  // The count falls from 2 to 1, so each drop replaces the one before, and the refused name uses
  // up no index.
  EXPECT_EQ(g_setting.GetDrogNum(), 1);
  EXPECT_STREQ(g_setting.GetDrogFile(0, buffer), photo2.c_str());
  EXPECT_EQ(log_.back().word, 1);
}

TEST_F(MainWindowTest, ExtrasCommandsGoNowhereWithoutThePlugin) {
  int32_t handled = 0;
  EXPECT_EQ(g_pMainFrame->DoCommand(CMD_EXTRAS, 0, 0, handled), 0);
  EXPECT_EQ(handled, 0);
  // Not handled by the controller: offered to the active panel.
  EXPECT_EQ(Panel(OP_GETPHOTO)->commands, std::vector<int32_t>{CMD_EXTRAS});
}

// The registered function takes the place of the printer dialog. It sees a print panel that exists
// but is not active, its answer becomes the result of SetupPrinter, and the current step stays as
// it was.
TEST_F(MainWindowTest, PrinterSetupKeepsThePrintPanelOnlyWhenItWorked) {
  struct Case {
    int32_t answer;
    bool kept;
  };
  // The failing answer comes first: after a successful one a kept panel would already be there,
  // and the check for none would mean nothing.
  for (const Case c : {Case{0, false}, Case{1, true}}) {
    RegisterPrinterSetup([&c](COptionPanel* panel, int32_t orientation) {
      EXPECT_FALSE(panel->IsActive());
      EXPECT_EQ(orientation, 2);
      return c.answer;
    });
    EXPECT_EQ(g_pMainFrame->SetupPrinter(2), c.answer);
    EXPECT_EQ(g_pMainFrame->GetOptionPanel(OP_PRINT) != nullptr, c.kept) << c.answer;
  }
  // The last function holds a reference to the loop's c, which is gone by now, so it must not stay
  // registered.
  RegisterPrinterSetup(nullptr);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_GETPHOTO);
}

// No recording factory is registered for this step, so the frame builds its placeholder panel,
// which shows the step's name.
TEST_F(MainWindowTest, PlaceholderNamesTheStep) {
  g_pMainFrame->ActivateOptionPanel(OP_EDIT);
  ASSERT_NE(g_pMainFrame->StepAs<CPlaceholderPanel>(OP_EDIT), nullptr);
  const qim::Panel* edit = g_pMainFrame->GetOptionPanel(OP_EDIT)->GetPanel();
  EXPECT_EQ(edit->Find("view_stepname", true)->GetText(), u"Edit");
}

// Pages 6 and 7 share one file, and numbers outside the table, such as 11 and -5, fall back to the
// index page. Each name must also exist in the staged bundle, spelled exactly so, blanks included.
TEST(HelpPageTest, EveryPageNumberHasItsFile) {
  struct Case {
    int32_t page;
    const char* file;
  };
  const Case cases[] = {
      {0, "Index.htm"},   {1, "Select_File.htm"}, {2, "Confirm Sequence.htm"}, {3, "Fine-Tune_enhance.htm"},
      {4, "Print.htm"},   {5, "frame.htm"},       {6, "Manual.htm"},           {7, "Manual.htm"},
      {8, "Preview.htm"}, {9, "Order.htm"},       {10, "Video.htm"},           {11, "Index.htm"},
      {-5, "Index.htm"},
  };
  const std::filesystem::path help = std::filesystem::path(QUILLORA_APP_DIR) / "Contents/Language/Help/en";
  for (const Case& c : cases) {
    EXPECT_STREQ(HelpPageName(c.page), c.file) << c.page;
    EXPECT_TRUE(std::filesystem::exists(help / c.file)) << c.file;
  }
  // None of the page numbers above leads to these two files, so their presence is checked by name.
  for (const char* tutorial : {"How to shoot.htm", "Shooting Checklist.htm"})
    EXPECT_TRUE(std::filesystem::exists(help / tutorial)) << tutorial;
}

}  // namespace
