/*
 * Drives a whole CCartaneManager against a local order server and a scratch folder, and checks
 * what a host would see: callbacks, files on disk, stored versions and the objects handed out. The
 * usual path is NewManager, Start through a ManagerRecorder, a wait for a reported step, Stop,
 * then the assertions and Release. SetUp resets the server and points the manager at the scratch
 * folder before that. Faults set on single routes stage slow, stalled or missing answers. The last
 * test checks the file name filter alone, without a manager.
 */
#include "order/manager/cartane_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "manager_recorder.h"
#include "order/updates/version_mgr.h"
#include "order_test_env.h"
#include "qim/pc/utf.h"

namespace OrderProducts {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ordersrv::Fault;
using ordersrv::FaultKind;
using Steps = std::vector<std::pair<int, int>>;

// The staged list also holds names that must never become files, and a last
// name without its ';'.
constexpr char kResourceFiles[] = "preview.png;../escape.png;/tmp/absolute.png;product.xml;..;trailing.png";
constexpr uint32_t kProducts[] = {1001, 1002, 1003, 1004, 2001, 2002, 2003, 2004};

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    local_.Reset();
    ordertest::UseFolders(root_.Path());
  }
  // The reference taken here is the caller's only one, so a test that ends with Release destroys
  // the manager; LastReleaseWithoutStopLeavesNoThreadBehind relies on that and expects the count
  // 0.
  CCartaneManager* NewManager() {
    auto* manager = new CCartaneManager;
    manager->AddRef();
    return manager;
  }
  std::vector<std::string> ResourceRequests() {
    std::vector<std::string> paths;
    for (const auto& request : local_.Server().Requests()) {
      if (request.route == ordersrv::kRouteResources) paths.push_back(request.path);
    }
    return paths;
  }
  std::string ResourcesFolder(CCartaneManager* manager) {
    return qim::pc::ToUtf8(manager->Config()->GetResourcesFolder());
  }
  // Reads the version file from disk through a fresh CVersionMgr instead of asking the manager, so
  // it shows what the next start would find. The lookup's result is not checked: the tests read 0
  // as no version stored for this product.
  uint32_t LocalVersion(CCartaneManager* manager, uint32_t id) {
    char16_t path[CGlobalConfig::kPathCapacity] = {};
    manager->Config()->GetResVerFile(path);
    CVersionMgr versions;
    versions.LoadVersion(path);
    uint32_t version = 0;
    versions.GetProductResVersionByProdID(id, &version);
    return version;
  }

  ordertest::LocalServer& local_ = ordertest::LocalServer::Get(false, kResourceFiles);
  ordersrv::ScratchDir root_;
};

