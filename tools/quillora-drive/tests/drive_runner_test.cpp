/*
 * Runs short scripts through ParseScript and Runner against a small headless program with a main
 * window, a dialog and message boxes. The handlers write what happened to `g_events`, and each
 * case compares that list, the status and the start of the failure text. A handler that opens a
 * box waits until the box closes, so the script's following lines run inside that handler and its
 * event is recorded only afterwards.
 */
#include "drive_runner.h"

#include <gtest/gtest.h>

#include "app/shell/framework/message_box.h"
#include "app/shell/framework/qim_dialog.h"
#include "qim/timer.h"
#include "qim/window/application.h"
#include "shell_test_bundle.h"

namespace drive {
namespace {

// Global because the callbacks are static functions; SetUp empties it, so a case sees only its own
// events.
std::vector<std::string> g_events;

// A dialog with a button that asks a question over it.
class AskDialog : public CQUVQimDialog {
 public:
  void RegisterCallBacks() override {
    CQUVQimDialog::RegisterCallBacks();
    AddCallBack("butn_ask", qim::kEventClick, &AskDialog::OnAsk);
  }
  static int32_t OnAsk(qim::Element*, void*, void* user) {
    // The cast goes through CQUVQimCallbackMap because a void pointer has to be turned back into
    // the type it was made from before the step down to the derived class.
    auto* self = static_cast<AskDialog*>(static_cast<CQUVQimCallbackMap*>(user));
    const int32_t answer = QMessageBox(self->GetWindow(), u"Sure?", 0x24, false);
    // The answer goes into the dialog and not into `g_events`, so the script can check it itself:
    // after `answer no`, `expect Ask/view_result text 7` holds.
    self->GetElementByName("view_result", 1)->SetTextA(std::to_string(answer));
    return 0;
  }
};

class MainWindow : public CQUVQimMainWind {
 public:
  void RegisterCallBacks() override {
    CQUVQimMainWind::RegisterCallBacks();
    // These names have to match the buttons in the Main.aui layout that SetUp adds, or a script's
    // click reaches no handler.
    AddCallBack("butn_ask", qim::kEventClick, &MainWindow::OnAsk);
    AddCallBack("butn_dialog", qim::kEventClick, &MainWindow::OnDialog);
    AddCallBack("butn_long", qim::kEventClick, &MainWindow::OnLong);
  }
  static int32_t OnLong(qim::Element*, void*, void*) {
    g_events.push_back("box " + std::to_string(QMessageBox(181, 0x30)));
    return 0;
  }
  static int32_t OnAsk(qim::Element*, void*, void*) {
    // Pushed once the box has closed, with its result: 6 for yes, 7 for no, 2 for Escape, and -1
    // when the runner closes it because the script failed or ended.
    g_events.push_back("box " + std::to_string(QMessageBox(u"Keep it?", 0x23)));
    return 0;
  }
  static int32_t OnDialog(qim::Element*, void*, void*) {
    AskDialog dialog;
    // The main window is passed as the owner, which lets the path Main/Ask/butn_Ok find the
    // dialog: ResolvePath accepts only a window whose parent is the one reached so far.
    if (dialog.Create("Ask.aui", nullptr, qim::Application::Get().GetMainWindow())) {
      g_events.push_back("dialog " + std::to_string(dialog.DoModal()));
    }
    return 0;
  }
};

int32_t OnCommand(int32_t command, intptr_t, intptr_t, int32_t& handled, void*) {
  g_events.push_back("command " + std::to_string(command));
  handled = 1;
  return 0;
}

struct Case {
  const char* name;
  const char* script;
  int32_t status;
  std::string failure;              // the start of the failure report
  std::vector<std::string> events;  // what the program saw
};

class DriveRunnerTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    g_events.clear();
    app_.Bundle().AddLayout("Main.aui", R"(<panel width="800" height="600">
        <button name="butn_ask" x="10" y="10" width="80" height="24"/>
        <button name="butn_dialog" x="100" y="10" width="80" height="24"/>
        <button name="butn_long" x="190" y="10" width="80" height="24"/>
        <edit name="cedt_name" x="10" y="50" width="200" height="22"/>
        <text name="view_late" x="10" y="80" width="200" height="18"/>
        <panel name="resize" x="784" y="584" width="16" height="16"/>
      </panel>)");
    app_.Bundle().AddLayout("Ask.aui", R"(<panel width="300" height="200">
        <button name="butn_ask" x="10" y="10" width="80" height="24"/>
        <text name="view_result" x="10" y="50" width="80" height="18"/>
        <button name="butn_Ok" x="200" y="160" width="80" height="24"/>
      </panel>)");
    qim::Application& app = qim::Application::Get();
    // The wrapper goes in before the main window is made, so the modal loops that the handlers
    // start are reported to `runner_`, which applies an answer or runs the following lines.
    app.SetBackEnd(std::make_unique<DriveBackEnd>(std::make_unique<qim::HeadlessBackEnd>(), runner_));
    ASSERT_EQ(main_.Create("Main.aui", nullptr, nullptr), 1);
    main_.ShowWindow(5);
    app.SetMainWindow(main_.GetWindow());
    app_.App().SetMainWnd(&main_);
    qim::Menu file;
    file.id = 1;
    file.title = u"File";
    // Open... is enabled and Print is not, so the cases cover both a menu line that runs and one
    // that is refused.
    file.items.push_back({12, u"Open...", true, false, false});
    file.items.push_back({13, u"Print", false, false, false});
    app.GetMenuBar().Menus().clear();
    app.GetMenuBar().AddMenu(file);
    app.SetCommandHandlers(&OnCommand, nullptr, nullptr);
  }
  // Undoes what SetUp hooked up outside the fixture, so that no case leaves its command handler,
  // its menus or a pointer to `main_` behind.
  void TearDown() override {
    qim::Application::Get().SetCommandHandlers(nullptr, nullptr, nullptr);
    qim::Application::Get().GetMenuBar().Menus().clear();
    app_.App().SetMainWnd(nullptr);
    main_.Close();
  }

