// The order file and the status file: their shapes, reading them back,
// removal, a damaged status file and a history that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "history_test_env.h"
#include "order/history/order_status_words.h"

namespace historytest {
namespace {

// The initialiser runs before main, so the environment is registered in time for its SetUp to
// start World::server ahead of the first test. GoogleTest owns and deletes the object, and the
// pointer itself is never read.
[[maybe_unused]] ::testing::Environment* const kWorld = ::testing::AddGlobalTestEnvironment(new World);

// Fixtures carry {{site}} where the server's address belongs, because that is taken from the
// running server. With it filled in, the whole text can be compared exactly.
std::string Fixture(const std::string& name) {
  std::string text = carttest::ReadText(std::string(HISTORY_FIXTURES_DIR) + "/" + name);
  carttest::ReplaceAll(text, "{{site}}", World::server->Site());
  return text;
}

std::string Text(uint32_t (IHistoryPrintOrder::*getter)(char16_t*, uint32_t*), IHistoryPrintOrder* order) {
  char16_t buffer[512];
  uint32_t length = 512;
  return (order->*getter)(buffer, &length) == 0 ? carttest::Utf8(buffer) : "<none>";
}

// The temporary stream is flushed and closed at the end of the statement, so the next line already
// sees the full file. It replaces old content but makes no folders, which is why callers create
// HistoryFolder() first.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

TEST_F(HistoryTest, SubmittedOrderFilesHaveTheirDocumentedShapes) {
  COprAutoPtr<CCart> cart = CartFor(OrderData(1207));
  ASSERT_EQ(history_->AddSubmitedCart(cart, 1), 1);
  // Whole texts are compared, so a change in spacing, attribute order or number format fails here
  // and needs a matching change in the fixture.
  EXPECT_EQ(carttest::ReadText(OrderFile(1207)), Fixture("order-1207.xml"));
  EXPECT_EQ(carttest::ReadText(StatusFile()), Fixture("orderstats-1207.xml"));
  // They hold the buyer's address: the user's alone.
  namespace fs = std::filesystem;
  // Equality rather than a mask: exactly 0700 for the folder and 0600 for both files, so one extra
  // group or other bit fails.
  EXPECT_EQ(fs::status(HistoryFolder()).permissions(), fs::perms::owner_all);
  for (const std::string& file : {OrderFile(1207), StatusFile()}) {
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write) << file;
  }
}

TEST_F(HistoryTest, StateWrittenAtSubmission) {
  // At submission the first two states have words of their own, while eOrderCompleted is written
  // as "unknown".
  const struct {
    EOrderStatus state;
    const char* word;
  } cases[] = {{eOrderSubmitted, "state=\"submited\""},
               {eOrderWaitTransId, "state=\"Wait trans id\""},
               {eOrderCompleted, "state=\"unknown\""}};
  // Each case gets its own id because the entries pile up in one status file.
  uint32_t id = 1;
  for (const auto& c : cases) {
    SubmittedOrder order = OrderData(id);
    order.state = c.state;
    COprAutoPtr<CCart> cart = CartFor(order);
    ASSERT_EQ(history_->UpdateHistoryStatusXMLFile(cart), 1);
    const std::string text = carttest::ReadText(StatusFile());
    const std::size_t entry = text.find("id=\"" + std::to_string(id) + "\"");
    ASSERT_NE(entry, std::string::npos);
    // Both searches start at the id just found, so words written for earlier cases are passed
    // over. Equal positions mean that the first state attribute from there on has the expected
    // word.
    EXPECT_EQ(text.find(c.word, entry), text.find("state=", entry)) << c.word;
    ++id;
  }
}

TEST_F(HistoryTest, SecondOrderIsAppendedAndBothAreListed) {
  ASSERT_EQ(history_->AddSubmitedCart(CartFor(OrderData(1207)), 1), 1);
  const std::string first = carttest::ReadText(StatusFile());
  // The empty transaction id makes OrderData choose eOrderWaitTransId, which is what order 1300
  // must report further down.
  ASSERT_EQ(history_->AddSubmitedCart(CartFor(OrderData(1300, u"")), 1), 1);
  const std::string both = carttest::ReadText(StatusFile());
  // The first entry stays as it was, in front of the second.
  const std::string firstEntry =
      first.substr(first.find("  <order "), first.rfind("</orderstatus>") - first.find("  <order "));
  // The cut runs from the first "  <order " up to the closing root tag. Finding it at the same
  // offset in the longer file shows that the entry was neither rewritten nor moved.
  EXPECT_EQ(both.find(firstEntry), first.find("  <order "));
  EXPECT_LT(both.find("id=\"1207\""), both.find("id=\"1300\""));

  // A second manager has to take its orders from disk, so what follows tests the files and not
  // what history_ holds in memory.
  COprAutoPtr<CHistoryManager> reader = NewHistory();
  ASSERT_EQ(reader->Init(), 0u);
  EXPECT_EQ(ListedIds(reader), (std::vector<uint32_t>{1207, 1300}));
  CHistoryPrintOrder* order = reader->FindOrder(1207);
  // With no buffer and no length GetStatus still returns the state, so callers that need just the
  // number can pass null twice.
  EXPECT_EQ(order->GetStatus(nullptr, nullptr), static_cast<uint32_t>(eOrderSubmitted));
  EXPECT_EQ(reader->FindOrder(1300)->GetStatus(nullptr, nullptr), static_cast<uint32_t>(eOrderWaitTransId));
  EXPECT_EQ(Text(&IHistoryPrintOrder::GetRandomNumber, order), "48151623");
  EXPECT_EQ(Text(&IHistoryPrintOrder::GetTransactionID, order), "T42");
  EXPECT_EQ(Text(&IHistoryPrintOrder::GetOrderDateTime, order), "2026-12-14 05:07:09");
  // The order data has no upload site. This value comes from the configuration, whose site keys
  // World points at the local server.
  EXPECT_EQ(Text(&IHistoryPrintOrder::GetUploadSite, order), World::server->Site());
  EXPECT_EQ(Text(&IHistoryPrintOrder::GetStatusUrl, order), "/ovelt/orderstatus.aspx");
  // The tax starts at -1 so that reading 0.0 proves the getter wrote it; OrderData sets no tax.
  double total = 0, tax = -1;
  order->GetTotal(&total);
  order->GetTax(&tax);
  EXPECT_DOUBLE_EQ(total, 62.45);
  EXPECT_EQ(tax, 0.0);
  // Both start with values the order does not have, so a getter that leaves them untouched fails
  // the checks below.
  ESupportedCurrency currency = eCurrencyJPY;
  char16_t symbol = 0;
  order->GetCurrency(&currency, &symbol);
  EXPECT_EQ(currency, eCurrencyUSD);
  EXPECT_EQ(symbol, u'$');
  // This getter fills narrow characters, unlike the char16_t ones that Text() wraps, so the
  // capacity is 512 bytes.
  char address[512];
  uint32_t length = sizeof address;
  ASSERT_EQ(order->GetShipAddressXml(address, &length), 0u);
  EXPECT_NE(std::string(address).find("<name>Ada Lovelace</name>"), std::string::npos);
}

TEST_F(HistoryTest, EntriesWithoutTheirOrderFileAreNotListed) {
  history_->AddSubmitedCart(CartFor(OrderData(1)), 1);
  history_->AddSubmitedCart(CartFor(OrderData(2)), 1);
  // The entry for order 1 remains in the status file; just its order file goes. Init must still
  // succeed and skip that entry instead of failing the whole list.
  std::remove(OrderFile(1).c_str());
  COprAutoPtr<CHistoryManager> reader = NewHistory();
  ASSERT_EQ(reader->Init(), 0u);
  EXPECT_EQ(ListedIds(reader), (std::vector<uint32_t>{2}));
}

TEST_F(HistoryTest, StatusEntriesAreReadWithDefaults) {
  std::filesystem::create_directories(HistoryFolder());
  // An entry is listed only if its order file exists, so 5, 6 and 7 get minimal ones. The entries
  // with id 0 or no id have none and must not appear.
  for (uint32_t id : {5u, 6u, 7u}) WriteFile(OrderFile(id), "<history><order/></history>");
  // Each entry tries one reading rule: a zero id, a missing id, a state in capitals, an unknown
  // state word, and a currency given as a number with its symbol as a character reference.
  WriteFile(StatusFile(), R"(<orderstatus>
  <order id="0" state="completed"/>
  <order state="completed"/>
  <order id="5" state="COMPLETED" couponamount="1.5" random="r" transactionid="t"><uploadsite>up.example</uploadsite></order>
  <order id="6" state="checkedout"/>
  <order id="7" state="In process" reqcurrency="3" symbol="&#x20AC;"/>
</orderstatus>)");
  ASSERT_EQ(history_->Init(), 0u);
  EXPECT_EQ(ListedIds(history_), (std::vector<uint32_t>{5, 6, 7}));
  CHistoryPrintOrder* five = history_->FindOrder(5);
  EXPECT_EQ(five->Status(), eOrderCompleted);
  // The entry's own uploadsite wins over the configured one. It has no completesite, so that one
  // falls back to the configuration.
  EXPECT_EQ(Text(&IHistoryPrintOrder::GetUploadSite, five), "up.example");
  EXPECT_EQ(Text(&IHistoryPrintOrder::GetCompleteSite, five), World::server->Site());  // from the configuration
  double coupon = 0;
  five->GetCouponAmount(&coupon);
  EXPECT_DOUBLE_EQ(coupon, 1.5);
  // An unknown word costs the order its state but not its place in the list.
  EXPECT_EQ(history_->FindOrder(6)->Status(), eOrderUnknown);
  EXPECT_EQ(history_->FindOrder(7)->Status(), eOrderInProcess);
  ESupportedCurrency currency = eCurrencyUSD;
  char16_t symbol = 0;
  history_->FindOrder(7)->GetCurrency(&currency, &symbol);
  // The attribute reqcurrency="3" reads as eCurrencyEUR, and the reference &#x20AC; arrives as the
  // single character U+20AC.
  EXPECT_EQ(currency, eCurrencyEUR);
  EXPECT_EQ(symbol, u'\u20AC');
}

TEST(OrderStatusWords, ReadWithoutCaseAndUnknownWordsAsZero) {
  // Words match as a whole with case ignored: "unload expired" is known, but "expired" alone is
  // not. Empty and null words give eOrderUnknown rather than an error.
  const struct {
    const char16_t* word;
    EOrderStatus state;
  } cases[] = {
      {u"COMPLETED", eOrderCompleted},
      {u"submited", eOrderSubmitted},
      {u"Wait Trans ID", eOrderWaitTransId},
      {u"received", eOrderReceived},
      {u"unload expired", eOrderUploadExpired},
      {u"checkedout", eOrderUnknown},
      {u"expired", eOrderUnknown},
      {u"", eOrderUnknown},
      {nullptr, eOrderUnknown},
  };
  // The streamed message is evaluated only when a check fails, so a passing null row never reaches
  // Utf8.
  for (const auto& c : cases) EXPECT_EQ(OrderStatusFromWord(c.word), c.state) << carttest::Utf8(c.word);
}

TEST(OrderStatusWords, SettingAStateChangesOnlyThatEntry) {
  CPubXmlParser document;
  const char xml[] = R"(<orderstatus><order id="4" state="submited"/><order id="9" state="submited"/></orderstatus>)";
  // The size leaves out the terminating zero that the array includes.
  ASSERT_TRUE(document.Open(xml, sizeof xml - 1));
  // The rows run in order on one document, so each starts from the state the last one left. The
  // column found is the expected return value, and nine is the word order 9 must hold afterwards.
  // Row two names an existing order and row three an absent one; both return 0 and leave "shipped"
  // in place.
  const struct {
    uint32_t id;
    EOrderStatus state;
    int found;
    const char* nine;
  } cases[] = {
      {9, eOrderShipped, 1, "shipped"},
      {9, eOrderWaitTransId, 0, "shipped"},  // no word for the states above 10 here
      {8, eOrderFailed, 0, "shipped"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CHistoryManager::UpdateStatusXml(document.GetRootNode(), c.id, c.state), c.found);
    // The first child is order 4, so its next sibling is order 9.
    CPubXmlNode nine = document.GetRootNode().GetChild().NextSibling();
    CQimStringW word;
    nine.GetPropValue(u"state", word);
    EXPECT_EQ(carttest::Utf8(word), c.nine);
  }
}

TEST_F(HistoryTest, OrderItemsAreReadFromTheOrderFile) {
  history_->AddSubmitedCart(CartFor(OrderData(1207)), 1);
  COprAutoPtr<CHistoryManager> reader = NewHistory();
  reader->Init();
  IOurList* items = nullptr;
  // The returned list belongs to the caller and is released at the end, as is the item taken from
  // it.
  ASSERT_EQ(reader->FindOrder(1207)->GetHistoryCartItems(&items), 0u);
  ASSERT_EQ(items->GetItemCount(), 2u);
  IOprUnknown* first = nullptr;
  items->GetItem(0, &first);
  // static_cast checks nothing at run time, so this relies on the list holding CCartItem objects.
  // The step through ICartItem spells out the path down from IOprUnknown.
  auto* item = static_cast<CCartItem*>(static_cast<ICartItem*>(first));
  ASSERT_EQ(item->ProductCount(), 2u);
  CCreatedProduct* product = item->Product(1);
  EXPECT_EQ(product->ID(), 1002u);
  EXPECT_EQ(product->CustomID(), 32u);
  EXPECT_DOUBLE_EQ(product->Subtotal(), 34.99);
  EXPECT_EQ(carttest::Utf8(product->CustomXml()), "<units count=\"2\"/>");
  ASSERT_NE(product->Bundle(), nullptr);
  EXPECT_EQ(product->Bundle()->ID(), 1u);
  EXPECT_EQ(product->Bundle()->Resource().flag, 0u);         // not read back from the order file
  EXPECT_NE(item->Product(0)->Bundle(), product->Bundle());  // each product gets its own copy
  first->Release();
  items->Release();
}

TEST_F(HistoryTest, AnOrderFileNamingAMissingBundleFailsToRead) {
  std::filesystem::create_directories(HistoryFolder());
  // The first item names bundle 1, which is present; the second names bundle 5, which is not.
  // Reading therefore fails after one item has been completed.
  WriteFile(OrderFile(3), R"(<history><order><cartitems>
  <cartitem customid="1"><createdproduct id="1001" bundleid="1" copys="1"/></cartitem>
  <cartitem customid="2"><createdproduct id="1001" bundleid="5" copys="1"/></cartitem>
</cartitems><bundles><bundle id="1"><resource type="jpg" title="a.jpg" path="/a.jpg"/></bundle></bundles></order></history>)");
  const std::u16string path = qim::pc::ToUtf16(OrderFile(3));
  // The order is built straight from its path, so no status file or entry is needed to read its
  // items.
  COprAutoPtr<CHistoryPrintOrder> order = carttest::Make<CHistoryPrintOrder>(path.c_str(), history_.get());
  IOurList* items = nullptr;
  EXPECT_EQ(order->GetHistoryCartItems(&items), 1u);
  // The item read before the failure stays and is handed out from then on.
  ASSERT_EQ(order->GetHistoryCartItems(&items), 0u);
  EXPECT_EQ(items->GetItemCount(), 1u);
  items->Release();
}

TEST_F(HistoryTest, ADamagedStatusFileIsKeptAsideAndRebuilt) {
  history_->AddSubmitedCart(CartFor(OrderData(10)), 1);
  history_->AddSubmitedCart(CartFor(OrderData(11)), 1);
  // The text stops inside an attribute value, so it cannot be parsed. The order files of 10 and 11
  // are intact, and the list is rebuilt from them.
  WriteFile(StatusFile(), "<orderstatus><order id=\"10\" state=\"submi");  // cut off mid-write

  // One call must notice the damage, move the file aside, rebuild the entries and then append
  // order 12. The caller still gets the usual 1.
  ASSERT_EQ(history_->AddSubmitedCart(CartFor(OrderData(12)), 1), 1);
  std::vector<std::string> aside;
  // The name goes on after "damaged-", so files are matched by prefix: rfind from position 0 can
  // match only at the very start.
  for (const auto& entry : std::filesystem::directory_iterator(HistoryFolder()))
    if (entry.path().filename().string().rfind("orderstats.xml.damaged-", 0) == 0) aside.push_back(entry.path());
  ASSERT_EQ(aside.size(), 1u);
  // The damaged text is kept byte for byte, not repaired or cut.
  EXPECT_EQ(carttest::ReadText(aside[0]), "<orderstatus><order id=\"10\" state=\"submi");

  COprAutoPtr<CHistoryManager> reader = NewHistory();
  ASSERT_EQ(reader->Init(), 0u);
  EXPECT_EQ(ListedIds(reader), (std::vector<uint32_t>{10, 11, 12}));
  // What the order files cannot tell is unknown; the new order is whole.
  EXPECT_EQ(reader->FindOrder(10)->Status(), eOrderUnknown);
  EXPECT_EQ(reader->FindOrder(12)->Status(), eOrderSubmitted);
  EXPECT_NE(carttest::ReadText(StatusFile()).find("<resource id=\"1\" title=\"photo.jpg\""), std::string::npos);
}

TEST_F(HistoryTest, ReadingADamagedStatusFileRebuildsItToo) {
  history_->AddSubmitedCart(CartFor(OrderData(20)), 1);
  // Here the damage is met by Init on a fresh manager, so the repair does not depend on a new
  // order being added.
  WriteFile(StatusFile(), "\x01\x02 not XML");
  COprAutoPtr<CHistoryManager> reader = NewHistory();
  ASSERT_EQ(reader->Init(), 0u);
  EXPECT_EQ(ListedIds(reader), (std::vector<uint32_t>{20}));
  EXPECT_EQ(reader->FindOrder(20)->Status(), eOrderUnknown);
  std::size_t aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(HistoryFolder()))
    aside += entry.path().filename().string().rfind("orderstats.xml.damaged-", 0) == 0;
  EXPECT_EQ(aside, 1u);
  COprAutoPtr<CHistoryManager> again = NewHistory();
  ASSERT_EQ(again->Init(), 0u);  // the rebuilt file reads as it is
  EXPECT_EQ(ListedIds(again), (std::vector<uint32_t>{20}));
}

