// The export raster: a snapshot flattened, a raster resized, one layer shown alone.
#include "io/ImageExporter.h"

#include "io/ImageTrim.h"

#include "kernels/Resampler.h"
#include "model/BitmapMemory.h"
#include "model/CanvasDocument.h"
#include "model/ExportError.h"
#include "model/LayerHierarchy.h"
#include "model/ProjectError.h"
#include "model/ProjectSnapshot.h"
#include "platform/CancellationError.h"
#include "render/DocumentComposite.h"
#include "render/DrawingContext.h"

#include <QSet>

#include <cstring>

namespace velmora {

namespace {

// A record that names an image or mask file must have its content in the snapshot's maps under the
// record's id. The first gap throws, so makeRaster never composites a picture with a layer
// silently absent.
void requireFiles(const ProjectSnapshot& snapshot) {
  for (const ProjectLayerRecord& record : snapshot.manifest.layers) {
    if ((record.imageFile && !snapshot.images.contains(record.id)) ||
        (record.maskFile && !snapshot.masks.contains(record.id)))
      throw ProjectError::missingImage();
  }
}

// Zeroes the whole buffer, row padding included, so compositing starts from empty pixels.
QImage clearedBitmap(QSize size, QImage::Format format) {
  QImage bitmap = makeBitmap(size, format);
  std::memset(writablePixels(bitmap), 0, std::size_t(bitmap.sizeInBytes()));
  return bitmap;
}

} // namespace

ExportRaster ImageExporter::makeRaster(const ProjectSnapshot& snapshot, bool sixteenBit, bool hdr) {
  const ProjectManifest& manifest = snapshot.manifest;
  // Checked before the bitmap is made, so a manifest with a refused size throws without that
  // allocation.
  ExportRaster::checkSize(manifest.width, manifest.height);
  requireFiles(snapshot);
  validateLayerHierarchy(manifest.layers);

  const CanvasDocument document = snapshot.makeDocument();

  QImage bitmap = clearedBitmap(QSize(manifest.width, manifest.height),
                                ExportRaster::formatOf(ExportRaster::kindFor(sixteenBit, hdr)));
  DrawingContext context(bitmap);
  renderDocumentComposite(document, context);
  return {PixelImage(std::move(bitmap)), document.resolution};
}

ExportRaster ImageExporter::resized(const PixelImage& image, int width, int height,
                                    double resolution, std::stop_token stop) {
  // An unchanged size hands the same picture back with the new resolution; its format, the size
  // limits and a pending stop are not looked at on this path.
  if (width == image.width() && height == image.height())
    return {image, resolution};
  ExportRaster::checkSize(width, height);
  // The one point where a stop is noticed: a request made later does not interrupt the resampling.
  if (stop.stop_requested())
    throw CancellationError();

  const ExportRasterKind kind = ExportRaster::kindOf(image.format());
  const QImage::Format format = ExportRaster::formatOf(kind);
  // The resampler is given one layout for both sides, so the source must first be in the format
  // that the target gets.
  QImage source = image.image();
  if (source.format() != format)
    source = source.convertToFormat(format);
  if (source.isNull())
    throw ExportError::render();

  QImage target = makeBitmap(QSize(width, height), format);
  resample(
      DrawingContext::layoutOf(format),
      {source.constBits(), source.width(), source.height(), std::size_t(source.bytesPerLine())},
      {writablePixels(target), width, height, std::size_t(target.bytesPerLine())});
  return {PixelImage(std::move(target)), resolution};
}

ProjectSnapshot ImageExporter::snapshotShowingLayer(const ProjectSnapshot& snapshot,
                                                    const QUuid& layerID) {
  const QList<ProjectLayerRecord>& records = snapshot.manifest.layers;
  // A top-level record maps to no parent, and looking up an unknown id gives the same, so both end
  // a walk.
  QHash<QUuid, std::optional<QUuid>> parents;
  for (const ProjectLayerRecord& record : records)
    parents.insert(record.id, record.parentID);

  // The target's folders, walked up until the top or a folder met before.
  QSet<QUuid> ancestors;
  for (std::optional<QUuid> parent = parents.value(layerID); parent && !ancestors.contains(*parent);
       parent = parents.value(*parent))
    ancestors.insert(*parent);

  // Whether a record's parent chain reaches the target; a cycle ends the walk.
  const auto isInsideTarget = [&](const QUuid& id) {
    // Starts with the record itself, so a cycle leading back to it also ends. For C in B in the
    // target, the walk from C passes B, meets the target and gives true.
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
  QSet<QUuid> shown{layerID};
  for (const ProjectLayerRecord& record : records) {
    if (isInsideTarget(record.id))
      shown.insert(record.id);
  }

  // The flags change in a copy; the caller's snapshot keeps its own.
  ProjectSnapshot result = snapshot;
  for (ProjectLayerRecord& record : result.manifest.layers) {
    // With folder F holding target T and sibling S, and T holding C: F and T are switched on, C
    // keeps its flag and S is switched off. Hidden ancestors have to be switched on too, or the
    // target would stay hidden inside them.
    if (record.id == layerID || ancestors.contains(record.id)) {
      record.isVisible = true;
      continue;
    }
    // Layers that take their mask from a shown layer are kept as they were, like the target's
    // contents: neither is forced visible.
    if (shown.contains(record.id) || (record.maskSourceID && shown.contains(*record.maskSourceID)))
      continue;
    record.isVisible = false;
  }
  return result;
}

std::optional<QByteArray> ImageExporter::layerPNG(const ProjectSnapshot& snapshot,
                                                  const QUuid& layerID) {
  const ExportRaster raster = makeRaster(snapshotShowingLayer(snapshot, layerID), false, false);
  // No result from trimming becomes no PNG, which callers can tell apart from the errors
  // makeRaster throws.
  const std::optional<QImage> cropped = trimmedImage(raster.image.image(), TrimOptions{});
  if (!cropped)
    return std::nullopt;
  return encodePNG(*cropped, raster.resolution);
}

} // namespace velmora