  shell_test::TestApp app_;
  Runner runner_{false};
  MainWindow main_;
};

TEST_P(DriveRunnerTest, RunsTheScript) {
  const Case& c = GetParam();
  std::vector<ScriptLine> lines;
  std::string error;
  ASSERT_TRUE(ParseScript(c.script, lines, error)) << error;
  // A script cannot start a timer, so this one case gets it here, found by name: renaming the case
  // in the table drops the timer. `runner_` is headless and its virtual clock moves only with
  // `tick` and `wait`, so the text changes while the script's `wait` line runs, however fast the
  // machine is.
  if (std::string(c.name) == "waits_for_a_timer") {
    qim::Timers().InstallLoopTimer(0.2, 0, [this] { main_.GetElementByName("view_late", 1)->SetTextA("done"); });
  }
  EXPECT_EQ(runner_.Run(lines), c.status);
  // Compared as a prefix, so a case may leave out the end of a long message. An empty `failure`
  // matches whatever the runner reports; there the status has to show that the script held.
  EXPECT_EQ(runner_.Failure().substr(0, c.failure.size()), c.failure);
  EXPECT_EQ(g_events, c.events);
  // Nothing is left open over the main window.
  EXPECT_EQ(qim::Application::Get().Windows().size(), 1u);
}

