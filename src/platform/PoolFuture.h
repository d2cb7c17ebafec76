// Running a piece of work on a thread pool and reaching its result, or the
// exception it threw, through a future; handing the finished future back to
// an object on its own thread.
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <cassert>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace velmora {

/// Starts `work` on `pool`; the future finishes with its result, or with the
/// exception it threw.
template <typename Work>
QFuture<std::invoke_result_t<Work&>> runOnPool(QThreadPool& pool, Work work) {
  using Result = std::invoke_result_t<Work&>;
  auto promise = std::make_shared<QPromise<Result>>();
  QFuture<Result> future = promise->future();
  promise->start();
  pool.start([promise, work = std::move(work)]() mutable {
    try {
      if constexpr (std::is_void_v<Result>)
        work();
      else
        promise->addResult(work());
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return future;
}

/// Runs `then` with `future` once it has finished (with a result, an
/// exception or cancelled), on `receiver`'s thread and always on a later
/// turn of its event loop, even for a future finished already. When
/// `receiver` is destroyed first, `then` never runs.
///
/// Unlike `QFuture::then(receiver, …)`, which reads the receiver from the
/// worker that finishes the future and posts to it from there, the worker
/// only ever reaches a watcher that `receiver` owns, and Qt detaches that
/// watcher from the future under the future's lock when it is destroyed:
/// nothing is posted to a receiver that is gone. Call on `receiver`'s thread.
template <typename T, typename Then>
void whenFinished(QObject* receiver, const QFuture<T>& future, Then then) {
  assert(receiver && QThread::currentThread() == receiver->thread() &&
         "the watcher is made on the receiver's thread");
  auto* watcher = new QFutureWatcher<T>(receiver);
  // Queued, so `then` runs from an event of the receiver's own, never inside
  // the watcher's. `then` is taken out first and ends with this call: what it
  // holds may own the receiver, which then goes before the watcher does.
  QObject::connect(
      watcher, &QFutureWatcherBase::finished, receiver,
      [watcher, then = std::move(then)]() mutable {
        Then taken = std::move(then);
        watcher->deleteLater();
        taken(watcher->future());
      },
      Qt::QueuedConnection);
  watcher->setFuture(future);
}

} // namespace velmora
