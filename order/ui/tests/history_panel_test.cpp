// The order history: rows newest first, the one-line address, and the way back.
#include <string>

#include "order_screens_fixture.h"

namespace {

using HistoryTest = OrderScreensTest;

// Both tags are built from root, so it must be a bare element name without attributes. The
// children go in as they are, already marked up: Address("address", "<zip>1</zip>") gives the
// declaration and then <address><zip>1</zip></address>.
std::string Address(const std::string& root, const std::string& children) {
  return "<?xml version=\"1.0\"?><" + root + ">" + children + "</" + root + ">";
}

// Orders are added in ascending number and expected back reversed. The first column is the
// position in the list counted from 1, not the order's number, so 1003 stands in row "1".
TEST_F(HistoryTest, OrdersAreListedNewestFirstWithTheirNumbers) {
  shop_->AddOrder(1001);
  standin::Order* uploading = shop_->AddOrder(1002);
  // Status and state are set before the history is opened, because the rows are filled during the
  // click below.
  uploading->status = u"uploading";
  uploading->state = OrderProducts::eOrderUploading;
  shop_->AddOrder(1003, Address("address",
                                "<address1>1 Main St</address1><city>Springfield</city>"
                                "<state>IL</state><zip>62701</zip><countrycode>US</countrycode>"));
  frame_->EnterShoppingCart(0);
  Click(In(Container(), "butn_history"));
  ASSERT_NE(History(), nullptr);
  EXPECT_TRUE(History()->IsActive());
  EXPECT_FALSE(Container()->IsActive());
  qim::ListControl* list = History()->ListCtrl();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetRowCount(), 3);
  const std::u16string expected[3][2] = {{u"1", u"1003"}, {u"2", u"1002"}, {u"3", u"1001"}};
  for (int32_t row = 0; row < 3; ++row) {
    EXPECT_EQ(list->GetCell({row, 0}), expected[row][0]);
    EXPECT_EQ(list->GetCell({row, 1}), expected[row][1]);
  }
  // The currency comes from the string table, so the check holds whichever sign the table has.
  EXPECT_EQ(list->GetCell({0, 3}), String(ordrel::kStringCurrency) + u"10.03");
  EXPECT_EQ(list->GetCell({0, 4}), u"1 Main St,Springfield,IL 62701,US");
  // Every row shows its order's state text (Cartane answers the state, not 0, for it).
  EXPECT_EQ(list->GetCell({0, 5}), u"submited");
  EXPECT_EQ(list->GetCell({1, 5}), u"uploading");
  // Order 1002 was added without an address, which leaves its cell empty rather than filled with
  // bare commas.
  EXPECT_EQ(list->GetCell({1, 4}), u"");
  EXPECT_EQ(list->GetColumn(2)->title, String(37));
  EXPECT_EQ(list->GetColumn(4)->width, 300);
  // Made and shown: the states were asked for twice, and the refresh was never stopped.
  EXPECT_EQ(shop_->manager.history.refreshes, 2);
  EXPECT_FALSE(shop_->manager.history.stopAsked);
}

TEST_F(HistoryTest, TheShipAddressReadsAsOneLine) {
  const std::string full =
      "<address1>1 Main St</address1><address2>Apt 4</address2><city>Springfield</city>"
      "<state>IL</state><zip>62701</zip><countrycode>US</countrycode>";
  const std::string without2 =
      "<ADDRESS1>9 Elm Rd</ADDRESS1><city>Salem</city><state>OR</state>"
      "<zip>97301</zip><countrycode>US</countrycode><phone>5551234</phone>";
  struct Case {
    std::string xml;
    int result;
    std::u16string line;
  };
  // An absent address2 drops its comma as well, while the other parts keep their separators when
  // empty. With only a city the line is therefore ",New, ,": no street, the city, a blank between
  // the missing state and zip, no country. Element names match in either case, and phone is
  // ignored. A foreign root such as shipto still answers 1 but writes nothing.
  const Case cases[] = {
      {Address("address", full), 1, u"1 Main St,Apt 4,Springfield,IL 62701,US"},
      {Address("address", without2), 1, u"9 Elm Rd,Salem,OR 97301,US"},
      {Address("Address", without2), 1, u"9 Elm Rd,Salem,OR 97301,US"},
      {Address("address", "<city>Old</city><city>New</city>"), 1, u",New, ,"},  // the later one wins
      {Address("shipto", full), 1, u"(kept)"},
      {"not xml at all", 0, u"(kept)"},
      {"", 0, u"(kept)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    // The string starts with a marker, so a parse that must not touch its output shows as "(kept)"
    // and not as an empty line.
    CQimStringW out(u"(kept)");
    EXPECT_EQ(ordrel::CHistoryPanel::ParseShipAddressXML(c.xml.c_str(), out), c.result);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(out)), c.line);
  }
}

TEST_F(HistoryTest, BackReturnsWhereTheHistoryWasOpened) {
  shop_->AddOrder(1001);
  qim::Picture* picture = NewPicture(1200, 300);
  frame_->EnterProductSetting(picture, 1);
  // The reference from NewPicture is the test's own and is dropped here. From now on the picture
  // is reached through the panel.
  picture->Release();
  ordrel::CProductSettingPanel* setting = Container()->ProductSetting();
  ASSERT_NE(setting, nullptr);
  qim::Picture* shown = setting->GetPicture();

  Click(In(Container(), "butn_history"));
  ASSERT_NE(History(), nullptr);
  EXPECT_EQ(History()->ReturnPlace(), ordrel::kHistoryBackToSetting);
  EXPECT_FALSE(setting->IsActive());
  Click(In(History(), "butn_back"));
  EXPECT_TRUE(Container()->IsActive());
  EXPECT_TRUE(setting->IsActive());
  // The pointers are compared, so a reloaded or copied picture would fail even if it looked the
  // same.
  EXPECT_EQ(setting->GetPicture(), shown);  // as it was left
  EXPECT_FALSE(History()->IsActive());

  // From the cart, back to the cart; every entry makes a new panel and reads the states again.
  Container()->SwitchToCart(0, ordrel::kViewCartFromOrder);
  // Read after the switch to the cart, so the sum below counts only the refreshes of the second
  // entry and not those of the first.
  const int refreshes = shop_->manager.history.refreshes;
  Click(In(Container(), "butn_history"));
  EXPECT_EQ(History()->ReturnPlace(), ordrel::kHistoryBackToCart);
  EXPECT_EQ(shop_->manager.history.refreshes, refreshes + 2);
  Click(In(History(), "butn_back"));
  EXPECT_TRUE(Cart()->IsActive());
  EXPECT_FALSE(setting->IsActive());
}

TEST_F(HistoryTest, WithoutAListControlTheHistoryHasNoRows) {
  shop_->AddOrder(1001);
  // The holder is declared before the panel and so is destroyed after it, which keeps the parent
  // alive for the panel's whole life.
  auto holder = qim::MakeRef<qim::Panel>();
  holder->SetLocalSize({400, 300});
  ordrel::CHistoryPanel panel(holder.get(), u"cart.aui");  // a layout without "cata_ListCtrl"
  EXPECT_EQ(panel.ListCtrl(), nullptr);
  panel.ActiveSelf();
  // One order is waiting in the shop, yet with no list to fill the update must still answer 1.
  EXPECT_EQ(panel.UpdateListCtrl(), 1);
}

}  // namespace
