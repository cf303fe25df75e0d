// A start of the order core picks up what earlier runs left: orders that were placed but
// not recorded, and recorded orders that still wait for their upload.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "history_test_env.h"

namespace historytest {
namespace {

namespace fs = std::filesystem;
using OrderSafety = HistoryTest;

// What the billing page returns for order 12.
const std::string kReturned =
    "<requests><randomnum>R-12</randomnum><orderid>12</orderid><transactionid>T-12</transactionid>"
    "<total>62.45</total><address><name>Ada &amp; Co</name></address></requests>";

// The uploader beside the bundle writes one line when started.
class UploaderRecord {
 public:
  explicit UploaderRecord(std::string path) : path_(std::move(path)) {
    setenv("HISTORY_UPLOADER_RECORD", path_.c_str(), 1);
  }
  ~UploaderRecord() { unsetenv("HISTORY_UPLOADER_RECORD"); }
  UploaderRecord(const UploaderRecord&) = delete;
  UploaderRecord& operator=(const UploaderRecord&) = delete;
  bool Started() const { return carttest::WaitForRecordedLine(path_).substr(0, 2) == "0 "; }

 private:
  std::string path_;
};

TEST_F(OrderSafety, RecordedAtNextStart) {
  // The check-out's recording fails (a folder where the status file goes): the order is kept.
  COprAutoPtr<CCart> cart = CartFor(OrderData(1));
  fs::create_directories(StatusFile());
  ASSERT_EQ(cart->SaveAndUploadSubmitFiles(kReturned.data(), int(kReturned.size())), 0);
  const std::string kept = carttest::Utf8(cart->LastRecoveryFile().c_str());
  ASSERT_EQ(kept.rfind(HistoryFolder() + "/unrecorded-", 0), 0u) << kept;
  ASSERT_EQ(cart->ItemCount(), 2u);
  ASSERT_EQ(cart->Uninit(), 0u);  // the run ends; the cart is saved with the ordered items

  const auto start = [this] {
    COprAutoPtr<CHistoryManager> history = NewHistory();
    history->Init();
    COprAutoPtr<CCart> liveCart = carttest::Make<CCart>(manager_.get(), history.get());
    liveCart->SetGlobalConfig(config_);
    liveCart->Init();
    history->ResumeOrders(liveCart.get());
    return std::make_pair(history, liveCart);
  };

  // A start while the history still cannot be written keeps the copy and the cart.
  {
    auto [history, liveCart] = start();
    EXPECT_TRUE(ListedIds(history.get()).empty());
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(liveCart->ItemCount(), 2u);
  }

  fs::remove(StatusFile());
  UploaderRecord uploader(prefs_ / "uploader-record.txt");
  auto [history, liveCart] = start();
  EXPECT_EQ(ListedIds(history.get()), std::vector<uint32_t>{12});
  EXPECT_TRUE(fs::exists(OrderFile(12)));
  const std::string status = carttest::ReadText(StatusFile());
  EXPECT_NE(status.find("state=\"submited\""), std::string::npos) << status;
  EXPECT_NE(status.find("random=\"R-12\""), std::string::npos) << status;
  EXPECT_NE(status.find("/pictures/pano.jpg"), std::string::npos) << status;  // what the uploader sends
  EXPECT_NE(status.find("Ada &amp; Co"), std::string::npos) << status;
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_EQ(liveCart->ItemCount(), 0u);  // the ordered prints left the cart
  EXPECT_TRUE(uploader.Started());

  // The next start finds nothing more to record.
  auto [again, cartAgain] = start();
  EXPECT_EQ(ListedIds(again.get()), std::vector<uint32_t>{12});
}

TEST_F(OrderSafety, PendingAtStart) {
  ASSERT_EQ(history_->AddSubmitedCart(CartFor(OrderData(7)), 1), 1);  // recorded, the uploader not started

  COprAutoPtr<CHistoryManager> history = NewHistory();
  history->Init();
  COprAutoPtr<CCart> liveCart = carttest::Make<CCart>(manager_.get(), history.get());
  liveCart->SetGlobalConfig(config_);
  UploaderRecord uploader(prefs_ / "uploader-record.txt");
  history->ResumeOrders(liveCart.get());
  EXPECT_TRUE(uploader.Started());

  // Which states still need the uploader.
  IOurList* orders = nullptr;
  ASSERT_EQ(history->GetHistoryOrders(&orders), 0u);
  IOprUnknown* item = nullptr;
  orders->GetItem(0, &item);
  auto* order = static_cast<IHistoryPrintOrder*>(item);
  struct Case {
    EOrderStatus state;
    bool waits;
  };
  const Case cases[] = {{eOrderSubmitted, true},  {eOrderUploading, true}, {eOrderWaitTransId, true},
                        {eOrderCompleted, false}, {eOrderCanceled, false}, {eOrderUploadExpired, false}};
  for (const Case& c : cases) {
    order->SetStatus(c.state);
    EXPECT_EQ(history->HasOrdersToUpload(), c.waits) << c.state;
  }
  item->Release();
  orders->Release();
}

}  // namespace
}  // namespace historytest
