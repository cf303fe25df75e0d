// Asking the local order server for the state of completed orders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "history_test_env.h"

namespace historytest {
namespace {

// One call of the status callback, with the message kept as UTF-8 so that it can be compared with
// plain literals after the call is over.
struct Report {
  int code;
  std::string message;
};

// The context must point to a std::vector<Report>, since the cast is unchecked; the tests pass
// reports_ as the last argument of RefreshStatus to get it back here.
int Collect(int code, const char16_t* message, void* context) {
  static_cast<std::vector<Report>*>(context)->push_back({code, carttest::Utf8(message)});
  return 0;
}

class StatusRefresh : public HistoryTest {
 protected:
  // The server is reached through a static and outlives a single test, so faults and requests left
  // by an earlier one would distort the request counts below.
  void SetUp() override {
    HistoryTest::SetUp();
    World::server->ClearFaults();
    World::server->ClearRequests();
  }
  // Order entries with their order files: (id, state word, upload site).
  void WriteHistory(const std::vector<std::tuple<uint32_t, const char*, std::string>>& orders) {
    std::filesystem::create_directories(HistoryFolder());
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orderstatus>\n";
    for (const auto& [id, state, site] : orders) {
      std::ofstream(OrderFile(id)) << "<history><order/></history>";
      // The transaction id follows from the order id: order 3 gets "T3", which the request body is
      // searched for later.
      xml += "  <order version=\"2.0\" id=\"" + std::to_string(id) + "\" state=\"" + state + "\" transactionid=\"T" +
             std::to_string(id) + "\">\n    <uploadsite>" + site + "</uploadsite>\n  </order>\n";
    }
    xml += "</orderstatus>\n";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a refresh reads it.
    std::ofstream(StatusFile()) << xml;
  }
  std::vector<ordersrv::RecordedRequest> StatusRequests() const {
    std::vector<ordersrv::RecordedRequest> found;
    for (const auto& request : World::server->Requests())
      if (request.route == ordersrv::kRouteOrderStatus) found.push_back(request);
    return found;
  }
  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
  }

  std::vector<Report> reports_;
};

TEST_F(StatusRefresh, OneRequestPerUploadSiteAndServerStatesMapped) {
  const std::string siteA = World::server->Site();
  // The same server under a second spelling: both requests land in one record, yet the sites
  // differ as text and must be asked separately.
  const std::string siteB = "localhost:" + std::to_string(World::server->Port());
  WriteHistory({{1, "completed", siteA},
                {2, "submited", siteA},
                {3, "completed", siteB},
                {4, "completed", siteA},
                {5, "completed", siteA},
                {6, "completed", siteA},
                {7, "completed", siteA}});
  // Order 2 is missing here because it is only submitted: it must not be asked about, which leaves
  // five of the six site A orders in the first request.
  const struct {
    uint32_t id;
    int serverStatus;
    EOrderStatus expected;
    const char* word;
  } cases[] = {
      {1, 8, eOrderShipped, "shipped"},
      {3, 9, eOrderCanceled, "canceled"},
      {4, -1, eOrderFailed, "failed"},
      {5, 5, eOrderInProcess, "In Process"},
      {6, 2, eOrderCompleted, "completed"},  // a status without meaning here
                                             // changes nothing
      {7, 3, eOrderCompleted, "completed"},
  };
  for (const auto& c : cases) World::server->SetOrderStatus(c.id, c.serverStatus);

  // The results are checked straight after this call, so the requests, callbacks and file update
  // must be finished when it returns.
  ASSERT_EQ(history_->RefreshStatus(Collect, nullptr, &reports_), 0u);

  const auto requests = StatusRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(Count(requests[0].body, "<orderlist "), 5u);  // site A: 1, 4, 5, 6, 7
  EXPECT_EQ(Count(requests[1].body, "<orderlist "), 1u);  // site B: 3
  EXPECT_NE(requests[1].body.find("orderid=\"3\" transactionid=\"T3\""), std::string::npos);
  EXPECT_NE(requests[0].body.find("<orderstatus version=\"2.0\" language=\"en\">"), std::string::npos);
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0].code, 0);
  EXPECT_EQ(reports_[1].code, 0);

  const std::string file = carttest::ReadText(StatusFile());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(history_->FindOrder(c.id)->Status(), c.expected);
    // Comparing positions ties the word to its own order: the first state after id="1" must be the
    // expected one, whereas a plain search could match a later entry.
    const std::size_t entry = file.find("id=\"" + std::to_string(c.id) + "\"");
    EXPECT_EQ(file.find(std::string("state=\"") + c.word + "\"", entry), file.find("state=", entry));
  }
  EXPECT_EQ(history_->FindOrder(2)->Status(), eOrderSubmitted);
}

TEST_F(StatusRefresh, WithoutCompletedOrdersSuccessIsReportedAtOnce) {
  // With nothing to ask, the callback must still come once with code 0, or a caller waiting for it
  // would never hear back.
  WriteHistory({{1, "submited", World::server->Site()}});
  EXPECT_EQ(history_->RefreshStatus(Collect, nullptr, &reports_), 0u);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].code, 0);
  EXPECT_TRUE(StatusRequests().empty());
}

// Only the error reply sets its own code and message; the other kinds keep the default 10000,
// while the callback is expected to report -1 for them.
ordersrv::Fault FaultOf(ordersrv::FaultKind kind, int code = 10000, const char* message = "") {
  ordersrv::Fault fault;
  fault.kind = kind;
  fault.errorCode = code;
  fault.errorMessage = message;
  return fault;
}

TEST_F(StatusRefresh, RefusalsAndBadAnswersReachTheCallback) {
  const struct {
    const char* what;
    ordersrv::Fault fault;
    int code;
    const char* message;
  } cases[] = {
      {"error reply", FaultOf(ordersrv::FaultKind::kErrorFrame, 10042, "Try again later."), 10042, "Try again later."},
      {"wrong root", FaultOf(ordersrv::FaultKind::kWrongRoot), -1, ""},
      {"server error", FaultOf(ordersrv::FaultKind::kServerError), -1, ""},
      {"cut off", FaultOf(ordersrv::FaultKind::kTruncatedBody), -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteHistory({{1, "completed", World::server->Site()}});
    // Status 8 would turn the order to shipped if the answer were accepted, so a file that still
    // says completed shows that the bad answer changed nothing.
    World::server->SetOrderStatus(1, 8);
    World::server->SetFault(ordersrv::kRouteOrderStatus, c.fault);
    reports_.clear();
    // The return value stays 0 although the server's answer is bad; the failure is told through
    // the callback alone.
    EXPECT_EQ(history_->RefreshStatus(Collect, nullptr, &reports_), 0u);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].code, c.code);
    EXPECT_EQ(reports_[0].message, c.message);
    EXPECT_NE(carttest::ReadText(StatusFile()).find("state=\"completed\""), std::string::npos);
    World::server->ClearFaults();
  }
}

TEST_F(StatusRefresh, RefusedWithoutCallbackOrReadableHistory) {
  // Here the refusal shows in the return value and the callback is not called, unlike a server
  // failure.
  EXPECT_EQ(history_->RefreshStatus(nullptr, nullptr, nullptr), 1u);
  EXPECT_EQ(history_->RefreshStatus(Collect, nullptr, &reports_), 1u);  // no status file
  EXPECT_TRUE(reports_.empty());
}

}  // namespace
}  // namespace historytest
