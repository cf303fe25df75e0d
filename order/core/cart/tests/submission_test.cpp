// Recording the order the check-out page returned for the cart.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cart_test_support.h"

namespace OrderProducts {
namespace {

using carttest::Make;
using carttest::Utf8;

const char kReturned[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<requests>
  <randomnum>48151623</randomnum>
  <orderid>1207</orderid>
  <transactionid>T42</transactionid>
  <total>62.45</total>
  <address><name>Ada Lovelace</name><city>London</city></address>
</requests>)";

// Cuts from the opening tag through the closing one; the 3 counts the "</" and ">" around the
// name, so for "orderid" 7 + 3 covers the ten characters of "</orderid>". The element must be
// present with a plain opening tag: erase throws when the start is npos.
std::string Without(const std::string& xml, const std::string& element) {
  std::string out = xml;
  const std::size_t start = out.find("<" + element + ">");
  const std::size_t end = out.find("</" + element + ">");
  out.erase(start, end + element.size() + 3 - start);
  return out;
}

TEST(ReturnedOrder, ReadsTheOrderData) {
  SubmittedOrder order;
  ASSERT_TRUE(ParseReturnedOrder(kReturned, static_cast<int>(std::strlen(kReturned)), order));
  EXPECT_EQ(order.orderId, 1207u);
  EXPECT_EQ(Utf8(order.randomNumber), "48151623");
  EXPECT_EQ(Utf8(order.transactionId), "T42");
  EXPECT_DOUBLE_EQ(order.total, 62.45);
  EXPECT_EQ(order.state, eOrderSubmitted);
  EXPECT_NE(order.shipAddressXml.find("<address>"), std::string::npos);
  EXPECT_NE(order.shipAddressXml.find("<name>Ada Lovelace</name>"), std::string::npos);
  // rfind from position 0 can match only at the very start, so the address has to be a document of
  // its own, declaration included.
  EXPECT_EQ(order.shipAddressXml.rfind("<?xml", 0), 0u);
}

TEST(ReturnedOrder, StateAndRequiredParts) {
  const struct {
    const char* what;
    std::string xml;
    bool read;
    EOrderStatus state;
  } cases[] = {
      {"no transaction id", Without(kReturned, "transactionid"), true, eOrderWaitTransId},
      {"empty transaction id", std::string(kReturned).replace(std::string(kReturned).find("T42"), 3, ""), true,
       eOrderWaitTransId},
      {"no random number", Without(kReturned, "randomnum"), false, eOrderUnknown},
      {"no order id", Without(kReturned, "orderid"), false, eOrderUnknown},
      {"no total", Without(kReturned, "total"), false, eOrderUnknown},
      {"no address", Without(kReturned, "address"), false, eOrderUnknown},
      {"not XML", "<requests><orderid>", false, eOrderUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SubmittedOrder order;
    // Preset because the rows that cannot be read expect this same value afterwards: a failed
    // parse must not leave a state behind that looks like a placed order.
    order.state = eOrderUnknown;
    EXPECT_EQ(ParseReturnedOrder(c.xml.data(), static_cast<int>(c.xml.size()), order), c.read);
    EXPECT_EQ(order.state, c.state);
  }
}

// Copies the items and order inside the call, since the cart may be emptied as soon as the answer
// is back.
class Recorder : public COrderRecorder {
 public:
  explicit Recorder(int answer) : m_answer(answer) {}
  int AddSubmitedCart(CCart* cart, int noUpload) override {
    seenItems = cart->ItemCount();
    seenOrder = cart->Order();
    seenNoUpload = noUpload;
    return m_answer;
  }
  int AddTakenCart(CCart*, OrderWriteFailure&) override { return m_answer; }
  int AddSubmittingCart(CCart*, OrderWriteFailure&) override { return m_answer; }
  void DropTakenCart(CCart*) override {}
  std::set<std::u16string> UploadCopiesBeingPaid() override { return {}; }
  uint32_t seenItems = 0;
  SubmittedOrder seenOrder;
  // Stays -1 until the cart calls, which tells "never called" from the 0 a call passes.
  int seenNoUpload = -1;

 private:
  int m_answer;
};

TEST(Submission, TheCartIsEmptiedOnlyWhenTheHistoryKeptTheOrder) {
  const struct {
    int historyAnswer;
    int recorded;
    uint32_t itemsLeft;
  } cases[] = {
      {0, 1, 0},   // written, uploader started
      {1, 1, 0},   // written, no configuration to start the uploader
      {-1, 0, 1},  // not written: the cart is the only copy of the order
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.historyAnswer);
    // Declared before the cart, which is given its address: locals go in reverse order, so the
    // recorder outlives the cart pointer.
    Recorder history(c.historyAnswer);
    COprAutoPtr<CCart> cart = Make<CCart>(nullptr, &history);
    carttest::Fill(cart, {}, {{1, u"", {{1001, 1, -1, 0, u"", u""}}}});
    EXPECT_EQ(cart->SaveAndUploadSubmitFiles(kReturned, static_cast<int>(std::strlen(kReturned))), c.recorded);
    // One item is seen even in the rows that end with none, so emptying has to follow the
    // history's answer.
    EXPECT_EQ(history.seenItems, 1u);
    EXPECT_EQ(history.seenNoUpload, 0);
    EXPECT_EQ(history.seenOrder.orderId, 1207u);
    EXPECT_EQ(cart->ItemCount(), c.itemsLeft);
    // The date-time is stamped when the order is recorded: "2026-12-14 05:07:09".
    const std::string time = Utf8(history.seenOrder.dateTime);
    // Ends the test on a shorter text, before the fixed positions below are read.
    ASSERT_EQ(time.size(), 19u);
    EXPECT_EQ(time[4], '-');
    EXPECT_EQ(time[10], ' ');
    EXPECT_EQ(time[16], ':');
  }
}

TEST(Submission, DataThatCannotBeReadRecordsNothing) {
  Recorder history(0);
  COprAutoPtr<CCart> cart = Make<CCart>(nullptr, &history);
  carttest::Fill(cart, {}, {{1, u"", {{1001, 1, -1, 0, u"", u""}}}});
  const std::string xml = Without(kReturned, "orderid");
  EXPECT_EQ(cart->SaveAndUploadSubmitFiles(xml.data(), static_cast<int>(xml.size())), 0);
  // The 0 returned above is also the result when the history refuses an order; this shows that it
  // was not even asked.
  EXPECT_EQ(history.seenNoUpload, -1);
  EXPECT_EQ(cart->ItemCount(), 1u);
}

// One cart takes all three calls with no check-out started: a failure gives 1, a later success
// still gives 0, and progress is accepted even after the finish.
TEST(Submission, PreProcessingOutcome) {
  COprAutoPtr<CCart> cart = Make<CCart>(nullptr, nullptr);
  PreProcessFailInfo failure{};
  failure.code = 7;
  EXPECT_EQ(cart->PreProcessFinish(0, &failure), 1u);
  EXPECT_EQ(cart->PreProcessFinish(1, nullptr), 0u);
  PreProgressParam progress{};
  progress.percent = 40;
  EXPECT_EQ(cart->SetPreProcessProgress(progress), 0u);
}

}  // namespace
}  // namespace OrderProducts
