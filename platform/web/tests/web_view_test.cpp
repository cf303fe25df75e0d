// The web view on a virtual X display against pages served on 127.0.0.1: the first POST
// arrives byte for byte, reports reach the listener from the toolkit's loops, scripts take
// their arguments as values, failed loads carry their codes, and only the trusted
// certificate is accepted.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "order_server/order_server.h"
#include "order_server/scratch_dir.h"
#include "platform/web/web_view.h"
#include "qim/window/application.h"
#include "virtual_display.h"
#include "web_engine_leaks.h"

namespace web {
namespace {

using namespace std::chrono_literals;

// Pages of the test: an echo of the POST body, a page with things to click and type into,
// error statuses and a page that never comes.
class PageServer {
 public:
  PageServer() {
    server_.Post("/echo", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        bodies_.push_back(request.body);
      }
      response.set_content("<html><head><title>Echo</title></head><body>got it</body></html>", "text/html");
    });
    server_.Get("/page", [this](const httplib::Request&, httplib::Response& response) {
      Record("/page");
      response.set_content(
          "<html><head><title>Page</title></head><body>"
          "<input type='text' id='field' value=''>"
          "<button id='alerting' onclick=\"alert('MYREQUEST-BTCLICK:go')\">go</button>"
          "<button id='plain'>plain</button>"
          "<a id='newwin' href='/other' target='_blank'>other</a>"
          "</body></html>",
          "text/html");
    });
    // A page with a sub-frame, and a button that shows another page in it.
    server_.Get("/with-subframe", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<html><head><title>Framed</title></head><body>"
          "<iframe id='inner' src='/page'></iframe>"
          "<button id='next' onclick=\"document.getElementById('inner').src='/echo-get'\">next</button>"
          "</body></html>",
          "text/html");
    });
    server_.Get("/echo-get", [this](const httplib::Request&, httplib::Response& response) {
      Record("/echo-get");
      response.set_content("<html><body>second</body></html>", "text/html");
    });
    // What a hostile site does with the view: files to save, pages elsewhere, frames.
    server_.Get("/attachment", [this](const httplib::Request&, httplib::Response& response) {
      Record("/attachment");
      response.set_header("Content-Disposition", "attachment; filename=\"notes.txt\"");
      response.set_content("written by the server", "text/plain");
    });
    server_.Get("/binary", [this](const httplib::Request&, httplib::Response& response) {
      Record("/binary");
      response.set_header("Content-Disposition", "inline; filename=\"notes.txt\"");
      response.set_content("written by the server", "application/octet-stream");
    });
    server_.Get("/framing", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content("<html><head><title>Framing</title></head><body><iframe id='f' src='" +
                               request.get_param_value("src") + "'></iframe></body></html>",
                           "text/html");
    });
    server_.Get("/framed", [this](const httplib::Request&, httplib::Response& response) {
      Record("/framed");
      response.set_content("<html><body><script>alert('MYREQUEST-BTCLICK:back')</script></body></html>", "text/html");
    });
    server_.Get("/status500", [](const httplib::Request&, httplib::Response& response) {
      response.status = 500;
      response.set_content("<html><body>broken</body></html>", "text/html");
    });
    const auto slow = [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      released_.wait_for(lock, 20s, [this] { return stopping_; });
      response.set_content("<html><body>late</body></html>", "text/html");
    };
    server_.Get("/slow", slow);
    server_.Post("/slow", slow);
    // The engine keeps connections open; they must not hold the server's stop up, so each
    // serves one request. (No wait for further requests would also drop a first request that
    // comes a few milliseconds after its connection, as on a loaded machine.)
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PageServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<std::string> Bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }
  std::vector<std::string> Paths() {
    std::lock_guard lock(mutex_);
    return paths_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::vector<std::string> bodies_;
  std::vector<std::string> paths_;

  void Record(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.push_back(path);
  }
};

const char* RefusalName(Refusal why) {
  switch (why) {
    case Refusal::kNotHttps:
      return "not-https";
    case Refusal::kFrameOfOtherSite:
      return "frame";
    case Refusal::kWouldSaveFile:
      return "file";
  }
  return "?";
}

