// The parts of the page auto-fill that need no page: addresses, list values and the check-out
// configuration's field rule.
#include <gtest/gtest.h>

#include <string>

#include "order/autofill/web_autofill.h"

namespace OrderProducts {
namespace {

TEST(WebAutoFillTest, AddressesSplitIntoSiteAndPage) {
  struct Case {
    const char16_t* address;
    int parsed;
    std::u16string site, page;
  };
  const Case cases[] = {
      {u"https://shop.example", 1, u"shop.example", u"/"},
      {u"https://shop.example/pay?x=1", 1, u"shop.example", u"/pay"},
      {u"http://127.0.0.1:8080/ovelt/webbilling.aspx", 1, u"127.0.0.1:8080", u"/ovelt/webbilling.aspx"},
      {u"http://user:secret@shop.example/pay", 1, u"shop.example", u"/pay"},
      {u"http://shop.example/a#part", 1, u"shop.example", u"/a#part"},
      {u"about:blank", 0, u"", u""},
  };
  for (const Case& c : cases) {
    std::u16string site, page;
    EXPECT_EQ(ParseDocumentUrl(c.address, site, page), c.parsed);
    if (!c.parsed) continue;
    EXPECT_EQ(site, c.site);
    EXPECT_EQ(page, c.page);
  }
  std::u16string site, page;
  EXPECT_EQ(ParseDocumentUrl(nullptr, site, page), 0);
}

TEST(WebAutoFillTest, AStoredListValueSelectsOnlyWholeParts) {
  struct Case {
    const char16_t* stored;
    const char16_t* option;
    bool selects;
  };
  const Case cases[] = {
      {u"a&b", u"a", true},
      {u"a&b", u"B", true},
      {u"ab&cd", u"a", false},
      {u"ab&cd", u"c", false},
      {u"Canada", u"canada", true},
      {u"", u"", true},
      {u"United States", u"United", false},
  };
  for (const Case& c : cases) EXPECT_EQ(StoredListValueSelects(c.stored, c.option), c.selects) << (&c - cases);
}

}  // namespace
}  // namespace OrderProducts
