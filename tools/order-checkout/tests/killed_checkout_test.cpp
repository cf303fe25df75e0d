// A check-out from the cart killed at chosen moments against the local order server, then the
// order core started again on the same home: a paid order is settled and sent, an order that
// never reached the server leaves the cart whole, and nothing is offered for payment twice.
// Each moment is a step the server records (a request it holds, an order it took), never a
// span of time.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "order_server/order_server.h"
#include "order_server/scratch_dir.h"
#include "order_server/test_program.h"
#include "virtual_display.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The XML files under `folder` (at any depth) that do not parse whole, each with why.
std::vector<std::string> TornXmlFiles(const fs::path& folder) {
  std::vector<std::string> torn;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (!it->is_regular_file(error) || it->path().extension() != ".xml") continue;
    xmlDocPtr document =
        xmlReadFile(it->path().c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document)
      torn.push_back(it->path().string() + " (" + std::to_string(fs::file_size(it->path(), error)) + " bytes)");
    xmlFreeDoc(document);
  }
  return torn;
}

// Waits for a step the server or the home records, up to a bound that only a hang reaches.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(120)) {
  const auto end = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The application folder the program runs from: Cartane and Remsa pointed at the server.
void StageApp(const fs::path& app, const std::string& site, bool withUploader) {
  const fs::path plugins = app / "Contents/PlugIns";
  fs::create_directories(plugins);
  const fs::path built = fs::path(QUILLORA_APP_FOLDER) / "Contents/PlugIns";
  for (const char* bundle : {"Cartane.bundle", "Remsa.app"}) {
    if (!withUploader && std::string(bundle) == "Remsa.app") continue;
    fs::copy(built / bundle, plugins / bundle, fs::copy_options::recursive);
    const fs::path plist = plugins / bundle / "Contents/Info.plist";
    std::string keys = ReadText(plist);
    Replace(keys, "orders.zovanta.com", site);
    Replace(keys, "<string>443</string>", "<string>80</string>");
    fs::remove(plist);
    std::ofstream(plist) << keys;
  }
}

struct Home {
  fs::path config;
  // The order folder of the order core's host: <user Preferences>/com.zovanta.Ovelt/QUV/SubDir.
  fs::path Orders() const { return config / "com.zovanta.Ovelt/QUV/SubDir"; }
  fs::path History() const { return Orders() / "history"; }
  std::string Status() const { return ReadText(History() / "orderstats.xml"); }
  std::string Cart() const { return ReadText(Orders() / "carthistory.xml"); }
  // The records of orders being paid for, and the first one's text.
  std::vector<fs::path> Records() const {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(History(), error))
      if (entry.path().filename().string().rfind("submitting-", 0) == 0) found.push_back(entry.path());
    return found;
  }
  std::string Record() const {
    const std::vector<fs::path> records = Records();
    return records.empty() ? std::string() : ReadText(records.front());
  }
};

// Every record of the home as if its submit had left `seconds` earlier.
void AgeRecords(const Home& home, long seconds) {
  for (const fs::path& file : home.Records()) {
    std::string text = ReadText(file);
    std::smatch at;
    if (!std::regex_search(text, at, std::regex("at=\"([0-9]+)\""))) continue;
    text.replace(size_t(at.position(1)), size_t(at.length(1)), std::to_string(std::stoll(at[1]) - seconds));
    fs::remove(file);
    std::ofstream(file, std::ios::binary) << text;
  }
}

