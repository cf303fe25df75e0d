// The check-out dialog on a virtual X display, headless toolkit, against the order server
// started here and a small page server for the pages the order server does not make.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dialog_run.h"
#include "order/checkout/dlg_checkout.h"
#include "order/windows/corner_window.h"
#include "order_server/order_server.h"
#include "order_server/self_signed_certificate.h"
#include "order_test_env.h"
#include "qim/pc/utf.h"
#include "qim/timer.h"
#include "qim/window/headless_driver.h"
#include "virtual_display.h"
#include "web_engine_leaks.h"

namespace OrderProducts {
namespace {

namespace fs = std::filesystem;
using ordercheckout::DialogOptions;
using ordercheckout::DialogRun;
using ordercheckout::Finish;

// DocLoaded compares page titles with its action title, so pages carrying this one are read for
// hand-shake elements while others are not.
const std::string kMarkerTitle = "Zovanta Browser Action Request";

// Title and body go in unescaped; callers pass ready markup.
std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + title + "</title></head><body>" + body +
         "</body></html>";
}

// Escapes the characters that would end or change a double-quoted attribute value, so the dialog
// reads back exactly the XML given here.
std::string Hidden(const std::string& id, const std::string& xml) {
  std::string escaped;
  for (char c : xml) {
    if (c == '"')
      escaped += "&quot;";
    else if (c == '&')
      escaped += "&amp;";
    else if (c == '<')
      escaped += "&lt;";
    else
      escaped += c;
  }
  return "<input type='hidden' id='" + id + "' value=\"" + escaped + "\">";
}

// The root must be named requests or TakeOrderData turns the data down. The order number 77 is
// looked for later in what the dialog returns.
const std::string kOrderData =
    "<requests><randomnum>R1</randomnum><orderid>77</orderid><transactionid>T1</transactionid><total>9.99</total>"
    "<address><name>Ann</name></address></requests>";

// Pages of the hand-shake variants, over http or (with the test's own certificate) https, named
// by `host`; `other` is another server, where pages that continue elsewhere go.
class PageServer {
 public:
  // Without a certificate the server speaks plain http. When the constructor returns, the port is
  // known and the server is running, so Url can be used at once.
  explicit PageServer(const PageServer* other = nullptr, const ordersrv::SelfSignedCertificate* certificate = nullptr,
                      std::string host = "127.0.0.1")
      : other_(other), host_(std::move(host)), https_(certificate != nullptr) {
    if (certificate) {
      server_ = std::make_unique<httplib::SSLServer>(certificate->certificate.get(), certificate->key.get());
    } else {
      server_ = std::make_unique<httplib::Server>();
    }
    // Registers a path for both methods: the dialog posts its first page, while forms and
    // redirects on the pages fetch theirs with GET. The path is recorded before the page is made.
    const auto post = [this](const std::string& path, std::function<std::string(const httplib::Request&)> page) {
      const auto serve = [this, path, page](const httplib::Request& request, httplib::Response& response) {
        Record(path);
        response.set_content(page(request), "text/html");
      };
      server_->Post(path, serve);
      server_->Get(path, serve);
    };
    // Lower-case marker with an upper-case action, so both comparisons in HelpClickRequest must
    // ignore case for the press to work.
    post("/back", [](const httplib::Request&) {
      return Page(kMarkerTitle, "<button id='b' onclick=\"alert('myrequest-btclick:BACK')\">Back</button>");
    });
    // The back button leads to /backed. A request for that path therefore proves that the dialog
    // pressed the button after its message box.
    post("/failed", [](const httplib::Request&) {
      return Page(kMarkerTitle,
                  Hidden("submit-failed",
                         "<failed><msg>Card declined.</msg><info>Try another card.</info><button>Back to the form"
                         "</button></failed>") +
                      "<button id='Button_back' onclick=\"location.href='/backed'\">Back</button>");
    });
    // An ordinary title, so the dialog treats it as a page outside the hand-shake.
    post("/backed", [](const httplib::Request&) { return Page("Form again", "<p>form</p>"); });
    post("/error", [](const httplib::Request&) {
      return Page(kMarkerTitle, Hidden("doc-request-area", "<requests><error>x</error></requests>"));
    });
    // Pay leads to the payment service at `to` (or the other server).
    post("/pay", [this](const httplib::Request& request) {
      // The caller can name the service's base address. /service is appended below, so the value
      // must not end in a slash.
      const std::string to = request.has_param("to") ? request.get_param_value("to") : OtherUrl("");
      // The doclick entry makes the button report pre_submit, and the submit_request_paypal
      // element raises the payment flag. Together they give the first two codes of the payment
      // rows: pre-submit on the press, payment page left once the unmarked service page loads.
      return Page(kMarkerTitle,
                  Hidden("doc-request-area", "<requests><doclick id='Button_pay' action='pre_submit'/></requests>") +
                      "<input type='hidden' id='submit_request_paypal' value='1'>"
                      "<form method='get' action='" +
                      to + "/service" +
                      "'>"
                      "<button type='submit' id='Button_pay'>Pay</button></form>");
    });
    // Carries no action title, which is what makes the dialog report that the buyer has gone to a
    // payment page.
    post("/service", [this](const httplib::Request&) {
      return Page("Payment service", "<form method='get' action='" + OtherUrl("/paid") +
                                         "'><button type='submit' id='Button_paid'>Pay now</button></form>");
    });
    // Served by the billing site itself, so its order data is accepted and ends the dialog.
    post("/paid", [](const httplib::Request&) { return Page(kMarkerTitle, Hidden("submit-request-ok", kOrderData)); });
    // Go leads to the page `to` (or the other server's offer).
    post("/foreign", [this](const httplib::Request& request) {
      // Here the parameter is a complete address, path included, unlike the one of /pay.
      const std::string to = request.has_param("to") ? request.get_param_value("to") : OtherUrl("/offer");
      return Page(kMarkerTitle,
                  "<form method='get' action='" + to + "'><button type='submit' id='Button_go'>Go</button></form>");
    });
    // The same content as /paid. Reached on another server it must be ignored, which shows that
    // the origin decides and not the content.
    post("/offer", [](const httplib::Request&) { return Page(kMarkerTitle, Hidden("submit-request-ok", kOrderData)); });
    // A page elsewhere that speaks the hand-shake, then hurries on to a billing page.
    post("/rogue", [this](const httplib::Request&) {
      return Page(kMarkerTitle, Hidden("submit-request-ok", kOrderData) +
                                    "<script>alert('MYREQUEST-BTCLICK:back'); location.href = '" + OtherUrl("/backed") +
                                    "';</script>");
    });
    // Two actions sit on either side of the length limit, 64 and 65 characters, and the third
    // holds an apostrophe that would end the handler's string if it went in unescaped.
    post("/actions", [](const httplib::Request&) {
      return Page(kMarkerTitle,
                  Hidden("doc-request-area", "<requests><doclick id='a64' action='" + std::string(64, 'x') +
                                                 "'/><doclick id='a65' action='" + std::string(65, 'x') +
                                                 "'/><doclick id='q' action=\"it's\"/></requests>") +
                      "<button id='a64'>a</button><button id='a65'>b</button><button id='q'>c</button>");
    });
    // A billing page holding a frame of another origin that asks to leave.
    post("/framing", [this](const httplib::Request&) {
      return Page(kMarkerTitle, "<iframe src='" + OtherUrl("/leave") + "'></iframe>");
    });
    // The alert runs as soon as the page does, without a press, so merely showing this frame would
    // be enough to raise it.
    post("/leave",
         [](const httplib::Request&) { return Page("Leave", "<script>alert('myrequest-btclick:BACK')</script>"); });
    // A form whose fields hide payment and identity data behind generic names, or mark it.
    post("/secrets", [](const httplib::Request&) {
      return Page("Details",
                  "<form method='get' action='/backed'>"
                  "<input id='number' name='number'><input id='ccn' name='ccn'><input id='code' name='code'>"
                  "<input id='ssn' name='ssn'><input id='iban' name='iban'>"
                  "<input id='dotted' name='dotted'><input id='slashed' name='slashed'><input id='wide' name='wide'>"
                  "<label for='f9'>Social security number</label><input id='f9' name='f9'>"
                  "<input id='order' name='order'>"
                  "<input id='note' name='note' autocomplete='off'><input id='holder' name='holder' "
                  "autocomplete='billing cc-name'><input id='shipname' name='shipname'>"
                  "<button type='submit' id='send'>Send</button></form>");
    });
    // One request a connection: the engine's open connections do not hold the server's stop
    // up, and a first request that comes late on a loaded machine is still read.
    server_->set_keep_alive_max_count(1);
    // The system picks a free port, so several servers can run side by side. Binding happens
    // before the thread starts, which makes port_ readable without a lock.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Stop makes the listening call return; joining before that would wait forever.
  ~PageServer() {
    server_->stop();
    thread_.join();
  }
  // Uses the name given to the constructor although the socket is bound to 127.0.0.1. "localhost"
  // thus reaches the same machine but counts as a different host.
  std::string Url(const std::string& path) const {
    return (https_ ? "https://" : "http://") + host_ + ":" + std::to_string(port_) + path;
  }
  // The pages that continue elsewhere go to the other server, or (without one) back here.
  std::string OtherUrl(const std::string& path) const { return other_ ? other_->Url(path) : Url(path); }
  // Needed because two servers refer to each other and one must be built before the other exists.
  void SetOther(const PageServer* other) { other_ = other; }
  // Returns a copy, since request handlers may add paths on the server's threads meanwhile.
  std::vector<std::string> Paths() {
    std::lock_guard lock(mutex_);
    return paths_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    paths_.clear();
  }

 private:
  void Record(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.push_back(path);
  }

  // Not owned. It is followed only while a page is being made, so the other server must exist for
  // as long as requests come in.
  const PageServer* other_;
  std::string host_;
  bool https_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  // Guards paths_, which the server's threads write and the test reads.
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

// One order server, two page servers and a staged order-core bundle for the program.
class World : public ::testing::Environment {
 public:
  void SetUp() override {
    // Redirects the program's folders into the scratch directory before anything else is started,
    // so that what the tests store stays there.
    ordertest::UseFolders(root.Path());
    ordersrv::ServerOptions options;
    options.dataDir = ordersrv::CatalogDataDir();
    options.storeDir = root / "store";
    options.logToFile = false;
    server = std::make_unique<ordersrv::OrderServer>(options);
    // A failed assertion here ends the set-up early, with the start error as its message.
    ASSERT_TRUE(server->Start()) << server->LastError();
    ASSERT_TRUE(ordertest::StageCartaneBundle(root.Path(), ""));
    fs::copy(CARTANE_RESOURCES_DIR, fs::path(root.Path()) / "Cartane.bundle/Contents/Resources",
             fs::copy_options::recursive);
    // This server starts without a partner and gets it below, after the billing pages exist.
    elsewhere = std::make_unique<PageServer>();
    pages = std::make_unique<PageServer>(elsewhere.get());
    // The payment service sends the buyer back to the billing site.
    elsewhere->SetOther(pages.get());
    // Another host, as payment services are: over https with the test's own certificate, which
    // the engine trusts for loopback names only, and over plain http.
    certificate = ordersrv::MakeSelfSignedCertificate();
    ASSERT_TRUE(certificate.certificate);
    const fs::path pem = fs::path(root.Path()) / "payment-service.pem";
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is handed on.
    std::ofstream(pem) << certificate.pem;
    // Set before a test creates its first web view, since the certificate is its own issuer and
    // https pages could not be loaded without it.
    setenv("QUILLORA_EXTRA_CA_FILE", pem.c_str(), 1);
    // Both services continue to the billing pages, and differ from them in host name as well as
    // port.
    secureService = std::make_unique<PageServer>(pages.get(), &certificate, "localhost");
    plainService = std::make_unique<PageServer>(pages.get(), nullptr, "localhost");
  }
  void TearDown() override {
    // Each reset stops a server and joins its thread through the destructor.
    pages.reset();
    elsewhere.reset();
    secureService.reset();
    plainService.reset();
    server.reset();
  }
  // Static members let the tests reach the servers by class name; the objects live from SetUp to
  // TearDown and are shared by the tests.
  static inline ordersrv::ScratchDir root;
  static inline std::unique_ptr<ordersrv::OrderServer> server;
  static inline ordersrv::SelfSignedCertificate certificate;
  static inline std::unique_ptr<PageServer> pages, elsewhere, secureService, plainService;
};
// The framework takes ownership of the environment, so it is never deleted here. The variable
// exists to run the registration during static initialisation.
const auto* const g_world = ::testing::AddGlobalTestEnvironment(new World);

// A function and not a constant, because the server's address is known only after it has started.
std::string BillingAddress() {
  return World::server->BaseUrl() + "/ovelt/webbilling.aspx";
}

// A submit order the order server prices: two 8-inch prints, a buyer with letters beyond ASCII.
const std::string kRequest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<request><submitorder version=\"2.0\" language=\"en\">"
    "<clientinfo><reqcurrency>USD</reqcurrency><username>Zo\xC3\xAB \xC5\x81\xC3\xB3"
    "d\xC5\xBA</username></clientinfo>"
    "<bundles/><suborder id=\"1\"><vendor id=\"1\" name=\"Prints\"/><orderline productid=\"1001\" bundleid=\"1\">"
    "<quantity>2</quantity><position>crop</position></orderline></suborder></submitorder></request>\n";

// The city's literal is split after \xB3: the following d is itself a hex digit and would
// otherwise be read as part of the escape.
const std::vector<std::pair<std::string, std::string>> kShipFields = {{"shipname", "Ann Adams"},
                                                                      {"shipstreet", "1 Main St"},
                                                                      {"shipcity",
                                                                       "\xC5\x81\xC3\xB3"
                                                                       "d\xC5\xBA"},
                                                                      {"shipzip", "90-001"}};
// Written without separators, and searched for in the same form in the auto-fill store.
const std::string kCard = "4111111111111111";
const std::string kCode = "737";
// The card number in full-width digits.
const std::string kWideCard =
    "\xEF\xBC\x94\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x91"
    "\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x91";

// Works on a copy, so kShipFields stays free of the two card fields.
std::vector<std::pair<std::string, std::string>> FullForm() {
  auto fills = kShipFields;
  fills.push_back({"creditnum", kCard});
  fills.push_back({"cvv2Number", kCode});
  return fills;
}

class CheckOutDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a virtual display the test is skipped and not failed.
    if (!qim::display::test::UseVirtualDisplay()) GTEST_SKIP() << "Xvfb is needed (tools/install-deps)";
    ASSERT_TRUE(web::WebView::EngineAvailable());
    driver.GetBackEnd().SetStallMs(10000);
    // The servers outlive a single test, so faults and recorded requests of the previous one are
    // cleared first.
    World::server->ClearFaults();
    World::server->ClearRequests();
    World::pages->Clear();
    World::elsewhere->Clear();
  }
  qim::HeadlessDriver driver;
};

// Ends the dialog the way none of its own paths does, so its result stays as it is.
void EndQuietly(CDlgCheckOut& dialog) {
  dialog.EndDialog(kEndCancel);
}

// Drives one dialog per table row through its page and compares the result, the codes in their
// order and the requests the servers saw. Rows without a done function must end by themselves; the
// others are ended with EndQuietly once their condition holds, so the result is what the dialog
// had recorded by then.
TEST_F(CheckOutDialogTest, PageVariantsGiveTheirResultsCodesAndRequests) {
  struct Variant {
    std::string name;
    std::string address;
    std::vector<std::pair<std::string, std::string>> fills;
    std::vector<std::string> presses;
    Finish finish;
    std::function<void()> arrange;
    // Ends the dialog once what the row waits for has happened (null: the dialog ends itself).
    std::function<bool(CDlgCheckOut&, const DialogRun&)> done;
    int result;
    std::vector<long> codes;
    std::vector<std::string> orderRoutes;  // the order server's requests
    std::vector<std::string> pagePaths;    // the page server's requests
  };
  // Looks for a code anywhere in the run so far; the exact sequence is compared after the dialog
  // has ended.
  const auto hasCode = [](const DialogRun& run, long code) {
    return std::find(run.codes.begin(), run.codes.end(), code) != run.codes.end();
  };
  // Written by onPage and read by the functions pageIs makes, which hold a reference to it. It
  // must therefore outlive the table and be cleared for each row.
  std::string handledPage;  // the last page the dialog handled
  const auto pageIs = [&handledPage](const std::string& part) {
    return
        [&handledPage, part](CDlgCheckOut&, const DialogRun&) { return handledPage.find(part) != std::string::npos; };
  };
  // Noted while the dialog is still open, because its elements can no longer be asked once the run
  // has returned.
  bool promptShown = false;
  // Minus one means that the clock has not been moved yet; afterwards it holds the number of codes
  // seen just before the time limit.
  int64_t tickedBeforeTimeOut = -1;
  // The order server's view of a complete purchase: the form, the confirmation page, and the
  // hidden submit.
  const std::vector<std::string> fullRoutes = {"billing", "billing-confirm", "billing-submit"};
  const Variant variants[] = {
      {"full flow, pre-processing after the load",
       BillingAddress(),
       FullForm(),
       {"Button_presubmit"},
       Finish::kAfterLoad,
       nullptr,
       nullptr,
       kCheckOutOrderReturned,
       {kSubmitPreSubmit, kSubmitSending, kSubmitOrderReturned},
       fullRoutes,
       {}},
      {"pre-processing before the load",
       BillingAddress(),
       FullForm(),
       {"Button_presubmit"},
       Finish::kBeforeLoad,
       nullptr,
       nullptr,
       kCheckOutOrderReturned,
       {kSubmitPreSubmit, kSubmitSending, kSubmitOrderReturned},
       fullRoutes,
       {}},
      {"lower-case marker, action BACK",
       World::pages->Url("/back"),
       {},
       {"b"},
       Finish::kNone,
       nullptr,
       nullptr,
       kCheckOutLeft,
       {},
       {},
       {"/back"}},
      {"failure page",
       World::pages->Url("/failed"),
       {},
       {},
       Finish::kNone,
       nullptr,
       pageIs("/backed"),
       kCheckOutSubmitFailed,
       {kSubmitFailed},
       {},
       {"/failed", "/backed"}},
      {"error in the request area",
       World::pages->Url("/error"),
       {},
       {},
       Finish::kNone,
       nullptr,
       pageIs("/error"),
       kCheckOutRequestError,
       {},
       {},
       {"/error"}},
      {"500 on the confirm page",
       BillingAddress(),
       FullForm(),
       {"Button_presubmit"},
       Finish::kAfterLoad,
       [] {
         // The confirmation page fails to load after the pre-submit press, so the hidden submit is
         // never reached and no third route appears.
         ordersrv::Fault serverError;
         serverError.kind = ordersrv::FaultKind::kServerError;
         World::server->SetFault("billing-confirm", serverError);
       },
       [&](CDlgCheckOut&, const DialogRun& run) { return hasCode(run, kSubmitLoadFailed); },
       kCheckOutLoadFailed,
       {kSubmitPreSubmit, kSubmitLoadFailed},
       {"billing", "billing-confirm"},
       {}},
      {"no answer to the hidden submit",
       BillingAddress(),
       FullForm(),
       {"Button_presubmit"},
       Finish::kBeforeLoad,
       [] {
         // The stall is measured in real time while the dialog's timer follows the virtual clock.
         // Two seconds are enough to keep the answer away until the clock has been moved.
         ordersrv::Fault stall;
         stall.kind = ordersrv::FaultKind::kStall;
         stall.stallFor = std::chrono::milliseconds(2000);
         World::server->SetFault("billing-submit", stall);
       },
       [&](CDlgCheckOut& d, const DialogRun& run) {
         // The hidden submit has reached the server before the clock moves.
         if (d.HasSubmitTimer() && tickedBeforeTimeOut < 0 && World::server->RouteSequence().size() == 3) {
           // One tick short of 90 s nothing happens; the last tick times the page out.
           qim::AdvanceVirtualClock(90 * 60 - 1);
           // 90 * 60 - 1 is 5399 of 5400 ticks, at 60 a second. By then two codes must have come,
           // pre-submit and sending; the third, timed out, may follow only with the last tick.
           tickedBeforeTimeOut = int64_t(run.codes.size());
           qim::AdvanceVirtualClock(1);
         }
         if (!hasCode(run, kSubmitTimedOut)) return false;
         // The failure text must have replaced the loading text and the page must be hidden, which
         // is what OnTimeOut leaves behind.
         promptShown =
             d.Find("view_Title11")->IsVisible() && !d.Find("view_Title1")->IsVisible() && !d.GetWebView()->IsVisible();
         return true;
       },
       kCheckOutNothing,
       {kSubmitPreSubmit, kSubmitSending, kSubmitTimedOut},
       fullRoutes,
       {}},
      {"payment service",
       World::pages->Url("/pay"),
       {},
       {"Button_pay", "Button_paid"},
       Finish::kNone,
       nullptr,
       nullptr,
       kCheckOutOrderReturned,
       {kSubmitPreSubmit, kSubmitPaymentPageLeft, kSubmitOrderReturned},
       {},
       {"/pay", "/paid"}},
      {"marker page from another port",
       World::pages->Url("/foreign"),
       {},
       {"Button_go"},
       Finish::kNone,
       nullptr,
       pageIs("/offer"),
       kCheckOutNothing,
       {},
       {},
       {"/foreign"}},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    // Faults and recordings are dropped per row, so a fault set by one row cannot reach the next
    // and each list starts empty.
    World::server->ClearFaults();
    World::server->ClearRequests();
    World::pages->Clear();
    if (v.arrange) v.arrange();
    std::u16string boxText, boxButton;
    if (v.result == kCheckOutSubmitFailed) {
      // The check-out dialog's own loop runs on; the message box over it is answered.
      driver.GetBackEnd().PushModalAnswer([](qim::Window&) {});
      // The texts are copied inside the answer, while the box exists. Clicking its button lets
      // HandleSubmitFailed go on to press the page's back button.
      driver.GetBackEnd().PushModalAnswer([&](qim::Window& box) {
        boxText = box.Find("view_msg")->GetText();
        boxButton = box.Find("butn_Ok")->GetText();
        driver.ClickElement(box, "butn_Ok");
      });
    }
    DialogOptions options;
    options.address = v.address;
    options.body = kRequest;
    options.fills = v.fills;
    options.presses = v.presses;
    options.finish = v.finish;
    handledPage.clear();
    // Runs after the dialog has handled the page, so a page that ended the dialog is not recorded.
    options.onPage = [&](CDlgCheckOut& d, const DialogRun&) {
      if (d.GetWebView()) handledPage = d.GetWebView()->Uri();
    };
    if (v.done) {
      // Set only for rows with a condition; it is asked again on each turn of the loop.
      options.onTurn = [&](CDlgCheckOut& d, const DialogRun& run) {
        if (v.done(d, run)) EndQuietly(d);
      };
    }
    const DialogRun run = ordercheckout::RunDialog(options);
    EXPECT_EQ(run.result, v.result);
    EXPECT_EQ(run.codes, v.codes);
    // An empty list means that the row makes no statement about this server, not that no request
    // is expected.
    if (!v.orderRoutes.empty()) {
      EXPECT_EQ(World::server->RouteSequence(), v.orderRoutes);
    }
    if (!v.pagePaths.empty()) {
      EXPECT_EQ(World::pages->Paths(), v.pagePaths);
    }
    // Three cases: an order gives the XML of the order, a failed submit gives the failure text,
    // which is checked further down, and the remaining results must leave the string empty.
    if (v.result == kCheckOutOrderReturned) {
      EXPECT_NE(run.returned.find("<requests>"), std::string::npos) << run.returned;
    } else if (v.result != kCheckOutSubmitFailed) {
      EXPECT_EQ(run.returned, "");
    }
    if (v.address == BillingAddress()) {
      // The request arrived byte for byte; the address typed with letters beyond ASCII comes
      // back in the order data unchanged.
      ASSERT_FALSE(World::server->Requests().empty());
      // The first recorded request is the one the dialog posted itself; the later ones come from
      // the page's forms.
      EXPECT_EQ(World::server->Requests()[0].body, kRequest);
      if (v.result == kCheckOutOrderReturned) {
        EXPECT_NE(run.returned.find("\xC5\x81\xC3\xB3"
                                    "d\xC5\xBA"),
                  std::string::npos)
            << run.returned;
      }
    }
    // The first line is the page's msg and the second its info, joined by HandleSubmitFailed; the
    // button's caption comes from the page too.
    if (v.result == kCheckOutSubmitFailed) {
      EXPECT_EQ(boxText, u"Card declined.\nTry another card.");
      EXPECT_EQ(boxButton, u"Back to the form");
      EXPECT_NE(run.returned.find("<failed>"), std::string::npos);
    }
    // Testing the size first keeps the index in range. Only the row without an answer has timed
    // out as its third code.
    if (v.codes.size() > 2 && v.codes[2] == kSubmitTimedOut) {
      EXPECT_EQ(tickedBeforeTimeOut, 2) << "the page timed out before 90 s";
      EXPECT_TRUE(promptShown);
    }
  }
}

// The billing pages hand the buyer to a payment service on another host (localhost beside the
// billing site's 127.0.0.1): followed over https, refused in words over plain http; a page of
// that host never speaks for the billing site, even when it hurries back there.
TEST_F(CheckOutDialogTest, PagesOfAnotherHostAreFollowedOverHttpsOnlyAndNeverSpeakForTheBillingSite) {
  // An empty path gives the base address without a trailing slash, as /pay expects.
  const std::string secure = World::secureService->Url("");
  const std::string plain = World::plainService->Url("");
  struct Case {
    std::string name;
    std::string address;
    std::vector<std::string> presses;
    std::string endOnPage;  // the dialog is ended once a page of this path was handled; "": it ends itself
    int result;
    std::vector<long> codes;
    std::vector<std::string> billingPaths;
    std::vector<std::string> servicePaths;  // of the service the row goes to
    std::string toldAddress;                // the address the message box names; "": no box
  };
  // The three rows cover a service that is followed, one that is refused, and a page that is
  // followed but not believed. In the last row the empty list of codes and the /backed request
  // show that the alert and the order data had no effect.
  const Case cases[] = {
      {"payment service over https",
       World::pages->Url("/pay?to=" + secure),
       {"Button_pay", "Button_paid"},
       "",
       kCheckOutOrderReturned,
       {kSubmitPreSubmit, kSubmitPaymentPageLeft, kSubmitOrderReturned},
       {"/pay", "/paid"},
       {"/service"},
       ""},
      {"payment page over plain http",
       World::pages->Url("/pay?to=" + plain),
       {"Button_pay"},
       "",
       kCheckOutNothing,
       {kSubmitPreSubmit},
       {"/pay"},
       {},
       plain + "/service"},
      {"a page of the other host speaks the hand-shake",
       World::pages->Url("/foreign?to=" + secure + "/rogue"),
       {"Button_go"},
       "/backed",
       kCheckOutNothing,
       {},
       {"/foreign", "/backed"},
       {"/rogue"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World::pages->Clear();
    World::secureService->Clear();
    World::plainService->Clear();
    // The row's address contains the service's base address as a parameter, which tells the two
    // servers apart.
    PageServer& service = c.address.find(plain) != std::string::npos ? *World::plainService : *World::secureService;
    std::u16string told;
    if (!c.toldAddress.empty()) {
      // Answers are used up in the order they are pushed: the empty one goes to the dialog's own
      // loop, the second to the message box above it.
      driver.GetBackEnd().PushModalAnswer([](qim::Window&) {});
      driver.GetBackEnd().PushModalAnswer([&](qim::Window& box) {
        told = box.Find("view_msg")->GetText();
        driver.ClickElement(box, "butn_Ok");
      });
    }
    DialogOptions options;
    options.address = c.address;
    options.body = kRequest;
    options.presses = c.presses;
    options.finish = Finish::kNone;
    // Ends the dialog after the billing site's page has been handled, at which point a believed
    // hand-shake would already show in the result.
    options.onPage = [&](CDlgCheckOut& d, const DialogRun&) {
      if (!c.endOnPage.empty() && d.GetWebView() && d.GetWebView()->Uri().find(c.endOnPage) != std::string::npos)
        EndQuietly(d);
    };
    // The refused row has no further page to wait for, so the text taken from the box is the
    // signal to end.
    options.onTurn = [&](CDlgCheckOut& d, const DialogRun&) {
      if (!told.empty()) EndQuietly(d);
    };
    const DialogRun run = ordercheckout::RunDialog(options);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.codes, c.codes);
    EXPECT_EQ(World::pages->Paths(), c.billingPaths);
    // For the refused row this list is empty: the address was turned down before a request left
    // for the service.
    EXPECT_EQ(service.Paths(), c.servicePaths);
    if (c.result == kCheckOutOrderReturned) {
      EXPECT_NE(run.returned.find("<orderid>77</orderid>"), std::string::npos) << run.returned;
    } else {
      EXPECT_EQ(run.returned, "");
    }
    // Followed pages must raise no box. A refusal must name the full address and mention https, so
    // the buyer learns what was refused and why.
    if (c.toldAddress.empty()) {
      EXPECT_EQ(told, u"");
    } else {
      EXPECT_NE(told.find(qim::pc::ToUtf16(c.toldAddress)), std::u16string::npos) << qim::pc::ToUtf8(told);
      EXPECT_NE(told.find(u"https"), std::u16string::npos) << qim::pc::ToUtf8(told);
    }
  }
}

// The owner hears of the order before the hidden submit sends it, with the page's session, and an
// order its owner cannot keep on disk is never sent.
TEST_F(CheckOutDialogTest, TheOrderIsHandedToItsOwnerBeforeItLeaves) {
  // The same purchase runs twice, first with an owner that accepts the order and then with one
  // that turns it down.
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse);
    World::server->ClearRequests();
    DialogOptions options;
    options.address = BillingAddress();
    options.body = kRequest;
    options.fills = FullForm();
    options.presses = {"Button_presubmit"};
    options.refuseSending = refuse;
    std::vector<std::string> routesWhenHanded;
    // Takes the routes at the very moment the owner is told, which shows the order of the two
    // events and not just that both happened.
    options.onSubmitCode = [&](long code) {
      if (code == kSubmitSending) routesWhenHanded = World::server->RouteSequence();
    };
    bool promptShown = false;
    // A refused order leaves the dialog open on its failure prompt, so the test has to end it; the
    // accepted one ends with the order data.
    options.onTurn = [&](CDlgCheckOut& d, const DialogRun&) {
      if (refuse && !routesWhenHanded.empty()) {
        promptShown = d.Find("view_Title11")->IsVisible();
        EndQuietly(d);
      }
    };
    const DialogRun run = ordercheckout::RunDialog(options);
    // billing-submit is missing, so the callback ran before the hidden button was pressed.
    EXPECT_EQ(routesWhenHanded, (std::vector<std::string>{"billing", "billing-confirm"}));
    // The server's billing session: the number the order gets.
    EXPECT_FALSE(run.session.empty());
    // No character other than a digit may occur in the session.
    EXPECT_EQ(run.session.find_first_not_of("0123456789"), std::string::npos) << run.session;
    if (refuse) {
      EXPECT_EQ(run.result, kCheckOutSubmitFailed);
      EXPECT_TRUE(promptShown);
      // Checked again after the dialog has ended, so a submit sent later than the refusal would be
      // noticed.
      EXPECT_EQ(World::server->RouteSequence(), (std::vector<std::string>{"billing", "billing-confirm"}));
    } else {
      EXPECT_EQ(run.result, kCheckOutOrderReturned);
      // The session read from the page before sending is the same number that comes back as the
      // order's id.
      EXPECT_NE(run.returned.find("<orderid>" + run.session + "</orderid>"), std::string::npos) << run.returned;
    }
  }
}

