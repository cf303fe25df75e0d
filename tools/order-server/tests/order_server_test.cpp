/*
 * Mostly drives a running order server over HTTP and checks its answers, stored uploads, request
 * log and timing. A fixture starts a server on a scratch store, and the tests reach it through an
 * HTTP client, or through raw sockets where the bytes must be malformed or arrive slowly. Small
 * builders write the order XML, and small cutters pull the session, transaction id and hidden
 * fields out of the pages, so that one answer can feed the next request. Faults set on a route
 * alter its answers, for a limited number of requests when a count is given. Calls on the server
 * need StartServer first.
 */
#include "order_server/order_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <fstream>

#include "bounded_server.h"
#include "hostile_xml.h"
#include "order_server/scratch_dir.h"
#include "platform/net/http_contact.h"
#include "qim/pc/utf.h"

namespace ordersrv {
namespace {

using namespace std::chrono_literals;

class OrderServerTest : public ::testing::Test {
 protected:
  // Has to run before anything else in a test body, because server_ is null until then. The return
  // type must stay void for the fatal assertion to compile. The store is a subfolder of the
  // scratch directory, so a test can put files of its own, such as ca.pem, beside it.
  void StartServer(bool https = false) {
    ServerOptions options;
    options.dataDir = ordersrv::CatalogDataDir();
    options.storeDir = store_ / "store";
    options.https = https;
    server_ = std::make_unique<OrderServer>(options);
    ASSERT_TRUE(server_->Start()) << server_->LastError();
  }
  // Each call makes a new client, so no connection or setting carries over between requests. The
  // read timeout turns an answer that does not come into an empty result instead of a hung test.
  httplib::Client Client() {
    httplib::Client client(server_->BaseUrl());
    client.set_read_timeout(5s);
    return client;
  }
  // The default body suits routes where a test only needs a well-formed request. The result is
  // empty when the exchange fails, so callers check it before they dereference it.
  httplib::Result Post(const std::string& target, const std::string& body = "<request/>") {
    return Client().Post(target, body, "text/xml");
  }

