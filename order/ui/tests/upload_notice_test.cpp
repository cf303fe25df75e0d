// Orders the uploader could not send for want of the order server: the note in the history's
// state column and the one message at a start, both read from the uploader's mark in the
// order status file.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "order/common/upload_attempt.h"
#include "order_screens_fixture.h"
#include "ordrel/upload_notice.h"
#include "qim/render/window_frame.h"

namespace {

// One order of the status file. state is written as it stands, odd spellings included; marked adds
// the uploader's note of a failed attempt.
struct Entry {
  uint32_t id;
  const char* state;
  bool marked;
};

// Puts the XML together without escaping, so a state must hold no quotes or angle brackets. {5,
// "submited", false} gives an order with id 5 and that state but no lastattempt attributes.
std::string StatusFile(const std::vector<Entry>& entries) {
  std::string xml = "<?xml version=\"1.0\"?>\n<orderstatus>\n";
  for (const Entry& e : entries) {
    xml += "  <order id=\"" + std::to_string(e.id) + "\" state=\"" + e.state + "\"";
    if (e.marked) xml += " lastattempt=\"unreachable\" lastattempttime=\"2026-12-15T05:00:00Z\"";
    xml += " random=\"R\" transactionid=\"T\"/>\n";
  }
  return xml + "</orderstatus>\n";
}

// The user's Preferences folder points into the test's own folder while it runs.
class UploadNoticeTest : public OrderScreensTest {
 protected:
  void SetUp() override {
    // The base goes first, since the folder used below comes from app_.
    OrderScreensTest::SetUp();
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Kept beside the text because a variable set to nothing and one not set at all have to be
    // restored differently.
    hadConfig_ = old != nullptr;
    // Copied at once: the pointer from getenv may not outlast the setenv below.
    if (old) oldConfig_ = old;
    setenv("XDG_CONFIG_HOME", (app_.Bundle().Folder() / "config").c_str(), 1);
  }
  void TearDown() override {
    if (hadConfig_)
      setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    OrderScreensTest::TearDown();
  }
  void WriteStatus(const std::vector<Entry>& entries) {
    // The path is asked for at each call and so has to follow SetUp, which redirects the
    // configuration folder.
    const std::filesystem::path file = qim::pc::ToUtf8(ordrel::OrderStatusFile());
    std::filesystem::create_directories(file.parent_path());
    // Opening truncates, so a second call in the same test replaces the earlier orders; the
    // temporary stream has closed the file when the call returns.
    std::ofstream(file, std::ios::binary) << StatusFile(entries);
  }

 private:
  bool hadConfig_ = false;
  std::string oldConfig_;
};

// Orders 1 to 4 are marked and still wait, and 4 shows that the case of the state does not matter.
// Order 5 waits without a mark; 6 to 9 have the mark but are over. A missing file and an empty
// path both give an empty list.
TEST_F(UploadNoticeTest, OnlyMarkedOrdersThatStillWaitCountAsNotReached) {
  WriteStatus({{1, "submited", true},
               {2, "uploading", true},
               {3, "Wait trans id", true},
               {4, "SUBMITED", true},
               {5, "submited", false},
               {6, "completed", true},
               {7, "canceled", true},
               {8, "Unload Expired", true},
               {9, "failed", true}});
  EXPECT_EQ(order_attempt::OrdersServerNotReached(ordrel::OrderStatusFile()), (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(order_attempt::OrdersServerNotReached(u"/no/such/orderstats.xml").empty());
  EXPECT_TRUE(order_attempt::OrdersServerNotReached(u"").empty());
}

// Order 1001 waits with a mark and gets the note, 1002 waits without one, and 1003 has a mark but
// is completed; the last two show the state alone.
TEST_F(UploadNoticeTest, TheHistoryShowsTheNoteBesideTheState) {
  WriteStatus({{1001, "submited", true}, {1002, "uploading", false}, {1003, "completed", true}});
  shop_->AddOrder(1001);
  standin::Order* uploading = shop_->AddOrder(1002);
  uploading->status = u"uploading";
  uploading->state = OrderProducts::eOrderUploading;
  standin::Order* completed = shop_->AddOrder(1003);
  completed->status = u"completed";
  completed->state = OrderProducts::eOrderCompleted;
  frame_->EnterShoppingCart(0);
  Click(In(Container(), "butn_history"));
  ASSERT_NE(History(), nullptr);
  qim::ListControl* list = History()->ListCtrl();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetRowCount(), 3);
  // Added as 1001, 1002, 1003, the orders are expected the other way round: row 0 is 1003 and row
  // 2 is 1001.
  EXPECT_EQ(list->GetCell({0, 5}), u"completed");
  EXPECT_EQ(list->GetCell({1, 5}), u"uploading");
  EXPECT_EQ(list->GetCell({2, 5}), u"submited " + String(ordrel::kStringServerNotReached));
  // Pins the wording itself; the comparison above would pass with whatever text the string table
  // held.
  EXPECT_EQ(String(ordrel::kStringServerNotReached), u"(server not reached)");
  const std::filesystem::path picture = std::filesystem::path(ORDREL_TEST_OUTPUT) / "order-history-not-reached.png";
  // Checks only that the picture could be written; its content is not compared.
  EXPECT_EQ(qim::render::SnapshotWindow(window_, picture.string()), 0);
}

TEST_F(UploadNoticeTest, OneMessageAtAStartHoweverManyOrdersWait) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    int shown;
  };
  const Case cases[] = {
      {"two orders not reached", {{1, "submited", true}, {2, "uploading", true}}, 1},
      {"the server was reached", {{1, "submited", false}}, 0},
      {"completed since", {{1, "completed", true}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteStatus(c.entries);
    std::vector<std::u16string> messages;
    // The answer says whether a message was shown and must agree with the number of calls the
    // lambda collected.
    EXPECT_EQ(ordrel::ShowUploadNotice(ordrel::OrderStatusFile(),
                                       [&](const std::u16string& text) { messages.push_back(text); }),
              c.shown == 1);
    // An ASSERT, because messages[0] below may be read only when there is a message.
    ASSERT_EQ(int(messages.size()), c.shown);
    if (c.shown) {
      EXPECT_EQ(messages[0], String(ordrel::kStringOrdersWaitForServer));
    }
  }
}

}  // namespace

namespace {

// The only test that schedules the message: it is scheduled once per run.
TEST_F(UploadNoticeTest, TheStartMessageComesOnceTheLoopTurnsAndOnlyOnce) {
  WriteStatus({{1, "submited", true}, {2, "uploading", true}});
  std::u16string shown;
  // Queues a press of the OK button for the next box and has the box's text stored in shown.
  AnswerBox("butn_ok", &shown);
  ordrel::ScheduleUploadNotice();
  ordrel::ScheduleUploadNotice();  // a second start of the order center in the same run
  EXPECT_EQ(shown, u"");           // not before the loop turns
  app_.Driver().Pump();
  EXPECT_EQ(shown, String(ordrel::kStringOrdersWaitForServer));
  EXPECT_EQ(app_.Driver().PendingAnswers(), 0u);
  // The run has had its message, so this must do nothing. The answer queued next then stays
  // pending through the pump, and a count of 1 proves that no box took it.
  ordrel::ScheduleUploadNotice();
  AnswerBox("butn_ok");
  app_.Driver().Pump();
  EXPECT_EQ(app_.Driver().PendingAnswers(), 1u);                // no second box
  ordrel::QMessageBox(nullptr, u"the answer left over", 0, 0);  // takes the unused answer
  EXPECT_EQ(app_.Driver().PendingAnswers(), 0u);
}

}  // namespace
