/*
 * Runs CHttpContact against a local order server and checks what the caller sees: return value,
 * callbacks, state and saved files. Each test starts a server, may plant a fault on one of its
 * routes, makes a blocking transfer and compares the Outcome filled by OnProgress and OnEnd with
 * the server's own record of requests. The trusted CA file is process-wide, so the fixture resets
 * it after each test.
 */
#include "platform/net/http_contact.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "order_server/order_server.h"
#include "order_server/scratch_dir.h"
#include "platform/net/tls_settings.h"
#include "qim/pc/utf.h"

namespace {

using namespace std::chrono_literals;
using ordersrv::Fault;
using ordersrv::FaultKind;
namespace fs = std::filesystem;

// Stalls are cut short in tests; answers that do arrive get a generous clock so
// a loaded machine never turns them into time-outs.
constexpr long kShortStallMs = 300;
constexpr long kPatientMs = 10000;

// What the callbacks saw during one transfer.
struct Outcome {
  // The call returns 1 or 0, so -100 means it was never made.
  int started = -100;  // StartServerContact's return
  int endResult = -100;
  // Counted rather than flagged: a finished transfer must end exactly once, a refused one not at
  // all.
  int endCalls = 0;
  std::string data;
  unsigned long length = 0;
  std::vector<int> progressKinds;
  long receivedBytes = 0;
  int cancelAfterChunks = -1;  // >= 0: cancel on that received chunk
};

// Records each progress call; a non-zero return asks the contact to cancel. The closing call
// arrives here too, with the transfer's result as its kind, so progressKinds ends with that
// result.
int OnProgress(int kind, long value, long, void* context) {
  auto& outcome = *static_cast<Outcome*>(context);
  outcome.progressKinds.push_back(kind);
  if (kind == CONTACT_PROGRESS_RECEIVED) {
    outcome.receivedBytes += value;
    // The current chunk is already in the list. With cancelAfterChunks at 0 the first chunk counts
    // 1 > 0 and cancels; with 2 the third one does.
    const auto chunks = std::count(outcome.progressKinds.begin(), outcome.progressKinds.end(),
                                   static_cast<int>(CONTACT_PROGRESS_RECEIVED));
    if (outcome.cancelAfterChunks >= 0 && chunks > outcome.cancelAfterChunks) return 1;
  }
  return 0;
}

// Copies the answer, because the pointer leads into the contact's own buffer, which the next
// transfer clears. The pointer is null for an empty answer or one saved to a file; length still
// tells how many bytes came.
void OnEnd(int result, char* data, unsigned long length, void* context) {
  auto& outcome = *static_cast<Outcome*>(context);
  outcome.endResult = result;
  ++outcome.endCalls;
  outcome.length = length;
  if (data) outcome.data.assign(data, length);
}

class HttpContactTest : public ::testing::Test {
 protected:
  // Called by each test itself, because the tests differ in whether the server speaks TLS.
  void StartServer(bool https = false) {
    ordersrv::ServerOptions options;
    options.dataDir = ordersrv::CatalogDataDir();
    options.storeDir = scratch_ / "store";
    options.https = https;
    server_ = std::make_unique<ordersrv::OrderServer>(options);
    ASSERT_TRUE(server_->Start()) << server_->LastError();
    site_ = qim::pc::ToUtf16(server_->Site());
    port_ = https ? 443 : 80;  // the scheme follows the configured port; the site names the real one
  }
  // Without this a certificate trusted in one test would still be trusted in the next. The empty
  // path counts as set, so from the first teardown on the environment variable is no longer asked.
  void TearDown() override { net::SetExtraCaFile(""); }