TEST_F(ManagerTest, FirstStartRunsEveryStepInOrderAndFetchesOutdatedResources) {
  ordertest::ManagerRecorder recorder;
  CCartaneManager* manager = NewManager();
  ASSERT_EQ(recorder.Start(manager), 0u);
  ASSERT_TRUE(recorder.WaitForStep(eStepResourceDownloadsFinished));
  ICart* cart = nullptr;
  ASSERT_EQ(manager->GetCart(&cart), 0u);
  IOurList* items = nullptr;
  ASSERT_EQ(cart->GetItemList(&items), 0u);
  EXPECT_EQ(items->GetItemCount(), 0u);
  items->Release();
  cart->Release();
  IHistoryManager* history = nullptr;
  ASSERT_EQ(manager->GetHistoryManager(&history), 0u);
  history->Release();
  EXPECT_EQ(manager->GetHistoryManager(nullptr), 1u);
  // Stop comes before the recorder is inspected: the vectors are read below without the recorder's
  // mutex, which needs the manager's threads to have ended.
  manager->Stop();

  // Pairs are (step, result). Steps 3, 4 and 9 come from the start thread, then 1, 2, 5 and 10
  // from the resource thread, so the sequence is not ascending.
  EXPECT_EQ(recorder.steps, (Steps{{3, 0}, {4, 0}, {9, 0}, {1, 0}, {2, 0}, {5, 0}, {10, 0}}));
  std::vector<std::string> routes = local_.Server().RouteSequence();
  EXPECT_EQ(std::vector<std::string>(routes.begin(), routes.begin() + 3),
            (std::vector<std::string>{"hosts", "catalog", "cataversion"}));
  std::vector<std::string> expectedFiles;
  // Eight products with two accepted names each give 16 requests, product by product. The other
  // four names in kResourceFiles must not show up at all, not even as a failed request.
  for (uint32_t id : kProducts) {
    for (const char* name : {"preview.png", "product.xml"}) {
      expectedFiles.push_back("/ovelt/resources/" + std::to_string(id) + "/" + name);
    }
  }
  EXPECT_EQ(ResourceRequests(), expectedFiles);
  ASSERT_EQ(recorder.resourceLists.size(), 1u);
  EXPECT_EQ(recorder.resourceLists[0], std::vector<uint32_t>(std::begin(kProducts), std::end(kProducts)));
  ASSERT_EQ(recorder.productsDone.size(), std::size(kProducts));

  const std::string resources = ResourcesFolder(manager);
  for (uint32_t id : kProducts) {
    EXPECT_TRUE(fs::exists(resources + "/" + std::to_string(id) + "/preview.png")) << id;
    EXPECT_TRUE(fs::exists(resources + "/" + std::to_string(id) + "/product.xml")) << id;
  }
  // Names that would leave the product folder are never fetched nor written.
  EXPECT_FALSE(fs::exists(resources + "/escape.png"));
  // A plain name like this would pass the name filter; it is absent because an entry counts only
  // when its ';' is there, and the last one has none.
  EXPECT_FALSE(fs::exists(resources + "/1001/trailing.png"));
  EXPECT_EQ(LocalVersion(manager, 1001), 3u);
  EXPECT_EQ(LocalVersion(manager, 2002), 2u);
  char16_t newVersions[CGlobalConfig::kPathCapacity] = {};
  manager->Config()->GetNewResVerFile(newVersions);
  EXPECT_FALSE(fs::exists(qim::pc::ToUtf8(newVersions)));

  IProductCatalog* catalog = nullptr;
  ASSERT_EQ(manager->GetProductCatalog(&catalog), 0u);
  ICatalog* group = nullptr;
  EXPECT_EQ(catalog->GetCatalogByName(u"PanoramaPages", &group), 0u);
  group->Release();
  catalog->Release();
  // Stopped: the cart and the history are no longer handed out, and the cart was saved.
  ICart* stoppedCart = nullptr;
  EXPECT_EQ(manager->GetCart(&stoppedCart), 1u);
  EXPECT_TRUE(fs::exists(qim::pc::ToUtf8(manager->Config()->GetUserOrderFolder()) + "/carthistory.xml"));
  manager->Release();

  // The next start finds everything current: hosts and versions only.
  local_.Server().ClearRequests();
  // A recorder only appends, so the second run needs its own; the scratch folder stays the same,
  // which is what lets this manager find the files of the first.
  ordertest::ManagerRecorder again;
  CCartaneManager* second = NewManager();
  ASSERT_EQ(again.Start(second), 0u);
  ASSERT_TRUE(again.WaitForStep(eStepResourceDownloadsFinished));
  second->Stop();
  // Steps 3 and 4 are missing because the catalog is not downloaded again. Step 5 is still
  // reported although no product is outdated, so a host can wait for it in this case too.
  EXPECT_EQ(again.steps, (Steps{{9, 0}, {1, 0}, {2, 0}, {5, 0}, {10, 0}}));
  EXPECT_EQ(local_.Server().RouteSequence(), (std::vector<std::string>{"hosts", "cataversion"}));
  EXPECT_TRUE(again.productsDone.empty());
  second->Release();
}

