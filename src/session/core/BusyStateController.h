// BusyStateController: the busy state of a session's project and the callers waiting on it.
#pragma once

#include "platform/Clock.h"
#include "session/core/ProjectBusy.h"

#include <QList>
#include <QObject>

#include <functional>

namespace velmora {

class SessionCore;

/// Long operations hold the session through `isProjectBusy`; a GIF frame
/// load holds project access through `isLoadingGIFFrame`. Waiters are
/// resumed oldest first; a resumed waiter checks its condition again on a
/// later turn of the main event loop and waits again when the session has
/// become busy meanwhile. Nothing here fails or times out, and destroying the
/// session resumes nobody. Main thread only.
class BusyStateController : public QObject, public ProjectBusy {
  Q_OBJECT

public:
  explicit BusyStateController(SessionCore& core, QObject* parent = nullptr);

  /// A long project operation holds the session. Every assignment runs the
  /// busy-change handler `resumeProjectWaitersIfNotBusy`.
  bool isProjectBusy() const override { return isProjectBusy_; }
  void setProjectBusy(bool busy);
  /// The busy indicator is shown.
  bool showsBusy() const { return showsBusy_; }
  void setShowsBusy(bool shows);
  /// Callers waiting for project access, oldest first; each is called once.
  const QList<std::function<void()>>& projectWaiters() const { return projectWaiters_; }
  /// Notifies on every assignment.
  void setProjectWaiters(QList<std::function<void()>> waiters);
  /// Callers waiting until the session is idle for a file request, oldest
  /// first; each is called once.
  const QList<std::function<void()>>& fileRequestWaiters() const { return fileRequestWaiters_; }
  /// Notifies on every assignment.
  void setFileRequestWaiters(QList<std::function<void()>> waiters);
  /// The pending switch-on of the busy indicator (a timer of the session's
  /// clock), or 0.
  Clock::TimerID busyIndicatorTask = 0;
  /// A GIF frame is being loaded for editing. Every assignment runs
  /// `resumeProjectWaitersAfterFrameLoad`.
  bool isLoadingGIFFrame() const override { return isLoadingGIFFrame_; }
  void setLoadingGIFFrame(bool loading) override;

  /// Calls `resume` once the project is neither busy nor loading a GIF frame:
  /// at once when it is free already.
  void waitForProjectAccess(std::function<void()> resume);
  /// Calls `resume` once the session is idle: at once when it is already.
  void waitForFileRequest(std::function<void()> resume);
  /// The busy-change handler: resumes the project waiters unless the project
  /// is busy, then the file requests if idle, then updates the indicator.
  void resumeProjectWaitersIfNotBusy();
  /// Unless a frame is loading, resumes the project waiters and then the file
  /// requests if idle.
  void resumeProjectWaitersAfterFrameLoad();
  /// When the session is idle, resumes every waiting file request, oldest
  /// first. Returns whether it is idle.
  bool resumeFileRequestsIfIdle() override;
  /// Shows the busy indicator once the project has been busy for 0.25 s
  /// without a break, and hides it when the project is no longer busy.
  void updateBusyIndicator();

signals:
  void isProjectBusyChanged();
  void showsBusyChanged();
  void projectWaitersChanged();
  void fileRequestWaitersChanged();
  void isLoadingGIFFrameChanged();

private:
  void resumeProjectWaiters();

  SessionCore& core_;
  bool isProjectBusy_ = false;
  bool showsBusy_ = false;
  bool isLoadingGIFFrame_ = false;
  QList<std::function<void()>> projectWaiters_;
  QList<std::function<void()>> fileRequestWaiters_;
};

} // namespace velmora