  // The transfer blocks until it is over, so the local Outcome can serve as context for both
  // callbacks and is complete when it is returned. A cancelAfterChunks of -1 never cancels.
  Outcome Post(CHttpContact& contact, const char16_t* url, const std::string& body = "<request/>",
               const char16_t* saveFile = nullptr, int cancelAfterChunks = -1) {
    Outcome outcome;
    outcome.cancelAfterChunks = cancelAfterChunks;
    outcome.started = contact.StartServerContact(body.data(), body.size(), nullptr, OnProgress, &outcome, OnEnd,
                                                 &outcome, site_.data(), url, saveFile, 0, "POST", port_);
    return outcome;
  }
  Outcome Get(CHttpContact& contact, const char16_t* url, const char16_t* saveFile) {
    Outcome outcome;
    outcome.started = contact.StartServerContact(nullptr, 0, nullptr, OnProgress, &outcome, OnEnd, &outcome,
                                                 site_.data(), url, saveFile, 0, "GET", port_);
    return outcome;
  }
  // A file that cannot be opened reads as an empty string.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  ordersrv::ScratchDir scratch_;
  std::unique_ptr<ordersrv::OrderServer> server_;
  std::u16string site_;
  int port_ = 80;
};

TEST_F(HttpContactTest, PostKeepsTheAnswerInMemoryAndReportsEveryStep) {
  StartServer();
  CHttpContact contact(10000, -1);
  EXPECT_EQ(contact.GetState(), CHttpContact::kStateIdle);
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<request><catalog version=\"2.0\"/></request>\n";
  const Outcome outcome = Post(contact, u"/ovelt/hosts.aspx", body);
  EXPECT_EQ(outcome.started, 1);
  EXPECT_EQ(outcome.endResult, kContactOk);
  EXPECT_EQ(outcome.endCalls, 1);
  EXPECT_NE(outcome.data.find("<webhost>" + server_->Site() + "</webhost>"), std::string::npos);
  EXPECT_EQ(outcome.length, outcome.data.size());
  // Each progress call carries the size of its own chunk, so the chunks must add up to the length
  // given at the end.
  EXPECT_EQ(static_cast<unsigned long>(outcome.receivedBytes), outcome.length);
  ASSERT_FALSE(outcome.progressKinds.empty());
  // The contact reports sent bytes before it reports a chunk, even when one curl step did both.
  EXPECT_EQ(outcome.progressKinds.front(), CONTACT_PROGRESS_SENT);
  EXPECT_EQ(outcome.progressKinds.back(), kContactOk);  // the closing call carries the result
  EXPECT_EQ(contact.GetState(), kContactOk);

  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, body);
}

