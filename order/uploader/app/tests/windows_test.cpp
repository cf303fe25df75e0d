// The uploader's windows without a display: progress reports reaching the
// progress window, what it shows, and the main window's answer to close and
// quit requests.
#include <gtest/gtest.h>

#include "order_server/scratch_dir.h"
#include "platform/mac/bundle.h"
#include "qim/render/window_frame.h"
#include "qim/window/headless_driver.h"
#include "qim/pc/utf.h"
#include "order/windows/msg_box.h"
#include "rems_app.h"

namespace {

using namespace remsa;

std::string TextOf(const qim::Window& window, const char* name) {
  const qim::Element* element = window.Find(name);
  return element ? qim::pc::ToUtf8(element->GetText()) : "(missing)";
}

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::mac::SetMainBundleFolder(REMSA_APP_DIR);
    g_Notifier.Update([](UploadedNotify& record) { record = UploadedNotify{}; });
    timings_.passEndPauseMs = 0;
    app_ = std::make_unique<CRemsApp>(timings_);
    ASSERT_EQ(app_->ProgressWnd().Create(nullptr, app_.get()), 1);
    ASSERT_TRUE(app_->MainWnd().Create(nullptr, app_.get()));
    app_->ClientMgr().SetNotifyWindow(&app_->ProgressWnd());
  }
  void TearDown() override {
    app_.reset();
    platform::mac::SetMainBundleFolder("");
  }
  // Delivers what the reports posted; the piece messages handled.
  int Deliver() {
    int pieces = 0;
    qim::Application& application = qim::Application::Get();
    application.SetCustomMessageHandler(nullptr, nullptr);
    while (application.ProcessOneEvent()) ++pieces;
    return pieces;
  }

  qim::HeadlessDriver driver_;
  UploadTimings timings_;
  std::unique_ptr<CRemsApp> app_;
};

TEST_F(WindowsTest, ReportsOfOnePieceShowTheOrderTitleAndPercent) {
  CProgressWnd& progress = app_->ProgressWnd();
  EXPECT_FALSE(progress.IsVisible());
  EXPECT_FLOAT_EQ(progress.GetAlpha(), 0.7f);
  // A framed window of its own, in the bottom right corner of the screen's free area, away
  // from the order history at the top left.
  EXPECT_EQ(progress.GetClass(), qim::kWindowClassUtility);
  EXPECT_EQ(progress.GetTitle(), u"Sending your print order");
  const qim::Rect screen = qim::Application::Get().GetBackEnd().AvailableScreenBounds();
  EXPECT_EQ(progress.GetBounds().right, screen.right - 16);
  EXPECT_EQ(progress.GetBounds().bottom, screen.bottom - 48);
  EXPECT_EQ(TextOf(progress, "view_Complate_num"), "");

  const struct {
    uint32_t percent;
    int posted;
    uint32_t stored;
  } reports[] = {{0, 1, 0}, {50, 1, 50}, {50, 0, 50}, {40, 1, 40}, {100, 1, 100}};
  for (const auto& report : reports) {
    SCOPED_TRACE(report.percent);
    app_->ClientMgr().Uploaded(4711, 2, 3, u"Harbour at dusk", report.percent);
    EXPECT_EQ(Deliver(), report.posted);
    EXPECT_EQ(g_Notifier.Copy().dwPercent, report.stored);
    EXPECT_TRUE(progress.IsVisible());
    EXPECT_EQ(TextOf(progress, "view_Complate_num"), std::to_string(report.stored) + "% ");
    // Shown once: later pieces do not take the front from the window the person works in.
    progress.Activate(false);
  }
  EXPECT_FALSE(progress.IsActive());
  EXPECT_EQ(TextOf(progress, "view_OrderID"), "4711");
  EXPECT_EQ(TextOf(progress, "view_Complate"), "Uploading Harbour at dusk");

  // The window as the user sees it half-way through a picture.
  app_->ClientMgr().Uploaded(4711, 2, 4, u"Harbour at dusk", 50);
  Deliver();
  ASSERT_EQ(TextOf(progress, "view_Complate_num"), "50% ");
  EXPECT_EQ(qim::render::SnapshotWindow(progress, std::string(SNAPSHOT_DIR) + "/remsa-progress-50.png"), 0);
}

TEST_F(WindowsTest, CodesShowAndHideTheWindowAndSetPercentChangesOnlyWhatItIsGiven) {
  CProgressWnd& progress = app_->ProgressWnd();
  app_->ClientMgr().Uploaded(12, 0, 0, nullptr, kShowProgress);
  Deliver();
  EXPECT_TRUE(progress.IsVisible());
  app_->ClientMgr().Uploaded(12, 0, 0, nullptr, kHideProgress);
  Deliver();
  EXPECT_FALSE(progress.IsVisible());

  progress.SetPercent(nullptr, u"Order 12");
  EXPECT_EQ(TextOf(progress, "view_OrderID"), "Order 12");
  EXPECT_EQ(TextOf(progress, "view_Complate_num"), "");
  progress.SetPercent(u"7% ", nullptr);
  EXPECT_EQ(TextOf(progress, "view_OrderID"), "Order 12");
  EXPECT_EQ(TextOf(progress, "view_Complate_num"), "7% ");
}

TEST_F(WindowsTest, CloseAndQuitRequestsAreRefusedWhileTheProgressWindowShows) {
  CRemsMainWnd& main = app_->MainWnd();
  for (uint32_t request : {kMsgCloseRequest, kMsgQuitRequest}) {
    SCOPED_TRACE(request);
    app_->ProgressWnd().Show(qim::kShowNormal);
    int32_t handled = 0;
    EXPECT_EQ(main.ProcessMessage(request, 0, 0, handled), 0);
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(app_->ClientMgr().NotifyWindow() == nullptr);

    // Hidden and nothing uploading: the request may proceed.
    app_->ProgressWnd().Show(qim::kShowHide);
    EXPECT_EQ(main.ProcessMessage(request, 0, 0, handled), 1);
  }
  EXPECT_FALSE(main.IsVisible());
}

TEST_F(WindowsTest, MessageBoxUsesTheUploadersLayout) {
  driver_.AnswerNextModalWithButton("butn_Ok");
  EXPECT_EQ(DoMsgBox(nullptr, u"The order was sent.", u"Remsa", OrderProducts::kMsgBoxOk), OrderProducts::kEndOk);
}

}  // namespace
