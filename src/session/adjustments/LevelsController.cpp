/*
 * Runs the Levels adjustment from opening to commit: it captures a layer's pixels, counts a
 * histogram, renders live previews and finally stores a full-size result. The open LevelsEdit held
 * by the session's AdjustmentEditController is the shared state, while workers receive a LevelsJob
 * by value. Results come back through whenFinished, whose handlers compare their edit with the
 * session's before showing or closing anything. New settings, auto levels and canvas samples all
 * pass through updateLevels, which keeps at most one preview waiting behind the running one. Once
 * committing is set, those inputs are ignored.
 */
#include "session/adjustments/LevelsController.h"

#include "model/document/CanvasDocument.h"
#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "model/pixels/DeepImage.h"
#include "model/pixels/DeepMerge.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "platform/UserError.h"
#include "render/adjustments/LevelsJob.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterWorkPool.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/gif/GIFTimelineController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/paint/GradientController.h"
#include "session/paint/PaintController.h"
#include "session/paint/PixelCommitController.h"
#include "session/selection/SelectionEditController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

/// The preview of `job`: half-float pixels are adjusted in floating point
/// and shown at 8 bits.
QImage renderPreview(const LevelsJob& job, const std::optional<QImage>& hdr) {
  if (!hdr)
    return applyLevels(job);
  // The reduction to 8 bits follows the levels, so they act on the deep values and not on rounded
  // ones.
  LevelsJob deep = job;
  deep.image = *hdr;
  return makeEightBitCopy(applyLevels(deep));
}

/// The committed asset: deep pixels stay deep.
ImportedImage committedAsset(const LevelsJob& job, const std::optional<PixelImage>& deep) {
  const QString name = QStringLiteral("Levels");
  if (deep) {
    LevelsJob deepJob = job;
    deepJob.image = deep->image();
    return ImportedImage::fromDeepImage(applyLevels(deepJob), name);
  }
  const QImage adjusted = applyLevels(job);
  ImportedImage asset;
  asset.image = PixelImage(adjusted);
  asset.thumbnail = PixelImage(makeThumbnail(adjusted));
  asset.name = name;
  return asset;
}

} // namespace

LevelsController::LevelsController(EditorSession& session, QObject* parent)
    : QObject(parent), session_(session) {
  AdjustmentEditController& adjustments = session.adjustmentEdits();
  // Re-edited Levels layers open a real edit over the rendered input.
  adjustments.editors.levels = [](const ImageLayer& input, const LevelsSettings& settings) {
    std::shared_ptr<LevelsEdit> edit = LevelsEdit::make(input, std::nullopt);
    edit->settings = settings;
    return edit;
  };
  // Every edit that opens, however it opened, starts its histogram.
  connect(&adjustments, &AdjustmentEditController::levelsChanged, this, [this] {
    // The signal can arrive more than once for the same edit, so histogramStarted limits each edit
    // to one count.
    const std::shared_ptr<LevelsEdit>& edit = session_.adjustmentEdits().levels();
    if (edit && !edit->histogramStarted && !edit->previewSource.isNull())
      startHistogram(edit);
    emit levelsEditChanged();
  });
}

bool LevelsController::canBeginLevels() const {
  const AdjustmentEditController& adjustments = session_.adjustmentEdits();
  return !adjustments.levels() && !adjustments.hueSaturation() &&
         session_.canEditLayerPixels(false);
}

