// Waiting in tests for work that ends on a later turn of the event loop.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

/// Delivers the calls queued for a later turn of the event loop (queued
/// signal connections, invokeMethod with a queued connection).
inline void runQueuedCalls() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

/// Runs the event loop until `done` holds or `milliseconds` have passed;
/// answers whether it holds.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}
