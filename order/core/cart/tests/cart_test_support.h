// A manager that only hands out a catalog, and a cart built from a short
// description, for the cart and history tests.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "order/cart/cart.h"
#include "order/catalog/product_catalog.h"
#include "order_server/order_server.h"
#include "qim/pc/utf.h"

namespace carttest {

using namespace OrderProducts;

class CatalogOnlyManager : public COprObject<ICartaneManager, g_ICartaneManager> {
 public:
  // The catalog the local order server serves (vendor 1; products 1001, 1002, 2001, 2002),
  // or the catalog file given.
  explicit CatalogOnlyManager(CGlobalConfig* config,
                              const std::string& catalogFile = std::string(ordersrv::CatalogDataDir()) + "/catalog.xml")
      : m_catalog(new CProductCatalog) {
    m_catalog->AddRef();
    m_catalog->SetGlobalConfig(config);
    m_catalog->Init(qim::pc::ToUtf16(catalogFile).c_str());
  }
  uint32_t Start(const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                 const char16_t*, const char16_t*, FPStartCallback, FPContactProgress, FPResourceList, FPProductDone,
                 FPAskDownload, void*, const char16_t*) override {
    return 1;
  }
  uint32_t Stop() override { return 1; }
  uint32_t GetCart(ICart**) override { return 1; }
  uint32_t GetHistoryManager(IHistoryManager**) override { return 1; }
  uint32_t GetProductCatalog(IProductCatalog** out) override {
    *out = m_catalog;
    m_catalog->AddRef();
    return 0;
  }
  uint32_t ShowTermAndService(WindowRef) override { return 1; }
  uint32_t ShowUrlDialog(WindowRef, const char16_t*, const char16_t*) override { return 1; }
  uint32_t GetAppResDirectory(char16_t*, uint32_t*, char16_t*, uint32_t*) override { return 1; }
  uint32_t SetHighPriProd(uint32_t*, uint32_t) override { return 1; }

 protected:
  ~CatalogOnlyManager() override { m_catalog->Release(); }

 private:
  CProductCatalog* m_catalog;
};

// Holds one reference to a new object.
template <class T, class... Args>
COprAutoPtr<T> Make(Args&&... args) {
  return COprAutoPtr<T>(new T(std::forward<Args>(args)...));
}

struct ProductSpec {
  uint32_t productId;
  uint32_t quantity;
  int bundle;  // index into the cart's bundle specs; -1 for none
  uint32_t customId;
  const char16_t* customXml;
  const char16_t* customViewXml;
  double subtotal = 0;
};

struct BundleSpec {
  EResType type;
  const char16_t* title;
  const char16_t* path;
  uint32_t flag;
  uint32_t customId;
  const char16_t* customViewXml;
};

struct ItemSpec {
  uint32_t customId;
  const char16_t* customViewXml;
  std::vector<ProductSpec> products;
};

// The cart of the file fixtures: two items, three products, the first
// bundle shared by the first item's two products.
inline const std::vector<BundleSpec> kFixtureBundles = {
    {eResJpg, u"photo", u"/pictures/pano.jpg", 1, 11, u"<view crop=\"0,0,100,50\"/>"},
    {eResPdf, u"pages.pdf", u"/pictures/pages.pdf", 0, 12, u""},
};
inline const std::vector<ItemSpec> kFixtureItems = {
    {21,
     u"<item kind=\"print\"/>",
     {{1001, 2, 0, 31, u"", u"<spec finish=\"Lustre\"/>", 39.98},
      {1002, 1, 0, 32, u"<units count=\"2\"/>", u"<spec finish=\"Glossy\"/>", 34.99}}},
    {22, u"", {{2001, 3, 1, 33, u"", u"", 74.97}}},
};

// Adds the items to the cart; bundles are shared by index.
inline void Fill(CCart* cart, const std::vector<BundleSpec>& bundleSpecs, const std::vector<ItemSpec>& items) {
  std::vector<COprAutoPtr<CBundle>> bundles;
  for (const BundleSpec& spec : bundleSpecs) {
    COprAutoPtr<CBundle> bundle = Make<CBundle>();
    bundle->AddResource(spec.type, spec.title, spec.path, 0, spec.flag);
    bundle->SetCustomID(spec.customId);
    bundle->SetCustomViewXML(spec.customViewXml);
    bundles.push_back(bundle);
  }
  for (const ItemSpec& itemSpec : items) {
    COprAutoPtr<CCartItem> item = Make<CCartItem>();
    item->SetCustomID(itemSpec.customId);
    item->SetCustomViewXML(itemSpec.customViewXml);
    for (const ProductSpec& spec : itemSpec.products) {
      COprAutoPtr<CCreatedProduct> product = Make<CCreatedProduct>();
      product->SetID(spec.productId);
      product->SetQuantity(spec.quantity);
      product->SetCustomXML(spec.customXml);
      product->SetCustomViewXML(spec.customViewXml);
      product->SetSubtotal(spec.subtotal);
      product->SetCustomID(spec.customId);
      if (spec.bundle >= 0) product->SetBundle(bundles[static_cast<std::size_t>(spec.bundle)]);
      item->AddProduct(product);
    }
    cart->AddItem(item);
  }
}

inline std::string ReadText(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "<missing>";
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

// The stand-in uploader creates its record before it writes the line: wait for a whole line
// (ended by a newline), for as long as a loaded machine may take to start a program.
inline std::string WaitForRecordedLine(const std::string& path) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (((text = ReadText(path)) == "<missing>" || text.empty() || text.back() != '\n') &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return text;
}

inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

inline std::string Utf8(const char16_t* text) {
  return qim::pc::ToUtf8(text ? text : u"");
}

}  // namespace carttest
