// QueryProduct over a catalog served by a stand-in for Cartane's manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ordrel/order_center.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"

namespace {

using namespace OrderProducts;

// Objects live for the whole test: counting is not what is tested here.
template <class I>
class Stub : public I {
 public:
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  // The id is not looked at: each fake has a single interface, so the object itself is the answer
  // to any query.
  uint32_t QueryInterface(const OPR_GUID&, void** out) override {
    *out = this;
    return 0;
  }
};

// Length holds the room in characters on the way in and the characters needed, with the closing
// zero, on the way out. "20.00" needs 6: with less room the call returns 1, leaves the buffer
// alone and reports 6, so the caller can come back with a larger one.
uint32_t Copy(const std::u16string& text, char16_t* buffer, uint32_t* length) {
  const uint32_t needed = static_cast<uint32_t>(text.size() + 1);
  // Compared before length is overwritten with the need, which would make every text seem to fit.
  const bool fits = *length >= needed;
  *length = needed;
  if (!fits) return 1;
  qim_wcscpy(buffer, needed, text.c_str());
  return 0;
}

class FakeProduct : public Stub<IProduct> {
 public:
  FakeProduct(uint32_t id, std::u16string price, std::u16string spec) : id_(id), price_(price), spec_(spec) {}
  // The comma stores the value first and then returns 0, the success code of these interfaces.
  uint32_t GetID(uint32_t* out) override { return *out = id_, 0; }
  uint32_t GetName(char16_t* b, uint32_t* l) override { return Copy(u"print", b, l); }
  uint32_t GetPrice(char16_t* b, uint32_t* l) override { return Copy(price_, b, l); }
  // The getters that return 1 report failure, so reading a product has to work without what they
  // would give.
  uint32_t GetProcessor(char16_t*, uint32_t*) override { return 1; }
  uint32_t GetProductTime(char16_t*, uint32_t*) override { return 1; }
  uint32_t GetResourceUrl(char16_t*, uint32_t*) override { return 1; }
  uint32_t GetVendorID(uint32_t*) override { return 1; }
  uint32_t GetICCID(uint32_t*) override { return 1; }
  uint32_t GetDescription(char16_t*, uint32_t*) override { return 1; }
  uint32_t GetSpecialProperties(char16_t* b, uint32_t* l) override { return Copy(spec_, b, l); }
  uint32_t GetChildProduct(char16_t*, uint32_t*) override { return 1; }

