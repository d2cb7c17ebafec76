// SignalCounter: counts the emissions of one signal, for tests.
#pragma once

#include <QObject>

#include <utility>

/// Counts how often `signal` of `sender` is emitted while the counter lives.
class SignalCounter {
public:
  template <typename Sender, typename Signal> SignalCounter(Sender* sender, Signal signal) {
    QObject::connect(sender, signal, &context_, [this] { ++count_; });
  }

  int count() const { return count_; }
  /// The count so far, starting again from zero.
  int take() { return std::exchange(count_, 0); }

private:
  QObject context_;
  int count_ = 0;
};
