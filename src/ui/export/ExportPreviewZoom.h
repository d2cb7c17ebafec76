// ExportPreviewZoom: the zoom steps and scroll arithmetic of the Export As preview.
#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

namespace velmora {

/// The preview shows the export fitted into its area, or at one of six zoom
/// steps where 1 is one export pixel per screen pixel. All functions are
/// pure.
struct ExportPreviewZoom {
  /// The preview area, in points.
  static constexpr double areaWidth = 560;
  static constexpr double areaHeight = 330;
  /// The zoom steps, ascending (25 % … 800 %).
  static constexpr std::array<double, 6> steps{0.25, 0.5, 1, 2, 4, 8};

  /// The zoom that fits a `width` × `height` export into the area on a
  /// display of `displayScale` screen pixels a point (below 1 counts as 1);
  /// not capped at 1.
  static double fit(int width, int height, double displayScale);
  /// `zoom` when set, else the fit zoom.
  static double effective(std::optional<double> zoom, int width, int height, double displayScale);
  /// The first step above `effective` × 1.001; none when there is none.
  static std::optional<double> zoomedIn(double effective);
  /// The first step, from the top, below `effective` × 0.999; none when
  /// there is none.
  static std::optional<double> zoomedOut(double effective);
  /// The effective zoom as a rounded percentage, "66%".
  static QString percentText(double effective);

  /// The scroll position that centres `content` in `view`, never below 0 or
  /// past the content's end.
  static QPointF centred(const QSizeF& content, const QSizeF& view);
  /// The scroll position that keeps the image point at the centre of `view`
  /// where it was when the content of `before` size, scrolled to `offset`,
  /// becomes `after` size.
  static QPointF keepingCentre(const QSizeF& before, const QSizeF& after, const QSizeF& view,
                               const QPointF& offset);
};

} // namespace velmora
