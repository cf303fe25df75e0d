// Orders written down as they were about to be submitted, settled at a start by the order
// server's word: held by the server, never taken, or not to be asked.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "history_test_env.h"
#include "order/cart/checkout_lease.h"
#include "order/history/order_status_words.h"

namespace historytest {
namespace {

using OrderSafety = HistoryTest;
using Outcome = SettledOrder::Outcome;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(OrderSafety, SubmittingOrdersAreSettledByTheServersWord) {
  const struct {
    const char* name;
    const char* session;
    bool serverHolds;
    bool serverDown;  // at the first start; it answers at the second
    std::vector<Outcome> first, second;
    uint32_t itemsFirst, itemsSecond;
    const char* stateAfter;  // in the status file after the second start; null: no entry
  } cases[] = {
      {"the server holds it", "9001", true, false, {Outcome::kPlaced}, {}, 0, 0, "Wait trans id"},
      {"the server never took it", "9002", false, false, {Outcome::kNotPlaced}, {}, 2, 2, nullptr},
      {"the server cannot be asked, then never took it",
       "9003",
       false,
       true,
       {Outcome::kMaybePlaced},
       {Outcome::kNotPlaced},
       0,
       2,
       nullptr},
      {"the server cannot be asked, then holds it",
       "9004",
       true,
       true,
       {Outcome::kMaybePlaced},
       {Outcome::kPlaced},
       0,
       0,
       "Wait trans id"},
      {"no session to ask by", "", false, false, {Outcome::kMaybePlaced}, {}, 0, 0, "submitting"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // The cases share one home: each starts from an empty history and cart.
    std::filesystem::remove_all(HistoryFolder());
    std::filesystem::remove(carttest::Utf8(config_->GetUserOrderFolder()) + "/carthistory.xml");
    World::server->ClearFaults();
    if (c.serverHolds) World::server->SetOrderStatus(SessionOrderId(c.session), 4);
    COprAutoPtr<CCart> cart = CartFor(OrderData(0));
    cart->SetSubmitting(c.session, u"2026-12-17 11:30:00");
    OrderWriteFailure failure;
    ASSERT_EQ(history_->AddSubmittingCart(cart, failure), 1);
    const std::string written = carttest::ReadText(StatusFile());
    EXPECT_NE(written.find("state=\"submitting\""), std::string::npos) << written;
    EXPECT_NE(written.find("<cartitems>"), std::string::npos) << written;  // the items, to settle by
    EXPECT_EQ(cart->ItemCount(), 2u) << "the items stay until the order is recorded";

    const auto settle = [&](bool down) {
      ordersrv::Fault fault;
      fault.kind = ordersrv::FaultKind::kServerError;
      if (down) World::server->SetFault(ordersrv::kRouteOrderStatus, fault);
      COprAutoPtr<CHistoryManager> history = NewHistory();
      history->Init();
      history->SettleSubmittingOrders(cart);
      World::server->ClearFaults();
      std::vector<Outcome> outcomes;
      for (const SettledOrder& settled : history->TakeSettledOrders()) {
        outcomes.push_back(settled.outcome);
        EXPECT_EQ(settled.time, u"2026-12-17 11:30:00");
        const std::u16string text = SettledOrderText(settled);
        if (settled.outcome == Outcome::kMaybePlaced) {
          EXPECT_NE(text.find(u"(session " + (*c.session ? qim::pc::ToUtf16(c.session) : u"none") + u")"),
                    std::u16string::npos);
        }
      }
      return outcomes;
    };
    EXPECT_EQ(settle(c.serverDown), c.first);
    EXPECT_EQ(cart->ItemCount(), c.itemsFirst);
    EXPECT_EQ(settle(false), c.second) << "each outcome is told once";
    EXPECT_EQ(cart->ItemCount(), c.itemsSecond);
    const std::string status = carttest::ReadText(StatusFile());
    if (c.stateAfter) {
      EXPECT_EQ(Count(status, "<order "), 1u) << status;
      EXPECT_NE(status.find(std::string("state=\"") + c.stateAfter + "\""), std::string::npos) << status;
    } else {
      EXPECT_EQ(status.find("<order "), std::string::npos) << status;
    }
    if (c.stateAfter && std::string(c.stateAfter) != "submitting") {
      // A recorded order the uploader can take: its order file, its bundles, no kept items.
      EXPECT_TRUE(std::filesystem::exists(OrderFile(SessionOrderId(c.session))));
      EXPECT_NE(status.find("/pictures/pano.jpg"), std::string::npos) << status;
      EXPECT_EQ(status.find("<cartitems>"), std::string::npos) << status;
    }
  }
}

// Only orders whose check-out has ended are settled; the uploader's round records what the
// server holds and leaves every other order, its items and its telling to the next start.
TEST_F(OrderSafety, OnlyEndedCheckOutsAreSettledAndTheUploadersRoundOnlyRecords) {
  enum class Lease { kFree, kHeldByALiveCheckOut, kFileLeftByAKilledOne };
  using Mode = CHistoryManager::SettleMode;
  const struct {
    const char* name;
    Mode mode;
    Lease lease;
    bool serverHolds, serverDown;
    bool recorded;  // else the entry stays "submitting" with its items in the cart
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
    TearDown();
    SetUp();
    std::filesystem::remove_all(HistoryFolder());
    const std::string cartFile = carttest::Utf8(config_->GetUserOrderFolder()) + "/carthistory.xml";
    std::filesystem::remove(cartFile);
    World::server->ClearFaults();
    if (c.serverHolds) World::server->SetOrderStatus(orderId, 4);
    COprAutoPtr<CCart> cart = CartFor(OrderData(0));
    cart->SetSubmitting(session, u"2026-12-17 11:30:00");
    OrderWriteFailure failure;
    ASSERT_EQ(history_->AddSubmittingCart(cart, failure), 1);
    const std::string leaseFile = HistoryFolder() + "/" + CheckOutLease::FileName(session) + ".lock";
    std::optional<CheckOutLease> live;
    if (c.lease == Lease::kHeldByALiveCheckOut) {
      ASSERT_TRUE(live.emplace(history_->HistoryFolder(), session).Hold());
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
      EXPECT_EQ(history->SettleSubmittingOrders(cart, c.mode), 0);
    }
    World::server->ClearFaults();
    EXPECT_TRUE(history->TakeSettledOrders().empty()) << "nothing to tell";
    const std::string status = carttest::ReadText(StatusFile());
    EXPECT_EQ(Count(status, "<order "), 1u) << status;
    EXPECT_NE(status.find(c.recorded ? "state=\"Wait trans id\"" : "state=\"submitting\""), std::string::npos)
        << status;
    EXPECT_EQ(status.find("held="), std::string::npos) << "nothing held apart: " << status;
    COprAutoPtr<CCart> saved = carttest::Make<CCart>(manager_.get(), history_.get());
    saved->SetGlobalConfig(config_);
    saved->Init();
    EXPECT_EQ(saved->ItemCount(), c.recorded ? 0u : 2u) << "the saved cart";
    EXPECT_EQ(std::filesystem::exists(leaseFile), c.lease == Lease::kHeldByALiveCheckOut);
  }
}

// The order data that arrives completes the order written down before the submit.
TEST_F(OrderSafety, TheReturnedOrderReplacesItsSubmittingEntry) {
  COprAutoPtr<CCart> cart = CartFor(OrderData(9010));
  cart->SetSubmitting("9010", u"2026-12-17 11:30:00");
  OrderWriteFailure failure;
  ASSERT_EQ(history_->AddSubmittingCart(cart, failure), 1);
  ASSERT_EQ(history_->AddSubmitedCart(cart, 1), 1);
  const std::string status = carttest::ReadText(StatusFile());
  EXPECT_EQ(Count(status, "<order "), 1u) << status;
  EXPECT_NE(status.find("state=\"submited\""), std::string::npos) << status;
}

// The order screens read the sentences through the interface: each once, none lost to a
// buffer that is too short.
TEST_F(OrderSafety, TheSettledSentencesAreTakenOnceThroughTheInterface) {
  World::server->ClearFaults();
  World::server->SetOrderStatus(9030, 4);
  COprAutoPtr<CCart> cart = CartFor(OrderData(0));
  cart->SetSubmitting("9030", u"2026-12-17 11:30:00");
  OrderWriteFailure failure;
  ASSERT_EQ(history_->AddSubmittingCart(cart, failure), 1);
  COprAutoPtr<CHistoryManager> history = NewHistory();
  history->Init();
  ASSERT_EQ(history->SettleSubmittingOrders(cart), 1);
  IHistoryManager& screens = *history.get();
  char16_t text[1024] = {};
  uint32_t length = 4;
  EXPECT_EQ(screens.TakeSettledOrderText(text, &length), 1u);
  ASSERT_GT(length, 4u);
  length = 1024;
  ASSERT_EQ(screens.TakeSettledOrderText(text, &length), 0u);
  EXPECT_EQ(std::u16string(text), SettledOrderText({Outcome::kPlaced, 9030, "9030", u"2026-12-17 11:30:00"}));
  EXPECT_EQ(screens.TakeSettledOrderText(text, &length), 1u);
  EXPECT_EQ(length, 0u);
}

// Whatever is in the way (also for root, whom permission bits do not stop), the order is
// refused and the owner learns which file failed and why.
TEST_F(OrderSafety, AnOrderThatCannotBeWrittenDownIsRefusedNamingTheFile) {
  struct Case {
    const char* blocker;
    int error;
  };
  for (const Case& c : {Case{"a folder where the file goes", EISDIR}, Case{"a file where its folder goes", ENOTDIR}}) {
    SCOPED_TRACE(c.blocker);
    std::filesystem::remove_all(HistoryFolder());
    if (c.error == EISDIR) {
      std::filesystem::create_directories(StatusFile());
    } else {
      std::ofstream(HistoryFolder()) << "not a folder";
    }
    COprAutoPtr<CCart> cart = CartFor(OrderData(0));
    cart->SetSubmitting("9020", u"2026-12-17 11:30:00");
    OrderWriteFailure failure;
    EXPECT_EQ(history_->AddSubmittingCart(cart, failure), -1);
    EXPECT_EQ(carttest::Utf8(failure.path.c_str()), StatusFile());
    EXPECT_EQ(failure.error, c.error) << std::strerror(failure.error);
    std::filesystem::remove_all(HistoryFolder());
  }
}

// A check-out's lease whose lock file cannot be opened says nothing of that check-out: the
// order is not taken for one still running (its items staying on offer) nor settled on a guess,
// but held apart and told, with the file and why, until the file can be opened again.
TEST_F(OrderSafety, AnOrderWhoseLeaseCannotBeOpenedIsHeldApartAndTold) {
  const struct {
    const char* name;
    std::function<void(const std::string& leaseFile)> plant;
    std::u16string why;
  } cases[] = {
      {"a folder in place of the lease", [](const std::string& file) { std::filesystem::create_directories(file); },
       u"a folder is in place of the lock file"},
      {"a dangling link in place of the lease",
       [](const std::string& file) { std::filesystem::create_symlink(file + ".gone", file); },
       u"a symbolic link is in place of the lock file"},
  };
  uint32_t orderId = 9200;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string session = std::to_string(++orderId);
    TearDown();
    SetUp();
    std::filesystem::remove_all(HistoryFolder());
    std::filesystem::remove(carttest::Utf8(config_->GetUserOrderFolder()) + "/carthistory.xml");
    World::server->ClearFaults();
    World::server->SetOrderStatus(orderId, 4);
    COprAutoPtr<CCart> cart = CartFor(OrderData(0));
    cart->SetSubmitting(session, u"2026-12-17 11:30:00");
    OrderWriteFailure failure;
    ASSERT_EQ(history_->AddSubmittingCart(cart, failure), 1);
    const std::string leaseFile = HistoryFolder() + "/" + CheckOutLease::FileName(session) + ".lock";
    c.plant(leaseFile);

    const auto start = [&] {
      COprAutoPtr<CHistoryManager> history = NewHistory();
      history->Init();
      history->SettleSubmittingOrders(cart);
      return history->TakeSettledOrders();
    };
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run == 1 ? "the first start" : "the next start: told again, the items not taken twice");
      const std::vector<SettledOrder> told = start();
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0].outcome, Outcome::kLockUnopened);
      const std::u16string text = SettledOrderText(told[0]);
      EXPECT_NE(text.find(u"lock file " + qim::pc::ToUtf16(leaseFile) + u" cannot be opened (" + c.why + u")"),
                std::u16string::npos)
          << qim::pc::ToUtf8(text);
      EXPECT_NE(text.find(u"kept apart from your cart"), std::u16string::npos);
      EXPECT_EQ(cart->ItemCount(), 0u) << "the print is not offered again";
      const std::string status = carttest::ReadText(StatusFile());
      EXPECT_NE(status.find("state=\"submitting\""), std::string::npos) << status;
      EXPECT_NE(status.find("held=\"1\""), std::string::npos) << status;
    }
    // The uploader's round records nothing either: the check-out might still do so itself.
    COprAutoPtr<CHistoryManager> round = NewHistory();
    round->Init();
    EXPECT_EQ(round->RecordPlacedSubmittingOrders(config_->GetPort()), 0u);

    std::filesystem::remove(leaseFile);
    const std::vector<SettledOrder> settled = start();
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].outcome, Outcome::kPlaced);
    EXPECT_EQ(cart->ItemCount(), 0u);
    EXPECT_NE(carttest::ReadText(StatusFile()).find("state=\"Wait trans id\""), std::string::npos);
  }
}

}  // namespace
}  // namespace historytest
