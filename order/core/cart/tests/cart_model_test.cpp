// The cart model: joining, bundle ids, vendors, the resource rules and the
// answers to missing arguments.
#include <gtest/gtest.h>

#include "cart_test_support.h"
#include "order_server/scratch_dir.h"
#include "order_test_env.h"

namespace OrderProducts {
namespace {

using carttest::Make;

// These tests look at objects and not at the file, but AddItem saves the cart as well, so the
// folders still have to point at a scratch directory. The cart is not loaded with Init and starts
// empty.
class CartModel : public ::testing::Test {
 protected:
  void SetUp() override {
    ordertest::UseFolders(root_.Path());
    config_ = ordertest::MakeConfig();
    manager_ = Make<carttest::CatalogOnlyManager>(config_);
    cart_ = Make<CCart>(manager_.get(), nullptr);
    cart_->SetGlobalConfig(config_);
  }
  void TearDown() override {
    // Released in the order of use: the cart was given the raw manager pointer, and both were
    // given the config.
    cart_ = nullptr;
    manager_ = nullptr;
    config_->Release();
  }
  // A product holding a new bundle with the given id, in a new item of the cart.
  COprAutoPtr<CBundle> AddProductWithBundle(uint32_t bundleId) {
    COprAutoPtr<CBundle> bundle = Make<CBundle>();
    bundle->SetID(bundleId);
    COprAutoPtr<CCreatedProduct> product = Make<CCreatedProduct>();
    product->SetID(1001);
    product->SetBundle(bundle);
    COprAutoPtr<CCartItem> item = Make<CCartItem>();
    item->AddProduct(product);
    cart_->AddItem(item);
    // Returned after the item has joined, so the caller sees the id the cart settled on. An id of
    // 0 asks the cart to choose one.
    return bundle;
  }