class Recorder : public WebViewListener {
 public:
  void LoadStarted() override { reports.push_back("started"); }
  void LoadFinished() override { reports.push_back("finished"); }
  void LoadFailed(int code) override { reports.push_back("failed:" + std::to_string(code)); }
  void ScriptAlert(const std::string& message) override { reports.push_back("alert:" + message); }
  void NewWindowRequested(const std::string& uri) override { reports.push_back("newwindow:" + uri); }
  void SubframeFinished() override { reports.push_back("subframe-finished"); }
  void SubframeLeaving() override { reports.push_back("subframe-leaving"); }
  void PageRefused(const std::string& uri, Refusal why) override {
    reports.push_back(std::string("refused:") + RefusalName(why) + ":" + uri);
  }
  std::vector<std::string> reports;
};

// Runs the toolkit's queue (and so the engine) until `done` or the time is up. The sanitized web
// engine on a loaded machine can take tens of seconds over a page; a wait that succeeds ends as
// soon as it does.
template <class Done>
bool PumpUntil(Done done, std::chrono::milliseconds timeout = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    qim::Application::Get().ProcessPendingEvents();
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

bool Has(const std::vector<std::string>& reports, const std::string& report) {
  return std::find(reports.begin(), reports.end(), report) != reports.end();
}

// A local order server over HTTPS whose certificate is named in QUILLORA_EXTRA_CA_FILE before
// the engine starts; another one nobody trusts.
class TrustEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The engine saves downloads under HOME: a folder of the test's own, with a file a page
    // might try to replace.
    const std::filesystem::path home = std::filesystem::path(store / "home");
    std::filesystem::create_directories(home);
    std::ofstream(home / "notes.txt") << "the user's notes";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DOWNLOAD_DIR", home.c_str(), 1);
    // The engine's own caches are not what a page leaves.
    setenv("XDG_CACHE_HOME", (store / "cache").c_str(), 1);
    trusted = std::make_unique<ordersrv::OrderServer>(
        ordersrv::ServerOptions{ordersrv::CatalogDataDir(), store / "trusted", true});
    untrusted = std::make_unique<ordersrv::OrderServer>(
        ordersrv::ServerOptions{ordersrv::CatalogDataDir(), store / "untrusted", true});
    if (!trusted->Start() || !untrusted->Start()) return;
    trusted->WriteCertificate(store / "trusted.pem");
    setenv("QUILLORA_EXTRA_CA_FILE", (store / "trusted.pem").c_str(), 1);
  }
  void TearDown() override {
    trusted.reset();
    untrusted.reset();
  }
  ordersrv::ScratchDir store;
  std::unique_ptr<ordersrv::OrderServer> trusted, untrusted;
};

TrustEnvironment* const g_trust =
    static_cast<TrustEnvironment*>(::testing::AddGlobalTestEnvironment(new TrustEnvironment));

class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qim::display::test::UseVirtualDisplay()) GTEST_SKIP() << "Xvfb is needed (tools/install-deps)";
    view = WebView::Create(true);
    ASSERT_TRUE(view) << "the web engine did not start";
    view->SetListener(&recorder);
    view->SetScreenFrame({0, 0, 640, 400});
  }
  void TearDown() override {
    view.reset();
    // What the engine still had queued goes before the next test.
    qim::Application::Get().ProcessPendingEvents();
  }
  bool LoadAndWait(const std::string& url) {
    recorder.reports.clear();
    return view->Load(url) && PumpUntil([&] { return !view->IsBusy() && !recorder.reports.empty(); });
  }

  PageServer pages;
  Recorder recorder;
  std::unique_ptr<WebView> view;
};

TEST_F(WebViewTest, PostBodyArrivesByteForByteAndItsAnswerShowsUnderTheAddress) {
  const std::string body =
      "<request>\xC5\x81\xC3\xB3"
      "d\xC5\xBA \"quoted\" & </script>\r\n</request>";
  const std::string url = pages.Url("/echo?x=1");
  ASSERT_TRUE(view->LoadPost(url, body));
  ASSERT_TRUE(PumpUntil([&] { return !view->IsBusy() && !recorder.reports.empty(); }));
  // The listener joins a load under way: its start is not reported.
  EXPECT_EQ(recorder.reports, std::vector<std::string>{"finished"});
  ASSERT_EQ(pages.Bodies().size(), 1u);
  EXPECT_EQ(pages.Bodies()[0], body);
  EXPECT_EQ(view->Uri(), url);
  EXPECT_EQ(view->Title(), "Echo");
  EXPECT_FALSE(view->LoadPost("ftp://127.0.0.1/x", body));
  EXPECT_FALSE(view->Load("javascript:alert(1)"));
}