void LevelsController::beginLevels() {
  EditorSession& s = session_;
  if (!canBeginLevels())
    return;
  // An open gradient has to be committed first, and that ends in a callback. The whole method then
  // runs again from the top, with every check repeated, provided the controller still exists.
  if (s.gradient().gradientEdit()) {
    QPointer<LevelsController> self(this);
    s.gradient().commitGradient([self] {
      if (self)
        self->beginLevels();
    });
    return;
  }
  s.transform().commitTransform();
  s.transform().setCropRect(std::nullopt);
  s.selectionEdits().setLassoDraft(std::nullopt);
  // Checked again because committing the transform may have changed whether the layer can be
  // edited.
  if (!canBeginLevels())
    return;
  const std::optional<QUuid> layerID = s.layerSelection().activeLayerID();
  if (!layerID || !s.document())
    return;
  // Comes before the index lookup and the document reference, so both reflect whatever this
  // preparation did to the document.
  s.gifTimelines().prepareGIFFrameForEditing(*layerID);
  const qsizetype index = s.document()->indexOfLayer(*layerID);
  if (index < 0)
    return;
  const CanvasDocument& document = *s.document();
  try {
    const ImageLayer layer = s.pixelCommit().editablePixels(document.layers[index]);
    std::optional<SelectionClip> selection;
    if (document.selection)
      selection = document.selection->clip(document.width, document.height);
    std::shared_ptr<LevelsEdit> edit = LevelsEdit::make(layer, std::move(selection));
    s.opacityBlend().endOpacityEdit();
    // Opening the edit is the last step, so a UserError from capturing the pixels or building the
    // edit leaves none open and only shows its message.
    s.adjustmentEdits().setLevels(std::move(edit));
  } catch (const UserError& error) {
    s.paint().setBrushError(error.message());
  }
}

void LevelsController::startHistogram(const std::shared_ptr<LevelsEdit>& edit) {
  // Set before the work is queued, so a levelsChanged arriving during the count cannot queue a
  // second one.
  edit->histogramStarted = true;
  const LevelsJob job = edit->previewJob(edit->settings);
  const QFuture<LevelsHistogram> future =
      runOnPool(filterWorkPool(), [job] { return levelsHistogram(job); });
  // A weak reference lets a closed edit be freed while its count is still running; the handler
  // then finds nothing to fill.
  std::weak_ptr<LevelsEdit> weak = edit;
  whenFinished(this, future, [this, weak](const QFuture<LevelsHistogram>& done) {
    const std::shared_ptr<LevelsEdit> edit = weak.lock();
    if (!edit || session_.adjustmentEdits().levels() != edit)
      return;
    try {
      edit->histogram = done.result();
    } catch (const std::exception&) {
      // A failed histogram leaves zeros; it is still ready.
    }
    edit->histogramReady = true;
    emit levelsEditChanged();
  });
}

void LevelsController::updateLevels(const LevelsSettings& settings, bool preview) {
  const std::shared_ptr<LevelsEdit> edit = session_.adjustmentEdits().levels();
  if (!edit || edit->committing)
    return;
  const bool changed = edit->settings != settings || edit->preview != preview;
  edit->settings = settings;
  edit->preview = preview;
  if (changed)
    emit levelsEditChanged();
  // When this answers true the preview has been dealt with there, and no local render is queued or
  // cleared.
  if (session_.adjustmentEdits().previewAdjustmentEdit(preview))
    return;
  if (!preview || settings.isIdentity() || edit->previewSource.isNull()) {
    // Dropping the waiting job stops the running render from starting it when it ends. The running
    // render itself is discarded by the preview and identity check in its completion handler.
    edit->pending.reset();
    edit->preparedPreview = PixelImage();
    redraw();
    return;
  }
  // Replaces any job still waiting. If settings B and C arrive while A renders, B is never
  // rendered and C starts when A ends.
  edit->pending = edit->previewJob(settings);
  schedulePreview(edit);
}

void LevelsController::schedulePreview(const std::shared_ptr<LevelsEdit>& edit) {
  // Does nothing while a render runs; its completion handler calls this method again and picks up
  // the pending job.
  if (session_.adjustmentEdits().levels() != edit || edit->previewRunning || !edit->pending)
    return;
  const LevelsJob job = std::move(*edit->pending);
  edit->pending.reset();
  edit->previewRunning = true;
  ++edit->previewRenders;
  const std::optional<QImage> hdr = edit->hdrPreviewSource;
  const QFuture<QImage> future =
      runOnPool(filterWorkPool(), [job, hdr] { return renderPreview(job, hdr); });
  std::weak_ptr<LevelsEdit> weak = edit;
  whenFinished(this, future, [this, weak](const QFuture<QImage>& done) {
    const std::shared_ptr<LevelsEdit> edit = weak.lock();
    if (!edit)
      return;
    // Cleared before the early return below, so the flag tells the truth even for an edit that is
    // no longer current or is committing.
    edit->previewRunning = false;
    if (session_.adjustmentEdits().levels() != edit || edit->committing)
      return;
    if (edit->preview && !edit->settings.isIdentity()) {
      try {
        edit->preparedPreview = PixelImage(done.result());
      } catch (const std::exception&) {
        // A failed render also removes the previous preview, so the canvas does not keep showing
        // older settings.
        edit->preparedPreview = PixelImage();
      }
      redraw();
    }
    schedulePreview(edit);
  });
}

