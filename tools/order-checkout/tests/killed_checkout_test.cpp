// A check-out from the cart killed at chosen moments against the local order server, then the
// order core started again on the same home: a paid order is settled and sent, an order that
// never reached the server leaves the cart whole, and nothing is offered for payment twice.
// Each moment is a step the server records (a request it holds, an order it took), never a
// span of time.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
};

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

  std::unique_ptr<ordersrv::TestProgram> CheckOut(const fs::path& appFolder) {
    return std::make_unique<ordersrv::TestProgram>(std::vector<std::string>{ORDER_CHECKOUT_PROGRAM,
                                                                            "cart",
                                                                            "--app",
                                                                            appFolder.string(),
                                                                            "--item",
                                                                            kPhoto + ":1001:1",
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
  // Paid and not yet confirmed: on disk as an order being submitted, its item still in the cart.
  EXPECT_EQ(Count(home.Status(), "state=\"submitting\""), 1u) << home.Status();
  EXPECT_NE(home.Cart().find("1001"), std::string::npos) << home.Cart();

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
    const std::string told = Start(app);
    EXPECT_EQ(told.find("told: The order you submitted on") != std::string::npos, c.told) << told;
    EXPECT_NE(told.find(c.settled), std::string::npos) << told;
    EXPECT_EQ(home.Status().find("<order "), std::string::npos) << home.Status();
    EXPECT_NE(home.Cart().find("1001"), std::string::npos) << home.Cart();
    // And a second start has nothing more to say.
    EXPECT_EQ(Start(app).find("told:"), std::string::npos);
  }
}

// Kills at random moments across the whole check-out, each on a home of its own; not run by
// default (--gtest_also_run_disabled_tests; KILL_CAMPAIGN_RUNS sets the count, 40 when unset).
// Per run: was the order paid, is it in the history after the next start, is its item still
// offered in the cart.
TEST_F(KilledCheckOut, DISABLED_Campaign) {
  const char* runsText = std::getenv("KILL_CAMPAIGN_RUNS");
  const int runs = runsText ? std::atoi(runsText) : 40;
  const fs::path quiet = root / "NoUploader.app";
  StageApp(quiet, server->Site(), false);
  // How long a whole check-out takes here, to spread the kills over.
  UseHome("measure");
  const auto begin = Clock::now();
  CheckOut(quiet)->Wait();
  const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> moment(0, long(whole.count()));
  int paid = 0, recorded = 0, lost = 0, offeredAgain = 0, cartLost = 0, held = 0;
  for (int run = 0; run < runs; ++run) {
    UseHome("run" + std::to_string(run));
    const size_t tookBefore = ServerTook();
    server->ClearRequests();
    auto checkOut = CheckOut(quiet);
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
    checkOut->Kill(SIGKILL);
    const std::string told = Start(quiet);
    const bool wasPaid = ServerTook() > tookBefore;
    const std::string status = home.Status();
    const bool inHistory = status.find("state=\"submited\"") != std::string::npos ||
                           status.find("state=\"Wait trans id\"") != std::string::npos;
    const bool inCart = home.Cart().find("1001") != std::string::npos;
    const bool heldApart = told.find("maybe=1") != std::string::npos;
    // The tool fills the cart before it checks out: a kill before that leaves no cart to lose.
    const bool cartFilled = ServerSaw(ordersrv::kRouteBilling);
    paid += wasPaid;
    recorded += wasPaid && inHistory;
    lost += wasPaid && !inHistory && !heldApart;
    offeredAgain += wasPaid && inCart;
    cartLost += cartFilled && !wasPaid && !inCart && !heldApart;
    held += heldApart;
  }
  std::printf(
      "kill campaign: runs=%d whole=%lldms paid=%d recorded=%d lost=%d offered_again=%d "
      "cart_lost=%d held_apart=%d\n",
      runs, static_cast<long long>(whole.count()), paid, recorded, lost, offeredAgain, cartLost, held);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(offeredAgain, 0);
  EXPECT_EQ(cartLost, 0);
}

}  // namespace
