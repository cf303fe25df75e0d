#include "qim/timer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "qim/element.h"

namespace qim {

TimerService::TimerService(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

std::shared_ptr<Clock> TimerService::SetClock(std::shared_ptr<Clock> clock) {
  if (!clock) return nullptr;
  // Keep each timer's remaining wait across the change of time base.
  const int64_t oldNow = clock_->NowTicks();
  const int64_t newNow = clock->NowTicks();
  for (auto& [element, entry] : timers_) entry.due += newNow - oldNow;
  return std::exchange(clock_, std::move(clock));
}

void TimerService::Start(Element& element, int32_t interval) {
  interval = std::max(interval, 1);
  timers_[&element] = Entry{interval, clock_->NowTicks() + interval, nextSerial_++};
}

void TimerService::Kill(const Element& element) { timers_.erase(&element); }

std::optional<int32_t> TimerService::IntervalOf(const Element& element) const {
  auto it = timers_.find(&element);
  if (it == timers_.end()) return std::nullopt;
  return it->second.interval;
}

std::optional<int64_t> TimerService::NextDueTick() const {
  std::optional<int64_t> next;
  for (const auto& [element, entry] : timers_) {
    if (!next || entry.due < *next) next = entry.due;
  }
  return next;
}

void TimerService::RunDue() {
  const int64_t now = clock_->NowTicks();
  struct Due {
    const Element* element;
    int64_t due;
    uint64_t serial;
  };
  std::vector<Due> due;
  for (const auto& [element, entry] : timers_) {
    if (entry.due <= now) due.push_back({element, entry.due, entry.serial});
  }
  std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
    return a.due != b.due ? a.due < b.due : a.serial < b.serial;
  });
  for (const Due& d : due) {
    // An earlier handler may have killed, restarted or destroyed this one.
    auto it = timers_.find(d.element);
    if (it == timers_.end() || it->second.serial != d.serial) continue;
    it->second.due = now + it->second.interval;
    Element* element = const_cast<Element*>(d.element);
    element->Notify(kEventTimer, nullptr);
  }
}

TimerService& Timers() {
  // Never destroyed: elements that outlive static destruction may still stop their timers.
  static TimerService* service = new TimerService(std::make_shared<VirtualClock>());
  return *service;
}

bool AdvanceVirtualClock(int64_t ticks) {
  auto* clock = dynamic_cast<VirtualClock*>(&Timers().GetClock());
  if (!clock) return false;
  for (int64_t i = 0; i < ticks; ++i) {
    clock->Step();
    Timers().RunDue();
  }
  return true;
}

}  // namespace qim