TEST_F(ManagerTest, StartLoadsTheSavedCartAndTheOrderHistory) {
  // What an earlier run left in the user order folder.
  CGlobalConfig* earlier = ordertest::MakeConfig(u"USD");
  const fs::path orders = qim::pc::ToUtf8(earlier->GetUserOrderFolder());
  earlier->Release();
  fs::create_directories(orders / "history");
  fs::copy_file(fs::path(CART_FIXTURES_DIR) / "carthistory.xml", orders / "carthistory.xml");
  fs::copy_file(fs::path(HISTORY_FIXTURES_DIR) / "orderstats-1207.xml", orders / "history/orderstats.xml");
  fs::copy_file(fs::path(HISTORY_FIXTURES_DIR) / "order-1207.xml", orders / "history/1207.xml");

  ordertest::ManagerRecorder recorder;
  CCartaneManager* manager = NewManager();
  ASSERT_EQ(recorder.Start(manager), 0u);
  // Step 9 is enough here: the cart and the history must be loaded before the manager reports it,
  // otherwise the calls below would race with the start thread.
  ASSERT_TRUE(recorder.WaitForStep(eStepStartFinished));
  ICart* cart = nullptr;
  ASSERT_EQ(manager->GetCart(&cart), 0u);
  IOurList* items = nullptr;
  ASSERT_EQ(cart->GetItemList(&items), 0u);
  EXPECT_EQ(items->GetItemCount(), 2u);
  items->Release();
  cart->Release();
  IHistoryManager* history = nullptr;
  ASSERT_EQ(manager->GetHistoryManager(&history), 0u);
  IOurList* listed = nullptr;
  ASSERT_EQ(history->GetHistoryOrders(&listed), 0u);
  ASSERT_EQ(listed->GetItemCount(), 1u);
  IOprUnknown* item = nullptr;
  ASSERT_EQ(listed->GetItem(0, &item), 0u);
  uint32_t orderId = 0;
  EXPECT_EQ(static_cast<IHistoryPrintOrder*>(item)->GetOrderID(&orderId), 0u);
  EXPECT_EQ(orderId, 1207u);
  item->Release();
  listed->Release();
  history->Release();
  manager->Stop();
  manager->Release();
}

TEST_F(ManagerTest, AskDownloadAnsweringOneOrMissingEmptiesTheQueue) {
  for (bool withAsk : {true, false}) {
    // New folders in each pass, so that the second one also begins with no stored versions and
    // every product outdated.
    ordersrv::ScratchDir folders;
    ordertest::UseFolders(folders.Path());
    local_.Server().ClearRequests();
    ordertest::ManagerRecorder recorder;
    // The answer 1 drops the product, 0 keeps it. With withAsk false the manager gets a null
    // callback, and the test expects the same empty list.
    recorder.ask = [](uint32_t) { return 1; };
    CCartaneManager* manager = NewManager();
    ASSERT_EQ(recorder.Start(manager, withAsk), 0u);
    ASSERT_TRUE(recorder.WaitForStep(eStepResourceDownloadsFinished)) << withAsk;
    manager->Stop();
    ASSERT_EQ(recorder.resourceLists.size(), 1u);
    EXPECT_TRUE(recorder.resourceLists[0].empty());
    EXPECT_TRUE(ResourceRequests().empty());
    EXPECT_EQ(recorder.steps.back(), std::make_pair(10, 0));
    // Not fetched: still outdated at the next start.
    EXPECT_EQ(LocalVersion(manager, 1001), 0u);
    manager->Release();
  }
}

TEST_F(ManagerTest, HighPriorityProductsAreFetchedFirst) {
  ordertest::ManagerRecorder recorder;
  CCartaneManager* manager = NewManager();
  bool moved = false;
  // Calls SetHighPriProd from inside the manager's own callback, so the manager must not hold a
  // lock there that this call would wait for. The moved flag limits it to the first question, so
  // the queue is reordered while products are still being asked about.
  recorder.ask = [&](uint32_t) {
    if (!moved) {
      moved = true;
      // 4242 is no known product and must be ignored, just as the null array with count 2 must be.
      uint32_t first[] = {2002, 1002, 4242};
      manager->SetHighPriProd(first, 3);
      manager->SetHighPriProd(nullptr, 2);
    }
    return 0;
  };
  ASSERT_EQ(recorder.Start(manager), 0u);
  ASSERT_TRUE(recorder.WaitForStep(eStepResourceDownloadsFinished));
  manager->Stop();
  // 2002 and 1002 move to the front in the order given; the other six keep their relative order
  // behind them.
  EXPECT_EQ(recorder.resourceLists.at(0), (std::vector<uint32_t>{2002, 1002, 1001, 1003, 1004, 2001, 2003, 2004}));
  std::vector<uint32_t> done;
  for (const auto& [id, result] : recorder.productsDone) done.push_back(id);
  EXPECT_EQ(done, (std::vector<uint32_t>{2002, 1002, 1001, 1003, 1004, 2001, 2003, 2004}));
  manager->Release();
}

