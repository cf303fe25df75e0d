// Check-out from the cart to a recorded order, on a virtual X display against the order
// server started here with a catalog of two vendors; the pages are filled as a person would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "cart_test_support.h"
#include "dialog_run.h"
#include "order/cart/checkout_lease.h"
#include "order/checkout/dlg_checkout.h"
#include "order/history/history_manager.h"
#include "order/history/submitting_records.h"
#include "order_server/order_server.h"
#include "order_test_env.h"
#include "qim/window/application.h"
#include "qim/window/headless_driver.h"
#include "virtual_display.h"
#include "web_engine_leaks.h"

namespace OrderProducts {
namespace {

namespace fs = std::filesystem;
using carttest::Make;

// Vendor 2 makes product 2001; the order server prices from the same catalog.
std::string TwoVendorCatalog() {
  std::string catalog = carttest::ReadText(std::string(ordersrv::CatalogDataDir()) + "/catalog.xml");
  carttest::ReplaceAll(catalog, "  </vendors>",
                       "    <vendor id=\"2\" name=\"Second Lab\"><desc>Pages.</desc></vendor>\n  </vendors>");
  carttest::ReplaceAll(catalog, "<product id=\"2001\" vid=\"1\"", "<product id=\"2001\" vid=\"2\"");
  return catalog;
}

class World : public ::testing::Environment {
 public:
  void SetUp() override {
    ordertest::UseFolders(root.Path());
    const fs::path data = fs::path(root.Path()) / "data";
    fs::copy(ordersrv::CatalogDataDir(), data, fs::copy_options::recursive);
    std::ofstream(data / "catalog.xml") << TwoVendorCatalog();
    ordersrv::ServerOptions options;
    options.dataDir = data.string();
    options.storeDir = root / "store";
    server = std::make_unique<ordersrv::OrderServer>(options);
    ASSERT_TRUE(server->Start()) << server->LastError();
    std::string keys = ordertest::PlistKey("port", "80");
    for (const char* key : {"hostsite", "catalogsite", "orderstatussite", "deletesite", "webbillingsite", "uploadsite",
                            "completesite", "filesizesite"}) {
      keys += ordertest::PlistKey(key, server->Site());
    }
    ASSERT_TRUE(ordertest::StageCartaneBundle(root.Path(), keys));
    fs::copy(CARTANE_RESOURCES_DIR, fs::path(root.Path()) / "Cartane.bundle/Contents/Resources",
             fs::copy_options::recursive);
    fs::copy(UPLOADER_STUB_APP, fs::path(root.Path()) / "Remsa.app", fs::copy_options::recursive);
    setenv("HISTORY_UPLOADER_RECORD", (root / "uploader.txt").c_str(), 1);
  }
  void TearDown() override { server.reset(); }
  static inline ordersrv::ScratchDir root;
  static inline std::unique_ptr<ordersrv::OrderServer> server;
};
const auto* const g_world = ::testing::AddGlobalTestEnvironment(new World);

// The print-ordering library's side: a worker that reports and finishes as the mode says.
struct Hook {
  enum class Mode { kOk, kFail, kAfterOrderData, kNever } mode = Mode::kOk;
  CCart* cart = nullptr;
  std::thread worker;
  std::vector<uint32_t> reported;
  std::atomic<bool> ended{false};  // the check-out is over: a worker that never finishes goes

