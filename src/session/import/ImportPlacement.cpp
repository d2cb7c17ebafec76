// Placing imported pictures, adopting their CMYK profile, and drop import.
#include "session/import/ImportController.h"

#include "io/import/DroppedFileCopy.h"
#include "model/project/ProjectCapacity.h"
#include "platform/Localization.h"
#include "platform/UserError.h"
#include "session/core/SessionCore.h"
#include "session/layers/LayerChoice.h"
#include "session/view/ViewportController.h"

#include <cmath>
#include <vector>

namespace velmora {

// Turns decoded pictures into layers and gives dropped items a way into the import queue.
// placeImportedImage creates and fits a document when the session has none, then adds the picture
// as the active layer; adoptImportedProfile follows once a file is done and acts only if that file
// created the document. Dropped items become local file URLs, through a copy where needed, and
// those copies must live until the import's completion runs.
void ImportController::fitView(int width, int height) {
  CanvasViewport viewport = viewport_.viewport();
  viewport.zoomToFit(false, width, height);
  viewport_.setViewport(viewport);
}

QUuid ImportController::placeImportedImage(const ImportedImage& asset, std::optional<QPointF> point,
                                           std::optional<GIFAnimation> gifAnimation,
                                           std::optional<QRect> frame) {
  core_.beginEdit(localized("Import"));
  // Ends the edit on every way out, including the throw of the limit refusal below.
  struct Closer {
    SessionCore& core;
    ~Closer() { core.endEdit(); }
  } closer{core_};

  const QRect picture = frame.value_or(QRect(0, 0, asset.image.width(), asset.image.height()));
  const int width = picture.width();
  const int height = picture.height();
  if (!core_.document()) {
    CanvasDocument document;
    document.id = QUuid::createUuid();
    document.width = width;
    document.height = height;
    document.resolution = 72;
    core_.setDocument(document);
    fitView(width, height);
  }
  const CanvasDocument& document = *core_.document();
  const QPointF centre = point.value_or(QPointF(document.width * 0.5, document.height * 0.5));
  // The frame is centred and the picture keeps its place inside it. On a 400 wide canvas with no
  // point, a 100 wide frame with x = -10 gives floor(200 - 50) + 10 = 160: the frame starts at 150
  // and the picture 10 pixels into it. The floor keeps odd sizes on whole pixels.
  ImageLayer layer = makePixelLayer(asset, std::floor(centre.x() - width / 2.0) - picture.x(),
                                    std::floor(centre.y() - height / 2.0) - picture.y());
  layer.gifAnimation = std::move(gifAnimation);

  const std::optional<QUuid>& activeID = layers_.activeLayerID();
  // An active folder takes the layer inside it; any other active layer gets it as a sibling under
  // the same parent.
  if (const ImageLayer* active = activeID ? document.layer(*activeID) : nullptr)
    layer.parentID = active->isGroup ? std::optional(active->id) : active->parentID;
  // The queue counted the file's room as a plain layer's; an animation's
  // frames add to its record.
  if (layer.gifAnimation)
    if (const std::optional<ProjectLimit> passed =
            passedProjectLimit(document.layers + LayerList{layer}))
      throw UserError(projectLimitRefusal(localized("Import"), *passed));
  if (layer.parentID)
    layers_.unfoldFolder(*layer.parentID);

  const QUuid layerID = layer.id;
  core_.modifyDocument([&](CanvasDocument& changed) { changed.layers.append(std::move(layer)); });
  layers_.setActiveLayerID(layerID);
  return layerID;
}

void ImportController::adoptImportedProfile(bool createdDocument,
                                            const std::optional<CMYKProfile>& profile,
                                            const QUrl& url) {
  if (!createdDocument || !core_.document())
    return;
  // A profile already read with the file wins; otherwise a local file is searched for an embedded
  // one. With neither, the proof profile stays as it is.
  const std::optional<CMYKProfile> found =
      profile
          ? profile
          : (url.isLocalFile() ? CMYKProfile::embeddedInImage(url.toLocalFile(), profileLocations)
                               : std::nullopt);
  if (found)
    viewport_.setProofProfile(CMYKProfile::adopt(*found, profileLocations));
}

void ImportController::importDroppedItems(const QList<DroppedItem>& items,
                                          std::optional<QPointF> point,
                                          std::function<void()> done) {
  QList<QUrl> urls;
  // Shared by the completion, which removes the copies once the import ended.
  auto copies = std::make_shared<std::vector<std::unique_ptr<DroppedFileCopy>>>();
  bool failed = false;
  for (const DroppedItem& item : items) {
    if (item.url && item.url->isLocalFile()) {
      urls.append(*item.url);
      continue;
    }
    if (std::unique_ptr<DroppedFileCopy> copy = DroppedFileCopy::make(item)) {
      urls.append(QUrl::fromLocalFile(copy->path()));
      copies->push_back(std::move(copy));
      continue;
    }
    failed = true;
  }
  const bool noteUnreadable = failed && !items.isEmpty();
  // Called even when no item was readable: importImages then runs the completion at once, so the
  // note still appears.
  importImages(urls, point, [this, copies, noteUnreadable, done = std::move(done)] {
    copies->clear();
    if (noteUnreadable) {
      const QString note =
          localized("Some dropped items couldn’t be read. Drag JPEG, PNG, GIF, HEIC, HEIF, TIFF, "
                    "WebP, or PDF files from your file manager.");
      // When this request is the last in the queue, finishDrain has stored its failures before
      // this queued completion runs, so the note is added below them.
      setImportError(importError_ ? *importError_ + QStringLiteral("\n\n") + note : note);
    }
    if (done)
      done();
  });
}

} // namespace velmora
