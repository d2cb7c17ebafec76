// SmartSelectionController: the magic wand's clicks, worked out off the main thread.
#pragma once

#include "render/composite/CompositeDisplay.h"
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
class SubjectDetector;
class ToolSettingsController;

/// The selections made from the picture's pixels: the wand's two modes and
/// Select Subject. A click or the command captures the document as it is
/// (with what the session shows differently, `display`) and the settings,
/// marks the project busy and, on a worker, draws the sample picture (the
/// active layer or all layers) and finds the outline: the matching pixels
/// (wand), the object under the click or the picture's subject. Back on the
/// main thread busy clears on every path; the outline then replaces, adds
/// to or cuts the selection as one step ("Magic Wand", "Object Selection",
/// "Select Subject"), unless the session's document is another one by then
/// (nothing happens, no message). A session destroyed meanwhile gets
/// nothing. Main thread only.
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

  /// The wand's object mode: a click at `point` selects the outline of the
  /// object under it, grown or shrunk by the edge offset (clamped to ±10)
  /// and smoothed when selections are antialiased. Refused and combined
  /// like `magicWand`; a click on the background deselects in replace mode.
  void objectSelection(QPointF point, SelectionMode mode);

  /// Select ▸ Subject is offered: a document, no transform, nothing that
  /// blocks an edit and the project not busy.
  bool canSelectSubject() const;
  /// The subject of the whole canvas (every visible layer) combined with
  /// the selection by `mode`. Silent when refused. No subject reports the
  /// detector's message; a mask without a pixel of 128 or more beeps.
  void selectSubject(SelectionMode mode);

  /// Finds the objects of the object mode; none: SubjectDetector::shared().
  const SubjectDetector* detector = nullptr;
  /// The system beep of a subject without outline; empty: silent.
  std::function<void()> beep;

signals:
  /// A wand, object or subject result was handled, applied or dropped;
  /// busy is clear again.
  void wandFinished();

private:
  struct Outcome;
  /// Runs `find` on a worker with the project busy and applies its outcome
  /// under `undoName`.
  void runOffMainThread(std::function<Outcome()> find, SelectionMode mode, QString undoName);

  SessionCore& core_;
  LayerChoice& layers_;
  BusyStateController& busy_;
  CanvasFeedback& feedback_;
  ToolSettingsController& tools_;
  SelectionController& selection_;
  SelectionEditController& edits_;
};

} // namespace velmora
