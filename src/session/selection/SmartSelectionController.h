// SmartSelectionController: the magic wand's clicks, worked out off the main thread.
#pragma once

#include "render/CompositeDisplay.h"
#include "session/selection/SelectionMode.h"

#include <QObject>
#include <QPointF>

#include <functional>

namespace velmora {

class BusyStateController;
class CanvasFeedback;
class LayerChoice;
class SelectionController;
class SelectionEditController;
class SessionCore;
class ToolSettingsController;

/// A wand click captures the document as it is (with what the session shows
/// differently, `display`) and the wand's settings, marks the project busy
/// and, on a worker, draws the sample picture (the active layer or all
/// layers), fills the matching pixels and traces their outline. Back on the
/// main thread busy clears on every path; the outline then replaces, adds
/// to or cuts the selection as one "Magic Wand" step, unless the session's
/// document is another one by then (nothing happens, no message). A
/// session destroyed meanwhile gets nothing. Main thread only.
class SmartSelectionController : public QObject {
  Q_OBJECT

public:
  SmartSelectionController(SessionCore& core, LayerChoice& layers, BusyStateController& busy,
                           CanvasFeedback& feedback, ToolSettingsController& tools,
                           SelectionController& selection, SelectionEditController& edits,
                           QObject* parent = nullptr);

  /// What the session shows differently from its document, captured at a click.
  std::function<CompositeDisplay()> display;

  /// A wand click at `point` (document pixels) combining by `mode`. Silent
  /// when a transform, a blocking edit, a selection drag or a running wand
  /// holds the session, without a document, for a point off the canvas and
  /// when the sample cannot be drawn. Without a match, replace deselects and
  /// add or subtract change nothing; a failure reaches `brushError`.
  void magicWand(QPointF point, SelectionMode mode);

signals:
  /// A wand result was handled, applied or dropped; busy is clear again.
  void wandFinished();

private:
  SessionCore& core_;
  LayerChoice& layers_;
  BusyStateController& busy_;
  CanvasFeedback& feedback_;
  ToolSettingsController& tools_;
  SelectionController& selection_;
  SelectionEditController& edits_;
};

} // namespace velmora