 private:
  uint32_t id_;
  std::u16string price_, spec_;
};

class FakeList : public Stub<IOurList> {
 public:
  // The list does not own its items; they are members of the fixture and have to outlive any use
  // of the list.
  std::vector<IProduct*> items;
  uint32_t GetItemCount() override { return static_cast<uint32_t>(items.size()); }
  uint32_t GetItem(uint32_t i, IOprUnknown** out) override {
    // An index past the end fails and leaves the caller's pointer untouched.
    if (i >= items.size()) return 1;
    *out = items[i];
    return 0;
  }
};

class FakeGroup : public Stub<ICatalog> {
 public:
  FakeList list;
  uint32_t GetID(uint32_t*) override { return 1; }
  uint32_t GetName(char16_t*, uint32_t*) override { return 1; }
  uint32_t GetProductList(IOurList** out) override { return *out = &list, 0; }
};

class FakeCatalog : public Stub<IProductCatalog> {
 public:
  FakeGroup prints, pages;
  // When false, the lookup of the pages group fails as if the catalog had none.
  bool havePages = true;
  uint32_t GetVendorList(IOurList**) override { return 1; }
  uint32_t GetShipRegionList(IOurList**) override { return 1; }
  uint32_t GetBillRegionList(IOurList**) override { return 1; }
  uint32_t GetCatalogList(IOurList**) override { return 1; }
  uint32_t GetICCList(IOurList**) override { return 1; }
  uint32_t GetSetting(IOPRSetting**) override { return 1; }
  // The two groups feed different lists of the order center: "Panorama" its products and
  // "PanoramaPages" its chips, the units that lengthen a print. Names match without regard to
  // case.
  uint32_t GetCatalogByName(const char16_t* name, ICatalog** out) override {
    if (qim_wcsicmp(name, u"Panorama") == 0) return *out = &prints, 0;
    if (havePages && qim_wcsicmp(name, u"PanoramaPages") == 0) return *out = &pages, 0;
    return 1;
  }
  uint32_t GetProductByID(uint32_t, IProduct**) override { return 1; }
  uint32_t GetICCByID(uint32_t, IICC**) override { return 1; }
  uint32_t GetShipRegionByID(uint32_t, IRegion**) override { return 1; }
  uint32_t GetBillRegionByID(uint32_t, IRegion**) override { return 1; }
  uint32_t GetVendorByID(uint32_t, IVendor**) override { return 1; }
  uint32_t GetProductResPathByID(uint32_t, char16_t*, uint32_t*) override { return 1; }
};

class FakeManager : public Stub<ICartaneManager> {
 public:
  FakeCatalog catalog;
  uint32_t Start(const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                 const char16_t*, const char16_t*, FPStartCallback start, FPContactProgress, FPResourceList,
                 FPProductDone, FPAskDownload, void* context, const char16_t*) override {
    // Kept so that a test can report the steps of the start itself, at the moment it chooses and
    // with the result it chooses.
    startCallback = start;
    startContext = context;
    // The callback runs while the caller is still inside Start, so whatever it touches has to be
    // ready before Start is called.
    if (finishAtOnce) start(0, eStepStartFinished, context);
    return 0;
  }
  uint32_t Stop() override { return 0; }
  uint32_t GetCart(ICart**) override { return 1; }
  uint32_t GetHistoryManager(IHistoryManager**) override { return 1; }
  uint32_t GetProductCatalog(IProductCatalog** out) override { return *out = &catalog, 0; }
  uint32_t ShowTermAndService(WindowRef) override { return 1; }
  uint32_t ShowUrlDialog(WindowRef, const char16_t*, const char16_t*) override { return 1; }
  uint32_t GetAppResDirectory(char16_t*, uint32_t*, char16_t*, uint32_t*) override { return 1; }
  uint32_t SetHighPriProd(uint32_t*, uint32_t) override { return 1; }
  FPStartCallback startCallback = nullptr;
  void* startContext = nullptr;
  bool finishAtOnce = false;  // the start thread ends before Start returns
};

// The factory is a plain function without a context argument, so the manager of the running test
// reaches it through this global. SetUp points it at the current fixture before a test creates its
// order center.
FakeManager* g_manager = nullptr;

int MakeManager(const OPR_GUID&, void** out) {
  *out = static_cast<ICartaneManager*>(g_manager);
  return 0;
}

// The tags mix upper and lower case and end with an unknown one, so reading the text must cope
// with both. The longest print is 40 for every product.
std::u16string Spec(int height, int width, const char16_t* material) {
  const std::u16string h = qim::pc::ToUtf16(std::to_string(height)), w = qim::pc::ToUtf16(std::to_string(width));
  return u"<SPEC><Height>" + h + u"</Height><WIDTH>" + w + u"</WIDTH><material>" + material +
         u"</material><maxwidth>40</maxwidth><other>x</other></SPEC>";
}

class QueryProduct : public ::testing::Test {
 protected:
  void SetUp() override {
    g_manager = &manager;
    for (int i = 0; i < 3; ++i) manager.catalog.prints.list.items.push_back(&products[i]);
    manager.catalog.pages.list.items.push_back(&chip);
  }
  FakeManager manager;
  // Listed as 20, 10, 30 on purpose: a sorted result differs from the catalog's order, so the
  // tests can tell whether sorting took place.
  FakeProduct products[3] = {{1, u"20.00", Spec(20, 30, u"Lustre")},
                             {2, u"10.00", Spec(10, 20, u"Lustre")},
                             {3, u"30.00", Spec(30, 40, u"Glossy")}};
  FakeProduct chip{9, u"4.50", Spec(10, 10, u"Lustre")};
};

std::vector<int> Heights(const ordrel::COrderCenter& center) {
  std::vector<int> heights;
  for (auto* product : center.m_products) heights.push_back(product->height);
  return heights;
}

TEST_F(QueryProduct, ListsProductsByHeightAfterTheStartFinished) {
  ordrel::COrderCenter center(&MakeManager);
  ASSERT_NE(manager.startCallback, nullptr);
  // The callback returns the code it was given: 0 here, -1 for the failed start in the last test.
  EXPECT_EQ(manager.startCallback(0, eStepStartFinished, manager.startContext), 0);
  ASSERT_EQ(center.QueryProduct(), 1);
  EXPECT_EQ(Heights(center), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(center.m_products[0]->width, 20);
  EXPECT_EQ(center.m_products[0]->maxWidth, 40);
  EXPECT_FLOAT_EQ(center.m_products[0]->price, 10.0f);
  ASSERT_EQ(center.m_chips.size(), 1u);
  EXPECT_EQ(center.m_chips[0]->lengthStep, 10);
  // 2400 x 600 pixels at a height of 10 are 2400 x 10 / 600 = 40 long. The product covers 20 for
  // 10.00 and the remaining 20 take two chips of 10 at 4.50, so 10 + 9 = 19. The finish is found
  // although its first letter is written small.
  EXPECT_FLOAT_EQ(center.CalcPrice(2400, 600, 10, u"lustre", nullptr), 19.0f);

  // Asking again reads the catalog afresh instead of doubling the lists.
  ASSERT_EQ(center.QueryProduct(), 1);
  EXPECT_EQ(Heights(center), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(center.m_chips.size(), 1u);
}

// Without the pages group the query returns 0, yet the products already read stay in the list in
// the catalog's order. A caller must therefore not take a filled list as a sign of success.
TEST_F(QueryProduct, WithoutExtensionUnitsTheProductsStayUnsorted) {
  manager.catalog.havePages = false;
  ordrel::COrderCenter center(&MakeManager);
  // The start ends with an error here, and the products are read all the same.
  manager.startCallback(-1, eStepStartFinished, manager.startContext);
  EXPECT_EQ(center.QueryProduct(), 0);
  EXPECT_EQ(Heights(center), (std::vector<int>{20, 10, 30}));
}

TEST_F(QueryProduct, AStartThatEndsAtOnceIsNotMissed) {
  // Set before the order center is created, because its constructor is what calls Start.
  manager.finishAtOnce = true;
  ordrel::COrderCenter center(&MakeManager);
  // A wait of 0 only looks at the event. It is already set, so a callback from within Start is not
  // lost.
  EXPECT_EQ(qim::pc::QimWaitEvent(center.m_startEvent, 0), qim::pc::kQimWaitSignaled);
  EXPECT_EQ(center.QueryProduct(), 1);
  EXPECT_EQ(Heights(center), (std::vector<int>{10, 20, 30}));
}

// Only the finished step sets the event; a downloaded catalog leaves it unset. A start that
// finished with an error sets it too, so nobody waits for a start that has already failed.
TEST_F(QueryProduct, OtherStartStepsDoNotReleaseTheWait) {
  ordrel::COrderCenter center(&MakeManager);
  EXPECT_EQ(manager.startCallback(0, eStepCatalogDownloaded, manager.startContext), 0);
  EXPECT_EQ(qim::pc::QimWaitEvent(center.m_startEvent, 0), qim::pc::kQimWaitTimeout);
  EXPECT_EQ(manager.startCallback(-1, eStepStartFinished, manager.startContext), -1);
  EXPECT_EQ(qim::pc::QimWaitEvent(center.m_startEvent, 0), qim::pc::kQimWaitSignaled);
}

}  // namespace
