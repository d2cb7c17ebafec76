// The selections made from the picture's pixels.
#include "session/selection/SmartSelectionController.h"

#include "model/selection/DocumentSelection.h"
#include "model/selection/MagicWand.h"
#include "model/selection/TraceMaskPath.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "platform/UserError.h"
#include "render/selection/SmartSelectionSample.h"
#include "session/core/BusyStateController.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/SessionCore.h"
#include "session/layers/LayerChoice.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/selection/SelectionWorkPool.h"
#include "session/tools/ToolSettingsController.h"
#include "vision/ObjectSelection.h"
#include "vision/SubjectDetector.h"
#include "vision/SubjectRemoval.h"

#include <QThreadPool>

#include <optional>

namespace velmora {

/// A worker's outcome.
struct SmartSelectionController::Outcome {
  /// The sample picture could be drawn; otherwise nothing happens.
  bool sampled = false;
  /// The outline; none when nothing was found or on an error.
  std::optional<QPainterPath> path;
  /// The message of a failure.
  std::optional<QString> error;
  /// Finding nothing beeps and keeps the selection (instead of deselecting
  /// in replace mode).
  bool beepsWhenEmpty = false;
};

namespace {

/// What a click hands to its worker: plain values only.
struct SampleJob {
  // Held by value, so the worker reads the document as it was at the click and not the session's
  // live one.
  CanvasDocument document;
  CompositeDisplay display;
  std::optional<QUuid> activeLayerID;
  bool allLayers = true;

