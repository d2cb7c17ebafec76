/*
 * Copies chosen layers of one document into another in stages that share a ProjectLayerCopy
 * object. Gathering fills its layer list and checks the limits. Baking then edits that list in
 * place, replacing pixels and clearing links to mask sources that stay behind; it walks the list
 * by index, handing one layer at a time to a thread pool and resuming when the future finishes.
 * Placing reads the list without changing it and returns renumbered, shifted copies, which the
 * last stage appends to the target. Placing has to follow baking, because it drops any remaining
 * link to a layer outside the copies.
 */
#include "workspace/ProjectLayerCopy.h"

#include "model/export/ExportError.h"
#include "model/gif/AnimationMemory.h"
#include "model/layers/LayerHierarchy.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "model/project/ProjectCapacity.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "platform/UserError.h"
#include "render/composite/DependantBake.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QPromise>
#include <QRectF>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora {

/// The resolution of a document made for copied layers.
static constexpr double newCanvasResolution = 72;

/// The pixels of the layers' own images (layers without pixels count 0).
static std::int64_t imagePixels(const LayerList& layers) {
  // The width is widened before the multiplication, so the product is 64-bit: 50,000 by 50,000
  // gives 2,500,000,000, past a 32-bit int.
  std::int64_t total = 0;
  for (const ImageLayer& layer : layers)
    if (layer.asset)
      total += std::int64_t(layer.asset->image.width()) * layer.asset->image.height();
  return total;
}

std::shared_ptr<ProjectLayerCopy> ProjectLayerCopy::prepare(CanvasDocument source,
                                                            ProjectSnapshot snapshot,
                                                            const QList<QUuid>& layerIDs,
                                                            EditorSession& target) {
  // The constructor is private, which rules out std::make_shared here.
  std::shared_ptr<ProjectLayerCopy> copy(new ProjectLayerCopy);
  copy->requested_ = layerIDs;
  const QSet<QUuid> requested(layerIDs.cbegin(), layerIDs.cend());
  copy->copied_ = layerIDsWithDescendants(source.layers, requested).unite(requested);
  for (const ImageLayer& layer : source.layers) {
    if (!copy->copied_.contains(layer.id))
      continue;
    ImageLayer taken = layer;
    const auto image = snapshot.images.constFind(layer.id);
    // The snapshot alone decides the pixels: a layer it holds no image for ends up without an
    // asset, even if the document's layer had one.
    taken.asset = image == snapshot.images.cend() ? std::nullopt : std::optional(*image);
    const auto animation = snapshot.animations.constFind(layer.id);
    taken.gifAnimation =
        animation == snapshot.animations.cend() ? std::nullopt : std::optional(*animation);
    copy->layers_.append(std::move(taken));
  }

  const std::optional<CanvasDocument>& existing = target.document();
  const LayerList existingLayers = existing ? existing->layers : LayerList();
  if (imagePixels(existingLayers) + imagePixels(copy->layers_) > documentPixelBudget()) {
    target.imports().setImportError(
        localized("The copied layers exceed this project’s %1-megapixel limit.")
            .arg(documentPixelBudgetMegapixels()));
    return nullptr;
  }
  // A document the project format cannot hold could no longer be saved.
  if (const std::optional<ProjectLimit> passed =
          passedProjectLimit(existingLayers + copy->layers_)) {
    target.imports().setImportError(
        localized("The copied layers weren’t pasted. %1").arg(projectLimitMessage(*passed)));
    return nullptr;
  }
  if (!animationMemoryFits(existingLayers + copy->layers_)) {
    target.imports().setImportError(
        localized("The copied GIFs exceed this project’s animation memory limit."));
    return nullptr;
  }
  // Moved only now, since the loop above reads both; a refused copy has changed nothing in the
  // target but its import error.
  copy->source_ = std::move(source);
  copy->snapshot_ = std::move(snapshot);
  return copy;
}

/// The message of a failed bake.
static QString bakeErrorMessage(const std::exception_ptr& error) {
  // Rethrowing is the way to recover the type behind an exception_ptr; the pointer must not be
  // null.
  try {
    std::rethrow_exception(error);
  } catch (const UserError& userError) {
    return userError.message();
  } catch (...) {
    return ExportError::render().message();
  }
}

