// SerialServiceChecks: what every serial service (run queues work one call at a time) must do.
#pragma once

#include <QFuture>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace velmora::test {

/// Queues a few calls on `service` and checks that they ran in order, one
/// at a time, and not on the calling thread.
template <typename Service> void expectRunsInOrderOneAtATime(Service& service) {
  constexpr int calls = 6;
  std::atomic<int> running = 0;
  std::atomic<int> mostAtOnce = 0;
  std::vector<int> order;
  std::vector<QFuture<std::thread::id>> futures;
  for (int i = 0; i < calls; ++i) {
    futures.push_back(service.run([&, i] {
      mostAtOnce = std::max(mostAtOnce.load(), ++running);
      order.push_back(i);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      --running;
      return std::this_thread::get_id();
    }));
  }
  for (auto& future : futures)
    EXPECT_NE(future.result(), std::this_thread::get_id());
  EXPECT_EQ(mostAtOnce, 1);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

} // namespace velmora::test
