/*
 * Carries the session's document out to a ProjectSnapshot and back in, and draws a reduced
 * flattened image of it. On the way out, each layer yields a record while its pixels, mask and
 * animation go into tables keyed by layer id. On the way in, a restore ends open edits and clears
 * per-document state before it installs the new document, then resets the history; a reload wraps
 * that restore to carry view state across, while a resize goes through an undo step instead. All
 * of it works on the one EditorSession, which must outlive the controller.
 */
#include "session/import/ProjectSnapshotController.h"

#include "model/export/ExportError.h"
#include "model/pixels/DeepImage.h"
#include "model/project/ProjectSnapshot.h"
#include "platform/JsonCoding.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"
#include "session/core/EditorSession.h"
#include "session/gif/GIFTimelineController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include <algorithm>
#include <cmath>

namespace velmora {

ProjectSnapshotController::ProjectSnapshotController(EditorSession& session, QObject* parent)
    : QObject(parent), session_(session) {}

std::optional<ProjectSnapshot> ProjectSnapshotController::makeProjectSnapshot() const {
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document)
    return std::nullopt;
  ProjectSnapshot snapshot;
  ProjectManifest& manifest = snapshot.manifest;
  manifest.format = QString::fromLatin1(projectFormatIdentifier);
  manifest.version = projectWrittenVersion;
  manifest.colorSpace = QStringLiteral("sRGB");
  manifest.resolution = document->resolution;
  manifest.documentID = document->id;
  manifest.width = document->width;
  manifest.height = document->height;
  manifest.activeLayerID = session_.layerSelection().activeLayerID();
  // Besides returning the record, each call fills the snapshot's three tables, so manifest and
  // tables come from the same pass over the layers.
  for (const ImageLayer& layer : document->layers)
    manifest.layers.append(
        makeLayerRecord(layer, snapshot.images, snapshot.masks, snapshot.animations));
  // The optional stays unset for a document without guides, rather than holding an empty list.
  if (!document->guides.isEmpty())
    manifest.guides.emplace(document->guides.cbegin(), document->guides.cend());
  return snapshot;
}

ProjectLayerRecord ProjectSnapshotController::makeLayerRecord(
    const ImageLayer& layer, QHash<QUuid, ImportedImage>& images,
    QHash<QUuid, ImportedImage>& masks, QHash<QUuid, GIFAnimation>& animations) const {
  const GIFTimelineController& timelines = session_.gifTimelines();
  const QString idText = uuidText(layer.id);
  // The saved record of the layer; the pixel file follows the image shown
  // now, which may be a GIF frame.
  ProjectLayerRecord record = ProjectLayerRecord::saved(layer);
  // Drops any file name that saved() set, so a layer that shows no image names no file.
  record.imageFile.reset();
  if (const std::optional<ImportedImage> shown = timelines.displayedImage(layer)) {
    images.insert(layer.id, *shown);
    // Only floating-point deep pixels get .exr; 8-bit images and integer deep ones are both named
    // .png.
    const bool floating = shown->deep && isFloatingPointImage(shown->deep->image());
    record.imageFile = idText + (floating ? QStringLiteral(".exr") : QStringLiteral(".png"));
  }
  if (layer.mask)
    masks.insert(layer.id, layer.mask->asset);
  if (layer.gifAnimation) {
    // Works on a copy, so the timeline's frame choice goes into the snapshot without touching the
    // document's own animation.
    GIFAnimation animation = *layer.gifAnimation;
    if (const std::optional<GIFLayerTimelineState> timeline = timelines.gifTimeline(layer))
      animation.selectedFrameIndex = timeline->selectedFrameIndex;
    // Record and animation must name the same frame. The record's gif is dereferenced unchecked,
    // which relies on saved() filling it for every layer with an animation.
    record.gif->selectedFrameIndex = animation.selectedFrameIndex;
    animations.insert(layer.id, std::move(animation));
  }
  return record;
}

ImageLayer ProjectSnapshotController::makeLayer(const ProjectLayerRecord& record,
                                                const ProjectSnapshot& snapshot) {
  return snapshot.makeLayer(record);
}

LayerList ProjectSnapshotController::makeLayers(const ProjectSnapshot& snapshot) {
  return snapshot.makeLayers();
}

void ProjectSnapshotController::restoreSnapshot(const ProjectSnapshot& snapshot, const QUrl& url) {
  LayerSelectionController& layers = session_.layerSelection();
  TransformController& transform = session_.transform();
  const ProjectManifest& manifest = snapshot.manifest;

  // An opacity drag's step dies with the history below; the drag must not
  // go on writing into a document that has no step open.
  session_.opacityBlend().endOpacityEdit();
  session_.gifTimelines().resetGIFTimelines();
  // These states refer to the old document's layers and geometry, so they are cleared before the
  // new document goes in.
  layers.setCollapsedGroupIDs({});
  layers.setMaskSelected(false);
  transform.setCropRect(std::nullopt);
  transform.setGuideDrag(std::nullopt);
  transform.setTransformEdit(std::nullopt);

  session_.setDocument(snapshot.makeDocument());

  // Set only after the document is installed, because the id names one of the new document's
  // layers.
  layers.setActiveLayerID(manifest.activeLayerID);
  session_.setProjectURL(url);
  layers.setRenamingLayerID(std::nullopt);
  // Comes after the swap, so no undo step can lead back into the previous document.
  session_.history().reset();
  session_.viewport().refitView();
}

