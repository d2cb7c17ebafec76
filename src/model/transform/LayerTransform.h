// LayerTransform: where a bitmap sits on the canvas, and how it is resampled.
#pragma once

#include "model/layers/LayerSampling.h"

#include <QJsonObject>
#include <QPointF>
#include <QSizeF>
#include <QTransform>

#include <array>

namespace velmora {

/// A rectangle in document pixels (x right, y down), turned clockwise by
/// `rotation` degrees about its centre and optionally mirrored inside. The
/// bitmap is stretched to fill it.
struct LayerTransform {
  QPointF origin;
  QSizeF size;
  double rotation = 0;
  bool flipX = false;
  bool flipY = false;
  LayerSampling sampling = LayerSampling::high;

  /// All six fields equal, doubles compared exactly.
  friend bool operator==(const LayerTransform& a, const LayerTransform& b) {
    return a.origin.x() == b.origin.x() && a.origin.y() == b.origin.y() &&
           a.size.width() == b.size.width() && a.size.height() == b.size.height() &&
           a.rotation == b.rotation && a.flipX == b.flipX && a.flipY == b.flipY &&
           a.sampling == b.sampling;
  }

  /// Equal in everything but sampling.
  bool isSamePlacement(const LayerTransform& other) const;

  /// Finite numbers, 1 ≤ width, height ≤ 300,000 and |origin| ≤ 1,000,000 on
  /// each axis. Rotation is not bounded.
  bool isValid() const;

  QPointF center() const;
  /// The document point of unit point (u, v) of the rectangle; flips play no part.
  QPointF unitPoint(double u, double v) const;
  /// Whether a document point lies inside the turned rectangle, edges included.
  bool contains(QPointF point) const;

  /// The placement whose unit placement affine is `affine`, taking rotation
  /// (the equivalent angle nearest the reference's), flipX and sampling from
  /// `reference`.
  static LayerTransform fromUnitAffine(const QTransform& affine, const LayerTransform& reference);

  /// This placement carried along by the motion that takes `from` onto `to`.
  LayerTransform relativeAffine(const LayerTransform& from, const LayerTransform& to) const;

  /// The stored form: keys "origin" ([x, y]), "size" ([w, h]), "rotation",
  /// "flipX", "flipY", "sampling" (the title).
  QJsonObject toJson() const;
  /// Requires all six keys; throws DecodingError otherwise or for an unknown
  /// sampling title.
  static LayerTransform fromJson(const QJsonObject& object);
};

/// The affine that maps a bitmap of `pixelWidth` × `pixelHeight` pixels onto
/// the placement: translate by minus half the pixel size, scale by
/// (width / pixel width, height / pixel height) with a factor negated for each
/// flip, rotate by the rotation mod 360, translate to the centre. With a 1 × 1
/// pixel size it is the unit placement affine.
QTransform layerPlacementTransform(const LayerTransform& placement, double pixelWidth,
                                   double pixelHeight);

/// The unit points of the eight handles, numbered clockwise from the top-left
/// corner; even handles are corners, handle 2k + 1 the edge after corner k.
inline constexpr std::array<std::array<double, 2>, 8> transformHandleUnitPoints{{
    {0, 0},
    {0.5, 0},
    {1, 0},
    {1, 0.5},
    {1, 1},
    {0.5, 1},
    {0, 1},
    {0, 0.5},
}};

} // namespace velmora