const Case kCases[] = {
    {"answer_before_the_box", "answer yes\nclick Main/butn_ask\n", 0, "", {"box 6"}},
    {"script_drives_the_box",
     "click Main/butn_ask\nexpect GeneralDialog/view_text text \"Keep it?\"\nexpect front/butn_cancel visible\n"
     "click GeneralDialog/butn_no\nexpect front/butn_ask exists\n",
     0,
     "",
     {"box 7"}},
    {"snaps_the_box_over_the_window", "click Main/butn_ask\nsnap message_box.png\nkey Escape\n", 0, "", {"box 2"}},
    {"snaps_a_long_message",
     "click Main/butn_long\nexpect front/butn_ok visible\nsnap long_message.png\nkey Return\n",
     0,
     "",
     {"box 1"}},
    {"box_under_its_window",
     "click Main/butn_ask\nexpect Main/GeneralDialog/butn_yes visible\nkey Escape\n",
     0,
     "",
     {"box 2"}},
    {"keypad_enter_answers", "click Main/butn_ask\nkey Enter\n", 0, "", {"box 6"}},
    {"control_m_is_swallowed",
     "click Main/butn_ask\nkey ctrl+m\nexpect GeneralDialog exists\nkey Return\n",
     0,
     "",
     {"box 6"}},
    {"nested_dialog_and_box",
     "click Main/butn_dialog\nanswer no\nclick Ask/butn_ask\nexpect Ask/view_result text 7\nclick Main/Ask/butn_Ok\n",
     0,
     "",
     {"dialog 0"}},
    {"unused_answer_fails_on_its_line",
     "# nothing opens\nanswer ok\nexpect Main/butn_ask visible\n",
     1,
     "line 2: answer ok was never used",
     {}},
    {"unknown_answer",
     "answer maybe\nclick Main/butn_ask\n",
     1,
     "line 1: answer maybe: GeneralDialog shows no maybe",
     {"box -1"}},
    {"script_ends_with_the_box_open",
     "click Main/butn_ask\nexpect front/view_title text Quillora\n",
     1,
     "line 2: the script ended while GeneralDialog was still open",
     {"box -1"}},
    {"failure_inside_the_box_closes_it",
     "click Main/butn_ask\nexpect Main/butn_nothing\nclick GeneralDialog/butn_yes\n",
     1,
     "line 2: expect Main has no element \"butn_nothing\"",
     {"box -1"}},
    {"expect_reports_expected_and_found",
     "expect Main/cedt_name text Hello\n",
     1,
     "line 1: expect Main/cedt_name text: expected \"Hello\", found \"\"",
     {}},
    {"typing_into_the_focused_box",
     "click Main/cedt_name\ntype \"Zoë 東京 😀\"\nexpect Main/cedt_name text \"Zoë 東京 😀\"\n",
     0,
     "",
     {}},
    {"resize_stops_at_the_minimum", "drag Main/resize 8 8 -400 -400\nexpect Main size 600x400\n", 0, "", {}},
    {"wheel_without_notches", "wheel Main/butn_ask\n", 1, "line 1: wheel takes PATH NOTCHES", {}},
    {"menus_by_title_and_command", "menu File/Open...\nmenu #12\n", 0, "", {"command 12", "command 12"}},
    {"disabled_menu_item", "menu #13\n", 1, "line 1: menu command #13 is disabled", {}},
    {"disabled_menu_item_by_title", "menu File/Print\n", 1, "line 1: menu item \"File/Print\" is disabled", {}},
    {"menu_item_states",
     "expect menu File/Open... enabled\nexpect menu #13 enabled false\nexpect menu File/Print\n",
     0,
     "",
     {}},
    {"menu_item_state_not_held",
     "expect menu #13 enabled\n",
     1,
     "line 1: expect menu #13 enabled: expected true, found false",
     {}},
    {"menu_item_state_of_no_item",
     "expect menu File/Save enabled\n",
     1,
     "line 1: expect: menu \"File\" has no item \"Save\"",
     {}},
    {"missing_menu_item", "menu #99\n", 1, "line 1: no menu item has command 99", {}},
    {"hooks_not_connected_yet",
     "expect step 0\n",
     1,
     "line 1: expect step: the program reports no workflow step yet",
     {}},
    {"answer_file_not_connected_yet",
     "answer-file /tmp/x.jpg\n",
     1,
     "line 1: answer-file: the program has no open",
     {}},
    {"waits_for_a_timer", "wait Main/view_late text done\nexpect Main/view_late text done\n", 0, "", {}},
    {"unknown_command", "\n\npress Main/butn_ask\n", 1, "line 3: \"press\" is no script command", {}},
    {"missing_window", "click Export/butn_ok\n", 1, "line 1: no window \"Export\" is open", {}},
    {"click_with_modifiers", "answer yes\nclick Main/butn_ask cmd+shift\n", 0, "", {"box 6"}},
    {"click_with_an_unknown_modifier", "click Main/butn_ask hyper\n", 1, "line 1: \"hyper\" is no modifier", {}},
    {"nth_match_and_missing_match", "expect Main/butn_ask#1 exists\nexpect Main/butn_ask#2 exists false\n", 0, "", {}},
    // Page lines without a web page open (the check-out dialog's page is driven end to end in
    // order/ui's order_print_drive).
    {"page_click_without_a_page", "page click Button_presubmit\n", 1, "line 1: no page is open", {}},
    {"page_wait_without_a_page",
     "page wait billing 0\n",
     1,
     "line 1: page wait: no page is open, so it still has no element billing after 0 s",
     {}},
    {"page_fill_without_text", "page fill shipname\n", 1, "line 1: page fill takes ID TEXT", {}},
    {"page_wait_bad_seconds", "page wait billing soon\n", 1, "line 1: page wait takes ID [SECONDS]", {}},
    {"page_unknown_action",
     "page submit billing\n",
     1,
     "line 1: page takes fill ID TEXT, click ID or wait ID [SECONDS]",
     {}},
};

// The case name becomes part of the test's name, so it has to be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, DriveRunnerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drive