TEST_F(WebViewTest, PageActionsAndSubframeLoadsReachTheListenerAndScriptArgumentsStayValues) {
  ASSERT_TRUE(LoadAndWait(pages.Url("/page")));
  EXPECT_EQ(recorder.reports, (std::vector<std::string>{"started", "finished"}));
  const std::string pageUri = view->Uri();

  // Texts that would break a script if they were pasted into it.
  const std::string tricky = "it's \"x\" </script> \\n ${1} \xE2\x9C\x93";
  ASSERT_TRUE(view->TypeIntoElement("field", tricky));
  EXPECT_EQ(view->ElementValue("field"), tricky);
  EXPECT_FALSE(view->ElementValue("missing"));
  EXPECT_FALSE(view->ClickElement("missing"));
  EXPECT_FALSE(view->SetElementAttribute("missing", "onclick", "x"));
  EXPECT_TRUE(view->HasElement("plain"));

  struct Case {
    const char* id;
    const char* onclick;  // set first when not null
    std::string expected;
  };
  const Case cases[] = {
      {"alerting", nullptr, "alert:MYREQUEST-BTCLICK:go"},
      {"plain", "alert('MYREQUEST-BTCLICK:' + 'set')", "alert:MYREQUEST-BTCLICK:set"},
      {"newwin", nullptr, "newwindow:" + pages.Url("/other")},
  };
  for (const Case& c : cases) {
    recorder.reports.clear();
    if (c.onclick) {
      ASSERT_TRUE(view->SetElementAttribute(c.id, "onclick", c.onclick));
    }
    ASSERT_TRUE(view->ClickElement(c.id));
    EXPECT_TRUE(PumpUntil([&] { return Has(recorder.reports, c.expected); })) << c.id;
  }
  // The new window was not opened here.
  PumpUntil([&] { return false; }, 300ms);
  EXPECT_EQ(view->Uri(), pageUri);

  // A sub-frame's loads are reported as well as the main frame's.
  ASSERT_TRUE(LoadAndWait(pages.Url("/with-subframe")));
  ASSERT_TRUE(PumpUntil([&] { return Has(recorder.reports, "subframe-finished"); }));
  EXPECT_TRUE(Has(recorder.reports, "started"));
  EXPECT_TRUE(Has(recorder.reports, "finished"));
  // Another page in the sub-frame: the old one goes, the new one loads; the main frame stays.
  recorder.reports.clear();
  ASSERT_TRUE(view->ClickElement("next"));
  ASSERT_TRUE(PumpUntil([&] { return Has(recorder.reports, "subframe-finished"); }));
  EXPECT_EQ(recorder.reports, (std::vector<std::string>{"subframe-leaving", "subframe-finished"}));
}

TEST_F(WebViewTest, FailedLoadsReportTheirCodes) {
  ASSERT_TRUE(LoadAndWait(pages.Url("/status500")));
  EXPECT_EQ(recorder.reports, (std::vector<std::string>{"started", "failed:500"}));

  recorder.reports.clear();
  ASSERT_TRUE(view->LoadPost(pages.Url("/nowhere"), "x"));
  ASSERT_TRUE(PumpUntil([&] { return !recorder.reports.empty(); }));
  EXPECT_EQ(recorder.reports, std::vector<std::string>{"failed:404"});

  // A stopped load is cancelled, both while the first POST is fetched and later.
  for (bool post : {true, false}) {
    recorder.reports.clear();
    ASSERT_TRUE(post ? view->LoadPost(pages.Url("/slow"), "x") : view->Load(pages.Url("/slow")));
    PumpUntil([&] { return false; }, 300ms);
    view->Stop();
    EXPECT_TRUE(PumpUntil([&] { return Has(recorder.reports, "failed:-999"); })) << post;
    EXPECT_FALSE(Has(recorder.reports, "finished"));
  }
}

