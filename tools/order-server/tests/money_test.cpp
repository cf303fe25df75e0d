/*
 * Pins the conversion between price text and whole cents in both directions, including the texts
 * it has to refuse.
 */
#include "../src/money.h"

#include <gtest/gtest.h>

namespace ordersrv {
namespace {

TEST(Money, ParsesCatalogPricesAndRefusesOtherText) {
  struct Case {
    const char* text;
    // An empty optional stands for refusal, which stays distinct from a price of zero cents.
    std::optional<int64_t> cents;
  };
  const Case cases[] = {
      {"19.99", 1999},
      {"20", 2000},
      {"0.5", 50},
      {"0.05", 5},
      {"", std::nullopt},
      {"1.999", std::nullopt},
      {"-1.00", std::nullopt},
      {"1,00", std::nullopt},
      {".50", std::nullopt},
      {"999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCents(c.text), c.cents) << c.text;
}

TEST(Money, FormatsTwoDecimals) {
  EXPECT_EQ(FormatCents(1999), "19.99");
  EXPECT_EQ(FormatCents(5), "0.05");
  EXPECT_EQ(FormatCents(4500), "45.00");
}

}  // namespace
}  // namespace ordersrv
