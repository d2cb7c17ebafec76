#include "model/gif/GIFPlayback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

/// Runs a playback on a manual clock and records what it announces, with the
/// clock's time of each announcement.
struct Recorder {
  ManualClock clock;
  std::vector<int> positions;
  std::vector<Clock::Instant> times;
  std::optional<GIFPlaybackEnd> end;
  /// When set, frame calls are held until `finishFrame` runs this.
  bool holdsFrames = false;
  std::function<void()> pendingDone;
  GIFPlayback playback;

  void play(std::vector<double> durations, int start, bool loops) {
    playback = playGIFFrames(
        std::move(durations), start, loops, clock,
        [this](int position, std::function<void()> done) {
          positions.push_back(position);
          times.push_back(clock.now());
          if (holdsFrames)
            pendingDone = std::move(done);
          else
            done();
        },
        [this](GIFPlaybackEnd how) { end = how; });
  }

  void finishFrame() { std::exchange(pendingDone, nullptr)(); }
};

} // namespace

TEST(GIFPlaybackTest, RefusedInput) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<double> durations;
    int start;
  } cases[] = {
      {"one duration", {0.1}, 0},
      {"no durations", {}, 0},
      {"zero duration", {0.1, 0}, 0},
      {"negative duration", {0.1, -0.1}, 0},
      {"infinite duration", {0.1, inf}, 0},
      {"undefined duration", {nan, 0.1}, 0},
      {"start of -1", {0.1, 0.1}, -1},
      {"start of the count", {0.1, 0.1}, 2},
      {"below a nanosecond", {0.1, 1e-12}, 0},
      {"total too long for the clock", {1e10, 1e10}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    r.play(c.durations, c.start, true);
    EXPECT_EQ(r.end, GIFPlaybackEnd::refused);
    EXPECT_FALSE(r.playback.isRunning());
    EXPECT_EQ(r.clock.pendingCount(), 0u);
    r.clock.advance(10s);
    EXPECT_TRUE(r.positions.empty());
  }
}

TEST(GIFPlaybackTest, LoopsFromTheStartPosition) {
  Recorder r;
  r.play({0.1, 0.2, 0.3}, 1, true);
  r.clock.advance(1250ms);
  // Position 1 stays 0.2 s, then 2 for 0.3 s, 0 for 0.1 s, 1 for 0.2 s, ...
  EXPECT_EQ(r.positions, (std::vector<int>{2, 0, 1, 2, 0, 1}));
  EXPECT_EQ(r.times, (std::vector<Clock::Instant>{200ms, 500ms, 600ms, 800ms, 1100ms, 1200ms}));
  EXPECT_FALSE(r.end);
  EXPECT_TRUE(r.playback.isRunning());
}

TEST(GIFPlaybackTest, EndsOnTheLastFrameWithoutLooping) {
  Recorder r;
  r.play({0.1, 0.1, 0.1}, 0, false);
  r.clock.advance(1s);
  EXPECT_EQ(r.positions, (std::vector<int>{1, 2}));
  EXPECT_EQ(r.end, GIFPlaybackEnd::finished);
  EXPECT_EQ(r.clock.pendingCount(), 0u);

  // Starting on the last frame: it returns after that frame's duration,
  // announcing nothing.
  Recorder last;
  last.play({0.1, 0.2}, 1, false);
  last.clock.advance(199ms);
  EXPECT_FALSE(last.end);
  last.clock.advance(1ms);
  EXPECT_EQ(last.end, GIFPlaybackEnd::finished);
  EXPECT_TRUE(last.positions.empty());
}