class KilledCheckOut : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qim::display::test::UseVirtualDisplay()) GTEST_SKIP() << "Xvfb is needed (tools/install-deps)";
    ordersrv::ServerOptions options;
    options.dataDir = ordersrv::CatalogDataDir();
    options.storeDir = root / "store";
    server = std::make_unique<ordersrv::OrderServer>(options);
    ASSERT_TRUE(server->Start()) << server->LastError();
    app = root / "Quillora.app";
    StageApp(app, server->Site(), true);
    UseHome("home");
  }
  void TearDown() override { server.reset(); }

  void UseHome(const std::string& name) {
    home.config = fs::path(root.Path()) / name / "config";
    setenv("XDG_CONFIG_HOME", home.config.c_str(), 1);
    setenv("XDG_DATA_HOME", (fs::path(root.Path()) / name / "data").c_str(), 1);
  }

  std::unique_ptr<ordersrv::TestProgram> CheckOut(const fs::path& appFolder, const std::string& photo = {}) {
    return std::make_unique<ordersrv::TestProgram>(
        std::vector<std::string>{ORDER_CHECKOUT_PROGRAM,
                                 "cart",
                                 "--app",
                                 appFolder.string(),
                                 "--item",
                                 (photo.empty() ? kPhoto : photo) + ":1001:1",
                                 "--fill",
                                 "shipname=Ann Adams",
                                 "--fill",
                                 "shipstreet=1 Main St",
                                 "--fill",
                                 "shipcity=Springfield",
                                 "--fill",
                                 "shipzip=12345",
                                 "--fill",
                                 "creditnum=4111111111111111",
                                 "--fill",
                                 "cvv2Number=737",
                                 "--press",
                                 "Button_presubmit"});
  }
  // The order core started again: what it tells, and its summary line last.
  std::string Start(const fs::path& appFolder) {
    ordersrv::TestProgram start({ORDER_CHECKOUT_PROGRAM, "start", "--app", appFolder.string()});
    std::string out = start.ReadAll();
    start.Wait();
    return out;
  }
  // Orders the server took (submitted, that is paid).
  size_t ServerTook() const {
    size_t n = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root / "store/orders", error))
      n += ReadText(entry.path()).find("submitted=\"1\"") != std::string::npos;
    return n;
  }
  // How many orders the server took (paid) that hold the print of this photo (by its title).
  size_t TimesPaid(const std::string& photoName) const {
    size_t n = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root / "store/orders", error)) {
      const std::string order = ReadText(entry.path());
      if (order.find("submitted=\"1\"") != std::string::npos) n += Count(order, photoName);
    }
    return n;
  }
  size_t ServerSawTimes(const std::string& route) const {
    size_t n = 0;
    for (const std::string& seen : server->RouteSequence()) n += seen == route;
    return n;
  }
  bool ServerSaw(const std::string& route) const {
    for (const std::string& seen : server->RouteSequence())
      if (seen == route) return true;
    return false;
  }
  void Hold(const std::string& route) {
    ordersrv::Fault hold;
    hold.kind = ordersrv::FaultKind::kDelay;  // does what was asked, answers only when let go
    hold.delayFor = std::chrono::minutes(10);
    hold.times = 1;
    server->SetFault(route, hold);
  }
  // The next request of the route is held before the server acts on it (a submit still on its
  // way, behind a slow link or proxy) until the faults are cleared.
  void Late(const std::string& route, int times = 1) {
    ordersrv::Fault late;
    late.kind = ordersrv::FaultKind::kLate;
    late.delayFor = std::chrono::minutes(10);
    late.times = times;
    server->SetFault(route, late);
  }
  // A copy of the test photo under a name of its own: the print's title on the server.
  std::string Photo(const std::string& name) {
    const fs::path copy = root / name;
    if (!fs::exists(copy)) fs::copy_file(kPhoto, copy);
    return copy.string();
  }

  const std::string kPhoto = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/distractors/image00.jpg";
  ordersrv::ScratchDir root;
  std::unique_ptr<ordersrv::OrderServer> server;
  fs::path app;
  Home home;
};