TEST_F(CheckOutDialogTest, ClickActionsOfUpTo64CharactersAreSetAndCannotLeaveTheirText) {
  std::string a64, a65, quoted;
  DialogOptions options;
  options.address = World::pages->Url("/actions");
  options.body = kRequest;
  options.finish = Finish::kNone;
  // By the time this is called the request area has been processed, so the handlers are already in
  // place.
  options.onPage = [&](CDlgCheckOut& d, const DialogRun&) {
    web::WebView* view = d.GetWebView();
    // A missing attribute gives an empty string and a failed script gives a question mark, so the
    // two cannot be confused in the checks below.
    const auto onclick = [&](const char* id) {
      const auto value =
          view->CallFunction("return document.getElementById(id).getAttribute('onclick') || '';", {{"id", id}});
      return value ? value->string : std::string("?");
    };
    a64 = onclick("a64");
    a65 = onclick("a65");
    quoted = onclick("q");
    EndQuietly(d);
  };
  ordercheckout::RunDialog(options);
  EXPECT_EQ(a64, "alert('MYREQUEST-BTCLICK:" + std::string(64, 'x') + "')");
  // One character over the limit leaves the button without a handler; the action is not shortened.
  EXPECT_EQ(a65, "");
  // The doubled backslash is C++ spelling: the attribute holds it\'s, which the page's script
  // reads back as the original text.
  EXPECT_EQ(quoted, "alert('MYREQUEST-BTCLICK:it\\'s')");
}

