// The order center without Cartane, and pricing over a catalog given as records.
#include <gtest/gtest.h>

#include <memory>

#include "ordrel/order_center.h"
#include "qim/pc/wstring.h"

namespace {

using ordrel::_tagChipInfo;
using ordrel::_tagProductInfo;
using ordrel::COrderCenter;

// The record is made with new because the center's lists hold raw pointers. The copy is given the
// size of the material field as its limit.
_tagProductInfo* Product(int height, int width, const char16_t* material, float price) {
  auto* product = new _tagProductInfo();
  product->height = height;
  product->width = width;
  product->price = price;
  qim_wcscpy(product->material, ordrel::kMaterialLength, material);
  return product;
}

// A chip is one extension unit: it adds lengthStep to the base length of the product with the same
// height and material, for its own price.
_tagChipInfo* Chip(int height, int step, const char16_t* material, float price) {
  auto* chip = new _tagChipInfo();
  chip->height = height;
  chip->lengthStep = step;
  chip->price = price;
  qim_wcscpy(chip->material, ordrel::kMaterialLength, material);
  return chip;
}

// An order center that never found Cartane, filled with a small catalog.
std::unique_ptr<COrderCenter> PricedCenter() {
  // The typed null selects the constructor that takes the creation function, not the one that
  // takes a bundle path.
  auto center = std::make_unique<COrderCenter>(static_cast<PFN_CreateOPRObject>(nullptr));
  // Heights 10 and 12 have a product and a usable unit each. Height 14 has no unit at all and
  // height 16 has one of length 0; these two serve the cases that must get no price.
  center->m_products = {Product(10, 20, u"Lustre", 10.00f), Product(12, 30, u"Glossy", 37.99f),
                        Product(14, 20, u"Lustre", 12.00f), Product(16, 20, u"Lustre", 15.00f)};
  center->m_chips = {Chip(10, 10, u"Lustre", 4.50f), Chip(12, 15, u"Glossy", 6.95f), Chip(16, 0, u"Lustre", 1.00f)};
  return center;
}

TEST(OrderCenterPrice, PricesPrintsByLengthAndExtensionUnits) {
  struct Case {
    const char* name;
    int sideA, sideB, height;
    const char16_t* material;
    float price;
    int chips;
  };
  // The print length is height x long side / short side. For 2400 x 600 at height 10 that is 40,
  // which is 20 past the base length of 20, so two units of 10 are needed: 10.00 + 2 x 4.50 =
  // 19.00. The Glossy case gives 12 x 4 = 48, 18 past its base of 30; units of 15 are not split,
  // so two are charged: 37.99 + 2 x 6.95 = 51.89.
  const Case cases[] = {
      {"two units", 2400, 600, 10, u"Lustre", 19.00f, 2},
      {"sides swapped", 600, 2400, 10, u"Lustre", 19.00f, 2},
      {"square picture", 1000, 1000, 10, u"Lustre", 10.00f, 0},
      // 10 x 19 / 10 + 0.95 = 19.95: the base length covers it.
      {"just inside the base length", 1900, 1000, 10, u"Lustre", 10.00f, 0},
      // A length of exactly the base (20 + 0.95) still needs no unit.
      {"exactly the base length", 2000, 1000, 10, u"Lustre", 10.00f, 0},
      // 20.1 + 0.95: one more unit.
      {"just past the base length", 2010, 1000, 10, u"Lustre", 14.50f, 1},
      {"material in another case", 2400, 600, 10, u"lUSTRE", 19.00f, 2},
      {"other product", 2400, 600, 12, u"Glossy", 51.89f, 2},
  };
  auto center = PricedCenter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No count can be -1, so the cases that expect 0 also prove that CalcPrice wrote it.
    int chips = -1;
    EXPECT_FLOAT_EQ(center->CalcPrice(c.sideA, c.sideB, c.height, c.material, &chips), c.price);
    EXPECT_EQ(chips, c.chips);
    // The count is optional: a null pointer must give the same price.
    EXPECT_FLOAT_EQ(center->CalcPrice(c.sideA, c.sideB, c.height, c.material, nullptr), c.price);
  }
}

