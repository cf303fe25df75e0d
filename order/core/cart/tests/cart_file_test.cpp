// "carthistory.xml": the saved cart across a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cart_test_support.h"
#include "order_server/scratch_dir.h"
#include "order_test_env.h"

namespace OrderProducts {
namespace {

using carttest::Make;
using carttest::Utf8;

std::string Text(uint32_t (CBundle::*getter)(char16_t*, uint32_t*), CBundle* bundle) {
  char16_t buffer[512];
  uint32_t length = 512;
  return (bundle->*getter)(buffer, &length) == 0 ? Utf8(buffer) : "<none>";
}

class CartFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ordertest::UseFolders(root_.Path());
    config_ = ordertest::MakeConfig(u"USD");
    manager_ = Make<carttest::CatalogOnlyManager>(config_);
  }
  void TearDown() override {
    manager_ = nullptr;
    config_->Release();
  }
  COprAutoPtr<CCart> NewCart(CGlobalConfig* config) {
    COprAutoPtr<CCart> cart = Make<CCart>(manager_.get(), nullptr);
    cart->SetGlobalConfig(config);
    return cart;
  }
  std::string CartPath() const { return Utf8(config_->GetUserOrderFolder()) + "/carthistory.xml"; }
  void WriteCart(const std::string& xml) { std::ofstream(CartPath()) << xml; }

  ordersrv::ScratchDir root_;
  CGlobalConfig* config_ = nullptr;
  COprAutoPtr<carttest::CatalogOnlyManager> manager_;
};

TEST_F(CartFile, SavedFileHasTheDocumentedShape) {
  COprAutoPtr<CCart> cart = NewCart(config_);
  carttest::Fill(cart, carttest::kFixtureBundles, carttest::kFixtureItems);
  ASSERT_EQ(cart->Uninit(), 0u);
  EXPECT_EQ(carttest::ReadText(CartPath()), carttest::ReadText(std::string(CART_FIXTURES_DIR) + "/carthistory.xml"));
}

TEST_F(CartFile, CartSurvivesARestart) {
  {
    COprAutoPtr<CCart> cart = NewCart(config_);
    carttest::Fill(cart, carttest::kFixtureBundles, carttest::kFixtureItems);
    cart->Item(0)->Product(1)->SetPositionMode(ePositionFitIn);
    ASSERT_EQ(cart->Uninit(), 0u);
  }
  COprAutoPtr<CCart> cart = NewCart(config_);
  ASSERT_EQ(cart->Init(), 0u);
  ASSERT_EQ(cart->ItemCount(), carttest::kFixtureItems.size());
  for (uint32_t i = 0; i < cart->ItemCount(); ++i) {
    const carttest::ItemSpec& itemSpec = carttest::kFixtureItems[i];
    CCartItem* item = cart->Item(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(item->CustomID(), itemSpec.customId);
    EXPECT_EQ(Utf8(item->CustomViewXml()), Utf8(itemSpec.customViewXml));
    EXPECT_EQ(item->Cart(), cart.get());
    ASSERT_EQ(item->ProductCount(), itemSpec.products.size());
    for (uint32_t j = 0; j < item->ProductCount(); ++j) {
      const carttest::ProductSpec& spec = itemSpec.products[j];
      CCreatedProduct* product = item->Product(j);
      EXPECT_EQ(product->ID(), spec.productId);
      EXPECT_EQ(product->Quantity(), spec.quantity);
      EXPECT_EQ(product->CustomID(), spec.customId);
      EXPECT_EQ(Utf8(product->CustomXml()), Utf8(spec.customXml));
      EXPECT_EQ(Utf8(product->CustomViewXml()), Utf8(spec.customViewXml));
      EXPECT_NE(product->Vendor(), nullptr);
      // Not kept in the file: back to their first values.
      EXPECT_EQ(product->Subtotal(), 0.0);
      EXPECT_EQ(product->PositionMode(), ePositionCrop);

      const carttest::BundleSpec& bundleSpec = carttest::kFixtureBundles[static_cast<std::size_t>(spec.bundle)];
      CBundle* bundle = product->Bundle();
      ASSERT_NE(bundle, nullptr);
      EXPECT_EQ(bundle->ID(), static_cast<uint32_t>(spec.bundle + 1));  // ids become their numbers
      EXPECT_EQ(bundle->CustomID(), bundleSpec.customId);
      EXPECT_EQ(Utf8(bundle->CustomViewXml()), Utf8(bundleSpec.customViewXml));
      EXPECT_EQ(bundle->Resource().type, bundleSpec.type);
      EXPECT_EQ(bundle->Resource().flag, bundleSpec.flag);
      EXPECT_EQ(Text(&CBundle::GetResourceFilePath, bundle), Utf8(bundleSpec.path));
    }
  }
  // The shared bundle is one object again.
  EXPECT_EQ(cart->Item(0)->Product(0)->Bundle(), cart->Item(0)->Product(1)->Bundle());
  EXPECT_EQ(Text(&CBundle::GetResourceTitle, cart->Item(0)->Product(0)->Bundle()), "photo.jpg");
}

TEST_F(CartFile, ItemsOfAnotherCurrencyAreDropped) {
  WriteCart(R"(<?xml version="1.0"?>
<cart><shipaddresses/><bundles/><cartitems>
  <cartitem id="1" reqcurrency="USD" customid="1"/>
  <cartitem id="2" reqcurrency="EUR" customid="2"/>
  <cartitem id="3" customid="3"/>
  <cartitem id="4" reqcurrency="usd" customid="4"/>
</cartitems></cart>)");
  const struct {
    const char16_t* currency;
    std::vector<uint32_t> kept;  // custom ids
  } cases[] = {
      {u"USD", {1, 3}},  // no attribute counts as USD; the match is exact
      {u"EUR", {2}},
      {u"CAD", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.currency));
    CGlobalConfig* config = ordertest::MakeConfig(c.currency);
    COprAutoPtr<CCart> cart = NewCart(config);
    ASSERT_EQ(cart->Init(), 0u);
    std::vector<uint32_t> kept;
    for (uint32_t i = 0; i < cart->ItemCount(); ++i) kept.push_back(cart->Item(i)->CustomID());
    EXPECT_EQ(kept, c.kept);
    cart = nullptr;
    config->Release();
  }
}

