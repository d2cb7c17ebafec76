/*
 * Turns the animated layers of a project snapshot into one list of output frames. make collects a
 * track per animated layer, for which makeTrack checks the animation and adds up its delays as
 * ticks, and mergeTracks then walks the start times of all tracks in ascending order. Frames of
 * the merge go through FrameEmitter, which holds the time reached so far, so they follow one
 * another without gaps. Unusable or oversized input and a stop request leave as exceptions, so no
 * partial schedule is returned.
 */
#include "model/gif/GIFExportSchedule.h"

#include "model/gif/GIFExportError.h"
#include "model/layers/LayerHierarchy.h"

#include "platform/CancellationError.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int ticksPerSecond = 100;
constexpr int maximumFrameTicks = 65535;

void checkCancellation(const std::stop_token& stop) {
  if (stop.stop_requested())
    throw CancellationError();
}

GIFExportSchedule::Track makeTrack(const ProjectLayerRecord& layer,
                                   const QHash<QUuid, GIFAnimation>& animations) {
  const auto found = animations.constFind(layer.id);
  if (found == animations.constEnd())
    throw GIFExportError::invalidTimeline();
  const GIFAnimation& animation = *found;
  if (!animation.isValid())
    throw GIFExportError::invalidTimeline();
  const std::vector<GIFTimelineFrame> delays = animation.effectiveDelays();
  if (delays.empty())
    throw GIFExportError::invalidTimeline();
  if (delays.size() > std::size_t(gifExportMaximumFrames))
    throw GIFExportError::tooLarge();

  // Tick lengths come from the effective delays, while the track keeps the plain timeline frames.
  // Both lists have the same order, so a position in starts also fits frames.
  GIFExportSchedule::Track track{layer, animation, animation.timelineFrames(), {}, 0};
  track.starts.reserve(delays.size());
  for (const GIFTimelineFrame& frame : delays) {
    // Delays of 0.1 and 0.05 s give starts 0 and 10 and an end of 15.
    track.starts.push_back(track.end);
    track.end += GIFExportSchedule::ticksOfDelay(frame.duration);
  }
  return track;
}

/// The merge's running state: the frames so far, the current time and the
/// sample floor.
class FrameEmitter {
public:
  explicit FrameEmitter(std::vector<GIFExportSchedule::Frame>& frames) : frames_(frames) {}

  int now() const { return now_; }
  void showFrom(int sample) { sampleFloor_ = sample; }

  /// Appends frames covering [now, to), none longer than 65535 ticks and no
  /// one-tick remainder before `to`.
  void emitUntil(int to) {
    while (now_ < to) {
      if (frames_.size() >= std::size_t(gifExportMaximumFrames))
        throw GIFExportError::tooLarge();
      int length = std::min(to - now_, maximumFrameTicks);
      // A stretch of 65536 ticks would split into 65535 and 1, so the first piece gives up a tick:
      // 65534 and 2.
      if (to - now_ - length == 1)
        --length;
      frames_.push_back({now_, std::max(sampleFloor_, now_), length, ticksPerSecond});
      now_ += length;
      sampleFloor_ = now_;
    }
  }

private:
  std::vector<GIFExportSchedule::Frame>& frames_;
  int now_ = 0;
  int sampleFloor_ = 0;
};

void mergeTracks(GIFExportSchedule& schedule, const std::stop_token& stop) {
  int end = 0;
  for (const GIFExportSchedule::Track& track : schedule.tracks)
    end = std::max(end, track.end);
  // Start 0 is shared by all tracks and is no boundary, so the search begins at position 1.
  std::vector<std::size_t> next(schedule.tracks.size(), 1);
  FrameEmitter emitter(schedule.frames);
  for (;;) {
    checkCancellation(stop);
    int boundary = -1;
    for (std::size_t t = 0; t < schedule.tracks.size(); ++t)
      if (next[t] < schedule.tracks[t].starts.size()) {
        const int start = schedule.tracks[t].starts[next[t]];
        boundary = boundary < 0 ? start : std::min(boundary, start);
      }
    if (boundary < 0 || boundary == end)
      break;
    // Advances all tracks that start a frame here, so a shared boundary is handled once.
    for (std::size_t t = 0; t < schedule.tracks.size(); ++t)
      if (next[t] < schedule.tracks[t].starts.size() &&
          schedule.tracks[t].starts[next[t]] == boundary)
        ++next[t];
    const int now = emitter.now();
    // A stretched frame may already reach this boundary: with starts at 10, 11 and 12, the frame
    // from 10 lasts until 12, where the next one begins anyway.
    if (now >= boundary)
      continue;
    if (boundary - now >= 2) {
      emitter.emitUntil(boundary);
      continue;
    }
    // A one-tick state: near the end it is skipped (the frame at `now` shows
    // the later moment); otherwise the frame at `now` lasts two ticks and
    // the later state shows one tick late.
    if (end - now < 4) {
      // With now 10, boundary 11 and end 13, stretching to 12 would leave a single tick, so the
      // frame from 10 samples tick 11 instead.
      emitter.showFrom(boundary);
      continue;
    }
    emitter.emitUntil(now + 2);
  }
  emitter.emitUntil(end);
}

} // namespace

// The scan does not step back, so a `from` beyond the right frame is returned as it is. With
// starts 0, 10 and 15, sample 12 gives position 1.
int GIFExportSchedule::Track::shownFrame(int sample, int from) const {
  int shown = std::max(from, 0);
  while (std::size_t(shown) + 1 < starts.size() && starts[std::size_t(shown) + 1] <= sample)
    ++shown;
  return shown;
}

QList<ProjectLayerRecord> GIFExportSchedule::animatedLayers(const ProjectSnapshot& snapshot) {
  QList<ProjectLayerRecord> layers;
  for (const ProjectLayerRecord& record : LayerHierarchy::drawableRecords(snapshot.manifest.layers))
    if (snapshot.animations.contains(record.id))
      layers.append(record);
  return layers;
}

GIFExportSchedule GIFExportSchedule::make(const ProjectSnapshot& snapshot, std::stop_token stop) {
  checkCancellation(stop);
  GIFExportSchedule schedule;
  for (const ProjectLayerRecord& layer : animatedLayers(snapshot)) {
    checkCancellation(stop);
    schedule.tracks.push_back(makeTrack(layer, snapshot.animations));
  }
  if (schedule.tracks.empty()) {
    schedule.frames.push_back({0, 0, 10, ticksPerSecond});
    return schedule;
  }
  mergeTracks(schedule, stop);
  return schedule;
}

std::vector<double> GIFExportSchedule::delays(const std::vector<Frame>& frames) {
  std::vector<double> seconds;
  seconds.reserve(frames.size());
  for (const Frame& frame : frames)
    seconds.push_back(double(frame.ticks) / double(frame.ticksPerSecond));
  return seconds;
}

int GIFExportSchedule::ticksOfDelay(double seconds) {
  double hundredths = 10;
  // NaN and both infinities keep the 10 ticks set above; 0.125 s becomes 12.5 and rounds to 13.
  if (std::isfinite(seconds))
    hundredths = seconds < 0.02 ? 2 : std::min(seconds, 655.35) * 100;
  const double delay = std::round(hundredths) / 100;
  // Rounds again because a product such as 0.29 * 100 can land just under 29, which a bare cast
  // would cut to 28.
  return int(std::round(delay * 100));
}

} // namespace velmora