TEST(OrderCenterPrice, AnswersNoPriceAndLeavesTheCountWhenNothingFits) {
  struct Case {
    const char* name;
    int sideA, sideB, height;
    const char16_t* material;
  };
  // The case without a unit is refused although it needs none: a square at height 14 is 14 long
  // and fits the base of 20. At height 16 the length is 64, past the base, and a step of 0 could
  // never cover the rest.
  const Case cases[] = {
      {"no product of that height", 2400, 600, 11, u"Lustre"},
      {"no product of that material", 2400, 600, 10, u"Matte"},
      {"product without a unit", 1000, 1000, 14, u"Lustre"},
      {"unit of length 0", 2400, 600, 16, u"Lustre"},
      {"short side 0", 2400, 0, 10, u"Lustre"},
      {"both sides 0", 0, 0, 10, u"Lustre"},
      {"negative side", 2400, -600, 10, u"Lustre"},
  };
  auto center = PricedCenter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 7 differs from the 0 of a print that needs no unit, so a count written in spite of a refusal
    // is noticed.
    int chips = 7;
    EXPECT_EQ(center->CalcPrice(c.sideA, c.sideB, c.height, c.material, &chips), 0.0f);
    EXPECT_EQ(chips, 7);
  }
}

// Height and material must both match, the material without regard to case. Height 12 exists only
// in Glossy, so asking for it in Lustre finds nothing.
TEST(OrderCenterPrice, LooksUpProductsAndUnitsByHeightAndMaterial) {
  auto center = PricedCenter();
  ASSERT_NE(center->GetProductInfo(12, u"GLOSSY"), nullptr);
  EXPECT_FLOAT_EQ(center->GetProductInfo(12, u"GLOSSY")->price, 37.99f);
  EXPECT_EQ(center->GetProductInfo(12, u"Lustre"), nullptr);
  ASSERT_NE(center->GetChipInfo(10, u"lustre"), nullptr);
  EXPECT_EQ(center->GetChipInfo(14, u"Lustre"), nullptr);
  // The helper sets no id, so one is given here for the lookup by id. An unknown id answers a
  // price of 0.
  center->m_products[1]->id = 1004;
  EXPECT_FLOAT_EQ(center->GetProductPrice(1004), 37.99f);
  EXPECT_EQ(center->GetProductPrice(9999), 0.0f);
}

TEST(OrderCenterBinding, WithoutCartaneThereIsNoCatalogCartOrHistory) {
  COrderCenter center(std::string("/nonexistent/Cartane.bundle"));
  EXPECT_FALSE(center.IsBound());
  // The answer is 1 even with no catalog to load, so it does not tell that products exist; the
  // empty lists do.
  EXPECT_EQ(center.QueryProduct(), 1);
  EXPECT_TRUE(center.m_products.empty());
  EXPECT_TRUE(center.m_chips.empty());
  EXPECT_EQ(center.GetCart().get(), nullptr);
  EXPECT_EQ(center.GetHistoryManager().get(), nullptr);
  EXPECT_EQ(center.GetProductCatalog().get(), nullptr);
  EXPECT_EQ(center.GetOrderItem<OrderProducts::ICartItem>(g_ICartItem).get(), nullptr);
  // The GUID does not depend on Cartane and is there without it.
  EXPECT_FALSE(center._GetGUID().IsEmpty());
}

TEST(OrderCenterSort, ListsProductsByAscendingHeight) {
  _tagProductInfo a, b, c;
  a.height = 20;
  b.height = 10;
  c.height = 30;
  std::vector<_tagProductInfo*> list = {&a, &b, &c};
  // In spite of its name GreaterHeight answers true when the first product is the lower one, which
  // is what makes the sort ascending.
  std::stable_sort(list.begin(), list.end(), ordrel::GreaterHeight);
  EXPECT_EQ(list[0]->height, 10);
  EXPECT_EQ(list[1]->height, 20);
  EXPECT_EQ(list[2]->height, 30);
  // A null on either side answers false, so the comparison never reads through it.
  EXPECT_FALSE(ordrel::GreaterHeight(nullptr, &a));
  EXPECT_FALSE(ordrel::GreaterHeight(&b, nullptr));
}

}  // namespace
