// One print shop for a whole test program: a local order server with the catalog kept in
// tools/order-server/data, a copy of the built Cartane bundle pointed at it, and the order
// center bound to that Cartane with its catalog read. The user's folders lie under a home
// whose name holds "&" and "<", so every path Ordrel stores carries them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "order_server/order_server.h"
#include "order_server/scratch_dir.h"
#include "ordrel/order_center.h"
#include "qim/picture/layer.h"
#include "qim/picture/picture.h"

namespace printshop {

namespace fs = std::filesystem;

class PrintShop {
 public:
  static PrintShop& Get() {
    static PrintShop shop;
    return shop;
  }
  ordersrv::OrderServer& Server() { return *server_; }
  ordrel::COrderCenter& Center() { return *center_; }
  const fs::path& Home() const { return home_; }
  fs::path UploadFolder() const { return home_ / "data/Zovanta/Quillora/Upload"; }
  fs::path OrgStoreFolder() const { return home_ / "data/Zovanta/Quillora/OrgStore"; }
  bool Ready() const { return center_ && center_->IsBound() && !center_->m_products.empty(); }

 private:
  PrintShop() {
    home_ = fs::path(root_.Path()) / "Ann & Bob <prints>";
    fs::create_directories(home_);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (home_ / "Documents").c_str(), 1);
    setenv("QUILLORA_LOCAL_SUPPORT", (home_ / "local").c_str(), 1);

    ordersrv::ServerOptions options;
    options.dataDir = ordersrv::CatalogDataDir();
    options.storeDir = root_ / "store";
    options.logToFile = false;
    server_ = std::make_unique<ordersrv::OrderServer>(options);
    if (!server_->Start()) return;

    const fs::path bundle = fs::path(root_.Path()) / "Cartane.bundle";
    fs::copy(fs::path(QUILLORA_PLUGINS_DIR) / "Cartane.bundle", bundle, fs::copy_options::recursive);
    std::ifstream in(bundle / "Contents/Info.plist");
    std::stringstream plist;
    plist << in.rdbuf();
    // (No std::regex: GCC 12 warns inside it at -O1 with the sanitizers.)
    std::string text = plist.str();
    const auto replaceAll = [&text](const std::string& from, const std::string& to) {
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    };
    replaceAll("orders.zovanta.com", server_->Site());
    replaceAll("<string>443</string>", "<string>80</string>");
    std::ofstream(bundle / "Contents/Info.plist") << text;

    center_ = std::make_unique<ordrel::COrderCenter>(bundle.string());
    ordrel::g_pOrderCenter = center_.get();
    center_->QueryProduct();
  }

  ordersrv::ScratchDir root_;
  fs::path home_;
  std::unique_ptr<ordersrv::OrderServer> server_;
  std::unique_ptr<ordrel::COrderCenter> center_;
};

// A one-layer picture of width x height, with one reference for the caller.
inline qim::Picture* NewPicture(int32_t width, int32_t height) {
  qim::Picture* picture = qim::Picture::Create(width, height);
  picture->InsertLayer(-1, qim::Layer::Create({0, 0, width, height}));
  return picture;
}

}  // namespace printshop