  QImage sample() const {
    return smartSelectionSample(document, display, activeLayerID, allLayers);
  }
};

/// The outline of the bytes of 128 and more of a grey mask; none without any.
std::optional<QPainterPath> outlineOfMask(const QImage& mask) {
  // Grayscale8 stores one byte per pixel, which lets the loop below read row[x] as the grey value
  // of pixel x.
  const QImage grey = mask.format() == QImage::Format_Grayscale8
                          ? mask
                          : mask.convertToFormat(QImage::Format_Grayscale8);
  const int w = grey.width(), h = grey.height();
  // QImage pads its scan lines to four bytes, while this buffer is packed with w bytes per row, so
  // the rows are copied one by one. With w = 5, pixel (2, 1) lands at index 1 * 5 + 2 = 7, though
  // its image row starts at byte 8.
  std::vector<std::uint8_t> bytes(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y) {
    const uchar* row = grey.constScanLine(y);
    for (int x = 0; x < w; ++x)
      bytes[std::size_t(y) * std::size_t(w) + std::size_t(x)] = row[x] >= 128 ? 255 : 0;
  }
  return traceMaskPath(bytes, w, h);
}

} // namespace

SmartSelectionController::SmartSelectionController(SessionCore& core, LayerChoice& layers,
                                                   BusyStateController& busy,
                                                   CanvasFeedback& feedback,
                                                   ToolSettingsController& tools,
                                                   SelectionController& selection,
                                                   SelectionEditController& edits, QObject* parent)
    : QObject(parent), core_(core), layers_(layers), busy_(busy), feedback_(feedback),
      tools_(tools), selection_(selection), edits_(edits) {}

// Checks the click and gathers its inputs on the calling thread, then leaves the search to a
// worker. runOffMainThread applies the outcome later, so the selection is still unchanged when
// this returns.
void SmartSelectionController::magicWand(QPointF point, SelectionMode mode) {
  // The edit guard covers a document, dialogs, strokes and a running wand.
  if (!core_.canEditDocument() || edits_.selectionMoveOrigin)
    return;
  const CanvasDocument& document = *core_.document();
  const double x = point.x(), y = point.y();
  // Written so that a coordinate that is not a number is off the canvas too.
  if (!(x >= 0 && x < document.width && y >= 0 && y < document.height))
    return;
  // Copied at the click, so a change in the option bar during the search has no effect on it.
  const WandSettings settings = tools_.wandSettings();
  // Without a display callback the sample is drawn with a default CompositeDisplay.
  SampleJob job{document, display ? display() : CompositeDisplay{}, layers_.activeLayerID(),
                settings.sampleAllLayers};
  runOffMainThread(
      [job = std::move(job), settings, point] {
        Outcome outcome;
        const QImage sample = job.sample();
        // Returning with sampled still false makes the finish handler leave the selection alone,
        // instead of deselecting as it does for a search that found nothing in replace mode.
        if (sample.isNull())
          return outcome;
        outcome.sampled = true;
        // Only a UserError carries a message to report. Any other exception leaves through the
        // future and is turned into an empty outcome by the finish handler.
        try {
          outcome.path = MagicWand::select(sample, settings.tolerance, int(settings.sampleSize),
                                           settings.contiguous, point.x(), point.y());
        } catch (const UserError& error) {
          outcome.error = error.message();
        }
        return outcome;
      },
      mode, localized("Magic Wand"));
}

// Follows the same path as magicWand, with the subject detector finding the outline around the
// clicked point.
void SmartSelectionController::objectSelection(QPointF point, SelectionMode mode) {
  if (!core_.canEditDocument() || edits_.selectionMoveOrigin)
    return;
  const CanvasDocument& document = *core_.document();
  const double x = point.x(), y = point.y();
  if (!(x >= 0 && x < document.width && y >= 0 && y < document.height))
    return;
  const ObjectSelectionSettings settings = tools_.objectSelectionSettings();
  // Keeps the offset within the same limit on both sides of zero, whatever the settings hold.
  const int edgeOffset = std::clamp(settings.edgeOffset, -ObjectSelection::maximumEdgeOffset,
                                    ObjectSelection::maximumEdgeOffset);
  const bool smooth = tools_.selectionAntialiased();
  // The worker gets only this pointer, so a detector set from outside has to live until the search
  // has finished.
  const SubjectDetector* finder = detector ? detector : &SubjectDetector::shared();
  SampleJob job{document, display ? display() : CompositeDisplay{}, layers_.activeLayerID(),
                settings.sampleAllLayers};
  runOffMainThread(
      [job = std::move(job), finder, edgeOffset, smooth, point] {
        Outcome outcome;
        const QImage sample = job.sample();
        if (sample.isNull())
          return outcome;
        outcome.sampled = true;
        try {
          outcome.path = ObjectSelection::objectOutline(*finder, sample, edgeOffset, smooth,
                                                        point.x(), point.y());
        } catch (const UserError& error) {
          outcome.error = error.message();
        }
        return outcome;
      },
      mode, localized("Object Selection"));
}

// The document is tested on its own because selectSubject dereferences it right after this check.
// A project that is already busy refuses too, which keeps a second search from starting while one
// runs.
bool SmartSelectionController::canSelectSubject() const {
  return core_.document().has_value() && core_.canEditDocument() && !busy_.isProjectBusy() &&
         !edits_.selectionMoveOrigin;
}

void SmartSelectionController::selectSubject(SelectionMode mode) {
  if (!canSelectSubject())
    return;
  // No active layer and all layers: the subject is sought in the whole picture, whatever the
  // tools' sampling options say.
  SampleJob job{*core_.document(), display ? display() : CompositeDisplay{}, std::nullopt, true};
  runOffMainThread(
      [job = std::move(job)] {
        Outcome outcome;
        outcome.beepsWhenEmpty = true;
        const QImage composite = job.sample();
        if (composite.isNull())
          return outcome;
        outcome.sampled = true;
        try {
          const QImage mask =
              SubjectRemoval::refinedMask(SubjectRemoval::subjectMask(composite), composite,
                                          FilterSettings{}, std::numeric_limits<double>::max());
          // The mask has the canvas's size: its pixels are canvas pixels.
          outcome.path = outlineOfMask(mask);
        } catch (const UserError& error) {
          outcome.error = error.message();
        }
        return outcome;
      },
      mode, localized("Select Subject"));
}

// Shared second half of the three commands: marks the project busy, runs `find` on the selection
// pool and applies its outcome in the finish handler. The caller must have checked that a document
// is open, as its id is read without a test.
void SmartSelectionController::runOffMainThread(std::function<Outcome()> find, SelectionMode mode,
                                                QString undoName) {
  // The id is enough to tell later whether the same document is still open, without keeping a copy
  // of it.
  const QUuid documentID = core_.document()->id;
  busy_.setProjectBusy(true);
  const QFuture<Outcome> future =
      runOnPool(selectionWorkPool(), [find = std::move(find)] { return find(); });
  whenFinished(this, future, [this, documentID, mode, undoName](const QFuture<Outcome>& done) {
    // Cleared before the outcome is examined, so a failed or dropped search ends the busy state as
    // well.
    busy_.setProjectBusy(false);
    Outcome outcome;
    try {
      // Asking for the result rethrows what the worker threw. The empty outcome put in its place
      // has sampled false, so the selection stays as it is and the code still reaches the signal
      // below.
      outcome = done.result();
    } catch (...) {
      outcome = Outcome{};
    }
    // Read afresh, because the document may have been closed or replaced during the search. Only
    // the id is compared, so edits to the same document do not discard the result.
    const std::optional<CanvasDocument>& current = core_.document();
    // A failure is said even when the document changed meanwhile; only a
    // result is dropped then.
    if (outcome.error)
      feedback_.reportError(*outcome.error);
    else if (current && current->id == documentID && outcome.sampled) {
      // With no outline, a subject search beeps and a click in replace mode deselects, while a
      // click that adds or subtracts changes nothing. With an outline, replace commits it directly
      // without feather, and the other modes combine it with the selection of this moment, not
      // that of the click.
      if (!outcome.path && outcome.beepsWhenEmpty) {
        if (beep)
          beep();
      } else if (outcome.path && mode == SelectionMode::replace)
        selection_.commitSelection(
            DocumentSelection{*outcome.path, tools_.selectionAntialiased(), 0}, undoName);
      else if (outcome.path)
        selection_.combineSelection(*outcome.path, mode, undoName);
      else if (mode == SelectionMode::replace)
        selection_.deselect();
    }
    // Sent after every search that was started, whether it succeeded, failed or was dropped. A
    // click refused by the checks above returns before this and sends nothing.
    emit wandFinished();
  });
}

} // namespace velmora
