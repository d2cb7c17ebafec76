/*
 * Runs actions at deadlines, either in real time through Qt timers or in steps under manual
 * control. SystemClock keeps one single-shot timer per pending action, and ManualClock keeps a
 * queue that only `advance` works through. Both drop an entry before running its action, so the
 * action may itself schedule or cancel.
 */
#include "platform/Clock.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <cassert>
#include <unordered_map>

namespace velmora {

namespace {

class SystemClock final : public Clock {
public:
  Instant now() const override {
    return std::chrono::duration_cast<Instant>(std::chrono::steady_clock::now().time_since_epoch());
  }

  TimerID schedule(Instant deadline, std::function<void()> action) override {
    assert(QThread::currentThread() == context_.thread() && "timers run on the main thread");
    const TimerID id = ++lastID_;
    auto* timer = new QTimer(&context_);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &context_,
                     [this, id, deadline, action = std::move(action)] {
                       // Millisecond timers may wake a little early.
                       if (now() < deadline) {
                         start(id, deadline);
                         return;
                       }
                       // Only `deleteLater` is possible here, as the timer is still emitting the
                       // signal that runs this lambda.
                       cancel(id);
                       action();
                     });
    timers_.emplace(id, timer);
    start(id, deadline);
    return id;
  }

  void cancel(TimerID timer) override {
    const auto it = timers_.find(timer);
    if (it == timers_.end())
      return;
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
  }

private:
  void start(TimerID id, Instant deadline) {
    // Rounds up so that 0.4 ms left waits 1 ms instead of spinning at 0; an overdue deadline is
    // clamped to 0.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now());
    timers_.at(id)->start(std::max<std::chrono::milliseconds>(remaining, {}));
  }

  QObject context_;
  TimerID lastID_ = 0;
  std::unordered_map<TimerID, QTimer*> timers_;
};

} // namespace

Clock& systemClock() {
  // Never destroyed, so the reference stays valid during program exit.
  static Clock* clock = new SystemClock;
  return *clock;
}

Clock::TimerID ManualClock::schedule(Instant deadline, std::function<void()> action) {
  const TimerID id = ++lastID_;
  // Ordered by deadline and then id, so equal deadlines run in scheduling order.
  pending_.emplace(std::pair(deadline, id), std::move(action));
  return id;
}

void ManualClock::cancel(TimerID timer) {
  std::erase_if(pending_, [timer](const auto& entry) { return entry.first.second == timer; });
}

void ManualClock::advance(Instant step) {
  const Instant target = now_ + step;
  while (!pending_.empty() && pending_.begin()->first.first <= target) {
    auto entry = pending_.extract(pending_.begin());
    // An overdue entry must not turn the clock back. Actions added on the way also run if they
    // fall due by `target`.
    now_ = std::max(now_, entry.key().first);
    entry.mapped()();
  }
  now_ = target;
}

} // namespace velmora
