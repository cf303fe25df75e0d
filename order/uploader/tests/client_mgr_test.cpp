// The client manager and its worker against the local order server: orders of
// two application folders uploaded and completed through failing posts, a
// server that is down for a whole attempt, an order without transaction id,
// a cancelled order; and the replies of the transaction-id query and the
// completion.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "order/cart/checkout_lease.h"
#include "order/history/submitting_records.h"
#include "order/uploader/rems_client_mgr.h"
#include "order_server/order_server.h"
#include "qim/pc/utf.h"
#include "uploader_test_env.h"

namespace remsatest {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kFirstOrder = 8001;
// Index k = id - 8001 picks the folder by k / 5, so 8001 to 8005 go to the first history folder
// and 8006 to 8010 to the second. Both special orders below fall in the first.
constexpr uint32_t kOrders = 10;
constexpr uint32_t kNoTransIdOrder = 8002;  // the check-out gave no transaction id
constexpr uint32_t kCanceledOrder = 8003;   // the server has cancelled it

// Plain text search instead of XML parsing: it finds id="N" and reads the next state="..." after
// it, so the id has to stand before the state in an entry. For id="8001" state="completed" it
// returns completed; the 7 is the length of state=" with its quote. When the id is absent, the
// second search starts at npos and fails too, which gives "(missing)".
std::string StateOf(const std::string& status, uint32_t order) {
  const size_t at = status.find("id=\"" + std::to_string(order) + "\"");
  const size_t state = status.find("state=\"", at);
  if (at == std::string::npos || state == std::string::npos) return "(missing)";
  return status.substr(state + 7, status.find('"', state + 7) - state - 7);
}

// Show calls and messages share one call list, so the flag keeps a show call with argument 0 apart
// from a message of the same number.
bool Contains(const std::vector<StubWindow::Call>& calls, bool show, uint32_t argument) {
  for (const auto& call : calls)
    if (call.show == show && call.argument == argument) return true;
  return false;
}

TEST_F(UploaderTest, OrdersOfTwoFoldersAreCompletedThroughFailuresAndTheCancelledOneIsLeftAlone) {
  ASSERT_TRUE(BindCartane());
  // The server knows the transaction id that the check-out did not hand over.
  WriteFile(root_ / "store/orders/8002.xml",
            "<order id=\"8002\" submitted=\"1\" transactionid=\"TX-8002\" status=\"4\"/>\n");
  // The order file above has to be on disk before the server starts from this store.
  const auto started = StartServer(root_ / "store");
  ASSERT_NE(started, nullptr);
  ordersrv::OrderServer& server = *started;
  // Status 4 lets an order be uploaded and completed, 9 marks the cancelled one. Order 8002 is
  // skipped because its file already carries status 4 and its transaction id.
  for (uint32_t id = kFirstOrder; id < kFirstOrder + kOrders; ++id)
    if (id != kNoTransIdOrder) server.SetOrderStatus(id, id == kCanceledOrder ? 9 : 4);
  // The size query comes back as a server error kMaxFailuresInRow times, enough to use up one
  // whole attempt. The count of size queries for 8001 at the end of the test relies on this.
  ordersrv::Fault down;
  down.kind = ordersrv::FaultKind::kServerError;
  down.times = remsa::kMaxFailuresInRow;
  server.SetFault(ordersrv::kRouteFileSize, down);
  std::mt19937 random(45);
  // One draw in twenty answers an upload post with a server error and one in twenty drops it, a
  // tenth together. The number is drawn before the route is looked at, so requests on other routes
  // advance the sequence too. The chooser holds a reference to random, which is destroyed before
  // the server object, hence the Stop() at the end of the test.
  server.SetFaultChooser([&](const std::string& route) {
    ordersrv::Fault fault;
    const auto draw = random() % 20;
    if (route == ordersrv::kRouteUpload && draw < 2)
      fault.kind = draw == 0 ? ordersrv::FaultKind::kServerError : ordersrv::FaultKind::kDrop;
    return fault;
  });

  // Order k: two pictures of its own and, in even orders, the first again (sent by reference).
  std::map<std::string, std::string> contents;
  uint64_t expectedStored = 0;
  // Writes one picture and remembers its bytes under its path, which is the key used for every
  // comparison below.
  const auto picture = [&](uint32_t order, uint32_t n) {
    const std::string path =
        (fs::path(root_.Path()) / "pictures" / (std::to_string(order) + "-" + std::to_string(n) + ".jpg")).string();
    // First pictures of orders divisible by 3 (8001, 8004, 8007, 8010) have 6000000 bytes, the
    // others a few hundred thousand: order 8002, n = 2 gives 400000 + 200000 + 1 = 600001. The
    // seed order * 3 + n differs for each pair since n stays within 1 to 3, so mixed-up pictures
    // would show.
    contents[path] = PatternBytes(n == 1 && order % 3 == 0 ? 6000000 : 400000 + 100000 * n + order % 7, order * 3 + n);
    WriteFile(path, contents[path]);
    return path;
  };
  std::vector<TestOrder> folders[2];
  for (uint32_t k = 0; k < kOrders; ++k) {
    const uint32_t id = kFirstOrder + k;
    const std::string first = picture(id, 1);
    // With k even the third resource has the same path as the first, which is what makes a copy by
    // reference possible.
    const std::string third = k % 2 == 0 ? first : picture(id, 3);
    folders[k / 5].push_back({id,
                              id == kNoTransIdOrder ? "" : "T-" + std::to_string(id),
                              server.Site(),
                              {{1, 1, first}, {2, 2, picture(id, 2)}, {3, 3, third}}});
    // Counts each resource at full size for now, repeated pictures included. What went by
    // reference is known after the run and is subtracted then.
    if (id != kCanceledOrder)
      for (const TestResource& resource : folders[k / 5].back().resources)
        expectedStored += contents[resource.path].size();
  }
  // One application keeps its history directly below its folder, the other below a user folder, so
  // the manager has to find both layouts.
  const fs::path quillora = Preferences() / "com.zovanta.Ovelt/Quillora/history";
  const fs::path vista = Preferences() / "com.zovanta.Ovelt/Vista/user1/history";
  WriteHistory(quillora, folders[0]);
  WriteHistory(vista, folders[1]);

  remsa::UploadTimings timings;
  timings.retryWaitMs = 10;
  timings.retryRoundMs = 300;
  timings.giveUpAfterMs = 0;
  StubWindow window;
  CRemsClientMgr manager(timings);
  ASSERT_TRUE(manager.Refresh(&window));
  const auto deadline = std::chrono::steady_clock::now() + 150s;
  // Refresh() returns while the pass is still running, so the test polls for the end message. The
  // deadline turns a pass that hangs into a failed assertion.
  while (!Contains(window.Calls(), false, remsa::kMsgEndOfPass) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(Contains(window.Calls(), false, remsa::kMsgEndOfPass));
  EXPECT_TRUE(Contains(window.Calls(), true, 0));  // hidden for the retry round
  EXPECT_EQ(manager.CanExitNow(), 1);

  // The two status files can be searched as one text because no order id occurs in both folders.
  const std::string statuses = ReadFile(quillora / "orderstats.xml") + ReadFile(vista / "orderstats.xml");
  for (uint32_t id = kFirstOrder; id < kFirstOrder + kOrders; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(StateOf(statuses, id), id == kCanceledOrder ? "canceled" : "completed");
  }
  // The id obtained from the server must also have been written back to the status file, not just
  // used for the completion.
  EXPECT_NE(statuses.find("transactionid=\"TX-8002\""), std::string::npos);
  for (const auto& folder : folders) {
    for (const TestOrder& order : folder) {
      if (order.id == kCanceledOrder) continue;
      // Each resource is compared under its own resource and bundle id, so the third one of an
      // even order must hold the full bytes even if it was copied by reference.
      for (const TestResource& resource : order.resources)
        EXPECT_TRUE(server.UploadedBytes(order.id, resource.id, resource.bundle) == contents[resource.path])
            << order.id << "/" << resource.bundle;
    }
  }
  // Every picture's bytes were stored once: a copy made by reference stores
  // none (a reference that failed is followed by the whole picture).
  std::map<std::pair<std::string, std::string>, bool> byReference;
  // Cuts one value out of a query string: for orderid in "orderid=8001&imageid=3" the & is at 12,
  // so 12 - 0 - 7 - 1 = 4 characters are taken from position 8. For the last parameter find gives
  // npos and substr stops at the end of the text.
  const auto value = [](const std::string& query, const std::string& key) {
    const size_t at = query.find(key + "=");
    return at == std::string::npos ? std::string()
                                   : query.substr(at + key.size() + 1, query.find('&', at) - at - key.size() - 1);
  };
  // Later posts overwrite earlier ones, so the last post of a resource decides. A failed reference
  // followed by the whole picture ends as false and stays in the expected total.
  for (const auto& request : server.Requests())
    if (request.route == ordersrv::kRouteUpload)
      byReference[{value(request.query, "orderid"), value(request.query, "imageid")}] =
          request.query.find("previousimageid=") != std::string::npos;
  for (const auto& folder : folders)
    for (const TestOrder& order : folder)
      for (const TestResource& resource : order.resources)
        if (order.id != kCanceledOrder && byReference[{std::to_string(order.id), std::to_string(resource.id)}])
          expectedStored -= contents[resource.path].size();
  EXPECT_EQ(server.UploadBytesWritten(), expectedStored);

  int downSizeQueries = 0, canceledPosts = 0;
  std::map<uint32_t, int> completions;
  for (const auto& request : server.Requests()) {
    // The closing & makes the whole order number match, not just its first digits.
    if (request.route == ordersrv::kRouteFileSize && request.query.find("orderid=8001&") != std::string::npos)
      ++downSizeQueries;
    if (request.route == ordersrv::kRouteUpload && request.query.find("orderid=8003&") != std::string::npos)
      ++canceledPosts;
    if (request.route == ordersrv::kRouteComplete) {
      EXPECT_NE(request.body.find("language=\"en\""), std::string::npos);
      EXPECT_EQ(request.body.find("clientinfo"), std::string::npos);
      // Completions are counted per order by the id in the body, so an order completed again in a
      // later round would show as a count of 2.
      for (uint32_t id = kFirstOrder; id < kFirstOrder + kOrders; ++id)
        if (request.body.find("<orderid>" + std::to_string(id) + "</orderid>") != std::string::npos) ++completions[id];
    }
    if (request.route == ordersrv::kRouteOrderStatus) {
      // Holds for each status request seen: 8002 is the one order without a transaction id, so no
      // other order may cause this query.
      EXPECT_NE(request.body.find("orderid=\"8002\" transactionid=\"\""), std::string::npos) << request.body;
      EXPECT_EQ(request.body.find("clientinfo"), std::string::npos);
    }
  }
  EXPECT_GT(downSizeQueries, remsa::kMaxFailuresInRow);  // failed, then retried after the round
  // The cancelled order has a transaction id and is found out while its pictures are posted, so
  // some posts are expected. The upper bound of 5 shows that the client stopped soon and did not
  // take the order up again.
  EXPECT_GT(canceledPosts, 0);
  EXPECT_LT(canceledPosts, 6);  // not retried after the round
  EXPECT_EQ(completions.size(), kOrders - 1);
  for (const auto& [id, count] : completions) EXPECT_EQ(count, 1) << id;
  server.Stop();
}

// Feeds replies straight to the callback, without a server. Element names match in either case,
// but the root has to be orderstatus: the same list below catalog yields no id.
TEST(OrderRequestRepliesTest, TransactionIdFromTheFirstOrderListOnly) {
  const std::string tooLong(128, 'x');
  const struct {
    const char* reply;
    std::string expected;
  } cases[] = {
      {"<orderstatus><orderlist orderid=\"1\" transactionid=\"TX-1\"/><orderlist "
       "transactionid=\"TX-2\"/></orderstatus>",
       "TX-1"},
      {"<ORDERSTATUS><OrderList transactionid=\"TX-3\"/></ORDERSTATUS>", "TX-3"},
      {"<orderstatus><orderlist orderid=\"1\"/></orderstatus>", ""},
      {"<orderstatus><orderlist transactionid=\"\"/></orderstatus>", ""},
      {"<error code=\"10010\" message=\"unknown\"/>", ""},
      {"<catalog><orderlist transactionid=\"TX-4\"/></catalog>", ""},
      {"not xml", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // Zeroed so that a reply without an id reads back as an empty string.
    char16_t id[CRemsClient::kTransIdChars] = {};
    std::string reply = c.reply;
    CRemsClient::DoGetStatusCallback(0, reply.data(), reply.size(), id);
    EXPECT_EQ(qim::pc::ToUtf8(id), c.expected);
  }
  // 127 characters are an id; 128 count as none.
  for (const size_t length : {size_t{127}, size_t{128}}) {
    char16_t id[CRemsClient::kTransIdChars] = {};
    std::string reply = "<orderstatus><orderlist transactionid=\"" + tooLong.substr(0, length) + "\"/></orderstatus>";
    CRemsClient::DoGetStatusCallback(0, reply.data(), reply.size(), id);
    EXPECT_EQ(qim::pc::ToUtf8(id).size(), length == 127 ? 127u : 0u);
  }
  char16_t untouched[CRemsClient::kTransIdChars] = {};
  std::string reply = "<orderstatus><orderlist transactionid=\"TX-5\"/></orderstatus>";
  // The reply holds a usable id, but the transport result is -1: the result has to be checked
  // before the text, and the buffer must stay as it was.
  CRemsClient::DoGetStatusCallback(-1, reply.data(), reply.size(), untouched);  // transport failure
  EXPECT_EQ(untouched[0], 0);
}

// An amount of 0 still counts as present; what matters is that all six elements stand below a
// completeorder root, in either case. Six amounts below another root are refused.
TEST(OrderRequestRepliesTest, CompletionNeedsAllSixAmounts) {
  // The total comes last so that one case can cut it off. Searching for "<total>" with its bracket
  // skips coupontotal, taxtotal and the like, leaving exactly five amounts.
  const std::string six =
      "<coupontotal>0</coupontotal><discounttotal>0</discounttotal><producttotal>0</producttotal>"
      "<shippingtotal>0</shippingtotal><taxtotal>0</taxtotal><total>0</total>";
  const struct {
    std::string reply;
    bool success;
  } cases[] = {
      {"<completeorder>" + six + "</completeorder>", true},
      {"<CompleteOrder>" + six + "</CompleteOrder>", true},
      {"<completeorder>" + six.substr(0, six.find("<total>")) + "</completeorder>", false},
      {"<error code=\"10010\"/>", false},
      {"<orderstatus>" + six + "</orderstatus>", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    CRemsClient::CompleteReply result;
    std::string reply = c.reply;
    CRemsClient::DoCompleteCallback(0, reply.data(), reply.size(), &result);
    EXPECT_EQ(result.success, c.success);
  }
}

}  // namespace
}  // namespace remsatest

namespace remsatest {
namespace {

// Runs a single attempt without the manager and checks four results of it side by side: the return
// value, the state in memory, the state in the status file and the bytes on the server.
TEST_F(UploaderTest, OneUploadAttemptByOutcome) {
  ASSERT_TRUE(BindCartane());
  const auto server = StartServer(root_ / "store");
  ASSERT_NE(server, nullptr);
  const struct {
    const char* name;
    std::string transactionId;
    bool serverKnows;
    bool pictureExists;
    bool stopFirst;
    int answer;
    // Stays 2 even after a completed upload, while the file already says completed. The attempt
    // itself does not move the memory state on, except to 11 when no transaction id can be found.
    int memoryState;
    const char* fileState;
  } cases[] = {
      {"uploaded and completed", "T-1", true, true, false, 1, 2, "completed"},
      {"a picture is missing", "T-2", true, false, false, 0, 2, "submited"},
      {"stopped before the first picture", "T-3", true, true, true, 0, 2, "submited"},
      {"no transaction id to be had", "", false, true, false, 0, 11, "submited"},
  };
  uint32_t id = 9100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Incremented before use, so the cases are orders 9101 to 9104. Each gets an application
    // folder of its own, so the client's Refresh() loads no order of an earlier case.
    ++id;
    // Order 9104 is left out: it has no transaction id and the server cannot supply one, which
    // leads to state 11.
    if (c.serverKnows) server->SetOrderStatus(id, 4);
    const std::string app = "Case" + std::to_string(id);
    const fs::path picture = fs::path(root_.Path()) / "pictures" / (app + ".jpg");
    if (c.pictureExists) WriteFile(picture, PatternBytes(70000, id));
    const fs::path history = Preferences() / "com.zovanta.Ovelt" / app / "history";
    WriteHistory(history, {{id, c.transactionId, server->Site(), {{1, 1, picture.string()}}}});

    CRemsClient client(nullptr, remsa::UploadTimings{10, 30000});
    ASSERT_EQ(client.Refresh(qim::pc::ToUtf16(app).c_str(), u""), 1);
    OrderProducts::IHistoryPrintOrder* order = nullptr;
    const char16_t* appFolder = nullptr;
    const char16_t* subFolder = nullptr;
    ASSERT_EQ(client.GetNextUploader(&order, &appFolder, &subFolder), 1);
    // Set before the call, so the stop has to be noticed before the first picture goes out; the
    // size check below then expects 0 bytes.
    std::atomic<int32_t> stop{c.stopFirst ? 1 : 0};
    EXPECT_EQ(client.UploadOrderResource(order, &stop), c.answer);
    EXPECT_EQ(static_cast<int>(order->GetStatus(nullptr, nullptr)), c.memoryState);
    EXPECT_EQ(StateOf(ReadFile(history / "orderstats.xml"), id), c.fileState);
    EXPECT_EQ(server->UploadedBytes(id, 1, 1).size(), c.answer == 1 ? 70000u : 0u);
    // GetNextUploader() hands over a reference that the caller gives back, here and again after
    // the second call.
    order->Release();
    // Offered again until the worker sets its state: a missing picture ends only this attempt.
    ASSERT_EQ(client.GetNextUploader(&order, &appFolder, &subFolder), 1);
    order->Release();
  }
}

TEST_F(UploaderTest, APictureThatComesBackIsSentInTheNextRound) {
  ASSERT_TRUE(BindCartane());
  const auto server = StartServer(root_ / "store");
  ASSERT_NE(server, nullptr);
  server->SetOrderStatus(9251, 4);
  // The path is entered in the history now, but the file is not written until the first pause
  // between rounds.
  const fs::path picture = UploadCopies() / "panorama-9251.jpg";
  const std::string bytes = PatternBytes(90000, 9251);
  WriteHistory(Preferences() / "com.zovanta.Ovelt/Quillora/history",
               {{9251, "T-9251", server->Site(), {{1, 1, picture.string(), 1}}}});
  // Gone when the pass starts (a disk not mounted, say), back during the first pause.
  StubWindow window;
  CRemsClientMgr manager(remsa::UploadTimings{1, 30000, 5, 40});
  int rounds = 0;
  // Takes the place of the real pause and returns at once. The first call puts the picture back,
  // so the second round is the first that can send it.
  manager.SetRetryWait([&](long, const std::atomic<int32_t>*) {
    if (++rounds == 1) WriteFile(picture, bytes);
    return rounds < 5;
  });
  ASSERT_TRUE(manager.Refresh(&window));
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!Contains(window.Calls(), false, remsa::kMsgEndOfPass) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(Contains(window.Calls(), false, remsa::kMsgEndOfPass));
  // Stop() comes before rounds is read: the callback changes it during the pass, and it is a plain
  // int that goes out of scope before the manager.
  manager.Stop();
  EXPECT_EQ(rounds, 1);
  EXPECT_TRUE(server->UploadedBytes(9251, 1, 1) == bytes);
  EXPECT_EQ(StateOf(ReadFile(Preferences() / "com.zovanta.Ovelt/Quillora/history/orderstats.xml"), 9251), "completed");
  EXPECT_FALSE(fs::exists(picture));  // the upload copy goes once the order is complete
}

// A check-out killed while its submit was in flight left its order "submitting" and its lock
// file. The uploader's first pass finds the server holds that order: it is recorded and sent.
// One the server never took is left to the next start of the order core, not dropped, and it
// starts no further pass; nor does one whose server cannot be asked.
TEST_F(UploaderTest, AnOrderLeftBeingSubmittedIsRecordedAndSentWhenTheServerHoldsIt) {
  ASSERT_TRUE(BindCartane());
  // Written before the server starts, so the server holds 9301 from the outset. There is no such
  // file for 9302, which makes it the order never taken.
  WriteFile(root_ / "store/orders/9301.xml",
            "<order id=\"9301\" submitted=\"1\" transactionid=\"TX-9301\" status=\"4\"/>\n");
  const auto server = StartServer(root_ / "store");
  ASSERT_NE(server, nullptr);
  const fs::path picture = UploadCopies() / "panorama-9301.jpg";
  const std::string bytes = PatternBytes(70000, 9301);
  WriteFile(picture, bytes);
  const fs::path history = Preferences() / "com.zovanta.Ovelt/Quillora/history";
  // The last two values are the state and the check-out's session. The session names the lock file
  // below and identifies the record that is left over.
  TestOrder placed{9301, "", server->Site(), {{1, 1, picture.string(), 1}}, "submitting", "9301"};
  TestOrder neverTaken{9302, "", server->Site(), {{1, 1, picture.string(), 0}}, "submitting", "9302"};
  WriteHistory(history, {placed, neverTaken});
  WriteFile(history / (OrderProducts::CheckOutLease::FileName("9301") + ".lock"), "");

  StubWindow window;
  CRemsClientMgr manager(remsa::UploadTimings{1, 30000, 5, 40});
  ASSERT_TRUE(manager.Refresh(&window)) << "the first scan starts a pass for the orders being submitted";
  ASSERT_TRUE(window.WaitForMessage(remsa::kMsgEndOfPass, 60s));
  EXPECT_TRUE(server->UploadedBytes(9301, 1, 1) == bytes);
  const std::string status = ReadFile(history / "orderstats.xml");
  EXPECT_EQ(StateOf(status, 9301), "completed") << status;
  // The one never taken waits, in a record of its own (the status file's entry, which an
  // earlier version wrote, became one), for the next start.
  EXPECT_EQ(StateOf(status, 9302), "(missing)") << status;
  size_t records = 0;
  for (const std::string& record : OrderProducts::SubmittingRecordFiles(history.string())) {
    EXPECT_NE(ReadFile(record).find("session=\"9302\""), std::string::npos);
    ++records;
  }
  EXPECT_EQ(records, 1u);
  // Once the order is settled, the lock file of its dead check-out must be gone as well.
  EXPECT_FALSE(fs::exists(history / (OrderProducts::CheckOutLease::FileName("9301") + ".lock")));
  EXPECT_FALSE(manager.Refresh(&window)) << "an order only being submitted brings no further pass";
  manager.Stop();
}

// An order being submitted lives in a record of its own beside the status file (which holds no
// order of it): the uploader's first scan finds it there, and the order the server holds is
// recorded and sent.
TEST_F(UploaderTest, AnOrderWhoseRecordIsAllThatIsLeftIsRecordedAndSent) {
  ASSERT_TRUE(BindCartane());
  WriteFile(root_ / "store/orders/9311.xml",
            "<order id=\"9311\" submitted=\"1\" transactionid=\"TX-9311\" status=\"4\"/>\n");
  const auto server = StartServer(root_ / "store");
  ASSERT_NE(server, nullptr);
  const fs::path picture = UploadCopies() / "panorama-9311.jpg";
  const std::string bytes = PatternBytes(50000, 9311);
  WriteFile(picture, bytes);
  const fs::path history = Preferences() / "com.zovanta.Ovelt/Quillora/history";
  // The record as a check-out writes it, from an entry of the test's usual shape.
  TestOrder placed{9311, "", server->Site(), {{1, 1, picture.string(), 1}}, "submitting", "9311"};
  // WriteHistory() serves to produce a well-formed entry. The steps below move that entry into a
  // record file and then take away what else it wrote about the order.
  WriteHistory(history, {placed});
  std::string entry = ReadFile(history / "orderstats.xml");
  // Cuts from the opening tag to the end of </order>, which is 8 characters long. The blank in
  // "<order " keeps the search from stopping at the <orderstatus root.
  entry = entry.substr(entry.find("<order "), entry.rfind("</order>") + 8 - entry.find("<order "));
  // The record attribute carries the same value as the file name submitting-0123456789abcdef.xml
  // below.
  entry.replace(entry.find("<order "), 7, "<order record=\"0123456789abcdef\" ");
  WriteFile(history / "submitting-0123456789abcdef.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + entry);
  WriteFile(history / "orderstats.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orderstatus/>\n");
  // With the status file emptied and the order's own file removed, the record is the one local
  // trace of 9311.
  fs::remove(history / "9311.xml");

  StubWindow window;
  CRemsClientMgr manager(remsa::UploadTimings{1, 30000, 5, 40});
  ASSERT_TRUE(manager.Refresh(&window)) << "the first scan starts a pass for the order being submitted";
  ASSERT_TRUE(window.WaitForMessage(remsa::kMsgEndOfPass, 60s));
  manager.Stop();
  EXPECT_TRUE(server->UploadedBytes(9311, 1, 1) == bytes);
  const std::string status = ReadFile(history / "orderstats.xml");
  EXPECT_EQ(StateOf(status, 9311), "completed") << status;
  EXPECT_TRUE(OrderProducts::SubmittingRecordFiles(history.string()).empty());
}

TEST_F(UploaderTest, ADamagedStatusFileIsRebuiltAndTheOrderWhoseCopyIsThereIsSent) {
  ASSERT_TRUE(BindCartane());
  // The server knows the orders, and the transaction ids the lost entries held.
  for (const char* id : {"9501", "9502"})
    WriteFile(fs::path(root_.Path()) / "store/orders" / (std::string(id) + ".xml"),
              std::string("<order id=\"") + id + "\" submitted=\"1\" transactionid=\"TX-" + id + "\" status=\"4\"/>\n");
  const auto server = StartServer(root_ / "store");
  ASSERT_NE(server, nullptr);
  // A rebuilt entry names no sites: Cartane's configured ones serve, here this server.
  const std::string host = std::getenv("QUILLORA_ORDER_HOST") ? std::getenv("QUILLORA_ORDER_HOST") : "";
  // Set before the manager exists, so that its pass reads this host. The variable belongs to the
  // whole process and would reach later tests.
  setenv("QUILLORA_ORDER_HOST", server->Site().c_str(), 1);
  struct RestoreHost {
    std::string value;
    // Runs on each way out of the test, a failed ASSERT included. An empty saved value means the
    // variable is removed again.
    ~RestoreHost() {
      value.empty() ? unsetenv("QUILLORA_ORDER_HOST") : setenv("QUILLORA_ORDER_HOST", value.c_str(), 1);
    }
  } restore{host};
  const fs::path history = Preferences() / "com.zovanta.Ovelt/Quillora/history";
  // Writes the order file and returns the path of the upload copy without creating it. Whether the
  // copy exists is what tells a waiting order from a completed one.
  const auto orderFile = [&](uint32_t id) {
    const fs::path copy = UploadCopies() / ("panorama-" + std::to_string(id) + ".jpg");
    WriteFile(history / (std::to_string(id) + ".xml"),
              "<history><order><shipaddresses/><cartitems/><bundles><bundle id=\"1\" customid=\"0\"><resource id=\"1\" "
              "title=\"Harbour\" type=\"jpg\" path=\"" +
                  copy.string() + "\" flag=\"1\"/></bundle></bundles></order></history>\n");
    return copy;
  };
  // 9501 waits (its upload copy is there); 9502 was completed (completion deleted its copy).
  const fs::path waiting = orderFile(9501);
  orderFile(9502);
  const std::string bytes = PatternBytes(120000, 9501);
  WriteFile(waiting, bytes);
  WriteFile(history / "orderstats.xml", "<orderstatus><order id=\"9501\" state=\"subm");  // cut off mid-write

  // Capturing starts before the manager is created, so a message from its first scan is caught.
  testing::internal::CaptureStderr();
  StubWindow window;
  CRemsClientMgr manager(remsa::UploadTimings{1, 30000, 5, 40});
  // Kept in a variable and asserted after the captured text is fetched; an ASSERT here would leave
  // the test with stderr still captured.
  const bool started = manager.Refresh(&window);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (started && !Contains(window.Calls(), false, remsa::kMsgEndOfPass) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  manager.Stop();
  EXPECT_FALSE(manager.Refresh(&window));  // read again: nothing waits, nothing is rebuilt again
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started);

  EXPECT_TRUE(server->UploadedBytes(9501, 1, 1) == bytes);
  // Nothing may be sent for 9502: its copy is gone, so its state is unknown rather than waiting.
  EXPECT_TRUE(server->UploadedBytes(9502, 1, 1).empty());
  const std::string status = ReadFile(history / "orderstats.xml");
  EXPECT_EQ(StateOf(status, 9501), "completed");
  EXPECT_EQ(StateOf(status, 9502), "unknown");
  EXPECT_NE(status.find("transactionid=\"TX-9501\""), std::string::npos);
  // Told once, in words, what came back how.
  const size_t told = said.find(
      "was rebuilt from the order files; waiting for their upload again: 9501; "
      "state unknown until the order server is asked: 9502");
  EXPECT_NE(told, std::string::npos) << said;
  // Searching from told + 1 skips the message just found, so a hit would be a second rebuild, such
  // as one by the later Refresh().
  EXPECT_EQ(said.find("was rebuilt", told + 1), std::string::npos) << said;
}

TEST_F(UploaderTest, AnOrderThatKeepsFailingIsTriedEveryRoundWithLongerPausesUntilItIsSent) {
  ASSERT_TRUE(BindCartane());
  const auto server = StartServer(root_ / "store");
  ASSERT_NE(server, nullptr);
  // The server does not know the order: its completion is refused until it learns it.
  const fs::path picture = fs::path(root_.Path()) / "pictures/unknown.jpg";
  WriteFile(picture, PatternBytes(1000, 1));
  WriteHistory(Preferences() / "com.zovanta.Ovelt/Quillora/history",
               {{9201, "T-9201", server->Site(), {{1, 1, picture.string()}}}});
  remsa::UploadTimings timings;
  timings.retryWaitMs = 1;
  timings.retryRoundMs = 5;
  timings.retryRoundMaxMs = 40;
  constexpr size_t kRefusedRounds = 8;
  StubWindow window;
  CRemsClientMgr manager(timings);
  std::vector<long> pauses;
  // Records each requested pause instead of waiting. In the eighth one the server learns the
  // order, so the ninth attempt is the first that can be completed.
  manager.SetRetryWait([&](long ms, const std::atomic<int32_t>*) {
    pauses.push_back(ms);
    if (pauses.size() == kRefusedRounds) server->SetOrderStatus(9201, 4);
    return true;
  });
  ASSERT_TRUE(manager.Refresh(&window));
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!Contains(window.Calls(), false, remsa::kMsgEndOfPass) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(Contains(window.Calls(), false, remsa::kMsgEndOfPass));
  manager.Stop();
  // The pause doubles from retryRoundMs and stops at retryRoundMaxMs: 5, 10, 20, 40, then 40 for
  // the remaining four.
  EXPECT_EQ(pauses, (std::vector<long>{5, 10, 20, 40, 40, 40, 40, 40}));
  int completions = 0;
  for (const auto& request : server->Requests()) completions += request.route == ordersrv::kRouteComplete;
  // One completion post per attempt: eight refused and the ninth accepted.
  EXPECT_EQ(completions, int(kRefusedRounds) + 1);
  EXPECT_EQ(StateOf(ReadFile(Preferences() / "com.zovanta.Ovelt/Quillora/history/orderstats.xml"), 9201), "completed");
}

TEST_F(UploaderTest, StopEndsTheRoundWaitAndNoPassStartsAfterIt) {
  ASSERT_TRUE(BindCartane());
  const auto server = StartServer(root_ / "store");
  ASSERT_NE(server, nullptr);
  const fs::path picture = fs::path(root_.Path()) / "pictures/unknown.jpg";
  WriteFile(picture, PatternBytes(1000, 1));
  // The server is never told of this order, so its completion fails and the pass goes into the
  // wait between rounds.
  WriteHistory(Preferences() / "com.zovanta.Ovelt/Quillora/history",
               {{9301, "T-9301", server->Site(), {{1, 1, picture.string()}}}});
  StubWindow window;
  CRemsClientMgr idle;
  EXPECT_EQ(idle.Stop(), 1);                               // no pass runs: at once
  CRemsClientMgr manager(remsa::UploadTimings{1, 30000});  // the real 60-s round
  ASSERT_TRUE(manager.Refresh(&window));
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The show call with argument 0 marks the start of the wait. Stopping earlier would test an
  // interrupted upload instead.
  while (!Contains(window.Calls(), true, 0) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(Contains(window.Calls(), true, 0));  // waiting for the round
  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(manager.Stop(), 1);
  // Far below the 60 s of the round, so Stop() must have cut the wait short and not sat it out.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 5s);
  EXPECT_TRUE(Contains(window.Calls(), false, remsa::kMsgEndOfPass));
  // The order is still unfinished, so it is the earlier Stop() that keeps a new pass from
  // starting.
  EXPECT_FALSE(manager.Refresh(&window));
}

}  // namespace
}  // namespace remsatest