TEST_F(KilledCheckOut, AtTheServersAcceptanceTheNextStartSettlesThePaidOrderAndSendsIt) {
  Hold("billing-submit");
  auto checkOut = CheckOut(app);
  ASSERT_TRUE(WaitFor([&] { return ServerTook() == 1; })) << "the server never took the order";
  checkOut->Kill(SIGKILL);
  server->ClearFaults();
  // Paid and not yet confirmed: on disk as an order being submitted, in a record of its own
  // that holds its item, which the cart no longer offers.
  EXPECT_EQ(home.Records().size(), 1u);
  EXPECT_EQ(Count(home.Record(), "state=\"submitting\""), 1u) << home.Record();
  EXPECT_NE(home.Record().find("1001"), std::string::npos) << home.Record();
  EXPECT_EQ(home.Cart().find("1001"), std::string::npos) << home.Cart();

  // A start that cannot ask the server tells the person once and keeps the item apart.
  ordersrv::Fault down;
  down.kind = ordersrv::FaultKind::kServerError;
  server->SetFault(ordersrv::kRouteOrderStatus, down);
  std::string told = Start(app);
  EXPECT_NE(told.find("told: The order you submitted on"), std::string::npos) << told;
  EXPECT_NE(told.find("may have been placed"), std::string::npos) << told;
  EXPECT_NE(told.find("placed=0 notplaced=0 maybe=1 cart=0 upload=none"), std::string::npos) << told;
  told = Start(app);
  EXPECT_EQ(told.find("told:"), std::string::npos) << "told once: " << told;
  EXPECT_NE(told.find("maybe=0 cart=0"), std::string::npos) << told;

  // The server answers: the order is recorded and sent, the cart stays empty.
  server->ClearFaults();
  told = Start(app);
  EXPECT_NE(told.find("told: Your order 5001 of"), std::string::npos) << told;
  EXPECT_NE(told.find("placed=1 notplaced=0 maybe=0 cart=0 upload=waiting"), std::string::npos) << told;
  ASSERT_TRUE(WaitFor([&] { return ServerSaw(ordersrv::kRouteComplete); })) << "the uploader never completed it";
  ASSERT_TRUE(WaitFor([&] { return home.Status().find("state=\"completed\"") != std::string::npos; })) << home.Status();
  EXPECT_EQ(server->UploadedBytes(5001, 1, 1), ReadText(kPhoto));
  EXPECT_EQ(Count(home.Status(), "<order "), 1u) << home.Status();
  EXPECT_TRUE(fs::exists(home.History() / "5001.xml"));
  told = Start(app);
  EXPECT_EQ(told.find("told:"), std::string::npos) << told;
  EXPECT_NE(told.find("placed=0 notplaced=0 maybe=0 cart=0 upload=none"), std::string::npos) << told;
  EXPECT_EQ(ServerTook(), 1u) << "paid once";
}

