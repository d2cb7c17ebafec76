// The busy state of the session and the callers waiting on it.
#include "session/EditorSession.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace velmora {

using namespace std::chrono_literals;

/// How long a busy period lasts before the indicator shows.
static constexpr Clock::Instant busyIndicatorDelay = 250ms;

/// Empties `waiters`, then resumes the taken ones oldest first.
static void resumeAll(QList<std::function<void()>>& waiters) {
  const QList<std::function<void()>> taken = std::exchange(waiters, {});
  for (const std::function<void()>& resume : taken)
    resume();
}

void EditorSession::setShowsBusy(bool shows) {
  if (assign(showsBusy_, shows))
    emit showsBusyChanged();
}

bool EditorSession::resumeFileRequestsIfIdle() {
  if (!isIdle())
    return false;
  resumeAll(fileRequestWaiters);
  return true;
}

void EditorSession::setLoadingGIFFrame(bool loading) {
  const bool changed = assign(isLoadingGIFFrame_, loading);
  resumeProjectWaitersAfterFrameLoad();
  if (changed)
    emit isLoadingGIFFrameChanged();
}

/// Resuming a waiter only schedules it: it checks its condition again on a
/// later turn of the event loop, after the handler that resumed it is done.
/// A destroyed session drops it.
static std::function<void()> recheckLater(EditorSession* session,
                                          void (EditorSession::*wait)(std::function<void()>),
                                          std::function<void()> resume) {
  return [session, wait, resume = std::move(resume)] {
    QMetaObject::invokeMethod(
        session, [session, wait, resume] { (session->*wait)(resume); }, Qt::QueuedConnection);
  };
}

void EditorSession::waitForProjectAccess(std::function<void()> resume) {
  assert(QThread::currentThread() == thread() && "the session lives on the main thread");
  if (!isProjectBusy && !isLoadingGIFFrame_) {
    resume();
    return;
  }
  projectWaiters.append(
      recheckLater(this, &EditorSession::waitForProjectAccess, std::move(resume)));
}

void EditorSession::waitForFileRequest(std::function<void()> resume) {
  assert(QThread::currentThread() == thread() && "the session lives on the main thread");
  if (isIdle()) {
    resume();
    return;
  }
  fileRequestWaiters.append(
      recheckLater(this, &EditorSession::waitForFileRequest, std::move(resume)));
}

void EditorSession::resumeProjectWaitersIfNotBusy() {
  if (!isProjectBusy)
    resumeAll(projectWaiters);
  resumeFileRequestsIfIdle();
  updateBusyIndicator();
}

void EditorSession::resumeProjectWaitersAfterFrameLoad() {
  if (isLoadingGIFFrame_)
    return;
  resumeAll(projectWaiters);
  resumeFileRequestsIfIdle();
}

void EditorSession::updateBusyIndicator() {
  if (!isProjectBusy) {
    if (busyIndicatorTask)
      clock_->cancel(std::exchange(busyIndicatorTask, 0));
    setShowsBusy(false);
    return;
  }
  if (busyIndicatorTask || showsBusy_)
    return;
  busyIndicatorTask =
      clock_->schedule(clock_->now() + busyIndicatorDelay, [session = QPointer(this)] {
        if (!session)
          return;
        // The timer has run, so the handle no longer names a pending task.
        session->busyIndicatorTask = 0;
        if (session->isProjectBusy)
          session->setShowsBusy(true);
      });
}

} // namespace velmora