TEST_F(HistoryTest, AHistoryThatCannotBeWrittenKeepsTheCart) {
  std::filesystem::remove_all(HistoryFolder());
  // A plain file in the folder's place stops the history from creating anything there. Unlike
  // removed write permission, this also holds when the tests run as root.
  WriteFile(HistoryFolder(), "not a folder");
  COprAutoPtr<CCart> cart = CartFor(OrderData(1));
  EXPECT_EQ(history_->AddSubmitedCart(cart, 0), -1);

  // This answer names order 77, while the cart was set up as order 1. The listing at the end shows
  // that the returned id is the one stored.
  const char returned[] =
      "<requests><randomnum>1</randomnum><orderid>77</orderid><total>1.00</total>"
      "<address><name>A</name></address></requests>";
  // A result of 0 means the order was not recorded, and the cart keeps its two items so that the
  // same answer can be saved again.
  EXPECT_EQ(cart->SaveAndUploadSubmitFiles(returned, sizeof returned - 1), 0);
  EXPECT_EQ(cart->ItemCount(), 2u);

  std::filesystem::remove(HistoryFolder());
  std::filesystem::create_directories(HistoryFolder());
  // The same bytes succeed once the folder is back, and only then is the cart emptied.
  EXPECT_EQ(cart->SaveAndUploadSubmitFiles(returned, sizeof returned - 1), 1);
  EXPECT_EQ(cart->ItemCount(), 0u);
  EXPECT_EQ(ListedIds(history_), (std::vector<uint32_t>{77}));
}

