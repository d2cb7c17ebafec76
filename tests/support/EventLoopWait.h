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

/// Runs the event loop until `done` holds. It keeps no clock of its own: how
/// long work takes depends on the machine and its load, never on whether it is
/// right. A test whose awaited state never comes prints nothing more, and the
/// test runner (scripts/run-tests.sh) ends it as stalled and names it.
/// Answers true, so that callers may assert it.
inline bool waitUntil(const std::function<bool()>& done) {
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

/// Runs the event loop for `milliseconds`: for a test that shows something
/// does not happen, or lets a deferred deletion run.
inline void runEventsFor(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
}
