// TransformOverlay: what the canvas draws over the document in its space: the marching ants.
#pragma once

#include <QList>
#include <QPainterPath>
#include <QWidget>

#include <optional>
#include <utility>

namespace velmora {

class EditorSession;

/// A transparent layer over the canvas that never takes a click. It draws
/// the selection's outline as marching ants: white, then black dashes of
/// 4 points on and 4 off shifted by `antsPhase`, which the canvas advances.
/// Main thread only; the session must outlive it.
class TransformOverlay : public QWidget {
  Q_OBJECT

public:
  explicit TransformOverlay(EditorSession& session, QWidget* parent = nullptr);

  /// Dash phase of the ants, 0 … 7.
  double antsPhase() const { return antsPhase_; }
  void setAntsPhase(double phase) { antsPhase_ = phase; }

  /// The selection path the ants run along, in document pixels: present
  /// when the document has a selection whose path has an area and whose
  /// edges the user has not hidden.
  static std::optional<QPainterPath> antsPath(const EditorSession& session);
  /// The view rectangle the ants cover, grown by the stroke; empty when none show.
  QRect antsRect() const;

  /// The crop rectangle in view points while the crop tool shows one.
  std::optional<QRectF> cropRectInView() const;
  /// The crop handles' hit rectangles in view points with their indices
  /// (0 top-left, then clockwise to 7 left), corners first: 20-point squares
  /// on the corners, then 20-point strips along the edges that stop 10
  /// points short of the corners. Empty without a crop rectangle shown.
  QList<std::pair<int, QRectF>> cropHandleRects() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  /// Document pixels to view points.
  QTransform documentToView() const;

  EditorSession& session_;
  double antsPhase_ = 0;
};

} // namespace velmora
