// CropController: the crop tool's rectangle, its ratio, its drags and applying it.
#pragma once

#include "model/transform/CropDrag.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QUuid>

#include <functional>
#include <optional>

namespace velmora {

class EditorSession;

/// The crop tool's commands over the rectangle the transform feature keeps
/// (`cropRect`, `cropRatioChoice`, `cropError`). Applying a crop never
/// scales or clips pixels: it is a canvas-size change to the rectangle with
/// the content moved by minus its origin, run off the main thread on a
/// snapshot while the project is marked busy, and installed as one undo
/// step "Crop". A new document (a new canvas, an opened project) drops
/// the rectangle. Every session makes one as its child when it is made;
/// `of` finds it. Main thread only.
class CropController : public QObject {
  Q_OBJECT

public:
  /// Made by the session, as its child.
  explicit CropController(EditorSession& session);
  /// The crop of `session`.
  static CropController& of(const EditorSession& session);

  /// With the crop tool and a document: the crop rectangle, or the whole
  /// canvas while there is none; otherwise none.
  std::optional<QRectF> displayedCropRect() const;
  /// The width-to-height ratio the rectangle keeps: the canvas's for
  /// "Canvas" (none without a document), the ratio a text such as "4:5"
  /// names, none ("Free") otherwise.
  std::optional<double> cropRatio() const;
  /// Re-shapes the shown rectangle to the ratio in force, keeping its left
  /// edge, its width (unless the height would pass 30000 rows) and its
  /// vertical centre; nothing while the ratio is free.
  void fitCropRectToRatio();
  /// Drops the rectangle.
  void cancelCrop();
  /// Applies the rectangle when the session is idle and it is valid; `done`
  /// hears whether the document changed, on a later turn of the event loop
  /// (at once when nothing starts). A failure goes into `cropError` and
  /// keeps the rectangle; a result for a document replaced meanwhile is
  /// dropped.
  void commitCrop(std::function<void(bool)> done = {});

  /// A press with the crop tool at document point `point`, on the handle
  /// `handle` of the shown rectangle when one was hit: the drag (resizing,
  /// moving inside a rectangle smaller than the canvas, else drawing a new
  /// one, which clears the rectangle at once) and the lines it snaps to.
  /// None without a shown rectangle.
  std::optional<std::pair<CropDrag, CropSnap>> beginCropDrag(QPointF point,
                                                             std::optional<int> handle);
  /// One step of a drag with the pointer at `point`: the rectangle for it,
  /// snapped unless snapping is off or `noSnap` (Ctrl) is held, becomes the
  /// crop rectangle when it is within the limits.
  void dragCrop(const CropDrag& drag, const CropSnap& snap, QPointF point, bool fromCenter,
                bool noSnap);

private:
  /// Drops the rectangle when another document replaces the open one.
  void followDocument();

  EditorSession& session_;
  /// The document the session showed when it last changed.
  std::optional<QUuid> documentID_;
};

} // namespace velmora
