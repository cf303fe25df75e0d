#include "order/autofill/secret_value.h"

#include <gtest/gtest.h>

#include "qim/pc/utf.h"

namespace OrderProducts {
namespace {

TEST(SecretValueTest, CardIbanAndIdentityNumbersAreToldFromOrdinaryValues) {
  struct Case {
    const char16_t* value;
    bool pageHasCard;
    bool secret;
    const char16_t* fieldWords = u"";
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
      // Written another way: any separator, digits of another width or script.
      {u"4111.1111.1111.1111", false, true},
      {u"4111/1111/1111/1111", false, true},
      {u"4111_1111\u00a01111\u20131111", false, true},
      {u"\uff14\uff11\uff11\uff11\uff11\uff11\uff11\uff11\uff11\uff11\uff11\uff11\uff11\uff11\uff11\uff11", false,
       true},
      {u"\u0664\u0661\u0661\u0661 \u0661\u0661\u0661\u0661 \u0661\u0661\u0661\u0661 \u0661\u0661\u0661\u0661", false,
       true},
      {u"\U0001D7DC\U0001D7D9\U0001D7D9\U0001D7D9\U0001D7D9\U0001D7D9\U0001D7D9\U0001D7D9\U0001D7D9\U0001D7D9\U0001D7D9"
       u"\U0001D7D9\U0001D7D9"
       u"\U0001D7D9\U0001D7D9\U0001D7D9",
       false, true},  // mathematical bold digits, outside the 16-bit range
      {u"\uff14\uff11\uff11\uff11\uff11\uff11\uff11\uff11\uff11\uff11\uff11\uff11\uff11\uff11\uff11\uff12", false,
       false},  // full-width, failing the Luhn check
      // Card digits among words, between any separators of any script.
      {u"Order 4111 1111 1111 1111", false, true},
      {u"Visa 4111 1111 1111 1111", false, true},
      {u"4111 1111 1111 1111, 12/29", false, true},
      {u"4111\u060c1111\u060c1111\u060c1111", false, true},  // Arabic comma
      {u"4111\u05be1111\u05be1111\u05be1111", false, true},  // Hebrew maqaf
      {u"4111\u2e3a1111\u2e3a1111\u2e3a1111", false, true},  // two-em dash
      {u"\u0628\u0637\u0627\u0642\u0629 \u0664\u0661\u0661\u0661\u060c\u0661\u0661\u0661\u0661\u060c"
       u"\u0661\u0661\u0661\u0661\u060c\u0661\u0661\u0661\u0661",
       false, true},                                  // Arabic word and digits
      {u"4111 1111 \u05d0 1111 1111", false, false},  // a letter parts the halves
      {u"4111 1111 card 1111 1111", false, false},
      {u"123456789012345678901234567890", false, false},  // too long for a card
      {u"ORD-2026-004417", false, false, u"order"},
      {u"5001", false, false, u"order"},
      {u"\uff27\uff22\uff18\uff12 WEST 1234.5698.7654.32", false, true},
      {u"\uff10\uff17\uff18-\uff10\uff15-\uff11\uff11\uff12\uff10", false, true},
      {u"\uff17\uff13\uff17", true, true},
      // Nine digits are a national number only where the field says so.
      {u"078051120", false, true, u"ssn"},
      {u"078.05.1120", false, true, u"customerSSN"},
      {u"078051120", false, true, u"field7 Social security number"},
      {u"078051120", false, true, u"tax_id"},
      {u"078051120", false, false, u"order"},
      {u"078051120", false, false, u"classname"},
      {u"07805112", false, false, u"ssn"},
      {u"SSN 078051120", false, true, u"ssn"},  // after its name, whatever the field
      // Digits in other forms Unicode gives them.
      {u"五五零零零零零零零零零零零零零四", false, true},
      {u"⑷⑴⑴⑴ ⒈⒈⒈⒈ ➀➀➀➀ ❶❶❶❶", false, true},
      {u"⁷³⁷", true, true},
      {u"一二三", false, false},
      // A card inside a longer run: zeros before it, its expiry and security code after it.
      {u"3782822463100051229", false, true},       // 15 digits and MMYY
      {u"4111111111111111122029", false, true},    // MMYYYY
      {u"411111111111111112297370", false, true},  // MMYY and four digits of code
      {u"0000000000004111111111111111", false, true},
      {u"41111111111111111329", false, false},        // no month 13
      {u"41111111111111111229737123", false, false},  // more than a code after the expiry
      // An IBAN anywhere among the words.
      {u"Konto: DE89 3704 0044 0532 0130 00, Berlin", false, true},
      {u"Счёт DE89370400440532013000", false, true},
      {u"IBANDE89370400440532013000", false, true},
      {u"IBAN DE03 3704 0044 0532 0130 00", false, false},  // wrong check digits
      {u"Flat 12, Oak Road 15, London", false, false},
      // A national number: one separator of any kind twice, or after its name.
      {u"078 - 05 - 1120", false, true},
      {u"Social security no. 078 05 1120", false, true},
      {u"Ref 078-05-1120", false, false},
      {u"078-05-1120 ext", false, false},
      {u"94103-1234", false, false},
      {u"SSN 07805112", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSecretValue(c.value, c.pageHasCard, c.fieldWords), c.secret)
        << std::u16string_view(c.value).size() << " in " << qim::pc::ToUtf8(c.fieldWords);
  }
}

}  // namespace
}  // namespace OrderProducts
