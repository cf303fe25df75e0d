#include "order/autofill/secret_value.h"

#include <gtest/gtest.h>

namespace OrderProducts {
namespace {

TEST(SecretValueTest, CardIbanAndIdentityNumbersAreToldFromOrdinaryValues) {
  struct Case {
    const char16_t* value;
    bool pageHasCard;
    bool secret;
  };
  const Case cases[] = {
      {u"4111111111111111", false, true},
      {u"4111 1111 1111 1111", false, true},
      {u"5500-0000-0000-0004", false, true},
      {u"4222222222222", false, true},      // 13 digits
      {u"4111111111111112", false, false},  // fails the Luhn check
      {u"+48 601 234 567", false, false},   // a telephone number
      {u"90-001", false, false},
      {u"GB82 WEST 1234 5698 7654 32", false, true},
      {u"GB82 WEST 1234 5698 7654 33", false, false},  // wrong check digits
      {u"078-05-1120", false, true},
      {u"078 05 1120", false, true},
      {u"078-05 1120", false, false},
      {u"737", true, true},    // a security code beside a card number
      {u"737", false, false},  // a house number
      {u"1234", true, true},
      {u"12345", true, false},
      {u"Ann Adams", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSecretValue(c.value, c.pageHasCard), c.secret) << std::u16string_view(c.value).size();
  }
}

}  // namespace
}  // namespace OrderProducts