void LevelsController::togglePreview() {
  if (const std::shared_ptr<LevelsEdit> edit = session_.adjustmentEdits().levels())
    updateLevels(edit->settings, !edit->preview);
}

void LevelsController::applyAutoLevels(LevelsAuto method) {
  const std::shared_ptr<LevelsEdit> edit = session_.adjustmentEdits().levels();
  // Auto levels are derived from the histogram, so they wait until it is ready.
  if (!edit || !edit->histogramReady || edit->committing)
    return;
  edit->sampleMode.reset();
  updateLevels(autoLevels(edit->histogram, method), edit->preview);
  // Needed in addition to the signal in updateLevels, which stays silent when the computed
  // settings equal the current ones although the sample mode was just cleared.
  emit levelsEditChanged();
}

void LevelsController::setSampleMode(std::optional<LevelsSample> sample) {
  const std::shared_ptr<LevelsEdit> edit = session_.adjustmentEdits().levels();
  if (!edit || edit->sampleMode == sample)
    return;
  edit->sampleMode = sample;
  emit levelsEditChanged();
}

void LevelsController::sampleLevels(QPointF point) {
  EditorSession& s = session_;
  const std::shared_ptr<LevelsEdit> edit = s.adjustmentEdits().levels();
  if (!edit || !edit->sampleMode || edit->committing || !s.document())
    return;
  const CanvasDocument& document = *s.document();
  // Written as a negated conjunction so that a NaN coordinate is refused as well.
  if (!(point.x() >= 0 && point.y() >= 0 && point.x() < document.width &&
        point.y() < document.height))
    return;
  if (!edit->mapping.isInvertible())
    return;
  // The mapping leads from the layer's pixels to the document, so its inverse finds the clicked
  // pixel. Colours are read from the original and not the preview, so repeated samples do not
  // build on the current adjustment.
  const QPointF p = edit->mapping.inverted().map(point);
  const QImage& image = edit->original.image.image();
  // The upper bounds are exclusive to match the floor below: in an image 100 wide, 99.9 reads
  // column 99 and 100 is refused.
  if (!(p.x() >= 0 && p.y() >= 0 && p.x() < image.width() && p.y() < image.height()))
    return;
  const QImage pixel = image.copy(int(std::floor(p.x())), int(std::floor(p.y())), 1, 1)
                           .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (pixel.isNull()) {
    s.paint().setBrushError(ExportError::render().message());
    return;
  }
  const uchar* bytes = pixel.constBits();
  const double alpha = bytes[3];
  // A fully transparent pixel has no colour to sample, and its zero alpha would be the divisor
  // below.
  if (alpha == 0)
    return;
  // Undoes the premultiplication: a byte of 64 under alpha 128 gives 0.5. The cap holds the result
  // at 1 should a channel exceed its alpha.
  const auto straight = [alpha](uchar c) { return std::min(c / alpha, 1.0); };
  updateLevels(sampledLevels(straight(bytes[0]), straight(bytes[1]), straight(bytes[2]),
                             *edit->sampleMode, edit->settings),
               edit->preview);
}

