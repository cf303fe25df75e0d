// The print job with the program's progress window, on the recording print plug-in: the
// window follows the tiles, and a Cancel click in it or a pending Command-period stops the
// job with the document ended once and the merged layers removed.
#include "app/edit/print/print_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/framework/progress_dialog.h"
#include "print_test_support.h"
#include "qim/global_values.h"
#include "qim/window/application.h"
#include "qim/window/window_events.h"
#include "recording_print_plugin.h"
#include "shell_test_bundle.h"

namespace app::edit::print {
namespace {

using namespace platform::mac;

// Letter in landscape: 756 x 576 points printable.
constexpr int32_t kPw = 756, kPh = 576;

// The progress host with the layers counted and the window looked at on every tile; at tile
// `cancelAtTile` a click on the window's Cancel waits in the queue, as the user's does.
class WatchedProgressHost final : public PrintProgressHost {
 public:
  bool Progress(int32_t percent) override {
    qim::Window* window = ProgressDialog().GetWindow();
    shown.push_back(window && ProgressDialog().IsShow());
    if (window) texts.push_back(window->Find("view_text")->GetText());
    if (++tiles == cancelAtTile) QueueCancelClick(*window);
    const bool goOn = PrintProgressHost::Progress(percent);
    if (goOn) percents.push_back(percent);
    return goOn;
  }
  void MergeLayers() override { ++merged, ++merges; }
  void RemoveMergedLayers() override { --merged; }

  std::vector<bool> shown;
  std::vector<std::u16string> texts;
  std::vector<int32_t> percents;
  int tiles = 0, cancelAtTile = -1, merged = 0, merges = 0;

 private:
  static void QueueCancelClick(qim::Window& window) {
    const qim::Rect r = window.Find("butn_Cancel")->GetWindowRect();
    for (const int32_t kind : {qim::kMouseDown, qim::kMouseUp}) {
      qim::WindowEvent e;
      e.type = qim::WindowEvent::Type::kMouse;
      e.window = window.GetId();
      e.kind = kind;
      e.point = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      e.clicks = 1;
      qim::Application::Get().PostEvent(e);
    }
  }
};

class PrintProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.Bundle().AddLayout("Main.aui", R"(<panel width="600" height="400"/>)");
    ASSERT_EQ(main_.Create("Main.aui", nullptr, nullptr), 1);
    main_.ShowWindow(5);
    qim::Application::Get().SetMainWindow(main_.GetWindow());
    ASSERT_EQ(printer_.LoadPlugIn(RECORDING_PRINT_BUNDLE), 1);
    ASSERT_NE(printer_.Instance(), nullptr);
    printer_.TakePrintInfo();
    ASSERT_EQ(PMSetOrientation(printer_.pageFormat, kPMLandscape, false), kPMNoError);
    // 2 x 1 sheets of 2 x 2 tiles each at 72 pixels per inch.
    picture_ = qim::Ref<qim::Picture>::Adopt(testing::PatternPicture(2 * kPw, kPh));
  }
  void TearDown() override {
    HideProgress();
    printer_.ClearPrintInfo();
    main_.Close();
  }
  RecordingLog& Log() { return reinterpret_cast<RecordingInstance*>(printer_.Instance())->log; }
  int32_t Print() { return RunPrintJob(printer_, picture_.get(), {2, 1}, 72, host_, plan_); }

  shell_test::TestApp app_;
  CQUVQimMainWind main_;
  CPrintPlugin printer_;
  qim::Ref<qim::Picture> picture_;
  WatchedProgressHost host_;
  PrintPagePlan plan_;
};

TEST_F(PrintProgressTest, WindowFollowsTheTilesAndClosesAtTheEnd) {
  ASSERT_EQ(Print(), 1);
  EXPECT_EQ(host_.shown, std::vector<bool>(8, true));
  EXPECT_EQ(host_.texts.front(), u"Printing...");
  EXPECT_EQ(host_.percents, (std::vector<int32_t>{12, 25, 37, 50, 62, 75, 87, 100}));
  EXPECT_FALSE(ProgressDialog().IsShow());
  EXPECT_TRUE(main_.GetCatalog()->IsEnabled()) << "the main window is given back";
}

TEST_F(PrintProgressTest, CancelInTheWindowEndsTheDocumentOnceWithTheLayersRemoved) {
  host_.cancelAtTile = 2;  // the second tile of the first page
  EXPECT_EQ(Print(), 0);
  EXPECT_EQ(Log().calls, (std::vector<std::string>{"document", "page", "end page", "end document"}));
  EXPECT_EQ(host_.tiles, 2);
  EXPECT_EQ(host_.merges, 1);
  EXPECT_EQ(host_.merged, 0);
  EXPECT_FALSE(ProgressDialog().IsShow());
  EXPECT_TRUE(main_.GetCatalog()->IsEnabled());
}

TEST_F(PrintProgressTest, PendingCommandPeriodStopsBeforeThePageIsDrawn) {
  qim::WindowEvent e;
  e.type = qim::WindowEvent::Type::kKey;
  e.window = main_.GetWindow()->GetId();
  e.kind = qim::kKeyDown;
  e.character = '.';
  e.modifiers = qim::kModifierCommand;
  qim::Application::Get().PostEvent(e);
  EXPECT_EQ(Print(), 0);
  EXPECT_EQ(Log().calls, (std::vector<std::string>{"document", "page", "end page", "end document"}));
  EXPECT_TRUE(Log().images.empty());
  EXPECT_EQ(host_.merged, 0);
  EXPECT_FALSE(ProgressDialog().IsShow());
}

}  // namespace
}  // namespace app::edit::print
