// ProjectGIFRecord: the animation of a GIF layer as the project manifest stores it.
#pragma once

#include "model/gif/GIFFrameGeometry.h"
#include "model/gif/GIFFrameReference.h"
#include "model/project/ProjectGIFTimingRecord.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

struct GIFAnimation;

/// An edited frame: its key and the file that holds its pixels,
/// "<ID>.frame-<index>.png".
struct ProjectGIFPixelsRecord {
  int index = 0;
  QString imageFile;

  friend bool operator==(const ProjectGIFPixelsRecord&, const ProjectGIFPixelsRecord&) = default;
};

/// Keys "sourceFile" and "selectedFrameIndex" are required; "framePixels" and
/// "deletedFrameIndices" read as empty when absent and are always written;
/// "geometry", "frameOrder" and "timing" are optional.
struct ProjectGIFRecord {
  QString sourceFile;
  int selectedFrameIndex = 0;
  std::optional<GIFFrameGeometry> geometry;
  std::vector<ProjectGIFPixelsRecord> framePixels;
  std::vector<int> deletedFrameIndices;
  std::optional<std::vector<GIFFrameReference>> frameOrder;
  std::optional<ProjectGIFTimingRecord> timing;

  /// The stored animation of a layer whose files begin with `idText`: the
  /// source "<ID>.gif", one "<ID>.frame-<index>.png" per edited frame, and
  /// the timing only when it is not a new animation's.
  static ProjectGIFRecord of(const GIFAnimation& animation, const QString& idText);

  QJsonObject toJson() const;
  /// Throws DecodingError for a missing required key or a value of the wrong
  /// type; the values themselves are checked by the project's validation.
  static ProjectGIFRecord fromJson(const QJsonObject& object);

  friend bool operator==(const ProjectGIFRecord&, const ProjectGIFRecord&) = default;
};

} // namespace velmora