TEST_F(CartFile, BundleNumbersCountTheBundlesInDocumentOrder) {
  WriteCart(R"(<?xml version="1.0"?>
<cart><shipaddresses/>
<bundles>
  <bundle customid="0" id="40"><customview/><resource title="a.jpg" type="JPG" path="/a.jpg" flag="1"/></bundle>
  <bundle customid="0" id="9"><customview/><resource title="b" type="zipjpg" path="/b.zip" flag="0"/></bundle>
  <bundle customid="0" id="3"><customview/><resource title="c.x" type="bmp" path="/c.x" flag="0"/></bundle>
</bundles>
<cartitems><cartitem id="1" reqcurrency="USD" customid="0">
  <createdproduct id="1001" bundleid="2" copys="1"/>
  <createdproduct id="1001" bundleid="0" copys="1"/>
  <createdproduct id="1001" bundleid="4" copys="1"/>
  <createdproduct id="1001" bundleid="1" copys="1"/>
  <createdproduct id="1001" bundleid="3" copys="1"/>
</cartitem></cartitems></cart>)");
  COprAutoPtr<CCart> cart = NewCart(config_);
  ASSERT_EQ(cart->Init(), 0u);
  CCartItem* item = cart->Item(0);
  ASSERT_EQ(item->ProductCount(), 5u);
  EXPECT_EQ(Text(&CBundle::GetResourceFilePath, item->Product(0)->Bundle()), "/b.zip");
  EXPECT_EQ(item->Product(0)->Bundle()->Resource().type, eResZipJpg);
  EXPECT_EQ(item->Product(1)->Bundle(), nullptr);                   // 0 names no bundle
  EXPECT_EQ(item->Product(2)->Bundle(), nullptr);                   // past the bundles read
  EXPECT_EQ(item->Product(3)->Bundle()->Resource().type, eResJpg);  // words read without case
  EXPECT_EQ(item->Product(3)->Bundle()->ID(), 40u);
  EXPECT_EQ(item->Product(4)->Bundle()->Resource().type, eResNone);  // an unknown word
}

// A file that is no cart is kept aside, where the next save cannot reach it, and the log says
// where.
TEST_F(CartFile, UnreadableFilesLeaveTheCartEmpty) {
  const struct {
    const char* what;
    const char* xml;  // null: no file
  } cases[] = {
      {"missing file", nullptr},
      {"not XML", "<cart><bundles>"},
      {"no bundles", "<cart><cartitems><cartitem reqcurrency=\"USD\"/></cartitems></cart>"},
      {"no cart items", "<cart><bundles><bundle id=\"1\"/></bundles></cart>"},
  };
  const std::string folder = Utf8(config_->GetUserOrderFolder());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(CartPath().c_str());
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().string().rfind("carthistory.xml.damaged-", 0) == 0)
        std::filesystem::remove(entry.path());
    if (c.xml) WriteCart(c.xml);
    COprAutoPtr<CCart> cart = NewCart(config_);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cart->Init(), 1u);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cart->ItemCount(), 0u);
    EXPECT_EQ(cart->Uninit(), 0u);
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().string().rfind("carthistory.xml.damaged-", 0) == 0) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), c.xml ? 1u : 0u);
    if (c.xml) {
      EXPECT_EQ(carttest::ReadText(aside[0]), c.xml);
      EXPECT_NE(told.find(aside[0]), std::string::npos) << told;
    }
  }
}

TEST_F(CartFile, NothingIsSavedWithoutConfiguration) {
  COprAutoPtr<CCart> cart = NewCart(nullptr);
  EXPECT_EQ(cart->Uninit(), 1u);
  EXPECT_EQ(cart->Init(), 1u);
}

TEST_F(CartFile, AResourceTypeWithoutAWordReadsBackAsNoType) {
  COprAutoPtr<CCart> cart = NewCart(config_);
  carttest::Fill(cart, {{static_cast<EResType>(9), u"odd.bin", u"/odd.bin", 0, 0, u""}},
                 {{1, u"", {{1001, 1, 0, 0, u"", u""}}}});
  ASSERT_EQ(cart->Uninit(), 0u);
  COprAutoPtr<CCart> loaded = NewCart(config_);
  ASSERT_EQ(loaded->Init(), 0u);
  CBundle* bundle = loaded->Item(0)->Product(0)->Bundle();
  ASSERT_NE(bundle, nullptr);
  EXPECT_TRUE(bundle->HasResource());
  EXPECT_EQ(bundle->Resource().type, eResNone);
}

}  // namespace
}  // namespace OrderProducts