  // Declared before server_ because members are destroyed in reverse order: the server goes first,
  // and the directory it writes to goes after it.
  ScratchDir store_;
  std::unique_ptr<OrderServer> server_;
};

// The "submitorder" request a check-out sends, reduced to what the server reads.
std::string SubmitOrder(const std::string& lines) {
  // The lines go in as raw XML, so callers pass complete elements. An empty string gives an order
  // without lines, which one of the billing tests uses as a refusal case.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<request><submitorder version=\"2.0\" "
         "language=\"en\"><clientinfo><reqcurrency>USD</reqcurrency></clientinfo><bundles/>"
         "<suborder id=\"1\"><vendor id=\"1\" name=\"Quillora Print Lab\"/>" +
         lines + "</suborder></submitorder></request>";
}

// The quantity is written as given, without a range check, so that values such as 0 and 100 reach
// the server.
std::string OrderLine(const char* productId, int quantity) {
  return std::string("<orderline productid=\"") + productId + "\" bundleid=\"1\"><quantity>" +
         std::to_string(quantity) + "</quantity><position>crop</position></orderline>";
}

// The text between `before` and the next `after`; empty when absent.
std::string Between(const std::string& text, const std::string& before, const std::string& after) {
  const size_t start = text.find(before);
  if (start == std::string::npos) return {};
  // The search starts behind the whole of `before`, so a quote that belongs to `before` is not
  // taken for the end. With `before` ending in value=" and `after` a quote, the text value="42"
  // gives 42.
  const size_t end = text.find(after, start + before.size());
  return end == std::string::npos ? std::string() : text.substr(start + before.size(), end - start - before.size());
}

// Depends on the page writing id, name and value in this order, with the same text for id and
// name. The result keeps its HTML escaping, so callers search for entities. Empty means that the
// field is absent or has no value, and tests for the failure page rely on that difference.
std::string HiddenValue(const std::string& page, const std::string& id) {
  return Between(page, "id=\"" + id + "\" name=\"" + id + "\" value=\"", "\"");
}

TEST_F(OrderServerTest, EveryRouteAnswersWithItsDocument) {
  StartServer();
  struct Case {
    // The route is the name the server records for the request. It labels failures here and is
    // compared with the recorded sequence at the end.
    const char* route;
    std::string target;
    std::string body;
    std::string expected;
  };
  const std::string site = server_->Site();
  const Case cases[] = {
      {kRouteHosts, kHostsPath, "<request/>", "<webhost>" + site + "</webhost>"},
      {kRouteCatalog, kCatalogPath, "<request/>", "<resourceserver>" + site + "</resourceserver>"},
      {kRouteCatalogVersion, kCatalogVersionPath, "<request/>", "site=\"" + site + "\""},
      {kRouteOrderStatus, kOrderStatusPath, "<request><orderstatus version=\"2.0\" language=\"en\"/></request>",
       "<orderstatus>"},
      {kRouteFileSize, std::string(kFileSizePath) + "?orderid=1&imageid=2&bundleid=3&totalbytes=9&randomnum=7", "",
       "<size>0</size>"},
  };
  for (const Case& c : cases) {
    const auto result = Post(c.target, c.body);
    ASSERT_TRUE(result) << c.route;
    EXPECT_EQ(result->status, 200) << c.route;
    EXPECT_NE(result->body.find(c.expected), std::string::npos) << c.route << ": " << result->body;
  }
  const auto resource = Client().Get("/ovelt/resources/1001/preview.png");
  ASSERT_TRUE(resource);
  EXPECT_EQ(resource->status, 200);
  // A PNG file starts with one non-ASCII byte followed by the letters PNG, so the comparison skips
  // the first byte.
  EXPECT_EQ(resource->body.substr(1, 3), "PNG");
  // The server records routes in order of arrival. The expected list therefore follows the table,
  // with the resource request last because it was sent after the loop.
  std::vector<std::string> expectedRoutes;
  for (const Case& c : cases) expectedRoutes.push_back(c.route);
  expectedRoutes.push_back(kRouteResources);
  EXPECT_EQ(server_->RouteSequence(), expectedRoutes);
}

TEST_F(OrderServerTest, ResourceNamesNeverLeaveTheResourceFolder) {
  StartServer();
  // The targets cover a plain parent step, a name with a leading dot, a folder that is not a
  // number, a file that does not exist, and a parent step that appears only after
  // percent-decoding.
  for (const char* target :
       {"/ovelt/resources/1001/../../catalog.xml", "/ovelt/resources/1001/.hidden", "/ovelt/resources/abc/preview.png",
        "/ovelt/resources/1001/missing.png", "/ovelt/resources/1001/%2e%2e%2fhosts.xml"}) {
    const auto result = Client().Get(target);
    ASSERT_TRUE(result) << target;
    EXPECT_EQ(result->status, 404) << target;
  }
}

TEST_F(OrderServerTest, ChunkedUploadResumesAndReferencesAnEarlierPicture) {
  StartServer();
  // The order, image and bundle numbers together name one picture, so the same query has to be
  // used for the size request and for the chunks. The total of 10 is two chunks of 5 bytes.
  const std::string query = "?orderid=5001&imageid=1&bundleid=2&totalbytes=10&randomnum=42";
  auto sizeReply = Post(std::string(kFileSizePath) + query, "");
  ASSERT_TRUE(sizeReply);
  // This is the MD5 of empty input: nothing has been stored under these numbers yet.
  EXPECT_NE(sizeReply->body.find("<MD5>d41d8cd98f00b204e9800998ecf8427e</MD5>"), std::string::npos);

  ASSERT_TRUE(Post(std::string(kUploadPath) + query, "01234"));
  // A repeated first chunk starts over rather than appending.
  ASSERT_TRUE(Post(std::string(kUploadPath) + query, "01234"));
  // UploadType=1 makes this chunk continue the stored bytes. Without it the chunk would start the
  // picture over, as the repeated first one did.
  const auto later = Post(
      std::string(kUploadPath) + "?orderid=5001&imageid=1&bundleid=2&totalbytes=10&UploadType=1&randomnum=42", "56789");
  ASSERT_TRUE(later);
  EXPECT_NE(later->body.find("<code>0</code>"), std::string::npos);
  sizeReply = Post(std::string(kFileSizePath) + query, "");
  ASSERT_TRUE(sizeReply);
  // Two chunks of 5 bytes give 10. Had the repeated first chunk been appended, the size would be
  // 15 and the digest would differ too.
  EXPECT_NE(sizeReply->body.find("<size>10</size>"), std::string::npos);
  EXPECT_NE(sizeReply->body.find("<MD5>781e5e245d69b566979b86e28d23f2c7</MD5>"), std::string::npos);

  // The body is empty because the bytes come from image 1 of bundle 2, uploaded above. Afterwards
  // they can be read under image 3 of bundle 4 as well.
  const auto reference = Post(std::string(kUploadPath) +
                                  "?orderid=5001&imageid=3&bundleid=4&randomnum=42"
                                  "&previousimageid=1&previousbundleid=2&totalbytes=10",
                              "");
  ASSERT_TRUE(reference);
  EXPECT_NE(reference->body.find("<code>0</code>"), std::string::npos);
  EXPECT_EQ(server_->UploadedBytes(5001, 3, 4), "0123456789");

  // Image 9 of bundle 9 was not uploaded, so the reference must give an error instead of an empty
  // picture.
  const auto missing = Post(std::string(kUploadPath) +
                                "?orderid=5001&imageid=5&bundleid=6&randomnum=42"
                                "&previousimageid=9&previousbundleid=9&totalbytes=10",
                            "");
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->body.find("<error code="), std::string::npos);
}

TEST_F(OrderServerTest, UploadQueriesWithoutNumericIdsAreRefused) {
  StartServer();
  // In turn: a missing bundle number, path text in place of a number, a negative number, one above
  // the 32-bit maximum of 4294967295, and a valid digit followed by an encoded path.
  for (const char* query :
       {"?orderid=1&imageid=2", "?orderid=../1&imageid=2&bundleid=3", "?orderid=-1&imageid=2&bundleid=3",
        "?orderid=99999999999&imageid=2&bundleid=3", "?orderid=1&imageid=2&bundleid=3%2F..%2F"}) {
    // Both routes find a picture by the same three numbers, so both have to refuse the same
    // queries. The refusal is looked for in the body, by its error code.
    for (const char* path : {kUploadPath, kFileSizePath}) {
      const auto result = Post(std::string(path) + query, "x");
      ASSERT_TRUE(result);
      EXPECT_NE(result->body.find("<error code=\"10002\""), std::string::npos) << path << query;
    }
  }
}

// The steps depend on each other. The session cut from the first page serves as the order id in
// later requests, and the transaction id cut from the submit page is needed to complete the order.
TEST_F(OrderServerTest, BillingPagesLeadFromRequestToOrderDataAndCompletion) {
  StartServer();
  const auto form = Post(kBillingPath, SubmitOrder(OrderLine("1001", 2) + OrderLine("2002", 1)));
  ASSERT_TRUE(form);
  EXPECT_NE(form->body.find("<title>Zovanta Browser Action Request</title>"), std::string::npos);
  EXPECT_NE(HiddenValue(form->body, "doc-request-area").find("action=&quot;pre_submit&quot;"), std::string::npos);
  EXPECT_NE(form->body.find("51.48"), std::string::npos);  // 2 x 19.99 + 6.50 + 5.00 shipping
  const std::string session = Between(form->body, "name=\"session\" value=\"", "\"");
  ASSERT_FALSE(session.empty());

  // The name contains angle brackets and the form includes a card number, so that the submit page
  // can be checked for its escaping and for leaving the number out.
  httplib::Params address{{"session", session},
                          {"shipname", "Ada <Lovelace>"},
                          {"shipstreet", "1 Main St"},
                          {"shipcity", "Springfield"},
                          {"shipzip", "12345"},
                          {"shipcountry", "United States"},
                          {"creditnum", "4111111111111111"},
                          {"cvv2Number", "123"}};
  const auto confirm = Client().Post(kBillingConfirmPath, address);
  ASSERT_TRUE(confirm);
  EXPECT_NE(confirm->body.find("id=\"Button_submit\""), std::string::npos);

  // Only the session is sent here, so the address and the prices in the answer must come from what
  // the server kept for it in the two earlier steps.
  const auto done = Client().Post(kBillingSubmitPath, httplib::Params{{"session", session}});
  ASSERT_TRUE(done);
  // The value is an XML document inside an HTML attribute and is not unescaped here, so the checks
  // below spell its tags with entities.
  const std::string data = HiddenValue(done->body, "submit-request-ok");
  EXPECT_NE(data.find("&lt;requests&gt;"), std::string::npos);
  EXPECT_NE(data.find("&lt;orderid&gt;" + session), std::string::npos);
  EXPECT_NE(data.find("&lt;total&gt;51.48&lt;/total&gt;"), std::string::npos);
  EXPECT_NE(data.find("Ada &amp;lt;Lovelace&amp;gt;"), std::string::npos);  // escaped twice: XML in HTML
  // The names the order history reads the ship-to line from.
  for (const char* part : {"&lt;address1&gt;1 Main St&lt;/address1&gt;", "&lt;city&gt;Springfield&lt;/city&gt;",
                           "&lt;zip&gt;12345&lt;/zip&gt;", "&lt;countrycode&gt;United States&lt;/countrycode&gt;"}) {
    EXPECT_NE(data.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(data.find("4111"), std::string::npos);  // card data is never echoed
  const std::string transactionId = Between(data, "transactionid&gt;", "&lt;");
  // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
  // check. It is fatal because the later requests are built from this id.
  ASSERT_EQ(transactionId.rfind("T", 0), 0u);

  // Submitting the same session twice gives the failure page.
  const auto again = Client().Post(kBillingSubmitPath, httplib::Params{{"session", session}});
  ASSERT_TRUE(again);
  EXPECT_FALSE(HiddenValue(again->body, "submit-failed").empty());

  // The transaction id is left empty in the request, so the one found in the answer is what the
  // server holds for this order.
  const std::string statusRequest = "<request><orderstatus version=\"2.0\" language=\"en\"><orderlist orderid=\"" +
                                    session + "\" transactionid=\"\"/></orderstatus></request>";
  auto status = Post(kOrderStatusPath, statusRequest);
  ASSERT_TRUE(status);
  // Submission leaves the order at status 4. Completion further down moves it to 3, which shows
  // that the same status request follows the order along.
  EXPECT_NE(status->body.find("transactionid=\"" + transactionId + "\" status=\"4\""), std::string::npos)
      << status->body;

  const std::string complete = "<request><completeorder version=\"2.0\" language=\"en\"><orderid>" + session +
                               "</orderid><transactionid>" + transactionId +
                               "</transactionid></completeorder></request>";
  const auto completed = Post(kCompletePath, complete);
  ASSERT_TRUE(completed);
  // Only the opening tags are looked for. The amounts themselves are not compared here.
  for (const char* amount : {"coupontotal", "discounttotal", "producttotal", "shippingtotal", "taxtotal", "total"}) {
    EXPECT_NE(completed->body.find(std::string("<") + amount + ">"), std::string::npos) << amount;
  }
  status = Post(kOrderStatusPath, statusRequest);
  EXPECT_NE(status->body.find("status=\"3\""), std::string::npos);

  // The session text is the order number in decimal, so it converts to the numeric key. This
  // changes the status from the test itself, without a request.
  server_->SetOrderStatus(static_cast<uint32_t>(std::stoul(session)), 8);
  status = Post(kOrderStatusPath, statusRequest);
  EXPECT_NE(status->body.find("status=\"8\""), std::string::npos);
}

TEST_F(OrderServerTest, BillingRefusesUnknownProductsAndBadQuantities) {
  StartServer();
  // An unknown product, a quantity just below and one above what is accepted, and an order without
  // lines all have to end on the failure page.
  for (const std::string& lines : {OrderLine("9999", 1), OrderLine("1001", 0), OrderLine("1001", 100), std::string()}) {
    const auto page = Post(kBillingPath, SubmitOrder(lines));
    ASSERT_TRUE(page);
    EXPECT_FALSE(HiddenValue(page->body, "submit-failed").empty()) << lines;
  }
}

TEST_F(OrderServerTest, BillingPricesExtensionUnitsOfTheLinesPage) {
  StartServer();
  struct Case {
    const char* name;
    std::string lines;
    const char* total;  // empty: the failure page
  };
  // The unit count is passed as text, so that the table can hold values such as "many" and "-1".
  const auto page = [](const char* id, const char* num) {
    return std::string("<spec><page productid=\"") + id + "\" num=\"" + num + "\"/></spec>";
  };
  // Unlike OrderLine, this takes extra XML that goes inside the line, which is where the units are
  // given.
  const auto line = [](const char* product, int quantity, const std::string& custom) {
    return std::string("<orderline productid=\"") + product + "\" bundleid=\"1\"><quantity>" +
           std::to_string(quantity) + "</quantity><position>crop</position>" + custom + "</orderline>";
  };
  // Units are priced per copy and shipping once per order: 19.99 + 9.00 is 28.99, twice that is
  // 57.98, and 5.00 more gives 62.98. With zero units or no page element, only 19.99 + 5.00 =
  // 24.99 remains.
  const Case cases[] = {
      // 2 x (19.99 + 2 x 4.50) + 5.00 shipping.
      {"two units, two prints", line("1001", 2, page("2001", "2")), "62.98"},
      {"no units needed", line("1001", 1, page("2001", "0")), "24.99"},
      {"no page element", line("1001", 1, ""), "24.99"},
      {"unknown unit product", line("1001", 1, page("9999", "1")), ""},
      {"negative unit count", line("1001", 1, page("2001", "-1")), ""},
      {"unit count not a number", line("1001", 1, page("2001", "many")), ""},
  };
  for (const Case& c : cases) {
    const auto form = Post(kBillingPath, SubmitOrder(c.lines));
    ASSERT_TRUE(form) << c.name;
    // The first character of an empty text is its terminator, so this selects the failure branch.
    // Priced cases look in a header cell, which keeps an equal amount in an ordinary cell from
    // passing as the total.
    if (*c.total) {
      EXPECT_NE(form->body.find(std::string("<th>") + c.total + "</th>"), std::string::npos) << c.name;
    } else {
      EXPECT_FALSE(HiddenValue(form->body, "submit-failed").empty()) << c.name;
    }
  }
  // Repeats the first case to check the line amount, which leaves out shipping: 62.98 - 5.00 =
  // 57.98.
  const auto form = Post(kBillingPath, SubmitOrder(line("1001", 2, page("2001", "2"))));
  ASSERT_TRUE(form);
  EXPECT_NE(form->body.find("<td>57.98</td>"), std::string::npos);  // the line's amount
}

TEST_F(OrderServerTest, CompletionOfAnUnknownOrderIsAnErrorFrame) {
  StartServer();
  // The server has just started and no order was submitted, so number 777 cannot be known to it.
  const auto reply = Post(kCompletePath,
                          "<request><completeorder version=\"2.0\" language=\"en\"><orderid>777</orderid>"
                          "<transactionid>T1</transactionid></completeorder></request>");
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->body.find("<error code=\"10010\""), std::string::npos);
}

TEST_F(OrderServerTest, FaultsChangeOnlyTheirRouteAndCountDown) {
  StartServer();
  struct Case {
    FaultKind kind;
    int status;
    // An empty part is found in any body at position 0, so the cases for 404 and 500 check the
    // status alone.
    std::string bodyPart;
  };
  const Case cases[] = {
      {FaultKind::kErrorFrame, 200, "<error code=\"10000\""},
      {FaultKind::kNotFound, 404, ""},
      {FaultKind::kServerError, 500, ""},
      {FaultKind::kWrongRoot, 200, "<unexpected>"},
      {FaultKind::kSlowDrip, 200, "<webhost>"},
  };
  for (const Case& c : cases) {
    Fault fault;
    fault.kind = c.kind;
    // A count of 1 makes the fault hit one hosts request and be used up, so that the next one gets
    // the normal document. The short drip interval keeps the dripping case well within the
    // client's read timeout.
    fault.times = 1;
    fault.dripInterval = 1ms;
    server_->SetFault(kRouteHosts, fault);
    // Sent while the fault is waiting. It must be answered normally and must not use up the count,
    // or the hosts request after it would find no fault left.
    const auto catalog = Post(kCatalogPath);
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->status, 200);
    const auto faulty = Post(kHostsPath);
    ASSERT_TRUE(faulty);
    EXPECT_EQ(faulty->status, c.status);
    EXPECT_NE(faulty->body.find(c.bodyPart), std::string::npos) << faulty->body;
    const auto healed = Post(kHostsPath);
    ASSERT_TRUE(healed);
    EXPECT_NE(healed->body.find("<webhost>"), std::string::npos);
  }
}

TEST_F(OrderServerTest, TruncatedBodyBreaksTheConnectionAndRedirectPointsElsewhere) {
  StartServer();
  Fault truncated;
  truncated.kind = FaultKind::kTruncatedBody;
  server_->SetFault(kRouteCatalog, truncated);
  // The client reports a body that was cut short as a failed exchange, not as a shorter document.
  EXPECT_FALSE(Post(kCatalogPath));

  Fault redirect;
  redirect.kind = FaultKind::kRedirect;
  redirect.location = server_->BaseUrl() + kHostsPath;
  // Replaces the truncation on the same route. That fault had no count, so it would otherwise
  // still be in force for this request.
  server_->SetFault(kRouteCatalog, redirect);
  const auto moved = Post(kCatalogPath);
  ASSERT_TRUE(moved);
  // The client does not follow redirects by default, so the 307 and its target can be seen here.
  // This status tells a client to repeat the request with the same method and body.
  EXPECT_EQ(moved->status, 307);
  EXPECT_EQ(moved->get_header_value("Location"), redirect.location);
}

TEST_F(OrderServerTest, DroppedUploadStoresNothingAndDelayedUploadTakesEffectFirst) {
  StartServer();
  const std::string target =
      std::string(kUploadPath) + "?orderid=7001&imageid=1&bundleid=1&totalbytes=200000&randomnum=9";
  // Large enough for the server to stop in the middle with a good part of the body still unread.
  const std::string body(200000, 'x');
  Fault drop;
  drop.kind = FaultKind::kDrop;
  drop.times = 1;
  server_->SetFault(kRouteUpload, drop);
  EXPECT_FALSE(Post(target, body));
  EXPECT_EQ(server_->UploadedBytes(7001, 1, 1), "");
  EXPECT_EQ(server_->UploadBytesWritten(), 0u);
  ASSERT_EQ(server_->Requests().size(), 1u);
  EXPECT_LT(server_->Requests()[0].body.size(), body.size());  // it stopped reading half-way

  Fault delay;
  delay.kind = FaultKind::kDelay;
  delay.times = 1;
  // Long enough for the polling below, at steps of 5 ms, to see the stored picture before the
  // answer is sent.
  delay.delayFor = 300ms;
  server_->SetFault(kRouteUpload, delay);
  // Atomic because the calling thread writes it while this thread reads it.
  std::atomic<bool> answered{false};
  std::thread caller([&] { answered = static_cast<bool>(Post(target, body)); });
  // The picture is stored while the answer is still held back.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // Ends when the whole picture is stored or after 5 seconds, so a picture that does not arrive
  // fails the checks below instead of hanging the test.
  while (server_->UploadedBytes(7001, 1, 1).size() != body.size() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(answered.load());
  caller.join();
  EXPECT_TRUE(answered.load());
  // Equal to one body, although the picture was sent twice: the dropped attempt added nothing to
  // the count.
  EXPECT_EQ(server_->UploadBytesWritten(), body.size());
}

// A late request is held before anything is done: the server has seen it (its log says so) but
// holds no effect of it until the request is let go, as when a slow proxy holds it on its way.
TEST_F(OrderServerTest, ALateRequestTakesEffectOnlyOnceLetGo) {
  StartServer();
  const std::string target = std::string(kUploadPath) + "?orderid=7002&imageid=1&bundleid=1&totalbytes=5&randomnum=9";
  Fault late;
  late.kind = FaultKind::kLate;
  late.times = 1;
  // Far longer than the client's read timeout, so an answer can only come from clearing the fault,
  // not from the hold running out.
  late.delayFor = 10min;
  server_->SetFault(kRouteUpload, late);
  std::atomic<bool> answered{false};
  std::thread caller([&] { answered = static_cast<bool>(Post(target, "01234")); });
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (server_->Requests().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(server_->Requests().size(), 1u) << "seen at once";
  EXPECT_EQ(server_->UploadedBytes(7002, 1, 1), "") << "and not yet done";
  EXPECT_FALSE(answered.load());
  // Has to come before the join. This lets the held request go, and without it the caller would
  // sit there until its read timeout and report a failure.
  server_->ClearFaults();
  caller.join();
  EXPECT_TRUE(answered.load());
  EXPECT_EQ(server_->UploadedBytes(7002, 1, 1), "01234");
}

TEST(FaultOption, CommandLineTextNamesRouteKindCountAndTime) {
  struct Case {
    const char* text;
    bool valid;
    const char* route;
    FaultKind kind;
    int times;
    long ms;  // -1: the defaults stay
  };
  // Valid text is a route and a kind, with an optional count and time. The refused rows lack a
  // kind, name an unknown route or kind, give a count below 1, write a number with an exponent, or
  // add a part without a value. In valid rows, a count of -1 is the default that stays when none
  // is given.
  const Case cases[] = {
      {"upload=drop", true, "upload", FaultKind::kDrop, -1, -1},
      {"upload=servererror,times=3", true, "upload", FaultKind::kServerError, 3, -1},
      {"filesize=delay,ms=250", true, "filesize", FaultKind::kDelay, -1, 250},
      {"billing=late,times=1,ms=3000", true, "billing", FaultKind::kLate, 1, 3000},
      {"hosts=stall,times=1,ms=40", true, "hosts", FaultKind::kStall, 1, 40},
      {"complete=error", true, "complete", FaultKind::kErrorFrame, -1, -1},
      {"catalog=notfound", true, "catalog", FaultKind::kNotFound, -1, -1},
      {"resources=drip", true, "resources", FaultKind::kSlowDrip, -1, -1},
      {"orderstatus=redirect", true, "orderstatus", FaultKind::kRedirect, -1, -1},
      {"cataversion=wrongroot", true, "cataversion", FaultKind::kWrongRoot, -1, -1},
      {"billing=truncated", true, "billing", FaultKind::kTruncatedBody, -1, -1},
      {"upload", false, "", FaultKind::kNone, -1, -1},
      {"nowhere=drop", false, "", FaultKind::kNone, -1, -1},
      {"upload=explode", false, "", FaultKind::kNone, -1, -1},
      {"upload=drop,times=0", false, "", FaultKind::kNone, -1, -1},
      {"upload=drop,times=-2", false, "", FaultKind::kNone, -1, -1},
      {"upload=drop,ms=1e3", false, "", FaultKind::kNone, -1, -1},
      {"upload=drop,often", false, "", FaultKind::kNone, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string route;
    Fault fault;
    ASSERT_EQ(ParseFaultOption(c.text, route, fault), c.valid);
    // Refused text ends here, so nothing is expected of the route and the fault it leaves behind.
    if (!c.valid) continue;
    EXPECT_EQ(route, c.route);
    EXPECT_EQ(fault.kind, c.kind);
    EXPECT_EQ(fault.times, c.times);
    // A single time fills all three durations, whatever the kind: "hosts=stall,times=1,ms=40" also
    // sets the delay and the drip interval to 40 ms.
    if (c.ms >= 0) {
      EXPECT_EQ(fault.stallFor.count(), c.ms);
      EXPECT_EQ(fault.delayFor.count(), c.ms);
      EXPECT_EQ(fault.dripInterval.count(), c.ms);
    }
  }
}

TEST_F(OrderServerTest, StallEndsAtStopWithoutWaitingItOut) {
  StartServer();
  Fault stall;
  stall.kind = FaultKind::kStall;
  server_->SetFault(kRouteHosts, stall);
  std::thread caller([this] {
    httplib::Client client(server_->BaseUrl());
    // Longer than the 2 seconds allowed below, so the test cannot pass just because the client
    // gave up.
    client.set_read_timeout(10s);
    client.Post(kHostsPath, "<request/>", "text/xml");
  });
  // Gives the request time to reach the server and enter the stall before the server is stopped.
  std::this_thread::sleep_for(100ms);
  const auto before = std::chrono::steady_clock::now();
  server_->Stop();
  // Joined inside the measured time, so the bound covers the release of the waiting client as well
  // as the stop itself.
  caller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}

TEST_F(OrderServerTest, OverriddenDocumentsReplaceTheDataFile) {
  StartServer();
  // The site placeholder is filled in for replaced documents too, so a test need not know the port
  // when it writes one.
  server_->OverrideDocument(kRouteHosts, "<hosts><webhost>{{site}}</webhost><webdir>eu</webdir></hosts>");
  auto reply = Post(kHostsPath);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "<hosts><webhost>" + server_->Site() + "</webhost><webdir>eu</webdir></hosts>");
  // Empty text removes the replacement. The answer is then recognised as the data file's by an
  // element that the replacement did not have.
  server_->OverrideDocument(kRouteHosts, "");
  reply = Post(kHostsPath);
  EXPECT_NE(reply->body.find("<uploadhost>"), std::string::npos);
}

TEST_F(OrderServerTest, HttpsServesWithItsOwnCertificateOnly) {
  StartServer(/*https=*/true);
  ASSERT_FALSE(server_->CertificatePem().empty());
  const std::string caFile = store_ / "ca.pem";
  // The server's own certificate is written out to serve as the trust root of the first client.
  // The second client differs only in not being given it, so its failure comes from verification.
  ASSERT_TRUE(server_->WriteCertificate(caFile));

  httplib::Client trusting(server_->BaseUrl());
  trusting.set_ca_cert_path(caFile.c_str());
  trusting.enable_server_certificate_verification(true);
  const auto ok = trusting.Post(kHostsPath, "<request/>", "text/xml");
  ASSERT_TRUE(ok) << httplib::to_string(ok.error());
  EXPECT_EQ(ok->status, 200);

  httplib::Client untrusting(server_->BaseUrl());
  untrusting.enable_server_certificate_verification(true);
  EXPECT_FALSE(untrusting.Post(kHostsPath, "<request/>", "text/xml"));
}

TEST_F(OrderServerTest, RequestsAreLoggedToTheStore) {
  StartServer();
  ASSERT_TRUE(Post(kHostsPath));
  ASSERT_TRUE(Client().Get("/nowhere"));
  // Read while the server is still running, so both lines have to be in the file by the time the
  // requests are answered.
  std::ifstream log(store_ / "store/requests.log");
  std::string first, second;
  std::getline(log, first);
  std::getline(log, second);
  EXPECT_NE(first.find("POST /ovelt/hosts.aspx"), std::string::npos);
  // A target that matches no route is logged as well, with a dash in place of the route name.
  EXPECT_NE(second.find("GET /nowhere 0 bytes route=-"), std::string::npos);
}

// A raw connection, for requests no HTTP client would send.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect is only remembered here. Send then returns false, which is where a test can
    // notice it.
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  bool Send(const std::string& bytes) {
    // MSG_NOSIGNAL matters because the server closes many of these connections while they are
    // still being written to. Without it such a send would raise SIGPIPE and end the test process.
    // A partial send counts as failure.
    return connected_ && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  // What arrives until the server closes the connection; nothing when it is still open at `by`.
  std::optional<std::string> ReadUntilClosed(std::chrono::steady_clock::time_point by) {
    std::string text;
    char buffer[4096];
    for (;;) {
      // Worked out anew on each round from a fixed end time, so data that keeps trickling in
      // cannot extend the wait.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(by - std::chrono::steady_clock::now());
      pollfd entry{fd_, POLLIN, 0};
      // A timeout gives no value, while a connection closed without an answer gives an empty
      // string. The tests on slow clients depend on telling the two apart.
      if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return text;  // closed, or reset with our bytes unread
      text.append(buffer, size_t(n));
    }
  }

 private:
  int fd_;
  bool connected_ = false;
};

int PortOf(const std::string& baseUrl) {
  // Takes the last colon, since the first one belongs to the scheme. A base URL ending in :8080
  // gives 8080.
  return std::stoi(baseUrl.substr(baseUrl.rfind(':') + 1));
}

TEST_F(OrderServerTest, ContentLengthMustBeOnePlainNumber) {
  StartServer();
  // Two length headers are refused even when they agree, beside the cases of text, a negative
  // number and two different lengths.
  for (const char* lengths : {"Content-Length: abc\r\n", "Content-Length: 5\r\nContent-Length: 5\r\n",
                              "Content-Length: -5\r\n", "Content-Length: 5 \r\nContent-Length: 9\r\n"}) {
    SCOPED_TRACE(lengths);
    RawConnection connection(PortOf(server_->BaseUrl()));
    // The body is 5 bytes, which fits the lengths of 5 above, so the refusal comes from the form
    // of the header and not from a body of the wrong size.
    ASSERT_TRUE(connection.Send(std::string("POST /ovelt/hosts.aspx HTTP/1.1\r\nHost: localhost\r\n") + lengths +
                                "Connection: close\r\n\r\nabcde"));
    // A connection that is still open becomes an empty text, which does not start with the status
    // line, so it fails this check too.
    EXPECT_EQ(connection.ReadUntilClosed(std::chrono::steady_clock::now() + 5s).value_or("").rfind("HTTP/1.1 400", 0),
              0u);
  }
}

// Connections that each send `opening` once, then `piece` every `interval`, `pieces` times
// (or until the destructor stops them).
class PacedClients {
 public:
  PacedClients(int port, int count, const std::string& opening, std::string piece, std::chrono::milliseconds interval,
               size_t pieces = SIZE_MAX)
      : piece_(std::move(piece)) {
    // The connections are opened and their opening is sent on the calling thread. All of them
    // exist before the sending thread starts, and the list does not change after that.
    for (int i = 0; i < count; ++i) {
      connections_.push_back(std::make_unique<RawConnection>(port));
      connections_.back()->Send(opening);
    }
    thread_ = std::thread([this, interval, pieces] {
      std::unique_lock lock(mutex_);
      // The wait returns false when the interval passes and true when stopping, so the first piece
      // follows the opening by one interval. With zero pieces the loop ends before it waits,
      // leaving the connections silent.
      for (size_t sent = 0; sent < pieces && !wake_.wait_for(lock, interval, [this] { return stop_; }); ++sent)
        for (auto& connection : connections_) connection->Send(piece_);
    });
  }
  ~PacedClients() {
    {
      // Setting the flag under the mutex keeps the thread from missing the wake-up between its
      // check and its wait. The thread must be joined before the connections it sends on are
      // destroyed.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  RawConnection& operator[](size_t i) { return *connections_[i]; }
  size_t size() const { return connections_.size(); }

 private:
  // Held by pointer, so that growing the list does not copy a connection, whose destructor closes
  // its descriptor.
  std::vector<std::unique_ptr<RawConnection>> connections_;
  std::string piece_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// Only announces the body. The caller sends the bytes at its own pace, or fewer than announced.
std::string UploadHead(uint32_t imageId, size_t bodyBytes) {
  return "POST /ovelt/fileuploader.aspx?orderid=7&imageid=" + std::to_string(imageId) +
         "&bundleid=1 HTTP/1.1\r\nHost: localhost\r\n"
         "Content-Length: " +
         std::to_string(bodyBytes) + "\r\nConnection: close\r\n\r\n";
}

TEST_F(OrderServerTest, SlowClientsNeitherStarveOthersNorStayForever) {
  StartServer();
  const int port = PortOf(server_->BaseUrl());
  // Taken before the first connection is opened, so the limits below include the time needed to
  // open them all.
  const auto start = std::chrono::steady_clock::now();
  // Silent after their first byte; trickling a byte of their head every 2 s; trickling a body
  // at 50 bytes a second; uploading 3 MB steadily for 12 s, longer than any one time rule.
  PacedClients silent(port, 12, "P", "", 0s, 0);
  PacedClients heads(port, 128, "", "P", 2s);
  PacedClients body(port, 1, UploadHead(2, 1000000), std::string(100, 'b'), 2s);
  const std::string piece(64 * 1024, 'u');
  // 48 pieces of 65536 bytes make 3145728, exactly the length announced, so the upload is complete
  // with the last piece.
  constexpr size_t kPieces = 48;
  PacedClients upload(port, 1, UploadHead(1, piece.size() * kPieces), piece, 250ms, kPieces);

  // The first answer comes once the server has taken up every slow connection made before it.
  ASSERT_TRUE(Post(kHostsPath));
  const auto asked = std::chrono::steady_clock::now();
  const auto answer = Post(kHostsPath);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  // It waited 14-17 s when a worker served one connection at a time.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);

  // Each slow client is dropped: a silent one after the pause and a trickling head when its
  // time is up, unanswered; a trickling body when it has brought too little for too long,
  // with nothing stored.
  const auto by = start + BoundedServer::kHeadTime + 4s;
  EXPECT_EQ(silent[0].ReadUntilClosed(start + 8s), "");
  // All reads share one absolute deadline, so 128 connections do not add up to 128 waits. A
  // connection still open at that time gives no value, which is not equal to the empty text.
  for (size_t i = 0; i < heads.size(); ++i) ASSERT_EQ(heads[i].ReadUntilClosed(by), "") << i;
  // The stand-by text "open" makes a connection that was not closed in time fail the check and
  // shows up as such.
  EXPECT_EQ(body[0].ReadUntilClosed(by).value_or("open").rfind("HTTP/1.1 400", 0), 0u);
  EXPECT_EQ(server_->UploadedBytes(7, 2, 1), "");

  const auto stored = upload[0].ReadUntilClosed(start + 30s);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->rfind("HTTP/1.1 200", 0), 0u) << *stored;
  EXPECT_NE(stored->find("<code>0</code>"), std::string::npos);
  EXPECT_EQ(server_->UploadedBytes(7, 1, 1).size(), piece.size() * kPieces);
}

// More slow clients than the pool has workers: the server keeps serving the clients that send.
// A normal request takes the worker of the slowest client still sending its head (or is told
// to come back in a second while every slow one has only just begun); the ordering client,
// which asks again after such an answer, gets the catalog.
TEST_F(OrderServerTest, AFullPoolShedsItsSlowestClientsForOnesThatSend) {
  StartServer();
  const int port = PortOf(server_->BaseUrl());
  // The pieces only lengthen the first word of the request, so none of these heads is ever
  // complete.
  PacedClients heads(port, 300, "P", "P", 2s);
  const auto asked = std::chrono::steady_clock::now();
  CHttpContact client(10000, -1);
  std::string catalog;
  const int got = client.StartServerContact(
      "<request/>", 10, nullptr, nullptr, nullptr,
      [](int, char* data, unsigned long length, void* out) {
        // A call without data leaves the text alone, and each call with data replaces it, so the
        // last block delivered is what is checked.
        if (data) static_cast<std::string*>(out)->assign(data, length);
      },
      &catalog, qim::pc::ToUtf16(server_->Site()).c_str(), u"/ovelt/catalog.aspx", nullptr, 0, "POST", 80);
  EXPECT_EQ(got, 1);
  EXPECT_NE(catalog.find("<catalog"), std::string::npos) << catalog.substr(0, 200);
  // Served once a slow client's request had lasted half a second, not when its time was up.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, BoundedServer::kHeadTime / 2);

  // Every slow client is past the shedding age now: a plain request, which does not ask again,
  // is served at once, and the client shed for it was closed unanswered.
  const auto answer = Post(kHostsPath);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  size_t shed = 0;
  // Each connection gets only a 5 ms look, at most 1.5 seconds for all 300. Those still open give
  // no value, and those that got an answer give its text, so only the ones closed unanswered are
  // counted.
  for (size_t i = 0; i < heads.size(); ++i)
    shed += heads[i].ReadUntilClosed(std::chrono::steady_clock::now() + 5ms) == "";
  EXPECT_GE(shed, 1u);
}

// A body that brings too little is cut when its time is up, and its connection goes with it.
TEST_F(OrderServerTest, ASlowBodyHoldsItsWorkerNoLongerThanItsTime) {
  StartServer();
  const int port = PortOf(server_->BaseUrl());
  const auto start = std::chrono::steady_clock::now();
  // At 100 bytes a second the announced million would take 10000 seconds, so only the server's own
  // time rule can end this request within the test.
  PacedClients body(port, 1, UploadHead(3, 1000000), std::string(100, 'b'), 1s);
  // Waits well beyond the expected time, so that a connection held too long is still read to its
  // end and then fails on the measured time.
  const auto answer = body[0].ReadUntilClosed(start + BoundedServer::kBodyStepTime * 3);
  ASSERT_TRUE(answer) << "still open";
  EXPECT_EQ(answer->rfind("HTTP/1.1 400", 0), 0u) << *answer;
  // It held its worker 21-24 s, waiting for a next request on the same connection.
  EXPECT_LT(std::chrono::steady_clock::now() - start, BoundedServer::kBodyStepTime + 3s);
}

TEST_F(OrderServerTest, ElementWithManyAttributesIsRefusedQuickly) {
  StartServer();
  std::string body = "<request><orderstatus";
  // The names are numbered so that they differ. A repeated attribute name would make the document
  // malformed, and it could then be refused for that reason instead of for the number of
  // attributes.
  for (int i = 0; i < 100000; ++i) body += " a" + std::to_string(i) + "=\"x\"";
  body += "/></request>";
  const auto start = std::chrono::steady_clock::now();
  const auto result = Post(kOrderStatusPath, body);
  ASSERT_TRUE(result);
  EXPECT_NE(result->body.find("<error"), std::string::npos);
  // Parsing it took 16 s; refusing it takes milliseconds (the bound leaves room for a busy machine).
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  // The same hidden from a byte count by the encoding.
  for (const std::string& hidden : {order_test::ManyAttributesUtf16(), order_test::ManyAttributesIbm037()}) {
    // Each document is timed by itself, so a slow one cannot be hidden by a quick one.
    const auto from = std::chrono::steady_clock::now();
    const auto refused = Post(kOrderStatusPath, hidden);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->body.find("<error"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - from, 3s);
  }
}

}  // namespace
}  // namespace ordersrv
