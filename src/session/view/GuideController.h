// GuideController: the ruler guides of a session's document, and snapping to guides, grid, layers
// and canvas.
#pragma once

#include "model/document/CanvasGuide.h"
#include "model/transform/LayerTransform.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

namespace velmora {

class EditorSession;
struct TransformDrag;

/// Lines things snap to, in document pixels: `xs` the x positions of
/// vertical lines, `ys` the y positions of horizontal ones. A list's order
/// decides ties.
struct SnapLineLists {
  QList<double> xs;
  QList<double> ys;
};

/// Dragging guides out of the rulers, moving and deleting them, clearing
/// them, and every snapping of the canvas's drags (layer boxes, resize
/// handles, points, selection moves, guides). The guide being dragged lives
/// in the transform feature's `guideDrag`, the switches and the grid in the
/// tool settings; the guides themselves in the document, so every change of
/// them is an undo step. Distances the user sees are in view points and
/// become document pixels through the viewport's zoom and backing scale.
/// Every session makes one as its child when it is made; `of` finds it.
/// Main thread only.
class GuideController : public QObject {
  Q_OBJECT

public:
  /// View points within which a drag snaps; the crop rectangle's edges snap
  /// within `cropSnapPoints`.
  static constexpr double snapPoints = 10;
  static constexpr double cropSnapPoints = 8;
  /// View points within which a press grabs a guide.
  static constexpr double guideHitPoints = 5;

  /// Made by the session, as its child.
  explicit GuideController(EditorSession& session);
  /// The guides and snapping of `session`.
  static GuideController& of(const EditorSession& session);

  /// The system beep of a refused new guide; empty: silent.
  std::function<void()> beep;

  // ---- Guides ----
  /// Guides may be dragged out, grabbed and moved: a document is open, the
  /// guides are not locked, and no project operation, import, new-canvas
  /// sheet, Levels, Hue/Saturation or filter edit or layer renaming runs.
  bool canEditGuides() const;
  /// The shown guide nearest the view point `viewPoint` (canvas view points)
  /// within `tolerance` points along its axis; the earlier guide on a tie.
  /// None while guides are hidden or locked, or without a document.
  std::optional<CanvasGuide> guideAt(QPointF viewPoint, double tolerance) const;
  /// A ruler's press: shows the guides and starts dragging a new guide on
  /// `axis` at `position` (document pixels, snapped). Nothing unless
  /// `canEditGuides`; a document that holds the most guides a project keeps
  /// beeps instead.
  void beginNewGuide(CanvasGuide::Axis axis, double position);
  /// A move-tool press on the canvas at `viewPoint`: starts dragging the
  /// guide there (not snapped). False, changing nothing, when guides cannot
  /// be edited or none is within reach.
  bool grabGuide(QPointF viewPoint);
  /// Moves the dragged guide to `position` (document pixels, snapped,
  /// held within the stored range); nothing without a drag.
  void moveGuideDrag(double position);
  /// Ends the drag: a new guide is added ("New Guide"), a moved one moved
  /// ("Move Guide", nothing when it ends where it began); with `removing`
  /// (released over a ruler) a new guide is dropped and an existing one
  /// deleted ("Delete Guide").
  void endGuideDrag(bool removing);
  /// Drops the drag without changing the document (Escape). A drag also
  /// ends this way when the session's document is replaced by another one
  /// (a new canvas, an opened project) or closed.
  void cancelGuideDrag();
  /// "Clear Guides": every guide removed as one step; nothing without guides.
  void clearGuides();
  /// The document coordinate along `axis` (x for vertical guides, y for
  /// horizontal) of the canvas view point `viewPoint`; none without a document.
  std::optional<double> documentCoordinate(CanvasGuide::Axis axis, QPointF viewPoint) const;

  // ---- Snapping ----
  /// `points` view points in document pixels at the current zoom.
  double tolerance(double points) const;
  /// The lines drags snap to, in this order: the canvas bounds (and its
  /// centre with `includeCenters`), the edges (and centres) of every layer
  /// with pixels, hidden ones too, except `excluded`, where the canvas
  /// shows it; the grid lines while the grid shows; the shown guides. Only
  /// the sources switched on count; nothing while snapping is off.
  SnapLineLists snapLines(const QSet<QUuid>& excluded, bool includeCenters) const;
  /// Where a guide on `axis` dragged to `position` lands: the nearest grid
  /// line, other guide of its axis, canvas edge or centre, or layer edge or
  /// centre (in that order on equal distances) within the snap reach, else
  /// `position` itself.
  double snappedGuidePosition(CanvasGuide::Axis axis, std::optional<QUuid> excluded,
                              double position) const;
  /// A moved layer box: shifted so that the closest of its turned bounds'
  /// edges and centre lands on a line within `tolerance`.
  LayerTransform snapMovedTransform(const LayerTransform& placement, const QSet<QUuid>& moving,
                                    double tolerance);
  /// The pointer of a handle resize of an unturned box, adjusted so that the
  /// edge the handle moves lands on a line within `tolerance` (only the
  /// nearer axis when the resize keeps proportions).
  QPointF snapResizeHandlePoint(const TransformDrag& drag, bool ratioLocked, bool shift,
                                bool option, const QSet<QUuid>& resized, QPointF pointer,
                                double tolerance);
  /// A point placed by the pointer, each coordinate on its nearest line.
  QPointF snapPoint(QPointF point, double tolerance);
  /// A selection move by `offset`: rounded to whole pixels and shifted so
  /// that the moved outline's bounds land on a line, per axis when allowed;
  /// `offset` unchanged when snapping is off or no move runs.
  QPointF snapSelectionMove(QPointF offset, bool snapsX, bool snapsY, double tolerance);

private:
  /// Records the lines snapped to for the overlay.
  void showSnapped(std::optional<double> x, std::optional<double> y);
  /// Drops a drag begun on a document that is no longer the open one.
  void followDocument();

  EditorSession& session_;
  /// The document the session showed when it last changed.
  std::optional<QUuid> documentID_;
};

} // namespace velmora
