// CanvasSizeDraft: the editable values of the canvas-size dialog.
#pragma once

#include "model/document/CanvasUnit.h"

namespace velmora {

/// What the canvas-size dialog edits. Sizes are held in pixels, unrounded;
/// `originalWidth` × `originalHeight` is the document's size when the dialog
/// opened and `resolution` its pixels per inch.
struct CanvasSizeDraft {
  int originalWidth = 0;
  int originalHeight = 0;
  double resolution = 72;
  double width = 0;
  double height = 0;
  /// Typed values are changes added to the opening size.
  bool relative = false;
  /// Typing one side sets the other in the opening aspect ratio.
  bool locked = false;
  CanvasUnit unit = CanvasUnit::pixels;

  /// Both sides finite and, rounded to whole pixels, in 1 … 30000.
  bool isValid() const;
  /// Stores `value`, typed in `unit` for the width (or the height), in
  /// pixels: relative to the opening size when `relative`; with `locked` the
  /// other side follows, not rounded.
  void setDimension(double value, bool isWidth);

  friend bool operator==(const CanvasSizeDraft&, const CanvasSizeDraft&) = default;
};

} // namespace velmora
