/*
 * Checks the importer's work queue: order, passing on of exceptions, and lanes in which a newer
 * request replaces older ones still waiting. The lane test blocks the worker with a promise,
 * queues requests behind it, then releases it and pumps the event loop until the callbacks have
 * arrived.
 */
#include "io/import/ImageImporter.h"
#include "io/import/ImageImportError.h"

#include "platform/CancellationError.h"
#include "support/SerialServiceChecks.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <future>

#include <atomic>
#include <thread>

using namespace velmora;

TEST(ImageImporterTest, RunsWorkInOrderOneAtATimeOffTheCallingThread) {
  ImageImporter importer;
  test::expectRunsInOrderOneAtATime(importer);
}

TEST(ImageImporterTest, PassesErrorsOn) {
  QFuture<int> future =
      ImageImporter::shared().run([]() -> int { throw ImageImportError::unreadable(); });
  // The exception thrown on the worker is stored in the future and rethrown by result() on this
  // thread.
  EXPECT_THROW(future.result(), ImageImportError);
}

TEST(ImageImporterTest, SupersededLaneWorkIsSkippedBeforeItStarts) {
  ImageImporter importer;
  // Hold the worker so that every request below is queued behind it.
  std::promise<void> release;
  // A shared_future can be copied into the lambda, which a plain future cannot.
  std::shared_future<void> released = release.get_future().share();
  QFuture<void> blocker = importer.run([released] { released.wait(); });

  QObject context;
  auto lane = std::make_shared<ImageImporterLane>();
  auto other = std::make_shared<ImageImporterLane>();
  std::vector<int> ran;
  std::vector<int> cancelled;
  int finished = 0;
  const auto queue = [&](const std::shared_ptr<ImageImporterLane>& through, int id) {
    importer.runLatest(
        through,
        [&ran, id] {
          ran.push_back(id);
          return id;
        },
        &context,
        [&, id](QFuture<int> result) {
          ++finished;
          try {
            // Called only for its exception: skipped work rethrows CancellationError here, while
            // finished work returns its id.
            result.result();
          } catch (const CancellationError&) {
            cancelled.push_back(id);
          }
        });
  };
  // In lane, 3 replaces 1 and 2; in other, 11 replaces 10. The lanes do not affect each other, so
  // 3 and 11 run, in queue order.
  queue(lane, 1);
  queue(lane, 2);
  queue(other, 10);
  queue(lane, 3);
  queue(other, 11);
  release.set_value();
  // Callbacks arrive while events are processed, and cancelled requests report too, so five
  // requests give five callbacks.
  while (finished < 5)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  blocker.waitForFinished();
  EXPECT_EQ(ran, (std::vector<int>{3, 11}));
  EXPECT_EQ(cancelled, (std::vector<int>{1, 2, 10}));

  // A lane superseded before its work starts runs nothing.
  std::promise<void> second;
  std::shared_future<void> secondReleased = second.get_future().share();
  importer.run([secondReleased] { secondReleased.wait(); });
  queue(lane, 4);
  // Supersedes without queueing a successor, so 4 is cancelled and nothing runs in its place.
  lane->supersede();
  second.set_value();
  while (finished < 6)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(ran, (std::vector<int>{3, 11}));
  EXPECT_EQ(cancelled, (std::vector<int>{1, 2, 10, 4}));
}
