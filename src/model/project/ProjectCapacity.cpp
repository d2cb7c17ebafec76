#include "model/project/ProjectCapacity.h"

#include "model/layers/LayerStackEdits.h"

#include <algorithm>

namespace velmora {

/// The record of a pixel layer without its name: identifier, image file
/// name, visibility and placement, pretty-printed and indented, rounded up.
static constexpr std::int64_t pixelRecordBytes = 512;
/// The document's own fields around the layer list (format, version, size,
/// resolution, guides of a typical document).
static constexpr std::int64_t documentBytes = 16'384;

/// A JSON string of `text`: every UTF-8 byte may need escaping.
static std::int64_t stringBytes(const QString& text) {
  return 2 * std::int64_t(text.toUtf8().size()) + 2;
}

std::int64_t manifestRecordBytes(const QString& name) {
  return pixelRecordBytes + stringBytes(name);
}

std::int64_t manifestRecordBytes(const ImageLayer& layer) {
  std::int64_t bytes = manifestRecordBytes(layer.name);
  if (layer.parentID || layer.isGroup)
    bytes += 96;
  if (layer.maskSourceID)
    bytes += 96;
  if (layer.mask)
    bytes += 512;
  if (layer.adjustment)
    bytes += 4096;
  if (layer.effects)
    bytes += 4096;
  if (layer.shape)
    bytes += 1024;
  if (layer.text)
    bytes += 2048 + stringBytes(layer.text->style.content);
  if (layer.gifAnimation)
    bytes +=
        1024 +
        128 * std::int64_t(
                  layer.gifAnimation->framePixels.size() +
                  layer.gifAnimation->timing.frameDelays.size() +
                  layer.gifAnimation->deletedFrameIndices.size() +
                  layer.gifAnimation->frameOrder.value_or(std::vector<GIFFrameReference>()).size());
  return bytes;
}

/// The estimated manifest bytes of a document of `layers`.
static std::int64_t manifestBytes(const LayerList& layers) {
  std::int64_t used = documentBytes;
  for (const ImageLayer& layer : layers)
    used += manifestRecordBytes(layer);
  return used;
}

bool fitsInProject(const LayerList& layers) {
  return layers.size() <= maximumLayerCount && manifestBytes(layers) <= manifestByteLimit;
}

qsizetype projectLayerRoom(const LayerList& layers, const QString& longestName) {
  const std::int64_t used = manifestBytes(layers);
  const std::int64_t byBytes =
      std::max<std::int64_t>(manifestByteLimit - used, 0) / manifestRecordBytes(longestName);
  const std::int64_t byCount = std::max<std::int64_t>(maximumLayerCount - layers.size(), 0);
  return qsizetype(std::min(byBytes, byCount));
}

} // namespace velmora
