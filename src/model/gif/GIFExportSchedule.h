// GIFExportSchedule: the animated layers of a project merged into one timeline
// of output frames.
#pragma once

#include "model/gif/GIFAnimation.h"
#include "model/gif/GIFTimelineFrame.h"
#include "model/project/ProjectLayerRecord.h"
#include "model/project/ProjectSnapshot.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <stop_token>
#include <vector>

namespace velmora {

/// Times are counted in ticks of 1/100 second, the GIF delay unit. Each
/// animated layer becomes a track of frames with start times; the tracks are
/// merged into output frames, each showing every track's state at its
/// `sample` moment. No frame is shorter than 2 ticks except a last stretch of
/// one tick; a one-tick state between two boundaries is shown late or skipped.
struct GIFExportSchedule {
  struct Track {
    ProjectLayerRecord layer;
    GIFAnimation animation;
    /// The playable timeline frames in order.
    std::vector<GIFTimelineFrame> frames;
    /// Start of each frame in ticks; the first is 0.
    std::vector<int> starts;
    /// The track's total length in ticks.
    int end = 0;

    /// The position in `frames` of the last frame that starts at or before
    /// `sample`, scanning forward from `from` (a position it already shows).
    int shownFrame(int sample, int from = 0) const;
  };

  struct Frame {
    int start = 0;
    /// The moment whose layer states the frame shows; at least `start`.
    int sample = 0;
    /// 1…65535.
    int ticks = 10;
    int ticksPerSecond = 100;

    friend bool operator==(const Frame&, const Frame&) = default;
  };

  /// One per animated layer, in drawing order.
  std::vector<Track> tracks;
  std::vector<Frame> frames;

  /// The visible non-folder layers of the snapshot's manifest, in drawing
  /// order, that have an entry in its `animations`.
  static QList<ProjectLayerRecord> animatedLayers(const ProjectSnapshot& snapshot);

  /// The schedule of the snapshot's animated layers. Without any, one still
  /// frame of 10 ticks. Throws GIFExportError::invalidTimeline for a layer
  /// whose animation is missing, invalid or without frames,
  /// GIFExportError::tooLarge for more than 4,096 frames in a track or in the
  /// merged list, and CancellationError when `stop` is requested.
  static GIFExportSchedule make(const ProjectSnapshot& snapshot, std::stop_token stop = {});

  /// Each frame's length in seconds.
  static std::vector<double> delays(const std::vector<Frame>& frames);

  /// The length in ticks of a frame delay of `seconds`: 10 when it is not
  /// finite, 2 below 0.02 s, else min(seconds, 655.35) in hundredths rounded
  /// half away from zero.
  static int ticksOfDelay(double seconds);
};

} // namespace velmora