TEST_F(HistoryTest, AProductWithoutBundleFailsTheOrderFile) {
  COprAutoPtr<CCart> cart = CartFor(OrderData(1));
  // The product has an id but no bundle, so its order file cannot be completed. The failure must
  // leave neither an order file nor a status file behind.
  COprAutoPtr<CCreatedProduct> bare = carttest::Make<CCreatedProduct>();
  bare->SetID(1001);
  cart->Item(0)->AddProduct(bare);
  EXPECT_EQ(history_->AddSubmitedCart(cart, 1), -1);
  EXPECT_FALSE(std::filesystem::exists(OrderFile(1)));
  EXPECT_FALSE(std::filesystem::exists(StatusFile()));
}

TEST_F(HistoryTest, RemovalDeletesOnlyThatOrder) {
  history_->AddSubmitedCart(CartFor(OrderData(1)), 1);
  history_->AddSubmitedCart(CartFor(OrderData(2)), 1);
  const std::string before = carttest::ReadText(StatusFile());

  // An order the history does not hold: id 3 has neither a status entry nor a file. Removing it,
  // or null, returns 1 and must leave the status file's text unchanged.
  COprAutoPtr<CHistoryPrintOrder> stranger =
      carttest::Make<CHistoryPrintOrder>(qim::pc::ToUtf16(OrderFile(3)).c_str(), history_.get());
  stranger->SetOrderID(3);
  EXPECT_EQ(history_->RemoveHistoryOrder(stranger), 1u);
  EXPECT_EQ(history_->RemoveHistoryOrder(nullptr), 1u);
  EXPECT_EQ(carttest::ReadText(StatusFile()), before);

  ASSERT_EQ(history_->RemoveHistoryOrder(history_->FindOrder(1)), 0u);
  EXPECT_FALSE(std::filesystem::exists(OrderFile(1)));
  EXPECT_TRUE(std::filesystem::exists(OrderFile(2)));
  // The manager that did the removal drops the order from its own list as well, without being read
  // again.
  EXPECT_EQ(ListedIds(history_), (std::vector<uint32_t>{2}));
  const std::string after = carttest::ReadText(StatusFile());
  // Resources in an entry have ids of their own, so a bare id="1" could match inside order 2. The
  // version attribute in front ties the search to the order element.
  EXPECT_EQ(after.find("version=\"2.0\" id=\"1\""), std::string::npos);
  EXPECT_NE(after.find("version=\"2.0\" id=\"2\""), std::string::npos);
}

