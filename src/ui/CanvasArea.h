// CanvasArea: the middle column of the editor: the canvas and what floats over it.
#pragma once

#include <QList>
#include <QPointF>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora {

class CanvasOverlays;
class CanvasRulerCorner;
class CanvasRulerView;
class CanvasView;
struct DroppedItem;
class EditorSession;
class GIFTimeline;
class NewCanvasSheet;

/// The canvas of a session, with the new-canvas choices over it while the
/// project has no document. While the rulers are on, a document is open and
/// the canvas is not shown alone, a horizontal ruler runs along its top and
/// a vertical one along its left, with a corner square where they meet.
/// The canvas pills and the navigator minimap float over the canvas.
/// While the active layer is an animated GIF, its frame timeline runs along
/// the bottom after a divider, a fresh one for each animated layer; the
/// timeline acts on the session's playback and frame commands.
/// Files dropped on it go to `onFilesDropped`, layer rows dragged from the
/// layers panel to `onLayerRowsDropped`.
class CanvasArea : public QWidget {
  Q_OBJECT

public:
  CanvasArea(EditorSession& session, std::function<void()> open, QWidget* parent = nullptr);

  CanvasView& canvas() const { return *canvas_; }
  NewCanvasSheet& newCanvasSheet() const { return *sheet_; }
  CanvasRulerView& horizontalRuler() const { return *horizontalRuler_; }
  CanvasRulerView& verticalRuler() const { return *verticalRuler_; }
  CanvasOverlays& overlays() const { return *overlays_; }
  /// The frame timeline shown now; null while the active layer is not animated.
  GIFTimeline* timeline() const { return timeline_; }

  /// Receives the local files dropped here and the document point under the
  /// drop (none without a document). Unset, drops are not accepted.
  std::function<void(const QList<QUrl>&, std::optional<QPointF>)> onFilesDropped;
  /// Receives a drop holding layer rows, all its items (rows and files),
  /// with the document point under the drop. Unset, rows are not accepted.
  std::function<void(const QList<DroppedItem>&, std::optional<QPointF>)> onLayerRowsDropped;
  /// The document point under `point`, a point of this widget; none without
  /// a document.
  std::optional<QPointF> documentPointAt(QPointF point) const;

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void reload();
  /// Shows, updates or removes the frame timeline for the active layer.
  void followTimeline();

  EditorSession& session_;
  CanvasView* canvas_;
  NewCanvasSheet* sheet_;
  CanvasRulerCorner* rulerCorner_;
  CanvasRulerView* horizontalRuler_;
  CanvasRulerView* verticalRuler_;
  CanvasOverlays* overlays_;
  QWidget* timelineDivider_;
  GIFTimeline* timeline_ = nullptr;
  QUuid timelineLayerID_;
};

} // namespace velmora
