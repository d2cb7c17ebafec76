/*
 * Plays frames by working out the visible position from elapsed time. playGIFFrames checks the
 * durations, turns them into cumulative start times and schedules the first timer. Each timer
 * leads to wake, which finds the position and either sleeps again, ends, or calls announce; the
 * `done` callback of that frame then resumes the sleep or ends the playback. A running playback
 * thus waits either on a timer or on a frame call, and cancel treats the two differently. The
 * handle owns the shared State, while callbacks hold weak references and do nothing once it is
 * gone.
 */
#include "model/gif/GIFPlayback.h"

#include "model/gif/GIFFrameTiming.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <utility>

namespace velmora {

using Nanoseconds = Clock::Instant;

// Totals stay below 2^62 ns (about 146 years) so that adding the elapsed time
// to a start can never overflow.
static constexpr double longestTotalSeconds = 4'611'686'018.0;

struct GIFPlayback::State : std::enable_shared_from_this<State> {
  Clock* clock = nullptr;
  GIFFrameCallback onFrame;
  std::function<void(GIFPlaybackEnd)> onEnd;
  std::vector<Nanoseconds> starts; // starts[k]: sum of the durations before k
  Nanoseconds total{0};
  int start = 0;
  bool loops = false;
  // Stays fixed for the whole playback; wake measures all elapsed time from here.
  Nanoseconds t0{0};
  int current = 0;

  // 0 means that no timer is pending.
  Clock::TimerID timer = 0;
  /// Set while a frame call is in progress: what to do once it is done.
  std::function<void()> afterFrame;
  /// Tells a frame call's `done` from those of earlier calls.
  std::uint64_t frameCall = 0;
  // Set before `ended` when cancellation has to wait for a frame call to finish.
  bool cancelled = false;
  bool ended = false;

  int count() const { return static_cast<int>(starts.size()); }

  void sleepUntil(Nanoseconds deadline) {
    timer = clock->schedule(deadline, [weak = weak_from_this()] {
      if (auto self = weak.lock())
        self->wake();
    });
  }

  void end(GIFPlaybackEnd how) {
    if (ended)
      return;
    ended = true;
    if (timer)
      clock->cancel(std::exchange(timer, 0));
    // Taking the callback out first means it runs at most once and stays alive even if it destroys
    // the playback handle.
    if (auto report = std::move(onEnd))
      report(how);
  }

  void cancel() {
    if (ended || cancelled)
      return;
    cancelled = true;
    if (!afterFrame)
      end(GIFPlaybackEnd::cancelled);
  }

  void announce(int position, std::function<void()> then) {
    // Stored before onFrame runs, because `done` may be called from inside it.
    afterFrame = std::move(then);
    const std::uint64_t call = ++frameCall;
    onFrame(position, [weak = weak_from_this(), call] {
      auto self = weak.lock();
      if (!self || self->frameCall != call || !self->afterFrame)
        return;
      // Cleared before going on, so a repeated `done` finds nothing and a later cancel sees a
      // sleeping playback.
      auto next = std::exchange(self->afterFrame, nullptr);
      if (self->cancelled) {
        self->end(GIFPlaybackEnd::cancelled);
        return;
      }
      next();
    });
  }