void ProjectSnapshotController::reloadSnapshot(const ProjectSnapshot& snapshot) {
  // Held as a copy, because restoreSnapshot sets the session's URL while working from this
  // argument.
  const std::optional<QUrl> url = session_.projectURL();
  if (!url)
    return;
  LayerSelectionController& layers = session_.layerSelection();
  // The four values are read before the restore, which overwrites them.
  const CanvasViewport viewport = session_.viewport().viewport();
  const QSet<QUuid> collapsed = layers.collapsedGroupIDs();
  const std::optional<QUuid> active = layers.activeLayerID();
  const QSet<QUuid> selected = layers.selectedLayerIDs();

  restoreSnapshot(snapshot, *url);

  // Replaces the fitted view that the restore has just set.
  session_.viewport().setViewport(viewport);
  QSet<QUuid> ids;
  for (const ProjectLayerRecord& record : snapshot.manifest.layers)
    ids.insert(record.id);
  layers.setCollapsedGroupIDs(QSet<QUuid>(collapsed).intersect(ids));
  // If the active layer is gone, the manifest's choice stands and the old selection is dropped,
  // even where other selected layers survive.
  if (active && ids.contains(*active)) {
    layers.setActiveLayerID(active);
    QSet<QUuid> kept = QSet<QUuid>(selected).intersect(ids);
    // Keeps the active layer in the selection. With A and B selected, A active and B missing from
    // the snapshot, the result is A alone.
    kept.insert(*active);
    layers.setSelectedLayerIDs(std::move(kept));
  }
}

void ProjectSnapshotController::applyResizedSnapshot(const ProjectSnapshot& snapshot,
                                                     const QString& name, bool keepsZoom) {
  const ProjectManifest& manifest = snapshot.manifest;
  // The resize ran off the main thread; the document may have been closed or
  // replaced meanwhile, and the result then belongs to nothing.
  const std::optional<CanvasDocument>& current = session_.document();
  if (!current || current->id != manifest.documentID)
    return;

  session_.beginEdit(name);
  session_.setDocument(snapshot.makeDocument());
  session_.endEdit();

  ViewportController& viewport = session_.viewport();
  if (keepsZoom) {
    CanvasViewport kept = viewport.viewport();
    kept.pan = QSizeF(0, 0);
    kept.followsFit = false;
    viewport.setViewport(kept);
  } else {
    viewport.refitView();
  }
}

void ProjectSnapshotController::clearDocument() {
  LayerSelectionController& layers = session_.layerSelection();
  TransformController& transform = session_.transform();
  session_.opacityBlend().endOpacityEdit();
  session_.gifTimelines().resetGIFTimelines();
  layers.setCollapsedGroupIDs({});
  layers.setMaskSelected(false);
  transform.setCropRect(std::nullopt);
  transform.setTransformEdit(std::nullopt);
  transform.setGuideDrag(std::nullopt);
  // As in a restore, the document goes before the history is reset, so undo cannot bring it back.
  session_.setDocument(std::nullopt);
  layers.setActiveLayerID(std::nullopt);
  layers.setRenamingLayerID(std::nullopt);
  session_.setProjectURL(std::nullopt);
  session_.history().reset();
}

/// `placement` with its origin and size scaled by (sx, sy).
static LayerTransform scaledPlacement(LayerTransform placement, double sx, double sy) {
  placement.origin = QPointF(placement.origin.x() * sx, placement.origin.y() * sy);
  placement.size = QSizeF(placement.size.width() * sx, placement.size.height() * sy);
  return placement;
}

std::optional<QImage> ProjectSnapshotController::flattenedThumbnail(int maxSide) const {
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document || document->width < 1 || document->height < 1 || maxSide < 1)
    return std::nullopt;
  // Capped at 1 so small documents are not enlarged. For 4000 x 3000 and a maxSide of 256 the
  // scale is 0.064, giving 256 x 192.
  const double scale = std::min(double(maxSide) / std::max(document->width, document->height), 1.0);
  // Rounding can reach 0 on a very thin document: 4000 x 3 at 0.064 gives a height of 0.192, which
  // is raised to 1.
  const int width = std::max(1, int(std::lround(scale * document->width)));
  const int height = std::max(1, int(std::lround(scale * document->height)));
  // Taken from the rounded sides, not from the scale, so the layers fill the bitmap exactly; in
  // the thin case sx is 0.064 and sy a third.
  const double sx = double(width) / document->width;
  const double sy = double(height) / document->height;

  CanvasDocument small;
  small.id = document->id;
  small.resolution = document->resolution;
  small.width = width;
  small.height = height;
  // The layer list is copied, and the scaling below edits that copy.
  small.layers = document->layers;
  for (qsizetype i = 0; i < small.layers.size(); ++i) {
    ImageLayer& layer = small.layers.edit(i);
    layer.transform = scaledPlacement(layer.transform, sx, sy);
    if (layer.mask && layer.mask->placement)
      layer.mask->placement = scaledPlacement(*layer.mask->placement, sx, sy);
    if (layer.adjustment) {
      // A radius is a single number and cannot take both factors, so it follows the horizontal
      // one.
      if (layer.adjustment->blurRadius)
        *layer.adjustment->blurRadius *= sx;
      if (layer.adjustment->motionDistance)
        *layer.adjustment->motionDistance *= sx;
    }
  }

  QImage bitmap(width, height, QImage::Format_RGBA8888_Premultiplied);
  // QImage is null when its memory cannot be allocated.
  if (bitmap.isNull())
    return std::nullopt;
  // A new QImage holds uninitialised memory, so areas no layer covers would otherwise show
  // garbage.
  bitmap.fill(Qt::transparent);
  try {
    DrawingContext context(bitmap);
    // The empty display state draws the document as a fresh session shows it.
    renderDocumentComposite(small, context, CompositeDisplay{});
  } catch (const ExportError&) {
    return std::nullopt;
  }
  return bitmap;
}

} // namespace velmora
