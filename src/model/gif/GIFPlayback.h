// GIFPlayback: steps through an animation's frames at their delays.
#pragma once

#include "model/gif/GIFTimelineFrame.h"
#include "platform/Clock.h"

#include <functional>
#include <memory>
#include <vector>

namespace velmora {

enum class GIFPlaybackEnd {
  /// The input was refused; no frame was announced.
  refused,
  /// Without looping, the last frame was reached.
  finished,
  /// `GIFPlayback::cancel` ended it.
  cancelled,
};

/// Told on the main thread of each position that becomes visible; playback
/// goes on once `done` has been called, at once or later. Calls of `done`
/// after the first, or after the playback is gone, are ignored.
using GIFFrameCallback = std::function<void(int position, std::function<void()> done)>;

/// The handle of a running playback. Destroying it cancels the playback
/// without reporting the end.
class GIFPlayback {
public:
  GIFPlayback();
  GIFPlayback(GIFPlayback&&) noexcept;
  GIFPlayback& operator=(GIFPlayback&&) noexcept;
  ~GIFPlayback();

  /// Ends the playback: `onFrame` is not called again. While it sleeps the end
  /// is reported at once; while a frame call is in progress, when that call is
  /// done. Does nothing once the playback has ended.
  void cancel();
  bool isRunning() const;

  struct State;

private:
  friend GIFPlayback playGIFFrames(std::vector<double>, int, bool, Clock&, GIFFrameCallback,
                                   std::function<void(GIFPlaybackEnd)>);
  std::shared_ptr<State> state_;
};

/// Plays frames of the given durations (seconds, in play order) starting with
/// position `start`, which is visible already and not announced. The visible
/// frame always follows from the time elapsed since the start, so slow
/// callbacks skip frames instead of drifting: every deadline is the start
/// instant plus an offset, never the previous deadline plus a delay. Without
/// looping it ends on the last frame, announcing it if it was skipped to.
/// Refused (reported before this returns) with fewer than 2 durations, a start
/// outside them, a duration that is not finite and positive or is zero in
/// nanoseconds, or a total too long for the clock. Main thread only; `clock`
/// must outlive the playback.
GIFPlayback playGIFFrames(std::vector<double> durations, int start, bool loops, Clock& clock,
                          GIFFrameCallback onFrame, std::function<void(GIFPlaybackEnd)> onEnd = {});

/// The durations the frame timeline plays its frames with: their effective
/// delays, each raised to at least 0.02 seconds.
std::vector<double> timelinePlaybackDurations(const std::vector<GIFTimelineFrame>& frames);

/// The position the frame timeline starts playing from: that of the frame
/// whose index is `selectedFrameIndex`, or 0.
int timelinePlaybackStart(const std::vector<GIFTimelineFrame>& frames, int selectedFrameIndex);

} // namespace velmora
