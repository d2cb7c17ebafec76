// CanvasCursors: the pointer images the canvas draws for itself.
#pragma once

#include "session/selection/SelectionMode.h"

class QCursor;

namespace velmora {

/// The tool badge of the selection cursors.
enum class SelectionIcon {
  freehandLasso,
  polygonalLasso,
  rectangleMarquee,
  ellipseMarquee,
  objectSelection,
};

/// The canvas's own cursors. Each is drawn the first time it is asked for
/// and kept for the life of the process; every one draws white around its
/// black shape so that it shows on any picture. Main thread only (after the
/// application object exists).
class CanvasCursors {
public:
  /// 1 × 1 and empty: the pointer disappears (the brush overlay shows the tip).
  static const QCursor& blank();
  /// 24 × 24, hot spot (3, 21): the pipette, with a plus or minus badge for
  /// adding to or removing from a colour range.
  static const QCursor& eyedropper();
  static const QCursor& eyedropperAdd();
  static const QCursor& eyedropperRemove();
  /// 24 × 24, hot spot (10, 10): a magnifier with a plus, or a minus.
  static const QCursor& zoom(bool zoomOut);
  /// 24 × 24, hot spot (12, 12): two arrows turning round the hot spot,
  /// shown over the transform box's rotation knob.
  static const QCursor& rotate();
  /// 36 × 36: the arrow with a four-headed arrow beside it.
  static const QCursor& moveArrows();
  /// 44 × 36, hot spot of the crosshair: the crosshair with the icon of the
  /// selection tool and, for adding or subtracting, a plus or minus badge.
  static const QCursor& selection(SelectionIcon icon, SelectionMode mode);
  /// 34 × 34, hot spot (7, 7): the magic wand with its mode badge.
  static const QCursor& wand(SelectionMode mode);
};

} // namespace velmora
