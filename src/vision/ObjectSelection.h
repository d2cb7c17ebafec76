// ObjectSelection: the outline of the object under a click.
#pragma once

#include "platform/UserError.h"

#include <QImage>
#include <QPainterPath>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

class SubjectDetector;

/// An object's mask could not be rendered.
class ObjectSelectionFailure : public UserError {
public:
  enum class Case { render };

  explicit ObjectSelectionFailure(Case c);
  Case errorCase() const { return case_; }

  static ObjectSelectionFailure render() { return ObjectSelectionFailure(Case::render); }

  static QString messageFor(Case c);

private:
  Case case_;
};

namespace ObjectSelection {

/// The largest edge offset either way.
inline constexpr int maximumEdgeOffset = 10;

/// The outline, in the sample's pixels, of the instance `detector` finds
/// under (x, y), or none when the click is on the background (or off the
/// sample). The instance's mask is brought up to the sample's size along
/// its edges, cut at 128, shrunk (edgeOffset > 0) or grown (< 0) by
/// min(|edgeOffset|, 10) rings of a 3 × 3 neighbourhood clipped at the
/// sample's edges, traced, and smoothed when `smooth` is set. Safe on any
/// thread. Throws ObjectSelectionFailure::render or ExportError::render when
/// a mask cannot be made, and the tracer's MagicWandFailure.
std::optional<QPainterPath> objectOutline(const SubjectDetector& detector, const QImage& sample,
                                          int edgeOffset, bool smooth, double x, double y);

/// Shrinks (offset > 0) or grows (offset < 0) a w × h mask of 0 and 255 by
/// min(|offset|, 10) passes of a 3 × 3 minimum or maximum whose
/// neighbourhood is clipped at the edges (outside pixels do not count).
void offsetMaskEdge(std::vector<std::uint8_t>& mask, int width, int height, int offset);

} // namespace ObjectSelection

} // namespace velmora
