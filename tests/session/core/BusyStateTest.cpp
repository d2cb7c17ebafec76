/*
 * Checks how work waits for a session that is in use and when the busy indicator appears. Callers
 * hand in a callback that runs at once on a free session and is otherwise kept in one of two
 * lists, for project access or for file requests. When a blocking state ends, the project list is
 * emptied and its callbacks are queued; each checks the state again when its turn comes and goes
 * back to the list if it is still blocked. The indicator runs on the session's clock, so a manual
 * clock stands in for real time.
 */
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "session/paint/PaintController.h"

#include "render/paint/BrushStroke.h"
#include "session/SignalCounter.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// The clock is declared before the session, so it is destroyed after it and the session never
// holds a clock that is gone. It is installed in the constructor, before a test can start any busy
// time.
struct BusySession {
  ManualClock clock;
  EditorSession session;
  BusySession() { session.setClock(clock); }

  /// Assigns the busy flag; its change handler resumes waiters and
  /// schedules the indicator.
  void setBusy(bool busy) { session.busyState().setProjectBusy(busy); }
};

} // namespace

TEST(BusyStateTest, FreeSessionResumesAtOnce) {
  EditorSession session;
  int projectAccess = 0, fileRequests = 0;
  // No queued calls are run in this test: on a free session the callback has to run inside the
  // wait call itself.
  session.busyState().waitForProjectAccess([&] { ++projectAccess; });
  session.busyState().waitForFileRequest([&] { ++fileRequests; });
  EXPECT_EQ(projectAccess, 1);
  EXPECT_EQ(fileRequests, 1);
  EXPECT_TRUE(session.busyState().projectWaiters().isEmpty());
  EXPECT_TRUE(session.busyState().fileRequestWaiters().isEmpty());
}

TEST(BusyStateTest, ProjectWaitersResumeOldestFirstAndWaitAgainWhenBusy) {
  BusySession s;
  std::vector<int> order;
  s.setBusy(true);
  for (int i = 0; i < 3; ++i)
    s.session.busyState().waitForProjectAccess([&order, i] { order.push_back(i); });
  EXPECT_EQ(s.session.busyState().projectWaiters().size(), 3);

  // Freed, then busy again before the waiters run: each waits again.
  s.setBusy(false);
  // The list is already empty though no callback has run; the waiters are now queued calls.
  EXPECT_TRUE(s.session.busyState().projectWaiters().isEmpty());
  s.session.busyState().setProjectBusy(true);
  runQueuedCalls();
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(s.session.busyState().projectWaiters().size(), 3);

  s.setBusy(false);
  EXPECT_TRUE(order.empty()) << "a resumed waiter checks again later, not inside the handler";
  runQueuedCalls();
  // Going back to the list once has not changed the order: the waiters still run in the order they
  // first came.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(s.session.busyState().projectWaiters().isEmpty());
}

TEST(BusyStateTest, FrameLoadEndResumesProjectWaitersThatWaitAgainWhileBusy) {
  BusySession s;
  int resumed = 0;
  s.setBusy(true);
  s.session.busyState().setLoadingGIFFrame(true);
  s.session.busyState().waitForProjectAccess([&] { ++resumed; });

  // The end of a frame load empties the list without asking whether the project is busy. That is
  // harmless because the queued waiter checks for itself and returns to the list.
  s.session.busyState().setLoadingGIFFrame(false);
  EXPECT_TRUE(s.session.busyState().projectWaiters().isEmpty());
  runQueuedCalls();
  EXPECT_EQ(resumed, 0);
  EXPECT_EQ(s.session.busyState().projectWaiters().size(), 1) << "still busy: waits again";

  s.setBusy(false);
  runQueuedCalls();
  EXPECT_EQ(resumed, 1);

  // Loading alone also holds project access.
  s.session.busyState().setLoadingGIFFrame(true);
  s.session.busyState().waitForProjectAccess([&] { ++resumed; });
  EXPECT_EQ(s.session.busyState().projectWaiters().size(), 1);
  s.session.busyState().setLoadingGIFFrame(true); // still loading: nobody resumes
  EXPECT_EQ(s.session.busyState().projectWaiters().size(), 1);
  s.session.busyState().setLoadingGIFFrame(false);
  runQueuedCalls();
  EXPECT_EQ(resumed, 2);
}