// The first dialog completes a purchase, the second opens the same form and must find the address
// filled in and the card fields empty. The stored file is then searched for the same values.
TEST_F(CheckOutDialogTest, TheAddressIsFilledAgainNextTimeButNeverTheCard) {
  DialogOptions first;
  first.address = BillingAddress();
  first.body = kRequest;
  first.fills = FullForm();
  first.fills.push_back({"shipcountry", "Canada"});
  first.presses = {"Button_presubmit"};
  // Without a completed first purchase the rest would prove nothing, so the test stops here on
  // failure.
  ASSERT_EQ(ordercheckout::RunDialog(first).result, kCheckOutOrderReturned);

  std::map<std::string, std::string> seen;
  DialogOptions second;
  second.address = BillingAddress();
  second.body = kRequest;
  second.finish = Finish::kNone;
  second.onPage = [&](CDlgCheckOut& d, const DialogRun&) {
    for (const char* id : {"shipname", "shipstreet", "shipcity", "shipzip", "shipcountry", "creditnum", "cvv2Number"}) {
      // A question mark stands for a field that could not be read, which keeps it apart from one
      // that is there but empty.
      seen[id] = d.GetWebView()->ElementValue(id).value_or("?");
    }
    EndQuietly(d);
  };
  ordercheckout::RunDialog(second);
  for (const auto& [id, text] : kShipFields) EXPECT_EQ(seen[id], text) << id;
  EXPECT_EQ(seen["shipcountry"], "Canada");
  EXPECT_EQ(seen["creditnum"], "");
  EXPECT_EQ(seen["cvv2Number"], "");

  // The store keeps a file per site, named after the order server's site.
  const fs::path file =
      fs::path(World::root.Path()) / "config/com.zovanta.webautofill" / (World::server->Site() + ".dat");
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0) << file;
  // The mask leaves the permission bits: read and write for the owner, nothing for the group or
  // others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // Spells ASCII text as the store does, two bytes a character with the low byte first: A becomes
  // 41 00. A search for the plain text would find nothing even if the card were there.
  const auto utf16 = [](const std::string& ascii) {
    std::string wide;
    for (char c : ascii) wide += std::string{c, '\0'};
    return wide;
  };
  EXPECT_EQ(bytes.str().find(utf16(kCard)), std::string::npos);
  EXPECT_EQ(bytes.str().find(utf16(kCode)), std::string::npos);
  // The counterpart to the two checks above: it shows that the search can find stored text in this
  // spelling, so not finding the card means something.
  EXPECT_NE(bytes.str().find(utf16("Ann Adams")), std::string::npos);
}

