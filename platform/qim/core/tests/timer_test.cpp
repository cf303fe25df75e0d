/*
 * Tests the shared timers: element timers, which tick through the element's callback, and loop
 * timers, which call a function. The fixture installs a virtual clock, so time passes when a test
 * advances it and due ticks can be compared exactly. Buttons made by Timed log each tick with its
 * time and may then run an action chosen by the test, which lets timers be changed in the middle
 * of delivery. A tick is a sixtieth of a second.
 */
#include "qim/timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "qim/button.h"

namespace qim {
namespace {

struct TickLog {
  std::vector<std::pair<std::string, int64_t>> ticks;
  // What the handler does on each tick of the element named "actor".
  std::function<void(Element*)> onActorTick;
};

int32_t LogTick(Element* e, int32_t code, void*, void* user) {
  auto* log = static_cast<TickLog*>(user);
  EXPECT_EQ(code, kEventTimer);
  // Logged before the action runs, because the action may drop the element's last owner.
  log->ticks.emplace_back(e->GetName(), Timers().GetClock().NowTicks());
  if (e->GetName() == "actor" && log->onActorTick) log->onActorTick(e);
  return 0;
}

// The button keeps a pointer to the log, so the log must be declared before the button and outlive
// it.
Ref<Button> Timed(const char* name, TickLog& log) {
  auto b = MakeRef<Button>();
  b->SetName(name);
  b->SetCallback(&LogTick, &log);
  return b;
}

int64_t Now() {
  return Timers().GetClock().NowTicks();
}

class QimTimer : public ::testing::Test {
 protected:
  // Each test gets its own clock, and the previous one returns when the fixture is destroyed.
  ScopedVirtualClock clock_;
};

TEST_F(QimTimer, TicksArriveEveryIntervalUntilKilled) {
  TickLog log;
  auto a = Timed("a", log);
  auto b = Timed("b", log);
  const int64_t t0 = Now();
  a->SetTimer(3);
  b->SetTimer(4);
  EXPECT_TRUE(a->HasTimer());
  ASSERT_TRUE(AdvanceVirtualClock(8));
  using Ticks = std::vector<std::pair<std::string, int64_t>>;
  // Each timer counts from its own start: 3 and 6 for a, 4 and 8 for b. After a is killed, b goes
  // on at 12 and 16.
  EXPECT_EQ(log.ticks, (Ticks{{"a", t0 + 3}, {"b", t0 + 4}, {"a", t0 + 6}, {"b", t0 + 8}}));
  a->KillTimer();
  EXPECT_FALSE(a->HasTimer());
  log.ticks.clear();
  AdvanceVirtualClock(8);
  EXPECT_EQ(log.ticks, (Ticks{{"b", t0 + 12}, {"b", t0 + 16}}));
  b->KillTimer();
  AdvanceVirtualClock(1);
}

TEST_F(QimTimer, RestartingResetsTheWaitAndIntervalsBelowOneCountAsOne) {
  TickLog log;
  auto a = Timed("a", log);
  const int64_t t0 = Now();
  a->SetTimer(40);
  AdvanceVirtualClock(30);
  a->SetTimer(40);  // restarted before it fired
  AdvanceVirtualClock(39);
  EXPECT_TRUE(log.ticks.empty());
  AdvanceVirtualClock(1);
  ASSERT_EQ(log.ticks.size(), 1u);
  // The restart at 30 makes the timer due at 30 + 40 = 70 instead of 40, so nothing has fired at
  // 69.
  EXPECT_EQ(log.ticks[0].second, t0 + 70);

  a->SetTimer(0);
  EXPECT_EQ(Timers().IntervalOf(*a), 1);
  AdvanceVirtualClock(3);
  // An interval of 0 is stored as 1, so three ticks of time add three entries to the one already
  // logged.
  EXPECT_EQ(log.ticks.size(), 4u);
  a->KillTimer();
}

TEST_F(QimTimer, HandlersMayChangeOrEndTimersWhileTicksAreDelivered) {
  struct Case {
    const char* what;
    std::function<void(Element*)> action;
    size_t actorTicks;  // in 12 ticks at interval 2
  };
  const Case cases[] = {
      {"keep", [](Element*) {}, 6},
      {"kill own", [](Element* e) { e->KillTimer(); }, 1},
      {"switch to 3 (the held-button pattern)", [](Element* e) { e->SetTimer(3); }, 4},  // 2, 5, 8, 11
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TickLog log;
    log.onActorTick = c.action;
    auto actor = Timed("actor", log);
    actor->SetTimer(2);
    AdvanceVirtualClock(12);
    EXPECT_EQ(log.ticks.size(), c.actorTicks);
    // In the "kill own" case the timer is already gone by now, so killing twice must be harmless.
    actor->KillTimer();
  }
}

TEST_F(QimTimer, AHandlerCanKillOrDestroyAnotherDueTimer) {
  TickLog log;
  auto actor = Timed("actor", log);
  Ref<Button> victim = Timed("victim", log);
  actor->SetTimer(5);
  victim->SetTimer(5);  // due at the same tick, started later
  // Destroys the victim while its own tick is due in the same round. Delivery has to notice that
  // and skip it, or it would call into a freed element.
  log.onActorTick = [&victim](Element*) { victim = nullptr; };
  AdvanceVirtualClock(5);
  ASSERT_EQ(log.ticks.size(), 1u);
  EXPECT_EQ(log.ticks[0].first, "actor");
  actor->KillTimer();
}

TEST_F(QimTimer, AnElementDestroyedBySomethingElseLeavesNoTimerBehind) {
  TickLog log;
  {
    auto gone = Timed("gone", log);
    gone->SetTimer(1);
  }
  // The element is gone here, so its destruction must have taken the timer with it.
  EXPECT_FALSE(Timers().NextDueTick().has_value());
  AdvanceVirtualClock(3);
  EXPECT_TRUE(log.ticks.empty());
}

TEST_F(QimTimer, TheElementSurvivesAHandlerThatDropsItsLastOwner) {
  TickLog log;
  Ref<Button> owner = Timed("actor", log);
  owner->SetTimer(1);
  log.onActorTick = [&owner](Element* e) {
    owner = nullptr;
    e->SetText(u"still alive");  // would be a use after free without the toolkit's hold
    e->KillTimer();
  };
  AdvanceVirtualClock(2);
  EXPECT_EQ(log.ticks.size(), 1u);
}

// A clock the test sets by hand, standing in for a display's real one.
class ManualClock final : public Clock {
 public:
  int64_t NowTicks() const override { return now; }
  int64_t now = 1000;
};

TEST_F(QimTimer, AnotherClockKeepsPendingWaitsAndRefusesVirtualAdvances) {
  TickLog log;
  auto a = Timed("a", log);
  a->SetTimer(10);
  AdvanceVirtualClock(4);
  auto manual = std::make_shared<ManualClock>();
  {
    // Back to the virtual clock at the end, whatever happens.
    struct Restore {
      std::shared_ptr<Clock> previous;
      ~Restore() { Timers().SetClock(previous); }
    } restore{Timers().SetClock(manual)};
    EXPECT_FALSE(AdvanceVirtualClock(100));
    // Of the 10 ticks, 4 had passed on the virtual clock, so 6 remain. The new clock reads 1000,
    // which makes the timer due at 1006.
    EXPECT_EQ(Timers().NextDueTick(), 1006);
    manual->now = 1005;
    // Setting the manual clock delivers nothing by itself; due timers run only when asked.
    Timers().RunDue();
    EXPECT_TRUE(log.ticks.empty());
    manual->now = 1006;
    Timers().RunDue();
    EXPECT_EQ(log.ticks.size(), 1u);
    a->KillTimer();
  }
}

TEST_F(QimTimer, LoopTimersFireAfterTheirDelayAndEveryIntervalUntilRemoved) {
  std::vector<std::pair<std::string, int64_t>> fired;
  const int64_t t0 = Now();
  TickLog log;
  auto element = Timed("element", log);
  element->SetTimer(12);
  // The playback timer: at once, then every 200 ms (12 ticks).
  const uint64_t playback = Timers().InstallLoopTimer(0, 0.2, [&] { fired.emplace_back("playback", Now() - t0); });
  // A one-shot time-out of 0.5 s (30 ticks), and one that stops the playback when it fires.
  Timers().InstallLoopTimer(0.5, 0, [&] { fired.emplace_back("timeout", Now() - t0); });
  // 0.45 s is 27 ticks, so this fires before the time-out although it was installed after it. The
  // playback's next turn, at 36, is therefore missing below.
  Timers().InstallLoopTimer(0.45, 0, [&] {
    fired.emplace_back("stop", Now() - t0);
    EXPECT_TRUE(Timers().RemoveLoopTimer(playback));
  });
  // The playback has no delay and is due at tick 0, so it must be run before the clock moves.
  Timers().RunDue();
  ASSERT_TRUE(AdvanceVirtualClock(40));
  element->KillTimer();
  const std::vector<std::pair<std::string, int64_t>> expected = {
      {"playback", 0}, {"playback", 12}, {"playback", 24}, {"stop", 27}, {"timeout", 30}};
  EXPECT_EQ(fired, expected);
  // Element ticks kept their own pace meanwhile.
  ASSERT_EQ(log.ticks.size(), 3u);
  EXPECT_EQ(log.ticks[2].second - t0, 36);
  EXPECT_FALSE(Timers().RemoveLoopTimer(playback));
  // Both one-shot timers have left the list by themselves after firing.
  EXPECT_FALSE(Timers().NextDueTick());
}

// Outside any driver: the program's own clock.
TEST(QimTimerClock, TheProgramRunsOnTheSteadyClockAndDriversNestVirtualOnes) {
  // Holds only while no virtual clock is installed, which is why this test does not use the
  // fixture.
  EXPECT_NE(dynamic_cast<SteadyClock*>(&Timers().GetClock()), nullptr);
  EXPECT_FALSE(AdvanceVirtualClock(1));
  {
    ScopedVirtualClock outer;
    Clock* outerClock = &Timers().GetClock();
    ASSERT_NE(dynamic_cast<VirtualClock*>(outerClock), nullptr);
    {
      ScopedVirtualClock inner;
      EXPECT_NE(&Timers().GetClock(), outerClock);
      EXPECT_TRUE(AdvanceVirtualClock(1));
    }
    EXPECT_EQ(&Timers().GetClock(), outerClock);
  }
  EXPECT_NE(dynamic_cast<SteadyClock*>(&Timers().GetClock()), nullptr);
}

TEST_F(QimTimer, TheWaitUntilTheNextTimerRoundsUpToWholeMilliseconds) {
  EXPECT_FALSE(MsUntilNextTimer());
  TickLog log;
  auto a = Timed("a", log);
  a->SetTimer(6);
  // 6 ticks are 6 * 1000 / 60 = 100 ms. One tick is 16.67 ms and gives 17: rounding down would end
  // the wait before the timer is due.
  EXPECT_EQ(MsUntilNextTimer(), 100);
  AdvanceVirtualClock(5);
  EXPECT_EQ(MsUntilNextTimer(), 17);
  AdvanceVirtualClock(1);
  EXPECT_EQ(MsUntilNextTimer(), 100);
  a->KillTimer();
  EXPECT_FALSE(MsUntilNextTimer());
}

}  // namespace
}  // namespace qim