  void wake() {
    timer = 0;
    const Nanoseconds now = clock->now();
    const Nanoseconds elapsed = now - t0;
    // Time counts from the beginning of the start frame. With starts 0, 100 and 300 ms, a total of
    // 400 ms and start 1, an elapsed 200 ms gives 300, position 2. When looping, 350 ms gives 450,
    // which wraps to 50, position 0.
    const Nanoseconds p = starts[start] + elapsed;
    if (loops || p < total) {
      const Nanoseconds q = p % total;
      // The last position whose start is at most q.
      const auto firstAfter = std::upper_bound(starts.begin(), starts.end(), q);
      const int k = std::max(0, static_cast<int>(firstAfter - starts.begin()) - 1);
      const Nanoseconds next = k + 1 < count() ? starts[k + 1] : total;
      const Nanoseconds deadline = now + (next - q);
      // The visible frame is still the right one, for instance after a wake delayed by a whole
      // loop, so it is not announced again.
      if (k == current) {
        sleepUntil(deadline);
        return;
      }
      // The deadline is fixed before the callback runs, so time spent waiting for `done` counts
      // against this frame. Capturing `this` suffices because `done` holds the state while running
      // the continuation, and a shared pointer stored in afterFrame would keep the state alive
      // through itself.
      announce(k, [this, k, deadline] {
        current = k;
        sleepUntil(deadline);
      });
      return;
    }
    const int last = count() - 1;
    if (current == last) {
      end(GIFPlaybackEnd::finished);
      return;
    }
    announce(last, [this] { end(GIFPlaybackEnd::finished); });
  }
};

// Bounding the sum in seconds also bounds each duration, so the later conversion to 64-bit
// nanoseconds cannot overflow.
static bool isPlayable(const std::vector<double>& durations, int start) {
  if (durations.size() < 2 || start < 0 || start >= static_cast<int>(durations.size()))
    return false;
  double sum = 0;
  for (double seconds : durations) {
    if (!std::isfinite(seconds) || seconds <= 0)
      return false;
    sum += seconds;
  }
  return std::isfinite(sum) && sum < longestTotalSeconds;
}

GIFPlayback playGIFFrames(std::vector<double> durations, int start, bool loops, Clock& clock,
                          GIFFrameCallback onFrame, std::function<void(GIFPlaybackEnd)> onEnd) {
  assert(onFrame && "playback needs a frame callback");
  GIFPlayback playback;
  auto state = std::make_shared<GIFPlayback::State>();
  state->clock = &clock;
  state->onFrame = std::move(onFrame);
  state->onEnd = std::move(onEnd);
  playback.state_ = state;
  if (!isPlayable(durations, start)) {
    state->end(GIFPlaybackEnd::refused);
    return playback;
  }
  std::vector<Nanoseconds> lengths;
  for (double seconds : durations) {
    const Nanoseconds length{std::llround(seconds * 1e9)};
    // A positive duration can still round to nothing: 1e-10 s is 0.1 ns and becomes 0, which would
    // break the strictly rising starts.
    if (length <= Nanoseconds::zero()) {
      state->end(GIFPlaybackEnd::refused);
      return playback;
    }
    lengths.push_back(length);
  }
  for (const Nanoseconds length : lengths) {
    state->starts.push_back(state->total);
    state->total += length;
  }
  state->start = start;
  state->current = start;
  state->loops = loops;
  state->t0 = clock.now();
  // The start frame is already visible, so the first wake comes after its full length.
  state->sleepUntil(state->t0 + lengths[start]);
  return playback;
}

GIFPlayback::GIFPlayback() = default;
GIFPlayback::GIFPlayback(GIFPlayback&&) noexcept = default;

GIFPlayback& GIFPlayback::operator=(GIFPlayback&& other) noexcept {
  if (this != &other) {
    if (state_) {
      // Dropping the callback first keeps the replaced playback from reporting its cancellation.
      state_->onEnd = nullptr;
      state_->cancel();
    }
    state_ = std::move(other.state_);
  }
  return *this;
}

GIFPlayback::~GIFPlayback() {
  if (!state_)
    return;
  state_->onEnd = nullptr;
  // Also takes a pending timer off the clock, or leaves a frame call in progress to find the state
  // gone.
  state_->cancel();
}

void GIFPlayback::cancel() {
  if (state_)
    state_->cancel();
}

bool GIFPlayback::isRunning() const {
  return state_ && !state_->ended;
}

std::vector<double> timelinePlaybackDurations(const std::vector<GIFTimelineFrame>& frames) {
  std::vector<double> durations;
  durations.reserve(frames.size());
  for (const GIFTimelineFrame& frame : frames)
    durations.push_back(std::max(frame.duration, gifMinimumDelay));
  return durations;
}

int timelinePlaybackStart(const std::vector<GIFTimelineFrame>& frames, int selectedFrameIndex) {
  const auto it = std::find_if(frames.begin(), frames.end(), [&](const GIFTimelineFrame& frame) {
    return frame.index == selectedFrameIndex;
  });
  // An empty list also gives 0, so the result is a usable position only when there are frames.
  return it == frames.end() ? 0 : static_cast<int>(it - frames.begin());
}

} // namespace velmora
