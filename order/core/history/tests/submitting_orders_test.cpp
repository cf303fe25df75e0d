// Orders being paid for: each check-out takes its items out of the saved cart into a record of
// its own, which a killed check-out leaves for the next start to settle by the order server's
// word: held by the server, never taken (once its submit can no longer arrive), may still
// arrive, not to be asked, or a record that cannot be read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>

#include "history_test_env.h"
#include "order/cart/checkout_lease.h"
#include "order/checkout/dlg_checkout.h"
#include "order/history/order_status_words.h"
#include "order/history/submitting_records.h"

namespace historytest {
namespace {

namespace fs = std::filesystem;
using OrderSafety = HistoryTest;
using Outcome = SettledOrder::Outcome;
using Why = SettledOrder::Why;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void WriteText(const std::string& path, const std::string& text) {
  fs::remove(path);
  std::ofstream(path, std::ios::binary) << text;
}

constexpr char16_t kSubmitTime[] = u"2026-12-17 11:30:00";

class Records : public HistoryTest {
 protected:
  void SetUp() override {
    HistoryTest::SetUp();
    World::server->ClearFaults();
  }
  // A window that took the fixture items for its check-out, wrote them down as being submitted
  // in `session` (or only as taken) and was killed: its lease went with it. Its record's name.
  std::string KilledCheckOut(const std::string& session, bool submitted = true) {
    COprAutoPtr<CCart> window = CartFor(OrderData(0));
    EXPECT_EQ(window->TakeForCheckOut(), 1);
    CCart& order = window->OrderCart();
    EXPECT_EQ(order.ItemCount(), 2u);
    const std::string record = order.RecordName();
    if (submitted) {
      order.SetSubmitting(session, kSubmitTime);
      OrderWriteFailure failure;
      EXPECT_EQ(history_->AddSubmittingCart(&order, failure), 1);
    }
    return record;
  }
  // The saved cart as a new window reads it.
  COprAutoPtr<CCart> SavedCart() {
    COprAutoPtr<CCart> cart = carttest::Make<CCart>(manager_.get(), history_.get());
    cart->SetGlobalConfig(config_);
    cart->Init();
    return cart;
  }
  // The cases of a table share one home: each starts from an empty history and cart.
  void StartAfresh() {
    TearDown();
    SetUp();
    fs::remove_all(HistoryFolder());
    fs::remove(carttest::Utf8(config_->GetUserOrderFolder()) + "/carthistory.xml");
  }
  std::vector<std::string> RecordFiles() const { return SubmittingRecordFiles(HistoryFolder()); }
  // Every record as if its submit had left `seconds` earlier.
  void AgeRecords(long seconds) {
    for (const std::string& file : RecordFiles()) {
      std::string text = carttest::ReadText(file);
      std::smatch at;
      ASSERT_TRUE(std::regex_search(text, at, std::regex("at=\"([0-9]+)\""))) << text;
      text.replace(at.position(1), at.length(1), std::to_string(std::stoll(at[1]) - seconds));
      WriteText(file, text);
    }
  }
  // A start: a new history settles what is left, with the saved cart; what it tells.
  std::vector<SettledOrder> Start(COprAutoPtr<CCart>& cart, bool serverDown = false) {
    ordersrv::Fault fault;
    fault.kind = ordersrv::FaultKind::kServerError;
    if (serverDown) World::server->SetFault(ordersrv::kRouteOrderStatus, fault);
    COprAutoPtr<CHistoryManager> history = NewHistory();
    history->Init();
    cart = SavedCart();
    history->SettleSubmittingOrders(cart);
    World::server->ClearFaults();
    return history->TakeSettledOrders();
  }
  static std::vector<Outcome> Outcomes(const std::vector<SettledOrder>& told) {
    std::vector<Outcome> outcomes;
    for (const SettledOrder& s : told) outcomes.push_back(s.outcome);
    return outcomes;
  }
};

TEST_F(Records, ACheckOutTakesItsItemsOutOfTheSavedCartIntoARecordOfItsOwn) {
  const std::string record = KilledCheckOut("9001");
  ASSERT_EQ(RecordFiles().size(), 1u);
  const std::string written = carttest::ReadText(RecordFiles()[0]);
  EXPECT_EQ(RecordFiles()[0], HistoryFolder() + "/submitting-" + record + ".xml");
  EXPECT_NE(written.find("state=\"submitting\""), std::string::npos) << written;
  EXPECT_NE(written.find("session=\"9001\""), std::string::npos) << written;
  EXPECT_NE(written.find("id=\"9001\""), std::string::npos) << written;
  EXPECT_NE(written.find("<cartitems>"), std::string::npos) << written;  // the items, to settle by
  EXPECT_NE(written.find(" at=\""), std::string::npos) << written;       // when the submit left
  EXPECT_EQ(SavedCart()->ItemCount(), 0u) << "the saved cart no longer offers them";
  // The status file holds no order being submitted (there is one, empty, for the uploader to bind).
  EXPECT_EQ(carttest::ReadText(StatusFile()).find("<order "), std::string::npos) << carttest::ReadText(StatusFile());
  struct stat info {};
  ASSERT_EQ(::stat(RecordFiles()[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Records, RecordsAreSettledByTheServersWord) {
  const struct {
    const char* name;
    const char* session;
    bool serverHolds;
    bool serverDown;  // at the first start; it answers at the second
    long age;         // how long before the first start the submit left (seconds)
    std::vector<Outcome> first, second;
    std::vector<Why> whyFirst;
    uint32_t itemsFirst, itemsSecond;
    const char* stateAfter;  // in the status file after the second start; null: no entry
  } cases[] = {
      {"the server holds it", "9001", true, false, 0, {Outcome::kPlaced}, {}, {Why::kCannotAsk}, 0, 0, "Wait trans id"},
      {"the server never took it, and it can no longer arrive",
       "9002",
       false,
       false,
       1000,
       {Outcome::kNotPlaced},
       {},
       {Why::kCannotAsk},
       2,
       2,
       nullptr},
      {"the server does not have it yet, and it may still arrive",
       "9005",
       false,
       false,
       0,
       {Outcome::kMaybePlaced},
       {},
       {Why::kMayStillArrive},
       0,
       0,
       nullptr},
      {"the server cannot be asked, then never took it",
       "9003",
       false,
       true,
       1000,
       {Outcome::kMaybePlaced},
       {Outcome::kNotPlaced},
       {Why::kCannotAsk},
       0,
       2,
       nullptr},
      {"the server cannot be asked, then holds it",
       "9004",
       true,
       true,
       0,
       {Outcome::kMaybePlaced},
       {Outcome::kPlaced},
       {Why::kCannotAsk},
       0,
       0,
       "Wait trans id"},
      {"no session to ask by", "", false, false, 1000, {Outcome::kMaybePlaced}, {}, {Why::kCannotAsk}, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    if (c.serverHolds) World::server->SetOrderStatus(SessionOrderId(c.session), 4);
    KilledCheckOut(c.session);
    if (c.age) AgeRecords(c.age);

    COprAutoPtr<CCart> cart;
    const std::vector<SettledOrder> first = Start(cart, c.serverDown);
    EXPECT_EQ(Outcomes(first), c.first);
    for (const SettledOrder& settled : first) {
      EXPECT_EQ(settled.time, kSubmitTime);
      if (settled.outcome != Outcome::kMaybePlaced) continue;
      EXPECT_EQ(settled.why, c.whyFirst[0]);
      const std::u16string text = SettledOrderText(settled);
      EXPECT_NE(text.find(u"(session " + (*c.session ? qim::pc::ToUtf16(c.session) : u"none") + u")"),
                std::u16string::npos);
      EXPECT_NE(text.find(kSubmitTime), std::u16string::npos) << "told with its time";
      if (settled.why == Why::kMayStillArrive) {
        EXPECT_NE(text.find(u"may arrive until"), std::u16string::npos);
      }
    }
    EXPECT_EQ(cart->ItemCount(), c.itemsFirst);
    if (c.serverDown) AgeRecords(c.age);  // the second start comes that much later
    const std::vector<SettledOrder> second = Start(cart);
    EXPECT_EQ(Outcomes(second), c.second) << "each outcome is told once";
    EXPECT_EQ(cart->ItemCount(), c.itemsSecond);
    const std::string status = carttest::ReadText(StatusFile());
    if (c.stateAfter) {
      EXPECT_EQ(Count(status, "<order "), 1u) << status;
      EXPECT_NE(status.find(std::string("state=\"") + c.stateAfter + "\""), std::string::npos) << status;
      // A recorded order the uploader can take: its order file, its bundles, no kept items.
      EXPECT_TRUE(fs::exists(OrderFile(SessionOrderId(c.session))));
      EXPECT_NE(status.find("/pictures/pano.jpg"), std::string::npos) << status;
      EXPECT_EQ(status.find("<cartitems>"), std::string::npos) << status;
      EXPECT_TRUE(RecordFiles().empty());
    } else {
      EXPECT_EQ(status.find("<order "), std::string::npos) << status;
    }
    const bool settledEitherWay = c.itemsSecond != 0 || c.stateAfter;
    EXPECT_EQ(RecordFiles().empty(), settledEitherWay) << "a record stays until it is settled";
  }
}

// A check-out killed before its submit left: nothing was paid; the next start gives the items
// back without a word.
TEST_F(Records, ARecordWhoseSubmitNeverLeftGivesItsItemsBack) {
  KilledCheckOut("", false);
  EXPECT_EQ(SavedCart()->ItemCount(), 0u);
  COprAutoPtr<CCart> cart;
  EXPECT_TRUE(Start(cart).empty());
  EXPECT_EQ(cart->ItemCount(), 2u);
  EXPECT_TRUE(RecordFiles().empty());
  EXPECT_EQ(Count(carttest::ReadText(StatusFile()), "<order "), 0u);
}

// A record whose id, session, time, state or items cannot be read is never settled on a guess:
// its items stay apart, the record is kept aside under another name for a person, and the
// person is told once.
TEST_F(Records, ARecordThatCannotBeReadIsHeldApartAndToldOnce) {
  const struct {
    const char* name;
    std::function<void(std::string&)> damage;
    const char16_t* problem;
  } cases[] = {
      {"an order number past 32 bits",
       [](std::string& t) { carttest::ReplaceAll(t, "id=\"9301\"", "id=\"4294967297\""); }, u"4294967297"},
      {"a negative order number", [](std::string& t) { carttest::ReplaceAll(t, "id=\"9301\"", "id=\"-5\""); }, u"-5"},
      {"an order number its session does not name",
       [](std::string& t) { carttest::ReplaceAll(t, "session=\"9301\"", "session=\"9302\""); }, u"9302"},
      {"its items missing", [](std::string& t) { t.erase(t.find("<cart>"), t.find("</cart>") + 7 - t.find("<cart>")); },
       u"prints"},
      {"cut in half", [](std::string& t) { t.resize(t.size() / 2); }, u"XML"},
      {"an unknown state", [](std::string& t) { carttest::ReplaceAll(t, "state=\"submitting\"", "state=\"paid\""); },
       u"paid"},
      {"no session", [](std::string& t) { carttest::ReplaceAll(t, " session=\"9301\"", ""); }, u"session"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    World::server->SetOrderStatus(9301, 4);  // the server holds order 9301: still not believed
    KilledCheckOut("9301");
    ASSERT_EQ(RecordFiles().size(), 1u);
    const std::string file = RecordFiles()[0];
    std::string text = carttest::ReadText(file);
    c.damage(text);
    WriteText(file, text);

    COprAutoPtr<CCart> cart;
    const std::vector<SettledOrder> told = Start(cart);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].outcome, Outcome::kMaybePlaced);
    EXPECT_EQ(told[0].why, Why::kUnreadable);
    EXPECT_NE(told[0].problem.find(c.problem), std::u16string::npos) << carttest::Utf8(told[0].problem.c_str());
    const std::string kept = carttest::Utf8(told[0].kept.c_str());
    EXPECT_EQ(kept.rfind(file + ".damaged-", 0), 0u) << kept;
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_NE(SettledOrderText(told[0]).find(told[0].kept), std::u16string::npos);
    EXPECT_EQ(cart->ItemCount(), 0u) << "its items stay apart";
    EXPECT_TRUE(RecordFiles().empty());
    EXPECT_EQ(carttest::ReadText(StatusFile()).find("<order "), std::string::npos) << "nothing recorded on a guess";
    EXPECT_TRUE(Start(cart).empty()) << "told once";
    EXPECT_EQ(cart->ItemCount(), 0u);
  }
}

// Copies of one record (the same file under other names), or of one entry an earlier version
// kept in the status file (twice, or 300 times), are one order: one history entry, one sentence.
TEST_F(Records, ManyCopiesOfOneRecordAreOneOrderAndOneSentence) {
  const struct {
    const char* name;
    bool inStatusFile;  // the copies are entries an earlier version wrote; else record files
    int copies;
  } cases[] = {
      {"the same record twice", false, 2},
      {"300 copies of a record", false, 300},
      {"the same entry twice in the status file", true, 2},
      {"300 copies of an entry in the status file", true, 300},
  };
  uint32_t orderId = 9400;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    const std::string session = std::to_string(++orderId);
    World::server->SetOrderStatus(orderId, 4);
    KilledCheckOut(session);
    ASSERT_EQ(RecordFiles().size(), 1u);
    const std::string original = RecordFiles()[0];
    const std::string record = carttest::ReadText(original);
    if (c.inStatusFile) {
      // As an earlier version wrote it: an entry of the status file, its items still in the cart.
      std::string entry = record.substr(record.find("<order "));
      carttest::ReplaceAll(entry, "state=\"submitting\"", "state=\"submitting\" held=\"0\"");
      std::string status = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orderstatus>\n";
      for (int i = 0; i < c.copies; ++i) status += entry;
      WriteText(StatusFile(), status + "</orderstatus>\n");
      fs::remove(original);
      COprAutoPtr<CCart> window = CartFor(OrderData(0));  // the items are in the cart again
    } else {
      for (int i = 1; i < c.copies; ++i)
        WriteText(HistoryFolder() + "/submitting-copy-" + std::to_string(i) + ".xml", record);
    }
    COprAutoPtr<CCart> cart;
    const std::vector<SettledOrder> told = Start(cart);
    EXPECT_EQ(Outcomes(told), std::vector<Outcome>{Outcome::kPlaced});
    const std::string status = carttest::ReadText(StatusFile());
    EXPECT_EQ(Count(status, "<order "), 1u) << status.substr(0, 2000);
    EXPECT_EQ(Count(status, "id=\"" + session + "\""), 1u);
    EXPECT_EQ(cart->ItemCount(), 0u) << "not offered again";
    EXPECT_TRUE(RecordFiles().empty());
    EXPECT_TRUE(Start(cart).empty());
  }
}

// The status file damaged (cut in half, emptied, garbled) while an order is being submitted:
// the record is a file of its own, so the order is kept and recorded once the server says so,
// and the orders of the status file come back from their order files. An entry an earlier
// version kept there is read out of what is left of the file.
TEST_F(Records, ADamagedStatusFileLosesNoOrderBeingSubmitted) {
  const struct {
    const char* name;
    std::function<std::string(const std::string&)> damage;
    bool legacyEntry;  // the order being submitted is an entry of the status file itself
  } cases[] = {
      {"cut in half", [](const std::string& t) { return t.substr(0, t.size() / 2); }, false},
      {"emptied", [](const std::string&) { return std::string(); }, false},
      {"garbled", [](const std::string& t) { return std::string(t.rbegin(), t.rend()); }, false},
      {"cut after an earlier version's entry", [](const std::string& t) { return t.substr(0, t.size() - 20); }, true},
  };
  uint32_t orderId = 9500;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    // An earlier order, recorded.
    fs::create_directories(HistoryFolder());
    COprAutoPtr<CCart> earlier = CartFor(OrderData(++orderId));
    ASSERT_EQ(history_->AddSubmitedCart(earlier, 1), 1);
    earlier->Clear();
    const std::string session = std::to_string(++orderId);
    World::server->SetOrderStatus(orderId, 4);
    KilledCheckOut(session);
    if (c.legacyEntry) {
      const std::string file = RecordFiles()[0];
      std::string record = carttest::ReadText(file);
      std::string status = carttest::ReadText(StatusFile());
      status.insert(status.find("</orderstatus>"), record.substr(record.find("<order ")));
      WriteText(StatusFile(), status);
      fs::remove(file);
    }
    WriteText(StatusFile(), c.damage(carttest::ReadText(StatusFile())));

    COprAutoPtr<CCart> cart;
    const std::vector<SettledOrder> told = Start(cart);
    EXPECT_EQ(Outcomes(told), std::vector<Outcome>{Outcome::kPlaced});
    const std::string status = carttest::ReadText(StatusFile());
    EXPECT_NE(status.find("id=\"" + std::to_string(orderId - 1) + "\""), std::string::npos) << status;
    EXPECT_NE(status.find("id=\"" + session + "\""), std::string::npos) << status;
    EXPECT_TRUE(fs::exists(OrderFile(orderId)));
    EXPECT_EQ(cart->ItemCount(), 0u) << "the print is not offered again";
    EXPECT_TRUE(Start(cart).empty());
  }
}

// Only records whose check-out has ended are settled; the uploader's round records what the
// server holds and leaves every other order, its items and its telling to the next start.
TEST_F(Records, OnlyEndedCheckOutsAreSettledAndTheUploadersRoundOnlyRecords) {
  enum class Lease { kFree, kHeldByALiveCheckOut, kFileLeftByAKilledOne };
  using Mode = CHistoryManager::SettleMode;
  const struct {
    const char* name;
    Mode mode;
    Lease lease;
    bool serverHolds, serverDown;
    bool recorded;  // else the record stays, its items apart from the cart
  } cases[] = {
      {"round: the server holds it", Mode::kPlacedOnly, Lease::kFree, true, false, true},
      {"round: a killed check-out's lock file", Mode::kPlacedOnly, Lease::kFileLeftByAKilledOne, true, false, true},
      {"round: the check-out still waits for its answer", Mode::kPlacedOnly, Lease::kHeldByALiveCheckOut, true, false,
       false},
      {"round: the server never took it", Mode::kPlacedOnly, Lease::kFree, false, false, false},
      {"round: the server cannot be asked", Mode::kPlacedOnly, Lease::kFree, true, true, false},
      {"start: another instance's check-out still waits", Mode::kAtStart, Lease::kHeldByALiveCheckOut, false, false,
       false},
  };
  uint32_t orderId = 9100;  // one each: the server keeps what it holds
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string session = std::to_string(++orderId);
    StartAfresh();
    if (c.serverHolds) World::server->SetOrderStatus(orderId, 4);
    const std::string record = KilledCheckOut(session);
    AgeRecords(1000);
    const std::string leaseFile = HistoryFolder() + "/" + CheckOutLease::FileName(record) + ".lock";
    std::optional<CheckOutLease> live;
    if (c.lease == Lease::kHeldByALiveCheckOut) {
      ASSERT_TRUE(live.emplace(history_->HistoryFolder(), record).Hold());
    }
    if (c.lease == Lease::kFileLeftByAKilledOne) std::ofstream{leaseFile};
    ordersrv::Fault fault;
    fault.kind = ordersrv::FaultKind::kServerError;
    if (c.serverDown) World::server->SetFault(ordersrv::kRouteOrderStatus, fault);

    COprAutoPtr<CHistoryManager> history = NewHistory();
    history->Init();
    if (c.mode == Mode::kPlacedOnly) {
      IHistoryManagerEx& uploader = *history.get();
      EXPECT_EQ(uploader.RecordPlacedSubmittingOrders(config_->GetPort()), c.recorded ? 1u : 0u);
    } else {
      COprAutoPtr<CCart> cart = SavedCart();
      EXPECT_EQ(history->SettleSubmittingOrders(cart, c.mode), 0);
    }
    World::server->ClearFaults();
    EXPECT_TRUE(history->TakeSettledOrders().empty()) << "nothing to tell";
    const std::string status = carttest::ReadText(StatusFile());
    EXPECT_EQ(Count(status, "<order "), c.recorded ? 1u : 0u) << status;
    if (c.recorded) {
      EXPECT_NE(status.find("state=\"Wait trans id\""), std::string::npos) << status;
    }
    EXPECT_EQ(RecordFiles().empty(), c.recorded);
    EXPECT_EQ(SavedCart()->ItemCount(), 0u) << "the saved cart never offers them";
    EXPECT_EQ(fs::exists(leaseFile), c.lease == Lease::kHeldByALiveCheckOut);
  }
}

// Two windows on one home, each showing the same two items: the first to check out takes both;
// the second finds nothing left to take and no longer offers them; when the first gives them
// back (its buyer left before the submit), both offer them again, and the record is gone.
TEST_F(Records, TwoWindowsNeverTakeTheSameItem) {
  COprAutoPtr<CCart> first = CartFor(OrderData(0));
  COprAutoPtr<CCart> second = SavedCart();
  ASSERT_EQ(second->ItemCount(), 2u);
  ASSERT_EQ(first->TakeForCheckOut(), 1);
  EXPECT_EQ(first->OrderCart().ItemCount(), 2u);
  EXPECT_EQ(RecordFiles().size(), 1u);
  EXPECT_EQ(second->TakeForCheckOut(), 0) << "nothing left to take";
  IOurList* offered = nullptr;
  ASSERT_EQ(second->GetItemList(&offered), 0u);
  EXPECT_EQ(offered->GetItemCount(), 0u) << "nor offered";
  offered->Release();
  // A start elsewhere meanwhile leaves a running check-out alone.
  COprAutoPtr<CCart> third;
  EXPECT_TRUE(Start(third).empty());
  EXPECT_EQ(RecordFiles().size(), 1u);

  first->EndCheckOut(kCheckOutLeft);
  EXPECT_TRUE(RecordFiles().empty());
  EXPECT_EQ(first->ItemCount(), 2u);
  ASSERT_EQ(second->GetItemList(&offered), 0u);
  EXPECT_EQ(offered->GetItemCount(), 2u);
  offered->Release();
  EXPECT_EQ(second->TakeForCheckOut(), 1);
  EXPECT_EQ(first->TakeForCheckOut(), 0);
  second->EndCheckOut(kCheckOutLeft);
}

// An item that another check-out's record holds is not taken, even while the saved cart still
// holds it (a window killed between writing its record and writing the cart).
TEST_F(Records, AnItemARecordHoldsIsNotTakenAgain) {
  COprAutoPtr<CCart> window = CartFor(OrderData(0));
  COprAutoPtr<CCart> order = CartFor(OrderData(0));
  order->KeepInMemoryOnly();
  order->SetRecordName(CCart::NewRecordName());
  OrderWriteFailure failure;
  ASSERT_EQ(history_->AddTakenCart(order, failure), 1);
  EXPECT_EQ(window->TakeForCheckOut(), 0);
  EXPECT_EQ(window->ItemCount(), 4u) << "the saved cart still lists them: the next start gives back";
}

TEST_F(OrderSafety, TheReturnedOrderReplacesItsRecord) {
  COprAutoPtr<CCart> cart = CartFor(OrderData(9010));
  ASSERT_EQ(cart->TakeForCheckOut(), 1);
  CCart& order = cart->OrderCart();
  order.SetSubmitting("9010", kSubmitTime);
  OrderWriteFailure failure;
  ASSERT_EQ(history_->AddSubmittingCart(&order, failure), 1);
  order.SetSubmittedOrder(OrderData(9010));
  ASSERT_EQ(history_->AddSubmitedCart(&order, 1), 1);
  const std::string status = carttest::ReadText(StatusFile());
  EXPECT_EQ(Count(status, "<order "), 1u) << status;
  EXPECT_NE(status.find("state=\"submited\""), std::string::npos) << status;
  EXPECT_TRUE(SubmittingRecordFiles(HistoryFolder()).empty());
  cart->EndCheckOut(0);
  EXPECT_EQ(cart->ItemCount(), 0u);
}

// The order screens read the sentences through the interface: each once, none lost to a
// buffer that is too short.
TEST_F(Records, TheSettledSentencesAreTakenOnceThroughTheInterface) {
  World::server->SetOrderStatus(9030, 4);
  KilledCheckOut("9030");
  COprAutoPtr<CHistoryManager> history = NewHistory();
  history->Init();
  COprAutoPtr<CCart> cart = SavedCart();
  ASSERT_EQ(history->SettleSubmittingOrders(cart), 1);
  IHistoryManager& screens = *history.get();
  char16_t text[1024] = {};
  uint32_t length = 4;
  EXPECT_EQ(screens.TakeSettledOrderText(text, &length), 1u);
  ASSERT_GT(length, 4u);
  length = 1024;
  ASSERT_EQ(screens.TakeSettledOrderText(text, &length), 0u);
  EXPECT_EQ(std::u16string(text), SettledOrderText({Outcome::kPlaced, 9030, "9030", kSubmitTime}));
  EXPECT_EQ(screens.TakeSettledOrderText(text, &length), 1u);
  EXPECT_EQ(length, 0u);
}

// Whatever is in the way (also for root, whom permission bits do not stop), the record is not
// written, and the owner learns which file failed and why: the prints are not taken, or the
// submit does not leave.
TEST_F(OrderSafety, AnOrderThatCannotBeWrittenDownIsRefusedNamingTheFile) {
  struct Case {
    const char* blocker;
    int error;
  };
  for (const Case& c :
       {Case{"a folder where the record goes", EISDIR}, Case{"a file where its folder goes", ENOTDIR}}) {
    SCOPED_TRACE(c.blocker);
    fs::remove_all(HistoryFolder());
    const std::string record = HistoryFolder() + "/submitting-9020-record.xml";
    if (c.error == EISDIR) {
      fs::create_directories(record);
    } else {
      std::ofstream(HistoryFolder()) << "not a folder";
    }
    COprAutoPtr<CCart> cart = CartFor(OrderData(0));
    cart->SetRecordName("9020-record");
    cart->SetSubmitting("9020", kSubmitTime);
    OrderWriteFailure failure;
    EXPECT_EQ(history_->AddSubmittingCart(cart, failure), -1);
    EXPECT_EQ(carttest::Utf8(failure.path.c_str()), record);
    EXPECT_EQ(failure.error, c.error) << std::strerror(failure.error);
    failure = {};
    EXPECT_EQ(history_->AddTakenCart(cart, failure), -1);
    EXPECT_EQ(carttest::Utf8(failure.path.c_str()), record);
    EXPECT_EQ(failure.error, c.error) << std::strerror(failure.error);
    fs::remove_all(HistoryFolder());
  }
}

// A check-out's lease whose lock file cannot be opened says nothing of that check-out: the
// order is not taken for one still running nor settled on a guess, but held apart and told,
// with the file and why, at each start until the file can be opened again.
TEST_F(Records, AnOrderWhoseLeaseCannotBeOpenedIsHeldApartAndTold) {
  const struct {
    const char* name;
    std::function<void(const std::string& leaseFile)> plant;
    std::u16string why;
  } cases[] = {
      {"a folder in place of the lease", [](const std::string& file) { fs::create_directories(file); },
       u"a folder is in place of the lock file"},
      {"a dangling link in place of the lease",
       [](const std::string& file) { fs::create_symlink(file + ".gone", file); },
       u"a symbolic link is in place of the lock file"},
  };
  uint32_t orderId = 9200;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string session = std::to_string(++orderId);
    StartAfresh();
    World::server->SetOrderStatus(orderId, 4);
    const std::string record = KilledCheckOut(session);
    const std::string leaseFile = HistoryFolder() + "/" + CheckOutLease::FileName(record) + ".lock";
    c.plant(leaseFile);

    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run == 1 ? "the first start" : "the next start: told again, the items not taken twice");
      COprAutoPtr<CCart> cart;
      const std::vector<SettledOrder> told = Start(cart);
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0].outcome, Outcome::kLockUnopened);
      const std::u16string text = SettledOrderText(told[0]);
      EXPECT_NE(text.find(u"lock file " + qim::pc::ToUtf16(leaseFile) + u" cannot be opened (" + c.why + u")"),
                std::u16string::npos)
          << qim::pc::ToUtf8(text);
      EXPECT_NE(text.find(u"kept apart from your cart"), std::u16string::npos);
      EXPECT_EQ(cart->ItemCount(), 0u) << "the print is not offered again";
      EXPECT_EQ(RecordFiles().size(), 1u) << "the record stays";
    }
    // The uploader's round records nothing either: the check-out might still do so itself.
    COprAutoPtr<CHistoryManager> round = NewHistory();
    round->Init();
    EXPECT_EQ(round->RecordPlacedSubmittingOrders(config_->GetPort()), 0u);

    fs::remove(leaseFile);
    COprAutoPtr<CCart> cart;
    const std::vector<SettledOrder> settled = Start(cart);
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].outcome, Outcome::kPlaced);
    EXPECT_EQ(cart->ItemCount(), 0u);
    EXPECT_NE(carttest::ReadText(StatusFile()).find("state=\"Wait trans id\""), std::string::npos);
  }
}

// The submit's time-out, and so how long a submit may still arrive, is shortened for tests by
// a variable; anything but a positive number up to the real time-out leaves it as it is.
TEST(SubmitTimeOut, AVariableShortensIt) {
  const struct {
    const char* value;  // null: unset
    double seconds;
  } cases[] = {{nullptr, kSubmitTimeoutSeconds},
               {"3", 3},
               {"0.5", 0.5},
               {"0", kSubmitTimeoutSeconds},
               {"-2", kSubmitTimeoutSeconds},
               {"x", kSubmitTimeoutSeconds},
               {"900", kSubmitTimeoutSeconds}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    c.value ? setenv(kSubmitTimeoutVariable, c.value, 1) : unsetenv(kSubmitTimeoutVariable);
    EXPECT_DOUBLE_EQ(SubmitTimeoutSeconds(), c.seconds);
    EXPECT_DOUBLE_EQ(SubmitArrivalSeconds(), c.seconds * 4 / 3);
  }
  unsetenv(kSubmitTimeoutVariable);
}

}  // namespace
}  // namespace historytest
