// Select ▸ Color Range.
#include "session/selection/ColorRangeController.h"

#include "model/pixels/DocumentPixelBudget.h"
#include "model/selection/ColorRangeSampling.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"
#include "session/core/BusyStateController.h"
#include "session/core/SessionCore.h"
#include "session/selection/ColorRangeEdit.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/selection/SelectionOptions.h"
#include "session/selection/SelectionWorkPool.h"

#include <QPointer>
#include <QThreadPool>

#include <climits>
#include <cmath>
#include <exception>

namespace velmora {

namespace {

/// The document flattened as it shows; null when it cannot be made.
QImage flattened(const CanvasDocument& document, const CompositeDisplay& display) {
  QImage image(document.width, document.height, QImage::Format_RGBA8888_Premultiplied);
  if (image.isNull())
    return QImage();
  image.fill(Qt::transparent);
  try {
    DrawingContext context(image);
    if (!renderDocumentCompositeInBands(document, context, display))
      return QImage();
  } catch (const std::exception&) {
    // Failures on the worker end as a null image; beginColorRange then clears busy and opens no
    // edit.
    return QImage();
  }
  return image;
}

/// `value` rounded, halves away from zero, within the range of an int.
int roundedLevel(double value) {
  // Negating the comparison lets NaN in as well, since it compares false with everything; it and
  // values at or below INT_MIN become 0.
  if (!(value > INT_MIN))
    return value > 0 ? INT_MAX : 0;
  // The upper limit is tested before the cast, which could not hold the value: 3e9 gives INT_MAX,
  // while 2.5 gives 3 and -2.5 gives -3.
  return value >= double(INT_MAX) ? INT_MAX : int(std::lround(value));
}

} // namespace

ColorRangeController::ColorRangeController(SessionCore& core, BusyStateController& busy,
                                           SelectionOptions& options,
                                           SelectionController& selection,
                                           SelectionEditController& edits, QObject* parent)
    : QObject(parent), core_(core), busy_(busy), options_(options), selection_(selection),
      edits_(edits) {}

bool ColorRangeController::canBeginColorRange() const {
  // canEditDocument: a document, no free transform, the edit guard (which
  // an open Color Range edit also holds).
  return !edits_.colorRange() && core_.canEditDocument();
}

void ColorRangeController::beginColorRange() {
  if (!canBeginColorRange())
    return;
  const CanvasDocument& document = *core_.document();
  // Widened to 64 bits because 50000 by 50000 is 2,500,000,000, past the largest int. The check
  // precedes the allocation in flattened().
  if (document.width <= 0 || document.height <= 0 ||
      std::int64_t(document.width) * document.height > documentPixelBudget())
    return;
  const QUuid documentID = document.id;
  // The picture is made on a worker; the project stays busy meanwhile, so
  // nothing changes the document before the edit opens.
  busy_.setProjectBusy(true);
  // The captures are evaluated here, on the calling thread: the document is copied and display()
  // is called before the worker starts.
  const QFuture<QImage> future =
      runOnPool(selectionWorkPool(),
                [document = document, display = display ? display() : CompositeDisplay{}] {
                  return flattened(document, display);
                });
  whenFinished(this, future, [this, documentID](const QFuture<QImage>& done) {
    // Cleared before the first return, so a failed or outdated picture cannot leave the project
    // busy.
    busy_.setProjectBusy(false);
    QImage image;
    try {
      image = done.result();
    } catch (...) {
      return;
    }
    const std::optional<CanvasDocument>& current = core_.document();
    // The conditions are tested again at the moment of arrival: another document, or an edit
    // opened meanwhile, drops the picture.
    if (image.isNull() || !current || current->id != documentID || !canBeginColorRange())
      return;
    edits_.setColorRange(std::make_shared<ColorRangeEdit>(image, current->selection, documentID));
  });
}

void ColorRangeController::sampleColorRange(bool add, bool remove, QPointF point) {
  const std::shared_ptr<ColorRangeEdit> edit = edits_.colorRange();
  if (!edit)
    return;
  const std::optional<RGBBytes> colour = sampleAverageColor(edit->image(), point.x(), point.y());
  if (!colour)
    return;
  const auto appended = [&colour](std::vector<std::uint8_t> list) {
    list.insert(list.end(), colour->begin(), colour->end());
    return list;
  };
  // `remove` beats `add` when both are set, and the edit's own mode counts when neither is.
  const HueSampleMode mode = remove ? HueSampleMode::remove
                             : add  ? HueSampleMode::add
                                    : edit->sampleMode();
  switch (mode) {
  case HueSampleMode::replace:
    // A fresh pick starts over: the left-out colours go too, or they would keep cutting into the
    // new range.
    edit->setInclude({colour->begin(), colour->end()});
    edit->setExclude({});
    break;
  case HueSampleMode::add:
    edit->setInclude(appended(edit->include()));
    break;
  case HueSampleMode::remove:
    edit->setExclude(appended(edit->exclude()));
    break;
  }
  updateColorRangePreview();
}

void ColorRangeController::updateColorRangePreview() {
  const std::shared_ptr<ColorRangeEdit> edit = edits_.colorRange();
  if (!edit || !core_.document())
    return;
  // Counted up before the test for colours, so that emptying them also outdates a running request:
  // if number 4 is at work, this makes 5 and the result of 4 is dropped on arrival.
  const std::uint64_t generation = ++edit->generation;
  const QUuid documentID = edit->documentID();
  if (edit->include().empty()) {
    showSelection(edit->original(), documentID);
    edit->setPreview(QImage());
    return;
  }
  const QFuture<ColorRangeResult> future =
      runOnPool(selectionWorkPool(),
                [image = edit->image(), include = edit->include(), exclude = edit->exclude(),
                 fuzziness = roundedLevel(edit->fuzziness()), invert = edit->invert()] {
                  return workOutColorRange(image, include, exclude, fuzziness, invert);
                });
  // A weak pointer lets a closed edit go while its request still runs.
  const std::weak_ptr<ColorRangeEdit> asked = edit;
  whenFinished(this, future,
               [this, asked, generation, documentID](const QFuture<ColorRangeResult>& done) {
                 const std::shared_ptr<ColorRangeEdit> edit = asked.lock();
                 const std::optional<CanvasDocument>& document = core_.document();
                 // Comparing pointers tells a reopened edit from the one that asked, even on the
                 // same document; comparing numbers drops results that a later request has
                 // overtaken.
                 if (!edit || edit != edits_.colorRange() || edit->generation != generation ||
                     !document || document->id != documentID)
                   return;
                 ColorRangeResult result;
                 try {
                   result = done.result();
                 } catch (const std::exception&) {
                   result.error = localized("There isn’t enough memory to make that selection.");
                 }
                 edit->setError(result.error);
                 edit->setPreview(result.preview);
                 // An error leaves the shown selection as it was. Without one, a missing path
                 // leaves `live` empty, which clears the document's selection.
                 if (!result.error) {
                   std::optional<DocumentSelection> live;
                   if (result.path)
                     live = DocumentSelection{*result.path, options_.selectionAntialiased(), 0};
                   showSelection(live, documentID);
                 }
                 emit colorRangeResultApplied();
               });
}

void ColorRangeController::commitColorRange() {
  const std::shared_ptr<ColorRangeEdit> edit = edits_.colorRange();
  if (!edit)
    return;
  const std::optional<CanvasDocument>& document = core_.document();
  // Copied out first, because showSelection replaces the document's selection and the step must
  // start from the opening's one. This is the last result that landed; a request still running is
  // dropped once the edit closes.
  const std::optional<DocumentSelection> live =
      document ? document->selection : std::optional<DocumentSelection>();
  showSelection(edit->original(), edit->documentID());
  edits_.setColorRange(nullptr);
  // `edit` keeps the object alive after the close above, so its values can still be read. With no
  // included colour or with an error, the opening's selection simply stays.
  if (edit->include().empty() || edit->error() || !document || document->id != edit->documentID())
    return;
  if (live)
    selection_.commitSelection(live, localized("Color Range"));
  else
    selection_.deselect();
}

void ColorRangeController::cancelColorRange() {
  const std::shared_ptr<ColorRangeEdit> edit = edits_.colorRange();
  if (!edit)
    return;
  showSelection(edit->original(), edit->documentID());
  // Closing the edit also makes results still on the way fail the pointer test, so they cannot
  // overwrite the restored selection.
  edits_.setColorRange(nullptr);
}

void ColorRangeController::showSelection(const std::optional<DocumentSelection>& selection,
                                         const QUuid& documentID) {
  const std::optional<CanvasDocument>& document = core_.document();
  // Returning on an equal selection avoids copying and setting the whole document for no change.
  if (!document || document->id != documentID || document->selection == selection)
    return;
  CanvasDocument changed = *document;
  changed.selection = selection;
  core_.setDocument(std::move(changed));
}

} // namespace velmora