TEST_F(CheckOutDialogTest, AutoFillKeepsNoCardIdentityOrMarkedValueWhateverTheFieldsAreCalled) {
  // Names alone do not give these away. The numbers come with spaces, dashes, dots, slashes or
  // full-width digits, and note, holder and f9 are marked by an autocomplete hint or a label
  // instead of by their names.
  const std::vector<std::pair<std::string, std::string>> secrets = {{"number", "4111 1111 1111 1111"},
                                                                    {"ccn", "5500-0000-0000-0004"},
                                                                    {"code", "737"},
                                                                    {"ssn", "078-05-1120"},
                                                                    {"iban", "GB82 WEST 1234 5698 7654 32"},
                                                                    {"note", "kept to myself"},
                                                                    {"holder", "Ann Q Cardholder"},
                                                                    {"dotted", "4111.1111.1111.1111"},
                                                                    {"slashed", "4111/1111/1111/1111"},
                                                                    {"wide", kWideCard},
                                                                    {"f9", "078051120"}};
  DialogOptions options;
  options.address = World::pages->Url("/secrets");
  options.fills = secrets;
  // An ordinary value that must be kept, to show that the form was stored at all.
  options.fills.push_back({"shipname", "Bob Brown"});
  // Nine digits where the field says they are an order number.
  options.fills.push_back({"order", "123456789"});
  options.presses = {"send"};
  options.finish = Finish::kNone;
  // /backed is where the form is sent, so arriving there means that the filled-in form has been
  // left.
  options.onPage = [](CDlgCheckOut& d, const DialogRun&) {
    if (d.GetWebView() && d.GetWebView()->Uri().find("/backed") != std::string::npos) EndQuietly(d);
  };
  ordercheckout::RunDialog(options);

  const auto utf16 = [](const std::string& utf8) {
    std::string wide;
    // Goes through real UTF-16, since the full-width digits are not ASCII: U+FF14 becomes the
    // bytes 14 FF, low byte first as in the store.
    for (char16_t c : qim::pc::ToUtf16(utf8)) wide += std::string{char(c & 0xFF), char(c >> 8)};
    return wide;
  };
  std::string stored;
  // Reads the whole folder, so the test need not know which file belongs to the page server.
  // Entries left by earlier tests are searched as well.
  for (const auto& entry : fs::directory_iterator(fs::path(World::root.Path()) / "config/com.zovanta.webautofill")) {
    std::ifstream in(entry.path(), std::ios::binary);
    stored += std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Both kept values must be found, the nine-digit order number included; this also confirms the
  // spelling used for the searches that must fail.
  EXPECT_NE(stored.find(utf16("Bob Brown")), std::string::npos);
  EXPECT_NE(stored.find(utf16("123456789")), std::string::npos);
  for (const auto& [id, text] : secrets) EXPECT_EQ(stored.find(utf16(text)), std::string::npos) << id;
}

// The billing page frames a document of another origin whose script raises the back alert. The
// frame must be refused with a message, and its alert must not end the dialog as a press of Back
// would.
TEST_F(CheckOutDialogTest, AFrameOfAnotherOriginPressesNoButtonOfTheProgramAndIsTold) {
  DialogOptions options;
  options.address = World::pages->Url("/framing");
  options.finish = Finish::kNone;
  std::u16string told;
  // As in the other tests with a box, the first answer belongs to the dialog's loop and the second
  // reads and closes the message.
  driver.GetBackEnd().PushModalAnswer([](qim::Window&) {});
  driver.GetBackEnd().PushModalAnswer([&](qim::Window& box) {
    told = box.Find("view_msg")->GetText();
    driver.ClickElement(box, "butn_Ok");
  });
  // Tells whether the frame's path is among the requests a server recorded.
  const auto asked = [](const std::vector<std::string>& paths) {
    return std::find(paths.begin(), paths.end(), "/leave") != paths.end();
  };
  options.onTurn = [&](CDlgCheckOut& d, const DialogRun&) {
    // The frame's page was asked for, refused and told.
    if (!told.empty()) EndQuietly(d);
  };
  const DialogRun run = ordercheckout::RunDialog(options);
  // The request itself does reach the other server. What is refused is showing the answer, so the
  // path must be in its list.
  EXPECT_TRUE(asked(World::elsewhere->Paths()));
  // kCheckOutLeft is what HelpClickRequest sets for a back alert, so it would mean that the
  // frame's script had been heard.
  EXPECT_NE(run.result, kCheckOutLeft);
  EXPECT_NE(told.find(qim::pc::ToUtf16(World::elsewhere->Url("/leave"))), std::u16string::npos)
      << qim::pc::ToUtf8(told);
}

}  // namespace
}  // namespace OrderProducts
