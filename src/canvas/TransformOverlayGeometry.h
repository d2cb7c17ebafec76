// TransformOverlayGeometry: where the transform box's handles sit in the view, and what a pointer
// over them hits.
#pragma once

#include "model/transform/LayerTransform.h"
#include "model/transform/TransformDrag.h"

#include <QList>
#include <QPointF>
#include <QTransform>

#include <array>
#include <optional>

class QCursor;

namespace velmora {

/// The eight handles of a transform box or a four-corner distortion and the
/// rotation knob, in view points. Handle i sits at unit position i of the
/// unturned box (transformHandleUnitPoints: 0 top-left, clockwise to 7
/// left-middle), so a hit on handle i is the resize drag of handle i. Sizes
/// and tolerances are in view points whatever the zoom.
struct TransformOverlayGeometry {
  /// How far from a handle, the knob or an edge a pointer still hits it.
  static constexpr double hitTolerance = 10;
  /// How far beyond the top-middle handle the rotation knob stands.
  static constexpr double rotationKnobDistance = 28;

  QList<QPointF> handles;
  /// Meaningless unless `showsRotation`.
  QPointF rotationHandle;
  /// A box has a knob; a distortion has none.
  bool showsRotation = false;

  /// Element by element, exactly.
  friend bool operator==(const TransformOverlayGeometry& a, const TransformOverlayGeometry& b);

  /// The handles of `box` (its rotation taken modulo 360, its flips playing
  /// no part) mapped by `documentToView`, with the knob 28 points beyond the
  /// top edge, away from the box.
  static TransformOverlayGeometry box(const LayerTransform& box, const QTransform& documentToView);
  /// The corners of a distortion (drawing order) mapped by `documentToView`,
  /// with the edges' middles between them; no knob.
  static TransformOverlayGeometry corners(const std::array<QPointF, 4>& corners,
                                          const QTransform& documentToView);

  /// What a press at `point` grabs, the first that matches: the knob; the
  /// nearest-numbered handle within the tolerance; an edge (top, right,
  /// bottom, left) within the tolerance, as its middle handle. Never move
  /// or distort.
  std::optional<TransformDrag::Mode> hitTest(QPointF point) const;
  /// The direction of the resize arrows of `handle` (0…7) as the box turns:
  /// 0 left-right, 1 top-left to bottom-right, 2 up-down, 3 top-right to
  /// bottom-left, in steps of 45° with the top edge.
  int resizeDirection(int handle) const;
  /// The double-headed arrow of `resizeDirection`.
  QCursor resizeCursor(int handle) const;
};

} // namespace velmora
