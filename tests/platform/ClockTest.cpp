#include "platform/Clock.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;

TEST(ClockTest, ManualClockRunsActionsInDeadlineOrder) {
  ManualClock clock;
  std::vector<std::pair<int, Clock::Instant>> runs;
  auto record = [&](int tag) { return [&, tag] { runs.emplace_back(tag, clock.now()); }; };
  clock.schedule(30ms, record(3));
  clock.schedule(10ms, record(1));
  clock.schedule(10ms, record(2)); // same deadline: scheduling order
  const auto dropped = clock.schedule(20ms, record(9));
  clock.cancel(dropped);
  // An action scheduled while running falls due within the step.
  clock.schedule(15ms, [&] { clock.schedule(clock.now() + 5ms, record(4)); });
  clock.advance(25ms);
  EXPECT_EQ(runs, (std::vector<std::pair<int, Clock::Instant>>{{1, 10ms}, {2, 10ms}, {4, 20ms}}));
  EXPECT_EQ(clock.now(), 25ms);
  EXPECT_EQ(clock.pendingCount(), 1u);

  // Skipped time runs nothing; a late action runs at the present time.
  clock.skip(100ms);
  EXPECT_EQ(runs.size(), 3u);
  clock.advance(0ms);
  EXPECT_EQ(runs.back(), std::pair(3, Clock::Instant(125ms)));
}

TEST(ClockTest, SystemClockRunsFromTheEventLoop) {
  Clock& clock = systemClock();
  bool ran = false;
  bool cancelledRan = false;
  const auto start = clock.now();
  clock.schedule(start, [&] { ran = true; });
  const auto cancelled = clock.schedule(start, [&] { cancelledRan = true; });
  clock.cancel(cancelled);
  EXPECT_FALSE(ran); // never from inside schedule
  EXPECT_TRUE(waitUntil([&] { return ran; }));
  EXPECT_FALSE(cancelledRan);
  EXPECT_GE(clock.now(), start);
}
