// DocumentSelection: the document's selection as a vector path.
#pragma once

#include <QPainterPath>

namespace velmora {

/// The selected region in document pixels, fixed once built, with its
/// antialiasing flag and feather radius in pixels.
struct DocumentSelection {
  QPainterPath path;
  bool antialiased = true;
  double feather = 0;

  /// Exactly the same path elements and points (no tolerance), fill rule,
  /// antialiasing flag and feather.
  friend bool operator==(const DocumentSelection& a, const DocumentSelection& b);
};

/// Exact element-by-element path equality, unlike QPainterPath's own, which
/// allows a tolerance.
bool pathsIdentical(const QPainterPath& a, const QPainterPath& b);

} // namespace velmora
