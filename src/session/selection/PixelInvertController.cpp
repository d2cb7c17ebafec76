/*
 * Inverts the pixels or the mask of the active layer in three stages. invert() first settles open
 * edits and copies what it needs into a Request while the project is marked busy. invertedAsset()
 * then computes the new image on the selection work pool from that copy alone. Back in the
 * controller, the callback compares the layer with the captured one and records the result as an
 * undoable step, or drops it when they differ. The finish callback made in invert() ends the busy
 * state and passes on an error message.
 */
#include "session/selection/PixelInvertController.h"

#include "model/document/CanvasDocument.h"
#include "model/document/Thumbnail.h"
#include "model/layers/LayerOrder.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/DeepMerge.h"
#include "model/pixels/DeepOperations.h"
#include "model/project/ProjectError.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "platform/UserError.h"
#include "render/adjustments/PixelInvert.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/gif/GIFTimelineController.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/paint/GradientController.h"
#include "session/paint/PaintController.h"
#include "session/paint/PixelCommitController.h"
#include "session/selection/SelectionEditController.h"
#include "session/selection/SelectionWorkPool.h"
#include "session/tools/TextDraftController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include <QPointer>
#include <QThreadPool>

#include <cmath>
#include <cstring>

namespace velmora {

namespace {

/// The largest mask a uniform one-pixel mask is spread to.
constexpr std::int64_t maxExpandedMaskPixels = 200'000'000;

/// A mask kept as one pixel spread to `size`, every pixel its grey level.
QImage expandUniformMask(const QImage& image, QSize size) {
  // The product is formed in 64 bits because two int sides can overflow: 50000 by 50000 is
  // 2,500,000,000, above the int maximum. The limit itself is still accepted, so 20000 by 10000
  // passes and 20000 by 10001 throws.
  if (size.width() <= 0 || size.height() <= 0 ||
      std::int64_t(size.width()) * size.height() > maxExpandedMaskPixels)
    throw ProjectError::tooLarge();
  QImage expanded(size, QImage::Format_Grayscale8);
  if (expanded.isNull())
    return image;
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  if (grey.isNull())
    return image;
  const std::uint8_t level = grey.constScanLine(0)[0];
  // Filled row by row through scanLine(), since QImage pads its rows to multiples of 4 bytes: a
  // row 5 pixels wide takes 8 bytes, of which 5 are pixels.
  for (int y = 0; y < expanded.height(); ++y)
    std::memset(expanded.scanLine(y), level, std::size_t(expanded.width()));
  return expanded;
}

// What the worker needs, gathered before it starts, so that invertedAsset() reads no session or
// document state.
struct Request {
  PixelInvert::Job job;
  /// The deep pixels to invert in place of the 8-bit ones.
  std::optional<PixelImage> deep;
  QString name;
};

/// The new asset: the worker's part of the inversion.
ImportedImage invertedAsset(const Request& request) {
  const PixelInvert::Job& job = request.job;
  // Deep pixels take precedence over job.image. The selection is turned into a coverage image of
  // the deep image's own size; a null coverage stands for no selection.
  if (request.deep) {
    const QImage& deep = request.deep->image();
    const QImage coverage =
        job.selection
            ? PixelInvert::coverageInPixels(*job.selection, job.pixelToDocument, deep.size())
            : QImage();
    return ImportedImage::fromDeepImage(invertDeepImage(deep, coverage), request.name);
  }
  const QImage inverted = PixelInvert::run(job);
  if (job.isMask)
    return makeMaskAsset(inverted);
  ImportedImage asset;
  asset.image = PixelImage(inverted);
  asset.thumbnail = PixelImage(makeThumbnail(inverted));
  asset.name = request.name;
  return asset;
}

} // namespace

PixelInvertController::PixelInvertController(EditorSession& session, QObject* parent)
    : QObject(parent), session_(session) {}

// The order of the tests matters: the document and the active layer are established before they
// are dereferenced. invert() calls this again after committing a transform, so it has to stay free
// of side effects.
bool PixelInvertController::canInvert() const {
  const EditorSession& s = session_;
  const std::optional<CanvasDocument>& document = s.document();
  if (!document || s.textDrafts().textDraft())
    return false;
  const LayerSelectionController& layers = s.layerSelection();
  const ImageLayer* layer = layers.activeLayer();
  if (!layer)
    return false;
  if (s.busyState().isProjectBusy() || s.imports().isImporting() || s.paint().brushStroke ||
      s.paint().warpStroke || s.selectionEdits().pixelMove() || layers.renamingLayerID() ||
      s.imports().showsNewDocument() || s.imports().showsImporter())
    return false;
  if (layers.selectedLayerIDs().size() != 1)
    return false;
  const bool mask = layers.isMaskSelected();
  if (layer->isGroup && !mask)
    return false;
  if (!LayerOrder::resolve(document->layers).visible.contains(layer->id))
    return false;
  // A selection without area selects no pixel, which differs from having no selection, where the
  // whole image is inverted. Hence it refuses the command here.
  if (const std::optional<DocumentSelection>& selection = document->selection) {
    const QRectF box = selection->path.boundingRect();
    if (selection->path.isEmpty() || box.isNull() || box.isEmpty())
      return false;
  }
  if (mask)
    return layer->mask && layer->mask->isEnabled && !layer->mask->asset.image.isNull();
  return layer->asset && !layer->asset->image.isNull();
}

QString PixelInvertController::title() const {
  const ImageLayer* layer = session_.layerSelection().activeLayer();
  return layer && session_.layerSelection().isMaskSelected() && layer->mask
             ? localized("Invert Mask")
             : localized("Invert");
}

void PixelInvertController::invert() {
  EditorSession& s = session_;
  if (!canInvert())
    return;
  s.transform().commitTransform();
  // An open gradient is committed first; the inversion then waits for a
  // later call, as do the other open edits that hold the document.
  if (s.gradient().gradientEdit()) {
    s.gradient().commitGradientLater();
    return;
  }
  // Tested again because commitTransform() has run since the first test and may have changed what
  // the command would work on.
  if (!canInvert() || !s.canEditDocument())
    return;
  const CanvasDocument& document = *s.document();
  const QUuid layerID = *s.layerSelection().activeLayerID();
  const qsizetype index = document.indexOfLayer(layerID);
  if (index < 0)
    return;
  // The frame is prepared before the layer is captured, and the layer is read afresh from the
  // document afterwards, so that the snapshot shows the state the result is later compared with.
  s.gifTimelines().prepareGIFFrameForEditing(layerID);
  const ImageLayer captured = s.pixelCommit().editablePixels(s.document()->layers[index]);
  const bool isMask = s.layerSelection().isMaskSelected();
  const PixelImage source = isMask           ? captured.mask->asset.image
                            : captured.asset ? captured.asset->image
                                             : PixelImage();
  if (source.isNull())
    return;
  const PixelImage capturedMask = captured.mask ? captured.mask->asset.image : PixelImage();

  s.opacityBlend().endOpacityEdit();
  BusyStateController& busy = s.busyState();
  busy.setProjectBusy(true);
  QPointer<PixelInvertController> self(this);
  // Ends the busy state begun above, so each path that leaves after setProjectBusy(true) has to
  // call it. The flag is cleared before the waiters are resumed, and the weak pointer makes a call
  // after the controller's destruction do nothing.
  const auto finish = [self](std::optional<QString> error) {
    if (!self)
      return;
    BusyStateController& busy = self->session_.busyState();
    busy.setProjectBusy(false);
    busy.resumeProjectWaitersIfNotBusy();
    if (error)
      self->session_.paint().setBrushError(*error);
  };

  Request request;
  request.name = captured.name;
  try {
    request.job.image = source.image();
    request.job.isMask = isMask;
    if (const std::optional<DocumentSelection>& selection = s.document()->selection)
      request.job.selection = selection->clip(document.width, document.height);
    // One pixel can hold a single grey level, but inverting inside a selection may need two, so
    // the mask is first spread out. Without a selection the single pixel is enough. The size comes
    // from the layer's pixels, or else from its transform: 300.5 by 200.2 gives 301 by 200.
    if (isMask && request.job.selection && source.width() == 1 && source.height() == 1) {
      const QSize size = captured.asset && !captured.asset->image.isNull()
                             ? QSize(captured.asset->image.width(), captured.asset->image.height())
                             : QSize(int(std::lround(captured.transform.size.width())),
                                     int(std::lround(captured.transform.size.height())));
      request.job.image = expandUniformMask(request.job.image, size);
    }
    const LayerTransform& placement =
        isMask && captured.mask->placement ? *captured.mask->placement : captured.transform;
    // Computed after the mask may have been spread, because the mapping depends on the pixel size
    // of the image that is really inverted. With the old 1 by 1 size the selection would be
    // matched to the wrong pixels.
    request.job.pixelToDocument =
        layerPlacementTransform(placement, request.job.image.width(), request.job.image.height());
    if (!isMask && captured.asset->deep)
      request.deep = mergeEditIntoDeep(captured.asset->image, captured.asset->raster.get(),
                                       captured.asset->deep);
  } catch (const UserError& error) {
    finish(error.message());
    return;
  }

  // The request is captured by value, so the worker keeps its own copy after invert() has
  // returned.
  const QFuture<ImportedImage> future =
      runOnPool(selectionWorkPool(), [request] { return invertedAsset(request); });
  whenFinished(this, future,
               [this, finish, captured, capturedMask, index, isMask,
                layerID](const QFuture<ImportedImage>& done) {
                 EditorSession& s = session_;
                 try {
                   // result() rethrows an exception stored by the worker, so a UserError from the
                   // inversion reaches the catch below and is reported there.
                   const ImportedImage asset = done.result();
                   const std::optional<CanvasDocument>& document = s.document();
                   // The index was taken before the work began. It is checked against the current
                   // layer count and the layer's id, so a layer removed or moved meanwhile is not
                   // overwritten by another one's result. The mask image is compared separately,
                   // with an absent mask standing as a null image on both sides.
                   const bool same =
                       document && index < document->layers.size() &&
                       document->layers[index].id == layerID &&
                       s.pixelCommit().isLayerUnchanged(document->layers[index], captured) &&
                       (document->layers[index].mask ? document->layers[index].mask->asset.image
                                                     : PixelImage()) == capturedMask;
                   if (!same) {
                     finish(std::nullopt);
                     return;
                   }
                   const ImageLayer& current = document->layers[index];
                   if (isMask) {
                     // Starts from the current mask so that its enabled state and placement
                     // survive; the asset alone is replaced.
                     LayerMask mask = current.mask ? *current.mask : LayerMask();
                     mask.asset = asset;
                     s.editDocument(localized("Invert Mask"), [&](CanvasDocument& changed) {
                       changed.layers.edit(index).mask = mask;
                     });
                   } else {
                     const ImageLayer committed = s.pixelCommit().commitLayerPixels(
                         current, asset, current.transform, current.mask);
                     s.editDocument(localized("Invert"), [&](CanvasDocument& changed) {
                       changed.layers.replace(index, committed);
                     });
                   }
                   s.viewport().setBrushRevision(s.viewport().brushRevision() + 1);
                   finish(std::nullopt);
                 } catch (const UserError& error) {
                   finish(error.message());
                 }
               });
}

} // namespace velmora
