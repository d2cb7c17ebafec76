/*
 * Checks how results of pool work reach a receiver and how pools are drained. whenFinished() calls
 * back once on the receiver's thread with the finished future, even one that was ready or failed,
 * and drops the call if the receiver is gone. drainWorkerPools() waits until the registered pools
 * have no work left, including work queued while it waits.
 */
#include "platform/PoolFuture.h"
#include "platform/WorkerPools.h"

#include "support/EventLoopWait.h"

#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace velmora;

TEST(WhenFinishedTest, HandsTheFutureOverLaterOnTheReceiversThread) {
  QThreadPool pool;
  QObject receiver;
  struct Case {
    const char* name;
    QFuture<int> future;
    std::optional<int> result; // none: the work threw
  } cases[] = {
      {"finished already", QtFuture::makeReadyFuture(7), 7},
      {"work on a pool", runOnPool(pool, [] { return 8; }), 8},
      {"work that throws", runOnPool(pool, []() -> int { throw std::runtime_error("no"); }),
       std::nullopt},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    std::optional<int> seen;
    QThread* thread = nullptr;
    whenFinished(&receiver, c.future, [&](QFuture<int> finished) {
      ++calls;
      thread = QThread::currentThread();
      try {
        seen = finished.result();
      } catch (const std::runtime_error&) {
        seen.reset();
      }
    });
    EXPECT_EQ(calls, 0) << "never inside the call";
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    // One more round of events would deliver a second call, if there were one.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(thread, receiver.thread());
    EXPECT_EQ(seen, c.result);
  }
}

TEST(WhenFinishedTest, AReceiverDestroyedFirstHearsNothing) {
  QThreadPool pool;
  QSemaphore gate;
  const QFuture<int> future = runOnPool(pool, [&] {
    gate.acquire();
    return 1;
  });
  bool called = false;
  auto receiver = std::make_unique<QObject>();
  whenFinished(receiver.get(), future, [&](const QFuture<int>&) { called = true; });
  // The receiver goes while the work is still held at the gate, so the future finishes only
  // afterwards.
  receiver.reset();
  gate.release();
  pool.waitForDone();
  QCoreApplication::processEvents();
  EXPECT_TRUE(future.isFinished());
  EXPECT_FALSE(called);
}

TEST(WorkerPoolsTest, DrainingWaitsForQueuedRunningAndChainedWork) {
  QThreadPool first;
  // With one thread, the other job started on this pool must wait in the queue while the first one
  // runs.
  first.setMaxThreadCount(1);
  QThreadPool second;
  addWorkerPool(first);
  addWorkerPool(second);
  addWorkerPool(second); // a second time changes nothing
  QSemaphore started;
  std::atomic<int> done = 0;
  first.start([&] {
    started.release();
    QThread::msleep(20);
    // Work that running work queues on another pool is waited for as well.
    second.start([&] {
      QThread::msleep(20);
      ++done;
    });
    ++done;
  });
  first.start([&] { ++done; }); // queued behind the running one
  // Draining starts only once the first job is running; its 20 ms sleep most likely leaves the
  // second pool still empty then, so a single pass over the pools could miss the chained job.
  started.acquire();
  drainWorkerPools();
  EXPECT_EQ(done.load(), 3);
  removeWorkerPool(first);
  removeWorkerPool(second);
  removeWorkerPool(second);
}

// A subsystem's pool runs at most its count of jobs at once and is among
// the pools drained before the application object goes.
TEST(WorkerPoolsTest, AMadePoolRunsItsCountOfJobsAtOnceAndIsDrained) {
  QThreadPool& pool = makeWorkerPool(QStringLiteral("velmora.test-jobs"), 2);
  EXPECT_EQ(pool.objectName(), "velmora.test-jobs");
  std::atomic<int> running = 0;
  std::atomic<int> most = 0;
  std::atomic<int> done = 0;
  for (int i = 0; i < 6; ++i)
    pool.start([&] {
      const int now = ++running;
      int seen = most.load();
      // Raises most to now unless another job has already set it as high; a failed exchange
      // reloads seen, so the comparison is repeated against the fresh value.
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      QThread::msleep(10);
      --running;
      ++done;
    });
  drainWorkerPools();
  EXPECT_EQ(done.load(), 6);
  EXPECT_LE(most.load(), 2);
}