// A listener that leaves a page from inside its own report, as the check-out pages' driver
// does, and reads the field when it hears of the next load's start.
class FieldReader : public WebViewListener {
 public:
  FieldReader(WebView& view, PageServer& pages) : view_(view), pages_(pages) {}
  void LoadStarted() override {
    valueAtStart = view_.ElementValue("field").value_or("(no field)");
    uriAtStart = view_.Uri();
  }
  void LoadFinished() override {
    if (++finished > 1) return;
    ASSERT_TRUE(view_.TypeIntoElement("field", "typed"));
    ASSERT_TRUE(view_.SetElementAttribute("plain", "onclick", "location.href = '/echo-get'"));
    ASSERT_TRUE(view_.ClickElement("plain"));
    // The next page is answered while this report is still being handled; unheld, it would
    // replace this one within the second given here.
    EXPECT_TRUE(PumpUntil([&] { return Has(pages_.Paths(), "/echo-get"); }));
    PumpUntil([&] { return !view_.HasElement("field"); }, 1s);
  }
  std::string valueAtStart;
  std::string uriAtStart;
  int finished = 0;

 private:
  WebView& view_;
  PageServer& pages_;
};

TEST_F(WebViewTest, TheOldPageStaysUntilTheListenerHeardOfTheNextLoadsStart) {
  FieldReader reader(*view, pages);
  view->SetListener(&reader);
  ASSERT_TRUE(view->Load(pages.Url("/page")));
  ASSERT_TRUE(PumpUntil([&] { return reader.finished == 2 && !view->IsBusy(); }));
  EXPECT_EQ(reader.valueAtStart, "typed");
  // The address is the page's still shown, not the one on its way.
  EXPECT_EQ(reader.uriAtStart, pages.Url("/page"));
  EXPECT_EQ(view->Uri(), pages.Url("/echo-get"));
  view->SetListener(&recorder);
}

TEST_F(WebViewTest, OnlyTheNamedCertificateIsTrustedAndOnlyForLoopbackNames) {
  ASSERT_TRUE(g_trust->trusted && g_trust->untrusted);
  const std::string path = "/ovelt/resources/1001/product.xml";
  const std::string trustedPort = std::to_string(g_trust->trusted->Port());
  struct Case {
    std::string url;
    bool loads;
  };
  const Case cases[] = {
      {"https://127.0.0.1:" + trustedPort + path, true},
      {"https://localhost:" + trustedPort + path, true},
      {g_trust->untrusted->BaseUrl() + path, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadAndWait(c.url)) << c.url;
    EXPECT_EQ(Has(recorder.reports, "finished"), c.loads) << c.url;
    EXPECT_EQ(Has(recorder.reports, "failed:" + std::to_string(kLoadNetworkFailed)), !c.loads) << c.url;
  }
}

