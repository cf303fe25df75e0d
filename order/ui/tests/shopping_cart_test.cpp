// The cart over the stand-in shop: rows, total, removal, check-out results and the
// pre-process worker.
#include <filesystem>
#include <string>
#include <vector>

#include "order_screens_fixture.h"
#include "qim/pc/utf.h"

namespace {

class CartTest : public OrderScreensTest {
 protected:
  // The cart showing one print, and a check-out Cartane ends with result, its cart emptied.
  void OnePrintForCheckOut(int32_t result) {
    ShopCart().items.clear();
    shop_->AddItem(2, 5.0f);
    frame_->EnterShoppingCart(0);
    ASSERT_EQ(Cart()->Thumbs().size(), 1u);
    ShopCart().checkOutResult = result;
    ShopCart().emptiedByCheckOut = true;
  }
};

TEST_F(CartTest, AnEmptyCartShowsNothingToPayAndReturnDoesNothing) {
  frame_->EnterShoppingCart(0);
  ASSERT_NE(Cart(), nullptr);
  EXPECT_TRUE(Cart()->IsActive());
  EXPECT_TRUE(Cart()->Thumbs().empty());
  EXPECT_EQ(CartText("view_totalprice"), String(ordrel::kStringCurrency) + u"0.00");
  EXPECT_FALSE(CheckOutEnabled());
  int32_t handled = 0;
  EXPECT_EQ(OnlineProcessMessage(1, 13, 0, handled), 0);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(ShopCart().checkOuts, 0);
}

TEST_F(CartTest, RowsShowTheirPricesAndReturnChecksOut) {
  shop_->AddItem(2, 18.5f);
  shop_->AddItem(1, 4.0f);
  // A later catalog product with the same id: the rows keep to the first one.
  auto* twin = new ordrel::_tagProductInfo(*shop_->center->m_products.front());
  twin->height = 12;
  qim_wcscpy(twin->material, ordrel::kMaterialLength, u"Matte");
  shop_->center->m_products.push_back(twin);
  frame_->EnterShoppingCart(0);
  ASSERT_EQ(Cart()->Thumbs().size(), 2u);
  EXPECT_EQ(CartText("view_totalprice"), String(ordrel::kStringCurrency) + u"41.00");
  EXPECT_TRUE(CheckOutEnabled());
  qim::Panel* row = Cart()->Thumbs()[0]->RowPanel();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Find("view_num", true)->GetText(), u"2");
  EXPECT_EQ(row->Find("view_price", true)->GetText(), String(ordrel::kStringCurrency) + u"37.00");
  EXPECT_EQ(row->Find("view_paper_type", true)->GetText(), u"Lustre");
  const std::u16string unit = String(ordrel::kStringLengthUnit);
  EXPECT_EQ(row->Find("view_size_num", true)->GetText(), u"24.0" + unit + u" X 8.0" + unit);

  int32_t handled = 0;
  OnlineProcessMessage(1, 13, 0, handled);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(ShopCart().checkOuts, 1);
}

TEST_F(CartTest, FreeRowsKeepCheckOutOffAndItemsWithoutUploadCopyArePruned) {
  shop_->AddItem(1, -1.0f);  // no item price stored
  standin::Item* gone = shop_->AddItem(1, -1.0f);
  std::filesystem::remove(qim::pc::ToUtf8(gone->print.bundle.path));
  standin::Item* noPrint = shop_->AddItem(1, -1.0f);
  noPrint->hasPrint = false;  // nothing to check: it stays
  frame_->EnterShoppingCart(0);
  EXPECT_EQ(Cart()->Thumbs().size(), 2u);
  EXPECT_EQ(ShopCart().items.size(), 2u);
  EXPECT_EQ(std::count(ShopCart().items.begin(), ShopCart().items.end(), gone), 0);
  EXPECT_EQ(CartText("view_totalprice"), String(ordrel::kStringCurrency) + u"0.00");
  EXPECT_FALSE(CheckOutEnabled());
}

TEST_F(CartTest, RemovalAsksAndTheLastRowLeavesNothingToPay) {
  standin::Item* first = shop_->AddItem(1, 10.0f);
  shop_->AddItem(3, 10.0f);
  frame_->EnterShoppingCart(0);
  ASSERT_EQ(Cart()->Thumbs().size(), 2u);

  std::u16string asked;
  AnswerBox("butn_no", &asked);
  Click(Cart()->Thumbs()[1]->RowPanel()->Find("butn_delete", true));
  Tick();
  Tick();
  EXPECT_EQ(asked, String(ordrel::kStringRemoveQuestion));
  EXPECT_EQ(Cart()->Thumbs().size(), 2u);
  EXPECT_EQ(Cart()->Thumbs()[1]->m_bRemove, 0);

  // A later removal of another row takes only that row.
  AnswerBox("butn_yes");
  Click(Cart()->Thumbs()[1]->RowPanel()->Find("butn_delete", true));
  Tick();
  Tick();
  ASSERT_EQ(Cart()->Thumbs().size(), 1u);
  EXPECT_EQ(Cart()->Thumbs()[0]->Item(), first);
  EXPECT_EQ(CartText("view_totalprice"), String(ordrel::kStringCurrency) + u"10.00");

  AnswerBox("butn_yes");
  Click(Cart()->Thumbs()[0]->RowPanel()->Find("butn_delete", true));
  Tick();
  Tick();
  EXPECT_TRUE(Cart()->Thumbs().empty());
  EXPECT_TRUE(ShopCart().items.empty());
  EXPECT_EQ(CartText("view_totalprice"), String(ordrel::kStringCurrency) + u"0.00");
  EXPECT_FALSE(CheckOutEnabled());
}

