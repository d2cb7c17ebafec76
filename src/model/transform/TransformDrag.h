// TransformDrag: one pointer drag on the free transform's handles, and its maths.
#pragma once

#include "model/transform/LayerTransform.h"

#include <QPointF>

#include <array>
#include <optional>

namespace velmora {

struct TransformDrag {
  /// What the drag does; `handle` (0…7, numbered as transformHandleUnitPoints)
  /// is used by resize and distort only.
  struct Mode {
    enum class Kind { resize, distort, move, rotate };
    Kind kind = Kind::move;
    int handle = 0;

    static Mode resize(int handle) { return {Kind::resize, handle}; }
    static Mode distort(int handle) { return {Kind::distort, handle}; }
    static Mode move() { return {Kind::move, 0}; }
    static Mode rotate() { return {Kind::rotate, 0}; }

    friend bool operator==(const Mode&, const Mode&) = default;
  };

  /// The draft when the drag began.
  LayerTransform original;
  /// The pointer in document coordinates when the drag began.
  QPointF start;
  Mode mode;
  /// The distort quad when the drag began.
  std::optional<std::array<QPointF, 4>> originalCorners;

  /// The placement for the pointer at `pointer`: resized by the handle
  /// (proportionally when exactly one of `ratioLocked` and `shift` is on, about
  /// the centre with `option`), moved (along the dominant axis with `shift`)
  /// or rotated (to a multiple of 15 degrees with `shift`); the original for
  /// distort and whenever the result would not be a valid placement.
  LayerTransform resize(bool ratioLocked, bool shift, bool option, QPointF pointer) const;

  /// The distort quad for the pointer at `pointer`: the dragged corner (or
  /// the two corners of a dragged edge, or all four for a move) offset by the
  /// pointer's travel; none without original corners and for resize and rotate.
  std::optional<std::array<QPointF, 4>> draggedCorners(bool shift, QPointF pointer) const;
};

} // namespace velmora