  ordersrv::ScratchDir root_;
  CGlobalConfig* config_ = nullptr;
  COprAutoPtr<carttest::CatalogOnlyManager> manager_;
  COprAutoPtr<CCart> cart_;
};

// The extension runs from the last dot of the path, provided that dot comes after the last slash.
// For /Users/a/x.jpg "photo" becomes "photo.jpg"; in /Users/a.b/picture the dot comes before the
// slash, so nothing is added. The case of the letters is kept, and an empty title becomes the bare
// extension.
TEST(BundleResource, TitleGainsThePathsExtensionOnlyWhenItHasNone) {
  const struct {
    const char16_t* title;
    const char16_t* path;
    const char* expected;
  } cases[] = {
      {u"photo", u"/Users/a/x.jpg", "photo.jpg"},
      {u"photo", u"/Users/a.b/picture", "photo"},      // the last dot lies in a folder name
      {u"photo.tif", u"/Users/a/x.jpg", "photo.tif"},  // a title with a dot is kept
      {u"photo", u"/Users/a/noextension", "photo"},
      {u"", u"/tmp/p.JPEG", ".JPEG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    COprAutoPtr<CBundle> bundle = Make<CBundle>();
    ASSERT_EQ(bundle->AddResource(eResJpg, c.title, c.path, 0, 1), 0u);
    char16_t title[64];
    // Goes in as the capacity in char16_t units.
    uint32_t length = 64;
    ASSERT_EQ(bundle->GetResourceTitle(title, &length), 0u);
    EXPECT_EQ(carttest::Utf8(title), c.expected);
  }
}

TEST(BundleResource, ModifyingKeepsTheTitleAsGiven) {
  COprAutoPtr<CBundle> bundle = Make<CBundle>();
  EXPECT_EQ(bundle->ModifyResource(eResPdf, u"t", u"/p.pdf"), 1u);  // no resource yet
  bundle->AddResource(eResJpg, u"a.jpg", u"/a.jpg", 0, 1);
  // AddResource would have made "pages.pdf" of this title and path; ModifyResource replaces the
  // title exactly as given, along with the type.
  ASSERT_EQ(bundle->ModifyResource(eResPdf, u"pages", u"/x/pages.pdf"), 0u);
  char16_t text[64];
  uint32_t length = 64;
  bundle->GetResourceTitle(text, &length);
  EXPECT_EQ(carttest::Utf8(text), "pages");
  EResType type = eResNone;
  bundle->GetResourceType(&type);
  EXPECT_EQ(type, eResPdf);
}

TEST(CartObjects, RefuseMissingAndZeroArguments) {
  COprAutoPtr<CBundle> bundle = Make<CBundle>();
  COprAutoPtr<CCreatedProduct> product = Make<CCreatedProduct>();
  COprAutoPtr<CCartItem> item = Make<CCartItem>();
  // Has neither a manager nor a config, so the cart calls below must refuse their null argument
  // before they need either.
  COprAutoPtr<CCart> cart = Make<CCart>(nullptr, nullptr);
  EResType type;
  uint32_t number = 0;
  char16_t text[8];
  uint32_t length = 8;
  // The calls run while the array is being filled, from top to bottom and on the same few objects,
  // so an entry that changed one of them would affect those after it. GetCustomID(null) is the one
  // entry that expects 0.
  const struct {
    const char* what;
    uint32_t result;
    uint32_t expected;
  } cases[] = {
      {"AddResource without title", bundle->AddResource(eResJpg, nullptr, u"/a.jpg", 0, 0), 1},
      {"AddResource without path", bundle->AddResource(eResJpg, u"a", nullptr, 0, 0), 1},
      {"GetResourceType without resource", bundle->GetResourceType(&type), 1},
      {"GetResourceFlag without resource", bundle->GetResourceFlag(&number), 1},
      {"GetResourceFilePath without resource", bundle->GetResourceFilePath(text, &length), 1},
      {"bundle GetID(null)", bundle->GetID(nullptr), 1},
      {"bundle GetCustomID(null)", bundle->GetCustomID(nullptr), 0},
      {"SetBundle(null)", product->SetBundle(nullptr), 1},
      {"SetID(0)", product->SetID(0), 1},
      {"SetQuantity(0)", product->SetQuantity(0), 1},
      {"GetSubtotal(null)", product->GetSubtotal(nullptr), 1},
      {"GetPositionMode(null)", product->GetPositionMode(nullptr), 1},
      {"AddProduct(null)", item->AddProduct(nullptr), 1},
      {"AddItem(null)", cart->AddItem(nullptr), 1},
      {"GetItemList(null)", cart->GetItemList(nullptr), 1},
      {"SetImagePreProcess(null)", cart->SetImagePreProcess(nullptr), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;

  // A non-null dummy, never dereferenced: it shows that GetBundle writes null itself. Having no
  // bundle counts as success here, unlike the resource getters above.
  IBundle* none = reinterpret_cast<IBundle*>(1);
  EXPECT_EQ(product->GetBundle(&none), 0u);
  EXPECT_EQ(none, nullptr);
  // Starts on the other mode, so the check proves that the getter wrote the default.
  EPositionMode mode = ePositionFitIn;
  product->GetPositionMode(&mode);
  EXPECT_EQ(mode, ePositionCrop);
}

TEST_F(CartModel, BundleIdsAreUniqueInTheCart) {
  EXPECT_EQ(AddProductWithBundle(0)->ID(), 1u);  // the first bundle of an empty cart
  // Empties the cart so that the numbering below does not depend on the bundle just added.
  cart_->Clear();
  AddProductWithBundle(3);
  AddProductWithBundle(7);
  // With 3 and 7 in the cart the new id is one above the highest, 8, and not the first free
  // number.
  EXPECT_EQ(AddProductWithBundle(0)->ID(), 8u);
  EXPECT_EQ(AddProductWithBundle(5)->ID(), 5u);  // an id already given stays
}

TEST_F(CartModel, ProductsFindTheirVendorWhenTheyJoinACart) {
  COprAutoPtr<CCreatedProduct> known = Make<CCreatedProduct>();
  // Product 2002 is in the catalog the manager loads, under vendor 1, while 999 is in none.
  known->SetID(2002);
  COprAutoPtr<CCreatedProduct> unknown = Make<CCreatedProduct>();
  unknown->SetID(999);
  COprAutoPtr<CCartItem> item = Make<CCartItem>();
  item->AddProduct(known);
  item->AddProduct(unknown);
  EXPECT_EQ(known->Vendor(), nullptr);  // not in a cart yet
  // The products were added while the item had no cart, so joining must pass the cart on to
  // products already in the item.
  cart_->AddItem(item);
  ASSERT_NE(known->Vendor(), nullptr);
  uint32_t vendorId = 0;
  known->Vendor()->GetID(&vendorId);
  EXPECT_EQ(vendorId, 1u);
  // A product the catalog does not know is still accepted; it merely has no vendor.
  EXPECT_EQ(unknown->Vendor(), nullptr);
  EXPECT_EQ(known->CartItem(), item.get());
}

TEST_F(CartModel, RemovedChildrenForgetTheirParents) {
  COprAutoPtr<CCreatedProduct> product = Make<CCreatedProduct>();
  product->SetID(1001);
  COprAutoPtr<CCartItem> item = Make<CCartItem>();
  item->AddProduct(product);
  cart_->AddItem(item);
  // The local pointers keep the item and the product alive after they are removed, so their links
  // back to the parents can still be read.
  cart_->RemoveItem(item);
  EXPECT_EQ(item->Cart(), nullptr);
  EXPECT_EQ(cart_->ItemCount(), 0u);
  // The item keeps its product when it leaves the cart; that link ends only with this call.
  item->RemoveCreatedProduct(product);
  EXPECT_EQ(product->CartItem(), nullptr);
  EXPECT_EQ(item->ProductCount(), 0u);
}

TEST(CartObjects, ObjectsMadeElsewhereAreRefused) {
  // A host's own implementation cannot be joined: the cart needs its own objects' data.
  class ForeignBundle : public COprObject<IBundle, g_IBundle> {
   public:
    // Each method reports success, so the refusal below cannot come from an answer of this object;
    // it must come from what kind of object it is.
    uint32_t AddResource(EResType, const char16_t*, const char16_t*, uint32_t, uint32_t) override { return 0; }
    uint32_t GetResourceType(EResType*) override { return 0; }
    uint32_t GetResourceFlag(uint32_t*) override { return 0; }
    uint32_t GetResourceTitle(char16_t*, uint32_t*) override { return 0; }
    uint32_t GetResourceFilePath(char16_t*, uint32_t*) override { return 0; }
    uint32_t ModifyResource(EResType, const char16_t*, const char16_t*) override { return 0; }
    uint32_t SetCustomViewXML(const char16_t*) override { return 0; }
    uint32_t GetCustomViewXML(char16_t*, uint32_t*) override { return 0; }
    uint32_t SetCustomID(uint32_t) override { return 0; }
    uint32_t GetCustomID(uint32_t*) override { return 0; }
    uint32_t SetID(uint32_t) override { return 0; }
    uint32_t GetID(uint32_t*) override { return 0; }
  };
  COprAutoPtr<ForeignBundle> foreign = Make<ForeignBundle>();
  COprAutoPtr<CCreatedProduct> product = Make<CCreatedProduct>();
  EXPECT_EQ(product->SetBundle(foreign), 1u);
  // The refused call must not leave the foreign object behind as the product's bundle.
  EXPECT_EQ(product->Bundle(), nullptr);
}

}  // namespace
}  // namespace OrderProducts
