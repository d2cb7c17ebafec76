/*
 * Hands closures to `ImageImporter` and checks through the returned futures that they run one by
 * one, in the order given, off the calling thread, and that a thrown error reaches the caller.
 */
#include "io/ImageImporter.h"
#include "io/ImageImportError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velmora;

TEST(ImageImporterTest, RunsWorkInOrderOneAtATimeOffTheCallingThread) {
  ImageImporter importer;
  std::atomic<int> running = 0;
  std::atomic<int> mostAtOnce = 0;
  std::vector<int> order;
  std::vector<QFuture<std::thread::id>> futures;
  for (int i = 0; i < 8; ++i) {
    futures.push_back(importer.run([&, i] {
      // `order` has no lock: it relies on the jobs not overlapping, which `mostAtOnce` staying at
      // 1 confirms.
      mostAtOnce = std::max(mostAtOnce.load(), ++running);
      order.push_back(i);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      --running;
      return std::this_thread::get_id();
    }));
  }
  // Waiting for all results comes first, so `order` is complete when it is compared.
  for (auto& future : futures)
    EXPECT_NE(future.result(), std::this_thread::get_id());
  EXPECT_EQ(mostAtOnce, 1);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(ImageImporterTest, PassesErrorsOn) {
  QFuture<int> future =
      ImageImporter::shared().run([]() -> int { throw ImageImportError::unreadable(); });
  EXPECT_THROW(future.result(), ImageImportError);
  QFuture<void> done = ImageImporter::shared().run([] {});
  done.waitForFinished();
  EXPECT_TRUE(done.isFinished());
}
