// TransformOverlay: what the canvas draws over the document in its space: the marching ants.
#pragma once

#include <QPainterPath>
#include <QWidget>

#include <optional>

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

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  /// Document pixels to view points.
  QTransform documentToView() const;

  EditorSession& session_;
  double antsPhase_ = 0;
};

} // namespace velmora
