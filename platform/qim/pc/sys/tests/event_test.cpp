/*
 * Exercises events through their public functions: initial state, auto and manual reset,
 * time-outs, signals sent before or during a wait, and null handles. Timing checks use the steady
 * clock and assert lower bounds only, so a slow machine does not fail them. Tests that signal from
 * a thread join it before closing the event, because closing deletes the object the thread uses.
 */
#include "qim/pc/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

using namespace qim::pc;
using Clock = std::chrono::steady_clock;

namespace {
long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}
}  // namespace

TEST(QimEvent, StatesAndResetModes) {
  const struct {
    bool manual, initial;
    int firstWait, secondWait;
  } cases[] = {
      {false, false, kQimWaitTimeout, kQimWaitTimeout},
      {false, true, kQimWaitSignaled, kQimWaitTimeout},  // one waiter through, then cleared
      {true, false, kQimWaitTimeout, kQimWaitTimeout},
      {true, true, kQimWaitSignaled, kQimWaitSignaled},  // stays set until reset
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.manual ? "manual" : "auto") + (c.initial ? " set" : " clear"));
    QimEvent event = QimCreateEvent(c.manual, c.initial);
    ASSERT_NE(event, nullptr);
    // A time-out of 0 polls: it reports the current state without blocking. The second poll shows
    // whether the first one consumed the signal.
    EXPECT_EQ(QimWaitEvent(event, 0), c.firstWait);
    EXPECT_EQ(QimWaitEvent(event, 0), c.secondWait);
    EXPECT_TRUE(QimResetEvent(event));
    // Whatever the mode and the earlier waits, a reset event is clear.
    EXPECT_EQ(QimWaitEvent(event, 0), kQimWaitTimeout);
    QimCloseEvent(event);
  }
}

TEST(QimEvent, WaitTimesOutAfterItsTime) {
  QimEvent event = QimCreateEvent(false, false);
  const auto start = Clock::now();
  EXPECT_EQ(QimWaitEvent(event, 60), kQimWaitTimeout);
  EXPECT_GE(ElapsedMs(start), 60);
  QimCloseEvent(event);
}

TEST(QimEvent, SignalFromAnotherThreadWakesAnEndlessWait) {
  QimEvent event = QimCreateEvent(false, false);
  // The clock starts before the signaller, so however late this thread runs, the signal
  // comes at least 40 ms after it.
  const auto start = Clock::now();
  std::thread signaller([event] {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    QimSetEvent(event);
  });
  EXPECT_EQ(QimWaitEvent(event, kQimInfinite), kQimWaitSignaled);
  EXPECT_GE(ElapsedMs(start), 40);
  signaller.join();
  QimCloseEvent(event);
}

TEST(QimEvent, VeryLongTimeOutsWaitForTheSignal) {
  // The first value is exactly the limit from which a wait has no deadline; the second is the
  // largest long.
  for (long timeout : {0x7FFFFFFFL, LONG_MAX}) {
    SCOPED_TRACE(timeout);
    QimEvent event = QimCreateEvent(false, false);
    const auto start = Clock::now();
    std::thread signaller([event] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      QimSetEvent(event);
    });
    EXPECT_EQ(QimWaitEvent(event, timeout), kQimWaitSignaled);
    EXPECT_GE(ElapsedMs(start), 30);  // no early time-out from an overflowing deadline
    signaller.join();
    QimCloseEvent(event);
  }
}

TEST(QimEvent, SignalBeforeTheWaitIsNotLost) {
  QimEvent event = QimCreateEvent(false, false);
  // The join ends the signalling thread before the wait begins, so success must come from the
  // stored flag and not from a wake-up.
  std::thread([event] { QimSetEvent(event); }).join();
  EXPECT_EQ(QimWaitEvent(event, 1000), kQimWaitSignaled);
  QimCloseEvent(event);
}

TEST(QimEvent, AutoResetLetsOneWaiterThroughPerSignalAndManualLetsAll) {
  for (bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "manual" : "auto");
    QimEvent event = QimCreateEvent(manual, false);
    std::atomic<int> through{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
      waiters.emplace_back([&] {
        // The 400 ms limit lets the three waiters that an auto-reset event leaves behind finish,
        // so the joins below return.
        if (QimWaitEvent(event, 400) == kQimWaitSignaled) ++through;
      });
    // The pause makes it likely that the waiters are already blocked. A waiter arriving later
    // still finds the flag, unless an auto-reset waiter has consumed it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QimSetEvent(event);
    for (auto& t : waiters) t.join();
    EXPECT_EQ(through.load(), manual ? 4 : 1);
    QimCloseEvent(event);
  }
}

TEST(QimEvent, NullEventIsRefused) {
  EXPECT_EQ(QimWaitEvent(nullptr, 0), kQimWaitFailed);
  EXPECT_FALSE(QimSetEvent(nullptr));
  EXPECT_FALSE(QimResetEvent(nullptr));
  // Closing null is accepted and does nothing, so there is no result to check.
  QimCloseEvent(nullptr);
}