// Every file under a folder with its bytes.
std::map<std::string, std::string> FilesUnder(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_directory()) {
      files[entry.path().string()] = "(folder)";
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

TEST_F(WebViewTest, HostilePagesSaveNoFileLeaveHomeOnlyOverHttpsAndFramesStayTheirs) {
  const std::filesystem::path home = std::filesystem::path(g_trust->store / "home");
  const auto before = FilesUnder(home);
  ASSERT_TRUE(LoadAndWait(pages.Url("/page")));
  view->SetHomeHost(pages.Url("/"));
  const std::string page = view->Uri();
  const std::string port = pages.Url("").substr(pages.Url("").rfind(':') + 1);
  const std::string elsewhere = "http://localhost:" + port;
  struct Case {
    const char* name;
    std::string target;   // where the page sends itself
    const char* request;  // what the server sees first, when it sees anything
    std::string refused;  // what the listener hears; empty: nothing
  };
  const Case cases[] = {
      {"attachment", pages.Url("/attachment"), "/attachment", "refused:file:" + pages.Url("/attachment")},
      {"type the engine cannot show", pages.Url("/binary"), "/binary", "refused:file:" + pages.Url("/binary")},
      {"file address", "file://" + (home / "notes.txt").string(), nullptr, ""},
      {"another host over http", elsewhere + "/page", nullptr, "refused:not-https:" + elsewhere + "/page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t seen = pages.Paths().size();
    recorder.reports.clear();
    ASSERT_TRUE(view->CallFunction("setTimeout(() => { location.href = to; }, 0); return true;", {{"to", c.target}}));
    if (c.request) {
      ASSERT_TRUE(PumpUntil([&] { return pages.Paths().size() > seen && !view->IsBusy(); }));
      EXPECT_EQ(pages.Paths().back(), c.request);
    }
    if (!c.refused.empty()) {
      EXPECT_TRUE(PumpUntil([&] { return Has(recorder.reports, c.refused); }));
    }
    // A page that is still the page answers a script.
    ASSERT_TRUE(PumpUntil([&] { return !view->IsBusy() && view->HasElement("plain"); }));
    EXPECT_EQ(view->Uri(), page);
    EXPECT_FALSE(Has(recorder.reports, "finished"));
    EXPECT_EQ(pages.Paths().size(), seen + (c.request ? 1 : 0));
    if (c.refused.empty()) {
      EXPECT_EQ(std::count_if(recorder.reports.begin(), recorder.reports.end(),
                              [](const std::string& r) { return r.starts_with("refused:"); }),
                0);
    }
  }
  // A link that asks for a download.
  ASSERT_TRUE(
      view->CallFunction("const a = document.createElement('a'); a.href = '/attachment'; a.download = 'notes.txt';"
                         "document.body.appendChild(a); a.click(); return true;"));
  const size_t seen = pages.Paths().size();
  PumpUntil([&] { return pages.Paths().size() > seen && !view->IsBusy(); }, 3s);
  EXPECT_EQ(FilesUnder(home), before);

  // A frame of another origin never loads, so its alert never comes, and its refusal is heard;
  // one of the page's own does.
  PageServer otherPort;
  struct Frame {
    std::string origin;
    std::string refused;
  };
  const Frame frames[] = {
      {elsewhere, "refused:not-https:" + elsewhere + "/framed"},
      {otherPort.Url(""), "refused:frame:" + otherPort.Url("/framed")},
      {pages.Url(""), ""},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.origin);
    ASSERT_TRUE(LoadAndWait(pages.Url("/framing?src=") + f.origin + "/framed"));
    const bool own = f.refused.empty();
    EXPECT_EQ(own, PumpUntil([&] { return Has(recorder.reports, "alert:MYREQUEST-BTCLICK:back"); }, own ? 60s : 1s));
    if (!own) {
      EXPECT_TRUE(PumpUntil([&] { return Has(recorder.reports, f.refused); }));
    }
  }

  // Another host over https is followed; the way back home too.
  ASSERT_TRUE(g_trust->trusted);
  const std::string secure =
      "https://localhost:" + std::to_string(g_trust->trusted->Port()) + "/ovelt/resources/1001/product.xml";
  ASSERT_TRUE(LoadAndWait(pages.Url("/page")));
  recorder.reports.clear();
  ASSERT_TRUE(view->CallFunction("setTimeout(() => { location.href = to; }, 0); return true;", {{"to", secure}}));
  ASSERT_TRUE(PumpUntil([&] { return Has(recorder.reports, "finished") && !view->IsBusy(); }));
  EXPECT_EQ(view->Uri(), secure);
  ASSERT_TRUE(LoadAndWait(pages.Url("/page")));
  EXPECT_TRUE(Has(recorder.reports, "finished"));
}

TEST(WebAddressTest, OriginsCompareSchemeHostAndPort) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/ovelt/a.aspx", "HTTP://127.0.0.1:8080/other?x", true},
      {"https://Shop.Example/a", "https://shop.example:443/b", true},
      {"http://shop.example/a", "http://shop.example:80", true},
      {"http://127.0.0.1:8080/a", "http://127.0.0.1:8081/a", false},
      {"http://127.0.0.1/a", "https://127.0.0.1/a", false},
      {"http://user:pw@127.0.0.1:9/a", "http://127.0.0.1:9/b", true},
      {"http://127.0.0.1.evil.example/a", "http://127.0.0.1/a", false},
      {"about:blank", "about:blank", false},
      {"", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameOrigin(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace web