TEST_F(HistoryTest, OrderRulesForDeletionAndTransactionIds) {
  COprAutoPtr<CHistoryPrintOrder> order =
      carttest::Make<CHistoryPrintOrder>(qim::pc::ToUtf16(OrderFile(1)).c_str(), history_.get());
  // Deletion is decided by the numeric order of the states: those below eOrderCompleted allow it,
  // that one and those after it do not. Reordering the enum would change the rule.
  for (int state = eOrderUnknown; state <= eOrderWaitTransId; ++state) {
    order->SetStatus(static_cast<EOrderStatus>(state));
    EXPECT_EQ(order->IsDeleteEnable() != 0, state < eOrderCompleted) << state;
  }
  // The limit is 127 characters, or 128 with the terminator. The refused calls with 128 characters
  // and with null must leave the stored id alone, so the sevens are read back.
  const std::u16string longest(127, u'7');
  EXPECT_EQ(order->SetTransactionID(longest.c_str()), 0u);
  EXPECT_EQ(order->SetTransactionID(std::u16string(128, u'8').c_str()), 1u);
  EXPECT_EQ(order->SetTransactionID(nullptr), 1u);
  EXPECT_EQ(Text(&IHistoryPrintOrder::GetTransactionID, order), carttest::Utf8(longest.c_str()));

  order->SetStatus(eOrderShipped);
  char16_t text[64];
  uint32_t length = 64;
  // Given a buffer, GetStatus returns the state and also fills in a word for it. That word is
  // "Shipped", capitalised, whereas the status file uses "shipped".
  EXPECT_EQ(order->GetStatus(text, &length), static_cast<uint32_t>(eOrderShipped));
  EXPECT_EQ(carttest::Utf8(text), "Shipped");
}

}  // namespace
}  // namespace historytest