void LevelsController::commitLevels(std::function<void()> done) {
  EditorSession& s = session_;
  AdjustmentEditController& adjustments = s.adjustmentEdits();
  const auto finished = [&done] {
    if (done)
      done();
  };
  // A true answer means the commit was completed there, so only the callback remains to be run.
  if (adjustments.endAdjustmentEditing(true))
    return finished();
  const std::shared_ptr<LevelsEdit> edit = adjustments.levels();
  if (!edit || edit->committing)
    return finished();
  // Identity settings would change no pixels, so the edit closes without a render or a stored
  // step.
  if (edit->settings.isIdentity()) {
    cancelLevels();
    return finished();
  }
  // Must be set before the signal and the render: it freezes the settings the job copies and keeps
  // a preview still running from being installed.
  edit->committing = true;
  edit->pending.reset();
  emit levelsEditChanged();
  BusyStateController& busy = s.busyState();
  busy.setProjectBusy(true);
  busy.resumeProjectWaitersIfNotBusy();

  QPointer<LevelsController> self(this);
  // Shared ending for success and failure once the project is busy. It closes the edit only if
  // that one is still open, lowers the busy flag, and runs done last, so the callback finds the
  // project released. Holding the edit strongly keeps the captured layer available until the
  // render has been stored.
  const auto end = [self, edit, done](std::optional<QString> error) {
    if (self) {
      EditorSession& s = self->session_;
      if (error)
        s.paint().setBrushError(*error);
      if (s.adjustmentEdits().levels() == edit)
        s.adjustmentEdits().setLevels(nullptr);
      BusyStateController& busy = s.busyState();
      busy.setProjectBusy(false);
      busy.resumeProjectWaitersIfNotBusy();
      self->redraw();
    }
    if (done)
      done();
  };

  // Built from the full-size original and its own mapping, unlike previews, which use the preview
  // job.
  const LevelsJob job{edit->original.image.image(), edit->settings, edit->selection, edit->mapping};
  std::optional<PixelImage> deep;
  try {
    deep =
        mergeEditIntoDeep(edit->original.image, edit->original.raster.get(), edit->original.deep);
  } catch (const UserError& error) {
    return end(error.message());
  }
  const QFuture<ImportedImage> future =
      runOnPool(filterWorkPool(), [job, deep] { return committedAsset(job, deep); });
  whenFinished(this, future, [this, edit, end](const QFuture<ImportedImage>& rendered) {
    EditorSession& s = session_;
    ImportedImage asset;
    try {
      asset = rendered.result();
    } catch (const UserError& error) {
      // Caught ahead of the general case so that the error's own message reaches the user.
      return end(error.message());
    } catch (const std::exception&) {
      return end(ExportError::render().message());
    }
    const std::optional<CanvasDocument>& document = s.document();
    // Looked up afresh because layers may have been moved or removed during the render; -1 skips
    // the store and the edit still closes.
    const qsizetype index = document ? document->indexOfLayer(edit->layerID) : -1;
    if (index >= 0) {
      const ImageLayer& current = document->layers[index];
      // A layer that changed meanwhile is left alone without a message.
      if (current.transform == edit->transform &&
          s.pixelCommit().isLayerUnchanged(current, edit->captured))
        s.pixelCommit().storePixelEdit(edit->captured, asset, current.transform, current.mask,
                                       localized("Levels"));
    }
    end(std::nullopt);
  });
}

void LevelsController::cancelLevels() {
  AdjustmentEditController& adjustments = session_.adjustmentEdits();
  const std::shared_ptr<LevelsEdit> edit = adjustments.levels();
  // A pixel commit already under way cannot be cancelled here; its own ending closes the edit.
  // With an adjustment original present the cancel goes through regardless.
  if (edit && edit->committing && !adjustments.adjustmentOriginal())
    return;
  adjustments.cancelLevels();
  redraw();
}

PixelImage LevelsController::previewFor(const ImageLayer& layer) const {
  const std::shared_ptr<LevelsEdit>& edit = session_.adjustmentEdits().levels();
  // An empty image means there is no preview to show for this layer. Checking the settings here
  // also hides a prepared preview left from earlier ones.
  if (!edit || !edit->preview || edit->layerID != layer.id || edit->settings.isIdentity())
    return PixelImage();
  return edit->preparedPreview;
}

void LevelsController::redraw() {
  ViewportController& viewport = session_.viewport();
  viewport.setBrushRevision(viewport.brushRevision() + 1);
}

} // namespace velmora
