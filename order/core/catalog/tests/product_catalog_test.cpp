/*
 * Loads catalog XML into a CProductCatalog and checks what its lists, lookups and setting give
 * back. The XML is either the order server's own document or a text assembled here and written to
 * a scratch file. A catalog needs its configuration before Init, because Init without one fails,
 * and loading also writes the document's currency into that configuration. Lookups return 0 with a
 * counted object that the test releases, 1 when nothing matches, and OPR_E_INVALIDARG for a null
 * argument.
 */
#include "order/catalog/product_catalog.h"

#include <gtest/gtest.h>

#include <fstream>

#include "order_server/order_server.h"
#include "order_test_env.h"
#include "qim/pc/utf.h"

namespace OrderProducts {
namespace {

std::string Text(uint32_t (IProduct::*getter)(char16_t*, uint32_t*), IProduct* product) {
  char16_t buffer[4096];
  uint32_t length = 4096;
  if ((product->*getter)(buffer, &length) != 0) return "<none>";
  return qim::pc::ToUtf8(buffer);
}

class CatalogTest : public ::testing::Test {
 protected:
  // The folders are redirected before the configuration is made, since its Init runs inside
  // MakeConfig.
  void SetUp() override {
    ordertest::UseFolders(root_.Path());
    config_ = ordertest::MakeConfig();
    catalog_ = new CProductCatalog;
    catalog_->AddRef();
    catalog_->SetGlobalConfig(config_);
  }
  // Drops the one reference SetUp took on each object, the catalog first, so the configuration it
  // was given is still held while it goes.
  void TearDown() override {
    catalog_->Release();
    config_->Release();
  }
  // The temporary stream closes at the end of its statement, so the text is on disk before the
  // path reaches Init. The file name is fixed: a second call in the same test replaces the first
  // text.
  std::u16string Write(const std::string& xml) {
    const std::string path = root_ / "catalog.xml";
    std::ofstream(path) << xml;
    return qim::pc::ToUtf16(path);
  }
  // The list getter has to succeed for an empty section too: a catalog without ICC entries gives a
  // list of 0 items, not an error.
  uint32_t Count(uint32_t (IProductCatalog::*list)(IOurList**)) {
    IOurList* items = nullptr;
    EXPECT_EQ((catalog_->*list)(&items), 0u);
    const uint32_t count = items->GetItemCount();
    items->Release();
    return count;
  }

