// CanvasCursors: the pointer images the canvas draws for itself.
#pragma once

#include "session/selection/SelectionMode.h"

#include <QCursor>

#include <functional>

class QColor;
class QPainter;
class QRectF;
class QString;

namespace velmora {

/// The tool badge of the selection cursors.
enum class SelectionIcon {
  freehandLasso,
  polygonalLasso,
  rectangleMarquee,
  ellipseMarquee,
  objectSelection,
};

/// The canvas's own cursors. Each is drawn at the pixel ratio of the screen
/// it shows on (`ratio`, device pixels a point; a value that is not a
/// finite number from 1 to 8 counts as 1 or 8), the first time it is asked
/// for at that ratio, and kept for the life of the process; sizes and hot
/// spots are in points, the same at every ratio. Every one draws white
/// around its black shape so that it shows on any picture. Symbols come
/// from the painter installed with `setSymbolPainter` and are drawn as
/// equivalent glyphs of our own without one. Main thread only (after the
/// application object exists).
class CanvasCursors {
public:
  /// Draws the symbol `name` tinted `ink` into the largest square centred in
  /// the rectangle; false, drawing nothing, for a name it does not know.
  using SymbolPainter =
      std::function<bool(QPainter&, const QString& name, const QRectF&, const QColor& ink)>;
  /// Installs the symbol drawings; cursors drawn before keep their glyphs.
  static void setSymbolPainter(SymbolPainter painter);

  /// 1 × 1 and empty: the pointer disappears (the brush overlay shows the tip).
  static QCursor blank(double ratio);
  /// 24 × 24, hot spot (3, 21): the pipette, with a plus or minus badge for
  /// adding to or removing from a colour range.
  static QCursor eyedropper(double ratio);
  static QCursor eyedropperAdd(double ratio);
  static QCursor eyedropperRemove(double ratio);
  /// 24 × 24, hot spot (10, 10): a magnifier with a plus, or a minus.
  static QCursor zoom(bool zoomOut, double ratio);
  /// 24 × 24, hot spot (12, 12): two arrows turning round the hot spot,
  /// shown over the transform box's rotation knob.
  static QCursor rotate(double ratio);
  /// 36 × 36, hot spot (2, 2), the arrow's tip: the arrow with a
  /// four-headed arrow beside it.
  static QCursor moveArrows(double ratio);
  /// 36 × 36, hot spot (2, 2): the arrow with scissors: a press lifts the
  /// selected pixels and moves them.
  static QCursor movePixels(double ratio);
  /// 36 × 36, hot spot (2, 2): the arrow with a small dashed rectangle: a
  /// press moves the selection outline.
  static QCursor moveSelection(double ratio);
  /// 36 × 36, hot spot (8, 2), the fingertip: the pointing hand with the
  /// dashed rectangle, for dragging a selection out of the layers panel.
  static QCursor handSelection(double ratio);
  /// 28 × 32, hot spot (4, 3): two arrows, a white one behind a black one:
  /// the drag duplicates what it moves.
  static QCursor duplicate(double ratio);
  /// 28 × 32, hot spot (4, 3): a white arrow: the drag distorts.
  static QCursor distort(double ratio);
  /// 44 × 36, hot spot of the crosshair (8, 8): the crosshair with the icon
  /// of the selection tool and, for adding or subtracting, a plus or minus
  /// badge.
  static QCursor selection(SelectionIcon icon, SelectionMode mode, double ratio);
  /// 34 × 34, hot spot (7, 7): the magic wand with its mode badge.
  static QCursor wand(SelectionMode mode, double ratio);
};

} // namespace velmora
