// CropDrag: one pointer drag of the crop rectangle, and how it snaps.
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace velmora {

/// The lines a crop drag's edges snap to, collected once when the drag
/// starts: x positions of vertical lines, y positions of horizontal ones,
/// and the reach in document pixels.
struct CropSnap {
  QList<double> xs;
  QList<double> ys;
  double tolerance = 0;
};

/// A drag that draws a new crop rectangle, moves it or resizes it by one
/// of its eight handles (numbered as a layer box's: 0 top left, clockwise to
/// 7 on the left edge).
struct CropDrag {
  struct Mode {
    enum class Kind { resize, create, move };
    Kind kind = Kind::create;
    int handle = 0;

    static Mode resize(int handle) { return {Kind::resize, handle}; }
    static Mode create() { return {Kind::create, 0}; }
    static Mode move() { return {Kind::move, 0}; }

    friend bool operator==(const Mode&, const Mode&) = default;
  };

  /// Document point where the drag began.
  QPointF start;
  /// The rectangle shown when the drag began.
  QRectF original;
  Mode mode;

  /// The rectangle for the pointer at `pointer`, with whole-pixel edges and
  /// sides of at least 1: `original` resized by the handle as a layer box is
  /// (keeping its proportions with a `ratio`, about its centre with
  /// `fromCenter`), moved by the pointer's travel, or drawn from `start` to
  /// the pointer (held to `ratio`, centred on `start` with `fromCenter`).
  QRectF rect(QPointF pointer, std::optional<double> ratio, bool fromCenter) const;

  /// `rect` with the edges the drag moves pulled onto the nearest line of
  /// `snap` within its tolerance: a move shifts by the nearer of the two
  /// edges per axis; drawing and resizing move the edge nearer the pointer,
  /// mirrored about the centre with `fromCenter`, and not at all with a
  /// ratio. Not rounded again.
  QRectF snapped(const QRectF& rect, const CropSnap& snap, std::optional<double> ratio,
                 bool fromCenter, QPointF pointer) const;
};

} // namespace velmora
