// The New Canvas command: a blank document in place of the open one.
#include "session/import/ImportController.h"

#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "platform/Localization.h"
#include "session/core/BusyStateController.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"

#include <cmath>

namespace velmora {

namespace {

// Replaces the session's document with a blank one, optionally with a first layer that is filled
// with a colour or left empty. newCanvas refuses sides outside its limits, while a resolution
// outside 1 to 9600 is replaced: 0.5 and 12000 both become 72. The new document is built
// completely before it is set; active layer and view follow, as they refer to it.
double acceptedResolution(double resolution) {
  return resolution >= 1 && resolution <= 9600 ? resolution : 72; // NaN fails both tests
}

} // namespace

ImageLayer ImportController::makeBackgroundLayer(std::optional<QColor> background, double width,
                                                 double height) {
  // Only a bitmap that cannot be made falls back to the empty layer; a
  // large one is filled like any other.
  if (!background)
    return makeBlankLayer(localized("Layer 1"), width, height);
  try {
    QImage bitmap =
        makeBitmap(QSize(int(width), int(height)), QImage::Format_RGBA8888_Premultiplied);
    bitmap.fill(*background);
    ImportedImage asset;
    // Made while `bitmap` still holds the pixels; the next line moves them away.
    asset.thumbnail = PixelImage(makeThumbnail(bitmap));
    asset.image = PixelImage(std::move(bitmap));
    asset.name = localized("layer.background", "Background");
    ImageLayer layer = makePixelLayer(asset, 0, 0);
    // The bitmap's sides are cut to whole pixels, so the layer is given the exact size: a width of
    // 100.5 makes a 100 pixel bitmap in a layer 100.5 wide.
    layer.transform.size = {width, height};
    return layer;
  } catch (const ExportError&) {
    return makeBlankLayer(localized("Layer 1"), width, height);
  }
}

void ImportController::newCanvas(int width, int height, bool withFirstLayer,
                                 std::optional<QColor> background, double resolution) {
  if (busy_.isProjectBusy() || isImporting_)
    return;
  if (width < 1 || width > documentSideLimit || height < 1 || height > documentSideLimit)
    return;
  // Committed before the edit group opens, so the transform stays out of the "New Canvas" step,
  // and after the checks, so a refused call leaves it running.
  edits_.commitTransform();

  EditGroup group(core_, localized("New Canvas"));
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = width;
  document.height = height;
  document.resolution = acceptedResolution(resolution);
  if (withFirstLayer)
    document.layers.append(makeBackgroundLayer(background, width, height));
  // Read before the document is moved into the session; without a first layer no layer becomes
  // active.
  const std::optional<QUuid> firstLayerID =
      document.layers.isEmpty() ? std::nullopt : std::optional(document.layers.front().id);

  edits_.resetGIFTimelines();
  core_.setDocument(std::move(document));
  layers_.setActiveLayerID(firstLayerID);
  edits_.endLayerRenaming();
  fitView(width, height);
  setShowsNewDocument(false);
}

} // namespace velmora