// A proxy of the environment (a dead one here) is never asked for a server on this machine.
TEST_F(HttpContactTest, AServerOnThisMachineIsReachedPastAProxyOfTheEnvironment) {
  StartServer();
  const std::string port = server_->Site().substr(server_->Site().rfind(':'));
  for (const std::string& site : {"127.0.0.1" + port, "localhost" + port}) {
    SCOPED_TRACE(site);
    for (const char* variable : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
      setenv(variable, "http://127.0.0.1:9", 1);
    site_ = qim::pc::ToUtf16(site);
    CHttpContact contact(kPatientMs, -1);
    const Outcome outcome = Post(contact, u"/ovelt/hosts.aspx");
    // Unset before anything is checked, so the dead proxy does not reach later tests in this
    // process.
    for (const char* variable : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(variable);
    EXPECT_EQ(outcome.endResult, kContactOk);
  }
  // One request for each of the two host names.
  EXPECT_EQ(server_->Requests().size(), 2u);
}

TEST_F(HttpContactTest, OnlyExactPostCarriesTheBody) {
  StartServer();
  CHttpContact contact(10000, -1);
  struct Case {
    const char* method;
    const char* expectedMethod;
    size_t expectedBodySize;
  };
  // Method names are compared exactly. Only "GET" goes out as GET; anything else, null included,
  // goes out as POST, and only "POST" itself takes the body along. The 9 is the length of
  // "<request>".
  const Case cases[] = {
      {"POST", "POST", 9}, {"post", "POST", 0}, {"PUT", "POST", 0}, {nullptr, "POST", 0}, {"GET", "GET", 0}};
  const std::string body = "<request>";
  for (const Case& c : cases) {
    // Emptied for each case, so that requests[0] below belongs to the case at hand.
    server_->ClearRequests();
    Outcome outcome;
    // The body is handed over in every case, so a size of 0 at the server shows that the method
    // dropped it.
    contact.StartServerContact(body.data(), body.size(), nullptr, nullptr, nullptr, OnEnd, &outcome, site_.data(),
                               u"/ovelt/hosts.aspx", nullptr, 0, c.method, port_);
    const auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 1u) << (c.method ? c.method : "null");
    EXPECT_EQ(requests[0].method, c.expectedMethod);
    EXPECT_EQ(requests[0].body.size(), c.expectedBodySize) << (c.method ? c.method : "null");
  }
}

TEST_F(HttpContactTest, BodyFileIsSentWhenNoBodyIsGiven) {
  StartServer();
  const std::string bodyPath = scratch_ / "body.xml";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the transfer reads it.
  std::ofstream(bodyPath) << "<request><from-file/></request>";
  CHttpContact contact(10000, -1);
  Outcome outcome;
  const std::u16string bodyFile = qim::pc::ToUtf16(bodyPath);
  EXPECT_EQ(contact.StartServerContact(nullptr, 0, bodyFile.c_str(), nullptr, nullptr, OnEnd, &outcome, site_.data(),
                                       u"/ovelt/hosts.aspx", nullptr, 0, "POST", port_),
            1);
  EXPECT_EQ(server_->Requests().at(0).body, "<request><from-file/></request>");

  const std::u16string missing = qim::pc::ToUtf16(scratch_ / "missing.xml");
  Outcome refused;
  EXPECT_EQ(contact.StartServerContact(nullptr, 0, missing.c_str(), nullptr, nullptr, OnEnd, &refused, site_.data(),
                                       u"/ovelt/hosts.aspx", nullptr, 0, "POST", port_),
            0);
  // The body file is read before the transfer begins, so a missing one is told by the return value
  // alone and the end callback never runs.
  EXPECT_EQ(refused.endCalls, 0);
}

TEST_F(HttpContactTest, ServerFaultsGiveTheirResultCodes) {
  StartServer();
  struct Case {
    const char* name;
    FaultKind kind;
    int expected;
  };
  // The client goes by status and completeness, not by what the body says: an error frame counts
  // as an answer, while a body cut short is a failure although its beginning arrived.
  const Case cases[] = {
      {"error frame is still an answer", FaultKind::kErrorFrame, kContactOk},
      {"not found", FaultKind::kNotFound, kContactNotFound},
      {"server error", FaultKind::kServerError, kContactFailed},
      {"truncated body", FaultKind::kTruncatedBody, kContactFailed},
      {"stall", FaultKind::kStall, kContactTimedOut},
  };
  // Only the stall case should run into the clock. The other cases use the patient contact, so a
  // slow machine cannot turn their expected result into a time-out.
  CHttpContact impatient(kShortStallMs, -1);
  CHttpContact patient(kPatientMs, -1);
  for (const Case& c : cases) {
    Fault fault;
    fault.kind = c.kind;
    fault.times = 1;
    server_->SetFault(ordersrv::kRouteCatalog, fault);
    CHttpContact& contact = c.kind == FaultKind::kStall ? impatient : patient;
    const Outcome outcome = Post(contact, u"/ovelt/catalog.aspx");
    EXPECT_EQ(outcome.endResult, c.expected) << c.name;
    EXPECT_EQ(outcome.endCalls, 1) << c.name;
    EXPECT_EQ(outcome.started, c.expected == kContactOk ? 1 : 0) << c.name;
    // Both contacts are reused from case to case, so this also shows that a failed transfer does
    // not keep the next one from starting.
    EXPECT_EQ(contact.GetState(), c.expected) << c.name;
  }
}

// A server too busy to serve says when to come back: the client asks again a few times, then
// gives up.
TEST_F(HttpContactTest, ABusyServerIsAskedAgainAFewTimes) {
  StartServer();
  // The first request plus three retries make four at most. Two busy answers leave the third
  // request to succeed; with four, the fourth request meets a busy answer when no retry is left,
  // and that one fails the transfer.
  const struct {
    int busyAnswers;
    int expected;
    size_t requests;
  } cases[] = {{2, kContactOk, 3}, {4, kContactFailed, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.busyAnswers);
    server_->ClearRequests();
    Fault busy;
    busy.kind = FaultKind::kBusy;
    busy.times = c.busyAnswers;
    server_->SetFault(ordersrv::kRouteCatalog, busy);
    CHttpContact contact(kPatientMs, -1);
    const Outcome outcome = Post(contact, u"/ovelt/catalog.aspx");
    server_->ClearFaults();
    EXPECT_EQ(outcome.endResult, c.expected);
    // Every retry is a request of its own at the server, though the caller sees a single transfer.
    EXPECT_EQ(server_->Requests().size(), c.requests);
    // The busy answer's own words are never taken for the answer.
    EXPECT_EQ(outcome.data.find("busy"), std::string::npos) << outcome.data;
    if (c.expected == kContactOk) {
      EXPECT_NE(outcome.data.find("<catalog"), std::string::npos);
    }
  }
}

TEST_F(HttpContactTest, SlowButSteadyAnswerNeverTimesOut) {
  StartServer();
  Fault drip;
  drip.kind = FaultKind::kSlowDrip;
  // Pieces a quarter of the stall apart: the whole answer takes longer than the stall, at a
  // rate above the 1 KB/s below which a trickle fails.
  constexpr long kStallMs = 1000;
  // 400 bytes every 1000 / 4 = 250 ms make 1600 bytes a second. Each piece restarts the stall
  // clock, so the gaps of 250 ms stay well below the 1000 ms allowed.
  drip.dripBytes = 400;
  drip.dripInterval = std::chrono::milliseconds(kStallMs / 4);
  server_->SetFault(ordersrv::kRouteCatalog, drip);
  CHttpContact contact(kStallMs, -1);
  const auto before = std::chrono::steady_clock::now();
  const Outcome outcome = Post(contact, u"/ovelt/catalog.aspx");
  // Guards the test itself: an answer that arrived within the stall time would prove nothing. At
  // this rate the catalog has to be larger than about 1600 bytes.
  EXPECT_GT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kStallMs));
  EXPECT_EQ(outcome.endResult, kContactOk);
  // The closing tag shows that the end of the answer came through too.
  EXPECT_NE(outcome.data.find("</catalog>"), std::string::npos);
}