  ordersrv::ScratchDir root_;
  CGlobalConfig* config_ = nullptr;
  CProductCatalog* catalog_ = nullptr;
};

// Every section, with the parts a test changes passed in.
std::string Catalog(const std::string& currency, const std::string& catalogs,
                    const std::string& iccs = "<iccs><icc id=\"1\" name=\"Lab\" url=\"/icc\"/></iccs>") {
  // The ids are chosen to tell sections apart: region 2 exists for shipping but not for billing,
  // whose sole region is 7. An empty iccs argument leaves out the whole element, not just its
  // entries.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root language=\"en\">"
         "<vendors><vendor id=\"1\" name=\"Lab\"><desc>Prints</desc><learnmoreurl>http://x/</learnmoreurl></vendor>"
         "<vendor id=\"2\" name=\"Other\"/></vendors>"
         "<setting>" +
         currency +
         "<resourceserver>res.example.com</resourceserver>"
         "<customresource>/custom/</customresource><commonres>/common/</commonres></setting>"
         "<regions><region id=\"1\" name=\"United States\" code=\"US\"/><region id=\"2\" name=\"Canada\" "
         "code=\"CA\"/></regions>"
         "<billingregions><region id=\"7\" name=\"United States\" code=\"US\"/></billingregions>" +
         iccs + "<catalogs>" + catalogs + "</catalogs></root>";
}

// The counts, ids and texts expected here mirror the order server's catalog.xml, so a change to
// that document has to be matched here.
TEST_F(CatalogTest, TheServedCatalogReadsWhole) {
  ASSERT_EQ(catalog_->Init(qim::pc::ToUtf16(std::string(ordersrv::CatalogDataDir()) + "/catalog.xml").c_str()), 0u);
  EXPECT_EQ(Count(&IProductCatalog::GetVendorList), 1u);
  EXPECT_EQ(Count(&IProductCatalog::GetShipRegionList), 2u);
  EXPECT_EQ(Count(&IProductCatalog::GetBillRegionList), 2u);
  EXPECT_EQ(Count(&IProductCatalog::GetICCList), 1u);
  EXPECT_EQ(Count(&IProductCatalog::GetCatalogList), 2u);

  for (const char16_t* name : {u"Panorama", u"PANORAMAPAGES"}) {
    ICatalog* group = nullptr;
    ASSERT_EQ(catalog_->GetCatalogByName(name, &group), 0u);
    IOurList* products = nullptr;
    ASSERT_EQ(group->GetProductList(&products), 0u);
    EXPECT_EQ(products->GetItemCount(), 4u);  // one product per height and finish
    products->Release();
    group->Release();
  }
  IProduct* product = nullptr;
  ASSERT_EQ(catalog_->GetProductByID(2002, &product), 0u);
  EXPECT_EQ(Text(&IProduct::GetName, product), "Panorama extension 12 in Lustre");
  EXPECT_EQ(Text(&IProduct::GetPrice, product), "6.50");
  EXPECT_EQ(Text(&IProduct::GetResourceUrl, product), "/ovelt/resources/2002/");
  EXPECT_EQ(Text(&IProduct::GetProcessor, product), "");
  // The properties come back as an XML text of their own; searching backwards from position 0
  // matches the declaration only at the very start.
  const std::string spec = Text(&IProduct::GetSpecialProperties, product);
  EXPECT_EQ(spec.rfind("<?xml", 0), 0u) << spec;
  EXPECT_NE(spec.find("<width>15</width>"), std::string::npos) << spec;
  EXPECT_NE(spec.find("<material>Lustre</material>"), std::string::npos) << spec;
  uint32_t vendor = 0;
  product->GetVendorID(&vendor);
  EXPECT_EQ(vendor, 1u);
  product->Release();

  IOPRSetting* setting = nullptr;
  ASSERT_EQ(catalog_->GetSetting(&setting), 0u);
  ESupportedCurrency currency{};
  char16_t symbol = 0;
  ASSERT_EQ(setting->GetCurrency(&currency, &symbol), 0u);
  EXPECT_EQ(currency, eCurrencyUSD);
  EXPECT_EQ(symbol, u'$');
  setting->Release();

  // Unlike the resource URL above, this is a local path: the configuration's resources folder, a
  // slash and the product id.
  char16_t path[1024];
  uint32_t length = 1024;
  ASSERT_EQ(catalog_->GetProductResPathByID(1001, path, &length), 0u);
  EXPECT_EQ(std::u16string(path), std::u16string(config_->GetResourcesFolder()) + u"/1001");
}

TEST_F(CatalogTest, CurrencyFollowsTheCatalog) {
  struct Case {
    std::string currency;
    ESupportedCurrency expected;
    char16_t symbol;
    std::u16string configCurrency;
  };
  // The symbol is the first character of its attribute, so the euro sign followed by " per item"
  // yields just U+20AC. An unknown code such as XYZ falls back to eCurrencyUSD but keeps its
  // symbol X, and the configuration receives the code exactly as written, "usd" included.
  const Case cases[] = {
      {"<currency nam=\"EUR\" symbol=\"\xE2\x82\xAC per item\"/>", eCurrencyEUR, u'\u20AC', u"EUR"},
      {"<currency nam=\"JPY\" symbol=\"\xC2\xA5\"/>", eCurrencyJPY, u'\u00A5', u"JPY"},
      {"<currency nam=\"XYZ\" symbol=\"X\"/>", eCurrencyUSD, u'X', u"XYZ"},
      {"<currency nam=\"usd\" symbol=\"$\"/>", eCurrencyUSD, u'$', u"usd"},
  };
  for (const Case& c : cases) {
    // Each case loads a fresh catalog but shares config_, whose currency the next Init replaces.
    CProductCatalog* catalog = new CProductCatalog;
    catalog->AddRef();
    catalog->SetGlobalConfig(config_);
    EXPECT_EQ(catalog->Init(Write(Catalog(c.currency, "")).c_str()), 0u);
    ESupportedCurrency currency{};
    char16_t symbol = 0;
    catalog->Setting()->GetCurrency(&currency, &symbol);
    EXPECT_EQ(currency, c.expected) << c.currency;
    EXPECT_EQ(symbol, c.symbol) << c.currency;
    EXPECT_EQ(std::u16string(config_->GetCurrency()), c.configCurrency) << c.currency;
    catalog->Release();
  }
}

// Both catalog names match PANORAMA when case is ignored, and both hold a product 5, so the
// results show that the earlier element wins.
TEST_F(CatalogTest, LookupsTakeTheFirstMatchInDocumentOrder) {
  const std::string catalogs =
      "<catalog id=\"1\" name=\"Panorama\"><product id=\"5\" name=\"first\" price=\"1.00\"/></catalog>"
      "<catalog id=\"2\" name=\"panorama\"><product id=\"5\" name=\"second\"/><product id=\"6\" "
      "name=\"six\"/></catalog>";
  ASSERT_EQ(catalog_->Init(Write(Catalog("<currency nam=\"USD\" symbol=\"$\"/>", catalogs)).c_str()), 0u);
  ICatalog* group = nullptr;
  ASSERT_EQ(catalog_->GetCatalogByName(u"PANORAMA", &group), 0u);
  uint32_t id = 0;
  group->GetID(&id);
  EXPECT_EQ(id, 1u);
  group->Release();

  IProduct* product = nullptr;
  ASSERT_EQ(catalog_->GetProductByID(5, &product), 0u);
  EXPECT_EQ(Text(&IProduct::GetName, product), "first");
  EXPECT_EQ(Text(&IProduct::GetResourceUrl, product), "<none>");
  product->Release();

  IRegion* region = nullptr;
  ASSERT_EQ(catalog_->GetShipRegionByID(2, &region), 0u);
  region->Release();
  EXPECT_EQ(catalog_->GetBillRegionByID(2, &region), 1u);
  IICC* icc = nullptr;
  EXPECT_EQ(catalog_->GetICCByID(1, &icc), 0u);
  icc->Release();
  IVendor* vendor = nullptr;
  EXPECT_EQ(catalog_->GetVendorByID(3, &vendor), 1u);

  struct Missing {
    const char* what;
    uint32_t result;
  };
  // The calls run while this array is being filled, and their results pair with expected by index,
  // so a new row needs a value at the same place. Product 5 and region 1 do exist, which leaves
  // the null pointer as the reason for OPR_E_INVALIDARG.
  const Missing missing[] = {
      {"unknown catalog", catalog_->GetCatalogByName(u"Posters", &group)},
      {"unknown product", catalog_->GetProductByID(7, &product)},
      {"null name", catalog_->GetCatalogByName(nullptr, &group)},
      {"null out", catalog_->GetProductByID(5, nullptr)},
      {"null region out", catalog_->GetShipRegionByID(1, nullptr)},
  };
  const uint32_t expected[] = {1, 1, OPR_E_INVALIDARG, OPR_E_INVALIDARG, OPR_E_INVALIDARG};
  for (size_t i = 0; i < std::size(missing); ++i) EXPECT_EQ(missing[i].result, expected[i]) << missing[i].what;
}

// The ICC section left out stands before the catalogs, yet one catalog is still counted: reading
// goes on past the gap and Init reports it by returning 1. A failed Init therefore does not mean
// an empty catalog.
TEST_F(CatalogTest, MissingSectionKeepsWhatWasReadButFails) {
  const std::string catalogs = "<catalog id=\"1\" name=\"Panorama\"><product id=\"5\" name=\"p\"/></catalog>";
  EXPECT_EQ(catalog_->Init(Write(Catalog("<currency nam=\"USD\"/>", catalogs, "")).c_str()), 1u);
  EXPECT_EQ(Count(&IProductCatalog::GetVendorList), 2u);
  EXPECT_EQ(Count(&IProductCatalog::GetShipRegionList), 2u);
  EXPECT_EQ(Count(&IProductCatalog::GetCatalogList), 1u);
  EXPECT_EQ(Count(&IProductCatalog::GetICCList), 0u);
}

TEST_F(CatalogTest, OverlongTextsAreDropped) {
  // 1023 characters is the longest text kept; at 1024 the whole text is dropped rather than cut,
  // and Init still succeeds.
  const std::string limit(1023, 'n'), over(1024, 'n');
  const std::string catalogs = "<catalog id=\"1\" name=\"" + over + "\"><product id=\"5\" name=\"" + over +
                               "\" price=\"" + limit + "\"/></catalog>";
  ASSERT_EQ(catalog_->Init(Write(Catalog("<currency nam=\"USD\"/>", catalogs)).c_str()), 0u);
  IProduct* product = nullptr;
  ASSERT_EQ(catalog_->GetProductByID(5, &product), 0u);
  EXPECT_EQ(Text(&IProduct::GetName, product), "");
  EXPECT_EQ(Text(&IProduct::GetPrice, product), limit);
  product->Release();
  // The catalog's dropped name is held as an empty one, so an empty name finds it, whereas a null
  // name is an invalid argument.
  ICatalog* group = nullptr;
  EXPECT_EQ(catalog_->GetCatalogByName(u"", &group), 0u);
  group->Release();
}

TEST_F(CatalogTest, UnreadableFileOrNoConfigurationFails) {
  // The elements are never closed, so this is not well-formed XML; it gives the same result as a
  // file that does not exist.
  EXPECT_EQ(catalog_->Init(Write("<root><vendors>").c_str()), 1u);
  EXPECT_EQ(catalog_->Init(qim::pc::ToUtf16(root_ / "missing.xml").c_str()), 1u);
  CProductCatalog* alone = new CProductCatalog;
  alone->AddRef();
  // The same document loads in the fixture's catalog, so the failure comes from the configuration
  // not being set. The resource path fails as well, as it is built on the configuration's folder.
  EXPECT_EQ(alone->Init(qim::pc::ToUtf16(std::string(ordersrv::CatalogDataDir()) + "/catalog.xml").c_str()), 1u);
  char16_t path[16];
  uint32_t length = 16;
  EXPECT_EQ(alone->GetProductResPathByID(1, path, &length), 1u);
  alone->Release();
}

TEST_F(CatalogTest, AnswersTheBaseCatalogInterfaceOnly) {
  // The extended interface is reached only through the pointer the factory returned.
  for (const OPR_GUID* iid : {&g_IProductCatalog, &IID_IOprUnknown}) {
    // A successful query hands out its own reference, released here so that the fixture's count
    // stays balanced.
    void* out = nullptr;
    ASSERT_EQ(catalog_->QueryInterface(*iid, &out), 0u);
    static_cast<IOprUnknown*>(out)->Release();
  }
  void* out = nullptr;
  EXPECT_EQ(catalog_->QueryInterface(g_IProductCatalogEx, &out), OPR_E_NOINTERFACE);
  EXPECT_NE(catalog_->QueryInterface(g_ICart, &out), 0u);
}

}  // namespace
}  // namespace OrderProducts