// Before the submit left nothing is paid: the next start gives the print back without a word.
// A submit lost on its way cannot be told from one still on its way until it can no longer
// arrive: the start at once holds the print apart and says it may have been placed; a start after
// that time says it was not placed, and the print is back in the cart.
TEST_F(KilledCheckOut, BeforeTheSubmitOrWithTheSubmitLostNothingIsPaidAndTheCartStaysWhole) {
  const struct {
    const char* name;
    const char* route;  // held, or dropped, at the server
    bool drop;
    const char* settled;  // the start's summary line
    bool told;
  } cases[] = {
      {"killed while the page waits for the pictures", "billing-confirm", false,
       "placed=0 notplaced=0 maybe=0 cart=1 upload=none", false},
      {"the submit lost on its way", "billing-submit", true, "placed=0 notplaced=1 maybe=0 cart=1 upload=none", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseHome(c.name);
    if (c.drop) {
      ordersrv::Fault drop;
      drop.kind = ordersrv::FaultKind::kDrop;
      server->SetFault(c.route, drop);
    } else {
      Hold(c.route);
    }
    server->ClearRequests();
    auto checkOut = CheckOut(app);
    ASSERT_TRUE(WaitFor([&] { return ServerSaw(c.route); }));
    checkOut->Kill(SIGKILL);
    server->ClearFaults();
    EXPECT_EQ(ServerTook(), 0u);
    if (c.drop) {
      // At once: it may still arrive.
      const std::string atOnce = Start(app);
      EXPECT_NE(atOnce.find("may arrive until"), std::string::npos) << atOnce;
      EXPECT_NE(atOnce.find("placed=0 notplaced=0 maybe=1 cart=0"), std::string::npos) << atOnce;
      // Later, once it can no longer arrive.
      AgeRecords(home, 3600);
    }
    const std::string told = Start(app);
    EXPECT_EQ(told.find("told: The order you submitted on") != std::string::npos, c.told) << told;
    EXPECT_NE(told.find(c.settled), std::string::npos) << told;
    EXPECT_EQ(home.Status().find("<order "), std::string::npos) << home.Status();
    EXPECT_NE(home.Cart().find("1001"), std::string::npos) << home.Cart();
    // And a second start has nothing more to say.
    EXPECT_EQ(Start(app).find("told:"), std::string::npos);
  }
}

// Three windows on one home check out at once, each with a print of its own: every print is
// paid exactly once, whichever window takes it; a window whose prints were all taken says so
// and submits nothing. The windows are held at the billing page until all three have made their
// requests, so that each has seen the others' prints in its cart.
TEST_F(KilledCheckOut, ThreeWindowsCheckingOutAtOnceEachPayForEveryPrintOnce) {
  const fs::path quiet = root / "NoUploader.app";
  StageApp(quiet, server->Site(), false);
  server->ClearRequests();
  Late(ordersrv::kRouteBilling, 3);
  std::vector<std::unique_ptr<ordersrv::TestProgram>> windows;
  const std::vector<std::string> prints = {"print-a.jpg", "print-b.jpg", "print-c.jpg"};
  for (const std::string& print : prints) windows.push_back(CheckOut(quiet, Photo(print)));
  // A window whose print another took first asks for no billing page: the hold ends by 30 s.
  const bool allAsked = WaitFor([&] { return ServerSawTimes(ordersrv::kRouteBilling) == 3; }, std::chrono::seconds(30));
  server->ClearFaults();
  std::vector<std::string> said;
  for (auto& window : windows) said.push_back(window->ReadAll());
  for (auto& window : windows) window->Wait();
  // A window may have found no print left before it asked for the billing page.
  EXPECT_TRUE(allAsked || ServerSawTimes(ordersrv::kRouteBilling) >= 1);
  size_t paidWindows = 0, emptyWindows = 0;
  for (const std::string& out : said) {
    SCOPED_TRACE(out);
    if (out.find("result=0 ") != std::string::npos) {
      ++paidWindows;
    } else {
      ++emptyWindows;
      EXPECT_NE(out.find("told: "), std::string::npos) << "a window with nothing left says so";
      EXPECT_NE(out.find("another window"), std::string::npos);
    }
  }
  EXPECT_GE(paidWindows, 1u);
  for (const std::string& print : prints) EXPECT_EQ(TimesPaid(print), 1u) << print;
  EXPECT_EQ(ServerTook(), paidWindows) << "no order was submitted empty";
  const std::string told = Start(quiet);
  EXPECT_NE(told.find("placed=0 notplaced=0 maybe=0 cart=0"), std::string::npos) << told;
  EXPECT_TRUE(TornXmlFiles(root / "home").empty());
}

// A check-out killed with its submit still on its way (the server has not taken it yet) and
// the order core started at once: the server does not hold the order yet, but it still may
// arrive, so the order is held apart and the person told so, once, with its time; once the
// server has it the next start records it, and the cart never offers the print again.
TEST_F(KilledCheckOut, WithItsSubmitStillOnItsWayTheOrderIsHeldApartThenRecorded) {
  // No uploader: none is left sending after the test.
  const fs::path quiet = root / "NoUploader.app";
  StageApp(quiet, server->Site(), false);
  Late("billing-submit");
  auto checkOut = CheckOut(quiet);
  ASSERT_TRUE(WaitFor([&] { return ServerSaw("billing-submit"); })) << "the submit never left";
  checkOut->Kill(SIGKILL);
  EXPECT_EQ(ServerTook(), 0u) << "not yet taken";

  std::string told = Start(quiet);
  EXPECT_NE(told.find("told: The order you submitted on"), std::string::npos) << told;
  EXPECT_NE(told.find("may have been placed"), std::string::npos) << told;
  EXPECT_EQ(told.find("did not reach the order server"), std::string::npos) << told;
  EXPECT_NE(told.find("placed=0 notplaced=0 maybe=1 cart=0"), std::string::npos) << told;
  EXPECT_EQ(home.Cart().find("1001"), std::string::npos) << home.Cart();
  told = Start(quiet);
  EXPECT_EQ(told.find("told:"), std::string::npos) << "told once: " << told;
  EXPECT_NE(told.find("placed=0 notplaced=0 maybe=0 cart=0"), std::string::npos) << told;

  // The submit arrives: the server takes the paid order; the next start records it.
  server->ClearFaults();
  ASSERT_TRUE(WaitFor([&] { return ServerTook() == 1; })) << "the late submit never arrived";
  told = Start(quiet);
  EXPECT_NE(told.find("told: Your order 5001 of"), std::string::npos) << told;
  EXPECT_NE(told.find("placed=1 notplaced=0 maybe=0 cart=0"), std::string::npos) << told;
  EXPECT_TRUE(fs::exists(home.History() / "5001.xml"));
  EXPECT_EQ(home.Cart().find("1001"), std::string::npos) << home.Cart();
  told = Start(quiet);
  EXPECT_EQ(told.find("told:"), std::string::npos) << told;
  EXPECT_EQ(ServerTook(), 1u) << "paid once";
  EXPECT_TRUE(TornXmlFiles(root / "home").empty());
}

// The status file cut in half while an order is being submitted (the server took it, its
// answer never came back): the paid order is kept and recorded, the earlier order stays in the
// history, and the print is not offered again.
TEST_F(KilledCheckOut, AStatusFileCutInHalfWhileAnOrderIsSubmittingLosesNoOrder) {
  const fs::path quiet = root / "NoUploader.app";
  StageApp(quiet, server->Site(), false);
  // An earlier order, so that the status file holds something to cut.
  ASSERT_NE(CheckOut(quiet, Photo("earlier.jpg"))->LastLine().find("result=0 "), std::string::npos);
  Hold("billing-submit");
  auto checkOut = CheckOut(quiet);
  ASSERT_TRUE(WaitFor([&] { return ServerTook() == 2; })) << "the server never took the order";
  checkOut->Kill(SIGKILL);
  server->ClearFaults();
  const fs::path status = home.History() / "orderstats.xml";
  const std::string whole = home.Status();
  ASSERT_GT(whole.size(), 20u) << whole;
  fs::remove(status);
  std::ofstream(status, std::ios::binary) << whole.substr(0, whole.size() / 2);

  const std::string told = Start(quiet);
  EXPECT_NE(told.find("told: Your order 5002 of"), std::string::npos) << told;
  EXPECT_NE(told.find("placed=1 notplaced=0 maybe=0 cart=0"), std::string::npos) << told;
  EXPECT_EQ(home.Cart().find("1001"), std::string::npos) << home.Cart();
  const std::string rebuilt = home.Status();
  EXPECT_NE(rebuilt.find("id=\"5001\""), std::string::npos) << rebuilt;
  EXPECT_NE(rebuilt.find("id=\"5002\""), std::string::npos) << rebuilt;
  EXPECT_TRUE(fs::exists(home.History() / "5002.xml"));
  EXPECT_EQ(Start(quiet).find("told:"), std::string::npos);
  EXPECT_EQ(ServerTook(), 2u);
}

// Killed at each step of a check-out, the writing of every file it keeps among them (held there
// forever by a shim, so the kill comes with the file open and nothing of it written): every XML
// file in the home reads whole, and the next start leaves each print paid and recorded, held
// apart, or in the cart.
TEST_F(KilledCheckOut, KilledAtAnyStepEveryXmlFileInTheHomeIsWhole) {
  const fs::path quiet = root / "NoUploader.app";
  StageApp(quiet, server->Site(), false);
  const fs::path mark = root / "stalled";
  const struct {
    const char* name;
    const char* route;         // held at the server ("" none)
    ordersrv::FaultKind kind;  // how
    const char* stallWrite;    // a file whose write never ends ("" none)
    const char* after;         // how many writes of such files come through first
  } cases[] = {
      {"the billing page held", "billing", ordersrv::FaultKind::kLate, "", ""},
      {"the confirmation held", "billing-confirm", ordersrv::FaultKind::kLate, "", ""},
      {"the submit on its way", "billing-submit", ordersrv::FaultKind::kLate, "", ""},
      {"the order taken, its answer held", "billing-submit", ordersrv::FaultKind::kDelay, "", ""},
      {"writing the cart as the check-out takes its prints", "", ordersrv::FaultKind::kNone, "carthistory.xml", "1"},
      {"writing down the prints being paid for", "", ordersrv::FaultKind::kNone, "submitting-", "0"},
      {"writing down the submit", "", ordersrv::FaultKind::kNone, "submitting-", "1"},
      {"writing the returned order's recovery copy", "", ordersrv::FaultKind::kNone, "unrecorded-", "0"},
      {"writing the status file", "", ordersrv::FaultKind::kNone, "orderstats.xml", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseHome(c.name);
    fs::remove(mark);
    server->ClearFaults();
    server->ClearRequests();
    const size_t tookBefore = ServerTook();
    if (*c.route) {
      ordersrv::Fault fault;
      fault.kind = c.kind;
      fault.delayFor = std::chrono::minutes(10);
      fault.times = 1;
      server->SetFault(c.route, fault);
    }
    const char* asanBefore = std::getenv("ASAN_OPTIONS");
    const std::optional<std::string> asanOptions =
        asanBefore ? std::optional<std::string>(asanBefore) : std::optional<std::string>();
    if (*c.stallWrite) {
      setenv("LD_PRELOAD", STALL_WRITE_SHIM, 1);
      setenv("QUILLORA_STALL_WRITE_TO", c.stallWrite, 1);
      setenv("QUILLORA_STALL_WRITE_MARK", mark.c_str(), 1);
      setenv("QUILLORA_STALL_WRITE_AFTER", c.after, 1);
      // A sanitized program loads the shim before its sanitizer's runtime.
      setenv("ASAN_OPTIONS", (asanOptions.value_or("") + ":verify_asan_link_order=0").c_str(), 1);
    }
    auto checkOut = CheckOut(quiet);
    if (*c.stallWrite) {
      unsetenv("LD_PRELOAD");
      unsetenv("QUILLORA_STALL_WRITE_TO");
      unsetenv("QUILLORA_STALL_WRITE_MARK");
      unsetenv("QUILLORA_STALL_WRITE_AFTER");
      asanOptions ? setenv("ASAN_OPTIONS", asanOptions->c_str(), 1) : unsetenv("ASAN_OPTIONS");
    }
    const bool reached = WaitFor(
        [&] {
          if (*c.stallWrite) return fs::exists(mark);
          if (c.kind == ordersrv::FaultKind::kDelay) return ServerTook() > tookBefore;
          return ServerSaw(c.route);
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(reached) << "the step never came";
    checkOut->Kill(SIGKILL);
    server->ClearFaults();
    // A submit let go on its way arrives: the start finds the server holding it.
    if (c.kind == ordersrv::FaultKind::kLate && std::string(c.route) == "billing-submit") {
      EXPECT_TRUE(WaitFor([&] { return ServerTook() > tookBefore; }));
    }
    const std::vector<std::string> torn = TornXmlFiles(home.config.parent_path());
    EXPECT_TRUE(torn.empty()) << torn.front();
    const bool paid = ServerTook() > tookBefore;
    const std::string told = Start(quiet);
    EXPECT_TRUE(TornXmlFiles(home.config.parent_path()).empty());
    const std::string status = home.Status();
    const bool inHistory = status.find("state=\"submited\"") != std::string::npos ||
                           status.find("state=\"Wait trans id\"") != std::string::npos;
    const bool inCart = home.Cart().find("1001") != std::string::npos;
    const bool heldApart = told.find("maybe=1") != std::string::npos;
    if (paid) {
      EXPECT_TRUE(inHistory || heldApart) << told << status;
      EXPECT_FALSE(inCart) << home.Cart();
    } else {
      EXPECT_TRUE(inCart || heldApart) << told << home.Cart();
      EXPECT_FALSE(inHistory) << status;
    }
  }
}

// Kills at random moments across the whole check-out, each run on a home of its own with several
// windows checking out at once (each its own print) and, in some runs, a slow submit (held at the
// server before it is done, as behind a slow proxy); not run by default
// (--gtest_also_run_disabled_tests). KILL_CAMPAIGN_RUNS sets the count (40 when unset),
// KILL_CAMPAIGN_WINDOWS the windows a run (1 when unset: the campaign of 2026-12-17),
// KILL_CAMPAIGN_SLOW_MS how long a slow submit is held (0, the default, for none; every other run
// has one otherwise). Each window is killed at a moment of its own, or not at all when that moment
// comes after its end. The submit's time-out is shortened (QUILLORA_SUBMIT_TIMEOUT_SECONDS, 4 s)
// so that a start after it can judge an order the server does not hold. Per print: was it paid,
// how often; is it in the history after the starts; is it offered in the cart again; is a print
// the billing page saw neither paid, nor in the cart, nor held apart (the cart lost it); and is
// every XML file of the home whole after the kills.
TEST_F(KilledCheckOut, DISABLED_Campaign) {
  const auto number = [](const char* name, int unset) {
    const char* text = std::getenv(name);
    return text ? std::atoi(text) : unset;
  };
  const int runs = number("KILL_CAMPAIGN_RUNS", 40);
  const int windows = std::max(1, number("KILL_CAMPAIGN_WINDOWS", 1));
  const int slowMs = number("KILL_CAMPAIGN_SLOW_MS", 0);
  const fs::path quiet = root / "NoUploader.app";
  StageApp(quiet, server->Site(), false);
  setenv("QUILLORA_SUBMIT_TIMEOUT_SECONDS", "4", 1);
  // How long a whole check-out takes here, to spread the kills over.
  UseHome("measure");
  const auto begin = Clock::now();
  CheckOut(quiet)->Wait();
  const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
  std::mt19937 random(std::random_device{}());
  // Windows at once take longer each: their kills are spread over as many whole check-outs.
  std::uniform_int_distribution<long> moment(0, windows > 1 ? long(whole.count()) * windows : long(whole.count()));
  int prints = 0, paid = 0, recorded = 0, lost = 0, paidTwice = 0, offeredAgain = 0, cartLost = 0, heldAtOnce = 0,
      heldAtEnd = 0, killed = 0, slowRuns = 0, torn = 0, nothingLeft = 0;
  for (int run = 0; run < runs; ++run) {
    UseHome("run" + std::to_string(run));
    server->ClearFaults();
    server->ClearRequests();
    const bool slow = slowMs > 0 && run % 2 == 1;
    if (slow) {
      ordersrv::Fault late;
      late.kind = ordersrv::FaultKind::kLate;
      late.delayFor = std::chrono::milliseconds(slowMs);
      server->SetFault("billing-submit", late);
      ++slowRuns;
    }
    std::vector<std::string> names;
    std::vector<std::unique_ptr<ordersrv::TestProgram>> checkOuts;
    std::vector<long> killAt;
    for (int w = 0; w < windows; ++w) {
      names.push_back("r" + std::to_string(run) + "w" + std::to_string(w) + ".jpg");
      checkOuts.push_back(CheckOut(quiet, Photo(names.back())));
      killAt.push_back(moment(random));
    }
    // Each window killed at its moment; one that ended before it is left alone.
    std::vector<int> byMoment;
    for (int w = 0; w < windows; ++w) byMoment.push_back(w);
    std::sort(byMoment.begin(), byMoment.end(), [&](int x, int y) { return killAt[size_t(x)] < killAt[size_t(y)]; });
    const auto started = Clock::now();
    for (int w : byMoment) {
      std::this_thread::sleep_until(started + std::chrono::milliseconds(killAt[size_t(w)]));
      if (checkOuts[size_t(w)]->Running()) {
        checkOuts[size_t(w)]->Kill(SIGKILL);
        ++killed;
      }
    }
    for (auto& checkOut : checkOuts) {
      const std::string out = checkOut->ReadAll(1000);
      nothingLeft += out.find("result=-11 ") != std::string::npos;
      checkOut->Wait();
    }
    torn += int(TornXmlFiles(home.config.parent_path()).size());
    std::string told = Start(quiet);
    const auto afterStart = Clock::now();
    const bool held = told.find(" maybe=0 ") == std::string::npos;
    heldAtOnce += held;
    // A slow submit still on its way when the start asked has arrived by now: what it paid for
    // counts in this run.
    if (slow) std::this_thread::sleep_until(afterStart + std::chrono::milliseconds(slowMs + 1000));
    if (held) {
      // The time a submit may take has passed: a start judges what is still held apart.
      std::this_thread::sleep_until(afterStart + std::chrono::seconds(7));
      told += Start(quiet);
    }
    torn += int(TornXmlFiles(home.config.parent_path()).size());
    heldAtEnd += !home.Records().empty();
    // The prints the history holds: in the order files of the orders it lists.
    std::string history;
    std::error_code error;
    const std::string status = home.Status();
    for (const auto& entry : fs::directory_iterator(home.History(), error)) {
      const std::string stem = entry.path().stem().string();
      if (entry.path().extension() == ".xml" && !stem.empty() &&
          stem.find_first_not_of("0123456789") == std::string::npos &&
          status.find("id=\"" + stem + "\"") != std::string::npos)
        history += ReadText(entry.path());
    }
    const std::string cart = home.Cart();
    std::string records;
    for (const fs::path& record : home.Records()) records += ReadText(record);
    std::string billed;
    for (const ordersrv::RecordedRequest& request : server->Requests())
      if (request.route == ordersrv::kRouteBilling) billed += request.body;
    for (const std::string& name : names) {
      ++prints;
      const size_t times = TimesPaid(name);
      const bool inHistory = history.find(name) != std::string::npos;
      const bool inCart = cart.find(name) != std::string::npos;
      const bool apart = records.find(name) != std::string::npos;
      paid += times > 0;
      paidTwice += times > 1;
      recorded += times > 0 && inHistory;
      lost += times > 0 && !inHistory && !apart;
      offeredAgain += times > 0 && inCart;
      cartLost += times == 0 && billed.find(name) != std::string::npos && !inCart && !apart;
    }
  }
  unsetenv("QUILLORA_SUBMIT_TIMEOUT_SECONDS");
  std::printf(
      "kill campaign: runs=%d windows=%d slow_runs=%d whole=%lldms prints=%d killed=%d nothing_left=%d paid=%d "
      "recorded=%d lost=%d paid_twice=%d offered_again=%d cart_lost=%d held_at_once=%d held_at_end=%d "
      "torn_xml=%d\n",
      runs, windows, slowRuns, static_cast<long long>(whole.count()), prints, killed, nothingLeft, paid, recorded, lost,
      paidTwice, offeredAgain, cartLost, heldAtOnce, heldAtEnd, torn);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(paidTwice, 0);
  EXPECT_EQ(offeredAgain, 0);
  EXPECT_EQ(cartLost, 0);
  EXPECT_EQ(torn, 0);
}

}  // namespace
