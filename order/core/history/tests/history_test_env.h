// The history tests' world: a local order server, a staged Cartane bundle whose
// endpoints name it, a stub uploader beside that bundle, private preference
// folders per test, and child processes to talk to.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cart_test_support.h"
#include "order/history/history_manager.h"
#include "order_server/order_server.h"
#include "order_server/scratch_dir.h"
#include "order_test_env.h"

// POSIX leaves this declaration to the program. Child passes it to posix_spawn so that helpers
// inherit the test's environment.
extern char** environ;

namespace historytest {

using namespace OrderProducts;

// Made once per test program: the bundle a process opens first is the one it keeps.
class World : public ::testing::Environment {
 public:
  // The server has to run first, because its address goes into the keys the bundle is staged with.
  // A failed assertion leaves at once, so no bundle is staged for a server that did not start.
  void SetUp() override {
    ordersrv::ServerOptions options;
    options.dataDir = ordersrv::CatalogDataDir();
    options.storeDir = bundleRoot / "store";
    options.logToFile = false;
    server = std::make_unique<ordersrv::OrderServer>(options);
    ASSERT_TRUE(server->Start()) << server->LastError();
    std::string keys = ordertest::PlistKey("port", "80");
    for (const char* key : {"hostsite", "catalogsite", "orderstatussite", "deletesite", "webbillingsite", "uploadsite",
                            "completesite", "filesizesite"})
      keys += ordertest::PlistKey(key, server->Site());
    ASSERT_TRUE(ordertest::StageCartaneBundle(bundleRoot.Path(), keys));
    // Staging comes before this copy because a recursive copy creates the target directory but not
    // its missing parents.
    std::filesystem::copy(CARTANE_RESOURCES_DIR, bundleRoot / "Cartane.bundle/Contents/Resources",
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy(HISTORY_UPLOADER_STUB_APP, bundleRoot / "Remsa.app",
                          std::filesystem::copy_options::recursive);
  }
  // Ends the server while bundleRoot, which holds its store folder, still exists.
  void TearDown() override { server.reset(); }

  static inline ordersrv::ScratchDir bundleRoot;
  static inline std::unique_ptr<ordersrv::OrderServer> server;
};

// A program run with pipes to its stdin and from its stdout.
class Child {
 public:
  // The arguments are taken by value because argv needs writable pointers that stay valid during
  // the spawn. O_CLOEXEC keeps the pipe ends out of other children; the copies made on descriptors
  // 0 and 1 do not carry the flag. If a pipe or the spawn fails, pid_ stays or becomes -1 and
  // Started() is false.
  explicit Child(std::vector<std::string> arguments) {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    // The parent then closes its copies of the child's ends. If it kept the write end of the
    // output pipe, ReadLine would never see end of file after the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
  }
  // Closing the input first gives a child that is waiting on stdin an end of file, so the wait
  // below can finish. The wait also reaps the process.
  ~Child() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  // Reads byte by byte so that nothing beyond the newline is taken from the next call. It blocks
  // until a line arrives and drops the newline; at end of file or on an error it returns what it
  // has, perhaps an empty string.
  std::string ReadLine() {
    std::string line;
    char c;
    while (::read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Sends the text as it is, so the caller supplies the newline. The negation is there because GCC
  // still warns about an ignored result after a plain cast to void.
  void Send(const char* line) { (void)!::write(in_, line, std::strlen(line)); }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
};

// The helper's path goes in front because Child runs argv[0] as the program, without a PATH
// search.
inline std::vector<std::string> HelperCommand(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), HISTORY_TEST_HELPER);
  return arguments;
}

// One order's data as the check-out page would have returned it.
inline SubmittedOrder OrderData(uint32_t id, const char16_t* transactionId = u"T42") {
  SubmittedOrder order;
  order.orderId = id;
  order.randomNumber = u"48151623";
  order.transactionId = transactionId;
  order.dateTime = u"2026-12-14 05:07:09";
  order.shipAddressXml = "<address><name>Ada Lovelace</name><city>London</city></address>";
  order.total = 62.45;
  // An empty transaction id means the order still waits for one: u"T42" gives eOrderSubmitted and
  // u"" gives eOrderWaitTransId. The pointer is read here, so it must not be null.
  order.state = *transactionId ? eOrderSubmitted : eOrderWaitTransId;
  return order;
}

// Private preference folders, a configuration, a history manager and a cart.
class HistoryTest : public ::testing::Test {
 protected:
  // The folders are switched before the configuration and the history are made, so each test works
  // in its own prefs_ folder.
  void SetUp() override {
    ordertest::UseFolders(prefs_.Path());
    config_ = ordertest::MakeConfig();
    manager_ = carttest::Make<carttest::CatalogOnlyManager>(config_);
    history_ = NewHistory();
  }
  // The history and the manager were given config_, so they are let go before it. Left to their
  // destructors, they would be released after it.
  void TearDown() override {
    history_ = nullptr;
    manager_ = nullptr;
    config_->Release();
  }
  // Init is left to the caller, so a test can change the files first and then check what Init
  // returns.
  COprAutoPtr<CHistoryManager> NewHistory() {
    COprAutoPtr<CHistoryManager> history = carttest::Make<CHistoryManager>();
    history->SetGlobalConfig(config_);
    return history;
  }
  // A cart holding the fixture items and the order data of `id`.
  COprAutoPtr<CCart> CartFor(const SubmittedOrder& order) {
    COprAutoPtr<CCart> cart = carttest::Make<CCart>(manager_.get(), history_.get());
    cart->SetGlobalConfig(config_);
    carttest::Fill(cart, carttest::kFixtureBundles, carttest::kFixtureItems);
    cart->SetSubmittedOrder(order);
    return cart;
  }
  std::string HistoryFolder() const { return carttest::Utf8(history_->HistoryFolder().c_str()); }
  std::string StatusFile() const { return HistoryFolder() + "/orderstats.xml"; }
  std::string OrderFile(uint32_t id) const { return HistoryFolder() + "/" + std::to_string(id) + ".xml"; }
  // Keeps the order of the list, so tests comparing vectors check the sequence too. GetItem hands
  // out a reference, which is released on each pass, and the list itself is released at the end.
  std::vector<uint32_t> ListedIds(CHistoryManager* history) {
    std::vector<uint32_t> ids;
    IOurList* orders = nullptr;
    history->GetHistoryOrders(&orders);
    for (uint32_t i = 0; i < orders->GetItemCount(); ++i) {
      IOprUnknown* item = nullptr;
      orders->GetItem(i, &item);
      uint32_t id = 0;
      static_cast<IHistoryPrintOrder*>(item)->GetOrderID(&id);
      ids.push_back(id);
      item->Release();
    }
    orders->Release();
    return ids;
  }

  // Declared first and so destroyed last, after the pointers below.
  ordersrv::ScratchDir prefs_;
  CGlobalConfig* config_ = nullptr;
  COprAutoPtr<carttest::CatalogOnlyManager> manager_;
  COprAutoPtr<CHistoryManager> history_;
};

}  // namespace historytest
