// ColorRangeResult: what one Color Range calculation made.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QString>

#include <optional>

namespace velmora {

/// The outline of the matching pixels (document pixels; none when nothing
/// matched or on a failure), the grey preview of the mask (null when no
/// mask was made) and the message of a failure.
struct ColorRangeResult {
  std::optional<QPainterPath> path;
  QImage preview;
  std::optional<QString> error;
};

} // namespace velmora
