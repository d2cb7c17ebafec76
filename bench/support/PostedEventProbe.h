// PostedEventProbe: how late the main thread answers events posted to it, for benchmarks that
// measure how long the window stops.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

namespace velmora::bench {

/// An event stamped with the moment it was posted.
struct StampedEvent : QEvent {
  static QEvent::Type type() {
    static const auto registered = QEvent::Type(QEvent::registerEventType());
    return registered;
  }
  explicit StampedEvent(std::chrono::steady_clock::time_point at) : QEvent(type()), posted(at) {}
  std::chrono::steady_clock::time_point posted;
};

/// Notes how late each stamped event reaches the main thread, while a
/// thread of its own posts one every 5 ms.
class PostedEventProbe : public QObject {
public:
  PostedEventProbe() {
    poster_ = std::thread([this] {
      while (!stop_.load()) {
        QCoreApplication::postEvent(this, new StampedEvent(std::chrono::steady_clock::now()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~PostedEventProbe() override {
    stop_ = true;
    poster_.join();
    QCoreApplication::removePostedEvents(this);
  }
  /// Forgets what was noted so far.
  void restart() { delays_.clear(); }
  double maxMilliseconds() const {
    return delays_.empty() ? 0 : *std::max_element(delays_.begin(), delays_.end());
  }
  /// The delay 99 % of the events beat.
  double percentile99() const {
    if (delays_.empty())
      return 0;
    std::vector<double> sorted = delays_;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::size_t(double(sorted.size() - 1) * 0.99)];
  }
  std::size_t count() const { return delays_.size(); }

  bool event(QEvent* e) override {
    if (e->type() != StampedEvent::type())
      return QObject::event(e);
    const auto posted = static_cast<StampedEvent*>(e)->posted;
    delays_.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - posted)
            .count());
    return true;
  }

private:
  std::vector<double> delays_;
  std::atomic<bool> stop_{false};
  std::thread poster_;
};

} // namespace velmora::bench