TEST_F(CartTest, CheckOutResultsRebuildTellOrStayQuiet) {
  struct Case {
    int32_t result;
    bool rebuilt;  // the rows follow the cart Cartane left
    bool failureBox;
    bool sentMessage;
  };
  const Case cases[] = {
      {0, true, false, true},    // submitted: the cart is empty now
      {-2, false, true, false},  // no connection
      {1, false, false, false},  // the buyer left the page
      {-3, true, false, false}, {-9, true, true, false},
  };
  ShopCart().checkOutWords.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    ASSERT_NO_FATAL_FAILURE(OnePrintForCheckOut(c.result));
    std::u16string box;
    if (c.failureBox) AnswerBox("butn_ok", &box);
    Click(In(Cart(), "butn_checkout"));
    EXPECT_EQ(Cart()->Thumbs().empty(), c.rebuilt);
    EXPECT_EQ(box, c.failureBox ? String(ordrel::kStringCheckOutFailed) : u"");
    EXPECT_EQ(CartText("view_message"), c.sentMessage ? String(ordrel::kStringOrderSent) : u"");
    // The total follows the cart on every result.
    EXPECT_EQ(CartText("view_totalprice"), String(ordrel::kStringCurrency) + u"0.00");
    ShopCart().emptiedByCheckOut = false;
  }
}

// What Cartane says in words of a check-out that sent nothing (every print was being paid for in
// another window; the prints could not be written down) is shown to the buyer, and the rows
// follow the cart where it changed.
TEST_F(CartTest, ACheckOutThatSentNothingIsToldInCartanesWords) {
  const struct {
    int32_t result;
    bool rebuilt;
  } cases[] = {{-11, true}, {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    ASSERT_NO_FATAL_FAILURE(OnePrintForCheckOut(c.result));
    ShopCart().checkOutWords = u"Every print in this check-out is already being paid for in another window.";
    std::u16string box;
    AnswerBox("butn_ok", &box);
    Click(In(Cart(), "butn_checkout"));
    EXPECT_EQ(box, ShopCart().checkOutWords);
    EXPECT_EQ(Cart()->Thumbs().empty(), c.rebuilt);
    ShopCart().emptiedByCheckOut = false;
    ShopCart().checkOutWords.clear();
  }
}

TEST_F(CartTest, ASecondPreProcessRequestWaitsForTheFirstWorker) {
  frame_->EnterShoppingCart(0);
  // Longer than the time the worker used to be given before it was cut off.
  ShopCart().finishTimes = {std::chrono::milliseconds(1100)};
  ordrel::CShoppingCartPanel::s_PreProcssor_CB(Cart());
  ordrel::CShoppingCartPanel::s_PreProcssor_CB(Cart());
  Cart()->EndThread();
  EXPECT_EQ(ShopCart().finishLog, (std::vector<std::string>{"begin 1", "end 1", "begin 2", "end 2"}));
}

TEST_F(CartTest, EditingARowMakesItCurrentAndANegativeIndexKeepsIt) {
  shop_->AddItem(1, 3.0f);
  shop_->AddItem(1, 3.0f);
  frame_->EnterShoppingCart(0);
  Click(Cart()->Thumbs()[1]->RowPanel()->Find("butn_edit", true));
  Tick();
  EXPECT_EQ(Cart()->CurrentIndex(), 1);
  EXPECT_EQ(frame_->From(), -1);
  ASSERT_NE(Container()->ProductSetting(), nullptr);
  EXPECT_TRUE(Container()->ProductSetting()->IsActive());
  EXPECT_FALSE(Cart()->IsActive());

  Container()->SwitchToCart(-1, ordrel::kViewCartFromOrder);
  EXPECT_EQ(Cart()->CurrentIndex(), 1);
  Container()->SwitchToCart(0, ordrel::kViewCartFromOrder);
  EXPECT_EQ(Cart()->CurrentIndex(), 0);
}

using OrderSafety = OrderScreensTest;

// -1: the page returned the order (the buyer has paid) but it could not be recorded. Saying
// the server cannot be reached invites a second order.
TEST_F(OrderSafety, PlacedButUnrecorded) {
  shop_->AddItem(2, 5.0f);
  frame_->EnterShoppingCart(0);
  ShopCart().checkOutResult = -1;
  std::u16string box;
  AnswerBox("butn_ok", &box);
  Click(In(Cart(), "butn_checkout"));
  EXPECT_EQ(box, String(ordrel::kStringOrderNotRecorded));
  EXPECT_NE(box.find(u"Do not place it again"), std::u16string::npos);
  EXPECT_NE(box.find(u"history/unrecorded-"), std::u16string::npos);
  EXPECT_EQ(Cart()->Thumbs().size(), 1u);
  EXPECT_EQ(CartText("view_message"), u"");
}

}  // namespace