TEST(GIFPlaybackTest, BlockedMainThreadSkipsFrames) {
  Recorder r;
  r.play({0.1, 0.1, 0.1}, 0, false);
  r.clock.skip(1s);
  r.clock.advance(0s);
  EXPECT_EQ(r.positions, (std::vector<int>{2}));
  EXPECT_EQ(r.end, GIFPlaybackEnd::finished);

  // While looping, the wake-up jumps to the frame that belongs to the time.
  Recorder loop;
  loop.play({0.1, 0.1, 0.1}, 0, true);
  loop.clock.skip(1250ms); // 0.05 s into position 0 of the fifth round
  loop.clock.advance(0s);
  loop.clock.advance(50ms);
  EXPECT_EQ(loop.positions, (std::vector<int>{1}));
}

TEST(GIFPlaybackTest, SlowCallbackDoesNotDrift) {
  Recorder r;
  r.holdsFrames = true;
  r.play({0.1, 0.1, 0.1, 0.1}, 0, true);
  r.clock.advance(100ms);
  ASSERT_EQ(r.positions, (std::vector<int>{1}));
  // The frame takes 0.25 s to apply: positions 2 and 3 fall due meanwhile.
  r.clock.skip(250ms);
  r.finishFrame();
  r.clock.advance(0s);
  EXPECT_EQ(r.positions, (std::vector<int>{1, 3}));
  r.finishFrame();
  // Deadlines stay on the original grid: position 0 at 0.4 s.
  r.clock.advance(50ms);
  EXPECT_EQ(r.positions.back(), 0);
  EXPECT_EQ(r.times.back(), 400ms);
}

TEST(GIFPlaybackTest, CancelWhileSleeping) {
  Recorder r;
  r.play({0.1, 0.1}, 0, true);
  r.clock.advance(150ms);
  r.playback.cancel();
  EXPECT_EQ(r.end, GIFPlaybackEnd::cancelled);
  EXPECT_EQ(r.clock.pendingCount(), 0u);
  r.clock.advance(1s);
  EXPECT_EQ(r.positions, (std::vector<int>{1}));
  r.playback.cancel(); // nothing more to do
  EXPECT_EQ(r.end, GIFPlaybackEnd::cancelled);
}

TEST(GIFPlaybackTest, CancelDuringAFrameCall) {
  Recorder r;
  r.holdsFrames = true;
  r.play({0.1, 0.1}, 0, true);
  r.clock.advance(100ms);
  r.playback.cancel();
  EXPECT_FALSE(r.end);
  std::function<void()> done = r.pendingDone;
  r.finishFrame();
  EXPECT_EQ(r.end, GIFPlaybackEnd::cancelled);
  done(); // a second call is ignored
  r.clock.advance(1s);
  EXPECT_EQ(r.positions, (std::vector<int>{1}));
}

TEST(GIFPlaybackTest, DroppingTheHandleStopsPlayback) {
  Recorder r;
  r.holdsFrames = true;
  r.play({0.1, 0.1}, 0, true);
  r.clock.advance(100ms);
  std::function<void()> done = r.pendingDone;
  r.playback = GIFPlayback();
  done(); // the playback is gone
  r.clock.advance(1s);
  EXPECT_EQ(r.positions, (std::vector<int>{1}));
  EXPECT_FALSE(r.end);
}

TEST(GIFPlaybackTest, TimelineDurationsAndStart) {
  const std::vector<GIFTimelineFrame> frames{{4, {}, 0.01}, {0, {}, 0.5}, {9, {}, 0.02}};
  EXPECT_EQ(timelinePlaybackDurations(frames), (std::vector<double>{0.02, 0.5, 0.02}));
  EXPECT_EQ(timelinePlaybackStart(frames, 9), 2);
  EXPECT_EQ(timelinePlaybackStart(frames, 7), 0);

  // A uniform delay of 0.01 s plays 0.02 s per frame.
  Recorder r;
  r.play(timelinePlaybackDurations({{0, {}, 0.01}, {1, {}, 0.01}}), 0, true);
  r.clock.advance(60ms);
  EXPECT_EQ(r.times, (std::vector<Clock::Instant>{20ms, 40ms, 60ms}));
}