void ProjectLayerCopy::renderMaskSources(std::shared_ptr<ProjectLayerCopy> copy, QObject* context,
                                         std::function<void(std::optional<QString>)> done) {
  bakeFrom(std::move(copy), 0, QPointer<QObject>(context), std::move(done));
}

void ProjectLayerCopy::bakeFrom(std::shared_ptr<ProjectLayerCopy> copy, qsizetype index,
                                QPointer<QObject> context,
                                std::function<void(std::optional<QString>)> done) {
  LayerList& layers = copy->layers_;
  // Skips ahead to the next layer that needs a bake. With layers A (source copied), B (source left
  // behind) and C (no source), A is passed over, B is baked, and the call for the following index
  // passes C and reports success.
  for (; index < layers.size(); ++index) {
    const ImageLayer& layer = layers[index];
    if (!layer.maskSourceID || copy->copied_.contains(*layer.maskSourceID))
      continue;
    if (layer.adjustment) {
      layers.edit(index).maskSourceID.reset();
      continue;
    }
    break;
  }
  // With nothing to bake, `done` runs synchronously, before renderMaskSources returns to its
  // caller.
  if (index >= layers.size()) {
    done(std::nullopt);
    return;
  }
  if (!context)
    return;

  using Baked = std::optional<ImportedImage>;
  auto promise = std::make_shared<QPromise<Baked>>();
  promise->start();
  // Taken by value so that the pool task never touches `layers_`, which belongs to the main
  // thread.
  const QUuid layerID = layers[index].id;
  whenFinished(context.data(), promise->future(),
               [copy, index, context, done](QFuture<Baked> baked) {
                 std::optional<ImportedImage> image;
                 try {
                   // result() rethrows what the pool task stored. A failure ends the chain: layers
                   // baked earlier stay changed and later ones are not tried.
                   image = baked.result();
                 } catch (...) {
                   done(bakeErrorMessage(std::current_exception()));
                   return;
                 }
                 ImageLayer& layer = copy->layers_.edit(index);
                 layer.asset = std::move(image);
                 if (layer.gifAnimation) {
                   // The mask comes from the manifest record with the same id; without such a
                   // record the layer keeps the mask it had.
                   for (const ProjectLayerRecord& record : copy->snapshot_.manifest.layers)
                     if (record.id == layer.id) {
                       layer.mask = copy->snapshot_.layerMask(record);
                       break;
                     }
                   layer.gifAnimation.reset();
                 }
                 layer.maskSourceID.reset();
                 // The index stays valid between bakes because `layers_` gains no entries after
                 // `prepare`.
                 bakeFrom(copy, index + 1, context, done);
               });
  // The bake reads only its own copy of the snapshot, whose images are
  // immutable and shared.
  dependantBakePool().start([promise, snapshot = copy->snapshot_, layerID] {
    // An exception must not escape into the pool's thread, so it travels through the future to the
    // handler above.
    try {
      promise->addResult(bakeDependantLayer(snapshot, layerID));
    } catch (...) {
      promise->setException(std::current_exception());
    }
    // Reached on both paths; without it the future would never finish and the chain would stall.
    promise->finish();
  });
}

/// `value` rounded down, or up, to a whole number; a value within rounding
/// noise of a whole number (a turn by 90° leaves some) counts as that number.
static double wholeBelow(double value) {
  // 99.9999999999 gives 100 instead of 99, while 10.4 still gives 10.
  const double nearest = std::round(value);
  return std::abs(value - nearest) < 1e-9 ? nearest : std::floor(value);
}
static double wholeAbove(double value) {
  const double nearest = std::round(value);
  return std::abs(value - nearest) < 1e-9 ? nearest : std::ceil(value);
}

/// The smallest rectangle with whole-pixel origin and size that holds `rect`.
static QRectF wholePixels(const QRectF& rect) {
  // The size is taken from the rounded edges: 10.3 to 20.2 becomes 10 to 21, width 11. Rounding
  // the width 9.9 up to 10 would end at 20 and cut the right edge.
  const double left = wholeBelow(rect.left()), top = wholeBelow(rect.top());
  return QRectF(left, top, wholeAbove(rect.right()) - left, wholeAbove(rect.bottom()) - top);
}

