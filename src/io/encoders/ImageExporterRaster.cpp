// The export raster: a snapshot flattened, a raster resized, one layer shown alone.
#include "io/encoders/ImageExporter.h"

#include "io/import/ImageTrim.h"

#include "model/document/CanvasDocument.h"
#include "model/export/ExportError.h"
#include "model/layers/LayerHierarchy.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/ImageResampling.h"
#include "model/project/ProjectError.h"
#include "model/project/ProjectSnapshot.h"
#include "platform/CancellationError.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"

#include <QSet>

namespace velmora {

namespace {

// Tests each record against the snapshot's maps; a record that names no file needs no entry.
// makeRaster calls it before it builds the document.
void requireFiles(const ProjectSnapshot& snapshot) {
  for (const ProjectLayerRecord& record : snapshot.manifest.layers) {
    if ((record.imageFile && !snapshot.images.contains(record.id)) ||
        (record.maskFile && !snapshot.masks.contains(record.id)))
      throw ProjectError::missingImage();
  }
}

} // namespace

ExportRaster ImageExporter::makeRaster(const ProjectSnapshot& snapshot, bool sixteenBit, bool hdr) {
  const ProjectManifest& manifest = snapshot.manifest;
  // The cheap checks come first: size, then files, then hierarchy, so a bad snapshot fails before
  // the document and bitmap are made.
  ExportRaster::checkSize(manifest.width, manifest.height);
  requireFiles(snapshot);
  validateLayerHierarchy(manifest.layers);

  const CanvasDocument document = snapshot.makeDocument();

  QImage bitmap = makeBitmap(QSize(manifest.width, manifest.height),
                             ExportRaster::formatOf(ExportRaster::kindFor(sixteenBit, hdr)));
  // The layers are drawn over what the bitmap holds, so it must start out clear.
  bitmap.fill(Qt::transparent);
  DrawingContext context(bitmap);
  // A picture with a layer left out is never exported as if it were whole.
  if (!renderDocumentComposite(document, context))
    throw ExportError::render();
  return {PixelImage(std::move(bitmap)), document.resolution};
}

ExportRaster ImageExporter::resized(const PixelImage& image, int width, int height,
                                    double resolution, std::stop_token stop) {
  // This return comes before the size and stop checks: the pixels keep their format and only the
  // resolution is replaced.
  if (width == image.width() && height == image.height())
    return {image, resolution};
  ExportRaster::checkSize(width, height);
  if (stop.stop_requested())
    throw CancellationError();

  // Pictures of another format take the 8-bit raster format first, so the
  // result is always an export raster's.
  const QImage::Format format = ExportRaster::formatOf(ExportRaster::kindOf(image.format()));
  const QImage source =
      image.format() == format ? image.image() : image.image().convertToFormat(format);
  return {PixelImage(resampleImage(source, QSize(width, height))), resolution};
}

ProjectSnapshot ImageExporter::snapshotShowingLayer(const ProjectSnapshot& snapshot,
                                                    const QUuid& layerID) {
  const QList<ProjectLayerRecord>& records = snapshot.manifest.layers;
  // Looking up an id that is absent gives an empty parent, just as for a top-level layer, so the
  // walks below also end at a parent that has no record.
  QHash<QUuid, std::optional<QUuid>> parents;
  for (const ProjectLayerRecord& record : records)
    parents.insert(record.id, record.parentID);

  // The target's folders, walked up until the top or a folder met before.
  QSet<QUuid> ancestors;
  // For layer C in folder B in folder A this gathers B, then A.
  for (std::optional<QUuid> parent = parents.value(layerID); parent && !ancestors.contains(*parent);
       parent = parents.value(*parent))
    ancestors.insert(*parent);

  // Whether a record's parent chain reaches the target; a cycle ends the walk.
  const auto isInsideTarget = [&](const QUuid& id) {
    // Starting with the record itself means a cycle leading back to it is noticed as well.
    QSet<QUuid> visited{id};
    for (std::optional<QUuid> parent = parents.value(id); parent; parent = parents.value(*parent)) {
      if (*parent == layerID)
        return true;
      if (visited.contains(*parent))
        return false;
      visited.insert(*parent);
    }
    return false;
  };
  // The target and everything inside it, at any depth.
  QSet<QUuid> shown{layerID};
  for (const ProjectLayerRecord& record : records) {
    if (isInsideTarget(record.id))
      shown.insert(record.id);
  }

  ProjectSnapshot result = snapshot;
  for (ProjectLayerRecord& record : result.manifest.layers) {
    // Folders must be switched on too, since a hidden folder would hide the target. With A and B
    // in hidden folder F and A as the target, F and A become visible and B is hidden.
    if (record.id == layerID || ancestors.contains(record.id)) {
      record.isVisible = true;
      continue;
    }
    // Records inside the target, or whose mask source is in the shown set, keep the visibility
    // they had, so a hidden child stays hidden.
    if (shown.contains(record.id) || (record.maskSourceID && shown.contains(*record.maskSourceID)))
      continue;
    record.isVisible = false;
  }
  return result;
}

std::optional<QByteArray> ImageExporter::layerPNG(const ProjectSnapshot& snapshot,
                                                  const QUuid& layerID) {
  // Rendered at full canvas size and trimmed afterwards, so the crop follows the drawn result and
  // not the layer's own bounds.
  const ExportRaster raster = makeRaster(snapshotShowingLayer(snapshot, layerID), false, false);
  const std::optional<QImage> cropped = trimmedImage(raster.image.image(), TrimOptions{});
  if (!cropped)
    return std::nullopt;
  return encodePNG(*cropped, raster.resolution);
}

} // namespace velmora
