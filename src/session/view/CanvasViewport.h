// CanvasViewport: the zoom, pan and fit state of a tab's canvas.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>

namespace velmora {

/// The document is drawn centred in the view, offset by `pan`, at
/// `zoom ÷ backingScale` points per document pixel. View points are measured
/// from the view's top-left corner with y downward, like document pixels.
struct CanvasViewport {
  /// The view's size in points.
  QSizeF viewSize{0, 0};
  /// Device pixels per point.
  double backingScale = 1;
  /// Device pixels per document pixel, within 0.001…32.
  double zoom = 1;
  /// Offset of the document's centre from the view's centre, in points.
  QSizeF pan{0, 0};
  /// View resizes refit the document.
  bool followsFit = true;
  /// The last fit was allowed to enlarge a small document.
  bool fitEnlarges = false;

  /// Every field equal, exactly (Qt compares sizes fuzzily).
  friend bool operator==(const CanvasViewport& a, const CanvasViewport& b) {
    return a.viewSize.width() == b.viewSize.width() && a.viewSize.height() == b.viewSize.height() &&
           a.backingScale == b.backingScale && a.zoom == b.zoom && a.pan.width() == b.pan.width() &&
           a.pan.height() == b.pan.height() && a.followsFit == b.followsFit &&
           a.fitEnlarges == b.fitEnlarges;
  }

  static constexpr double minimumZoom = 0.001;
  static constexpr double maximumZoom = 32;
  /// The rungs that stepping in and out moves between.
  static constexpr std::array<double, 17> zoomLadder{
      1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1, 1.25, 1.5, 2, 3, 4, 5, 6, 8, 12, 16};

  /// The view point where document point `point` is drawn.
  QPointF viewPoint(QPointF point, double documentWidth, double documentHeight) const;
  /// The document point drawn at view point `point`.
  QPointF documentPoint(QPointF point, double documentWidth, double documentHeight) const;

  /// The part of the document the view shows, in document pixels (it may
  /// reach beyond the document): the view's corners mapped back.
  QRectF visibleDocumentRect(double documentWidth, double documentHeight) const;

  /// Sets the zoom to `scale` clamped to 0.001…32, keeping the document point
  /// under `anchor` where it is, and stops following the fit. A scale that is
  /// not finite changes nothing.
  void setZoom(double scale, QPointF anchor, double documentWidth, double documentHeight);

  /// The next rung of the ladder above (positive direction) or below
  /// (negative) the current zoom, beyond a tolerance of max(1e-9, 1e-9 · zoom);
  /// the current zoom when there is none or the direction is zero.
  double steppedZoom(int direction) const;

  /// Records `enlarges` and follows the fit from now on. With a view of
  /// positive size, the zoom becomes the largest that shows the document with
  /// a margin of 48 points on each side (kept at 1 unless `enlarges`), clamped
  /// to 0.001…32, and the pan is reset.
  void zoomToFit(bool enlarges, double documentWidth, double documentHeight);

  /// Takes the view's new size and backing scale (kept at least 1). A
  /// viewport that follows the fit, with a document, is fitted again with the
  /// last fit's `enlarges`; otherwise the zoom stays and the pan is rescaled
  /// by old scale ÷ new scale, so the document point at the view's centre
  /// stays there.
  void resize(double documentWidth, double documentHeight, bool noDocument, QSizeF newViewSize,
              double newBackingScale);
};

} // namespace velmora
