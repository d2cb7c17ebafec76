// Clock: monotonic time and main-thread timers, injectable so tests run instantly.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace velmora {

/// Time is nanoseconds since a fixed, arbitrary origin and never goes
/// backwards. Scheduled actions run on the main thread from the event loop,
/// never from inside `schedule`, even when their deadline has already passed.
/// Main thread only.
class Clock {
public:
  using Instant = std::chrono::nanoseconds;
  /// Names one scheduled action; 0 is never a timer.
  using TimerID = std::uint64_t;

  virtual ~Clock() = default;

  virtual Instant now() const = 0;
  /// Runs `action` once, as soon as `now()` has reached `deadline`.
  virtual TimerID schedule(Instant deadline, std::function<void()> action) = 0;
  /// Drops an action that has not run yet; an unknown or finished id is ignored.
  virtual void cancel(TimerID timer) = 0;
};

/// The process's monotonic clock with Qt timers, made on first use and never
/// released.
Clock& systemClock();

/// A clock for tests: time moves only when told, and actions run only inside
/// `advance`.
class ManualClock final : public Clock {
public:
  Instant now() const override { return now_; }
  TimerID schedule(Instant deadline, std::function<void()> action) override;
  void cancel(TimerID timer) override;

  /// Moves time forward by `step`, running on the way every action that falls
  /// due, in deadline order (ties in scheduling order), with `now()` at its
  /// deadline or at the present time when the deadline had already passed.
  /// Actions scheduled meanwhile run too when they fall due within the step.
  void advance(Instant step);
  /// Moves time forward without running anything, as a blocked main thread would.
  void skip(Instant step) { now_ += step; }
  /// Actions scheduled and not yet run or cancelled.
  std::size_t pendingCount() const { return pending_.size(); }

private:
  Instant now_{0};
  TimerID lastID_ = 0;
  /// Keyed by (deadline, id): ids grow, so ties keep scheduling order.
  std::map<std::pair<Instant, TimerID>, std::function<void()>> pending_;
};

} // namespace velmora