  static int Start(void* context) {
    auto& self = *static_cast<Hook*>(context);
    self.worker = std::thread([&self] {
      if (self.mode == Mode::kNever) {
        // Reports on, also while the dialog closes, and never finishes.
        PreProgressParam progress{};
        progress.percent = 50;
        while (!self.ended) {
          self.cart->SetPreProcessProgress(progress);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return;
      }
      for (uint32_t percent : {20u, 60u, 100u}) {
        PreProgressParam progress{};
        const std::u16string text = u"Preparing " + std::u16string(1, u'0' + char16_t(percent / 20));
        std::memcpy(progress.text, text.c_str(), (text.size() + 1) * sizeof(char16_t));
        progress.percent = percent;
        self.cart->SetPreProcessProgress(progress);
        self.reported.push_back(percent);
      }
      if (self.mode == Mode::kFail) {
        PreProcessFailInfo failure{};
        std::memcpy(failure.message, u"Disk full", sizeof u"Disk full");
        failure.code = 28;
        self.cart->PreProcessFinish(0, &failure);
        return;
      }
      if (self.mode == Mode::kAfterOrderData) {
        // Finishes only once the page has handed its order data over.
        const auto submitted = [] {
          const auto routes = World::server->RouteSequence();
          return std::find(routes.begin(), routes.end(), "billing-submit") != routes.end();
        };
        while (!submitted()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      self.cart->PreProcessFinish(1, nullptr);
    });
    return 0;
  }
  ~Hook() {
    ended = true;
    if (worker.joinable()) worker.join();
  }
};

int OnResult(int, char16_t*, void*) {
  return 0;
}

const std::vector<std::pair<std::string, std::string>> kPersonFills = {
    {"shipname", "Ann Adams"}, {"shipstreet", "1 Main St"},       {"shipcity", "Springfield"},
    {"shipzip", "12345"},      {"creditnum", "4111111111111111"}, {"cvv2Number", "737"}};

class CartCheckOutTest : public ::testing::Test {
 public:
  void SetUp() override {
    if (!qim::display::test::UseVirtualDisplay()) GTEST_SKIP() << "Xvfb is needed (tools/install-deps)";
    driver.GetBackEnd().SetStallMs(10000);
    World::server->ClearFaults();
    World::server->ClearRequests();
    World::server->SetBillingGivesTransactionId(true);
    fs::remove(World::root / "uploader.txt");
    config = ordertest::MakeConfig();
    manager = Make<carttest::CatalogOnlyManager>(config, World::root / "data/catalog.xml");
    history = Make<CHistoryManager>();
    history->SetGlobalConfig(config);
    history->Init();
    // The tests share one home, and a cart is saved as it fills: each starts from none.
    fs::remove(carttest::Utf8(config->GetUserOrderFolder()) + "/carthistory.xml");
    cart = Make<CCart>(manager, history);
    cart->SetGlobalConfig(config);
    // Two items of vendor 1 (crop, fit in) and one of vendor 2.
    carttest::Fill(cart, {{eResJpg, u"photo", u"/pictures/pano.jpg", 1, 11, u"<view/>"}},
                   {{1, u"", {{1001, 2, 0, 31, u"<paper kind=\"lustre\"/>", u""}}},
                    {2, u"", {{2001, 1, 0, 32, u"", u""}}},
                    {3, u"", {{1002, 1, 0, 33, u"", u""}}}});
    cart->Item(0)->Product(0)->SetPositionMode(ePositionCrop);
    cart->Item(2)->Product(0)->SetPositionMode(ePositionFitIn);
    hook.cart = cart;
    cart->SetImagePreProcess(&Hook::Start);
    page = std::make_unique<ordercheckout::PageDriver>(kPersonFills, std::vector<std::string>{"Button_presubmit"}, "");
    hook.reported.clear();
    hook.mode = Hook::Mode::kOk;
    CDlgCheckOut::SetDefaultPageObserver([this](CDlgCheckOut& dialog) {
      if (onPage) onPage(dialog);
      page->OnPage(dialog);
    });
  }
  void TearDown() override {
    CDlgCheckOut::SetDefaultPageObserver(nullptr);
    cart = nullptr;
    history = nullptr;
    manager = nullptr;
    if (config) config->Release();
  }
  std::string HistoryFile(const std::string& name) const {
    return carttest::Utf8(history->HistoryFolder().c_str()) + "/" + name;
  }
  int32_t CheckOut(PreProcessFailInfo* fail = nullptr) {
    return cart->CheckOut(&OnResult, nullptr, nullptr, &hook, fail);
  }

  qim::HeadlessDriver driver;
  CGlobalConfig* config = nullptr;
  COprAutoPtr<carttest::CatalogOnlyManager> manager;
  COprAutoPtr<CHistoryManager> history;
  COprAutoPtr<CCart> cart;
  Hook hook;
  std::unique_ptr<ordercheckout::PageDriver> page;
  std::function<void(CDlgCheckOut&)> onPage;
};

TEST_F(CartCheckOutTest, ACartBecomesARecordedOrderAndTheUploaderStarts) {
  ASSERT_EQ(CheckOut(), 0);
  EXPECT_EQ(hook.reported, (std::vector<uint32_t>{20, 60, 100}));

  // The request: client info, then one suborder per vendor in catalog order.
  const auto requests = World::server->Requests();
  ASSERT_FALSE(requests.empty());
  const std::string& body = requests[0].body;
  EXPECT_NE(body.find("<clientinfo>"), std::string::npos) << body;
  const size_t first = body.find("<suborder id=\"1\">"), second = body.find("<suborder id=\"2\">");
  ASSERT_NE(first, std::string::npos) << body;
  ASSERT_NE(second, std::string::npos) << body;
  const std::string firstOrder = body.substr(first, second - first), secondOrder = body.substr(second);
  EXPECT_NE(firstOrder.find("<vendor id=\"1\""), std::string::npos);
  EXPECT_NE(secondOrder.find("<vendor id=\"2\" name=\"Second Lab\""), std::string::npos);
  EXPECT_NE(firstOrder.find("<position>crop</position>"), std::string::npos);
  EXPECT_NE(firstOrder.find("<position>fitin</position>"), std::string::npos);
  EXPECT_NE(firstOrder.find("<paper kind=\"lustre\"/>"), std::string::npos);
  size_t lines = 0;
  for (size_t at = firstOrder.find("<orderline"); at != std::string::npos; at = firstOrder.find("<orderline", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 2u);
  // The picture is named, its folder is not; the order file keeps the whole path.
  EXPECT_NE(body.find("path=\"pano.jpg\""), std::string::npos) << body;
  EXPECT_EQ(body.find("/pictures/"), std::string::npos) << body;

  // Recorded in state "submited", the cart empty and saved, the uploader started bare.
  const uint32_t id = cart->Order().orderId;
  ASSERT_NE(id, 0u);
  EXPECT_NE(carttest::ReadText(HistoryFile(std::to_string(id) + ".xml")).find("path=\"/pictures/pano.jpg\""),
            std::string::npos);
  const std::string status = carttest::ReadText(HistoryFile("orderstats.xml"));
  EXPECT_NE(status.find(std::to_string(id)), std::string::npos) << status;
  EXPECT_NE(status.find("submited"), std::string::npos) << status;
  EXPECT_EQ(cart->ItemCount(), 0u);
  const std::string saved = carttest::ReadText(carttest::Utf8(config->GetUserOrderFolder()) + "/carthistory.xml");
  EXPECT_NE(saved, "<missing>");
  EXPECT_EQ(saved.find("1001"), std::string::npos) << saved;
  EXPECT_EQ(carttest::WaitForRecordedLine(World::root / "uploader.txt").substr(0, 2), "0 ");
}

TEST_F(CartCheckOutTest, VariantsKeepEveryPaidOrder) {
  struct Variant {
    const char* name;
    Hook::Mode mode;
    std::function<void(CartCheckOutTest&)> arrange;
    int32_t result;
    bool recorded;
    const char* state;  // in orderstats.xml when recorded
    bool cartKept;
    bool recovery;
  };
  const Variant variants[] = {
      {"no transaction id", Hook::Mode::kOk,
       [](CartCheckOutTest&) { World::server->SetBillingGivesTransactionId(false); }, 0, true, "Wait trans id", false,
       false},
      // The page submits on its own before the pictures are ready.
      {"order data before the pre-processing finished", Hook::Mode::kAfterOrderData,
       [](CartCheckOutTest& t) {
         t.page = std::make_unique<ordercheckout::PageDriver>(
             kPersonFills, std::vector<std::string>{"Button_presubmit", "Button_submit"}, "");
       },
       0, true, "submited", false, false},
      // Nothing is paid for that is not on disk first: the order never leaves, and the prints go
      // back to the cart.
      {"a record that cannot be written before the submit", Hook::Mode::kOk,
       [](CartCheckOutTest& t) {
         t.onPage = [&t](CDlgCheckOut&) {
           // A folder where the record of the prints being paid for goes.
           for (const std::string& record : SubmittingRecordFiles(t.HistoryFile(""))) {
             fs::remove(record);
             fs::create_directories(record);
           }
         };
       },
       kCheckOutSubmitFailed, false, nullptr, true, false},
      {"history that cannot be written once the order has left", Hook::Mode::kOk,
       [](CartCheckOutTest& t) {
         t.onPage = [&t](CDlgCheckOut& dialog) {
           if (dialog.GetResult() != kCheckOutOrderReturned) return;
           fs::remove(t.HistoryFile("orderstats.xml"));
           fs::create_directories(t.HistoryFile("orderstats.xml"));
         };
       },
       -1, false, nullptr, false, true},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    TearDown();
    SetUp();
    onPage = nullptr;
    hook.mode = v.mode;
    if (v.arrange) v.arrange(*this);
    const int32_t result = CheckOut();
    EXPECT_EQ(result, v.result);
    const auto routes = World::server->RouteSequence();
    EXPECT_EQ(std::count(routes.begin(), routes.end(), "billing-submit"), v.result == kCheckOutSubmitFailed ? 0 : 1);
    EXPECT_EQ(cart->ItemCount(), v.cartKept ? 3u : 0u);
    // What may have been paid for is kept apart from the cart, with its record, for the next start.
    const std::string saved = carttest::ReadText(carttest::Utf8(config->GetUserOrderFolder()) + "/carthistory.xml");
    EXPECT_EQ(saved.find("1001") != std::string::npos, v.cartKept) << saved;
    EXPECT_EQ(SubmittingRecordFiles(HistoryFile("")).size(), v.recovery ? 1u : 0u);
    const std::string status = carttest::ReadText(HistoryFile("orderstats.xml"));
    if (v.recorded) {
      EXPECT_NE(status.find(v.state), std::string::npos) << status;
    }
    const std::string recovery = carttest::Utf8(cart->LastRecoveryFile().c_str());
    EXPECT_EQ(!recovery.empty(), v.recovery);
    if (v.recovery) {
      struct stat info {};
      ASSERT_EQ(stat(recovery.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600u);
      EXPECT_NE(carttest::ReadText(recovery).find("&lt;orderid&gt;"), std::string::npos);  // kept as text
    }
    if (hook.worker.joinable()) hook.worker.join();
    fs::remove_all(HistoryFile(""));
  }
}

using OrderSafety = CartCheckOutTest;

// The page hands the order over, but the pictures never come: the wait ends, the order is
// kept for the next start and the buyer is told it was placed (-1); its prints stay apart from
// the cart, so they are not paid for twice.
TEST_F(OrderSafety, CheckoutDataNeverCame) {
  hook.mode = Hook::Mode::kNever;
  page = std::make_unique<ordercheckout::PageDriver>(kPersonFills,
                                                     std::vector<std::string>{"Button_presubmit", "Button_submit"}, "");
  cart->SetPreProcessWaitLimit(std::chrono::milliseconds(500));
  EXPECT_EQ(CheckOut(), -1);
  hook.ended = true;
  if (hook.worker.joinable()) hook.worker.join();
  EXPECT_EQ(cart->ItemCount(), 0u);
  EXPECT_EQ(carttest::ReadText(HistoryFile("orderstats.xml")).find("<order "), std::string::npos);
  const std::string kept = carttest::Utf8(cart->LastRecoveryFile().c_str());
  ASSERT_NE(kept.find("/history/unrecorded-"), std::string::npos) << kept;
  // What the next start needs to record it: the order data and the items it was placed for.
  COprAutoPtr<CCart> recorded = Make<CCart>(manager.get(), history.get());
  recorded->SetGlobalConfig(config);
  ASSERT_TRUE(recorded->LoadKeptOrder(cart->LastRecoveryFile().c_str()));
  EXPECT_NE(recorded->Order().orderId, 0u);
  EXPECT_EQ(recorded->ItemCount(), 3u);
  // The next start records it from that file, and the record of the prints being paid for goes.
  ASSERT_EQ(SubmittingRecordFiles(HistoryFile("")).size(), 1u);
  COprAutoPtr<CHistoryManager> next = Make<CHistoryManager>();
  next->SetGlobalConfig(config);
  next->Init();
  COprAutoPtr<CCart> saved = Make<CCart>(manager.get(), next.get());
  saved->SetGlobalConfig(config);
  saved->Init();
  next->ResumeOrders(saved);
  EXPECT_TRUE(SubmittingRecordFiles(HistoryFile("")).empty());
  EXPECT_EQ(saved->ItemCount(), 0u);
  EXPECT_TRUE(next->TakeSettledOrders().empty());
}

// The recovery files in the history folder that are not among `earlier`.
std::vector<fs::path> UnrecordedFiles(const std::string& historyFolder, const std::vector<fs::path>& earlier = {}) {
  std::vector<fs::path> files;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(historyFolder, ignored))
    if (entry.path().filename().string().rfind(CCart::kKeptOrderPrefix, 0) == 0 &&
        std::find(earlier.begin(), earlier.end(), entry.path()) == earlier.end())
      files.push_back(entry.path());
  return files;
}

// A run killed the moment the page has returned the order data, before anything acts on it:
// the order is on disk for the next start to record. Once recorded, that copy goes.
TEST_F(OrderSafety, TheOrderIsOnDiskOnceThePageReturnsIt) {
  const std::vector<fs::path> earlier = UnrecordedFiles(HistoryFile(""));
  std::vector<fs::path> atReturn;
  const fs::path snapshot = World::root / "kept-at-return.xml";
  onPage = [&](CDlgCheckOut& dialog) {
    if (dialog.GetResult() != kCheckOutOrderReturned || !atReturn.empty()) return;
    atReturn = UnrecordedFiles(HistoryFile(""), earlier);
    if (atReturn.size() == 1) fs::copy_file(atReturn[0], snapshot, fs::copy_options::overwrite_existing);
  };
  ASSERT_EQ(CheckOut(), 0);
  ASSERT_EQ(atReturn.size(), 1u) << "a recovery copy when the page returned the order";
  COprAutoPtr<CCart> next = Make<CCart>(manager.get(), history.get());
  next->SetGlobalConfig(config);
  ASSERT_TRUE(next->LoadKeptOrder(qim::pc::ToUtf16(snapshot.string()).c_str()));
  EXPECT_EQ(next->Order().orderId, cart->Order().orderId);
  EXPECT_EQ(next->ItemCount(), 3u);
  EXPECT_TRUE(UnrecordedFiles(HistoryFile(""), earlier).empty()) << "the copy goes once the history holds the order";
  EXPECT_TRUE(cart->LastRecoveryFile().empty());
}

// From the moment it takes its prints until it ends, the check-out holds the lease named by their
// record, so no settling elsewhere judges the order (on the billing page or with the answer to
// its submit on its way); lease and lock file go when the check-out ends.
TEST_F(OrderSafety, TheCheckOutHoldsItsLeaseFromTakingItsPrintsToItsEnd) {
  std::optional<std::string> record;
  std::vector<int32_t> heldAt;  // pre-submit states at which another could not take the lease
  onPage = [&](CDlgCheckOut& dialog) {
    if (!record) record = cart->OrderCart().RecordName();
    CheckOutLease other(history->HistoryFolder(), *record);
    if (!other.TryHold())
      heldAt.push_back(dialog.GetResult() == kCheckOutOrderReturned ? 99 : dialog.GetPreSubmitState());
  };
  ASSERT_EQ(CheckOut(), 0);
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->empty());
  EXPECT_NE(std::find(heldAt.begin(), heldAt.end(), kPreSubmitIdle), heldAt.end()) << "on the billing page";
  EXPECT_NE(std::find(heldAt.begin(), heldAt.end(), 99), heldAt.end()) << "with the order's answer";
  EXPECT_FALSE(fs::exists(HistoryFile(CheckOutLease::FileName(*record) + ".lock")));
  CheckOutLease after(history->HistoryFolder(), *record);
  EXPECT_TRUE(after.TryHold());
}

TEST_F(CartCheckOutTest, AFailedPreProcessingThenLeavingRecordsNothingAndHandsTheFailureBack) {
  hook.mode = Hook::Mode::kFail;
  // Once the failure has closed the progress window, the buyer closes the dialog.
  onPage = [](CDlgCheckOut& dialog) {
    if (dialog.GetPreSubmitState() == kPreSubmitPageLoaded) {
      qim::Application::Get().PostMessage(&dialog, kMsgQuitCheckOut, 0, 0);
    }
  };
  PreProcessFailInfo fail{};
  EXPECT_EQ(CheckOut(&fail), kCheckOutLeft);
  EXPECT_EQ(fail.code, 28);
  EXPECT_EQ(std::u16string(fail.message), u"Disk full");
  EXPECT_EQ(cart->ItemCount(), 3u);
  EXPECT_EQ(carttest::ReadText(HistoryFile("orderstats.xml")).find("<order "), std::string::npos);
}

TEST_F(CartCheckOutTest, OrderDataMissingAPartIsKeptAsItCame) {
  const std::string returned =
      "<requests><randomnum>R</randomnum><orderid>12</orderid><transactionid>T</transactionid>"
      "<address><name>Ann</name></address></requests>";
  EXPECT_EQ(cart->SaveAndUploadSubmitFiles(returned.data(), int(returned.size())), 0);
  EXPECT_EQ(cart->ItemCount(), 3u);
  const std::string recovery = carttest::Utf8(cart->LastRecoveryFile().c_str());
  CPubXmlParser kept;
  ASSERT_TRUE(kept.Open(cart->LastRecoveryFile().c_str()));
  CPubXmlNode returnedNode;
  ASSERT_TRUE(kept.GetRootNode().GetFirstChildByName(u"returned", returnedNode));
  CQimStringW text;
  returnedNode.GetContentValue(text);
  EXPECT_EQ(carttest::Utf8(static_cast<const char16_t*>(text)), returned);
  EXPECT_NE(recovery.find("/history/unrecorded-"), std::string::npos) << recovery;
  // Without its total the order cannot be recorded later either: the file stays for a person.
  COprAutoPtr<CCart> recorded = Make<CCart>(manager.get(), history.get());
  recorded->SetGlobalConfig(config);
  EXPECT_FALSE(recorded->LoadKeptOrder(cart->LastRecoveryFile().c_str()));
}

// Another window on this home took every print for its own check-out: this window says so in
// words and sends nothing; once the other gives them back, they are this window's to pay for.
TEST_F(CartCheckOutTest, AWindowWhosePrintsWereAllTakenSaysSoAndSendsNothing) {
  COprAutoPtr<CCart> other = Make<CCart>(manager, history);
  other->SetGlobalConfig(config);
  ASSERT_EQ(other->Init(), 0u);
  ASSERT_EQ(other->TakeForCheckOut(), 1);
  std::vector<std::u16string> said;
  const FPResult capture = [](int, char16_t* text, void* context) {
    static_cast<std::vector<std::u16string>*>(context)->push_back(text ? text : u"");
    return 0;
  };
  EXPECT_EQ(cart->CheckOut(capture, nullptr, nullptr, &said, nullptr), CCart::kCheckOutNothingLeft);
  EXPECT_TRUE(World::server->Requests().empty()) << "no empty order";
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find(u"another window"), std::u16string::npos) << carttest::Utf8(said[0].c_str());
  EXPECT_EQ(cart->ItemCount(), 0u) << "nor are they offered here";
  other->EndCheckOut(kCheckOutLeft);
  IOurList* offered = nullptr;
  ASSERT_EQ(cart->GetItemList(&offered), 0u);
  EXPECT_EQ(offered->GetItemCount(), 3u);
  offered->Release();
}

TEST_F(CartCheckOutTest, AProductWithoutAVendorIsNotOrdered) {
  carttest::Fill(cart, {}, {{9, u"", {{9999, 1, -1, 0, u"", u""}}}});
  EXPECT_EQ(CheckOut(), 1);
  EXPECT_TRUE(World::server->Requests().empty());
}

}  // namespace
}  // namespace OrderProducts