TEST_F(HttpContactTest, ProgressCallbackCancels) {
  StartServer();
  CHttpContact contact(10000, -1);
  // The 0 cancels on the first chunk received. The contact then stops curl by accepting none of
  // that chunk, and must report the cancellation rather than the write error curl makes of it.
  const Outcome outcome = Post(contact, u"/ovelt/catalog.aspx", "<request/>", nullptr, 0);
  EXPECT_EQ(outcome.started, 0);
  EXPECT_EQ(outcome.endResult, kContactCancelled);
  EXPECT_EQ(outcome.progressKinds.back(), kContactCancelled);
}

TEST_F(HttpContactTest, StopFlagEndsAStalledTransferAtOnce) {
  StartServer();
  Fault stall;
  stall.kind = FaultKind::kStall;
  server_->SetFault(ordersrv::kRouteCatalog, stall);
  // A stall time this long leaves the stop flag as the only thing that can end the transfer soon.
  CHttpContact contact(50000, -1);
  std::atomic<int> stop{0};
  // The contact reads the flag through this pointer while the transfer runs, so the flag has to
  // live at least that long.
  contact.WatchStopFlag(&stop);
  std::thread stopper([&] {
    // Leaves the request time to go out and meet the stall. The contact looks at the flag between
    // polls of at most 20 ms, so it notices the change soon after.
    std::this_thread::sleep_for(150ms);
    stop = 1;
  });
  const auto before = std::chrono::steady_clock::now();
  const Outcome outcome = Post(contact, u"/ovelt/catalog.aspx");
  // Joined before the checks: the thread writes to a local variable of this test.
  stopper.join();
  // Well short of the contact's 50 s timeout, with room for a machine busy with other work.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
  EXPECT_EQ(outcome.endResult, kContactCancelled);
}

