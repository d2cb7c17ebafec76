/*
 * Bakes one layer of a project snapshot into a bitmap of the layer's own pixel size, clipped by
 * its live mask. The bake function finds the record and image, inverts the layer's placement to
 * get a document-to-grid transform, and hands a LiveMaskRenderer two callbacks into BakeDrawing:
 * one names a layer's mask source, the other draws a layer by id. The baked layer is drawn
 * straight onto the grid, while other layers go through the transform first. Snapshot data is only
 * read, so bakes can run side by side on the pool at the end.
 */
#include "render/composite/DependantBake.h"

#include "kernels/rows/RowBandPool.h"
#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "model/layers/MaskAssets.h"
#include "model/project/ProjectSnapshot.h"
#include "platform/WorkerPools.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"
#include "render/selection/LiveMaskRenderer.h"
#include "render/selection/MaskPlacementCache.h"

#include <QHash>
#include <QString>

#include <algorithm>

namespace velmora {

namespace {

/// Draws the records of one snapshot for the bake of `dependantID`, whose
/// pixel grid is the bitmap's user space.
class BakeDrawing {
public:
  BakeDrawing(const ProjectSnapshot& snapshot, const QUuid& dependantID,
              const QTransform& documentToGrid)
      : snapshot_(snapshot), dependantID_(dependantID), documentToGrid_(documentToGrid) {
    // The first record wins when an id occurs twice, matching the find_if in bakeDependantLayer,
    // so both look at the same record.
    for (const ProjectLayerRecord& record : snapshot.manifest.layers)
      if (!records_.contains(record.id))
        records_.insert(record.id, record);
  }

  std::optional<QUuid> maskSource(const QUuid& layerID) const {
    const auto record = records_.constFind(layerID);
    return record == records_.cend() ? std::nullopt : record->maskSourceID;
  }

  void draw(const QUuid& layerID, DrawingContext& context) const {
    const auto record = records_.constFind(layerID);
    const auto image = snapshot_.images.constFind(layerID);
    if (record == records_.cend() || image == snapshot_.images.cend() || image->image.isNull())
      return;
    const PixelImage& pixels = image->image;
    if (layerID == dependantID_) {
      // User space is this image's own pixel grid.
      context.drawImage(pixels, QTransform(), LayerSampling::high, 1, BlendKernelMode::normal);
      return;
    }
    // Restores the context's transform on return, so documentToGrid_ does not pile up over several
    // draws.
    const DrawingStateSaver saved(context);
    context.concat(documentToGrid_);
    PixelImage mask;
    float maskOutside = 0;
    if (const std::optional<LayerMask> layerMask = snapshot_.layerMask(*record);
        layerMask && layerMask->isEnabled) {
      // The mask is laid into the layer's pixel grid; with no longest side given it keeps that
      // grid's full size.
      mask = placedMaskImage(*layerMask, layerMask->placement, record->transform, pixels.width(),
                             pixels.height(), std::nullopt);
      // Scales the border value to the 0 or 255 that applies beyond the mask's pixels.
      maskOutside = float(maskBorderValue(layerMask->asset.thumbnail) * 255);
    }
    drawLayerInContext(LayerBlendMode::normal, context, nullptr, record->transform, pixels, mask,
                       maskOutside, record->effectiveOpacity(records_));
  }

private:
  // Held by reference: the snapshot must outlive this object.
  const ProjectSnapshot& snapshot_;
  QUuid dependantID_;
  QTransform documentToGrid_;
  QHash<QUuid, ProjectLayerRecord> records_;
};

} // namespace

std::optional<ImportedImage> bakeDependantLayer(const ProjectSnapshot& snapshot,
                                                const QUuid& layerID) {
  const QList<ProjectLayerRecord>& records = snapshot.manifest.layers;
  const auto record = std::find_if(records.cbegin(), records.cend(),
                                   [&](const ProjectLayerRecord& r) { return r.id == layerID; });
  const auto image = snapshot.images.constFind(layerID);
  if (record == records.cend() || image == snapshot.images.cend() || image->image.isNull())
    return std::nullopt;

  const int width = image->image.width(), height = image->image.height();
  QImage bitmap(width, height, QImage::Format_RGBA8888_Premultiplied);
  if (bitmap.isNull())
    throw ExportError::render();
  // A new QImage holds uninitialised memory, and this clear is also the whole result when the
  // placement cannot be inverted.
  bitmap.fill(Qt::transparent);

  bool invertible = false;
  // For a layer at (50, 30) drawn unrotated at twice its pixel size, document point (70, 50) lands
  // on grid pixel (10, 10).
  const QTransform documentToGrid =
      layerPlacementTransform(record->transform, width, height).inverted(&invertible);
  // A placement without area has no grid to carry the source into: the
  // source's appearance cannot be made and nothing is drawn.
  if (invertible) {
    const BakeDrawing drawing(snapshot, layerID, documentToGrid);
    LiveMaskRenderer renderer(
        [&](const QUuid& id) { return drawing.maskSource(id); },
        [&](const QUuid& id, DrawingContext& context) { drawing.draw(id, context); },
        QRect(0, 0, width, height));
    // Must come before render; the empty argument passes no blend modes.
    renderer.prepare({});
    DrawingContext context(bitmap);
    renderer.render(layerID, context);
  }
  return ImportedImage{PixelImage(bitmap), PixelImage(makeThumbnail(bitmap)), image->name, nullptr,
                       std::nullopt};
}

QThreadPool& dependantBakePool() {
  // Created on the first call; C++ makes this initialisation safe when several threads arrive
  // together.
  static QThreadPool& pool =
      makeWorkerPool(QStringLiteral("velmora.dependant-bakes"), RowBandPool::usableCpuCount());
  return pool;
}

} // namespace velmora