TEST_F(ManagerTest, StopDuringASlowDownloadJoinsPromptly) {
  Fault drip;
  drip.kind = FaultKind::kSlowDrip;
  drip.dripBytes = 8;
  drip.dripInterval = 200ms;
  local_.Server().SetFault(ordersrv::kRouteResources, drip);
  ordertest::ManagerRecorder recorder;
  CCartaneManager* manager = NewManager();
  ASSERT_EQ(recorder.Start(manager), 0u);
  // Polls until the first resource request has arrived, for at least 10 seconds in the worst case
  // (2000 sleeps of 5 ms), so Stop is not called before a download has started.
  for (int waited = 0; ResourceRequests().empty() && waited < 2000; ++waited) std::this_thread::sleep_for(5ms);
  ASSERT_FALSE(ResourceRequests().empty());
  std::this_thread::sleep_for(100ms);
  const auto before = std::chrono::steady_clock::now();
  manager->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  // The interrupted file is the last one requested: neither product.xml nor another product may
  // follow after Stop.
  EXPECT_EQ(ResourceRequests().size(), 1u);
  ASSERT_EQ(recorder.productsDone.size(), 1u);
  EXPECT_EQ(recorder.productsDone[0], std::make_pair(1001u, -1));
  // The interrupted file left nothing behind, and the product stays outdated.
  const std::string folder = ResourcesFolder(manager) + "/1001";
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(LocalVersion(manager, 1001), 0u);
  EXPECT_EQ(manager->GetStatus(), CCartaneManager::kStopped);
  manager->Release();
}

TEST_F(ManagerTest, StopDuringAStalledCatalogRequestJoinsPromptly) {
  Fault stall;
  stall.kind = FaultKind::kStall;
  local_.Server().SetFault(ordersrv::kRouteCatalog, stall);
  ordertest::ManagerRecorder recorder;
  CCartaneManager* manager = NewManager();
  ASSERT_EQ(recorder.Start(manager), 0u);
  ASSERT_TRUE(recorder.WaitForStep(eStepCatalogDownloadBegins));
  std::this_thread::sleep_for(100ms);
  const auto before = std::chrono::steady_clock::now();
  manager->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  // The aborted request fails the catalog step and with it the start; no step of the resource
  // thread may appear.
  EXPECT_EQ(recorder.steps, (Steps{{3, 0}, {4, -1}, {9, -1}}));
  manager->Release();
}

TEST_F(ManagerTest, LastReleaseWithoutStopLeavesNoThreadBehind) {
  Fault drip;
  drip.kind = FaultKind::kSlowDrip;
  drip.dripBytes = 8;
  drip.dripInterval = 200ms;
  local_.Server().SetFault(ordersrv::kRouteResources, drip);
  ordertest::ManagerRecorder recorder;
  CCartaneManager* manager = NewManager();
  ASSERT_EQ(recorder.Start(manager), 0u);
  for (int waited = 0; ResourceRequests().empty() && waited < 2000; ++waited) std::this_thread::sleep_for(5ms);
  ASSERT_FALSE(ResourceRequests().empty());
  // A result of 0 means the last reference is gone, so this call itself has to end the running
  // download and its threads.
  EXPECT_EQ(manager->Release(), 0u);
  // Nothing runs on once the manager is gone: no callback comes later.
  const size_t reported = recorder.productsDone.size();
  // Longer than the 200 ms drip interval, so a thread still reading would have received more data
  // and had a chance to report.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(recorder.productsDone.size(), reported);
}