TEST_F(HttpContactTest, SaveFileAppearsOnlyWhenTheWholeAnswerArrived) {
  StartServer();
  CHttpContact contact(kPatientMs, -1);
  // Used for the stall alone, as the other answers should not be held to a short clock.
  CHttpContact impatient(kShortStallMs, -1);
  const std::string target = scratch_ / "preview.png";
  const std::u16string saveFile = qim::pc::ToUtf16(target);

  Outcome saved = Get(contact, u"/ovelt/resources/1001/preview.png", saveFile.c_str());
  EXPECT_EQ(saved.endResult, kContactOk);
  EXPECT_TRUE(saved.data.empty());
  EXPECT_EQ(ReadFile(target), ReadFile(std::string(ordersrv::CatalogDataDir()) + "/resources/1001/preview.png"));
  // Bytes written to a file are counted like those kept in memory, although no data pointer is
  // handed over.
  EXPECT_EQ(saved.length, fs::file_size(target));

  // A failed download keeps the file that was there and leaves no partial one.
  for (FaultKind kind : {FaultKind::kNotFound, FaultKind::kTruncatedBody, FaultKind::kStall, FaultKind::kServerError}) {
    Fault fault;
    fault.kind = kind;
    fault.times = 1;
    server_->SetFault(ordersrv::kRouteResources, fault);
    // Asks for resource 1002 under the file name that already holds 1001, so the next check
    // compares the old contents with what must still be there.
    const Outcome failed =
        Get(kind == FaultKind::kStall ? impatient : contact, u"/ovelt/resources/1002/preview.png", saveFile.c_str());
    EXPECT_NE(failed.endResult, kContactOk);
    EXPECT_EQ(ReadFile(target), ReadFile(std::string(ordersrv::CatalogDataDir()) + "/resources/1001/preview.png"));
    // Counts regular files only, which leaves out directories such as the server's store. The
    // saved picture is the one file expected; a leftover ".part-" file would make it two.
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(scratch_.Path())) {
      entries += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(entries, 1u) << "left a partial file behind";
  }
  const std::u16string fresh = qim::pc::ToUtf16(scratch_ / "fresh.xml");
  // The same rule with no earlier file in place: a 404 must not create the target at all.
  const Outcome notFound = Get(contact, u"/ovelt/resources/1001/missing.xml", fresh.c_str());
  EXPECT_EQ(notFound.endResult, kContactNotFound);
  EXPECT_FALSE(fs::exists(scratch_ / "fresh.xml"));
}

