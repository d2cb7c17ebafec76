// ProjectGIFTimingRecord: the frame timing of an animated layer as the project manifest stores it.
#pragma once

#include "model/gif/GIFFrameTiming.h"

#include <QJsonObject>

#include <vector>

namespace velmora {

/// One per-frame delay override: a timeline position and its seconds.
struct ProjectGIFDelayRecord {
  int index = 0;
  double duration = 0;

  friend bool operator==(const ProjectGIFDelayRecord&, const ProjectGIFDelayRecord&) = default;
};

/// The mode, the uniform delay and the overrides as a list. All three keys
/// ("mode", "uniformDelay", "frameDelays") are required.
struct ProjectGIFTimingRecord {
  GIFDelayMode mode = GIFDelayMode::perFrame;
  double uniformDelay = 0.1;
  std::vector<ProjectGIFDelayRecord> frameDelays;

  ProjectGIFTimingRecord() = default;
  /// Copies mode and uniform delay and lists the overrides by ascending position.
  explicit ProjectGIFTimingRecord(const GIFFrameTiming& timing);

  /// The timing with the list turned into a map; a later entry replaces an
  /// earlier one with the same index.
  GIFFrameTiming frameTiming() const;

  QJsonObject toJson() const;
  /// Throws DecodingError for a missing key, a wrong type, a non-integer
  /// index or an unknown mode title.
  static ProjectGIFTimingRecord fromJson(const QJsonObject& object);

  friend bool operator==(const ProjectGIFTimingRecord&, const ProjectGIFTimingRecord&) = default;
};

} // namespace velmora
