// Element timers and event-loop timers on a clock. One toolkit unit is 1/60 s. The program's clock is the
// steady wall clock, with or without a display; the scripted driver and tests install a virtual clock
// (ScopedVirtualClock) that only moves when told to, so what they check does not depend on the machine's speed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qim {

class Element;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t NowTicks() const = 0;
};

// Ticks of the steady clock since an arbitrary start: never goes back when the wall time is set.
class SteadyClock final : public Clock {
 public:
  int64_t NowTicks() const override;
};

class VirtualClock final : public Clock {
 public:
  int64_t NowTicks() const override { return now_; }
  void Step() { ++now_; }

 private:
  int64_t now_ = 0;
};

// At most one timer per element; ticks reach the element as event 16 until killed.
// Main thread only.
class TimerService {
 public:
  explicit TimerService(std::shared_ptr<Clock> clock);

  // Installs another clock (null is ignored) and gives back the previous one.
  std::shared_ptr<Clock> SetClock(std::shared_ptr<Clock> clock);
  Clock& GetClock() const { return *clock_; }

  // Starts or restarts the element's timer; intervals below 1 count as 1.
  void Start(Element& element, int32_t interval);
  void Kill(const Element& element);
  bool IsRunning(const Element& element) const { return timers_.count(&element) != 0; }
  std::optional<int32_t> IntervalOf(const Element& element) const;
  // Event-loop timers, tied to no element: `fire` runs `firstDelay` seconds from now and then
  // every `interval` seconds (0: once). Times round up to whole ticks. The id (never 0) is
  // for RemoveLoopTimer.
  uint64_t InstallLoopTimer(double firstDelay, double interval, std::function<void()> fire);
  // False when no such timer runs (a one-shot timer that fired is gone).
  bool RemoveLoopTimer(uint64_t id);

  // The earliest tick at which a timer is due; none when no timer runs.
  std::optional<int64_t> NextDueTick() const;
  // Sends every tick that is due now, element and loop timers in the order they fell due. A
  // timer fires at most once per call; a handler may start, kill or destroy any timer, its own
  // included.
  void RunDue();

 private:
  struct Entry {
    int32_t interval;
    int64_t due;
    uint64_t serial;  // start order, and a token that restarts change
  };
  struct LoopEntry {
    int64_t interval;  // 0: once
    int64_t due;
    std::function<void()> fire;
  };

  std::shared_ptr<Clock> clock_;
  std::map<const Element*, Entry> timers_;
  std::map<uint64_t, LoopEntry> loopTimers_;  // by serial, which is the id
  uint64_t nextSerial_ = 1;
};

// The toolkit's timer service; it starts on the steady clock.
TimerService& Timers();

// Puts the toolkit's timers on a virtual clock for its lifetime, then gives back the clock that
// was there. Scopes nest; each must end before the one it was made in.
class ScopedVirtualClock {
 public:
  ScopedVirtualClock();
  ~ScopedVirtualClock();
  ScopedVirtualClock(const ScopedVirtualClock&) = delete;
  ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

 private:
  std::shared_ptr<Clock> previous_;
};

// Moves the virtual clock one tick at a time, running due timers after each. False (and
// nothing happens) when the installed clock is not virtual.
bool AdvanceVirtualClock(int64_t ticks);

// Milliseconds until the earliest timer falls due on the installed clock: 0 when one is due,
// none when no timer runs.
std::optional<int64_t> MsUntilNextTimer();

}  // namespace qim
