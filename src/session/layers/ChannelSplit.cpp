// Split Channels: a pixel layer becomes a folder of its red, green, blue and alpha channels.
#include "session/layers/LayerCommandsController.h"

#include "model/document/CanvasDocument.h"
#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "model/layers/LayerHierarchy.h"
#include "model/pixels/ChannelImages.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "platform/Localization.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/ProjectLimitGuard.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"

#include <cstdint>

namespace velmora {

bool LayerCommandsController::canSplitChannels() const {
  if (!canEdit() || layers_.isMaskSelected() || layers_.selectedLayerIDs().size() >= 2)
    return false;
  const ImageLayer* active = layers_.activeLayer();
  return active && !active->isGroup && !active->adjustment && active->asset;
}

/// The folder that takes the split layer's place.
static ImageLayer channelFolder(const ImageLayer& split, const CanvasDocument& document) {
  ImageLayer folder = makeBlankLayer(split.name, document.width, document.height);
  folder.parentID = split.parentID;
  folder.isGroup = true;
  return folder;
}

/// A channel layer over exactly the pixels of the split layer, inside `folderID`.
static ImageLayer channelLayer(const QImage& channel, const QString& name, const ImageLayer& split,
                               const QUuid& folderID) {
  ImageLayer layer;
  layer.id = QUuid::createUuid();
  layer.asset = ImportedImage{PixelImage(channel), PixelImage(makeThumbnail(channel)), name,
                              nullptr, std::nullopt};
  layer.transform = split.transform;
  layer.name = name;
  layer.parentID = folderID;
  return layer;
}

void LayerCommandsController::splitChannels() {
  if (!canSplitChannels())
    return;
  const CanvasDocument& document = *core_.document();
  const ImageLayer split = *layers_.activeLayer();
  const qsizetype index = document.indexOfLayer(split.id);
  if (index < 0)
    return;

  LayerList layers = document.layers;
  const ImageLayer folder = channelFolder(split, document);
  layers.edit(index) = folder;
  try {
    // Four new images of the layer's size must fit the document's budget
    // before any of them is allocated.
    const PixelImage& pixels = split.asset->image;
    if (std::int64_t(pixels.width()) * pixels.height() * 4 > documentPixelBudget())
      throw ExportError::render();
    const std::array<QImage, 4> channels = extractChannelImages(split.asset->image.image());
    // Made and inserted alpha first, so the layers panel, top first, lists
    // Red, Green, Blue, Alpha.
    static const char* const names[] = {"Red", "Green", "Blue", "Alpha"};
    qsizetype insertAt = index + 1;
    for (int c = 3; c >= 0; --c)
      layers.insert(insertAt++, channelLayer(channels[std::size_t(c)],
                                             QString::fromLatin1(names[c]), split, folder.id));
  } catch (const ExportError& error) {
    feedback_.reportError(error.message());
    return;
  }
  if (!isValidLayerHierarchy(layers))
    return;
  const QString undoName = localized("Split Channels");
  if (refusedByProjectLimits(feedback_, layers, undoName))
    return;

  const QUuid red = layers[index + 4].id;
  opens_.endOpacityEdit();
  const EditGroup group(core_, undoName);
  core_.modifyDocument([&](CanvasDocument& changed) { changed.layers = std::move(layers); });
  layers_.setActiveLayerID(red);
  layers_.unfoldFolder(folder.id);
}

} // namespace velmora
