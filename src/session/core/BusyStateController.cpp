// The busy state of the session and the callers waiting on it.
#include "session/core/BusyStateController.h"

#include "session/core/Assign.h"
#include "session/core/SessionCore.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace velmora {

using namespace std::chrono_literals;

/// How long a busy period lasts before the indicator shows.
static constexpr Clock::Instant busyIndicatorDelay = 250ms;

BusyStateController::BusyStateController(SessionCore& core, QObject* parent)
    : QObject(parent), core_(core) {}

void BusyStateController::setProjectBusy(bool busy) {
  const bool changed = assignChanged(isProjectBusy_, busy);
  resumeProjectWaitersIfNotBusy();
  if (changed)
    emit isProjectBusyChanged();
}

void BusyStateController::setShowsBusy(bool shows) {
  if (assignChanged(showsBusy_, shows))
    emit showsBusyChanged();
}

void BusyStateController::setProjectWaiters(QList<std::function<void()>> waiters) {
  projectWaiters_ = std::move(waiters);
  emit projectWaitersChanged();
}

void BusyStateController::setFileRequestWaiters(QList<std::function<void()>> waiters) {
  fileRequestWaiters_ = std::move(waiters);
  emit fileRequestWaitersChanged();
}

void BusyStateController::setLoadingGIFFrame(bool loading) {
  const bool changed = assignChanged(isLoadingGIFFrame_, loading);
  resumeProjectWaitersAfterFrameLoad();
  if (changed)
    emit isLoadingGIFFrameChanged();
}

/// Empties `waiters`, then resumes the taken ones oldest first; `changed` is
/// emitted once the list is empty, before any of them runs.
template <typename Changed>
static void resumeAll(QList<std::function<void()>>& waiters, Changed changed) {
  if (waiters.isEmpty())
    return;
  const QList<std::function<void()>> taken = std::exchange(waiters, {});
  changed();
  for (const std::function<void()>& resume : taken)
    resume();
}

void BusyStateController::resumeProjectWaiters() {
  resumeAll(projectWaiters_, [this] { emit projectWaitersChanged(); });
}

bool BusyStateController::resumeFileRequestsIfIdle() {
  if (!core_.isIdle())
    return false;
  resumeAll(fileRequestWaiters_, [this] { emit fileRequestWaitersChanged(); });
  return true;
}

/// Resuming a waiter only schedules it: it checks its condition again on a
/// later turn of the event loop, after the handler that resumed it is done.
/// A destroyed session drops it.
static std::function<void()> recheckLater(BusyStateController* busy,
                                          void (BusyStateController::*wait)(std::function<void()>),
                                          std::function<void()> resume) {
  return [busy, wait, resume = std::move(resume)] {
    QMetaObject::invokeMethod(
        busy, [busy, wait, resume] { (busy->*wait)(resume); }, Qt::QueuedConnection);
  };
}

void BusyStateController::waitForProjectAccess(std::function<void()> resume) {
  assert(QThread::currentThread() == thread() && "the session lives on the main thread");
  if (!isProjectBusy_ && !isLoadingGIFFrame_) {
    resume();
    return;
  }
  projectWaiters_.append(
      recheckLater(this, &BusyStateController::waitForProjectAccess, std::move(resume)));
  emit projectWaitersChanged();
}

void BusyStateController::waitForFileRequest(std::function<void()> resume) {
  assert(QThread::currentThread() == thread() && "the session lives on the main thread");
  if (core_.isIdle()) {
    resume();
    return;
  }
  fileRequestWaiters_.append(
      recheckLater(this, &BusyStateController::waitForFileRequest, std::move(resume)));
  emit fileRequestWaitersChanged();
}

void BusyStateController::resumeProjectWaitersIfNotBusy() {
  if (!isProjectBusy_)
    resumeProjectWaiters();
  resumeFileRequestsIfIdle();
  updateBusyIndicator();
}

void BusyStateController::resumeProjectWaitersAfterFrameLoad() {
  if (isLoadingGIFFrame_)
    return;
  resumeProjectWaiters();
  resumeFileRequestsIfIdle();
}

void BusyStateController::updateBusyIndicator() {
  Clock& clock = core_.clock();
  if (!isProjectBusy_) {
    if (busyIndicatorTask)
      clock.cancel(std::exchange(busyIndicatorTask, 0));
    setShowsBusy(false);
    return;
  }
  if (busyIndicatorTask || showsBusy_)
    return;
  busyIndicatorTask = clock.schedule(clock.now() + busyIndicatorDelay, [busy = QPointer(this)] {
    if (!busy)
      return;
    // The timer has run, so the handle no longer names a pending task.
    busy->busyIndicatorTask = 0;
    if (busy->isProjectBusy_)
      busy->setShowsBusy(true);
  });
}

} // namespace velmora
