// ShapeController: the shape tool's drag on the canvas and its commit as a new shape layer.
#pragma once

#include "model/shapes/ShapeKind.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QObject>
#include <QPointF>
#include <QString>

#include <optional>
#include <utility>

namespace velmora {

class CanvasFeedback;
class LayerChoice;
class OpenEdits;
class SessionCore;
class TextDraftController;
class ToolSettingsController;
class TransformController;
struct ImageLayer;

/// The shape tool: the canvas begins a draft on a press, updates it on each
/// drag and commits it on the release; the commit makes one new shape layer
/// in one undo step named after its kind ("Rectangle", "Ellipse", "Line").
/// The draft itself is kept by TextDraftController (`shapeDraft`), which
/// drops it for Escape, a tool switch or a kind choice. Also re-renders
/// shape layers after a committed transform and previews them while one is
/// dragged. Main thread only.
class ShapeController : public QObject {
  Q_OBJECT

public:
  struct Services {
    SessionCore& core;
    LayerChoice& layers;
    ToolSettingsController& tools;
    OpenEdits& opens;
    CanvasFeedback& feedback;
    TextDraftController& drafts;
    TransformController& transform;
  };

  explicit ShapeController(const Services& services, QObject* parent = nullptr);

  /// Starts a draft of the current kind at `position` (document pixels,
  /// rounded to whole pixels): with the shape tool, no transform open, the
  /// edit guard holding and a finite position; otherwise nothing.
  void beginShapeDraft(QPointF position);
  /// Drags the draft to `position`. `constrain` (Shift) makes a square or a
  /// circle, or snaps a line to a multiple of 45°; `fromCentre` (Alt) grows
  /// a rectangle or ellipse about the anchor. Nothing without a draft.
  void updateShapeDraft(bool constrain, bool fromCentre, QPointF position);
  /// Takes the draft and, when it has at least a pixel each way, makes it a
  /// layer right after the active layer (inside it when it is a folder, else
  /// beside it in its folder) and makes that layer active. Over 200
  /// megapixels, or when the bitmap cannot be made, a message goes to
  /// `brushError` and nothing is committed; a refused guard, an open
  /// transform or no document commit nothing silently. The draft is gone in
  /// every case.
  void commitShapeDraft();
  /// Drops the draft.
  void cancelShapeDraft();
  /// A line draft's start and end as drawn at the current line width.
  std::optional<std::pair<QPointF, QPointF>> shapeDraftLine() const;
  /// "Rectangle 1", "Ellipse 2"…: the kind's title and the first number no
  /// layer of the document is named with.
  QString nextShapeLayerName(ShapeKind kind) const;

  /// Re-renders the live shape layer at `index` at its transform's pixel
  /// size (refreshShapeLayer); call inside an open edit group.
  void refreshShapeLayer(qsizetype index);
  /// The image to draw `layer` with at `transform` while a free transform
  /// is open: a live rounded rectangle rendered at the transform's size
  /// (at most 2048 pixels a side), cached per layer; null otherwise. With no
  /// transform open the cache is emptied.
  PixelImage renderShapeLayer(const ImageLayer& layer, const LayerTransform& transform);

  /// The message of a shape over the pixel limit.
  static QString tooLargeMessage();
  /// The localized title of `kind`, its undo name.
  static QString kindTitle(ShapeKind kind);

private:
  Services s_;
};

} // namespace velmora