ProjectLayerCopy::Placed ProjectLayerCopy::place(const std::optional<CanvasDocument>& target,
                                                 std::optional<QPointF> point) const {
  // `placements` covers every layer but the groups and serves as an anchor; `content` covers only
  // layers with pixels or text and sizes a new canvas.
  std::optional<QRectF> placements, content;
  for (const ImageLayer& layer : layers_) {
    if (layer.isGroup)
      continue;
    const QRectF rect(layer.transform.origin, layer.transform.size);
    placements = placements ? placements->united(rect) : rect;
    if (layer.adjustment || (!layer.asset && !layer.text))
      continue;
    const QRectF bounds = layer.placementBounds();
    content = content ? content->united(bounds) : bounds;
  }

  QSizeF size;
  QPointF anchor, destination;
  // A new canvas is fitted to the content and `point` is ignored. Content from 10.2 to 110.7
  // becomes 10 to 111, width 101; the centre 60.5 moves to 50.5, an offset of -10, so the left
  // edge lands at 0.2.
  if (!target && content) {
    const QRectF whole = wholePixels(*content);
    size = QSizeF(std::min<double>(whole.width(), documentSideLimit),
                  std::min<double>(whole.height(), documentSideLimit));
    anchor = whole.center();
    destination = QPointF(size.width() / 2, size.height() / 2);
  } else {
    size = target ? QSizeF(target->width, target->height) : QSizeF(source_.width, source_.height);
    const auto first = std::find_if(layers_.cbegin(), layers_.cend(), [&](const ImageLayer& l) {
      return !requested_.isEmpty() && l.id == requested_.front();
    });
    // Several requested layers move as a block around their common centre, a single one around its
    // own, and without a match the source canvas's centre is used.
    if (requested_.size() > 1 && placements)
      anchor = placements->center();
    else if (first != layers_.cend())
      anchor = QRectF(first->transform.origin, first->transform.size).center();
    else
      anchor = QPointF(source_.width / 2.0, source_.height / 2.0);
    // For an 800 by 600 target without a point, a single layer at (100, 50) sized 200 by 100 has
    // its centre at (200, 100), so it shifts by (200, 200) to (300, 250).
    destination = point.value_or(QPointF(size.width() / 2, size.height() / 2));
  }
  const QPointF offset = destination - anchor;

  // All ids are assigned before any layer is rewritten, since a parent or mask source may come
  // later in the list.
  QHash<QUuid, QUuid> newIDs;
  for (const ImageLayer& layer : layers_)
    newIDs.insert(layer.id, QUuid::createUuid());
  // A reference to a layer outside the copies becomes none, so a member copied without its folder
  // gets no parent.
  const auto mapped = [&](const std::optional<QUuid>& id) -> std::optional<QUuid> {
    if (!id || !newIDs.contains(*id))
      return std::nullopt;
    return newIDs.value(*id);
  };

  Placed placed;
  placed.canvasSize = size;
  for (ImageLayer layer : layers_) {
    layer.id = newIDs.value(layer.id);
    layer.parentID = mapped(layer.parentID);
    layer.maskSourceID = mapped(layer.maskSourceID);
    // A mask with its own placement has to shift by the same offset to stay aligned with its
    // layer.
    layer.transform.origin += offset;
    if (layer.mask && layer.mask->placement)
      layer.mask->placement->origin += offset;
    placed.layers.append(std::move(layer));
  }
  if (!requested_.isEmpty())
    placed.activeLayerID = mapped(requested_.front());
  for (const QUuid& id : requested_)
    if (const std::optional<QUuid> copyID = mapped(id))
      placed.selectedLayerIDs.insert(*copyID);
  return placed;
}

void ProjectLayerCopy::commit(EditorSession& target, const Placed& placed) {
  // The group lives until the function returns, so it spans the edits below.
  EditGroup group(target, localized("Copy Layers from Project"));
  if (!target.document())
    target.imports().newCanvas(int(placed.canvasSize.width()), int(placed.canvasSize.height()),
                               false, std::nullopt, newCanvasResolution);
  // Creating the canvas can leave the target without a document; nothing is inserted then.
  if (!target.document())
    return;
  target.modifyDocument([&](CanvasDocument& document) { document.layers.append(placed.layers); });
  // The selection follows the append because these ids name layers that exist in the target only
  // from then on.
  target.layerSelection().setActiveLayerID(placed.activeLayerID);
  target.layerSelection().setSelectedLayerIDs(placed.selectedLayerIDs);
}

} // namespace velmora
