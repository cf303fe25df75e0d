/*
 * Keeps element timers and loop timers in ticks of 1/60 second and fires those that are due when
 * RunDue is called. Both kinds take their serials from one counter, which orders timers due on the
 * same tick. A replaceable clock supplies the time, so a virtual one can be stepped by hand.
 * Nothing here waits by itself: a caller can ask MsUntilNextTimer how long to sleep before the
 * next RunDue.
 */
#include "qim/timer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "qim/element.h"

namespace qim {

int64_t SteadyClock::NowTicks() const {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 60>>>(since).count();
}

TimerService::TimerService(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

std::shared_ptr<Clock> TimerService::SetClock(std::shared_ptr<Clock> clock) {
  if (!clock) return nullptr;
  // Keep each timer's remaining wait across the change of time base.
  const int64_t oldNow = clock_->NowTicks();
  const int64_t newNow = clock->NowTicks();
  // A timer due at 130 on a clock showing 100 becomes due at 30 on one showing 0.
  for (auto& [element, entry] : timers_) entry.due += newNow - oldNow;
  for (auto& [id, entry] : loopTimers_) entry.due += newNow - oldNow;
  return std::exchange(clock_, std::move(clock));
}

void TimerService::Start(Element& element, int32_t interval) {
  interval = std::max(interval, 1);
  // A restart takes a new serial, by which RunDue sees that an entry it collected earlier is out
  // of date.
  timers_[&element] = Entry{interval, clock_->NowTicks() + interval, nextSerial_++};
}

void TimerService::Kill(const Element& element) {
  timers_.erase(&element);
}

std::optional<int32_t> TimerService::IntervalOf(const Element& element) const {
  auto it = timers_.find(&element);
  if (it == timers_.end()) return std::nullopt;
  return it->second.interval;
}

namespace {

int64_t SecondsToTicks(double seconds) {
  // Rounds up so that a timer does not fire early: 0.02 seconds is 1.2 ticks and becomes 2. The
  // small subtraction keeps a floating-point excess over a whole number from adding a tick.
  return seconds > 0 ? int64_t(std::ceil(seconds * 60.0 - 1e-9)) : 0;
}

}  // namespace

uint64_t TimerService::InstallLoopTimer(double firstDelay, double interval, std::function<void()> fire) {
  const uint64_t id = nextSerial_++;
  // A repeat interval of zero or less is stored as 0, which RunDue takes as firing once.
  const int64_t every = interval > 0 ? std::max<int64_t>(SecondsToTicks(interval), 1) : 0;
  loopTimers_[id] = LoopEntry{every, clock_->NowTicks() + SecondsToTicks(firstDelay), std::move(fire)};
  return id;
}

bool TimerService::RemoveLoopTimer(uint64_t id) {
  return loopTimers_.erase(id) != 0;
}

std::optional<int64_t> TimerService::NextDueTick() const {
  std::optional<int64_t> next;
  for (const auto& [element, entry] : timers_) {
    if (!next || entry.due < *next) next = entry.due;
  }
  for (const auto& [id, entry] : loopTimers_) {
    if (!next || entry.due < *next) next = entry.due;
  }
  return next;
}

void TimerService::RunDue() {
  const int64_t now = clock_->NowTicks();
  struct Due {
    const Element* element;  // null for a loop timer
    int64_t due;
    uint64_t serial;
  };
  // Collected before any handler runs, since handlers may change both maps. A timer started by a
  // handler waits for the next call.
  std::vector<Due> due;
  for (const auto& [element, entry] : timers_) {
    if (entry.due <= now) due.push_back({element, entry.due, entry.serial});
  }
  for (const auto& [id, entry] : loopTimers_) {
    if (entry.due <= now) due.push_back({nullptr, entry.due, id});
  }
  std::sort(due.begin(), due.end(),
            [](const Due& a, const Due& b) { return a.due != b.due ? a.due < b.due : a.serial < b.serial; });
  for (const Due& d : due) {
    if (!d.element) {
      // An earlier handler may have removed this one.
      auto it = loopTimers_.find(d.serial);
      if (it == loopTimers_.end()) continue;
      std::function<void()> fire = it->second.fire;  // the timer may remove itself while firing
      if (it->second.interval == 0)
        loopTimers_.erase(it);
      else
        it->second.due = now + it->second.interval;
      fire();
      continue;
    }
    // An earlier handler may have killed, restarted or destroyed this one.
    auto it = timers_.find(d.element);
    if (it == timers_.end() || it->second.serial != d.serial) continue;
    // Counted from now, not from the old due time, so a late call fires once: interval 10, due at
    // 100 and run at 135, gives 145.
    it->second.due = now + it->second.interval;
    Element* element = const_cast<Element*>(d.element);
    element->Notify(kEventTimer, nullptr);
  }
}

TimerService& Timers() {
  // Never destroyed: elements that outlive static destruction may still stop their timers.
  static TimerService* service = new TimerService(std::make_shared<SteadyClock>());
  return *service;
}

ScopedVirtualClock::ScopedVirtualClock() : previous_(Timers().SetClock(std::make_shared<VirtualClock>())) {}

ScopedVirtualClock::~ScopedVirtualClock() {
  Timers().SetClock(previous_);
}

bool AdvanceVirtualClock(int64_t ticks) {
  auto* clock = dynamic_cast<VirtualClock*>(&Timers().GetClock());
  if (!clock) return false;
  // Going tick by tick lets a repeating timer fire each time: interval 10 over 30 ticks fires
  // three times.
  for (int64_t i = 0; i < ticks; ++i) {
    clock->Step();
    Timers().RunDue();
  }
  return true;
}

std::optional<int64_t> MsUntilNextTimer() {
  const auto due = Timers().NextDueTick();
  if (!due) return std::nullopt;
  const int64_t ticks = *due - Timers().GetClock().NowTicks();
  // Rounds up so that a sleeper does not wake before the tick: 1 tick gives 17 ms, not 16.
  return ticks <= 0 ? 0 : (ticks * 1000 + 59) / 60;
}

}  // namespace qim
