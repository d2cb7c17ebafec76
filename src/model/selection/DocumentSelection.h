// DocumentSelection: the document's selection as a vector path.
#pragma once

#include "model/selection/SelectionClip.h"

#include <QPainterPath>

namespace velmora {

/// The selected region in document pixels (origin at the canvas's top-left
/// corner, y downward), filled with the non-zero winding rule, fixed once
/// built, with its antialiasing flag and feather radius in pixels (0 … 250).
/// An empty path selects no pixel, which differs from having no selection.
struct DocumentSelection {
  QPainterPath path;
  bool antialiased = true;
  double feather = 0;

  /// The selection rasterised over a canvas of `width` × `height` pixels: the
  /// coverage spans the path's bounds grown by 2 × feather + 1 pixels, made
  /// integral and cut to the canvas. An empty path, a path without width or
  /// height, or bounds outside the canvas give the empty clip. Safe on any
  /// thread. Throws ExportError::render.
  SelectionClip clip(double width, double height) const;

  /// Exactly the same path elements and points (no tolerance), fill rule,
  /// antialiasing flag and feather.
  friend bool operator==(const DocumentSelection& a, const DocumentSelection& b);
};

/// Exact element-by-element path equality, unlike QPainterPath's own, which
/// allows a tolerance.
bool pathsIdentical(const QPainterPath& a, const QPainterPath& b);

/// `path`, already placed so that the coverage's top-left corner is at the
/// origin, filled white on black into an 8-bit grey image of `width` ×
/// `height` pixels, non-zero winding; antialiased when `antialiased` or
/// `feather` > 0. A positive `feather` then blurs it with a Gaussian of
/// standard deviation feather / 2, the border pixels repeated outward. Throws
/// ExportError::render when a bitmap cannot be made.
QImage rasterizeSelection(const QPainterPath& path, int width, int height, bool antialiased,
                          double feather);

} // namespace velmora