TEST_F(HttpContactTest, UncreatableSaveFileFailsWithoutAContact) {
  StartServer();
  CHttpContact contact(10000, -1);
  // The temporary file is created beside the target, so a missing folder already shows when the
  // file is opened, before any request is made.
  const std::u16string saveFile = qim::pc::ToUtf16(scratch_ / "no/such/folder/file.png");
  const Outcome outcome = Get(contact, u"/ovelt/resources/1001/preview.png", saveFile.c_str());
  EXPECT_EQ(outcome.started, 0);
  // Unlike a missing body file, this failure does reach the end callback.
  EXPECT_EQ(outcome.endResult, kContactFailed);
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(HttpContactTest, RedirectsAreFollowed) {
  StartServer();
  Fault redirect;
  redirect.kind = FaultKind::kRedirect;
  redirect.times = 1;
  redirect.location = server_->BaseUrl() + "/ovelt/hosts.aspx";
  server_->SetFault(ordersrv::kRouteCatalog, redirect);
  CHttpContact contact(10000, -1);
  const Outcome outcome = Post(contact, u"/ovelt/catalog.aspx");
  EXPECT_EQ(outcome.endResult, kContactOk);
  EXPECT_NE(outcome.data.find("<webhost>"), std::string::npos);
  // Both routes appear once and in this order, so the second answer came from following the first.
  EXPECT_EQ(server_->RouteSequence(), (std::vector<std::string>{ordersrv::kRouteCatalog, ordersrv::kRouteHosts}));
}

TEST_F(HttpContactTest, EndlessRedirectsFail) {
  StartServer();
  Fault redirect;
  redirect.kind = FaultKind::kRedirect;
  // The route redirects to itself, and with no limit on times the fault stays in force. The client
  // makes the first request and follows ten redirects; when the eleventh answer is a redirect as
  // well, it gives up.
  redirect.location = server_->BaseUrl() + "/ovelt/catalog.aspx";
  server_->SetFault(ordersrv::kRouteCatalog, redirect);
  CHttpContact contact(10000, -1);
  EXPECT_EQ(Post(contact, u"/ovelt/catalog.aspx").endResult, kContactFailed);
}

// Adds nothing to the fixture; the TLS tests merely run under a suite name of their own.
class HttpsContactTest : public HttpContactTest {};

TEST_F(HttpsContactTest, TrustedCertificateIsAcceptedUntrustedRefused) {
  StartServer(/*https=*/true);
  CHttpContact contact(10000, -1);
  EXPECT_EQ(Post(contact, u"/ovelt/hosts.aspx").endResult, kContactFailed);
  // The handshake fails before any HTTP is spoken, so the server has no request to record.
  EXPECT_TRUE(server_->Requests().empty());

  const std::string caFile = scratch_ / "order-server.pem";
  ASSERT_TRUE(server_->WriteCertificate(caFile));
  // The path is read at the start of each transfer, so the contact that was just refused can be
  // used again.
  net::SetExtraCaFile(caFile);
  const Outcome trusted = Post(contact, u"/ovelt/hosts.aspx");
  EXPECT_EQ(trusted.endResult, kContactOk);
  EXPECT_NE(trusted.data.find("<webhost>"), std::string::npos);
}

TEST_F(HttpsContactTest, TrustedCertificateForAnotherHostIsRefused) {
  ordersrv::ServerOptions options;
  options.dataDir = ordersrv::CatalogDataDir();
  options.storeDir = scratch_ / "store";
  options.https = true;
  // The server is reached under its local address, which this name does not cover. As the
  // certificate itself is trusted below, only the host name check is left to refuse it.
  options.certificateNames = "DNS:orders.example.com";
  ordersrv::OrderServer elsewhere(options);
  ASSERT_TRUE(elsewhere.Start());
  const std::string caFile = scratch_ / "elsewhere.pem";
  ASSERT_TRUE(elsewhere.WriteCertificate(caFile));
  net::SetExtraCaFile(caFile);
  const std::u16string site = qim::pc::ToUtf16(elsewhere.Site());
  Outcome outcome;
  CHttpContact contact(10000, -1);
  contact.StartServerContact(nullptr, 0, nullptr, nullptr, nullptr, OnEnd, &outcome, site.data(), u"/ovelt/hosts.aspx",
                             nullptr, 0, "POST", 443);
  EXPECT_EQ(outcome.endResult, kContactFailed);
  EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST_F(HttpsContactTest, RedirectFromHttpsDownToHttpIsRefused) {
  ordersrv::ServerOptions plainOptions;
  plainOptions.dataDir = ordersrv::CatalogDataDir();
  // A folder of its own, since the server started by StartServer keeps its store in "store".
  plainOptions.storeDir = scratch_ / "plain";
  ordersrv::OrderServer plain(plainOptions);
  ASSERT_TRUE(plain.Start());
  StartServer(/*https=*/true);
  const std::string caFile = scratch_ / "order-server.pem";
  ASSERT_TRUE(server_->WriteCertificate(caFile));
  // Trusted, so that the first hop succeeds and the failure below comes from the redirect rule and
  // not from the handshake.
  net::SetExtraCaFile(caFile);

  Fault down;
  down.kind = FaultKind::kRedirect;
  down.location = plain.BaseUrl() + "/ovelt/hosts.aspx";
  server_->SetFault(ordersrv::kRouteCatalog, down);
  CHttpContact contact(10000, -1);
  EXPECT_EQ(Post(contact, u"/ovelt/catalog.aspx").endResult, kContactFailed);
  // The redirect is refused before its target is contacted, so nothing of the request travels in
  // plain text.
  EXPECT_TRUE(plain.Requests().empty());

  // Up from http to https is fine.
  Fault up;
  up.kind = FaultKind::kRedirect;
  up.location = server_->BaseUrl() + "/ovelt/hosts.aspx";
  plain.SetFault(ordersrv::kRouteCatalog, up);
  const std::u16string plainSite = qim::pc::ToUtf16(plain.Site());
  Outcome upward;
  // Port 80 makes the first hop plain http. The second goes to the TLS server, for which the CA
  // file set above is still needed.
  contact.StartServerContact(nullptr, 0, nullptr, nullptr, nullptr, OnEnd, &upward, plainSite.data(),
                             u"/ovelt/catalog.aspx", nullptr, 0, "POST", 80);
  EXPECT_EQ(upward.endResult, kContactOk);
}

TEST(HttpContactState, BusyClientRefusesASecondTransferAndAsynchronousIsRefused) {
  ordersrv::ScratchDir scratch;
  ordersrv::ServerOptions options;
  options.dataDir = ordersrv::CatalogDataDir();
  options.storeDir = scratch / "store";
  ordersrv::OrderServer server(options);
  ASSERT_TRUE(server.Start());
  // Slows the first answer down, so that the transfer is still running when the second one is
  // tried.
  Fault drip;
  drip.kind = FaultKind::kSlowDrip;
  drip.dripInterval = 20ms;
  drip.dripBytes = 1024;
  server.SetFault(ordersrv::kRouteCatalog, drip);
  const std::u16string site = qim::pc::ToUtf16(server.Site());

  CHttpContact contact(10000, -1);
  Outcome first;
  std::thread running([&] {
    first.started = contact.StartServerContact(nullptr, 0, nullptr, nullptr, nullptr, OnEnd, &first, site.data(),
                                               u"/ovelt/catalog.aspx", nullptr, 0, "POST", 80);
  });
  while (contact.GetState() != CHttpContact::kStateBusy) std::this_thread::sleep_for(1ms);
  Outcome second;
  // The busy flag is tested before anything else, so the refused call leaves the state and the
  // buffer of the running transfer alone.
  EXPECT_EQ(contact.StartServerContact(nullptr, 0, nullptr, nullptr, nullptr, OnEnd, &second, site.data(),
                                       u"/ovelt/hosts.aspx", nullptr, 0, "POST", 80),
            0);
  EXPECT_EQ(second.endCalls, 0);
  // The other thread fills first, which may be read only after the join.
  running.join();
  EXPECT_EQ(first.started, 1);
  EXPECT_NE(first.data.find("</catalog>"), std::string::npos);

  Outcome asynchronous;
  // The last argument before the method asks for an asynchronous transfer. The contact is free
  // again by now, so it is this argument that gets the call refused.
  EXPECT_EQ(contact.StartServerContact(nullptr, 0, nullptr, nullptr, nullptr, OnEnd, &asynchronous, site.data(),
                                       u"/ovelt/hosts.aspx", nullptr, 1, "POST", 80),
            0);
  EXPECT_EQ(asynchronous.endCalls, 0);
}

}  // namespace

namespace {

// Collects the values of the sent reports. Each is the running total of the request so far, not
// the size of the latest piece.
int CountSent(int kind, long value, long, void* context) {
  auto& sent = *static_cast<std::vector<long>*>(context);
  if (kind == CONTACT_PROGRESS_SENT) sent.push_back(value);
  return 0;
}

TEST_F(HttpContactTest, LargeUploadChunkReportsSentBytesAndArrivesWhole) {
  StartServer();
  std::string chunk(5000000, '\0');
  // The values run 0, 131, 11, 142 and so on and repeat only after 251 bytes, so pieces that are
  // swapped or shifted are likely to show. Zero bytes occur throughout, which a body treated as a
  // C string would not survive.
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 % 251);
  std::vector<long> sent;
  Outcome outcome;
  CHttpContact contact(10000, -1);
  ASSERT_EQ(contact.StartServerContact(
                chunk.data(), chunk.size(), nullptr, CountSent, &sent, OnEnd, &outcome, site_.data(),
                u"/ovelt/fileuploader.aspx?orderid=7&imageid=1&bundleid=1&totalbytes=5000000&randomnum=9", nullptr, 0,
                "POST", port_),
            1);
  EXPECT_NE(outcome.data.find("<code>0</code>"), std::string::npos);
  ASSERT_FALSE(sent.empty());
  // Totals can only grow within one request, and the last one must be the whole body.
  EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()));
  EXPECT_EQ(sent.back(), 5000000);
  // The three numbers are the orderid, imageid and bundleid of the address above, under which the
  // server filed the chunk.
  EXPECT_EQ(server_->UploadedBytes(7, 1, 1), chunk);
}

}  // namespace
