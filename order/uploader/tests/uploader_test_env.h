// The uploader tests' world: private preference and support folders, Cartane
// bound from its staged bundle the way the application binds it, a stand-in
// for the progress window, and files with known bytes.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "order/uploader/app_config.h"
#include "order/uploader/upload_notify.h"
#include "order_server/order_server.h"
#include "order_server/scratch_dir.h"
#include "order_test_env.h"
#include "platform/mac/atomic_file.h"

namespace remsatest {

namespace fs = std::filesystem;

// Binds CreateOPRObject from the staged Cartane bundle once per test program.
inline bool BindCartane() {
  static void* handle = dlopen(CARTANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  gfpCartaneFactory = reinterpret_cast<PFN_CreateOPRObject>(dlsym(handle, "CreateOPRObject"));
  return gfpCartaneFactory != nullptr;
}

// Deterministic bytes: byte i of a file with seed s.
inline std::string PatternBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(state >> 24);
  }
  return bytes;
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Empty when the file cannot be read.
inline std::string ReadFile(const fs::path& path) {
  std::string bytes;
  if (!platform::mac::ReadWholeFile(path.string(), bytes)) return {};
  return bytes;
}

// A local order server storing under `store`; null when it does not start.
inline std::unique_ptr<ordersrv::OrderServer> StartServer(const std::string& store, bool keepRequests = true) {
  ordersrv::ServerOptions options;
  options.dataDir = ordersrv::CatalogDataDir();
  options.storeDir = store;
  options.logToFile = false;
  options.keepRequests = keepRequests;
  auto server = std::make_unique<ordersrv::OrderServer>(options);
  if (!server->Start()) server.reset();
  return server;
}

// Records what the client manager does to the progress window.
class StubWindow : public remsa::UploadNotifyWindow {
 public:
  struct Call {
    bool show;          // ShowWindow, else PostMessage
    uint32_t argument;  // the show command or the message
  };
  void ShowWindow(int command) override {
    std::lock_guard lock(mutex_);
    calls_.push_back({true, static_cast<uint32_t>(command)});
    called_.notify_all();
  }
  void PostMessage(uint32_t message, uintptr_t, intptr_t) override {
    std::lock_guard lock(mutex_);
    calls_.push_back({false, message});
    called_.notify_all();
  }
  std::vector<Call> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Waits until the message has been posted; false when `limit` passed first.
  bool WaitForMessage(uint32_t message, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return called_.wait_for(lock, limit, [&] {
      for (const Call& call : calls_)
        if (!call.show && call.argument == message) return true;
      return false;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable called_;
  std::vector<Call> calls_;
};

// Orders as Cartane records them at submission, for the status file.
struct TestResource {
  uint32_t bundle;
  uint32_t id;
  std::string path;
  uint32_t flag = 0;
  std::string title = "Picture";
};
struct TestOrder {
  uint32_t id;
  std::string transactionId;  // "" when the check-out gave none
  std::string site;           // every endpoint site of the order
  std::vector<TestResource> resources;
  std::string state = "submited";
  std::string session{};  // the billing session of an order being submitted
};

// Writes "orderstats.xml" and an order file per order into the history folder.
inline void WriteHistory(const fs::path& history, const std::vector<TestOrder>& orders) {
  std::string status = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orderstatus>\n";
  for (const TestOrder& order : orders) {
    const std::string id = std::to_string(order.id);
    WriteFile(history / (id + ".xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<order id=\"" + id + "\"/>\n");
    status += "<order version=\"2.0\" id=\"" + id + "\" state=\"" + order.state + "\" random=\"R" + id +
              "\" transactionid=\"" + order.transactionId + "\"" +
              (order.session.empty() ? "" : " session=\"" + order.session + "\" time=\"2026-12-17 11:30:00\"") + ">\n";
    for (const char* site : {"uploadsite", "completesite", "orderstatussite"})
      status += std::string("<") + site + ">" + order.site + "</" + site + ">";
    status +=
        "<uploadurl>/ovelt/fileuploader.aspx</uploadurl><completeurl>/ovelt/completeorder.aspx</completeurl>"
        "<filesizeurl>/ovelt/filesize.aspx</filesizeurl><orderstatusurl>/ovelt/orderstatus.aspx</orderstatusurl>"
        "\n<bundles>\n";
    for (const TestResource& r : order.resources)
      status += "<bundle id=\"" + std::to_string(r.bundle) + "\"><resource id=\"" + std::to_string(r.id) +
                "\" type=\"jpg\" title=\"" + r.title + "\" path=\"" + r.path + "\" flag=\"" + std::to_string(r.flag) +
                "\"/></bundle>\n";
    status += "</bundles>";
    // An order being submitted keeps the items it was submitted with, and when it left.
    if (order.state == "submitting") {
      status += "<cart><shipaddresses/><bundles>";
      for (const TestResource& r : order.resources)
        status += "<bundle id=\"" + std::to_string(r.bundle) + "\" customid=\"0\"><customview/><resource title=\"" +
                  r.title + "\" type=\"jpg\" path=\"" + r.path + "\" flag=\"" + std::to_string(r.flag) +
                  "\"/></bundle>";
      status += "</bundles><cartitems>";
      for (const TestResource& r : order.resources)
        status +=
            "<cartitem id=\"1\" reqcurrency=\"USD\" customid=\"0\"><customview/><createdproduct id=\"1001\" "
            "shipaddressid=\"1\" bundleid=\"" +
            std::to_string(r.bundle) +
            "\" copys=\"1\" customid=\"0\"><custom/><customview/></createdproduct></cartitem>";
      status += "</cartitems></cart>";
    }
    status += "</order>\n";
  }
  WriteFile(history / "orderstats.xml", status + "</orderstatus>\n");
}

// Private folders; the configuration's defaults with plain HTTP.
class UploaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ordertest::UseFolders(root_.Path());
    AppConfig::ReadAppConfig();
    g_AppConfig.nPort = 80;
  }
  fs::path Preferences() const { return fs::path(root_.Path()) / "config"; }
  fs::path Support() const { return fs::path(root_.Path()) / "data"; }
  fs::path UploadCopies() const { return Support() / "Zovanta/Quillora/Upload"; }

  ordersrv::ScratchDir root_;
};

}  // namespace remsatest