TEST_F(ManagerTest, WithoutACatalogStartReportsFailureAndTheCatalogStaysEmpty) {
  Fault missing;
  missing.kind = FaultKind::kNotFound;
  local_.Server().SetFault(ordersrv::kRouteCatalog, missing);
  ordertest::ManagerRecorder recorder;
  CCartaneManager* manager = NewManager();
  ASSERT_EQ(recorder.Start(manager), 0u);
  ASSERT_TRUE(recorder.WaitForStep(eStepStartFinished));
  // Read right after step 9 arrives, so the manager must set its status before it calls back.
  EXPECT_EQ(manager->GetStatus(), CCartaneManager::kStopped);
  ICart* cart = nullptr;
  EXPECT_EQ(manager->GetCart(&cart), 1u);
  IHistoryManager* history = nullptr;
  EXPECT_EQ(manager->GetHistoryManager(&history), 1u);
  IProductCatalog* catalog = nullptr;
  ASSERT_EQ(manager->GetProductCatalog(&catalog), 0u);
  IOurList* list = nullptr;
  catalog->GetCatalogList(&list);
  EXPECT_EQ(list->GetItemCount(), 0u);
  list->Release();
  catalog->Release();
  manager->Stop();
  // The resource thread may have begun before Stop; the start thread's steps come first.
  ASSERT_GE(recorder.steps.size(), 3u);
  EXPECT_EQ(Steps(recorder.steps.begin(), recorder.steps.begin() + 3), (Steps{{3, 0}, {4, -1}, {9, -1}}));
  manager->Release();
}

TEST_F(ManagerTest, StartRefusesMissingArguments) {
  ordertest::ManagerRecorder recorder;
  struct Case {
    const char* name;
    const char16_t* language;
    const char16_t* currency;
    FPStartCallback start;
    uint32_t expected;
  };
  // A missing currency answers 1 and not OPR_E_INVALIDARG, so callers cannot test for a single
  // error code.
  const Case cases[] = {
      {"no language", nullptr, u"USD", ordertest::ManagerRecorder::OnStart, OPR_E_INVALIDARG},
      {"no start callback", u"en", u"USD", nullptr, OPR_E_INVALIDARG},
      {"no currency", u"en", nullptr, ordertest::ManagerRecorder::OnStart, 1},
  };
  for (const Case& c : cases) {
    CCartaneManager* manager = NewManager();
    EXPECT_EQ(manager->Start(u"GM", u"Quillora", u"5.0", c.language, c.currency, u"Quillora", u"", u"", c.start,
                             nullptr, nullptr, nullptr, nullptr, &recorder, nullptr),
              c.expected)
        << c.name;
    EXPECT_EQ(manager->GetStatus(), CCartaneManager::kStopped) << c.name;
    manager->Stop();
    manager->Release();
  }
  EXPECT_TRUE(recorder.steps.empty());
  EXPECT_TRUE(local_.Server().Requests().empty());
}

TEST_F(ManagerTest, ResourceDirectoriesFollowTheTextRule) {
  ordertest::ManagerRecorder recorder;
  CCartaneManager* manager = NewManager();
  ASSERT_EQ(recorder.Start(manager), 0u);
  manager->Stop();
  const std::u16string orders = manager->Config()->GetAllUsersOrderFolder();
  char16_t small[4];
  // In characters, not bytes. Four is too small for the folder, so nothing is copied and the
  // needed length comes back, including the terminating zero; null for the second pair skips it.
  uint32_t smallLength = 4;
  EXPECT_EQ(manager->GetAppResDirectory(small, &smallLength, nullptr, nullptr), 1u);
  EXPECT_EQ(smallLength, orders.size() + 1);
  char16_t order[1024], resources[1024];
  uint32_t orderLength = 1024, resourcesLength = 1024;
  EXPECT_EQ(manager->GetAppResDirectory(order, &orderLength, resources, &resourcesLength), 0u);
  EXPECT_EQ(std::u16string(order), orders);
  EXPECT_EQ(std::u16string(resources), orders + u"/resources");
  manager->Release();
}

TEST(ResourceFileNames, OnlyPlainNamesStayInTheProductFolder) {
  struct Case {
    const char16_t* name;
    bool safe;
  };
  // Only the exact names . and .. are refused, so ..preview passes, while a slash, a backslash, a
  // line break or an empty name is not accepted.
  const Case cases[] = {{u"preview.png", true},  {u"..preview", true}, {u"", false},
                        {u".", false},           {u"..", false},       {u"../x", false},
                        {u"/etc/passwd", false}, {u"a\\b", false},     {u"a\nb", false}};
  for (const Case& c : cases) EXPECT_EQ(IsSafeResourceFileName(c.name), c.safe) << qim::pc::ToUtf8(c.name);
}

}  // namespace
}  // namespace OrderProducts