TEST(BusyStateTest, FileRequestWaitsUntilEveryBlockingStateEnds) {
  BusySession s;
  int resumed = 0;
  // The stroke is a plain field, so clearing it later tells nobody. The importer flag has a setter
  // that does resume waiting requests when it goes off.
  s.session.paint().brushStroke = std::make_shared<BrushStroke>();
  s.session.imports().setShowsImporter(true);
  s.session.busyState().waitForFileRequest([&] { ++resumed; });
  EXPECT_EQ(s.session.busyState().fileRequestWaiters().size(), 1);

  // The stroke ends, but the importer is still shown.
  s.session.paint().brushStroke.reset();
  // The request to resume has to be made by hand after the stroke is cleared. It returns false
  // because the importer still blocks, and the waiter stays in the list.
  EXPECT_FALSE(s.session.busyState().resumeFileRequestsIfIdle());
  runQueuedCalls();
  EXPECT_EQ(resumed, 0);

  s.session.imports().setShowsImporter(false);
  EXPECT_TRUE(s.session.busyState().fileRequestWaiters().isEmpty());
  runQueuedCalls();
  EXPECT_EQ(resumed, 1);
}

TEST(BusyStateTest, DestroyedSessionResumesNobody) {
  int resumed = 0;
  {
    EditorSession session;
    session.busyState().setProjectBusy(true);
    session.busyState().waitForProjectAccess([&] { ++resumed; });
    // This queues the waiter just before the session dies, so the call is still pending when the
    // scope ends and must then do nothing.
    session.busyState().setProjectBusy(false);
  }
  runQueuedCalls();
  EXPECT_EQ(resumed, 0);
}

TEST(BusyStateTest, IndicatorShowsAfterAQuarterSecondOfBusyTime) {
  BusySession s;
  SignalCounter shows(&s.session.busyState(), &BusyStateController::showsBusyChanged);

  // A short operation never shows it.
  s.setBusy(true);
  s.clock.advance(100ms);
  s.setBusy(false);
  s.clock.advance(1s);
  EXPECT_FALSE(s.session.busyState().showsBusy());
  EXPECT_EQ(shows.take(), 0);
  // Nothing may stay scheduled after a short operation, or a leftover task could show the
  // indicator during a later one.
  EXPECT_EQ(s.clock.pendingCount(), 0u);

  // A long one shows it 0.25 s after the start and hides it at the end.
  s.setBusy(true);
  s.setBusy(true); // a second handler call starts no second task
  EXPECT_EQ(s.clock.pendingCount(), 1u);
  s.clock.advance(249ms);
  EXPECT_FALSE(s.session.busyState().showsBusy());
  s.clock.advance(1ms);
  EXPECT_TRUE(s.session.busyState().showsBusy());
  // The task id goes back to 0 once the task has run, marking that none is scheduled.
  EXPECT_EQ(s.session.busyState().busyIndicatorTask, 0u);
  s.clock.advance(750ms);
  s.setBusy(true);
  EXPECT_EQ(s.clock.pendingCount(), 0u) << "already shown";
  s.setBusy(false);
  EXPECT_FALSE(s.session.busyState().showsBusy());
  // Two changes in all: one when the indicator appeared and one when it was hidden. The repeated
  // busy call in between added none.
  EXPECT_EQ(shows.take(), 2);
}

TEST(BusyStateTest, IndicatorTaskOutlivingTheSessionDoesNothing) {
  // The clock lives outside the inner scope so that it outlasts the session, as its scheduled task
  // does.
  ManualClock clock;
  {
    EditorSession session;
    session.setClock(clock);
    session.busyState().setProjectBusy(true);
  }
  // Destroying the session does not cancel the task, so the task itself must cope with finding the
  // session gone.
  EXPECT_EQ(clock.pendingCount(), 1u);
  clock.advance(1s); // must not touch the destroyed session
  EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(BusyStateTest, IndicatorTaskThatFindsTheProjectFreeDoesNotBlockTheNextOne) {
  BusySession s;
  s.setBusy(true);
  s.session.busyState().setProjectBusy(false); // a writer that skipped the handler
  s.clock.advance(1s);
  EXPECT_FALSE(s.session.busyState().showsBusy());
  // The second busy period must get its own full 250 ms wait, whatever became of the task from the
  // first.
  s.setBusy(true);
  s.clock.advance(250ms);
  EXPECT_TRUE(s.session.busyState().showsBusy());
}
