// PixelMoveController: moving, or copying and moving, the selected pixels of the active layer.
#pragma once

#include "model/selection/DocumentSelection.h"

#include <QObject>

#include <functional>
#include <optional>

namespace velmora {

class BusyStateController;
class CanvasFeedback;
class LayerChoice;
class OpenEdits;
class PaintController;
class SelectionEditController;
class SessionCore;

/// A move of selected pixels is pending state of the session
/// (`SelectionEditController::pixelMove`): it starts by lifting the selected
/// pixels of the active layer into a raster, follows the drag in whole
/// document pixels without touching the layer, and ends either by a commit,
/// which writes the moved pixels and moves the selection's outline as one
/// step ("Move Pixels", or "Duplicate Pixels" when the pixels stay at their
/// place too), or by a cancel, which leaves nothing behind. While it is
/// pending the edit guard refuses other edits. Main thread only.
class PixelMoveController : public QObject {
  Q_OBJECT

public:
  struct Features {
    SessionCore& core;
    LayerChoice& layers;
    OpenEdits& opens;
    CanvasFeedback& feedback;
    BusyStateController& busy;
    PaintController& paint;
    SelectionEditController& edits;
  };
  using Done = std::function<void()>;

  explicit PixelMoveController(const Features& features, QObject* parent = nullptr);

  /// Starts a move of the selected pixels (`duplicate`: a copy of them).
  /// False, silently, when a move is pending, there is no selection with
  /// area, painting is refused, the mask is the target, the layer has no
  /// pixels or the selection meets none of them; a failure to lift also
  /// goes to `brushError`.
  bool beginPixelMove(bool duplicate);
  /// The displacement of the pending move, rounded to whole pixels (halves
  /// away from zero); the raster is redrawn only when shown or committed.
  void setPixelMoveOffset(double dx, double dy);
  /// Writes the pending move into the document as one step together with
  /// the moved outline; an offset of (0, 0) records nothing. A commit that
  /// meets a busy project runs once the project is free. `done` runs when
  /// the move has ended (at once without one).
  void commitPixelMove(Done done = {});
  /// Drops the pending move; the document and history are untouched.
  void cancelPixelMove();
  /// The Ctrl+arrow nudge: a whole move by (dx, dy) as its own step. False
  /// (the caller beeps) when the move cannot start.
  bool nudgePixels(int dx, int dy);
  /// The selection the canvas outlines: the pending move's moved outline,
  /// else the document's.
  std::optional<DocumentSelection> displayedSelection() const;
  /// Sets the document's selection in place, inside the step being recorded.
  void replaceSelection(DocumentSelection selection);

private:
  void endMove();

  Features f_;
  /// A commit of the pending move is on its way.
  bool committing_ = false;
};

} // namespace velmora
