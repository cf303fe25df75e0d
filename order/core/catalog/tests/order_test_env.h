// Test roots for the order core: private preference folders and a staged
// Cartane bundle, so a configuration initialises without touching the user's files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "order/cartane/global_config.h"
#include "order_server/order_server.h"
#include "order_server/scratch_dir.h"
#include "platform/mac/bundle.h"

namespace ordertest {

// Points the preference folders into `root`.
inline void UseFolders(const std::string& root) {
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("QUILLORA_LOCAL_SUPPORT", (root + "/local").c_str(), 1);
}

// The first bundle opened with Cartane's identifier is the one the process
// keeps, so a test program stages it once with every key it needs.
inline bool StageCartaneBundle(const std::string& root, const std::string& keys) {
  const std::filesystem::path contents = std::filesystem::path(root) / "Cartane.bundle" / "Contents";
  std::filesystem::create_directories(contents);
  std::ofstream(contents / "Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
      << "<key>CFBundleIdentifier</key><string>com.Zovanta.Cartane</string>\n"
      << keys << "</dict></plist>\n";
  return platform::mac::Bundle::Open((std::filesystem::path(root) / "Cartane.bundle").string()) != nullptr;
}

inline std::string PlistKey(const std::string& key, const std::string& value) {
  return "<key>" + key + "</key><string>" + value + "</string>\n";
}

inline OrderProducts::CGlobalConfig* MakeConfig(const char16_t* currency = u"USD") {
  auto* config = new OrderProducts::CGlobalConfig;
  config->AddRef();
  config->Init(u"", u"Quillora", u"", u"GM-TEST", u"Quillora", u"5.0", u"en", currency);
  return config;
}

// One local order server for a whole test program, with Cartane's bundle
// staged to point every site at it. Tests reset its faults, documents and
// request log in their SetUp.
class LocalServer {
 public:
  // port 443 makes the order core speak HTTPS (to a server with its own certificate).
  static LocalServer& Get(bool https = false, const std::string& resourceFiles = "preview.png;product.xml;") {
    static LocalServer instance(https, resourceFiles);
    return instance;
  }
  ordersrv::OrderServer& Server() { return *server_; }
  const std::string& CertificateFile() const { return certificate_; }
  void Reset() {
    server_->ClearFaults();
    server_->ClearRequests();
    for (const char* route : {ordersrv::kRouteHosts, ordersrv::kRouteCatalog, ordersrv::kRouteCatalogVersion}) {
      server_->OverrideDocument(route, "");
    }
  }

 private:
  LocalServer(bool https, const std::string& resourceFiles) {
    ordersrv::ServerOptions options;
    options.dataDir = ordersrv::CatalogDataDir();
    options.storeDir = root_ / "store";
    options.https = https;
    options.logToFile = false;
    server_ = std::make_unique<ordersrv::OrderServer>(options);
    if (!server_->Start()) return;
    if (https) {
      certificate_ = root_ / "certificate.pem";
      server_->WriteCertificate(certificate_);
    }
    std::string keys;
    for (const char* key : {"catalogsite", "hostsite", "orderstatussite", "deletesite", "webbillingsite", "uploadsite",
                            "completesite", "filesizesite"}) {
      keys += PlistKey(key, server_->Site());
    }
    keys += PlistKey("port", https ? "443" : "80");
    keys += PlistKey("resfilelist", resourceFiles);
    StageCartaneBundle(root_.Path(), keys);
  }

  ordersrv::ScratchDir root_;
  std::unique_ptr<ordersrv::OrderServer> server_;
  std::string certificate_;
};

}  // namespace ordertest
